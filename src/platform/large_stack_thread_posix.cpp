// A POSIX thread made with an explicit stack size and joined at once.
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <exception>
#include <limits>
#include <memory>
#include <utility>

#include "platform/large_stack_thread.h"

namespace vidora {
namespace {

// What the new thread gets: lives in the caller's frame, which outlasts the
// thread because the caller joins it.
struct Run {
  std::function<void()> work;
  std::exception_ptr failure;
};

extern "C" void* run_work(void* argument) {
  auto* run = static_cast<Run*>(argument);
  try {
    run->work();
  } catch (...) {
    run->failure = std::current_exception();
  }
  return nullptr;
}

// The smallest stack size at least `requested` that the system accepts: not
// below its minimum, and a whole number of pages (some systems refuse
// anything else). EINVAL when that size does not fit in a size_t.
std::expected<std::size_t, SystemError> accepted_stack_size(std::size_t requested) {
  long page = ::sysconf(_SC_PAGESIZE);
  std::size_t page_bytes = page > 0 ? static_cast<std::size_t>(page) : 4096;
  long minimum = ::sysconf(_SC_THREAD_STACK_MIN);
  std::size_t size = std::max(requested, minimum > 0 ? static_cast<std::size_t>(minimum)
                                                     : static_cast<std::size_t>(PTHREAD_STACK_MIN));
  if (size > std::numeric_limits<std::size_t>::max() - (page_bytes - 1)) {
    return std::unexpected(SystemError{EINVAL});
  }
  return (size + page_bytes - 1) / page_bytes * page_bytes;
}

struct AttributesDeleter {
  void operator()(pthread_attr_t* attributes) const { ::pthread_attr_destroy(attributes); }
};

}  // namespace

std::expected<void, SystemError> run_on_large_stack(std::size_t stack_bytes,
                                                    std::function<void()> work) {
  auto size = accepted_stack_size(stack_bytes);
  if (!size) return std::unexpected(size.error());
  pthread_attr_t attributes;
  if (int error = ::pthread_attr_init(&attributes); error != 0) {
    return std::unexpected(SystemError{error});
  }
  std::unique_ptr<pthread_attr_t, AttributesDeleter> attributes_guard(&attributes);
  // pthread functions return their error instead of setting errno.
  if (int error = ::pthread_attr_setstacksize(&attributes, *size); error != 0) {
    return std::unexpected(SystemError{error});
  }

  Run run{std::move(work), nullptr};
  pthread_t thread;
  if (int error = ::pthread_create(&thread, &attributes, run_work, &run); error != 0) {
    return std::unexpected(SystemError{error});
  }
  // Joining a joinable thread made here cannot fail, and the call must not
  // return while the work may still use `run` or the caller's locals.
  (void)::pthread_join(thread, nullptr);
  if (run.failure) std::rethrow_exception(run.failure);
  return {};
}

}  // namespace vidora
