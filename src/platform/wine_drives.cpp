/*
 * Maps a drive letter to its entry in the game's Wine prefix, using WinePrefixHolding to find the
 * prefix.
 */
#include "platform/wine_drives.h"

#include <cctype>
#include <string>
#include <system_error>

#include "platform/program_start.h"

namespace pallax::platform {

std::optional<std::filesystem::path> WindowsDriveFolder(const std::filesystem::path& gameDir, char letter) {
  if (!std::isalpha(static_cast<unsigned char>(letter))) return std::nullopt;
  const std::optional<std::filesystem::path> prefix = WinePrefixHolding(gameDir);
  if (!prefix) return std::nullopt;
  const char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(letter)));
  // Wine writes the entries in lower case.
  const std::filesystem::path drive = *prefix / "dosdevices" / (std::string(1, lower) + ":");
  std::error_code ec;
  // Follows the link, so a dangling entry counts as missing; the path returned is still the
  // dosdevices entry, not the link's target.
  if (!std::filesystem::is_directory(drive, ec)) return std::nullopt;
  return drive;
}

}  // namespace pallax::platform
