// The map from video id to file path behind the page's stream URLs.
//
// Shared by reference counting between AppState, the media server's accept
// thread and its connection threads. Every operation holds the one mutex for a
// single map operation and never across file, process or network work.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "core/guarded.h"

namespace vidora {

class MediaRegistry {
 public:
  enum class LookupStatus { kInvalid, kFound, kMissing, kPoisoned };
  struct Lookup {
    LookupStatus status = LookupStatus::kInvalid;
    std::filesystem::path path;  // set when kFound
  };

  /// Inserts or replaces an entry; false (nothing recorded) when the lock is
  /// poisoned. Only register_media calls it.
  bool insert(std::string id, std::filesystem::path path);
  /// Empties the map; false (nothing cleared) when the lock is poisoned.
  bool clear();
  /// Whole-id, case-sensitive lookup; returns a copy of the path.
  [[nodiscard]] Lookup lookup(const std::string& id);

  /// Test hook: leaves the lock poisoned, as a holder that failed would.
  void poison_for_testing();

 private:
  Guarded<std::map<std::string, std::filesystem::path>> entries_;
};

}  // namespace vidora
