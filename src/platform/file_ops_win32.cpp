#include <windows.h>

#include "platform/file_ops.h"

namespace vidora {
namespace {

// The claim locks one byte far beyond any video's end: Windows locks are
// mandatory for the range they cover, and ffmpeg must stay free to write the
// file while it is claimed.
constexpr DWORD kClaimOffsetHigh = 0x7FFFFFFF;

std::unexpected<SystemError> last_failure() {
  return std::unexpected(SystemError{static_cast<int>(::GetLastError())});
}

}  // namespace

std::expected<void, SystemError> rename_no_replace(const std::filesystem::path& from,
                                                   const std::filesystem::path& to) {
  // Without MOVEFILE_REPLACE_EXISTING the move fails when the target exists.
  if (::MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_WRITE_THROUGH) == 0) return last_failure();
  return {};
}

std::expected<void, SystemError> create_new_file(const std::filesystem::path& path) {
  HANDLE file = ::CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return last_failure();
  ::CloseHandle(file);
  return {};
}

bool is_already_exists(const SystemError& error) {
  const auto code = static_cast<DWORD>(error.code);
  return code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS;
}

struct FileClaim::Impl {
  HANDLE handle = INVALID_HANDLE_VALUE;
  ~Impl() {
    if (handle != INVALID_HANDLE_VALUE) ::CloseHandle(handle);
  }
};

FileClaim::FileClaim(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
FileClaim::FileClaim(FileClaim&&) noexcept = default;
FileClaim& FileClaim::operator=(FileClaim&&) noexcept = default;
FileClaim::~FileClaim() = default;

std::expected<std::optional<FileClaim>, SystemError> FileClaim::try_claim(
    const std::filesystem::path& path) {
  auto impl = std::make_unique<Impl>();
  // Full sharing, so that ffmpeg can write the file and the holder can rename
  // or delete it while the handle is open. A name that is being deleted cannot
  // be opened again until its last handle closes, so the handle always refers
  // to the file that carries the name.
  impl->handle = ::CreateFileW(path.c_str(), GENERIC_READ,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (impl->handle == INVALID_HANDLE_VALUE) return last_failure();
  OVERLAPPED range{};
  range.OffsetHigh = kClaimOffsetHigh;
  if (::LockFileEx(impl->handle, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0,
                   &range) == 0) {
    if (::GetLastError() == ERROR_LOCK_VIOLATION) return std::optional<FileClaim>();
    return last_failure();
  }
  return std::optional<FileClaim>(FileClaim(std::move(impl)));
}

}  // namespace vidora
