// Giving files their names without overwriting anything, and claims on names.
//
// The batch export writes into folders that belong to the user, possibly while
// another batch (of this process or of another one) writes into the same
// folder. A finished file is given its name only when that name is free, and
// a writer marks the name it is writing so that cooperating writers choose
// another one. Claims are advisory: they bind only writers that claim too, and
// never stop another program from opening the file.
//
// Threads and ownership: every function may be called from any thread. A
// FileClaim is move-only and owned by one thread at a time; destroying it
// gives the claim up and leaves the file where it is.
#pragma once

#include <expected>
#include <filesystem>
#include <memory>
#include <optional>

#include "platform/system_error.h"

namespace vidora {

/// Renames the file `from` to `to` when no entry named `to` exists; an
/// existing entry is never replaced, also when it appears at the same moment
/// (the check and the rename are one step wherever the file system allows it).
/// Both paths should be in the same folder.
[[nodiscard]] std::expected<void, SystemError> rename_no_replace(const std::filesystem::path& from,
                                                                 const std::filesystem::path& to);

/// Creates an empty file named `path` when no entry of that name exists; an
/// existing entry is never opened or changed. Fails with an error that
/// `is_already_exists` recognises when the name is taken.
[[nodiscard]] std::expected<void, SystemError> create_new_file(const std::filesystem::path& path);

/// True when `error` says that the name asked for already exists.
[[nodiscard]] bool is_already_exists(const SystemError& error);

/// A claim on one file name, held while the object lives.
class FileClaim {
 public:
  /// Opens `path`, creating an empty file when there is none (an existing
  /// file keeps its content), and claims it. Nothing when a live claim of
  /// another writer holds the name; an error when the file cannot be opened.
  [[nodiscard]] static std::expected<std::optional<FileClaim>, SystemError> try_claim(
      const std::filesystem::path& path);

  FileClaim(FileClaim&&) noexcept;
  FileClaim& operator=(FileClaim&&) noexcept;
  FileClaim(const FileClaim&) = delete;
  FileClaim& operator=(const FileClaim&) = delete;
  ~FileClaim();

  struct Impl;

 private:
  explicit FileClaim(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

}  // namespace vidora
