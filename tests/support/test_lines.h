// Small text helpers for the export tests: argument lists as one line, and
// the lines a stand-in program logged.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "test_support.h"

namespace vidora::testing {

/// The items joined by single spaces: an argument list as it reads.
inline std::string space_joined(const std::vector<std::string>& items) {
  std::string text;
  for (const std::string& item : items) {
    if (!text.empty()) text += ' ';
    text += item;
  }
  return text;
}

/// The pieces of `text` between the separators; a separator at the end
/// ends the last piece and starts none.
inline std::vector<std::string> split_at(const std::string& text, char separator) {
  std::vector<std::string> pieces;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t end = text.find(separator, start);
    if (end == std::string::npos) end = text.size();
    pieces.push_back(text.substr(start, end - start));
    start = end + 1;
  }
  return pieces;
}

/// The lines of a text file, without their line feeds; none when the file
/// is missing.
inline std::vector<std::string> lines_of_file(const std::filesystem::path& path) {
  return split_at(read_file(path), '\n');
}

}  // namespace vidora::testing
