/*
 * Moves a file into the backups folder under a time-stamped name, by a rename or, across file
 * systems, by a copy followed by a removal.
 */
#include "install/player_backups.h"

#include <cerrno>
#include <ctime>
#include <string>
#include <system_error>

#include "core/paths.h"

namespace pallax {

namespace fs = std::filesystem;

namespace {

std::string TimeStamp() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[32];
  std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
  return text;
}

}  // namespace

Result<fs::path> MoveIntoBackups(const fs::path& dataDir, const fs::path& file) {
  const fs::path folder = dataDir / kBackupsFolder;
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return MakeError("Cannot create " + PathText(folder) + ": " + ec.message());
  const std::string stem = file.stem().string() + "-" + TimeStamp();
  const std::string extension = file.extension().string();
  fs::path target = folder / (stem + extension);
  // Numbering starts at 2, so a second backup of a file within one second ends in "-2" before its
  // extension. A link whose target is gone also counts as a taken name.
  for (int n = 2; fs::exists(fs::symlink_status(target, ec)); ++n) {
    target = folder / (stem + "-" + std::to_string(n) + extension);
  }
  fs::rename(file, target, ec);
  if (!ec) return target;
  // A rename cannot cross file systems; just this error leads to the copy below.
  if (ec != std::errc::cross_device_link) {
    return MakeError("Cannot move " + PathText(file) + " to " + PathText(target) + ": " + ec.message());
  }
  fs::copy_file(file, target, fs::copy_options::none, ec);
  if (!ec) fs::remove(file, ec);
  if (ec) {
    // A separate code keeps the cause in ec for the message. Removing the copy also covers a
    // source that could not be removed, so the file does not end up in both places.
    std::error_code ignored;
    fs::remove(target, ignored);
    return MakeError("Cannot move " + PathText(file) + " to " + PathText(target) + ": " + ec.message());
  }
  return target;
}

}  // namespace pallax
