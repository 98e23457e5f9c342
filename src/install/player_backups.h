// The data folder's backups: files of the player that an operation takes out
// of the game's way are kept here instead of being deleted.
//
//   DataDir\backups\<name without extension>-<YYYYMMDD-HHMMSS>[-<n>]<extension>
//
// Any thread may call it. A failure leaves the file where it was.
#pragma once

#include <filesystem>

#include "core/result.h"

namespace pallax {

inline constexpr const char* kBackupsFolder = "backups";

// Moves file into DataDir\backups under a name that no earlier backup uses
// (a rename, or a copy and a removal when the two lie on different file
// systems) and returns where it went. A copy that fails is removed again.
Result<std::filesystem::path> MoveIntoBackups(const std::filesystem::path& dataDir, const std::filesystem::path& file);

}  // namespace pallax
