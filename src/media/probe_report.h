// What the probe reads from ffprobe's JSON report.
//
// Reading is lenient: a missing value or one of the wrong kind gives its
// default, and nothing here fails. Pure and thread-safe.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "records/video_item.h"

namespace vidora {

struct ProbeReport {
  /// Picture size of the last video stream, as displayed: the width is
  /// widened or narrowed by the pixel aspect, then both are swapped for a
  /// rotation of 90 or 270 degrees.
  /// Cover pictures (streams with the "attached_pic" disposition) are not
  /// video streams here: a file whose only pictures are covers has none.
  std::uint32_t width = 1920;
  std::uint32_t height = 1080;
  /// The decoded picture's size, swapped like the displayed one, when its
  /// pixels are not square and so it differs from width x height; nothing
  /// otherwise.
  std::optional<std::uint32_t> coded_width = std::nullopt;
  std::optional<std::uint32_t> coded_height = std::nullopt;
  /// Frame rate of the last video stream.
  double fps = 30.0;
  bool has_audio = false;
  /// Some video stream uses the PQ or HLG transfer function.
  bool is_hdr = false;
  /// Rotation in degrees from the "rotate" tag or the display-matrix data.
  std::int64_t rotation = 0;
  double duration_sec = 0.0;
  /// The last video stream has fields ("field_order" "tt", "bb", "tb" or
  /// "bt", or DV of 480, 576 or 1080 lines whose order ffprobe leaves
  /// unknown): each frame holds two pictures taken apart in time.
  bool interlaced = false;
  /// Set where ffmpeg's own choice of picture might not be the stream read
  /// here, that is where the file holds a cover or more than one video
  /// stream: the index of the stream read, or kNoVideoStream when every
  /// picture in the file is a cover.
  std::optional<std::int64_t> video_stream = std::nullopt;

  bool operator==(const ProbeReport&) const = default;
};

/// ffprobe's whole standard output as one JSON value (white space around it
/// allowed), or null when it is not exactly one valid JSON value.
[[nodiscard]] nlohmann::json parse_probe_output(std::string_view output);

/// The values of a report; the defaults for everything a null or partial
/// document lacks.
[[nodiscard]] ProbeReport read_probe_report(const nlohmann::json& document);

/// A "rotate" tag: an optional sign and decimal digits only, in the signed
/// 64-bit range; 0 for any other text.
[[nodiscard]] std::int64_t read_rotate_tag(std::string_view text);

}  // namespace vidora
