// One job's output file: its claimed temporary name while ffmpeg writes it,
// and its final name once the encode has succeeded.
//
// Two batches may write into one folder at the same time (a new start does
// not wait for the old batch to wind down, and another copy of the program
// may run), and both number their files after the same highest number. So a
// job claims its number before ffmpeg writes anything, through a hidden lock
// file "." + output name + ".lock" beside the temporary file, and moves on to
// a higher number when another writer holds that claim or the final name
// exists already; and the finished file takes its final name only if that
// name is still free, else the next free number above it. Nothing is ever
// replaced. The claim is a file of its own, not the temporary file, because
// the encode deletes and recreates the temporary file between its attempts.
// With nobody else writing, every job keeps the number of its position in
// the request.
//
// Claims bind only writers that claim. A writer that is no longer
// cooperating (an encode left running by a program that was killed) may
// still be writing a temporary file of the same number, so each job's
// temporary name carries a random tag of its own and is created exclusively:
// two writers never share a file.
//
// Threads and ownership: an OutputFile belongs to the worker handling the
// job and is neither copied nor moved. When it goes away it deletes its
// temporary file (unless placed) and its lock file, so no path out of a job
// leaves either behind.
#pragma once

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "platform/file_ops.h"
#include "platform/system_error.h"

namespace vidora {

class OutputFile {
 public:
  /// Numbers tried before giving up on a claim or on a final name.
  static constexpr int kMaxAttempts = 64;

  /// The output of `planned_number` in `dest_dir`, or of the first number
  /// above it that no other writer claims and whose final name is free. When no claim can be had in
  /// kMaxAttempts numbers (the folder cannot take files, say), the planned number without a claim,
  /// so that ffmpeg reports the folder's own error.
  [[nodiscard]] static OutputFile claim(const std::filesystem::path& dest_dir,
                                        std::uint64_t planned_number);

  OutputFile(const OutputFile&) = delete;
  OutputFile& operator=(const OutputFile&) = delete;
  /// Deletes the temporary file unless `place` succeeded, then the lock
  /// file, then gives up the claim.
  ~OutputFile();

  /// The final file name the job aims at, such as "vidora000042.mp4".
  [[nodiscard]] const std::string& output_name() const { return output_name_; }
  /// The file ffmpeg writes, "." + output name + "." + this job's tag +
  /// ".tmp.mp4" in the folder; made empty and exclusively by `claim`.
  [[nodiscard]] const std::filesystem::path& temp_path() const { return temp_path_; }

  /// Gives the finished temporary file its final name: the claimed one, or,
  /// when a file of that name has appeared meanwhile, the next free number
  /// above it. The final path, or the system's error (the temporary file is
  /// then left for the caller to delete).
  [[nodiscard]] std::expected<std::filesystem::path, SystemError> place();

  /// Deletes the temporary file; a failure is ignored.
  void discard();

 private:
  OutputFile(std::filesystem::path dest_dir, std::uint64_t number, std::optional<FileClaim> claim);
  /// Makes the temporary file, exclusively, drawing new tags while the name is
  /// taken.
  void create_temp_file();

  std::filesystem::path dest_dir_;
  std::uint64_t number_;
  std::string output_name_;
  std::filesystem::path temp_path_;
  std::filesystem::path lock_path_;
  std::optional<FileClaim> claim_;
  bool placed_ = false;
};

}  // namespace vidora
