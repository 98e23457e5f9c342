#include "core/temp_file.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>
#include <vector>

namespace pallax {

std::string RandomHex() {
  static std::mutex mu;
  static std::mt19937_64 gen{std::random_device{}()};
  std::lock_guard lock(mu);
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(gen()));
  return buf;
}

namespace {

struct Remembered {
  std::mutex mu;
  std::vector<std::string> paths;
};

Remembered& TheRemembered() {
  static Remembered remembered;
  return remembered;
}

bool OnDisk(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// Forgets the paths that are gone; the caller holds the mutex.
void ForgetGone(std::vector<std::string>& paths) {
  std::erase_if(paths, [](const std::string& p) { return !OnDisk(p); });
}

}  // namespace

void RememberTemporaryPath(const std::filesystem::path& path) {
  Remembered& r = TheRemembered();
  std::lock_guard lock(r.mu);
  // Most are renamed or removed soon after: a long run keeps only the
  // ones still there whenever the list has grown large.
  if (r.paths.size() >= 4096) ForgetGone(r.paths);
  r.paths.push_back(path.string());
}

bool TemporaryPathsLeft() {
  Remembered& r = TheRemembered();
  std::lock_guard lock(r.mu);
  ForgetGone(r.paths);
  return !r.paths.empty();
}

Result<TempFile> CreateTempBeside(const std::filesystem::path& target) {
  std::string base = target.filename().string();
  if (base.size() > 200) base.resize(200);  // keeps the temporary name within file name limits
  int lastErrno = 0;
  // A clash with another writer's name only means another try.
  for (int attempt = 0; attempt < 16; ++attempt) {
    TempFile temp;
    temp.path = target.parent_path() / ("." + base + ".part-" + RandomHex());
    // Remembered before it exists: whoever finds it on disk finds it remembered.
    RememberTemporaryPath(temp.path);
    temp.fd = ::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (temp.fd >= 0) return temp;
    lastErrno = errno;
    if (lastErrno != EEXIST) break;
  }
  return MakeError(lastErrno != 0 ? std::strerror(lastErrno) : "unknown error", lastErrno);
}

}  // namespace pallax
