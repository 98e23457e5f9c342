// Taking a mod out of the game and out of the local mirror.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>

#include "catalogue/mirror.h"
#include "catalogue/mod_update.h"
#include "core/paths.h"
#include "core/result.h"
#include "session/app_context.h"

namespace pallax {

// Which game files a mod may take away. A record or an option file from the
// server may name any path; removal (ResetModInGame) and the file options
// (ApplyFileOptions) delete a game file only when it is the mod's own:
//  - the mod is installed (its marker INF_ACTIVE\<id>.inf is there): a mod
//    that is not installed has nothing in the game;
//  - the path lies below mods\ or res_mods\ (CheckPackageFilePath);
//  - the mod's package Files\<id>\ holds a file at that path (in any letter
//    case), so the mod put it there; and
//  - no other installed mod names it in its file list record or its marker:
//    a file several mods use stays while one of them is installed.
// Serves one operation on one thread; the other mods' records are read once,
// when a path first passes the other tests.
class OwnGameFiles {
 public:
  enum class Verdict { kOwn, kNotInstalled, kOutsidePackageFolders, kNotInPackage, kUsedByAnotherMod };
  OwnGameFiles(const Folders& folders, const ModPaths& mod);
  ~OwnGameFiles();
  OwnGameFiles(const OwnGameFiles&) = delete;
  OwnGameFiles& operator=(const OwnGameFiles&) = delete;

  bool installed() const { return installed_; }
  // The verdict on rel (a path relative to the game folder, as records write
  // it). Fails when another installed mod's record cannot be read: whether
  // the file is shared is then unknown.
  Result<Verdict> Judge(std::string_view rel);
  // For kUsedByAnotherMod: the id of a mod that names the last judged path.
  const std::string& otherMod() const { return otherMod_; }
  // Why a verdict keeps the file, for log lines.
  static std::string Reason(Verdict v, const std::string& otherMod);

 private:
  Status ReadOtherRecords();

  Folders folders_;
  std::string id_;
  bool installed_ = false;
  std::unique_ptr<PathJoiner> package_;
  bool othersRead_ = false;
  std::unordered_map<std::string, std::string> usedByOthers_;  // folded path -> a mod naming it
  std::string otherMod_;
};

// Deletes from the game folder the files INF_FILES\<id>.inf lists that are
// the mod's own (OwnGameFiles), then the installed marker INF_ACTIVE\<id>.inf.
// Without a file list record nothing is done (the marker stays too); a mod
// that is not installed keeps every game file. A listed file that is not the
// mod's own stays and is logged (a file another installed mod uses only in
// the extended log); listed files that are already gone are skipped; a listed
// path that would leave the game folder is logged and skipped; folders that
// become empty stay. Every listed file is judged before the first is deleted:
// a record of another installed mod that cannot be read fails the reset with
// nothing deleted. Fails at the first file that exists but cannot be deleted
// (what was deleted stays deleted), and for an id that is not a decimal number.
Status ResetModInGame(AppContext& ctx, const std::string& id);
// What a reset did: whether the mod had a file list record and was
// installed, how many game files it deleted, and how many listed files that
// are in the game it left there because they are not the mod's own.
struct ResetReport {
  bool hadRecord = false;
  bool installed = false;
  int removedFiles = 0;
  int keptFiles = 0;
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
