#include "export/output_file.h"

#include <algorithm>
#include <system_error>
#include <utility>

#include "core/random_tag.h"
#include "export/output_numbering.h"

namespace vidora {
namespace fs = std::filesystem;
namespace {

bool entry_exists(const fs::path& path) {
  std::error_code error;
  return fs::exists(fs::symlink_status(path, error));
}

// Past a name that another writer has already finished: the folder's next
// free number, which skips that writer's whole run of finished files at once.
std::uint64_t past_finished(const fs::path& dest_dir, std::uint64_t number) {
  return std::max(number + 1, next_output_number(dest_dir));
}

}  // namespace

OutputFile::OutputFile(fs::path dest_dir, std::uint64_t number, std::optional<FileClaim> claim)
    : dest_dir_(std::move(dest_dir)),
      number_(number),
      output_name_(output_file_name(number)),
      temp_path_(dest_dir_ / temp_file_name(output_name_, random_tag())),
      lock_path_(dest_dir_ / lock_file_name(output_name_)),
      claim_(std::move(claim)) {
  if (claim_) create_temp_file();
}

OutputFile::~OutputFile() {
  // Both go while the claim is still held, so that no other writer can have
  // taken the number over in between.
  if (!placed_) discard();
  std::error_code error;
  if (claim_) fs::remove(lock_path_, error);
}

OutputFile OutputFile::claim(const fs::path& dest_dir, std::uint64_t planned_number) {
  std::uint64_t number = planned_number;
  for (int attempt = 0; attempt < kMaxAttempts; ++attempt) {
    fs::path lock = dest_dir / lock_file_name(output_file_name(number));
    auto claim = FileClaim::try_claim(lock);
    if (!claim || !claim->has_value()) {
      ++number;  // being written by someone else, or not writable
      continue;
    }
    if (!entry_exists(dest_dir / output_file_name(number))) {
      return OutputFile(dest_dir, number, std::move(*claim));
    }
    std::error_code error;
    fs::remove(lock, error);  // still claimed, so it is ours to remove
    number = past_finished(dest_dir, number);
  }
  return OutputFile(dest_dir, planned_number, std::nullopt);
}

std::expected<fs::path, SystemError> OutputFile::place() {
  std::uint64_t number = number_;
  fs::path final_path = dest_dir_ / output_name_;
  for (int attempt = 1;; ++attempt) {
    auto renamed = rename_no_replace(temp_path_, final_path);
    if (renamed) {
      placed_ = true;
      return final_path;
    }
    if (!is_already_exists(renamed.error()) || attempt >= kMaxAttempts) {
      return std::unexpected(renamed.error());
    }
    number = past_finished(dest_dir_, number);
    final_path = dest_dir_ / output_file_name(number);
  }
}

void OutputFile::create_temp_file() {
  // A taken name means another writer drew the same tag; any other failure
  // is the folder's, and ffmpeg will report it in its own words.
  constexpr int kAttempts = 8;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    auto created = create_new_file(temp_path_);
    if (created || !is_already_exists(created.error())) return;
    temp_path_ = dest_dir_ / temp_file_name(output_name_, random_tag());
  }
}

void OutputFile::discard() {
  std::error_code error;
  fs::remove(temp_path_, error);
}

}  // namespace vidora
