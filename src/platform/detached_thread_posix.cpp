/*
 * Runs work on a std::thread detached at once, reporting the std::system_error thrown when no
 * thread starts as a SystemError.
 */
#include <system_error>
#include <thread>
#include <utility>

#include "platform/detached_thread.h"

namespace vidora {

std::expected<void, SystemError> start_detached_thread(std::move_only_function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
    return {};
  } catch (const std::system_error& error) {
    return std::unexpected(system_error_from(error.code()));
  }
}

}  // namespace vidora
