#include "platform/file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

namespace pallax::platform {

FileLock::~FileLock() {
  if (fd_ >= 0) ::close(fd_);  // closing the file releases the lock
}

FileLock::FileLock(FileLock&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}

FileLock& FileLock::operator=(FileLock&& other) noexcept {
  if (this != &other) {
    if (fd_ >= 0) ::close(fd_);
    fd_ = std::exchange(other.fd_, -1);
  }
  return *this;
}

std::string FileLock::Contents() const {
  if (fd_ < 0) return {};
  char buf[256];
  const ssize_t n = ::pread(fd_, buf, sizeof buf, 0);
  return n > 0 ? std::string(buf, static_cast<std::size_t>(n)) : std::string();
}

bool FileLock::SetContents(std::string_view text) {
  if (fd_ < 0 || ::ftruncate(fd_, 0) != 0) return false;
  if (text.empty()) return true;
  return ::pwrite(fd_, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

Result<FileLock> LockFile(const std::filesystem::path& path) {
  // flock locks belong to the open file description: a second open of the
  // same file conflicts even within one process, and nothing survives the
  // process. Not inherited by programs this process starts.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) return MakeError("Cannot open " + path.string() + ": " + std::strerror(errno), kLockFileError);
  if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
    const int err = errno;
    ::close(fd);
    if (err == EWOULDBLOCK) return MakeError(path.string() + " is locked", kLockHeld);
    return MakeError("Cannot lock " + path.string() + ": " + std::strerror(err), kLockFileError);
  }
  return FileLock(fd);
}

}  // namespace pallax::platform
