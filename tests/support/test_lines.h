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

/// The lines of a text file, without their line feeds; none when the file
/// is missing.
inline std::vector<std::string> lines_of_file(const std::filesystem::path& path) {
  std::vector<std::string> lines;
  const std::string content = read_file(path);
  for (std::size_t start = 0; start < content.size();) {
    std::size_t end = content.find('\n', start);
    if (end == std::string::npos) end = content.size();
    lines.push_back(content.substr(start, end - start));
    start = end + 1;
  }
  return lines;
}

}  // namespace vidora::testing
