/*
 * Serves the page's files from memory under the program's own URI scheme. register_page_scheme
 * passes the application context to serve as its user data. Each request is checked against the
 * page origin and then looked up by path with page_file. It is finished either with a not-found
 * error or with a response that streams a copy of the file's bytes.
 */
#include "shell/desktop/page_scheme.h"

#include <gio/gio.h>

#include <memory>
#include <string>
#include <string_view>

#include "shell/desktop/gobject_ptr.h"

namespace vidora::desktop {
namespace {

void fail(WebKitURISchemeRequest* request, const std::string& why) {
  // Every failure is reported as G_IO_ERROR_NOT_FOUND, carrying the given text.
  std::unique_ptr<GError, decltype(&g_error_free)> error(
      g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, why.c_str()), g_error_free);
  webkit_uri_scheme_request_finish_error(request, error.get());
}

void serve(WebKitURISchemeRequest* request, gpointer data) {
  const auto& context = *static_cast<const AppContext*>(data);
  const std::string_view uri = webkit_uri_scheme_request_get_uri(request);
  // This is the same origin-plus-slash test that the channel applies, so any other host under the
  // scheme fails here.
  if (!uri.starts_with(std::string(kPageOrigin) + "/")) {
    fail(request, "no such page: " + std::string(uri));
    return;
  }
  std::optional<PageFile> file = context.page_file(webkit_uri_scheme_request_get_path(request));
  if (!file) {
    fail(request, "no page file at " + std::string(uri));
    return;
  }
  // The length is known up front and given to the response as its content length.
  const auto size = static_cast<gint64>(file->content.size());
  // GBytes copies the content; the stream and the response hold it from here.
  auto bytes = std::unique_ptr<GBytes, decltype(&g_bytes_unref)>(
      g_bytes_new(file->content.data(), file->content.size()), g_bytes_unref);
  auto stream = adopt(g_memory_input_stream_new_from_bytes(bytes.get()));
  auto response = adopt(webkit_uri_scheme_response_new(stream.get(), size));
  // The media type without its parameters: the files are UTF-8 and the
  // markup says so itself.
  const std::string_view media_type = file->media_type.substr(0, file->media_type.find(';'));
  webkit_uri_scheme_response_set_content_type(response.get(), std::string(media_type).c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_page_scheme(WebKitWebContext* web_context, const AppContext& app_context) {
  webkit_web_context_register_uri_scheme(web_context, std::string(kPageScheme).c_str(), serve,
                                         const_cast<AppContext*>(&app_context), nullptr);
}

}  // namespace vidora::desktop
