// Scans that overlap, called through the dispatcher as the page calls them:
// a second folder picked while the first is being read, or many at once.
#include <gtest/gtest.h>

#include <chrono>
#include <cstddef>
#include <deque>
#include <future>
#include <latch>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "command_call_for_testing.h"
#include "error_kind_of.h"
#include "media/scan.h"
#include "platform/system_info.h"
#include "stand_in_pipes.h"
#include "test_lines.h"
#include "test_support.h"
#include "tools/media_tools.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;
using testing::call_command;
using testing::TempDir;

// Generous: only a scan that never comes near it fails on it.
std::chrono::steady_clock::time_point deadline() {
  return std::chrono::steady_clock::now() + std::chrono::seconds(30);
}

// A stand-in ffprobe that notes in a log when each probe of a folder starts
// and when it ends, from which the test tells which folders were probed at
// the same moment and in which order folders began to be probed. The probes
// of a folder given a gate tell the test that they are held, then wait at
// the gate until the test opens it.
class ProbeWatch {
 public:
  ProbeWatch() {
    fs::create_directory(gates());
    const std::string places = "gates='" + gates().string() + "'\nlog='" + log().string() +
                               "'\nheld='" + held_.path().string() + "'\n";
    testing::write_script(ffprobe(), places + R"(for path; do :; done
folder=${path%/*}
gate=$gates/${folder##*/}
echo "start $folder" >> "$log"
if [ -p "$gate" ]; then
  echo "$folder" > "$held"
  : < "$gate"
fi
echo "end $folder" >> "$log"
echo '{}'
)");
  }

  std::string ffprobe() const { return (dir_ / "ffprobe").string(); }

  // Gives `folder` a closed gate: its probes wait there.
  void hold(const fs::path& folder) {
    gates_.emplace(folder, std::make_unique<testing::Gate>(gates() / folder.filename()));
  }
  // True once a probe of `folder` is held at its gate.
  bool await_held(const fs::path& folder) {
    const auto until = deadline();
    while (!held_folders_.contains(folder)) {
      std::optional<std::string> line = held_.await_line(until);
      if (!line) return false;
      held_folders_.insert(*line);
    }
    return true;
  }
  void open(const fs::path& folder) { gates_.at(folder)->open(); }
  void open_all() {
    for (auto& [folder, gate] : gates_) gate->open();
  }
  // Forgets what was probed so far; only while no probe runs.
  void forget() { testing::write_file(log(), ""); }

  std::set<fs::path> probing() {
    std::set<fs::path> folders;
    for (const auto& [folder, count] : replay().active) folders.insert(folder);
    return folders;
  }
  std::size_t most_folders_at_once() { return replay().most_at_once; }
  std::vector<fs::path> order() { return replay().order; }

 private:
  struct Replay {
    std::map<fs::path, int> active;  // folders with a probe running, and how many
    std::size_t most_at_once = 0;
    std::vector<fs::path> order;
  };

  // The log read from its start; the stand-ins append each line whole.
  Replay replay() const {
    Replay replay;
    for (const std::string& line : testing::lines_of_file(log())) {
      if (line.starts_with("start ")) {
        fs::path folder = line.substr(6);
        ++replay.active[folder];
        replay.most_at_once = std::max(replay.most_at_once, replay.active.size());
        if (replay.order.empty() || replay.order.back() != folder) replay.order.push_back(folder);
      } else if (line.starts_with("end ")) {
        fs::path folder = line.substr(4);
        if (--replay.active[folder] == 0) replay.active.erase(folder);
      }
    }
    return replay;
  }
  fs::path gates() const { return dir_ / "gates"; }
  fs::path log() const { return dir_ / "log"; }

  TempDir dir_;
  testing::SignalPipe held_{dir_ / "held"};
  std::map<fs::path, std::unique_ptr<testing::Gate>> gates_;
  std::set<fs::path> held_folders_;
};

// Opens every gate of the watch as it goes away. Declared after the scan
// threads, it lets the probes of a test that failed end before the threads
// are joined.
struct GatesOpenAtExit {
  ~GatesOpenAtExit() { watch.open_all(); }
  ProbeWatch& watch;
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
      EXPECT_EQ(state_->media_registry->lookup(id).value_or("").string(), path) << id;
    }
    // Every folder here has fewer than ten files: the id after the last is
    // left from no other scan.
    for (std::size_t i = paths.size(); i < 10; ++i) {
      EXPECT_EQ(testing::error_kind_of(state_->media_registry->lookup(scan_id(i))),
                ErrorKind::kNotFound)
          << scan_id(i);
    }
    std::map<std::string, std::string> recorded;
    for (const auto& [id, record] : *state_->scanned_videos.lock()) recorded[id] = record.path;
    EXPECT_EQ(recorded, paths);
  }

  // Made only once the skip has passed: the watch makes named pipes, which
  // exist only where the stand-ins can run.
  void SetUp() override {
    VIDORA_SKIP_WITHOUT_STAND_INS();
    watch_.emplace();
    state_.emplace(std::make_shared<MediaRegistry>(), 4321,
                   MediaTools{.ffprobe = watch_->ffprobe()}, temp_directory());
  }

  std::optional<ProbeWatch> watch_;
  std::optional<AppState> state_;
};

// Three scans called while a fourth holds the turn: they run one at a time,
// in the order they were called, and the one called last leaves its results.
TEST_F(ScanConcurrency, WaitingScansRunOneAtATimeInCallOrder) {
  const std::vector<std::size_t> counts = {4, 3, 2};
  std::deque<Folder> folders;
  for (std::size_t i = 0; i < counts.size(); ++i) {
    folders.emplace_back("clip" + std::to_string(i) + "_", static_cast<int>(counts[i]));
    watch_->hold(folders.back().dir.path());
  }
  std::vector<Answer> answers(counts.size());
  // Declared before the open gates and the held turn, so that a failed
  // assertion releases both before the threads are joined.
  std::vector<std::jthread> scans;
  GatesOpenAtExit open_at_exit{*watch_};
  std::optional<TurnQueue::Turn> held(state_->scan_turns.line_up());
  held->wait();
  for (std::size_t i = 0; i < counts.size(); ++i) {
    scans.emplace_back([&, i] {
      answers[i] = call_command("scan_folder", {{"path", folders[i].dir.path().string()}}, *state_);
    });
    // Called only once the one before stands in line: the call order is known.
    ASSERT_TRUE(state_->scan_turns.await_waiting(i + 1, deadline()));
  }
  EXPECT_EQ(testing::error_kind_of(state_->media_registry->lookup("v0001")), ErrorKind::kNotFound);
  held.reset();

  for (std::size_t i = 0; i < counts.size(); ++i) {
    const fs::path& folder = folders[i].dir.path();
    ASSERT_TRUE(watch_->await_held(folder)) << folder;
    // While this scan probes, the later ones are still waiting for their turn.
    EXPECT_EQ(watch_->probing(), std::set<fs::path>{folder});
    EXPECT_EQ(state_->scan_turns.waiting(), counts.size() - 1 - i);
    watch_->open(folder);
  }
  scans.clear();

  EXPECT_EQ(watch_->most_folders_at_once(), 1u);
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
    watch_->forget();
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
              call_command("scan_folder", {{"path", folders[i].dir.path().string()}}, *state_);
        });
      }
    }
    EXPECT_EQ(watch_->most_folders_at_once(), 1u);
    std::vector<fs::path> order = watch_->order();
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
  TempDir no_videos;
  testing::write_file(no_videos / "notes.txt", "x");
  Folder good("clip", 2);

  std::optional<std::future<Answer>> valid;
  std::optional<TurnQueue::Turn> held(state_->scan_turns.line_up());
  held->wait();
  for (const std::string& path : {std::string(), no_videos.path().string()}) {
    auto refused = std::async(std::launch::async, [&] {
      return call_command("scan_folder", {{"path", path}}, *state_);
    });
    bool answered = refused.wait_until(deadline()) == std::future_status::ready;
    if (!answered) held.reset();  // lets the stuck call end before the test does
    ASSERT_TRUE(answered) << path;
    Answer answer = refused.get();
    EXPECT_FALSE(answer.ok) << path;
  }
  valid = std::async(std::launch::async, [&] {
    return call_command("scan_folder", {{"path", good.dir.path().string()}}, *state_);
  });
  ASSERT_TRUE(state_->scan_turns.await_waiting(1, deadline()));
  held.reset();
  Answer answer = valid->get();
  expect_answer_of(answer, good, 2);
  expect_state_holds(answer);
}

}  // namespace
}  // namespace vidora
