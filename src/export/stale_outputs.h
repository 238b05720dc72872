// Clearing out what crashed batches left in a destination folder.
//
// A batch that ends normally removes its temporary and lock files; one whose
// program was killed leaves them behind. The next batch into the folder
// removes every such file whose output is no longer claimed: the claim dies
// with its holder, so an unclaimed number has no writer left. Files of a
// number that another live batch claims are left alone.
//
// Threads: may run while other batches write into the same folder; it takes
// each number's claim while it deletes that number's files.
#pragma once

#include <filesystem>

namespace vidora {

/// Deletes the unclaimed lock and temporary files of `dest_dir` (hidden
/// files with the export's own names only). Failures are ignored: what
/// cannot be deleted now is tried again by the next batch.
void remove_stale_outputs(const std::filesystem::path& dest_dir);

}  // namespace vidora
