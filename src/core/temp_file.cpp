#include "core/temp_file.h"

#include <fcntl.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <random>
#include <string>

namespace pallax {

std::string RandomHex() {
  static std::mutex mu;
  static std::mt19937_64 gen{std::random_device{}()};
  std::lock_guard lock(mu);
  char buf[17];
  std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(gen()));
  return buf;
}

Result<TempFile> CreateTempBeside(const std::filesystem::path& target) {
  std::string base = target.filename().string();
  if (base.size() > 200) base.resize(200);  // keeps the temporary name within file name limits
  int lastErrno = 0;
  // A clash with another writer's name only means another try.
  for (int attempt = 0; attempt < 16; ++attempt) {
    TempFile temp;
    temp.path = target.parent_path() / ("." + base + ".part-" + RandomHex());
    temp.fd = ::open(temp.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (temp.fd >= 0) return temp;
    lastErrno = errno;
    if (lastErrno != EEXIST) break;
  }
  return MakeError(lastErrno != 0 ? std::strerror(lastErrno) : "unknown error", lastErrno);
}

}  // namespace pallax
