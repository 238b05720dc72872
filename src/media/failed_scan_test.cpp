// A scan whose every probe fails, after one that succeeded: the earlier
// list keeps working as it did, over real HTTP on a running media server,
// for the analysis and for preview copies; a scan that succeeds then replaces
// it. The clips and the tools are the real ones; ffprobe goes missing
// between the two scans, so that every probe of the second one fails.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "command_call_for_testing.h"
#include "platform/native_path.h"
#include "running_media_server.h"
#include "state/app_state.h"
#include "test_support.h"
#include "tools/media_tools.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using testing::call_command;
using testing::TempDir;

constexpr const char* kNotFoundReply = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";

fs::path coloured_clip(const std::string& colour) {
  return testing::test_clip(
      "scan_" + colour + "_64x48.mp4",
      {"-f", "lavfi", "-i", "color=c=" + colour + ":size=64x48:rate=30:duration=0.2", "-c:v",
       "libx264", "-pix_fmt", "yuv420p"});
}

class FailedScan : public ::testing::Test {
 protected:
  void SetUp() override {
    VIDORA_SKIP_WITHOUT_MEDIA_TOOLS();
    VIDORA_SKIP_WITHOUT_STAND_INS();
    // The state's ffprobe hands over to the installed one while it exists.
    testing::write_script(ffprobe_, "exec '" + locate_media_tools().ffprobe + "' \"$@\"\n");
  }

  // A folder holding a copy of the clip of each colour, under `prefix` and
  // the colour's name.
  static void fill(const TempDir& folder, const std::string& prefix,
                   const std::vector<std::string>& colours) {
    for (const std::string& colour : colours) {
      fs::copy_file(coloured_clip(colour), folder / (prefix + colour + ".mp4"));
    }
  }

  Answer scan(const TempDir& folder) {
    return call_command("scan_folder", {{"path", native_path_bytes(folder.path())}}, state_);
  }

  // The whole reply of the media server to a GET of `id`.
  std::string get(const std::string& id) const {
    return server_.exchange("GET /video/" + id + " HTTP/1.1\r\n" + server_.host_line() + "\r\n");
  }
  static std::string body_of(const std::string& reply) {
    std::size_t end = reply.find("\r\n\r\n");
    return end == std::string::npos ? std::string() : reply.substr(end + 4);
  }
  // The body of `reply` in a file of the test, for ffmpeg to decode.
  fs::path body_file(const std::string& reply) {
    fs::path file = tools_ / ("served-" + std::to_string(++served_) + ".mp4");
    testing::write_file(file, body_of(reply));
    return file;
  }

  TempDir tools_;
  const fs::path ffprobe_ = tools_ / "ffprobe";
  int served_ = 0;
  testing::RunningMediaServer server_;
  AppState state_{server_.registry_handle(), server_.port(),
                  MediaTools{.ffmpeg = locate_media_tools().ffmpeg, .ffprobe = ffprobe_.string()},
                  tools_.path()};
};

TEST_F(FailedScan, LeavesTheEarlierListServingItsOwnFiles) {
  TempDir first;
  fill(first, "a-", {"white", "silver"});
  Answer listed = scan(first);
  ASSERT_TRUE(listed.ok) << listed.json;
  const json old = json::parse(listed.json);
  ASSERT_EQ(old.size(), 2u);

  // The failing folder holds other clips at the same positions, so that an
  // old address that now served the new folder would show.
  TempDir second;
  fill(second, "b-", {"black", "red", "blue"});
  fs::remove(ffprobe_);
  Answer failed = scan(second);
  EXPECT_FALSE(failed.ok);
  EXPECT_EQ(failed.json, "\"Não foi possível ler os vídeos desta pasta.\"");

  for (const json& record : old) {
    const std::string id = record["id"];
    SCOPED_TRACE(id);
    const fs::path file = path_from_utf8(record["path"].get<std::string>());
    std::string reply = get(id);
    EXPECT_TRUE(reply.starts_with("HTTP/1.1 200 OK\r\n")) << reply.substr(0, 40);
    EXPECT_TRUE(body_of(reply) == testing::read_file(file)) << "another file was served";

    Answer analysis = call_command("analyze_video", {{"id", id}}, state_);
    ASSERT_TRUE(analysis.ok) << analysis.json;
    EXPECT_EQ(json::parse(analysis.json)["videoId"], id);

    // The copy is made from the first folder's light clip, not from the
    // second folder's dark one at the same position.
    Answer copy = call_command("prepare_preview_proxy", {{"id", id}}, state_);
    ASSERT_TRUE(copy.ok) << copy.json;
    EXPECT_EQ(json::parse(copy.json), record["streamUrl"].get<std::string>() + "_proxy");
    EXPECT_GT(testing::first_frame(body_file(get(id + "_proxy"))).mean_grey, 100);
  }
  // The failed scan's third file never got an address.
  EXPECT_TRUE(get("v0003") == kNotFoundReply) << "the failed scan's file was served";

  // A scan that succeeds replaces the list, copies included.
  TempDir third;
  fill(third, "c-", {"black"});
  testing::write_script(ffprobe_, "exec '" + locate_media_tools().ffprobe + "' \"$@\"\n");
  Answer replaced = scan(third);
  ASSERT_TRUE(replaced.ok) << replaced.json;
  EXPECT_TRUE(body_of(get("v0001")) == testing::read_file(third / "c-black.mp4"))
      << "the new list's file was not served";
  for (const char* id : {"v0002", "v0001_proxy", "v0002_proxy"}) {
    EXPECT_TRUE(get(id) == kNotFoundReply) << id << " is still served";
  }
}

}  // namespace
}  // namespace vidora
