// Taking a mod out of the game and out of the local mirror.
#pragma once

#include <string>

#include "catalogue/mod_update.h"
#include "core/result.h"
#include "session/app_context.h"

namespace pallax {

// Deletes from the game folder every file that INF_FILES\<id>.inf lists, then
// the installed marker INF_ACTIVE\<id>.inf. Without a file list record nothing
// is done (the marker stays too). Listed files that are already gone are
// skipped; a listed path that would leave the game folder is logged and
// skipped; folders that become empty stay. Fails at the first file that exists
// but cannot be deleted (what was deleted stays deleted), and for an id that
// is not a decimal number.
Status ResetModInGame(AppContext& ctx, const std::string& id);
// What a reset did: whether the mod had a file list record, and how many
// game files it deleted.
struct ResetReport {
  bool hadRecord = false;
  int removedFiles = 0;
};
// The same in the folders an operation took at its start; report, when
// given, says what was done (also when it fails part-way).
Status ResetModInGame(AppContext& ctx, const Folders& folders, const std::string& id, ResetReport* report = nullptr);
// The same for ModToReset.
Status ResetModInGame(AppContext& ctx);

// Deletes, each when present and in this order: Files\<id>\ with everything in
// it, ZIP\<id>.zip, INF_INFO\<id>.inf, INF_FILES\<id>.inf, INF_ACTIVE\<id>.inf,
// Files\<id>.opt, Files\<id>.opt2. Pictures and Files\OPT2\ stay. Fails at
// the first item that cannot be deleted, and for an id that is not a decimal number.
// With later, each item leaves its place in one rename and is deleted there
// (an item that cannot be moved is deleted at once, as without).
Status RemoveModFromMirror(AppContext& ctx, const std::string& id);
Status RemoveModFromMirror(AppContext& ctx, const Folders& folders, const std::string& id,
                           DeferredRemoval* later = nullptr);

// The two operations above as the database update uses them.
ModRemoval ModResetSteps();

// "Reset this Mod" (PopupMenu1, ResetthisMod1) on SelectedMod.
inline constexpr const char* kTextNothingSelected = "Nothing selected";
inline constexpr const char* kTextSingleModResetOk = "Single Mod Reset OK";

// What "Reset this Mod" asks of the main window.
class ResetThisModHost {
 public:
  virtual ~ResetThisModHost() = default;
  // True when an entry of the mod list is selected.
  virtual bool ModEntrySelected() = 0;
  // Clears the pictures Image1, Image5, Image4 and Image3.
  virtual void ClearPictures() {}
  // Unchecks the selected entry without the check handling (the pending
  // selection stays as it is) and shows its details again.
  virtual void UncheckSelectedAndShowDetails() {}
};

// Without a selected entry shows "Nothing selected". Otherwise removes the mod
// from the game (ResetModInGame), deletes everything held locally for it,
// pictures included (Files\OPT2\ stays), unchecks the entry, shows its details
// and "Single Mod Reset OK". A file that cannot be deleted ends the operation
// with an error box; what was deleted stays deleted.
//
// id is the mod of the entry the menu was opened on; the mod whose details
// happen to be shown (SelectedMod) may be another one. The overload without
// id works on SelectedMod.
Status ResetThisMod(AppContext& ctx, ResetThisModHost& host, const std::string& id);
Status ResetThisMod(AppContext& ctx, ResetThisModHost& host);

}  // namespace pallax
