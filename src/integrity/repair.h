// Repair: puts the installed mods' files back as their packages have them.
//
// A verify (integrity/verify.h) finds what is wrong; then, per mod:
//   - a package that is missing or lacks files its record names is fetched
//     again: the archive is downloaded over the main connection and unpacked
//     through the one checked unpack (FetchModIntoMirror), then the mod is
//     verified again against the fresh package;
//   - a missing or changed game file is copied from the package (through a
//     temporary file beside it, renamed over it);
//   - files below res_mods\configs\ and mods\configs\ are left as they are
//     unless configs is set: players and the XVM editor change them on purpose;
//   - after a fetch the package holds the archive's default options, so a
//     changed file of that mod is left too (installing the mod again chooses
//     the options); a missing one is copied.
// Repair never deletes a file of the game folder.
//
// Runs on the calling thread (a worker in the windows); holds the main
// connection only while it fetches. Writes below the game folder and DataDir.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/result.h"
#include "integrity/verify.h"
#include "session/app_context.h"

namespace pallax {

struct RepairRequest {
  fs::path dataDir;
  fs::path gameDir;
  std::vector<std::string> ids;  // empty: every installed mod (ModsToVerify)
  bool configs = false;          // also put back files below res_mods\configs\ and mods\configs\ .
  // (steps done, steps in all): a verify, a fetch or a copy is a step.
  std::function<void(std::size_t, std::size_t)> progress;
};

enum class RepairAction {
  Copied,        // the package's file is in the game again
  KeptConfig,    // a configuration file, left without configs
  KeptOptions,   // changed, left because the package was fetched again
  Failed,        // a copy or a fetch failed (detail says why)
  NotRepairable, // nothing to copy from: the server's archive lacks it, a refused path, an id not installed
};

struct RepairOutcome {
  Finding finding;
  RepairAction action = RepairAction::Failed;
  std::string detail;
};

struct RepairReport {
  VerifyReport verify;                // what was found before the repair
  std::vector<std::string> refetched; // mods whose archive was fetched again
  std::vector<RepairOutcome> outcomes;
  // Nothing failed and nothing was left that cannot be repaired.
  bool ok() const;
};

// Fails only when the verify itself cannot run (no game folder); each file's
// result is in the outcomes.
Result<RepairReport> RepairInstalledMods(AppContext& ctx, const RepairRequest& request);

// "copied", "kept (configuration file)", "kept (package fetched again)", "failed", "cannot repair".
const char* RepairActionText(RepairAction action);
// "<id>: <action>: <rel> (<detail>)".
std::string RepairLine(const RepairOutcome& outcome);

}  // namespace pallax
