#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

#include "platform/file_ops.h"

namespace vidora {
namespace {

// The errors with which a file system says that it lacks a facility.
bool is_unsupported(int code) {
  return code == EINVAL || code == ENOSYS || code == ENOTSUP || code == EOPNOTSUPP || code == EPERM;
}

std::unexpected<SystemError> failure(int code) { return std::unexpected(SystemError{code}); }

// A hard link, like the exclusive rename, fails when the target exists.
std::expected<void, SystemError> link_then_unlink(const char* from, const char* to) {
  if (::link(from, to) != 0) return failure(errno);
  ::unlink(from);
  return {};
}

// For file systems without hard links (FAT on memory cards): reserve the name
// exclusively, then rename over the reservation, which is then our own file.
std::expected<void, SystemError> reserve_then_rename(const char* from, const char* to) {
  int fd = ::open(to, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return failure(errno);
  ::close(fd);
  if (std::rename(from, to) != 0) {
    int code = errno;
    ::unlink(to);
    return failure(code);
  }
  return {};
}

}  // namespace

std::expected<void, SystemError> rename_no_replace(const std::filesystem::path& from,
                                                   const std::filesystem::path& to) {
#if defined(__linux__)
  if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return {};
  if (!is_unsupported(errno)) return failure(errno);
#endif
  auto linked = link_then_unlink(from.c_str(), to.c_str());
  if (linked || !is_unsupported(linked.error().code)) return linked;
  return reserve_then_rename(from.c_str(), to.c_str());
}

std::expected<void, SystemError> create_new_file(const std::filesystem::path& path) {
  int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return failure(errno);
  ::close(fd);
  return {};
}

bool is_already_exists(const SystemError& error) { return error.code == EEXIST; }

// The claim is an flock on the open file: it belongs to the open file
// description, so two claims conflict also inside one process, and the system
// drops it when the process ends, so a file left by a crash holds no claim.
struct FileClaim::Impl {
  int fd = -1;
  ~Impl() {
    if (fd >= 0) ::close(fd);
  }
};

FileClaim::FileClaim(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FileClaim::FileClaim(FileClaim&&) noexcept = default;
FileClaim& FileClaim::operator=(FileClaim&&) noexcept = default;
FileClaim::~FileClaim() = default;

std::expected<std::optional<FileClaim>, SystemError> FileClaim::try_claim(
    const std::filesystem::path& path) {
  // A holder removes the file before it lets the claim go, so the file that we
  // locked may have lost its name meanwhile; then start again with the new one.
  constexpr int kAttempts = 8;
  for (int attempt = 0; attempt < kAttempts; ++attempt) {
    auto impl = std::make_unique<Impl>();
    impl->fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0666);
    if (impl->fd < 0) return failure(errno);
    if (::flock(impl->fd, LOCK_EX | LOCK_NB) != 0) {
      if (errno == EWOULDBLOCK) return std::optional<FileClaim>();
      // A file system without locks: nobody can claim there, so the name is ours
      // as far as claims go.
      return std::optional<FileClaim>(FileClaim(std::move(impl)));
    }
    struct stat held {};
    struct stat named {};
    if (::fstat(impl->fd, &held) != 0) return failure(errno);
    if (::stat(path.c_str(), &named) == 0 && named.st_dev == held.st_dev &&
        named.st_ino == held.st_ino) {
      return std::optional<FileClaim>(FileClaim(std::move(impl)));
    }
  }
  return std::optional<FileClaim>();
}

}  // namespace vidora
