#include "catalogue/xvm_restore.h"

#include <system_error>

#include "catalogue/mirror.h"
#include "core/paths.h"

namespace pallax {

namespace {
constexpr const char* kGameXvmFolder = "res_mods\\configs\\xvm";
}

Status BackupXvmConfig(AppContext& ctx, const fs::path& gameDir) {
  if (gameDir.empty()) return {};
  auto source = JoinUnderRootNoCase(gameDir, kGameXvmFolder);
  std::error_code ec;
  if (!source.ok() || !fs::is_directory(*source, ec)) return {};
  const fs::path backup = ctx.state.DataDir / kXvmBackupFolder;
  fs::create_directories(backup, ec);
  if (ec) return MakeError("Cannot create " + PathText(backup) + ": " + ec.message());
  return CopyTreeUnderRoot(*source, ctx.state.DataDir, kXvmBackupFolder, false);
}

Status XvmBack(AppContext& ctx, CatalogueHost& host) {
  fs::path gameDir, dataDir;
  host.RunOnUiThread([&] {
    gameDir = host.GameDirField().value_or(ctx.state.GameDir);
    dataDir = ctx.state.DataDir;
  });
  Status result;
  const fs::path backup = dataDir / kXvmBackupFolder;
  std::error_code ec;
  if (fs::is_directory(backup, ec)) {
    if (gameDir.empty()) {
      result = MakeError("no game folder");
    } else if (auto target = JoinUnderRootNoCase(gameDir, kGameXvmFolder); !target.ok()) {
      result = target.error();
    } else {
      fs::create_directories(*target, ec);
      result = ec ? Status(MakeError("Cannot create " + PathText(*target) + ": " + ec.message()))
                  : CopyTreeUnderRoot(backup, gameDir, kGameXvmFolder, true);
    }
    if (!result.ok()) ctx.log.AddLogLine("ERROR: Restore XVM config: " + result.error().message);
  }
  host.SetInstallModsEnabled(true);
  return result;
}

std::thread StartXvmBack(AppContext& ctx, CatalogueHost& host) {
  return std::thread([&ctx, &host] { (void)XvmBack(ctx, host); });
}

}  // namespace pallax
