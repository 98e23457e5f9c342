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
#include <utility>
#include <vector>

#include "core/result.h"

namespace pallax {

namespace fs = std::filesystem;

// Every file below package with its target below gameDir (found without
// regard to case). Fails, naming the path, when a file or a line of the file
// list record would leave the game folder. Links inside the package are not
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
