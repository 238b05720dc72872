// A Win32 thread with a reserved stack of the requested size, waited for at
// once.
#include <windows.h>

#include <exception>
#include <memory>
#include <utility>

#include "platform/large_stack_thread.h"

namespace vidora {
namespace {

struct HandleCloser {
  void operator()(HANDLE handle) const {
    if (handle != nullptr) ::CloseHandle(handle);
  }
};
using UniqueHandle = std::unique_ptr<void, HandleCloser>;

// What the new thread gets: lives in the caller's frame, which outlasts the
// thread because the caller waits for it.
struct Run {
  std::function<void()> work;
  std::exception_ptr failure;
};

DWORD WINAPI run_work(LPVOID argument) {
  auto* run = static_cast<Run*>(argument);
  try {
    run->work();
  } catch (...) {
    run->failure = std::current_exception();
  }
  return 0;
}

}  // namespace

std::expected<void, SystemError> run_on_large_stack(std::size_t stack_bytes,
                                                    std::function<void()> work) {
  Run run{std::move(work), nullptr};
  // As a reservation the size is address space only, committed page by page
  // as the stack grows; without the flag all of it would be committed (taken
  // from the system's memory) before the work starts. The system rounds the
  // reservation up to its allocation granularity.
  UniqueHandle thread(::CreateThread(nullptr, stack_bytes, run_work, &run,
                                     STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr));
  if (!thread) return std::unexpected(last_system_error());
  // Waiting on a thread handle made here cannot fail, and the call must not
  // return while the work may still use `run` or the caller's locals.
  ::WaitForSingleObject(thread.get(), INFINITE);
  if (run.failure) std::rethrow_exception(run.failure);
  return {};
}

}  // namespace vidora
