// The HTTP client on WinHTTP, the system's own client.
//
// WinHTTP is driven synchronously on the calling thread, so the handlers run
// in this file's frames and their exceptions need no special care. The
// library's own conveniences that would change what is sent or followed are
// turned off: it follows no redirects (they are followed here, under the
// same rule as elsewhere), keeps no cookies, answers no authentication
// challenges, asks for no compressed bodies and keeps no connection open.
// Proxies are those configured for WinHTTP on the machine, without
// discovery on the network. The certificate and host name of an https
// server are verified against the system's certificate store.
#include <fmt/format.h>
#include <windows.h>
#include <winhttp.h>

#include <algorithm>
#include <chrono>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/system_error.h"
#include "platform/win32_text.h"
#include "update/http_client.h"
#include "update/http_client_common.h"
#include "update/response_head_lines.h"
#include "update/url_reference.h"

namespace vidora::update {
namespace {

struct InternetHandleDeleter {
  void operator()(HINTERNET handle) const { ::WinHttpCloseHandle(handle); }
};
using InternetHandle = std::unique_ptr<void, InternetHandleDeleter>;

constexpr DWORD kBodyBufferBytes = 64 * 1024;

// The certificate problems WinHTTP reports for one request through its
// status callback, which runs on the calling thread in synchronous use.
struct SecureFailure {
  DWORD flags = 0;
};

void CALLBACK on_status(HINTERNET, DWORD_PTR context, DWORD status, LPVOID information,
                        DWORD information_length) {
  if (status != WINHTTP_CALLBACK_STATUS_SECURE_FAILURE || context == 0 || information == nullptr ||
      information_length < sizeof(DWORD)) {
    return;
  }
  reinterpret_cast<SecureFailure*>(context)->flags |= *static_cast<const DWORD*>(information);
}

std::string tls_failure_text(DWORD flags) {
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_INVALID_CA) {
    return "TLS error: the server's certificate is not issued by a trusted authority";
  }
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_CN_INVALID) {
    return "TLS error: the server's certificate is not for this host name";
  }
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_DATE_INVALID) {
    return "TLS error: the server's certificate has expired or is not yet valid";
  }
  if (flags & WINHTTP_CALLBACK_STATUS_FLAG_CERT_REVOKED) {
    return "TLS error: the server's certificate has been revoked";
  }
  return "TLS error: the secure connection could not be made";
}

// Names a WinHTTP failure in words that say what kind it is ("dns",
// "connect", "timed out", "TLS"), followed by the code for searching.
std::string failure_text(DWORD code, const SecureFailure& secure) {
  std::string words;
  switch (code) {
    case ERROR_WINHTTP_NAME_NOT_RESOLVED:
      words = "the server's name could not be resolved (dns error)";
      break;
    case ERROR_WINHTTP_CANNOT_CONNECT:
      words = "could not connect to the server (connect error)";
      break;
    case ERROR_WINHTTP_TIMEOUT:
    case WSAETIMEDOUT:  // wine passes on the socket's own code
      words = "the operation timed out";
      break;
    case ERROR_WINHTTP_CONNECTION_ERROR:
      words = "the connection was closed or reset";
      break;
    case ERROR_WINHTTP_INVALID_SERVER_RESPONSE:
      words = "the server's response is not valid HTTP";
      break;
    case ERROR_WINHTTP_HEADER_SIZE_OVERFLOW:
      words = "the server's response head is too large";
      break;
    case ERROR_WINHTTP_INVALID_URL:
    case ERROR_WINHTTP_UNRECOGNIZED_SCHEME:
      words = "the address is not a valid URL";
      break;
    case ERROR_WINHTTP_SECURE_FAILURE:
    case ERROR_WINHTTP_SECURE_CERT_CN_INVALID:
    case ERROR_WINHTTP_SECURE_CERT_DATE_INVALID:
    case ERROR_WINHTTP_SECURE_INVALID_CA:
    case ERROR_WINHTTP_SECURE_CERT_REV_FAILED:
    case ERROR_WINHTTP_SECURE_CHANNEL_ERROR:
    case ERROR_WINHTTP_SECURE_INVALID_CERT:
    case ERROR_WINHTTP_SECURE_CERT_REVOKED:
    case ERROR_WINHTTP_SECURE_CERT_WRONG_USAGE:
      words = tls_failure_text(secure.flags);
      break;
    default:
      if (code < WINHTTP_ERROR_BASE || code > WINHTTP_ERROR_LAST) {
        return SystemError{static_cast<int>(code)}.text();
      }
      words = "WinHTTP failed";
      break;
  }
  return fmt::format("{} (WinHTTP error {})", words, code);
}

std::string last_failure(const SecureFailure& secure) {
  return failure_text(::GetLastError(), secure);
}

// A boolean option of a WinHTTP handle.
bool set_option(HINTERNET handle, DWORD option, DWORD value) {
  return ::WinHttpSetOption(handle, option, &value, sizeof value) != FALSE;
}

// A limit as WinHTTP takes it: whole milliseconds, at least one (zero would
// be no limit at all).
int milliseconds_of(std::chrono::milliseconds limit) {
  return static_cast<int>(std::clamp<std::chrono::milliseconds::rep>(
      limit.count(), 1, std::numeric_limits<int>::max()));
}

// The raw head of the response just received, as the library keeps it.
std::optional<std::string> raw_head(HINTERNET request) {
  DWORD size = 0;
  ::WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                        WINHTTP_NO_OUTPUT_BUFFER, &size, WINHTTP_NO_HEADER_INDEX);
  if (::GetLastError() != ERROR_INSUFFICIENT_BUFFER) return std::nullopt;
  std::wstring text(size / sizeof(wchar_t) + 1, L'\0');
  size = static_cast<DWORD>(text.size() * sizeof(wchar_t));
  if (!::WinHttpQueryHeaders(request, WINHTTP_QUERY_RAW_HEADERS_CRLF, WINHTTP_HEADER_NAME_BY_INDEX,
                             text.data(), &size, WINHTTP_NO_HEADER_INDEX)) {
    return std::nullopt;
  }
  text.resize(size / sizeof(wchar_t));
  return win32::narrow(text);
}

ResponseHeadLines head_lines_of(std::string_view head) {
  ResponseHeadLines lines;
  while (!head.empty()) {
    const std::size_t end = head.find('\n');
    lines.take_line(head.substr(0, end));
    if (end == std::string_view::npos) break;
    head.remove_prefix(end + 1);
  }
  return lines;
}

// The headers besides Host, one per line; an empty value leaves its header
// out.
std::wstring request_headers(const HttpRequest& request) {
  std::string headers;
  if (!request.accept.empty()) headers += "Accept: " + request.accept + "\r\n";
  if (!request.user_agent.empty()) headers += "User-Agent: " + request.user_agent + "\r\n";
  return win32::widen(headers);
}

// The handles of one call: the session lives for the whole call,
// a connection and its request for each address asked.
class Exchange {
 public:
  explicit Exchange(const HttpRequest& request) : request_(request) {}

  std::expected<void, std::string> open_session() {
    // No agent: the User-Agent header is added with the others, so that an
    // empty one is left out.
    session_.reset(::WinHttpOpen(nullptr, WINHTTP_ACCESS_TYPE_DEFAULT_PROXY, WINHTTP_NO_PROXY_NAME,
                                 WINHTTP_NO_PROXY_BYPASS, 0));
    if (!session_) return sending_failed(request_, last_failure(secure_));
    // The connect limit bounds name resolution too, as it does on POSIX.
    // The receive limit holds for each wait for the next piece of the
    // answer, so it is the stall limit: a slow download that still moves
    // is never cut.
    const int connect_ms = milliseconds_of(request_.connect_time_limit);
    const int stall_ms = milliseconds_of(request_.stall_time_limit);
    if (!::WinHttpSetTimeouts(session_.get(), connect_ms, connect_ms, stall_ms, stall_ms)) {
      return sending_failed(request_, last_failure(secure_));
    }
    return {};
  }

  /// Sends the GET for `url` and receives its head.
  std::expected<ResponseHeadLines, std::string> ask(const std::string& url) {
    request_handle_.reset();
    connection_.reset();
    std::wstring wide_url = win32::widen(url.substr(0, url.find('#')));
    URL_COMPONENTS parts{};
    parts.dwStructSize = sizeof parts;
    parts.dwSchemeLength = static_cast<DWORD>(-1);
    parts.dwHostNameLength = static_cast<DWORD>(-1);
    parts.dwUrlPathLength = static_cast<DWORD>(-1);
    parts.dwExtraInfoLength = static_cast<DWORD>(-1);
    if (!::WinHttpCrackUrl(wide_url.c_str(), static_cast<DWORD>(wide_url.size()), 0, &parts)) {
      return sending_failed(request_, last_failure(secure_));
    }
    const std::wstring host(parts.lpszHostName, parts.dwHostNameLength);
    std::wstring target(parts.lpszUrlPath, parts.dwUrlPathLength);
    target.append(parts.lpszExtraInfo, parts.dwExtraInfoLength);
    if (target.empty() || target.front() != L'/') target.insert(0, L"/");
    const bool secure = parts.nScheme == INTERNET_SCHEME_HTTPS;

    connection_.reset(::WinHttpConnect(session_.get(), host.c_str(), parts.nPort, 0));
    if (!connection_) return sending_failed(request_, last_failure(secure_));
    request_handle_.reset(::WinHttpOpenRequest(connection_.get(), L"GET", target.c_str(), nullptr,
                                               WINHTTP_NO_REFERER, WINHTTP_DEFAULT_ACCEPT_TYPES,
                                               secure ? WINHTTP_FLAG_SECURE : 0));
    HINTERNET handle = request_handle_.get();
    if (!handle) return sending_failed(request_, last_failure(secure_));

    // Keep-alive off also keeps the library from adding a Connection
    // header; decompression stays off (the default), so no Accept-Encoding
    // is sent either.
    if (!set_option(handle, WINHTTP_OPTION_DISABLE_FEATURE,
                    WINHTTP_DISABLE_COOKIES | WINHTTP_DISABLE_REDIRECTS |
                        WINHTTP_DISABLE_AUTHENTICATION | WINHTTP_DISABLE_KEEP_ALIVE) ||
        !set_option(handle, WINHTTP_OPTION_REDIRECT_POLICY, WINHTTP_OPTION_REDIRECT_POLICY_NEVER) ||
        // The head has a limit of its own (90 s by default, and none in
        // wine): a server that accepts and says nothing is a stall too.
        !set_option(handle, WINHTTP_OPTION_RECEIVE_RESPONSE_TIMEOUT,
                    static_cast<DWORD>(milliseconds_of(request_.stall_time_limit)))) {
      return sending_failed(request_, last_failure(secure_));
    }
    const DWORD_PTR context = reinterpret_cast<DWORD_PTR>(&secure_);
    ::WinHttpSetOption(handle, WINHTTP_OPTION_CONTEXT_VALUE, const_cast<DWORD_PTR*>(&context),
                       sizeof context);
    ::WinHttpSetStatusCallback(handle, &on_status, WINHTTP_CALLBACK_FLAG_SECURE_FAILURE, 0);

    const std::wstring headers = request_headers(request_);
    if (!headers.empty() &&
        !::WinHttpAddRequestHeaders(handle, headers.c_str(), static_cast<DWORD>(headers.size()),
                                    WINHTTP_ADDREQ_FLAG_ADD | WINHTTP_ADDREQ_FLAG_REPLACE)) {
      return sending_failed(request_, last_failure(secure_));
    }
    if (!::WinHttpSendRequest(handle, WINHTTP_NO_ADDITIONAL_HEADERS, 0, WINHTTP_NO_REQUEST_DATA, 0,
                              0, 0) ||
        !::WinHttpReceiveResponse(handle, nullptr)) {
      return sending_failed(request_, last_failure(secure_));
    }
    std::optional<std::string> head = raw_head(handle);
    if (!head) return sending_failed(request_, last_failure(secure_));
    // A whole head ends with its empty line; without it the connection
    // closed within the head, which the library may pass on as a head
    // without a body.
    ResponseHeadLines lines = head_lines_of(*head);
    if (!lines.complete()) {
      return sending_failed(request_, "the connection closed within the response head");
    }
    return lines;
  }

  /// One read of the body: its next piece, or an empty one at its end.
  std::expected<std::string_view, std::string> read_body() {
    if (buffer_.empty()) buffer_.resize(kBodyBufferBytes);
    DWORD count = 0;
    if (!::WinHttpReadData(request_handle_.get(), buffer_.data(),
                           static_cast<DWORD>(buffer_.size()), &count)) {
      return reading_failed(last_failure(secure_));
    }
    return std::string_view(buffer_.data(), count);
  }

 private:
  const HttpRequest& request_;
  SecureFailure secure_;
  // Closed in the reverse order: request, connection, session.
  InternetHandle session_;
  InternetHandle connection_;
  InternetHandle request_handle_;
  std::vector<char> buffer_;
};

bool has_no_body(long status) { return status == 204 || status == 304; }

}  // namespace

std::expected<ResponseHead, std::string> http_get(const HttpRequest& request,
                                                  const HeadHandler& on_head,
                                                  const ChunkHandler& on_chunk) {
  if (auto checked = check_request(request); !checked) return std::unexpected(checked.error());
  if (request.extra_ca_file) {
    return sending_failed(request,
                          "a certificate authority file cannot be used on this system: https "
                          "servers are trusted through the system's certificate store only");
  }

  Exchange exchange(request);
  if (auto opened = exchange.open_session(); !opened) return std::unexpected(opened.error());
  std::string url = request.url;
  ResponseHeadLines lines;
  for (int redirects = 0;; ++redirects) {
    auto asked = exchange.ask(url);
    if (!asked) return std::unexpected(asked.error());
    lines = std::move(*asked);
    if (lines.is_final()) break;
    if (lines.head().status < 300 || lines.head().status >= 400) {
      // An interim head the library passed on: nothing follows it here.
      return sending_failed(
          request,
          fmt::format("an interim response ({}) came without a final one", lines.head().status));
    }
    if (redirects == kMaxRedirects) {
      return sending_failed(request, fmt::format("more than {} redirects", kMaxRedirects));
    }
    std::string next = resolve_url_reference(url, lines.location());
    if (!is_http_address(next)) {
      return sending_failed(request, "a redirect to an unsupported scheme (" + next + ")");
    }
    url = std::move(next);
  }

  const ResponseHead head = lines.head();
  if (!on_head(head)) return head;
  // The library frames the body by its own reading of the length, which
  // cannot be turned off: "0x64" may end the body at once, and what came
  // would pass for all of it. Only chunks frame such a body for certain.
  if (lines.malformed_length() && !lines.chunked() && !has_no_body(head.status)) {
    return unusable_length(*lines.malformed_length());
  }
  std::uint64_t received = 0;
  for (;;) {
    auto piece = exchange.read_body();
    if (!piece) return std::unexpected(piece.error());
    if (piece->empty()) break;
    received += piece->size();
    if (is_past_body_bound(request, received)) return body_too_long(request);
    on_chunk(*piece);
  }
  // The library may take a connection closed early for the body's end.
  if (head.content_length && received < *head.content_length && !has_no_body(head.status)) {
    // Not worded as a failure to connect: a server that ends its answer
    // short is told as a broken answer, as the other system's client tells
    // it.
    return reading_failed(fmt::format("the body ended after {} of the announced {} bytes", received,
                                      *head.content_length));
  }
  return head;
}

}  // namespace vidora::update
