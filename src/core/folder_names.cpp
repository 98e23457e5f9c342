/*
 * Lists a folder in one pass and removes folder trees on top of that listing. RemoveTree collects
 * the names and types from ForEachFolderName, then unlinks the entries or recurses into them, and
 * removes the emptied folder last. Failures do not stop the removal.
 */
#include "core/folder_names.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <utility>
#include <vector>

namespace pallax {

bool ForEachFolderName(const std::filesystem::path& folder,
                       const std::function<void(std::string_view name, std::filesystem::file_type type)>& visit) {
  using std::filesystem::file_type;
  DIR* dir = ::opendir(folder.c_str());
  if (dir == nullptr) return false;
  errno = 0;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name != "." && name != "..") {
      file_type type = file_type::none;
      switch (entry->d_type) {
        case DT_REG:
          type = file_type::regular;
          break;
        case DT_DIR:
          type = file_type::directory;
          break;
        case DT_LNK:
          type = file_type::symlink;
          break;
        default:
          break;
      }
      visit(name, type);
    }
    // readdir returns null both at the end and on an error, and only errno tells them apart. It is
    // cleared after visit, which may have changed it.
    errno = 0;
  }
  // Read before closedir, which may change errno.
  const bool complete = errno == 0;
  ::closedir(dir);
  return complete;
}

void RemoveTree(const std::filesystem::path& folder, std::error_code& ec) {
  namespace fs = std::filesystem;
  ec.clear();
  auto note = [&ec](int err) {
    // Keeps the first failure only. ENOENT is passed over because something already gone needs no
    // removal.
    if (!ec && err != ENOENT) ec = std::error_code(err, std::generic_category());
  };
  struct stat info {};
  if (::lstat(folder.c_str(), &info) != 0) {
    note(errno);
    return;
  }
  if (!S_ISDIR(info.st_mode)) {
    if (::unlink(folder.c_str()) != 0) note(errno);
    return;
  }
  // Names are gathered first, so the folder is not changed while it is read and its handle is
  // closed before the recursion.
  std::vector<std::pair<std::string, fs::file_type>> entries;
  const bool listed = ForEachFolderName(
      folder, [&](std::string_view name, fs::file_type type) { entries.emplace_back(std::string(name), type); });
  if (!listed) note(errno != 0 ? errno : EIO);
  for (const auto& [name, told] : entries) {
    const fs::path path = folder / name;
    bool isFolder = told == fs::file_type::directory;
    if (told == fs::file_type::none) {
      struct stat entry {};
      // lstat does not follow links, so a link to a folder is unlinked and its target stays.
      isFolder = ::lstat(path.c_str(), &entry) == 0 && S_ISDIR(entry.st_mode);
    }
    if (isFolder) {
      std::error_code below;
      RemoveTree(path, below);
      if (!ec && below) ec = below;
    } else if (::unlink(path.c_str()) != 0) {
      note(errno);
    }
  }
  if (::rmdir(folder.c_str()) != 0) note(errno);
}

}  // namespace pallax
