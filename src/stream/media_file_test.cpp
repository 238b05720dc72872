/*
 * Tests opening a file and streaming it through a real connection pair. copy_through_socket drains
 * the client on a second thread while the copy writes to the server end, then closes the server
 * end so the reader finishes and can be joined.
 */
#include "stream/media_file.h"

#include <gtest/gtest.h>

#include <string>
#include <thread>

#include "running_media_server.h"
#include "test_support.h"

namespace vidora {
namespace {

using testing::connected_pair;
using testing::patterned_content;
using testing::read_until_closed;

TEST(OpenMediaFile, ReadsTheLengthAndStartsAtTheFirstByte) {
  testing::TempDir dir;
  testing::write_file(dir / "clip.mp4", "0123456789");
  // The file holds ten ASCII digits, so the length is 10 and the first byte read is '0'.
  Expected<MediaFile> file = open_media_file(dir / "clip.mp4");
  ASSERT_TRUE(file) << file.error().message;
  EXPECT_EQ(file->length, 10u);
  char first = 0;
  file->stream.get(first);
  EXPECT_EQ(first, '0');
}

TEST(OpenMediaFile, RefusesWhatIsNotARegularFile) {
  testing::TempDir dir;
  std::filesystem::create_directory(dir / "folder.mp4");
  // Both a folder and a missing path fail before any stream is opened.
  EXPECT_FALSE(open_media_file(dir / "folder.mp4"));
  EXPECT_FALSE(open_media_file(dir / "missing.mp4"));
}

// Copies from `file` through a real connection and returns what arrived.
struct CopyResult {
  Expected<void> copied;
  std::string received;
};

CopyResult copy_through_socket(std::istream& file, std::uint64_t byte_count) {
  auto [client, server] = connected_pair();
  std::string received;
  // The reader runs concurrently so that writes larger than the socket's buffers are drained
  // instead of blocking the copy.
  std::thread reader([&client, &received] { received = read_until_closed(client); });
  Expected<void> copied = copy_file_range_to_socket(file, server, byte_count);
  server = TcpStream();  // closing ends the reader
  reader.join();
  return {std::move(copied), std::move(received)};
}

struct CopyCase {
  std::size_t file_size;
  std::uint64_t start;
  std::uint64_t byte_count;
  std::size_t expected_size;  // what is sent: the file may end first
};

TEST(CopyFileRangeToSocket, SendsTheAskedBytesOrUpToTheEnd) {
  // With one read of at most a buffer per step, {1000, 900, 5000, 100} asks for 5000 bytes, gets
  // the last 100, and ends on the short read with success.
  const std::vector<CopyCase> cases = {
      {1000, 0, 1000, 1000},
      {1000, 100, 100, 100},
      {1000, 0, 0, 0},
      // More than one buffer, and a count that is not a multiple of it.
      {3 * kCopyBufferBytes + 17, 5, 2 * kCopyBufferBytes + 3, 2 * kCopyBufferBytes + 3},
      {kCopyBufferBytes, 0, kCopyBufferBytes, kCopyBufferBytes},
      // The file is shorter than announced: what exists is sent, and that
      // is a success.
      {1000, 900, 5000, 100},
      {2 * kCopyBufferBytes + 1, 0, 3 * kCopyBufferBytes, 2 * kCopyBufferBytes + 1},
      {0, 0, 10, 0},
  };
  testing::TempDir dir;
  for (const CopyCase& c : cases) {
    const std::string content = patterned_content(c.file_size);
    testing::write_file(dir / "clip.mp4", content);
    std::ifstream file(dir / "clip.mp4", std::ios::binary);
    // The copy starts from the stream's current position, so the start is set by seeking first.
    file.seekg(static_cast<std::streamoff>(c.start));
    CopyResult result = copy_through_socket(file, c.byte_count);
    SCOPED_TRACE(::testing::Message()
                 << "size " << c.file_size << ", start " << c.start << ", count " << c.byte_count);
    EXPECT_TRUE(result.copied) << result.copied.error().message;
    EXPECT_EQ(result.received, content.substr(c.start, c.expected_size));
  }
}

TEST(CopyFileRangeToSocket, ReturnsTheReadError) {
#ifdef _WIN32
  GTEST_SKIP() << "Windows opens no folder as a stream, the way this test makes a read fail";
#endif
  testing::TempDir dir;
  // A folder opens as a stream here, but reading it fails.
  std::ifstream folder(dir.path(), std::ios::binary);
  ASSERT_TRUE(folder.is_open());
  CopyResult result = copy_through_socket(folder, 100);
  EXPECT_FALSE(result.copied);
  // The expected empty reply means the failing read produced no bytes to send.
  EXPECT_EQ(result.received, "");
}

TEST(CopyFileRangeToSocket, ReturnsTheWriteErrorWhenThePeerIsGone) {
  testing::TempDir dir;
  const std::size_t size = 64 * kCopyBufferBytes;
  testing::write_file(dir / "clip.mp4", patterned_content(size));
  std::ifstream file(dir / "clip.mp4", std::ios::binary);
  auto [client, server] = connected_pair();
  // The client end is closed before any byte is written, so the copy of 64 buffers is expected to
  // hit a write error.
  client = TcpStream();
  EXPECT_FALSE(copy_file_range_to_socket(file, server, size));
}

}  // namespace
}  // namespace vidora
