/*
 * Reads ffmpeg's error output line by line and keeps a bounded tail of it, flagging
 * hardware-decode failures when asked to watch. last_error_line then picks the tail's final
 * non-blank line, cut to 160 characters, as a short message.
 */
#include "export/stderr_tail.h"

#include "core/text.h"

namespace vidora {
namespace {

constexpr std::size_t kLastLineMaxChars = 160;

bool is_continuation_byte(char byte) { return (static_cast<unsigned char>(byte) & 0xC0U) == 0x80U; }

// `text` cut to its first `max_chars` characters; `text` is valid UTF-8.
std::string_view first_chars(std::string_view text, std::size_t max_chars) {
  std::size_t chars = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (is_continuation_byte(text[i])) continue;
    // Only lead bytes are counted, so the cut falls just before character max_chars + 1 and never
    // inside a multibyte sequence.
    if (chars == max_chars) return text.substr(0, i);
    ++chars;
  }
  return text;
}

}  // namespace

bool is_hw_decode_failure(std::string_view line) {
  const std::string lower = ascii_lower(line);
  for (std::string_view pattern : kHwDecodeFailurePatterns) {
    if (lower.find(pattern) != std::string::npos) return true;
  }
  return false;
}

void append_to_tail(std::string& tail, std::string_view line) {
  tail.append(line);
  if (tail.size() <= kTailLimitBytes) return;
  std::size_t start = tail.size() - kTailKeepBytes;
  while (start < tail.size() && is_continuation_byte(tail[start])) ++start;
  tail.erase(0, start);
}

std::string stderr_tail_reader(PipeReader error, std::atomic<bool>& hw_failed, bool watch) {
  LineReader reader(std::move(error));
  std::string tail;
  std::string line;
  while (reader.read_line(line)) {
    // Each line passes through utf8_lossy before matching and storing, so the tail holds that text
    // rather than the raw bytes.
    const std::string text = utf8_lossy(line);
    if (watch && is_hw_decode_failure(text)) hw_failed.store(true);
    append_to_tail(tail, text);
  }
  return tail;
}

std::string last_error_line(std::string_view tail) {
  std::string_view last;
  while (!tail.empty()) {
    const std::size_t end = tail.find('\n');
    std::string_view line = tail.substr(0, end);
    tail = end == std::string_view::npos ? std::string_view() : tail.substr(end + 1);
    // A line ending of "\r\n" leaves a '\r' at the end once the text is split at '\n'; it is
    // dropped before trimming.
    if (line.ends_with('\r')) line.remove_suffix(1);
    line = trim(line);
    if (!line.empty()) last = line;
  }
  return std::string(first_chars(last, kLastLineMaxChars));
}

}  // namespace vidora
