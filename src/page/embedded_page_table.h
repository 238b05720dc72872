// The table of compressed page files, as the build generates it.
//
// Only page_files.cpp reads it; everything else asks page/page_files.h. The
// generated source defines `embedded_page_files` over constant data, so the
// table exists before main and may be read from any thread.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>

namespace vidora::page {

struct EmbeddedPageFile {
  /// The request path: "/" and the file's name in the ui folder.
  std::string_view path;
  /// One Brotli stream holding the whole file.
  std::span<const unsigned char> compressed;
  /// The file's length in bytes once decompressed.
  std::size_t size_bytes;
};

/// The four page files, in the order the build lists them.
[[nodiscard]] std::span<const EmbeddedPageFile> embedded_page_files();

}  // namespace vidora::page
