// Where the program looks for newer releases, and whose signature it trusts.
//
// The endpoint and the public key are settings of whoever publishes and
// signs the releases: the build takes them from the CMake cache variables
// VIDORA_UPDATE_ENDPOINT and VIDORA_UPDATE_PUBLIC_KEY, whose defaults are the
// project's own. Only the public half of the signing key is ever part of the
// program or the repository. Fixed when the program is built; every function
// returns a view of static text and may be called from any thread.
#pragma once

#include <string_view>

namespace vidora::config {

/// The address of the release manifest, reached over TLS.
[[nodiscard]] std::string_view update_endpoint();
/// The minisign public key that every release must be signed with: Base64
/// of the key file's text (its comment line and its key line).
[[nodiscard]] std::string_view update_public_key();
/// How the Windows installer runs: "passive" shows its progress and asks
/// nothing.
[[nodiscard]] std::string_view windows_install_mode();

}  // namespace vidora::config
