// A Win32 thread whose handle is closed at once.
#include <windows.h>

#include <exception>
#include <memory>
#include <utility>

#include "platform/detached_thread.h"

namespace vidora {
namespace {

DWORD WINAPI run_work(LPVOID argument) {
  const std::unique_ptr<std::move_only_function<void()>> work(
      static_cast<std::move_only_function<void()>*>(argument));
  try {
    (*work)();
  } catch (...) {
    // Nothing may unwind into the system's thread code.
    std::terminate();
  }
  return 0;
}

}  // namespace

std::expected<void, SystemError> start_detached_thread(std::move_only_function<void()> work) {
  auto owned = std::make_unique<std::move_only_function<void()>>(std::move(work));
  HANDLE thread = ::CreateThread(nullptr, 0, run_work, owned.get(), 0, nullptr);
  if (thread == nullptr) return std::unexpected(last_system_error());
  // The new thread owns the work from here on.
  static_cast<void>(owned.release());
  ::CloseHandle(thread);
  return {};
}

}  // namespace vidora
