#include "state/media_registry.h"

#include <stdexcept>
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

MediaRegistry::Lookup MediaRegistry::lookup(const std::string& id) {
  auto entries = entries_.lock();
  if (entries.poisoned()) return {LookupStatus::kPoisoned, {}};
  auto found = entries->find(id);
  if (found == entries->end()) return {LookupStatus::kMissing, {}};
  return {LookupStatus::kFound, found->second};
}

void MediaRegistry::poison_for_testing() {
  try {
    auto entries = entries_.lock();
    throw std::runtime_error("poison");
  } catch (const std::runtime_error&) {
  }
}

}  // namespace vidora
