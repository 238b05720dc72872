// UTF-8 <-> UTF-16 at the Win32 edge. Included only by *_win32.cpp files.
#pragma once

#include <string>
#include <string_view>

namespace vidora::win32 {

[[nodiscard]] std::wstring widen(std::string_view utf8);
[[nodiscard]] std::string narrow(std::wstring_view utf16);

}  // namespace vidora::win32
