#include "export/stale_outputs.h"

#include <map>
#include <string>
#include <system_error>
#include <vector>

#include "core/text.h"
#include "export/output_numbering.h"
#include "platform/file_ops.h"

namespace vidora {
namespace fs = std::filesystem;

void remove_stale_outputs(const fs::path& dest_dir) {
  // Output name -> its temporary files; a lock file alone still makes an entry.
  std::map<std::string, std::vector<fs::path>> leftovers;
  std::error_code error;
  for (fs::directory_iterator entry(dest_dir, error), end; !error && entry != end;
       entry.increment(error)) {
    std::optional<std::string> name = file_name_text(entry->path());
    if (!name) continue;
    std::optional<LeftoverName> leftover = leftover_of(*name);
    if (!leftover) continue;
    std::vector<fs::path>& temps = leftovers[leftover->output_name];
    if (!leftover->is_lock) temps.push_back(entry->path());
  }

  for (const auto& [output_name, temps] : leftovers) {
    const fs::path lock = dest_dir / lock_file_name(output_name);
    auto claim = FileClaim::try_claim(lock);
    if (!claim || !claim->has_value()) continue;  // a live writer holds it
    std::error_code ignored;
    for (const fs::path& temp : temps) fs::remove(temp, ignored);
    // Removed while still claimed, as every holder does, so that a writer
    // waiting for the number finds the name free once the claim goes.
    fs::remove(lock, ignored);
  }
}

}  // namespace vidora
