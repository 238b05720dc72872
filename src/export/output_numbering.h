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

/// The hidden name an output is written under: "." + `output_name` +
/// ".tmp.mp4". Its leading dot keeps it out of the numbering.
[[nodiscard]] std::string temp_file_name(std::string_view output_name);

}  // namespace vidora
