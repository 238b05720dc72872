// The description of a newer release that the update check answers with.
//
// Plain data; the function is pure and thread-safe.
#pragma once

#include <string>

namespace vidora::update {

struct UpdateInfo {
  /// The newer release's version.
  std::string version;
  /// The running program's version.
  std::string current;
  /// The release notes; empty when the manifest has none.
  std::string notes;
  /// The publication date in its display form; empty when unknown.
  std::string date;

  bool operator==(const UpdateInfo&) const = default;
};

/// The JSON object {"version","current","notes","date"}, keys in this order,
/// all four always present.
[[nodiscard]] std::string serialize_update_info(const UpdateInfo& info);

}  // namespace vidora::update
