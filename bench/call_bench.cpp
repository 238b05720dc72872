// Page call benchmark: how fast a burst of short calls is answered.
//
// Sends N calls that answer at once through start_page_call, first on
// CallThreads, then with a new thread started for every call, and prints the
// wall time of each. `--busy K` keeps K threads spinning meanwhile, as on a
// machine busy with other work, where starting threads gets much dearer.
//
//   call_bench [--calls N] [--busy K] [--rounds N]
#include <fmt/format.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <expected>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>
#include <system_error>
#include <thread>
#include <vector>

#include "bridge/call_threads.h"
#include "bridge/page_request.h"

namespace {

using vidora::CallStarter;

struct Options {
  int calls = 10000;
  int busy = 0;
  int rounds = 3;
};

bool parse(int argc, char** argv, Options& options) {
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string_view name = argv[i];
    int value = std::atoi(argv[i + 1]);
    if (name == "--calls" && value > 0) {
      options.calls = value;
    } else if (name == "--busy" && value >= 0) {
      options.busy = value;
    } else if (name == "--rounds" && value > 0) {
      options.rounds = value;
    } else {
      return false;
    }
  }
  return argc % 2 == 1;
}

std::expected<void, std::string> thread_per_call(std::function<void()> work) {
  try {
    std::thread(std::move(work)).detach();
    return {};
  } catch (const std::system_error& error) {
    return std::unexpected(error.code().message());
  }
}

// Seconds from the first call to the last answer.
double answer_calls(int calls, const CallStarter& start) {
  std::mutex mutex;
  std::condition_variable answered;
  int answers = 0;
  const auto began = std::chrono::steady_clock::now();
  for (int id = 1; id <= calls; ++id) {
    vidora::PageRequest request;
    request.id_json = std::to_string(id);
    request.call.command = "app_version";
    vidora::start_page_call(
        std::move(request),
        [&](std::string) {
          std::lock_guard lock(mutex);
          if (++answers == calls) answered.notify_one();
        },
        start,
        [](vidora::Call call) {
          call.respond(vidora::Answer{true, "\"0.0.0\""});
          return true;
        });
  }
  std::unique_lock lock(mutex);
  answered.wait(lock, [&] { return answers == calls; });
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - began).count();
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  if (!parse(argc, argv, options)) {
    std::fputs("usage: call_bench [--calls N] [--busy K] [--rounds N]\n", stderr);
    return 2;
  }
  std::atomic<bool> stop{false};
  std::vector<std::jthread> busy;
  for (int i = 0; i < options.busy; ++i) {
    busy.emplace_back([&stop] {
      while (!stop.load(std::memory_order_relaxed)) {
      }
    });
  }
  vidora::CallThreads call_threads;
  const CallStarter kept = [&call_threads](std::function<void()> work) {
    return call_threads.start(std::move(work));
  };
  fmt::print("{} calls, {} busy threads\n", options.calls, options.busy);
  for (int round = 1; round <= options.rounds; ++round) {
    const double on_kept = answer_calls(options.calls, kept);
    const std::size_t threads_used = call_threads.thread_count();
    const double on_new = answer_calls(options.calls, thread_per_call);
    fmt::print("round {}: kept threads {:.3f} s ({} threads), a thread per call {:.3f} s\n", round,
               on_kept, threads_used, on_new);
  }
  stop = true;
  // Threads of the last calls may still be ending.
  std::fflush(stdout);
  std::_Exit(0);
}
