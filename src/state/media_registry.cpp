/*
 * Each MediaRegistry operation takes the guarded map's lock and gives up at once when that lock is
 * poisoned; otherwise it performs one map operation. Writes report success as a bool, and lookup
 * returns an Expected that carries either the path or the error kind.
 */
#include "state/media_registry.h"

#include <utility>

namespace vidora {

bool MediaRegistry::insert(std::string id, std::filesystem::path path) {
  auto entries = entries_.lock();
  if (entries.poisoned()) return false;
  (*entries)[std::move(id)] = std::move(path);
  return true;
}

bool MediaRegistry::clear() {
  auto entries = entries_.lock();
  if (entries.poisoned()) return false;
  entries->clear();
  return true;
}

bool MediaRegistry::replace_all(std::map<std::string, std::filesystem::path> entries) {
  auto current = entries_.lock();
  if (current.poisoned()) return false;
  // Swapped, so the earlier entries are freed after the lock is released.
  std::swap(*current, entries);
  return true;
}

Expected<std::filesystem::path> MediaRegistry::lookup(const std::string& id) {
  auto entries = entries_.lock();
  if (entries.poisoned()) return fail(ErrorKind::kPoisoned, "the media registry is unusable");
  auto found = entries->find(id);
  if (found == entries->end()) return fail(ErrorKind::kNotFound, "no media under this id");
  // Returns a copy, so the caller keeps a valid path after the lock is released, even if a later
  // write replaces the entry.
  return found->second;
}

}  // namespace vidora
