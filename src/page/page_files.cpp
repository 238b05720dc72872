#include "page/page_files.h"

#include <brotli/decode.h>

#include <algorithm>
#include <cstdint>

#include "page/embedded_page_table.h"

namespace vidora::page {
namespace {

const EmbeddedPageFile* find_entry(std::string_view path) {
  std::span<const EmbeddedPageFile> table = embedded_page_files();
  auto found = std::ranges::find(table, path, &EmbeddedPageFile::path);
  return found == table.end() ? nullptr : &*found;
}

}  // namespace

std::optional<std::string> page_file(std::string_view path) {
  const EmbeddedPageFile* entry = find_entry(path);
  if (entry == nullptr) return std::nullopt;
  std::string content(entry->size_bytes, '\0');
  std::size_t decoded_bytes = content.size();
  // The whole stream decodes into a buffer of exactly the recorded size; a
  // stream that needs more, or yields less, is a broken build and is served
  // as nothing rather than as a truncated page.
  BrotliDecoderResult result =
      BrotliDecoderDecompress(entry->compressed.size(), entry->compressed.data(), &decoded_bytes,
                              reinterpret_cast<std::uint8_t*>(content.data()));
  if (result != BROTLI_DECODER_RESULT_SUCCESS || decoded_bytes != entry->size_bytes) {
    return std::nullopt;
  }
  return content;
}

std::optional<std::string_view> page_media_type(std::string_view path) {
  if (find_entry(path) == nullptr) return std::nullopt;
  if (path.ends_with(".html")) return "text/html; charset=utf-8";
  if (path.ends_with(".css")) return "text/css; charset=utf-8";
  if (path.ends_with(".js")) return "text/javascript; charset=utf-8";
  return "application/octet-stream";
}

std::vector<std::string_view> page_paths() {
  std::vector<std::string_view> paths;
  for (const EmbeddedPageFile& entry : embedded_page_files()) paths.push_back(entry.path);
  return paths;
}

}  // namespace vidora::page
