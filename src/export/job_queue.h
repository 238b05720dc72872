// The jobs of a batch: one per video, in request order, and the queue the
// workers take them from.
//
// The queue is filled once before the workers start and only taken from
// afterwards; a worker holds its lock only to take one job. Jobs are plain
// values.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "core/guarded.h"
#include "records/video_item.h"

namespace vidora {

struct ExportJob {
  /// Copy of the request's entry.
  VideoItem video;
  /// The file to read: the one the scan found for the video, whose name need
  /// not be text, or else the one that the video's path text names.
  std::filesystem::path source;
  /// Position of the video in the request; index into the batch's progress.
  std::size_t index = 0;
  /// The number the job aims at: the batch's first free number + `index`.
  std::uint64_t output_number = 0;
  /// The final file name of that number, such as "vidora000042.mp4".
  std::string output_name;

  bool operator==(const ExportJob&) const = default;
};

using JobQueue = std::shared_ptr<Guarded<std::deque<ExportJob>>>;

/// One job per video in request order: the video at position i gets number
/// `first_number` + i and reads `sources[i]`; a video beyond the end of
/// `sources` reads the file that its path text names.
[[nodiscard]] std::vector<ExportJob> make_export_jobs(
    const std::vector<VideoItem>& videos, std::uint64_t first_number,
    const std::vector<std::filesystem::path>& sources = {});

/// A queue holding `jobs` in their order.
[[nodiscard]] JobQueue make_job_queue(std::vector<ExportJob> jobs);

}  // namespace vidora
