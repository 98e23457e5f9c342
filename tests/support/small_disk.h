// A small disk for tests of what a full disk does: a tmpfs of a few hundred
// kilobytes mounted on an empty folder, unmounted when the object goes away.
//
//   auto disk = SmallDisk::Mount(tmp / "game", 256 * 1024);
//   if (!disk) GTEST_SKIP() << SmallDisk::WhyNot();
//
// Mounting needs root (or CAP_SYS_ADMIN); elsewhere Mount gives nullopt and
// the test is skipped with the system's reason.
#pragma once

#include <sys/mount.h>

#include <cerrno>
#include <cstddef>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>

namespace pallax::test {

class SmallDisk {
 public:
  // Mounts a tmpfs of `bytes` on folder (created when missing; anything in it
  // is hidden while the disk is mounted).
  static std::unique_ptr<SmallDisk> Mount(const std::filesystem::path& folder, std::size_t bytes) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    const std::string options = "size=" + std::to_string(bytes) + ",mode=0755";
    if (::mount("tmpfs", folder.c_str(), "tmpfs", MS_NOSUID | MS_NODEV, options.c_str()) != 0) {
      LastError() = "cannot mount a small tmpfs here (" + std::string(std::strerror(errno)) + ")";
      return nullptr;
    }
    return std::unique_ptr<SmallDisk>(new SmallDisk(folder));
  }
  static const std::string& WhyNot() { return LastError(); }

  ~SmallDisk() {
    if (::umount(folder_.c_str()) != 0) ::umount2(folder_.c_str(), MNT_DETACH);
  }
  SmallDisk(const SmallDisk&) = delete;
  SmallDisk& operator=(const SmallDisk&) = delete;

  const std::filesystem::path& folder() const { return folder_; }

 private:
  explicit SmallDisk(std::filesystem::path folder) : folder_(std::move(folder)) {}
  static std::string& LastError() {
    static std::string text;
    return text;
  }

  std::filesystem::path folder_;
};

}  // namespace pallax::test
