// Test helper: a child process whose behaviour the test spells out in its
// arguments, one action per argument, done in order. Built for every
// system, so that the process tests need no shell.
//
//   out:TEXT        writes TEXT to standard output
//   err:TEXT        writes TEXT to standard error
//   out-bytes:N     writes N bytes "o" to standard output
//   err-bytes:N     writes N bytes "e" to standard error
//   args            writes each later argument as "[argument]\n" and stops
//   stdin           writes "empty", "data" or "unreadable": what reading one
//                   byte of standard input gave
//   pid             writes its process id and a line end
//   console         writes "window" when it has a console window, else "none"
//   spawn-ends      starts itself with "pid hold" as a child that ends with
//   spawn-outlives  this program (or outlives it), and passes on the line
//                   the child writes first, so that it is known to run
//   detach          starts itself with "pid hold" through spawn_detached,
//                   on this program's standard output
//   hold            waits until killed
//   die             ends itself at once, as a kill from outside would
//   exit:N          ends with exit status N
//
// Standard output is flushed after every action; with no "exit" the status
// is 0, and 2 when an action cannot be done.
#include <unistd.h>
#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/native_path.h"
#include "platform/process.h"
#include "platform/program_arguments.h"
#include "platform/system_info.h"

namespace {

[[noreturn]] void die() {
#ifdef _WIN32
  ::TerminateProcess(::GetCurrentProcess(), 9);
#else
  ::raise(SIGKILL);
#endif
  std::_Exit(9);
}

void write(std::FILE* stream, std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stream);
}

std::optional<std::string> own_program() {
  std::optional<std::filesystem::path> path = vidora::executable_path();
  if (!path) return std::nullopt;
  return vidora::native_path_bytes(*path);
}

const std::vector<std::string> kHoldingChild = {"pid", "hold"};

// Starts the holding child with its output piped here, and passes its first
// line on: once that line is out, the child runs.
bool spawn(vidora::ChildLifetime lifetime, std::vector<vidora::Process>& children) {
  std::optional<std::string> program = own_program();
  if (!program) return false;
  vidora::ProcessOptions options;
  options.output = vidora::OutputMode::kPipe;
  options.lifetime = lifetime;
  auto child = vidora::Process::start(*program, kHoldingChild, options);
  if (!child) {
    std::fprintf(stderr, "%s\n", child.error().text().c_str());
    return false;
  }
  vidora::LineReader reader(child->take_output());
  std::string line;
  if (!reader.read_line(line)) return false;
  write(stdout, line);
  children.push_back(std::move(*child));
  return true;
}

bool detach() {
  std::optional<std::string> program = own_program();
  if (!program) return false;
  vidora::ProcessOptions options;
  options.output = vidora::OutputMode::kInherit;
  auto spawned = vidora::spawn_detached(*program, kHoldingChild, options);
  if (!spawned) std::fprintf(stderr, "%s\n", spawned.error().text().c_str());
  return spawned.has_value();
}

}  // namespace

int main(int argc, char** raw_argv) {
  vidora::use_binary_standard_streams();
  // Indexed as main's own: the program's name first.
  std::vector<std::string> argv = vidora::program_arguments(argc, raw_argv);
  argv.insert(argv.begin(), "scripted_child");
  // Children started here are kept until this program ends.
  std::vector<vidora::Process> children;
  for (std::size_t i = 1; i < argv.size(); ++i) {
    const std::string_view action = argv[i];
    const std::string_view value = action.substr(action.find(':') + 1);
    bool done = true;
    if (action.starts_with("out:")) {
      write(stdout, value);
    } else if (action.starts_with("err:")) {
      write(stderr, value);
    } else if (action.starts_with("out-bytes:")) {
      write(stdout, std::string(std::stoul(std::string(value)), 'o'));
    } else if (action.starts_with("err-bytes:")) {
      write(stderr, std::string(std::stoul(std::string(value)), 'e'));
    } else if (action == "args") {
      for (std::size_t j = i + 1; j < argv.size(); ++j) write(stdout, "[" + argv[j] + "]\n");
      break;
    } else if (action == "stdin") {
      char first;
      ssize_t got = ::read(STDIN_FILENO, &first, 1);
      write(stdout, got == 0 ? "empty" : got > 0 ? "data" : "unreadable");
    } else if (action == "pid") {
      std::printf("%d\n", static_cast<int>(::getpid()));
    } else if (action == "console") {
#ifdef _WIN32
      write(stdout, ::GetConsoleWindow() != nullptr ? "window" : "none");
#else
      write(stdout, "none");
#endif
    } else if (action == "spawn-ends") {
      done = spawn(vidora::ChildLifetime::kEndsWithProgram, children);
    } else if (action == "spawn-outlives") {
      done = spawn(vidora::ChildLifetime::kOutlivesProgram, children);
    } else if (action == "detach") {
      done = detach();
    } else if (action == "hold") {
      std::fflush(stdout);
      // Held until killed; the sleeping is not a wait for anything.
      while (true) std::this_thread::sleep_for(std::chrono::hours(1));
    } else if (action == "die") {
      std::fflush(stdout);
      die();
    } else if (action.starts_with("exit:")) {
      std::fflush(stdout);
      return std::stoi(std::string(value));
    } else {
      std::fprintf(stderr, "unknown action: %s\n", argv[i].c_str());
      done = false;
    }
    std::fflush(stdout);
    if (!done) return 2;
  }
  return 0;
}
