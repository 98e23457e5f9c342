// Copying a mod's package (DataDir\Files\<id>\) into the game folder, planned
// before anything is written. The install run and the database update's
// refresh both copy through here.
//
// Any thread. A copy is whole or not at all: every file is first written
// beside its target under a temporary name, and only when all are written are
// they renamed over their targets, each file they replace moved aside first.
// A failure (a full disk, a folder in the way) takes the game folder back to
// how it was: the copied files and the folders the copy made go, the files it
// replaced come back.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/result.h"

namespace pallax {

namespace fs = std::filesystem;

// Every file of a package lies below its mods\ or res_mods\ folder (the
// archive check holds each mod archive to this), and whatever changes or
// deletes a mod's files in the game keeps to the same rule. rel, a relative
// path from data (either separator), names such a file when its first name
// is "mods" or "res_mods" in any letter case and at least one name follows.
// Fails otherwise, naming the rule, and with JoinUnderRoot's refusals of a
// path that would leave its root.
enum PackagePathErrorCode { kPathOutsidePackageFolders = 100 };
Status CheckPackageFilePath(std::string_view rel);

// Every file below package with its target below gameDir (found without
// regard to case). Fails, naming the path, when a file or a line of the file
// list record would leave the game folder, or when a file of the package lies
// outside its mods\ and res_mods\ folders (CheckPackageFilePath). Links inside the package are not
// followed, and the program's temporary files (IsTemporaryFileName: a cut-off
// download, an unpack or a copy in progress) are never part of it.
struct PackageCopyPlan {
  std::vector<std::pair<fs::path, fs::path>> files;  // (source, target)
};
Result<PackageCopyPlan> PlanPackageCopy(const fs::path& package, const fs::path& gameDir,
                                        const std::vector<std::string>& fileListRecord);
// Copies the planned files, creating folders and replacing files, whole or
// not at all (above); progress(done, total) after every file written.
Status CopyPackage(const PackageCopyPlan& plan, const std::function<void(std::size_t, std::size_t)>& progress);

}  // namespace pallax
