// What the self-updater works with: where to look, whom to trust.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "update/http_client.h"

namespace vidora::update {

/// The longest release download taken. A release is kept whole in memory
/// until its signature has been checked, and a server that sends without
/// end would otherwise take all of it; a release is the program itself, a
/// few tens of megabytes, so this leaves it room to grow many times over.
inline constexpr std::uint64_t kMaxReleaseBytes = std::uint64_t{512} << 20;

struct UpdaterSettings {
  /// Release manifests, asked in this order.
  std::vector<std::string> endpoints;
  /// The minisign public key every release must be signed with: Base64 of
  /// the key file's text.
  std::string public_key;
  /// How a Windows installer runs ("passive").
  std::string install_mode;
  /// A certificate authority trusted beside the system's (tests use one).
  std::optional<std::filesystem::path> extra_ca_file;
  /// Sent with every request, such as "Vidora/0.3.4".
  std::string user_agent;
  /// A longer release fails its download (tests set a small one).
  std::uint64_t max_release_bytes = kMaxReleaseBytes;
  /// Every request of a check or a download keeps to these (tests set
  /// short ones).
  std::chrono::milliseconds connect_time_limit = kDefaultConnectTimeLimit;
  std::chrono::milliseconds stall_time_limit = kDefaultStallTimeLimit;
};

}  // namespace vidora::update
