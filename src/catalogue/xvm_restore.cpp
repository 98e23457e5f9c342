/*
 * Copies the XVM configuration tree one way or the other between the game folder and DataDir;
 * every path is resolved first, and CopyTreeUnderRoot then does the copying, its last argument
 * false for backup and true for restore.
 */
#include "catalogue/xvm_restore.h"

#include <system_error>

#include "catalogue/mirror.h"
#include "core/paths.h"

namespace pallax {

Status BackupXvmConfig(AppContext& ctx, const fs::path& gameDir) {
  if (gameDir.empty()) return {};
  auto source = JoinUnderRootNoCase(gameDir, kGameXvmFolder);
  std::error_code ec;
  // A game folder without an XVM configuration is success with nothing copied, and DataDir stays
  // untouched.
  if (!source.ok() || !fs::is_directory(*source, ec)) return {};
  const fs::path backup = ctx.state.DataDir / kXvmBackupFolder;
  fs::create_directories(backup, ec);
  if (ec) return MakeError("Cannot create " + PathText(backup) + ": " + ec.message());
  return CopyTreeUnderRoot(*source, ctx.state.DataDir, kXvmBackupFolder, false);
}

Status RestoreXvmBackup(const fs::path& dataDir, const fs::path& gameDir) {
  const fs::path backup = dataDir / kXvmBackupFolder;
  std::error_code ec;
  // Tested before gameDir, so a missing game folder is an error only when there is something to
  // restore.
  if (!fs::is_directory(backup, ec)) return {};
  if (gameDir.empty()) return MakeError("no game folder");
  auto target = JoinUnderRootNoCase(gameDir, kGameXvmFolder);
  if (!target.ok()) return target.error();
  fs::create_directories(*target, ec);
  if (ec) return MakeError("Cannot create " + PathText(*target) + ": " + ec.message());
  return CopyTreeUnderRoot(backup, gameDir, kGameXvmFolder, true);
}

Status XvmBack(AppContext& ctx, CatalogueHost& host) {
  fs::path gameDir, dataDir;
  // The paths are fetched on the UI thread into locals; the copy then runs on the calling thread.
  host.RunOnUiThread([&] {
    gameDir = host.GameDirField().value_or(ctx.state.GameDir);
    dataDir = ctx.state.DataDir;
  });
  const Status result = RestoreXvmBackup(dataDir, gameDir);
  if (!result.ok()) ctx.log.AddLogLine("ERROR: Restore XVM config: " + result.error().message);
  host.SetInstallModsEnabled(true);
  return result;
}

}  // namespace pallax
