// The HTTP client on libcurl.
#include <curl/curl.h>
#include <fmt/format.h>

#include <array>
#include <chrono>
#include <exception>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <utility>

#include "core/text.h"
#include "update/http_client.h"
#include "update/http_client_common.h"
#include "update/response_head_lines.h"

namespace vidora::update {
namespace {

namespace fs = std::filesystem;

struct EasyDeleter {
  void operator()(CURL* easy) const { curl_easy_cleanup(easy); }
};
struct HeaderListDeleter {
  void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};
using EasyHandle = std::unique_ptr<CURL, EasyDeleter>;
using HeaderList = std::unique_ptr<curl_slist, HeaderListDeleter>;

// The library's global state is made once for the whole process and never
// torn down: requests may run on any thread until the process ends.
CURLcode initialise_library_once() {
  static std::once_flag once;
  static CURLcode result = CURLE_OK;
  std::call_once(once, [] { result = curl_global_init(CURL_GLOBAL_DEFAULT); });
  return result;
}

std::expected<std::string, std::string> read_whole_file(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    return std::unexpected("cannot read the certificate authority file " +
                           path_to_text_lossy(path));
  }
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The authorities to trust: the system's bundle followed by the extra one.
// Giving the library a bundle in memory replaces its default bundle file, so
// that file is read and kept in front; its default folder of authorities
// stays in use as well.
std::expected<std::string, std::string> authorities_with(CURL* easy, const fs::path& extra_file) {
  auto extra = read_whole_file(extra_file);
  if (!extra) return std::unexpected(extra.error());
  std::string bundle;
#if LIBCURL_VERSION_NUM >= 0x075400
  char* system_file = nullptr;
  if (curl_easy_getinfo(easy, CURLINFO_CAINFO, &system_file) == CURLE_OK &&
      system_file != nullptr) {
    // A system without a bundle file still has its folder of authorities.
    if (auto system = read_whole_file(fs::path(system_file))) bundle = std::move(*system);
  }
#else
  (void)easy;
#endif
  if (!bundle.empty() && bundle.back() != '\n') bundle.push_back('\n');
  bundle += *extra;
  return bundle;
}

// Whether the library frames the body by its Content-Length.
enum class LengthUse { kInvalid, kFollowed, kIgnored };

// What one transfer has seen; the library's callbacks work on it.
class Transfer {
 public:
  Transfer(const HttpRequest& request, const HeadHandler& on_head, const ChunkHandler& on_chunk,
           LengthUse length_use)
      : request_(request), on_head_(on_head), on_chunk_(on_chunk), length_use_(length_use) {}

  static std::size_t take_header_line(char* data, std::size_t size, std::size_t count, void* self) {
    return static_cast<Transfer*>(self)->header_line(std::string_view(data, size * count));
  }
  static std::size_t take_body(char* data, std::size_t size, std::size_t count, void* self) {
    return static_cast<Transfer*>(self)->body(std::string_view(data, size * count));
  }
  /// Called about once a second even while nothing arrives; non-zero ends
  /// the transfer.
  static int check_stall(void* self, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(self)->stall_check();
  }

  /// The head handler for a final head that came without a body.
  void deliver_head_if_due() {
    if (!delivered_) guarded([&] { deliver_head(); });
  }
  [[nodiscard]] const ResponseHead& head() const { return lines_.head(); }
  [[nodiscard]] bool head_complete() const { return lines_.complete(); }
  /// A final head arrived, so a failure from now on lies in the body.
  [[nodiscard]] bool final_head_arrived() const { return delivered_ || lines_.is_final(); }
  [[nodiscard]] bool stopped_by_handler() const { return stopped_; }
  [[nodiscard]] bool past_body_bound() const { return past_bound_; }
  /// The final head's Content-Length is no number, and the library would
  /// have framed the body by its own reading of it.
  [[nodiscard]] bool length_unusable() const { return length_unusable_; }
  /// The server sent nothing for the request's stall limit.
  [[nodiscard]] bool stalled() const { return stalled_; }
  void rethrow_handler_failure() const {
    if (failure_) std::rethrow_exception(failure_);
  }

 private:
  using Clock = std::chrono::steady_clock;

  // Returning any other count than the one received makes the library end
  // the transfer.
  static constexpr std::size_t kStop = 0;

  template <typename Work>
  bool guarded(Work work) {
    try {
      work();
      return true;
    } catch (...) {
      // Nothing may unwind through the library's C frames; the exception
      // goes on once the transfer has ended.
      failure_ = std::current_exception();
      return false;
    }
  }

  void deliver_head() {
    delivered_ = true;
    if (!on_head_(lines_.head())) stopped_ = true;
  }

  // The library's own low-speed limit measures an average over several
  // seconds, so it would let a stall run on for a while after a fast start
  // and could cut a trickle that still moves; the limit wanted is "no byte
  // for so long".
  int stall_check() {
    if (Clock::now() - last_byte_ < request_.stall_time_limit) return 0;
    stalled_ = true;
    return 1;
  }

  std::size_t header_line(std::string_view line) {
    last_byte_ = Clock::now();
    // Trailer fields after the body change nothing.
    if (delivered_) return line.size();
    if (!guarded([&] {
          lines_.take_line(line);
          if (!lines_.is_final()) return;
          // The library reads "0x64" as 0 and "1e2" as 1 and would cut the
          // body there; nothing of this answer is handed on.
          if (length_use_ == LengthUse::kFollowed && lines_.malformed_length()) {
            length_unusable_ = true;
            return;
          }
          deliver_head();
        })) {
      return kStop;
    }
    return stopped_ || length_unusable_ ? kStop : line.size();
  }

  std::size_t body(std::string_view chunk) {
    last_byte_ = Clock::now();
    if (stopped_ || failure_ || past_bound_) return kStop;
    if (!guarded([&] {
          // Only the final response's body reaches here; a head the
          // collector did not take for final is it after all.
          if (!delivered_) deliver_head();
          if (stopped_ || chunk.empty()) return;
          received_ += chunk.size();
          past_bound_ = is_past_body_bound(request_, received_);
          if (!past_bound_) on_chunk_(chunk);
        })) {
      return kStop;
    }
    return stopped_ || past_bound_ ? kStop : chunk.size();
  }

  const HttpRequest& request_;
  const HeadHandler& on_head_;
  const ChunkHandler& on_chunk_;
  const LengthUse length_use_;
  ResponseHeadLines lines_;
  Clock::time_point last_byte_ = Clock::now();
  bool stalled_ = false;
  std::uint64_t received_ = 0;
  bool delivered_ = false;
  bool stopped_ = false;
  bool past_bound_ = false;
  bool length_unusable_ = false;
  std::exception_ptr failure_;
};

// One transfer's outcome, or that its final head's length cannot be used.
struct Attempt {
  std::expected<ResponseHead, std::string> result;
  bool length_unusable = false;
};

Attempt transfer_once(const HttpRequest& request, const HeadHandler& on_head,
                      const ChunkHandler& on_chunk, LengthUse length_use) {
  EasyHandle easy(curl_easy_init());
  if (!easy) return {.result = sending_failed(request, "cannot make a transfer handle")};
  CURL* handle = easy.get();

  // An empty Accept value removes the header instead of sending the
  // library's default one.
  HeaderList headers(curl_slist_append(nullptr, ("Accept: " + request.accept).c_str()));
  if (!headers) return {.result = sending_failed(request, "out of memory")};

  std::string authorities;
  if (request.extra_ca_file) {
    auto bundle = authorities_with(handle, *request.extra_ca_file);
    if (!bundle) return {.result = sending_failed(request, bundle.error())};
    authorities = std::move(*bundle);
  }

  Transfer transfer(request, on_head, on_chunk, length_use);
  std::array<char, CURL_ERROR_SIZE> error_text{};
  CURLcode status = CURLE_OK;
  auto set = [&](CURLoption option, auto value) {
    if (status == CURLE_OK) status = curl_easy_setopt(handle, option, value);
  };
  set(CURLOPT_ERRORBUFFER, error_text.data());
  set(CURLOPT_URL, request.url.c_str());
  set(CURLOPT_HTTPGET, 1L);
#if LIBCURL_VERSION_NUM >= 0x075500
  set(CURLOPT_PROTOCOLS_STR, "http,https");
  set(CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
#else
  set(CURLOPT_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
  set(CURLOPT_REDIR_PROTOCOLS, static_cast<long>(CURLPROTO_HTTP | CURLPROTO_HTTPS));
#endif
  set(CURLOPT_FOLLOWLOCATION, 1L);
  set(CURLOPT_MAXREDIRS, static_cast<long>(kMaxRedirects));
  // Name resolution must not use signals: other threads run beside this one.
  set(CURLOPT_NOSIGNAL, 1L);
  set(CURLOPT_SSL_VERIFYPEER, 1L);
  set(CURLOPT_SSL_VERIFYHOST, 2L);
  // A proxy's answer to CONNECT is no head of ours.
  set(CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
  set(CURLOPT_HTTPHEADER, headers.get());
  if (length_use == LengthUse::kIgnored) set(CURLOPT_IGNORE_CONTENT_LENGTH, 1L);
  if (!request.user_agent.empty()) set(CURLOPT_USERAGENT, request.user_agent.c_str());
  if (!authorities.empty()) {
    curl_blob blob{authorities.data(), authorities.size(), CURL_BLOB_COPY};
    set(CURLOPT_CAINFO_BLOB, &blob);
  }
  set(CURLOPT_HEADERFUNCTION, &Transfer::take_header_line);
  set(CURLOPT_HEADERDATA, &transfer);
  set(CURLOPT_WRITEFUNCTION, &Transfer::take_body);
  set(CURLOPT_WRITEDATA, &transfer);
  set(CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request.connect_time_limit.count()));
  set(CURLOPT_XFERINFOFUNCTION, &Transfer::check_stall);
  set(CURLOPT_XFERINFODATA, &transfer);
  set(CURLOPT_NOPROGRESS, 0L);
  if (status != CURLE_OK) return {.result = sending_failed(request, curl_easy_strerror(status))};

  CURLcode result = curl_easy_perform(handle);
  transfer.rethrow_handler_failure();
  if (transfer.length_unusable()) return {.result = transfer.head(), .length_unusable = true};
  if (result == CURLE_OK) {
    // The library takes a connection closed within the head for the end of
    // an answer without a body; it is a broken answer instead.
    if (!transfer.head_complete()) {
      return {.result = sending_failed(request, "the connection closed within the response head")};
    }
    transfer.deliver_head_if_due();
    transfer.rethrow_handler_failure();
    return {.result = transfer.head()};
  }
  if (transfer.stopped_by_handler()) return {.result = transfer.head()};
  if (transfer.past_body_bound()) return {.result = body_too_long(request)};

  std::string why = error_text[0] != '\0' ? std::string(error_text.data())
                                          : std::string(curl_easy_strerror(result));
  if (transfer.stalled()) {
    why = fmt::format("no byte came from the server for {} ms (timed out)",
                      request.stall_time_limit.count());
  } else if (result == CURLE_OPERATION_TIMEDOUT &&
             ascii_lower(why).find("timed out") == std::string::npos) {
    // "Failed to connect ... after 300 ms: Timeout was reached"
    why += " (timed out)";
  }
  if (transfer.final_head_arrived()) {
    return {.result = reading_failed(why)};
  }
  // A negative or empty length the library refuses before the line reaches
  // the head collector, with this text of its own.
  if (result == CURLE_WEIRD_SERVER_REPLY && length_use == LengthUse::kFollowed &&
      starts_with_ascii_case_insensitive(why, "Invalid Content-Length")) {
    return {.result = transfer.head(), .length_unusable = true};
  }
  if (result == CURLE_COULDNT_RESOLVE_HOST || result == CURLE_COULDNT_RESOLVE_PROXY) {
    why += " (dns error)";
  }
  return {.result = sending_failed(request, why)};
}

}  // namespace

std::expected<ResponseHead, std::string> http_get(const HttpRequest& request,
                                                  const HeadHandler& on_head,
                                                  const ChunkHandler& on_chunk) {
  if (CURLcode init = initialise_library_once(); init != CURLE_OK) {
    return sending_failed(request, curl_easy_strerror(init));
  }
  if (auto checked = check_request(request); !checked) return std::unexpected(checked.error());
  Attempt attempt = transfer_once(request, on_head, on_chunk, LengthUse::kFollowed);
  if (!attempt.length_unusable) return std::move(attempt.result);
  // Nothing of the first answer was handed on. Asked again with its length
  // left unread, the body ends where its chunks or the connection end, and
  // its total is unknown, as for an answer without a length.
  return transfer_once(request, on_head, on_chunk, LengthUse::kIgnored).result;
}

}  // namespace vidora::update
