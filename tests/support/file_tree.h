// Text and folder snapshots for tests: Lines() builds a CR LF text file's
// bytes, Tree() takes a whole folder's state so a test can compare before and
// after.
#pragma once

#include <algorithm>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace pallax::test {

// Each line followed by CR LF.
inline std::string Lines(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

// Every file, folder and link below root ('/' separated; folders end in '/',
// links read "-> <target>") with file contents; folders in skip are left out.
inline std::map<std::string, std::string> Tree(const std::filesystem::path& root,
                                               const std::vector<std::filesystem::path>& skip = {}) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> tree;
  std::error_code ec;
  if (!fs::exists(root, ec)) return tree;
  for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
    if (std::find(skip.begin(), skip.end(), it->path()) != skip.end()) {
      it.disable_recursion_pending();
      continue;
    }
    const std::string rel = it->path().lexically_relative(root).generic_string();
    if (it->is_symlink()) {
      tree[rel] = "-> " + fs::read_symlink(it->path()).string();
    } else if (it->is_directory()) {
      tree[rel + "/"] = "";
    } else {
      tree[rel] = ReadFileBytes(it->path());
    }
  }
  return tree;
}

}  // namespace pallax::test
