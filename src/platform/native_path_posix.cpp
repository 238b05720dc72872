/*
 * POSIX paths are byte strings, so native_path_bytes returns them unconverted.
 */
#include "platform/native_path.h"

namespace vidora {

PathStyle native_path_style() { return PathStyle::kPosix; }

std::string native_path_bytes(const std::filesystem::path& path) { return path.native(); }

}  // namespace vidora
