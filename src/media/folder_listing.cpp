#include "media/folder_listing.h"

#include <algorithm>
#include <array>
#include <string>
#include <string_view>
#include <system_error>

#include "core/text.h"
#include "platform/system_error.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;

constexpr std::array<std::string_view, 8> kVideoExtensions = {"mp4", "mov", "m4v",  "mkv",
                                                              "avi", "mts", "webm", "m2ts"};

std::string sort_key(const fs::path& path) {
  return ascii_lower(file_name_text(path).value_or(std::string()));
}

bool key_less(std::string_view a, std::string_view b) {
  return std::ranges::lexicographical_compare(a, b, [](char x, char y) {
    return static_cast<unsigned char>(x) < static_cast<unsigned char>(y);
  });
}

struct KeyedPath {
  std::string key;
  fs::path path;
};

}  // namespace

bool is_video_file(const fs::path& path) {
  std::error_code error;
  if (!fs::is_regular_file(path, error)) return false;
  fs::path name = path.filename();
  std::optional<std::string> name_text = path_to_text(name);
  if (name_text && name_text->starts_with('.')) return false;
  // extension() keeps the dot and is empty for a name whose only dot is its
  // first character.
  std::optional<std::string> extension = path_to_text(name.extension());
  if (!extension || extension->empty()) return false;
  std::string lowered = ascii_lower(std::string_view(*extension).substr(1));
  return std::ranges::find(kVideoExtensions, lowered) != kVideoExtensions.end();
}

bool compare_by_file_name(const fs::path& a, const fs::path& b) {
  return key_less(sort_key(a), sort_key(b));
}

Expected<std::vector<fs::path>> list_folder_sorted(const fs::path& folder) {
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return fail("Não foi possível abrir a pasta: " + system_error_from(error).text());
  // The keys are made once per file rather than once per comparison; the
  // order is the one compare_by_file_name gives.
  std::vector<KeyedPath> keyed;
  // An entry that cannot be read ends the iteration with an error; what was
  // read so far is kept.
  for (auto end = fs::directory_iterator(); entries != end; entries.increment(error)) {
    fs::path path = folder / entries->path().filename();
    if (is_video_file(path)) keyed.push_back({sort_key(path), std::move(path)});
  }
  std::ranges::stable_sort(keyed, key_less, &KeyedPath::key);
  std::vector<fs::path> videos;
  videos.reserve(keyed.size());
  for (KeyedPath& entry : keyed) videos.push_back(std::move(entry.path));
  return videos;
}

}  // namespace vidora
