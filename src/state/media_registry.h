// The map from video id to file path behind the page's stream URLs.
//
// Shared by reference counting between AppState, the media server's accept
// thread and its connection threads. Every operation holds the one mutex for a
// single map operation and never across file, process or network work.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "core/error.h"
#include "core/guarded.h"

namespace vidora {

namespace testing {
struct MediaRegistryAccess;
}

class MediaRegistry {
 public:
  /// Inserts or replaces an entry; false (nothing recorded) when the lock is
  /// poisoned. Only register_media calls it.
  bool insert(std::string id, std::filesystem::path path);
  /// Empties the map; false (nothing cleared) when the lock is poisoned.
  bool clear();
  /// Replaces every entry at once with `entries`, so that no reader sees a
  /// mix of the old and the new; false (nothing changed) when the lock is
  /// poisoned. The scan installs the files of a folder this way.
  bool replace_all(std::map<std::string, std::filesystem::path> entries);
  /// Whole-id, case-sensitive lookup; returns a copy of the path. Errors:
  /// kNotFound for an id never registered (or cleared), kPoisoned when the
  /// lock is poisoned.
  [[nodiscard]] Expected<std::filesystem::path> lookup(const std::string& id);

 private:
  // The tests' way to poison this lock (tests/support); the program itself
  // never reaches in.
  friend struct testing::MediaRegistryAccess;

  Guarded<std::map<std::string, std::filesystem::path>> entries_;
};

}  // namespace vidora
