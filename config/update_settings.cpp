/*
 * Returns the endpoint and key fixed by compile definitions, and a constant installer mode.
 */
#include "config/update_settings.h"

namespace vidora::config {

std::string_view update_endpoint() { return VIDORA_UPDATE_ENDPOINT; }
std::string_view update_public_key() { return VIDORA_UPDATE_PUBLIC_KEY; }
std::string_view windows_install_mode() { return "passive"; }

}  // namespace vidora::config
