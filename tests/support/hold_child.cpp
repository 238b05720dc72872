// Test helper: starts one child through the process layer, with this
// program's own standard output, and waits to be killed. A test kills this
// program to see whether the child outlives it.
//
//   hold_child ends|outlives <program> [arguments...]
#include <chrono>
#include <cstdio>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/process.h"

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fputs("usage: hold_child ends|outlives <program> [arguments...]\n", stderr);
    return 2;
  }
  vidora::ProcessOptions options;
  options.output = vidora::OutputMode::kInherit;
  options.lifetime = std::string_view(argv[1]) == "outlives"
                         ? vidora::ChildLifetime::kOutlivesProgram
                         : vidora::ChildLifetime::kEndsWithProgram;
  std::vector<std::string> args(argv + 3, argv + argc);
  auto child = vidora::Process::start(argv[2], args, options);
  if (!child) {
    std::fprintf(stderr, "%s\n", child.error().text().c_str());
    return 1;
  }
  // Held until killed; the sleeping is not a wait for anything.
  while (true) std::this_thread::sleep_for(std::chrono::hours(1));
}
