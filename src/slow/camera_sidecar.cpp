/*
 * Finds the sidecar XML beside a video, named as the video's stem plus M01.XML or M01.xml. It
 * reads the file only when it is small enough and valid UTF-8. The text is then searched for the
 * capture and format rates and the recording mode. A text without the NonRealTimeMeta marker is
 * refused, and so is one that declares a DOCTYPE or an ENTITY. A sidecar where none of the three
 * values is found yields nothing.
 */
#include "slow/camera_sidecar.h"

#include <cstdint>
#include <fstream>
#include <string>
#include <system_error>

#include "core/decimal_text.h"
#include "core/text.h"
#include "slow/xml_search.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;

// Example: the value " 59.94p " is trimmed, loses its suffix and parses to 59.94. A value at or
// below zero, or above kSidecarMaxFps, yields nothing.
std::optional<double> sidecar_fps(std::string_view tag, std::string_view attribute) {
  std::optional<std::string_view> value = xml_attr_value(tag, attribute);
  if (!value) return std::nullopt;
  std::optional<double> fps = parse_decimal(trim(strip_frame_rate_suffix(trim(*value))));
  // The comparisons are false for not-a-number, so it is refused as well.
  if (!fps || !(*fps > 0.0 && *fps <= kSidecarMaxFps)) return std::nullopt;
  return fps;
}

// The first `count` characters of valid UTF-8 text.
std::string first_characters(std::string_view text, std::size_t count) {
  std::size_t end = 0;
  // The length is counted at lead bytes only. Example: count 2 on "aéb" stops at the byte of "b"
  // and keeps "aé" (3 bytes), so no character is cut in half.
  for (std::size_t seen = 0; end < text.size(); ++end) {
    bool continuation = (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80;
    if (!continuation && seen++ == count) break;
  }
  return std::string(text.substr(0, end));
}

bool is_existing_file(const fs::path& path) {
  // The error_code overload reports a missing or unreadable path as false instead of throwing.
  std::error_code error;
  return fs::is_regular_file(path, error);
}

std::optional<fs::path> find_sidecar(const fs::path& video) {
  // A path with a file name always has a folder: a bare name lies in the
  // current one.
  fs::path name = video.filename();
  // A path ending in a separator, or in "." or "..", has no file name to pair a sidecar with.
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  fs::path stem = video.stem();
  if (!path_to_text(stem)) return std::nullopt;
  // Example: clip C0001.MP4 is paired with C0001M01.XML first, then with C0001M01.xml.
  for (const char* suffix : {"M01.XML", "M01.xml"}) {
    fs::path candidate = video.parent_path() / stem;
    candidate += suffix;
    if (is_existing_file(candidate)) return candidate;
  }
  return std::nullopt;
}

// The whole file when it holds at most kSidecarMaxBytes, measured on the
// open file and again while reading (it may grow in between).
std::optional<std::string> read_small_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0 || static_cast<std::uintmax_t>(size) > kSidecarMaxBytes) return std::nullopt;
  in.seekg(0, std::ios::beg);
  // The buffer is one byte longer than the limit, so a file that grew after it was measured reads
  // more than kSidecarMaxBytes and is refused.
  std::string bytes(kSidecarMaxBytes + 1, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  // Only bad() counts as failure: a file shorter than the buffer ends the read at end of file,
  // which sets failbit and is expected.
  if (in.bad()) return std::nullopt;
  auto count = static_cast<std::size_t>(in.gcount());
  if (count > kSidecarMaxBytes) return std::nullopt;
  bytes.resize(count);
  return bytes;
}

}  // namespace

// Removes a whole trailing run of these letters. Example: "50i" gives "50" and "25pP" gives "25".
std::string_view strip_frame_rate_suffix(std::string_view text) {
  while (!text.empty()) {
    char last = text.back();
    if (last != 'p' && last != 'P' && last != 'i' && last != 'I') break;
    text.remove_suffix(1);
  }
  return text;
}

std::optional<CameraSidecar> parse_camera_sidecar(std::string_view text) {
  if (text.find("<NonRealTimeMeta") == std::string_view::npos ||
      text.find("<!DOCTYPE") != std::string_view::npos ||
      text.find("<!ENTITY") != std::string_view::npos) {
    return std::nullopt;
  }
  CameraSidecar sidecar;
  if (auto frame = xml_find_element(text, "VideoFrame")) {
    sidecar.capture_fps = sidecar_fps(*frame, "captureFps");
    sidecar.format_fps = sidecar_fps(*frame, "formatFps");
  }
  if (auto mode = xml_find_element(text, "RecordingMode")) {
    if (auto type = xml_attr_value(*mode, "type")) {
      sidecar.recording_mode = first_characters(*type, kRecordingModeMaxChars);
    }
  }
  // An empty result is reported as no sidecar at all.
  if (!sidecar.capture_fps && !sidecar.format_fps && !sidecar.recording_mode) return std::nullopt;
  return sidecar;
}

std::optional<CameraSidecar> read_camera_sidecar(const fs::path& video) {
  std::optional<fs::path> path = find_sidecar(video);
  if (!path) return std::nullopt;
  std::optional<std::string> bytes = read_small_file(*path);
  // UTF-8 is checked before parsing, which first_characters needs, since it counts characters by
  // their lead bytes.
  if (!bytes || !is_valid_utf8(*bytes)) return std::nullopt;
  return parse_camera_sidecar(*bytes);
}

}  // namespace vidora
