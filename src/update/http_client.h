// The HTTP(S) client of the self-updater: one GET, its head, its body as it
// arrives.
//
// Threads: http_get may be called from several threads at once; every call
// has its own connection state and shares nothing but the library's one-time
// set-up. The handlers run on the calling thread, inside the call, in order:
// the head handler once, then the chunk handler for each piece of the body.
// An exception thrown by a handler ends the transfer and leaves http_get as
// if the handler had been called directly.
//
// Ownership: the request and the handlers are borrowed for the call only.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace vidora::update {

/// How long a connection (name resolution and TLS included) may take.
inline constexpr std::chrono::milliseconds kDefaultConnectTimeLimit = std::chrono::seconds(30);
/// How long the server may send nothing, in the head or the body. A slow
/// answer that still moves is never cut; one that stops is, as a dropped
/// network or a proxy that holds the connection would otherwise keep the
/// call waiting for ever.
inline constexpr std::chrono::milliseconds kDefaultStallTimeLimit = std::chrono::seconds(60);

struct HttpRequest {
  /// An http or https address; any other scheme is refused before a
  /// connection is made.
  std::string url;
  /// The Accept header's value, e.g. "application/json".
  std::string accept;
  /// The User-Agent header's value, e.g. "Vidora/0.3.4".
  std::string user_agent;
  /// A certificate authority (a PEM file) trusted in addition to the
  /// system's ones. The peer's certificate and host name are always verified.
  /// On Windows, where https servers are trusted through the system's
  /// certificate store alone, a request that names a file is refused before
  /// a connection is made ("error sending request for url (<url>): a
  /// certificate authority file cannot be used ..."), rather than sent
  /// without the trust the caller asked for.
  std::optional<std::filesystem::path> extra_ca_file;
  /// The longest body the caller will take; a longer one ends the call with
  /// a reading failure once it goes past this, so that a server sending
  /// without end cannot use up the memory of whoever keeps the body. None:
  /// no bound.
  std::optional<std::uint64_t> max_body_bytes;
  /// A connection not made within this ends the call ("connect", "timed
  /// out").
  std::chrono::milliseconds connect_time_limit = kDefaultConnectTimeLimit;
  /// No byte of the answer for this long, counted from the request's start
  /// or the last byte, ends the call ("timed out").
  std::chrono::milliseconds stall_time_limit = kDefaultStallTimeLimit;
};

struct ResponseHead {
  long status = 0;
  /// "Not Found"; empty when the server sends none (as HTTP/2 never does).
  std::string reason;
  /// The announced Content-Length; none when missing or not a whole number.
  std::optional<std::uint64_t> content_length;

  bool operator==(const ResponseHead&) const = default;
};

/// Called once with the final response's head (after redirects), before any
/// of its body; false stops the transfer without reading the body.
using HeadHandler = std::function<bool(const ResponseHead&)>;
/// Called for every piece of the body as it arrives, in order; never with an
/// empty piece.
using ChunkHandler = std::function<void(std::string_view chunk)>;

/// A GET with exactly the headers Accept and User-Agent (besides Host),
/// following up to 10 redirects to http and https addresses, within the
/// request's connect and stall limits and no other. The final head on
/// success, whatever its status (the caller decides what a status means),
/// also when the head handler stopped the transfer. Otherwise one line of
/// text: "error sending request for url (<url>): ..." when no final head
/// arrived (it names the failure: "dns", "connect", "timed out", a TLS
/// error, "unsupported scheme"), or "error reading response body: ..." when
/// the body broke off, stalled ("timed out") or went past `max_body_bytes`
/// (the handler has then seen at most that many bytes).
///
/// A Content-Length that is no number ("-1", "0x64") never ends a body
/// early: the body runs to the end of its chunks or of the connection, and
/// the head shows no length. Where the client cannot read past the length
/// (WinHTTP frames the body by it, and only chunks override it), the call
/// fails instead with a reading failure that names the header. Either way
/// the head handler has seen the head, and no part of a cut body is handed
/// on as the whole. On POSIX such an answer may be asked for twice: the
/// first time the library's own reading of the length is found out, before
/// anything of the answer is handed on.
[[nodiscard]] std::expected<ResponseHead, std::string> http_get(const HttpRequest& request,
                                                                const HeadHandler& on_head,
                                                                const ChunkHandler& on_chunk);

}  // namespace vidora::update
