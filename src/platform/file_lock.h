// An exclusive lock on a file that marks a folder as in use by one program.
//
// The lock belongs to the open file: the system releases it when the lock
// object goes away or the process ends in any way (a crash included), so a
// lock is never left behind. A second lock on the same file, from another
// process or from another lock object of this one, is refused at once.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "core/result.h"

namespace pallax::platform {

enum FileLockErrorCode { kLockHeld = 1, kLockFileError };

class FileLock {
 public:
  FileLock() = default;
  ~FileLock();
  FileLock(FileLock&& other) noexcept;
  FileLock& operator=(FileLock&& other) noexcept;
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;

  bool held() const { return fd_ >= 0; }

  // The locked file's text (its first 256 bytes), and a new text for it
  // (false when it could not be written; empty when the lock is not held).
  std::string Contents() const;
  bool SetContents(std::string_view text);

 private:
  friend Result<FileLock> LockFile(const std::filesystem::path& path);
  explicit FileLock(int fd) : fd_(fd) {}
  int fd_ = -1;
};

// Creates the file when missing and locks it. kLockHeld when someone holds
// it already; kLockFileError when the file cannot be opened.
Result<FileLock> LockFile(const std::filesystem::path& path);

}  // namespace pallax::platform
