// vidora-embed-page-files: a build-time tool that compresses the page files
// with Brotli and writes them out as the C++ table the page library serves
// from (page/embedded_page_table.h).
//
//   vidora-embed-page-files <output.cpp> <page folder> <file name>...
//
// Each file is keyed by "/" and its name. A file that cannot be read, or that
// is not UTF-8 text, fails the build here instead of shipping a page that
// breaks at run time.
#include <brotli/encode.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "core/text.h"

namespace {

std::optional<std::string> read_file(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) return std::nullopt;
  return content;
}

std::optional<std::vector<std::uint8_t>> compress(std::string_view content) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(content.size()));
  std::size_t out_bytes = out.size();
  // The best and slowest setting: the files are small and compressed once
  // per build, while the program carries the result for good.
  if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT,
                             content.size(), reinterpret_cast<const std::uint8_t*>(content.data()),
                             &out_bytes, out.data())) {
    return std::nullopt;
  }
  out.resize(out_bytes);
  return out;
}

void write_bytes(std::ostream& out, const std::vector<std::uint8_t>& bytes) {
  constexpr std::size_t kPerLine = 16;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    out << (i % kPerLine == 0 ? "\n    " : " ");
    char hex[8];
    std::snprintf(hex, sizeof hex, "0x%02x,", bytes[i]);
    out << hex;
  }
  out << "\n";
}

int fail(const std::string& message) {
  std::fprintf(stderr, "vidora-embed-page-files: %s\n", message.c_str());
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 4) {
    return fail("usage: vidora-embed-page-files <output.cpp> <page folder> <file name>...");
  }
  std::filesystem::path output = argv[1];
  std::filesystem::path folder = argv[2];

  std::ostringstream arrays;
  std::ostringstream entries;
  for (int i = 3; i < argc; ++i) {
    std::string name = argv[i];
    std::filesystem::path source = folder / name;
    std::optional<std::string> content = read_file(source);
    if (!content) return fail("cannot read " + source.string());
    if (!vidora::is_valid_utf8(*content)) return fail(source.string() + " is not UTF-8 text");
    std::optional<std::vector<std::uint8_t>> compressed = compress(*content);
    if (!compressed) return fail("cannot compress " + source.string());

    std::string array = "kFile" + std::to_string(i - 3);
    arrays << "constexpr unsigned char " << array << "[] = {";
    write_bytes(arrays, *compressed);
    arrays << "};\n\n";
    entries << "    {\"/" << name << "\", " << array << ", " << content->size() << "},\n";
  }

  std::ostringstream text;
  text << "// Generated at build time by vidora-embed-page-files from the page folder.\n"
       << "#include \"page/embedded_page_table.h\"\n\n"
       << "namespace vidora::page {\nnamespace {\n\n"
       << arrays.str() << "constexpr EmbeddedPageFile kFiles[] = {\n"
       << entries.str() << "};\n\n}  // namespace\n\n"
       << "std::span<const EmbeddedPageFile> embedded_page_files() { return kFiles; }\n\n"
       << "}  // namespace vidora::page\n";

  // Written beside the target and renamed over it, so an interrupted build
  // never leaves half a table for the next one to compile.
  std::filesystem::path partial = output;
  partial += ".partial";
  {
    std::ofstream out(partial, std::ios::binary | std::ios::trunc);
    out << text.str();
    if (!out.flush()) return fail("cannot write " + partial.string());
  }
  std::error_code error;
  std::filesystem::rename(partial, output, error);
  if (error) return fail("cannot write " + output.string() + ": " + error.message());
  return 0;
}
