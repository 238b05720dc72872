// Putting a response head together from its header lines.
//
// libcurl passes every head of a transfer line by line: interim ones (100
// Continue), each redirect it is about to follow, then the final one, and
// after a chunked body its trailer fields; WinHTTP gives each head whole,
// which is split into the same lines. The collector keeps only the head
// being read and says when it is the final one, so that the caller sees that
// head alone and sees it before any of its body.
//
// Threads: a plain value, used by one transfer at a time.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "update/http_client.h"

namespace vidora::update {

/// A whole decimal number without sign, surrounded by optional spaces or
/// tabs; nothing for any other text or a value beyond 64 bits.
[[nodiscard]] std::optional<std::uint64_t> parse_whole_number(std::string_view text);

class ResponseHeadLines {
 public:
  /// Takes one line with or without its line end. A status line ("HTTP/...")
  /// starts a new head; a field line belongs to the head being read; the
  /// empty line ends it. Fields after the end (trailers) change nothing.
  void take_line(std::string_view line);

  /// The head being read, or the last one read.
  [[nodiscard]] const ResponseHead& head() const { return head_; }
  /// That head's Location value, empty when it has none.
  [[nodiscard]] const std::string& location() const { return location_; }
  /// The empty line after a status line has been seen.
  [[nodiscard]] bool complete() const { return complete_; }
  /// Complete and neither interim (1xx) nor a redirect that will be followed
  /// (3xx with a Location): the head whose body comes next.
  [[nodiscard]] bool is_final() const;
  /// That head's Content-Length value when it is no number at all ("-1",
  /// "0x64", "1e2", empty), which the libraries read in ways of their own;
  /// nothing when the head has none or a run of digits, too long for any
  /// number as it may be.
  [[nodiscard]] const std::optional<std::string>& malformed_length() const {
    return malformed_length_;
  }
  /// That head frames its body in chunks ("Transfer-Encoding: chunked"), so
  /// no Content-Length counts for it.
  [[nodiscard]] bool chunked() const { return chunked_; }

 private:
  ResponseHead head_;
  bool started_ = false;
  bool complete_ = false;
  bool chunked_ = false;
  std::string location_;
  std::optional<std::string> malformed_length_;
};

}  // namespace vidora::update
