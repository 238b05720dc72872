// Scans that overlap, called through the dispatcher as the page calls them:
// a second folder picked while the first is being read, or many at once.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <future>
#include <latch>
#include <map>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "command_call_for_testing.h"
#include "media/scan.h"
#include "test_support.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::TempDir;

// Generous: only a scan that never comes near it fails on it.
std::chrono::steady_clock::time_point deadline() {
  return std::chrono::steady_clock::now() + std::chrono::seconds(30);
}

// A stand-in probe that records which folders are being probed at the same
// moment and in which order folders began to be probed. When gated, a
// folder's probes hold until the test opens that folder's gate (or the
// deadline passes, so that a failing test still ends).
class ProbeWatch {
 public:
  explicit ProbeWatch(bool gated) : gated_(gated) {}

  MediaTools tools() {
    MediaTools tools;
    tools.probe = [this](const fs::path& path, std::string id, std::string url) {
      return probe(path, std::move(id), std::move(url));
    };
    return tools;
  }

  // True once a probe of `folder` is held at its gate.
  bool await_held(const fs::path& folder) {
    std::unique_lock lock(mutex_);
    return changed_.wait_until(lock, deadline(), [&] { return held_.contains(folder); });
  }
  void open(const fs::path& folder) {
    std::lock_guard lock(mutex_);
    open_.insert(folder);
    changed_.notify_all();
  }
  std::set<fs::path> probing() {
    std::lock_guard lock(mutex_);
    std::set<fs::path> folders;
    for (const auto& [folder, count] : active_) folders.insert(folder);
    return folders;
  }
  std::size_t most_folders_at_once() {
    std::lock_guard lock(mutex_);
    return most_at_once_;
  }
  std::vector<fs::path> order() {
    std::lock_guard lock(mutex_);
    return order_;
  }

 private:
  Expected<VideoItem> probe(const fs::path& path, std::string id, std::string url) {
    fs::path folder = path.parent_path();
    {
      std::unique_lock lock(mutex_);
      ++active_[folder];
      most_at_once_ = std::max(most_at_once_, active_.size());
      if (order_.empty() || order_.back() != folder) order_.push_back(folder);
      if (gated_) {
        held_.insert(folder);
        changed_.notify_all();
        changed_.wait_until(lock, deadline(), [&] { return open_.contains(folder); });
      }
      if (--active_[folder] == 0) active_.erase(folder);
    }
    VideoItem item;
    item.id = std::move(id);
    item.path = path.string();
    item.file_name = path.filename().string();
    item.stream_url = std::move(url);
    return item;
  }

  const bool gated_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::map<fs::path, int> active_;  // folders with a probe running, and how many
  std::size_t most_at_once_ = 0;
  std::vector<fs::path> order_;
  std::set<fs::path> held_;
  std::set<fs::path> open_;
};

// A folder of `count` files that only their names make videos.
struct Folder {
  Folder(const std::string& prefix, int count) {
    for (int i = 1; i <= count; ++i) {
      testing::write_file(dir / (prefix + std::to_string(i) + ".mp4"), "x");
    }
  }
  TempDir dir;
};

// id -> path of an answer of scan_folder.
std::map<std::string, std::string> paths_by_id(const Answer& answer) {
  std::map<std::string, std::string> paths;
  if (!answer.ok) return paths;
  for (const auto& record : nlohmann::json::parse(answer.json)) {
    paths[record["id"].get<std::string>()] = record["path"].get<std::string>();
  }
  return paths;
}

class ScanConcurrency : public ::testing::Test {
 protected:
  // The answer of a scan that ran is whole: one record per file of its own
  // folder, ids from v0001 on.
  static void expect_answer_of(const Answer& answer, const Folder& folder, std::size_t count) {
    ASSERT_TRUE(answer.ok) << answer.json;
    std::map<std::string, std::string> paths = paths_by_id(answer);
    ASSERT_EQ(paths.size(), count) << answer.json;
    for (std::size_t i = 0; i < count; ++i) {
      ASSERT_TRUE(paths.contains(scan_id(i))) << answer.json;
      EXPECT_EQ(fs::path(paths[scan_id(i)]).parent_path(), folder.dir.path()) << answer.json;
    }
  }

  // The registry and the records hold exactly the ids of `answer`, each
  // pointing at that answer's file, and nothing of any other scan.
  void expect_state_holds(const Answer& answer) {
    std::map<std::string, std::string> paths = paths_by_id(answer);
    ASSERT_FALSE(paths.empty());
    for (const auto& [id, path] : paths) {
      MediaRegistry::Lookup found = state_.media_registry->lookup(id);
      EXPECT_EQ(found.status, MediaRegistry::LookupStatus::kFound) << id;
      EXPECT_EQ(found.path.string(), path) << id;
    }
    // Every folder here has fewer than ten files: the id after the last is
    // left from no other scan.
    for (std::size_t i = paths.size(); i < 10; ++i) {
      EXPECT_EQ(state_.media_registry->lookup(scan_id(i)).status,
                MediaRegistry::LookupStatus::kMissing)
          << scan_id(i);
    }
    std::map<std::string, std::string> recorded;
    for (const auto& [id, record] : *state_.scanned_videos.lock()) recorded[id] = record.path;
    EXPECT_EQ(recorded, paths);
  }

  AppState state_{std::make_shared<MediaRegistry>(), 4321};
};

// Three scans called while a fourth holds the turn: they run one at a time,
// in the order they were called, and the one called last leaves its results.
TEST_F(ScanConcurrency, WaitingScansRunOneAtATimeInCallOrder) {
  ProbeWatch watch(/*gated=*/true);
  state_.media_tools = watch.tools();
  const std::vector<std::size_t> counts = {4, 3, 2};
  std::deque<Folder> folders;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    folders.emplace_back("clip" + std::to_string(i) + "_", static_cast<int>(counts[i]));
  }
  std::vector<Answer> answers(counts.size());
  // Declared before the held turn, so that a failed assertion releases the
  // turn before the threads are joined.
  std::vector<std::jthread> scans;
  std::optional<TurnQueue::Turn> held(state_.scan_turns.line_up());
  held->wait();
  for (std::size_t i = 0; i < counts.size(); ++i) {
    scans.emplace_back([&, i] {
      answers[i] = call_command("scan_folder", {{"path", folders[i].dir.path().string()}}, state_);
    });
    // Called only once the one before stands in line: the call order is known.
    ASSERT_TRUE(state_.scan_turns.await_waiting(i + 1, deadline()));
  }
  EXPECT_EQ(state_.media_registry->lookup("v0001").status, MediaRegistry::LookupStatus::kMissing);
  held.reset();

  for (std::size_t i = 0; i < counts.size(); ++i) {
    const fs::path& folder = folders[i].dir.path();
    ASSERT_TRUE(watch.await_held(folder)) << folder;
    // While this scan probes, the later ones are still waiting for their turn.
    EXPECT_EQ(watch.probing(), std::set<fs::path>{folder});
    EXPECT_EQ(state_.scan_turns.waiting(), counts.size() - 1 - i);
    watch.open(folder);
  }
  scans.clear();

  EXPECT_EQ(watch.most_folders_at_once(), 1u);
  for (std::size_t i = 0; i < counts.size(); ++i) {
    SCOPED_TRACE(i);
    expect_answer_of(answers[i], folders[i], counts[i]);
  }
  expect_state_holds(answers.back());
}

// The fault as it showed under load: scans of different folders started at
// the same moment, nothing held. Whichever ran last, the registry and the
// records hold its answer and nothing of the others.
TEST_F(ScanConcurrency, ScansStartedTogetherLeaveTheResultsOfTheOneThatRanLast) {
  constexpr int kRounds = 5;
  const std::vector<std::size_t> counts = {5, 4, 3, 2};
  for (int round = 0; round < kRounds; ++round) {
    SCOPED_TRACE(round);
    ProbeWatch watch(/*gated=*/false);
    state_.media_tools = watch.tools();
    std::deque<Folder> folders;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      folders.emplace_back("r" + std::to_string(round) + "_" + std::to_string(i) + "_",
                           static_cast<int>(counts[i]));
    }
    std::vector<Answer> answers(counts.size());
    {
      std::latch start(static_cast<std::ptrdiff_t>(counts.size()));
      std::vector<std::jthread> scans;
      for (std::size_t i = 0; i < counts.size(); ++i) {
        scans.emplace_back([&, i] {
          start.arrive_and_wait();
          answers[i] =
              call_command("scan_folder", {{"path", folders[i].dir.path().string()}}, state_);
        });
      }
    }
    EXPECT_EQ(watch.most_folders_at_once(), 1u);
    std::vector<fs::path> order = watch.order();
    ASSERT_EQ(order.size(), counts.size());  // each folder probed in one stretch
    std::optional<std::size_t> last;
    for (std::size_t i = 0; i < counts.size(); ++i) {
      expect_answer_of(answers[i], folders[i], counts[i]);
      if (folders[i].dir.path() == order.back()) last = i;
    }
    ASSERT_TRUE(last.has_value());
    expect_state_holds(answers[*last]);
  }
}

// A folder that is refused changes nothing, so it is answered at once, even
// while another scan holds the turn; and the place it gave up in the line
// does not hold up the scans behind it.
TEST_F(ScanConcurrency, ARefusedFolderIsAnsweredWithoutWaitingItsTurn) {
  ProbeWatch watch(/*gated=*/false);
  state_.media_tools = watch.tools();
  TempDir no_videos;
  testing::write_file(no_videos / "notes.txt", "x");
  Folder good("clip", 2);

  std::optional<std::future<Answer>> valid;
  std::optional<TurnQueue::Turn> held(state_.scan_turns.line_up());
  held->wait();
  for (const std::string& path : {std::string(), no_videos.path().string()}) {
    auto refused = std::async(std::launch::async, [&] {
      return call_command("scan_folder", {{"path", path}}, state_);
    });
    bool answered = refused.wait_until(deadline()) == std::future_status::ready;
    if (!answered) held.reset();  // lets the stuck call end before the test does
    ASSERT_TRUE(answered) << path;
    Answer answer = refused.get();
    EXPECT_FALSE(answer.ok) << path;
  }
  valid = std::async(std::launch::async, [&] {
    return call_command("scan_folder", {{"path", good.dir.path().string()}}, state_);
  });
  ASSERT_TRUE(state_.scan_turns.await_waiting(1, deadline()));
  held.reset();
  Answer answer = valid->get();
  expect_answer_of(answer, good, 2);
  expect_state_holds(answer);
}

}  // namespace
}  // namespace vidora
