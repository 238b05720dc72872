// Named pipes between a test and the stand-in programs it starts: a test can
// wait until a stand-in has reached a point, and hold it there, without
// sleeping.
//
// A stand-in writes a line to a SignalPipe (`echo ... > "$pipe"`) and waits
// at a Gate (`: < "$gate"`). Each object belongs to the test's thread; the
// stand-ins are other processes. A pipe or a gate must outlive every
// stand-in that may still reach it. POSIX only, like the stand-in scripts.
#pragma once

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

namespace vidora::testing {

/// Lines that stand-ins write and the test reads.
class SignalPipe {
 public:
  /// Makes the pipe at `path` and keeps it open for reading and writing, so
  /// that a stand-in's write never waits for a reader.
  explicit SignalPipe(std::filesystem::path path);
  SignalPipe(const SignalPipe&) = delete;
  SignalPipe& operator=(const SignalPipe&) = delete;
  ~SignalPipe();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  /// The next line written (without its line feed), or nothing when none
  /// came by `deadline`.
  [[nodiscard]] std::optional<std::string> await_line(
      std::chrono::steady_clock::time_point deadline);

 private:
  std::filesystem::path path_;
  int fd_ = -1;
  std::string pending_;  // read, not yet handed out
};

/// A point stand-ins wait at until the test opens it.
class Gate {
 public:
  /// Makes the closed gate at `path`: a stand-in that opens it for reading
  /// waits there.
  explicit Gate(std::filesystem::path path);
  Gate(const Gate&) = delete;
  Gate& operator=(const Gate&) = delete;
  ~Gate();

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

  /// Lets every stand-in waiting at the gate go on; later ones pass at
  /// once. Opening an open gate does nothing.
  void open();

 private:
  std::filesystem::path path_;
  int fd_ = -1;  // the writing end that lets readers through; -1 while closed
};

}  // namespace vidora::testing
