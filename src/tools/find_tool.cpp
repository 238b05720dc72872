/*
 * Builds the folders where a copy installed with the program may sit, looks in each for an entry
 * named after the tool plus the platform's executable suffix that is not a folder, and then tries
 * three fixed program folders. If none of those holds it, the result is the suffixed file name
 * alone.
 */
#include "tools/find_tool.h"

#include <system_error>
#include <vector>

#include "core/text.h"
#include "platform/system_info.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;

// The list's order is the search order. An unknown executable, or one without a folder, gives an
// empty list, so only the fixed folders are tried.
std::vector<fs::path> candidate_folders(const std::optional<fs::path>& executable) {
  std::vector<fs::path> folders;
  if (!executable || !executable->has_parent_path()) return folders;
  fs::path dir = executable->parent_path();
  folders.push_back(dir);
  folders.push_back(dir / "ffmpeg");
  folders.push_back(dir / "resources" / "ffmpeg");
  folders.push_back(dir / "resources");
  // The root of a drive has no parent: only the four folders above count.
  if (dir.has_relative_path()) {
    fs::path parent = dir.parent_path();
    folders.push_back(parent / "Resources" / "ffmpeg");
    folders.push_back(parent / "Resources");
  }
  return folders;
}

}  // namespace

std::string find_tool_for_executable(std::string_view name,
                                     const std::optional<fs::path>& executable) {
  std::string file_name = std::string(name) + std::string(executable_suffix());
  for (const fs::path& folder : candidate_folders(executable)) {
    fs::path candidate = folder / file_name;
    std::error_code error;
    // The error_code overload keeps an unreadable path from throwing. Status follows links, so a
    // dangling link fails here and a link to a folder counts as a folder.
    fs::file_status status = fs::status(candidate, error);
    if (!error && fs::exists(status) && !fs::is_directory(status)) {
      return path_to_text_lossy(candidate);
    }
  }
  for (std::string_view folder : {"/opt/homebrew/bin/", "/usr/local/bin/", "/usr/bin/"}) {
    std::string candidate = std::string(folder) + std::string(name);
    std::error_code error;
    if (fs::exists(fs::status(candidate, error)) && !error) return candidate;
  }
  // Nothing was found, so the suffixed name is left for the system's PATH search.
  return file_name;
}

std::string find_tool(std::string_view name) {
  return find_tool_for_executable(name, executable_path());
}

}  // namespace vidora
