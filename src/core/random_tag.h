// Random tags that keep the names of concurrent writers apart.
//
// Thread safety: may be called from any thread.
#pragma once

#include <string>

namespace vidora {

/// 64 random bits as 16 lower-case hexadecimal digits, fresh on every call.
[[nodiscard]] std::string random_tag();

}  // namespace vidora
