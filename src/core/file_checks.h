// Questions about what is at a path, asked without exceptions: an error while
// asking (no permission, a broken link, a name too long) counts as "no". Any
// thread may call them; they change nothing.
#pragma once

#include <filesystem>

namespace pallax {

// A regular file, or a link to one.
inline bool IsFile(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec);
}

// Anything at all (links are followed: a broken link is nothing).
inline bool PathExists(const std::filesystem::path& p) {
  std::error_code ec;
  return std::filesystem::exists(p, ec);
}

// Something that is not a folder: a file, a device, a socket, a link to one.
inline bool ExistsAndNotFolder(const std::filesystem::path& p) {
  std::error_code ec;
  const auto status = std::filesystem::status(p, ec);
  return std::filesystem::exists(status) && !std::filesystem::is_directory(status);
}

}  // namespace pallax
