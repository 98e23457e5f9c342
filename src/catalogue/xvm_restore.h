// The XVM configuration backup DataDir\XVMconfigREINSTALL: made from the
// game's res_mods\configs\xvm folder when the server settings are applied, and
// copied back by the thread xvmback at the end of the database update.
#pragma once

#include <filesystem>
#include <thread>

#include "catalogue/catalogue_host.h"
#include "core/result.h"
#include "session/app_context.h"

namespace pallax {

inline constexpr const char* kXvmBackupFolder = "XVMconfigREINSTALL";

// When gameDir\res_mods\configs\xvm exists: creates DataDir\XVMconfigREINSTALL
// and copies that folder's whole content into it, replacing files.
Status BackupXvmConfig(AppContext& ctx, const std::filesystem::path& gameDir);

// Thread xvmback: when the backup exists, copies its tree over the game's
// res_mods\configs\xvm folder (the game folder of the settings dialog's field),
// replacing files; then enables "Install Mods". A failed copy is logged
// ("ERROR: Restore XVM config: " + reason) and Install is enabled all the same.
Status XvmBack(AppContext& ctx, CatalogueHost& host);
std::thread StartXvmBack(AppContext& ctx, CatalogueHost& host);

}  // namespace pallax
