// The names of a batch's output files.
//
// Outputs are called "vidora" + a number of at least six digits + ".mp4";
// each is written first under a hidden temporary name in the same folder.
// A batch numbers its files after the highest number already in the
// destination folder. All functions may be called from any thread;
// `next_output_number` only lists the folder.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace vidora {

/// The number in an output file name: the name, with its letters A-Z taken
/// as lower case, is "vidora" + an unsigned 64-bit decimal number (an
/// optional "+", then digits only) + ".mp4". Nothing for any other name.
[[nodiscard]] std::optional<std::uint64_t> output_number_of(std::string_view file_name);

/// The first free output number of `dest_dir`: the largest number among the
/// folder's entries of any type, plus 1; 1 when none counts or the folder
/// cannot be listed. Entries whose names are not valid text are skipped. The
/// number after 18446744073709551615 is 0 (the exclusive naming of the
/// outputs keeps that harmless).
[[nodiscard]] std::uint64_t next_output_number(const std::filesystem::path& dest_dir);

/// "vidora" + `number` zero-filled to at least six digits + ".mp4".
[[nodiscard]] std::string output_file_name(std::uint64_t number);

/// The hidden name an output is written under by one run: "." +
/// `output_name` + "." + `run_tag` + ".tmp.mp4". Its leading dot keeps it out
/// of the numbering and out of every scan; the tag keeps two writers of the
/// same number (one of them a run that crashed) off each other's file.
[[nodiscard]] std::string temp_file_name(std::string_view output_name, std::string_view run_tag);

/// The hidden lock file through which a writer claims `output_name`:
/// "." + `output_name` + ".lock".
[[nodiscard]] std::string lock_file_name(std::string_view output_name);

/// A file that a batch leaves beside its outputs while it writes them.
struct LeftoverName {
  std::string output_name;  // the output it belongs to, "vidora000001.mp4"
  bool is_lock = false;     // its lock file, else one of its temporary files
};

/// What `file_name` is to the batch export: the lock file or a temporary file
/// of an output (a run tag of 16 lower-case hexadecimal digits, or none as
/// older versions wrote them), or nothing. Only the names this program writes
/// count, so a user's own file is never taken for one.
[[nodiscard]] std::optional<LeftoverName> leftover_of(std::string_view file_name);

}  // namespace vidora
