#include "media/scan.h"

#include <fmt/format.h>

#include <algorithm>
#include <deque>
#include <system_error>
#include <utility>

#include "core/turn_queue.h"
#include "media/folder_listing.h"
#include "media/probe.h"
#include "platform/native_path.h"
#include "platform/system_info.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;

bool is_folder(const fs::path& path) {
  std::error_code error;
  return fs::is_directory(path, error);
}

// The records in listing order; empty when the list's lock is poisoned.
std::vector<VideoItem> take_records(ResultList& results) {
  std::vector<std::pair<std::size_t, VideoItem>> pairs;
  {
    auto list = results.lock();
    if (!list.poisoned()) pairs = std::move(*list);
  }
  std::ranges::sort(pairs, {}, &std::pair<std::size_t, VideoItem>::first);
  std::vector<VideoItem> records;
  records.reserve(pairs.size());
  for (auto& pair : pairs) records.push_back(std::move(pair.second));
  return records;
}

}  // namespace

std::string scan_id(std::size_t index) { return fmt::format("v{:04}", index + 1); }

ProbeJob make_video_entry(const fs::path& path, std::size_t index, const AppState& state) {
  ProbeJob job;
  job.id = scan_id(index);
  job.path = path;
  job.index = index;
  job.stream_url = stream_url(state, job.id);
  return job;
}

std::map<std::string, VideoItem> index_scanned_videos(const std::vector<VideoItem>& records) {
  std::map<std::string, VideoItem> by_id;
  for (const VideoItem& record : records) by_id.insert_or_assign(record.id, record);
  return by_id;
}

Expected<std::vector<VideoItem>> scan_folder(const std::string& path, AppState& state) {
  // The place in line is taken on arrival, so scans run in the order they
  // were called even when an earlier one is slower to list its folder; the
  // wait comes after the steps that change nothing, so a refused folder is
  // answered at once and listing goes on while another scan runs.
  TurnQueue::Turn turn = state.scan_turns.line_up();
  fs::path folder = path_from_utf8(path);
  if (!is_folder(folder)) return fail("Pasta de origem inválida.");
  Expected<std::vector<fs::path>> listing = list_folder_sorted(folder);
  if (!listing) return std::unexpected(listing.error());
  if (listing->empty()) {
    return fail("Nenhum vídeo encontrado nesta pasta (.mp4, .mov, .m4v, .mkv).");
  }

  // From here until `scanned_videos` is replaced, no other scan touches the
  // registry or the records.
  turn.wait();
  // The new files are gathered aside and served only once the scan has
  // succeeded: until then the earlier list's addresses keep serving its own
  // files, and a scan that fails leaves them so.
  std::map<std::string, fs::path> entries;
  std::deque<ProbeJob> pending;
  for (std::size_t index = 0; index < listing->size(); ++index) {
    ProbeJob job = make_video_entry((*listing)[index], index, state);
    entries.emplace(job.id, job.path);
    pending.push_back(std::move(job));
  }
  JobQueue jobs(std::move(pending));
  ResultList results;
  std::size_t thread_count = probe_thread_count(logical_processor_count(), listing->size());
  const ProbeFunction probe = [&tools = state.media_tools](const ProbeJob& job) {
    return probe_video(job.path, job.id, job.stream_url, tools);
  };
  if (auto ran = spawn_probe_threads(thread_count, jobs, results, probe); !ran) {
    return std::unexpected(ran.error());
  }

  std::vector<VideoItem> records = take_records(results);
  if (records.empty()) return fail("Não foi possível ler os vídeos desta pasta.");
  // Earlier stream and preview addresses stop working from here on. A
  // poisoned registry is left as it is.
  (void)state.media_registry->replace_all(std::move(entries));
  std::map<std::string, VideoItem> by_id = index_scanned_videos(records);
  {
    auto scanned = state.scanned_videos.lock();
    // A poisoned map keeps the earlier records; the answer is the same.
    if (!scanned.poisoned()) std::swap(*scanned, by_id);
  }
  return records;
}

}  // namespace vidora
