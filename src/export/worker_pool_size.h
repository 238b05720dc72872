// How many videos a batch encodes at once.
//
// A pure function of the machine's figures, which the caller reads; so any
// machine can be described in a test. Thread-safe.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "export/encoder.h"

namespace vidora {

struct WorkerPool {
  /// Export workers, each running one ffmpeg at a time; at least 1.
  unsigned workers = 1;
  /// ffmpeg's "-filter_threads" for every encode of the batch, 2 to 4.
  unsigned filter_threads = 2;

  bool operator==(const WorkerPool&) const = default;
};

/// The pool for `videos` videos on `kind`: for a hardware encoder about half
/// the logical processors (at least 2, at most the family's cap: 6
/// VideoToolbox, 5 NVENC, 4 AMF and Intel), for the software encoder a third
/// of them (2 to 4); at most 0.4 encodes per GiB of memory but at least 2,
/// and never more workers than videos. The processors are shared out as
/// filter threads. `processors` unknown (or 0) counts as 4; `total_memory_bytes`
/// unknown or 0 sets no memory cap.
[[nodiscard]] WorkerPool size_worker_pool(std::optional<unsigned> processors, EncoderKind kind,
                                          std::optional<std::uint64_t> total_memory_bytes,
                                          std::size_t videos);

}  // namespace vidora
