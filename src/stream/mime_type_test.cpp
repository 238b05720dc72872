/*
 * Checks mime_for_extension on absolute and relative paths. The table's extensions map to their
 * types in any letter case, and only the last extension of the final path component counts.
 * Everything else maps to "application/octet-stream", including dot-files, trailing dots or
 * spaces, and bytes that are not valid text.
 */
#include "stream/mime_type.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace vidora {
namespace {

struct MimeCase {
  std::filesystem::path path;
  std::string_view expected;
};

TEST(MimeForExtension, MapsVideoExtensionsInAnyCase) {
  const std::vector<MimeCase> cases = {
      {"/clips/a.mp4", "video/mp4"},
      {"/clips/a.MP4", "video/mp4"},
      {"/clips/a.m4v", "video/mp4"},
      {"/clips/a.M4v", "video/mp4"},
      {"/clips/a.mov", "video/quicktime"},
      {"/clips/a.MoV", "video/quicktime"},
      {"/clips/a.mkv", "video/x-matroska"},
      {"/clips/a.webm", "video/webm"},
      {"/clips/a.WEBM", "video/webm"},
      {"/clips/archive.tar.mp4", "video/mp4"},
      {"/clips.mov/a.mkv", "video/x-matroska"},
      {"relative.mp4", "video/mp4"},
  };
  for (const MimeCase& c : cases) EXPECT_EQ(mime_for_extension(c.path), c.expected) << c.path;
}

// In "/clips/a." the extension is just "." and leaves empty text, and in "/clips.mp4/a" the
// extension belongs to a folder, not to the file.
TEST(MimeForExtension, EverythingElseIsOctetStream) {
  const std::vector<std::filesystem::path> paths = {
      "/clips/a.avi",   "/clips/a.mts", "/clips/a.m2ts",  "/clips/a.MTS",
      "/clips/a",       "/clips/.mp4",  "/clips/a.",      "/clips/a.mp4 ",
      "/clips/a.mp4.x", "/clips.mp4/a", "/clips/a.mpeg4", "/clips/a.\xff",
  };
  for (const auto& path : paths) {
    EXPECT_EQ(mime_for_extension(path), "application/octet-stream") << path;
  }
}

}  // namespace
}  // namespace vidora
