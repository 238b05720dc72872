// What the self-updater works with: where to look, whom to trust.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace vidora::update {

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
};

}  // namespace vidora::update
