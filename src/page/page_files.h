// The page files compiled into the program.
//
// The shell serves its page from memory: the markup, the style sheet and the
// two scripts are stored Brotli-compressed in a table the build generates
// from the ui folder, keyed by the path a request names ("/index.html").
// Paths are matched exactly, byte for byte: no case folding, no guessing of a
// missing leading slash, no query or fragment. The shell strips those before
// it asks.
//
// Thread safety: the table never changes; every function may be called from
// any thread at once. `page_file` decompresses afresh on each call and hands
// the caller a string of its own.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vidora::page {

/// The decompressed content of the page file at `path`, or nothing for a
/// path outside the table.
[[nodiscard]] std::optional<std::string> page_file(std::string_view path);

/// The media type (with its charset) to serve the page file at `path` with,
/// or nothing for a path outside the table.
[[nodiscard]] std::optional<std::string_view> page_media_type(std::string_view path);

/// Every path of the table, in the order the build lists the files.
[[nodiscard]] std::vector<std::string_view> page_paths();

}  // namespace vidora::page
