// The record of one video file, from its metadata and one ffprobe run.
//
// Called by the folder scan from several threads at once: each call runs its
// own ffprobe process, takes no lock and shares nothing. The path is
// borrowed; the id and the stream URL are taken over into the record.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>

#include "core/error.h"
#include "records/video_item.h"
#include "tools/media_tools.h"

namespace vidora {

/// Reads the file's size, runs the tools' ffprobe once on it ("-v quiet
/// -print_format json -show_format -show_streams" and the path) with both
/// outputs drained, and builds the record. Fails only when the file's
/// metadata cannot be read ("Erro ao ler arquivo: ...") or ffprobe cannot be
/// run ("Falha ao executar ffprobe: ..."); whatever ffprobe reports,
/// including nothing, gives a record with defaults for what is missing. An
/// ffprobe still running at the tools' `probe_time_limit` is ended, and the
/// record then has the defaults of a file it could not read.
[[nodiscard]] Expected<VideoItem> probe_video(const std::filesystem::path& path, std::string id,
                                              std::string stream_url, const MediaTools& tools);

/// The record of the file at `path` of `size_bytes` bytes from ffprobe's
/// parsed report (null when it was not JSON); reads the camera sidecar
/// beside the file but runs nothing.
[[nodiscard]] VideoItem video_item_from_report(const std::filesystem::path& path, std::string id,
                                               std::string stream_url, std::uint64_t size_bytes,
                                               const nlohmann::json& document);

}  // namespace vidora
