/*
 * Tests for AppState and the shared MediaRegistry it carries. They cover the state as it starts,
 * URL building, registration and replacement, exact-path and whole-id lookup, clear and
 * replace_all, the choice of a video's source file, behaviour once the registry's lock is
 * poisoned, and registration from several threads. Most tests share one fixture whose registry
 * handle is the same object that the state holds.
 */
#include "state/app_state.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "error_kind_of.h"
#include "platform/native_path.h"
#include "poison_for_testing.h"
#include "state/media_registry.h"
#include "test_support.h"

namespace vidora {
namespace {

namespace fs = std::filesystem;
using testing::error_kind_of;

// Each test gets a fresh registry held both here and by state_, so reads through registry_ see
// what register_media wrote through state_.
class AppStateTest : public ::testing::Test {
 protected:
  std::shared_ptr<MediaRegistry> registry_ = std::make_shared<MediaRegistry>();
  const MediaTools tools_{"stand-in-ffmpeg", "stand-in-ffprobe"};
  AppState state_{registry_, 43210, tools_, "copies"};
};

TEST_F(AppStateTest, StartsEmpty) {
  EXPECT_EQ(state_.media_port, 43210);
  EXPECT_EQ(state_.media_registry, registry_);
  EXPECT_TRUE(state_.scanned_videos.lock()->empty());
  EXPECT_FALSE(state_.scanned_videos.lock().poisoned());
  // No batch has started yet, so the cancel slot holds an empty shared pointer.
  EXPECT_EQ(*state_.batch_cancel.lock(), nullptr);
  EXPECT_EQ(error_kind_of(registry_->lookup("v0001")), ErrorKind::kNotFound);
  EXPECT_EQ(state_.scan_turns.waiting(), 0u);
  // The tools and the copies' folder stay the ones it was built with.
  EXPECT_EQ(state_.media_tools, tools_);
  EXPECT_EQ(state_.preview_folder, "copies");
}

struct UrlCase {
  std::uint16_t port;
  std::string id;
  std::string url;
};

TEST(StreamUrl, PortInDecimalAndIdUnescaped) {
  // The id goes into the URL byte for byte: spaces, slashes, '?', '#' and '%' stay unescaped, an
  // empty id leaves the URL ending in "/video/", and the port is printed in decimal without
  // padding.
  const std::vector<UrlCase> cases = {
      {43210, "v0001", "http://127.0.0.1:43210/video/v0001"},
      {8, "v0001", "http://127.0.0.1:8/video/v0001"},
      {9999, "v0012_proxy", "http://127.0.0.1:9999/video/v0012_proxy"},
      {65535, "v10000", "http://127.0.0.1:65535/video/v10000"},
      {1024, "a b/ç?#%", "http://127.0.0.1:1024/video/a b/ç?#%"},
      {80, "", "http://127.0.0.1:80/video/"},
  };
  for (const UrlCase& c : cases) {
    // A fresh state per case, so an earlier case's registration cannot satisfy a later case's
    // lookup.
    AppState state(std::make_shared<MediaRegistry>(), c.port, MediaTools{}, fs::path());
    EXPECT_EQ(stream_url(state, c.id), c.url);
    EXPECT_EQ(register_media(state, c.id, "/videos/clip.mp4"), c.url);
    Expected<fs::path> found = state.media_registry->lookup(c.id);
    ASSERT_TRUE(found) << c.id;
    EXPECT_EQ(*found, "/videos/clip.mp4") << c.id;
  }
}

// The URL depends only on the port and the id, so it stays the same while the second call swaps
// the path.
TEST_F(AppStateTest, RegisteringAgainReplacesThePathAndKeepsTheUrl) {
  std::string first = register_media(state_, "v0001", "/videos/first.mp4");
  std::string second = register_media(state_, "v0001", "/videos/second.mp4");
  EXPECT_EQ(first, second);
  Expected<fs::path> found = registry_->lookup("v0001");
  ASSERT_TRUE(found);
  EXPECT_EQ(*found, "/videos/second.mp4");
}

TEST_F(AppStateTest, PathIsKeptExactlyAsRegistered) {
  const std::vector<fs::path> paths = {"/vídeos/ação.mp4", "/videos/caf\xE9.mp4",
                                       "relative/./clip.MP4", "/trailing/"};
  for (std::size_t i = 0; i < paths.size(); ++i) {
    std::string id = "v000" + std::to_string(i);
    register_media(state_, id, paths[i]);
    // Comparing native() checks the stored text itself, so any normalisation, such as dropping
    // "./" or a trailing slash, would make the check fail.
    EXPECT_EQ(registry_->lookup(id).value_or("").native(), paths[i].native());
  }
}

struct LookupCase {
  std::string id;
  std::optional<ErrorKind> kind;  // none when found
};

TEST_F(AppStateTest, LookupIsWholeIdAndCaseSensitive) {
  register_media(state_, "v0001", "/a.mp4");
  register_media(state_, "v0001_proxy", "/a.proxy.mp4");
  constexpr std::optional<ErrorKind> kFound = std::nullopt;
  constexpr std::optional<ErrorKind> kMissing = ErrorKind::kNotFound;
  // Only exact, case-sensitive ids hit: prefixes, longer ids, surrounding spaces, case changes and
  // the empty id all miss with kNotFound.
  const std::vector<LookupCase> cases = {
      {"v0001", kFound},    {"v0001_proxy", kFound}, {"V0001", kMissing},
      {"v000", kMissing},   {"v00011", kMissing},    {"v0001 ", kMissing},
      {" v0001", kMissing}, {"", kMissing},          {"v0001_PROXY", kMissing},
  };
  for (const LookupCase& c : cases) {
    EXPECT_EQ(error_kind_of(registry_->lookup(c.id)), c.kind) << "[" << c.id << "]";
  }
  EXPECT_EQ(registry_->lookup("v0001").value_or(""), "/a.mp4");
  EXPECT_EQ(registry_->lookup("v0001_proxy").value_or(""), "/a.proxy.mp4");
}

TEST_F(AppStateTest, ClearForgetsEveryEntry) {
  register_media(state_, "v0001", "/a.mp4");
  register_media(state_, "v0002", "/b.mp4");
  EXPECT_TRUE(registry_->clear());
  EXPECT_EQ(error_kind_of(registry_->lookup("v0001")), ErrorKind::kNotFound);
  EXPECT_EQ(error_kind_of(registry_->lookup("v0002")), ErrorKind::kNotFound);
  register_media(state_, "v0001", "/c.mp4");
  EXPECT_EQ(registry_->lookup("v0001").value_or(""), "/c.mp4");
}

// replace_all drops every earlier entry, including the proxy one, and not only those under the new
// ids.
TEST_F(AppStateTest, ReplaceAllInstallsExactlyTheNewEntries) {
  register_media(state_, "v0001", "/old/a.mp4");
  register_media(state_, "v0002", "/old/b.mp4");
  register_media(state_, "v0001_proxy", "/copies/a.mp4");
  EXPECT_TRUE(registry_->replace_all({{"v0001", "/new/z.mp4"}}));
  EXPECT_EQ(registry_->lookup("v0001").value_or(""), "/new/z.mp4");
  for (const char* id : {"v0002", "v0001_proxy"}) {
    EXPECT_EQ(error_kind_of(registry_->lookup(id)), ErrorKind::kNotFound) << id;
  }
}

// A record's path is the file's path made text; the scan's file is the one
// to open when the registry holds it under the record's id.
struct SourceCase {
  const char* what;
  std::string id;
  std::string path_text;
  fs::path expected;
};

TEST_F(AppStateTest, SourceFileIsTheScannedFileWhereTheRecordMatchesIt) {
  // The first case shows that `lossy` is the text form of this name, so a record carrying that
  // text can reach the file only through the registry.
  const fs::path undecodable = testing::name_without_text_form("/clips/caf", ".mp4");
  const std::string lossy = "/clips/caf\xEF\xBF\xBD.mp4";
  register_media(state_, "v0001", undecodable);
  register_media(state_, "v0002", "/clips/plain.mp4");
  // Under v0002 the registry holds plain.mp4, whose text is not `lossy`, so the text is decoded
  // instead; v0009 is absent, which gives the same fallback.
  const std::vector<SourceCase> cases = {
      {"the scanned file, whose name is not text", "v0001", lossy, undecodable},
      {"the scanned file, whose name is text", "v0002", "/clips/plain.mp4", "/clips/plain.mp4"},
      {"another path under a scanned id", "v0001", "/clips/other.mp4", "/clips/other.mp4"},
      {"the text of another id's file", "v0002", lossy, path_from_utf8(lossy)},
      {"an id the registry does not hold", "v0009", lossy, path_from_utf8(lossy)},
  };
  for (const SourceCase& c : cases) {
    VideoItem video;
    video.id = c.id;
    video.path = c.path_text;
    EXPECT_EQ(source_file(state_, video).native(), c.expected.native()) << c.what;
  }
  // A poisoned registry knows no file: the text's file is opened.
  testing::poison(*registry_);
  VideoItem video;
  video.id = "v0001";
  video.path = lossy;
  EXPECT_EQ(source_file(state_, video).native(), path_from_utf8(lossy).native());
}

// register_media still returns the URL although insert records nothing. Every later lookup fails
// with kPoisoned rather than kNotFound, even for v0001, which was inserted before the poisoning.
TEST_F(AppStateTest, PoisonedRegistryStillGivesTheUrlAndRecordsNothing) {
  EXPECT_TRUE(registry_->insert("v0001", "/a.mp4"));
  testing::poison(*registry_);
  EXPECT_EQ(register_media(state_, "v0002", "/b.mp4"), "http://127.0.0.1:43210/video/v0002");
  EXPECT_EQ(register_media(state_, "v0001", "/replaced.mp4"), "http://127.0.0.1:43210/video/v0001");
  EXPECT_FALSE(registry_->insert("v0003", "/c.mp4"));
  EXPECT_FALSE(registry_->clear());
  EXPECT_FALSE(registry_->replace_all({{"v0001", "/new.mp4"}}));
  EXPECT_EQ(error_kind_of(registry_->lookup("v0001")), ErrorKind::kPoisoned);
  EXPECT_EQ(error_kind_of(registry_->lookup("v0002")), ErrorKind::kPoisoned);
}

// A second handle, like the media server's, reads the same map because the registry is shared
// rather than copied into the state.
TEST_F(AppStateTest, OtherHandlesSeeTheSameRegistry) {
  std::shared_ptr<MediaRegistry> server_handle = state_.media_registry;
  register_media(state_, "v0001", "/a.mp4");
  EXPECT_EQ(server_handle->lookup("v0001").value_or(""), "/a.mp4");
}

// Four threads register 800 distinct ids (t*200+i), so no two writes share an id; the jthreads
// join at the closing brace before the final checks.
TEST_F(AppStateTest, RegistrationsFromManyThreads) {
  constexpr int kThreads = 4;
  constexpr int kPerThread = 200;
  {
    std::vector<std::jthread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([this, t] {
        for (int i = 0; i < kPerThread; ++i) {
          std::string id = "v" + std::to_string(t * kPerThread + i);
          EXPECT_EQ(register_media(state_, id, "/" + id), stream_url(state_, id));
          EXPECT_TRUE(registry_->lookup(id)) << id;
        }
      });
    }
  }
  // Every id must still map to its own path, so no concurrent insert was lost or overwritten.
  for (int n = 0; n < kThreads * kPerThread; ++n) {
    std::string id = "v" + std::to_string(n);
    EXPECT_EQ(registry_->lookup(id).value_or(""), "/" + id);
  }
}

}  // namespace
}  // namespace vidora
