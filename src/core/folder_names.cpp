#include "core/folder_names.h"

#include <dirent.h>

#include <cerrno>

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
    errno = 0;
  }
  const bool complete = errno == 0;
  ::closedir(dir);
  return complete;
}

}  // namespace pallax
