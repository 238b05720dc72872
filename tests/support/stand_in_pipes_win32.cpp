// The stand-ins are POSIX shell scripts, so no Windows test reaches their
// pipes: every test that makes one is skipped first. These definitions let
// those tests build, and say so plainly should one ever run.
#include <gtest/gtest.h>

#include <utility>

#include "stand_in_pipes.h"

namespace vidora::testing {

SignalPipe::SignalPipe(std::filesystem::path path) : path_(std::move(path)) {
  ADD_FAILURE() << "stand-in pipes are POSIX FIFOs; skip this test on Windows";
}

SignalPipe::~SignalPipe() = default;

std::optional<std::string> SignalPipe::await_line(std::chrono::steady_clock::time_point) {
  return std::nullopt;
}

Gate::Gate(std::filesystem::path path) : path_(std::move(path)) {
  ADD_FAILURE() << "stand-in pipes are POSIX FIFOs; skip this test on Windows";
}

Gate::~Gate() = default;

void Gate::open() {}

}  // namespace vidora::testing
