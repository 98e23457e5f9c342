// The XVM configuration backup DataDir\XVMconfigREINSTALL: made from the
// game's res_mods\configs\xvm folder when the server settings are applied, and
// copied back by the thread xvmback at the end of the database update and by
// the install run. Called on worker threads; a failed copy may leave part of
// the backup copied.
#pragma once

#include <filesystem>

#include "catalogue/catalogue_host.h"
#include "core/result.h"
#include "session/app_context.h"

namespace pallax {

// The backup in DataDir, and the game's XVM configuration folder it mirrors
// (relative to the game folder, in data notation).
inline constexpr const char* kXvmBackupFolder = "XVMconfigREINSTALL";
inline constexpr const char* kGameXvmFolder = "res_mods\\configs\\xvm";

// When gameDir\res_mods\configs\xvm exists: creates DataDir\XVMconfigREINSTALL
// and copies that folder's whole content into it, replacing files.
Status BackupXvmConfig(AppContext& ctx, const std::filesystem::path& gameDir);

// When dataDir\XVMconfigREINSTALL exists: copies its tree over gameDir's
// res_mods\configs\xvm folder (created when missing), replacing files. No
// backup is success; a backup without a game folder is an error.
Status RestoreXvmBackup(const std::filesystem::path& dataDir, const std::filesystem::path& gameDir);

// Thread xvmback: when the backup exists, copies its tree over the game's
// res_mods\configs\xvm folder (the game folder of the settings dialog's field),
// replacing files; then enables "Install Mods". A failed copy is logged
// ("ERROR: Restore XVM config: " + reason) and Install is enabled all the same.
Status XvmBack(AppContext& ctx, CatalogueHost& host);

}  // namespace pallax
