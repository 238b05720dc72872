#include "export/job_queue.h"

#include "export/output_numbering.h"

namespace vidora {

std::vector<ExportJob> make_export_jobs(const std::vector<VideoItem>& videos,
                                        std::uint64_t first_number) {
  std::vector<ExportJob> jobs;
  jobs.reserve(videos.size());
  for (std::size_t index = 0; index < videos.size(); ++index) {
    std::uint64_t number = first_number + index;
    jobs.push_back(ExportJob{videos[index], index, number, output_file_name(number)});
  }
  return jobs;
}

JobQueue make_job_queue(std::vector<ExportJob> jobs) {
  return std::make_shared<Guarded<std::deque<ExportJob>>>(std::deque<ExportJob>(
      std::make_move_iterator(jobs.begin()), std::make_move_iterator(jobs.end())));
}

}  // namespace vidora
