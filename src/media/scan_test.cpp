#include "media/scan.h"

#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include "command_call_for_testing.h"
#include "media/probe.h"
#include "poison_for_testing.h"
#include "probe_test_clips.h"
#include "test_support.h"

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

ProbeFunction probe_with(std::string ffprobe) {
  return [ffprobe](const ProbeJob& job) {
    return probe_video_with(ffprobe, job.path, job.id, job.stream_url);
  };
}

TEST(ScanId, PositionFromOneInAtLeastFourDigits) {
  EXPECT_EQ(scan_id(0), "v0001");
  EXPECT_EQ(scan_id(9), "v0010");
  EXPECT_EQ(scan_id(9998), "v9999");
  EXPECT_EQ(scan_id(9999), "v10000");
}

class ScanFolder : public ::testing::Test {
 protected:
  // Tests about the listing and the state probe through a stand-in ffprobe
  // that answers at once; those about the records use the real one.
  ScanFolder() {
    fs::path stand_in = testing::write_script(
        tools_ / "ffprobe",
        "echo '{\"streams\":[{\"codec_type\":\"video\",\"width\":64,\"height\":48}]}'\n");
    settings_.probe = probe_with(stand_in.string());
  }
  void use_real_ffprobe() { settings_.probe = probe_with("/usr/bin/ffprobe"); }

  // A copy of the small H.264 clip under `name` in `dir`.
  static fs::path add_clip(const TempDir& dir, const std::string& name) {
    fs::path path = dir / name;
    fs::copy_file(probe_clips::h264(), path);
    return path;
  }

  Expected<std::vector<VideoItem>> scan(const fs::path& folder) {
    return scan_folder(folder.string(), state_, settings_);
  }

  std::vector<std::string> ids(const std::vector<VideoItem>& items) {
    std::vector<std::string> out;
    for (const VideoItem& item : items) out.push_back(item.id);
    return out;
  }

  std::map<std::string, VideoItem> scanned() { return *state_.scanned_videos.lock(); }

  MediaRegistry::LookupStatus lookup(const std::string& id) {
    return state_.media_registry->lookup(id).status;
  }

  TempDir tools_;
  AppState state_{std::make_shared<MediaRegistry>(), kPort};
  ScanSettings settings_{{}, 4};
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

  auto registered = state_.media_registry->lookup("v0001");
  EXPECT_EQ(registered.status, MediaRegistry::LookupStatus::kFound);
  EXPECT_EQ(registered.path, a);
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
    auto videos = scan_folder(c.path, state_, settings_);
    ASSERT_FALSE(videos.has_value()) << c.path;
    EXPECT_EQ(videos.error().message, c.message) << c.path;
    EXPECT_EQ(lookup("v0001"), MediaRegistry::LookupStatus::kFound) << c.path;
    EXPECT_EQ(scanned(), before) << c.path;
  }
}

TEST_F(ScanFolder, AFileWhoseProbeFailsIsLeftOut) {
  use_real_ffprobe();
  TempDir dir;
  add_clip(dir, "1.mp4");
  add_clip(dir, "2.mp4");
  add_clip(dir, "3.mp4");
  // The second file vanishes between the listing and its probe, so its
  // metadata cannot be read.
  ProbeFunction real = settings_.probe;
  settings_.probe = [real](const ProbeJob& job) {
    if (job.id == "v0002") fs::remove(job.path);
    return real(job);
  };
  auto videos = scan(dir.path());
  ASSERT_TRUE(videos.has_value()) << videos.error().message;
  EXPECT_EQ(ids(*videos), (std::vector<std::string>{"v0001", "v0003"}));
  EXPECT_EQ(scanned().size(), 2u);
  EXPECT_EQ(lookup("v0002"), MediaRegistry::LookupStatus::kFound);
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
  settings_.probe = probe_with((second / "no-ffprobe").string());
  auto videos = scan(second.path());
  ASSERT_FALSE(videos.has_value());
  EXPECT_EQ(videos.error().message, "Não foi possível ler os vídeos desta pasta.");
  EXPECT_EQ(scanned(), before);
  // The registry was emptied and holds the new files.
  EXPECT_EQ(state_.media_registry->lookup("v0001").path, clip);
  EXPECT_EQ(lookup("v0002"), MediaRegistry::LookupStatus::kFound);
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
  EXPECT_EQ(state_.media_registry->lookup("v0001").path, only);
  EXPECT_EQ(lookup("v0002"), MediaRegistry::LookupStatus::kMissing);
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

TEST_F(ScanFolder, RegistersEveryFileBeforeTheFirstProbe) {
  TempDir dir;
  for (const char* name : {"a.mp4", "b.mp4", "c.mp4"}) add_clip(dir, name);
  std::atomic<bool> all_registered{true};
  ProbeFunction real = settings_.probe;
  settings_.probe = [&, real](const ProbeJob& job) {
    for (const char* id : {"v0001", "v0002", "v0003"}) {
      if (state_.media_registry->lookup(id).status != MediaRegistry::LookupStatus::kFound) {
        all_registered = false;
      }
    }
    return real(job);
  };
  ASSERT_TRUE(scan(dir.path()).has_value());
  EXPECT_TRUE(all_registered);
}

TEST_F(ScanFolder, APoisonedRegistryStillGivesTheList) {
  TempDir dir;
  add_clip(dir, "a.mp4");
  state_.media_registry->poison_for_testing();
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

TEST_F(ScanFolder, AProbeThreadThatFailsFailsTheScan) {
  TempDir dir;
  add_clip(dir, "a.mp4");
  add_clip(dir, "b.mp4");
  settings_.probe = [](const ProbeJob&) -> Expected<VideoItem> {
    throw std::runtime_error("out of resources");
  };
  auto videos = scan(dir.path());
  ASSERT_FALSE(videos.has_value());
  EXPECT_EQ(videos.error().message, "Erro interno ao ler os vídeos desta pasta.");
}

TEST_F(ScanFolder, TheStatesStandInProbeReplacesFfprobe) {
  ProbeJob job;
  job.id = "v0001";
  job.path = tools_ / "missing.mp4";
  job.stream_url = url_of("v0001");

  // Without a stand-in, the real probe runs, and it cannot read a missing file.
  ScanSettings installed = scan_settings_for(state_);
  EXPECT_EQ(installed.logical_processors, default_scan_settings().logical_processors);
  Expected<VideoItem> real = installed.probe(job);
  ASSERT_FALSE(real);
  EXPECT_TRUE(real.error().message.starts_with("Erro ao ler arquivo")) << real.error().message;

  state_.media_tools.probe = [](const fs::path& path, std::string id, std::string url) {
    VideoItem item;
    item.path = path.string();
    item.id = std::move(id);
    item.stream_url = std::move(url);
    item.file_name = "from the stand-in";
    return Expected<VideoItem>(item);
  };
  Expected<VideoItem> stand_in = scan_settings_for(state_).probe(job);
  ASSERT_TRUE(stand_in);
  EXPECT_EQ(stand_in->file_name, "from the stand-in");
  EXPECT_EQ(stand_in->path, job.path.string());
  EXPECT_EQ(stand_in->id, "v0001");
  EXPECT_EQ(stand_in->stream_url, url_of("v0001"));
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
