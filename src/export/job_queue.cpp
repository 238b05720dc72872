/*
 * Turns a request's videos into numbered export jobs and moves them into the shared guarded deque
 * that the workers draw from.
 */
#include "export/job_queue.h"

#include <utility>

#include "export/output_numbering.h"
#include "platform/native_path.h"

namespace vidora {

std::vector<ExportJob> make_export_jobs(const std::vector<VideoItem>& videos,
                                        std::uint64_t first_number,
                                        const std::vector<std::filesystem::path>& sources) {
  std::vector<ExportJob> jobs;
  jobs.reserve(videos.size());
  for (std::size_t index = 0; index < videos.size(); ++index) {
    // Numbers run on from first_number without gaps, e.g. 42, 43, 44 for three videos.
    std::uint64_t number = first_number + index;
    // A shorter or empty sources list falls back to converting the UTF-8 path text.
    std::filesystem::path source =
        index < sources.size() ? sources[index] : path_from_utf8(videos[index].path);
    jobs.push_back(
        ExportJob{videos[index], std::move(source), index, number, output_file_name(number)});
  }
  return jobs;
}

JobQueue make_job_queue(std::vector<ExportJob> jobs) {
  // Move iterators move each job into the deque instead of copying it.
  return std::make_shared<Guarded<std::deque<ExportJob>>>(std::deque<ExportJob>(
      std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end())));
}

}  // namespace vidora
