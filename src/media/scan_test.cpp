#include "media/scan.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "command_call_for_testing.h"
#include "error_kind_of.h"
#include "poison_for_testing.h"
#include "probe_test_clips.h"
#include "stand_in_pipes.h"
#include "test_lines.h"
#include "test_support.h"
#include "tools/media_tools.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;
using testing::poison;
using testing::TempDir;
using testing::write_file;

constexpr std::uint16_t kPort = 4321;

std::string url_of(const std::string& id) {
  return "http://127.0.0.1:" + std::to_string(kPort) + "/video/" + id;
}

// Generous: only a scan that never comes near it fails on it.
std::chrono::steady_clock::time_point deadline() {
  return std::chrono::steady_clock::now() + std::chrono::seconds(30);
}

TEST(ScanId, PositionFromOneInAtLeastFourDigits) {
  EXPECT_EQ(scan_id(0), "v0001");
  EXPECT_EQ(scan_id(9), "v0010");
  EXPECT_EQ(scan_id(9998), "v9999");
  EXPECT_EQ(scan_id(9999), "v10000");
}

class ScanFolder : public ::testing::Test {
 protected:
  // Every test scans copies of a clip that the real ffmpeg makes, through
  // the stand-in ffprobe or one that hands over to the installed program.
  void SetUp() override {
    VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
    VIDORA_SKIP_WITHOUT_STAND_INS();
  }

  // Tests about the listing and the state probe through a stand-in ffprobe
  // that answers at once; those about the records make it hand over to the
  // installed one.
  ScanFolder() {
    use_stand_in("echo '{\"streams\":[{\"codec_type\":\"video\",\"width\":64,\"height\":48}]}'\n");
  }
  void use_stand_in(const std::string& body) { testing::write_script(ffprobe_, body); }
  void use_real_ffprobe() { use_stand_in("exec '" + locate_media_tools().ffprobe + "' \"$@\"\n"); }

  // A copy of the small H.264 clip under `name` in `dir`.
  static fs::path add_clip(const TempDir& dir, const std::string& name) {
    fs::path path = dir / name;
    fs::copy_file(probe_clips::h264(), path);
    return path;
  }

  Expected<std::vector<VideoItem>> scan(const fs::path& folder) {
    return scan_folder(folder.string(), state_);
  }

  std::vector<std::string> ids(const std::vector<VideoItem>& items) {
    std::vector<std::string> out;
    for (const VideoItem& item : items) out.push_back(item.id);
    return out;
  }

  std::map<std::string, VideoItem> scanned() { return *state_.scanned_videos.lock(); }

  // No kind when `id` is registered.
  std::optional<ErrorKind> lookup_error(const std::string& id) {
    return testing::error_kind_of(state_.media_registry->lookup(id));
  }

  TempDir tools_;
  // The state's ffprobe, rewritten by each test as it needs.
  const fs::path ffprobe_ = tools_ / "ffprobe";
  AppState state_{std::make_shared<MediaRegistry>(), kPort,
                  MediaTools{.ffmpeg = locate_media_tools().ffmpeg, .ffprobe = ffprobe_.string()},
                  tools_.path()};
};

TEST_F(ScanFolder, ListsTheVideoFilesInNameOrder) {
  use_real_ffprobe();
  TempDir dir;
  add_clip(dir, "b.MOV");
  fs::path a = add_clip(dir, "A.mp4");
  write_file(dir / "notes.txt", "x");
  add_clip(dir, ".hidden.mp4");
  fs::create_directory(dir / "clip.mp4");
  add_clip(dir, ".mp4");

  auto videos = scan(dir.path());
  ASSERT_TRUE(videos.has_value()) << videos.error().message;
  ASSERT_EQ(ids(*videos), (std::vector<std::string>{"v0001", "v0002"}));
  EXPECT_EQ((*videos)[0].file_name, "A.mp4");
  EXPECT_EQ((*videos)[0].path, a.string());
  EXPECT_EQ((*videos)[0].stream_url, url_of("v0001"));
  EXPECT_EQ((*videos)[0].width, 64u);
  EXPECT_EQ((*videos)[1].file_name, "b.MOV");
  EXPECT_EQ((*videos)[1].stream_url, url_of("v0002"));

  EXPECT_EQ(state_.media_registry->lookup("v0001").value_or(""), a);
  EXPECT_EQ(scanned(),
            (std::map<std::string, VideoItem>{{"v0001", (*videos)[0]}, {"v0002", (*videos)[1]}}));
}

TEST_F(ScanFolder, ManyFilesComeBackInListingOrder) {
  TempDir dir;
  std::vector<std::string> expected;
  for (int i = 1; i <= 12; ++i) {
    std::string name = "clip" + std::string(i < 10 ? "0" : "") + std::to_string(i) + ".mp4";
    add_clip(dir, name);
    expected.push_back(name);
  }
  auto videos = scan(dir.path());
  ASSERT_TRUE(videos.has_value()) << videos.error().message;
  std::vector<std::string> names;
  for (const VideoItem& item : *videos) names.push_back(item.file_name);
  EXPECT_EQ(names, expected);
  EXPECT_EQ(videos->back().id, "v0012");
}

TEST_F(ScanFolder, RefusesWhatIsNoFolderAndLeavesTheStateAlone) {
  TempDir dir;
  add_clip(dir, "kept.mp4");
  ASSERT_TRUE(scan(dir.path()).has_value());
  std::map<std::string, VideoItem> before = scanned();

  TempDir other;
  write_file(other / "file.mp4", "x");
  fs::create_directory(other / "photos");
  write_file(other / "photos" / "photo.jpg", "x");
  struct ErrorCase {
    std::string path;
    const char* message;
  };
  const std::vector<ErrorCase> cases = {
      {(other / "file.mp4").string(), "Pasta de origem inválida."},
      {"", "Pasta de origem inválida."},
      {(other / "missing").string(), "Pasta de origem inválida."},
      {(other / "photos").string(),
       "Nenhum vídeo encontrado nesta pasta (.mp4, .mov, .m4v, .mkv)."},
  };
  for (const ErrorCase& c : cases) {
    auto videos = scan_folder(c.path, state_);
    ASSERT_FALSE(videos.has_value()) << c.path;
    EXPECT_EQ(videos.error().message, c.message) << c.path;
    EXPECT_EQ(lookup_error("v0001"), std::nullopt) << c.path;
    EXPECT_EQ(scanned(), before) << c.path;
  }
}

TEST_F(ScanFolder, AFileWhoseProbeFailsIsLeftOut) {
  use_real_ffprobe();
  TempDir dir;
  add_clip(dir, "1.mp4");
  fs::path second = add_clip(dir, "2.mp4");
  add_clip(dir, "3.mp4");
  // The second file vanishes between the listing and its probe, so its
  // metadata cannot be read: the scan lists the folder, then waits for the
  // turn that the test holds while it removes the file.
  Expected<std::vector<VideoItem>> videos = fail("not run");
  {
    std::optional<TurnQueue::Turn> held(state_.scan_turns.line_up());
    held->wait();
    std::jthread scanning([&] { videos = scan(dir.path()); });
    bool listed = state_.scan_turns.await_waiting(1, deadline());
    fs::remove(second);
    held.reset();
    EXPECT_TRUE(listed);
  }
  ASSERT_TRUE(videos.has_value()) << videos.error().message;
  EXPECT_EQ(ids(*videos), (std::vector<std::string>{"v0001", "v0003"}));
  EXPECT_EQ(scanned().size(), 2u);
  EXPECT_EQ(lookup_error("v0002"), std::nullopt);
}

TEST_F(ScanFolder, AFileFfprobeCannotReadStaysWithTheDefaults) {
  use_real_ffprobe();
  TempDir dir;
  add_clip(dir, "a.mp4");
  write_file(dir / "b.mp4", "text, not video");
  auto videos = scan(dir.path());
  ASSERT_TRUE(videos.has_value()) << videos.error().message;
  ASSERT_EQ(videos->size(), 2u);
  EXPECT_EQ((*videos)[1].width, 1920u);
  EXPECT_EQ((*videos)[1].fps, 30.0);
  EXPECT_EQ((*videos)[1].size_bytes, 15u);
}

TEST_F(ScanFolder, NoRecordAtAllKeepsTheEarlierRecords) {
  TempDir first;
  add_clip(first, "first.mp4");
  ASSERT_TRUE(scan(first.path()).has_value());
  std::map<std::string, VideoItem> before = scanned();

  TempDir second;
  fs::path clip = add_clip(second, "a.mp4");
  add_clip(second, "b.mp4");
  fs::remove(ffprobe_);  // ffprobe cannot be started
  auto videos = scan(second.path());
  ASSERT_FALSE(videos.has_value());
  EXPECT_EQ(videos.error().message, "Não foi possível ler os vídeos desta pasta.");
  EXPECT_EQ(scanned(), before);
  // The registry too still holds the earlier scan's file, and none of the
  // new ones.
  EXPECT_EQ(state_.media_registry->lookup("v0001").value_or(""), first / "first.mp4");
  EXPECT_NE(state_.media_registry->lookup("v0001").value_or(""), clip);
  EXPECT_EQ(lookup_error("v0002"), ErrorKind::kNotFound);
}

TEST_F(ScanFolder, ANewScanReplacesTheRegistryAndTheRecords) {
  TempDir first;
  add_clip(first, "a.mp4");
  add_clip(first, "b.mp4");
  ASSERT_TRUE(scan(first.path()).has_value());
  TempDir second;
  fs::path only = add_clip(second, "z.mp4");
  auto videos = scan(second.path());
  ASSERT_TRUE(videos.has_value());
  EXPECT_EQ(state_.media_registry->lookup("v0001").value_or(""), only);
  EXPECT_EQ(lookup_error("v0002"), ErrorKind::kNotFound);
  EXPECT_EQ(scanned(), (std::map<std::string, VideoItem>{{"v0001", (*videos)[0]}}));
}

TEST_F(ScanFolder, TheSameFolderTwiceGivesTheSameIdsAndAddresses) {
  TempDir dir;
  add_clip(dir, "a.mp4");
  add_clip(dir, "b.mp4");
  auto first = scan(dir.path());
  auto second = scan(dir.path());
  ASSERT_TRUE(first.has_value() && second.has_value());
  EXPECT_EQ(*first, *second);
}

TEST_F(ScanFolder, InstallsTheNewFilesOnlyOnceItsProbesHaveEnded) {
  TempDir earlier;
  fs::path kept = add_clip(earlier, "kept.mp4");
  ASSERT_TRUE(scan(earlier.path()).has_value());
  TempDir dir;
  for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) add_clip(dir, name);
  // Each probe tells that it has started, then waits at the gate.
  testing::SignalPipe started(tools_ / "started");
  testing::Gate gate(tools_ / "gate");
  use_stand_in("echo started > '" + started.path().string() + "'\n: < '" + gate.path().string() +
               "'\necho '{}'\n");
  Expected<std::vector<VideoItem>> videos = fail("not run");
  fs::path while_probing;
  std::vector<std::optional<ErrorKind>> lookups;
  {
    std::jthread scanning([&] { videos = scan(dir.path()); });
    EXPECT_TRUE(started.await_line(deadline()).has_value()) << "no probe started";
    // While the probes run, the earlier list is still the one served.
    while_probing = state_.media_registry->lookup("v0001").value_or("");
    for (const char* id : {"v0002", "v0003"}) lookups.push_back(lookup_error(id));
    gate.open();
  }
  ASSERT_TRUE(videos.has_value()) << videos.error().message;
  EXPECT_EQ(while_probing, kept);
  EXPECT_EQ(lookups, std::vector<std::optional<ErrorKind>>(2, ErrorKind::kNotFound));
  // Each probe was told the address its file has once the list is installed.
  for (std::size_t i = 0; i < videos->size(); ++i) {
    const VideoItem& video = (*videos)[i];
    EXPECT_EQ(video.stream_url, url_of(scan_id(i)));
    EXPECT_EQ(state_.media_registry->lookup(video.id).value_or(""), dir / video.file_name);
  }
}

TEST_F(ScanFolder, APoisonedRegistryStillGivesTheList) {
  TempDir dir;
  add_clip(dir, "a.mp4");
  poison(*state_.media_registry);
  auto videos = scan(dir.path());
  ASSERT_TRUE(videos.has_value()) << videos.error().message;
  EXPECT_EQ((*videos)[0].stream_url, url_of("v0001"));
  EXPECT_EQ(scanned().size(), 1u);
}

TEST_F(ScanFolder, APoisonedRecordMapKeepsTheEarlierRecords) {
  TempDir first;
  add_clip(first, "first.mp4");
  ASSERT_TRUE(scan(first.path()).has_value());
  std::map<std::string, VideoItem> before = scanned();
  poison(state_.scanned_videos);

  TempDir second;
  add_clip(second, "a.mp4");
  add_clip(second, "b.mp4");
  auto videos = scan(second.path());
  ASSERT_TRUE(videos.has_value());
  EXPECT_EQ(videos->size(), 2u);
  EXPECT_EQ(scanned(), before);
}

TEST_F(ScanFolder, TheScanRunsTheStatesFfprobe) {
  // A stand-in that notes what it is asked to probe and reports a picture
  // size that no clip here has.
  fs::path log = tools_ / "probed";
  use_stand_in("for path; do :; done\necho \"$path\" >> '" + log.string() +
               "'\necho '{\"streams\":[{\"codec_type\":\"video\",\"width\":4242,"
               "\"height\":2424}]}'\n");
  TempDir dir;
  fs::path clip = add_clip(dir, "a.mp4");
  auto videos = scan(dir.path());
  ASSERT_TRUE(videos.has_value()) << videos.error().message;
  ASSERT_EQ(videos->size(), 1u);
  EXPECT_EQ((*videos)[0].width, 4242u);
  EXPECT_EQ((*videos)[0].height, 2424u);
  EXPECT_EQ(testing::lines_of_file(log), std::vector<std::string>{clip.string()});
}

TEST_F(ScanFolder, AProbeThatNeverEndsHoldsNeitherThisScanNorTheNext) {
  // The stand-in reports a picture at once, except for the file on a share
  // that stopped answering: there it reports one, then waits at a gate that
  // opens only when the test is over.
  testing::Gate never(tools_ / "never");
  testing::SignalPipe hanging(tools_ / "hanging");
  use_stand_in(fmt::format(
      "for path; do :; done\n"
      "case \"$path\" in *stalled*)\n"
      "  echo '{{\"streams\":[{{\"codec_type\":\"video\",\"width\":4242,\"height\":2424}}]}}'\n"
      "  echo hanging > '{}'\n"
      "  : < '{}'\n"
      "  exit;;\n"
      "esac\n"
      "echo '{{\"streams\":[{{\"codec_type\":\"video\",\"width\":64,\"height\":48}}]}}'\n",
      hanging.path().string(), never.path().string()));
  // A state of its own: only this test's probes get a short time limit.
  AppState state{
      std::make_shared<MediaRegistry>(), kPort,
      MediaTools{.ffprobe = ffprobe_.string(), .probe_time_limit = std::chrono::milliseconds(2000)},
      tools_.path()};
  TempDir first;
  for (const char* name : {"a.mp4", "b-stalled.mp4", "c.mp4"}) add_clip(first, name);
  TempDir second;
  fs::path later = add_clip(second, "z.mp4");

  auto first_scan =
      std::async(std::launch::async, [&] { return scan_folder(first.path().string(), state); });
  // The later scan is asked for while the first one waits on the stalled file.
  EXPECT_TRUE(hanging.await_line(deadline()).has_value()) << "the stalled probe did not start";
  auto second_scan =
      std::async(std::launch::async, [&] { return scan_folder(second.path().string(), state); });
  const auto until = deadline();
  const bool first_answered = first_scan.wait_until(until) == std::future_status::ready;
  const bool second_answered = second_scan.wait_until(until) == std::future_status::ready;
  never.open();
  EXPECT_TRUE(first_answered) << "the scan waited for the stalled probe";
  EXPECT_TRUE(second_answered) << "the later scan waited for the stalled probe";

  auto videos = first_scan.get();
  ASSERT_TRUE(videos.has_value()) << videos.error().message;
  ASSERT_EQ(ids(*videos), (std::vector<std::string>{"v0001", "v0002", "v0003"}));
  std::vector<std::uint32_t> widths;
  for (const VideoItem& item : *videos) widths.push_back(item.width);
  // The stalled file is listed as one that ffprobe could not read.
  EXPECT_EQ(widths, (std::vector<std::uint32_t>{64, 1920, 64}));
  EXPECT_EQ((*videos)[1].height, 1080u);

  auto later_videos = second_scan.get();
  ASSERT_TRUE(later_videos.has_value()) << later_videos.error().message;
  ASSERT_EQ(later_videos->size(), 1u);
  EXPECT_EQ((*later_videos)[0].path, later.string());
  EXPECT_EQ(state.media_registry->lookup("v0001").value_or(""), later);
}

// The command as the page calls it, through the dispatcher.
Answer call_scan_folder(nlohmann::json args, AppState& state) {
  return testing::call_command("scan_folder", std::move(args), state);
}

TEST_F(ScanFolder, TheCommandAnswersAnArrayOfRecordsOrAText) {
  TempDir dir;
  add_clip(dir, "a.mp4");
  Answer listed = call_scan_folder({{"path", dir.path().string()}}, state_);
  ASSERT_TRUE(listed.ok) << listed.json;
  auto array = nlohmann::json::parse(listed.json);
  ASSERT_TRUE(array.is_array());
  ASSERT_EQ(array.size(), 1u);
  EXPECT_EQ(array[0]["id"], "v0001");
  EXPECT_EQ(array[0]["slowStatus"], "lowFps");

  Answer empty = call_scan_folder({{"path", ""}}, state_);
  EXPECT_FALSE(empty.ok);
  EXPECT_EQ(empty.json, "\"Pasta de origem inválida.\"");

  Answer number = call_scan_folder({{"path", 5}}, state_);
  EXPECT_FALSE(number.ok);
  EXPECT_EQ(number.json,
            "\"invalid args `path` for command `scan_folder`: invalid type: integer `5`, "
            "expected a string\"");
  EXPECT_EQ(scanned().size(), 1u);
}

}  // namespace
}  // namespace vidora
