#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "core/random_tag.h"
#include "platform/release_install.h"

namespace vidora {
namespace {

// Closes the descriptor it holds; removes the file too unless kept.
class PendingFile {
 public:
  PendingFile(std::filesystem::path path, int fd) : path_(std::move(path)), fd_(fd) {}
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;
  ~PendingFile() {
    if (fd_ >= 0) ::close(fd_);
    if (!kept_) ::unlink(path_.c_str());
  }

  [[nodiscard]] int fd() const { return fd_; }
  /// Closes the file, keeping the system's verdict on its last writes.
  [[nodiscard]] bool close() {
    const int fd = fd_;
    fd_ = -1;
    return ::close(fd) == 0;
  }
  void keep() { kept_ = true; }

 private:
  std::filesystem::path path_;
  int fd_;
  bool kept_ = false;
};

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace

std::expected<ReleaseInstalled, SystemError> install_release(
    const std::filesystem::path& executable, std::string_view release,
    std::string_view /*install_mode*/) {
  // Same folder, so the rename below stays within one file system.
  const std::filesystem::path staged =
      executable.parent_path() /
      ("." + executable.filename().string() + "." + random_tag() + ".update");
  const int fd = ::open(staged.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0700);
  if (fd < 0) return std::unexpected(last_system_error());
  PendingFile file(staged, fd);
  // The new program keeps the old one's permissions, execute bits included.
  struct stat old_program {};
  const mode_t mode = ::stat(executable.c_str(), &old_program) == 0
                          ? (old_program.st_mode & 07777) | S_IXUSR
                          : 0755;
  if (!write_all(file.fd(), release) || ::fchmod(file.fd(), mode) != 0 || ::fsync(file.fd()) != 0 ||
      !file.close()) {
    return std::unexpected(last_system_error());
  }
  if (::rename(staged.c_str(), executable.c_str()) != 0) {
    return std::unexpected(last_system_error());
  }
  file.keep();
  return ReleaseInstalled::kRestartToRun;
}

}  // namespace vidora
