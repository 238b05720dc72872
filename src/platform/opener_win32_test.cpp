/*
 * Checks opener_program against this process's real SystemRoot variable, covering a non-ASCII
 * folder that must come back as the same UTF-8 and both the empty and the unset value.
 * SystemRootFor sets each case's value and restores the earlier value, or its absence, when the
 * case's scope ends.
 */
#include <gtest/gtest.h>
#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "platform/opener.h"
#include "platform/win32_text.h"

namespace vidora {
namespace {

// Sets or clears SystemRoot for one test and puts the old value back after.
class SystemRootFor {
 public:
  explicit SystemRootFor(const std::optional<std::string>& value) {
    DWORD size = ::GetEnvironmentVariableW(kName, nullptr, 0);
    if (size > 0) {
      std::wstring old(size, L'\0');
      // The first call's size counts the terminating null and the second call's result does not,
      // so the resize drops the null.
      old.resize(::GetEnvironmentVariableW(kName, old.data(), size));
      saved_ = std::move(old);
    }
    set(value ? std::optional<std::wstring>(win32::widen(*value)) : std::nullopt);
  }
  SystemRootFor(const SystemRootFor&) = delete;
  SystemRootFor& operator=(const SystemRootFor&) = delete;
  // saved_ stays empty when the variable was unset, and set then passes null, which deletes the
  // variable again.
  ~SystemRootFor() { set(saved_); }

 private:
  static constexpr const wchar_t* kName = L"SystemRoot";
  static void set(const std::optional<std::wstring>& value) {
    ::SetEnvironmentVariableW(kName, value ? value->c_str() : nullptr);
  }
  std::optional<std::wstring> saved_;
};

TEST(OpenerProgram, IsExplorerInTheSystemFolderTheEnvironmentNames) {
  struct Case {
    std::optional<std::string> system_root;
    std::string expected;
  };
  const std::vector<Case> cases = {
      {"D:\\WinNT", "D:\\WinNT\\explorer.exe"},
      {"C:\\Système", "C:\\Système\\explorer.exe"},
      {"", "C:\\Windows\\explorer.exe"},
      {std::nullopt, "C:\\Windows\\explorer.exe"},
  };
  for (const Case& c : cases) {
    // It is built inside the loop, so each case's setting is undone before the next case starts.
    SystemRootFor system_root(c.system_root);
    EXPECT_EQ(opener_program(), c.expected) << c.system_root.value_or("(unset)");
  }
}

}  // namespace
}  // namespace vidora
