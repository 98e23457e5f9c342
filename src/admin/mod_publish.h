// Publishing a mod: the upload pipeline of "Mods Management" ("Upload") and
// of `pallax-cli admin publish`, one operation for both (and for editing a
// published mod, which loads its template and publishes the same ID again).
//
// Contract of PublishMod:
//
//  1. Nothing is written to the server before everything is built and
//     checked. The form's fields are checked first (the messages of the
//     page), then the server's current files are read fresh (settings, the
//     category lists, the mod list): the category must be one of them, the
//     name must not be taken in that category by another ID, and the ID is
//     settled (below). Then the mod is built in the work tree
//     DataDir\Admin\Upload\ (description record, option files, the file list
//     record after the multi-use check, the archive) and the archive is
//     extracted again with the client's own checked unpack path into a scratch
//     folder and compared file for file with the work tree. Any refusal ends
//     the run with its message; the server is untouched.
//  2. Then the files are written. Setting_Server.txt (the ID count) first,
//     through the safe server write (remote/server_write.h). Then every file
//     of the mod's new version goes up under a temporary name: <id>.inf, the
//     pictures <id>-0.jpg.., <id>.opt, <id>.opt2, <id>.zip. The mod list is
//     read fresh: a new ID that another upload has listed meanwhile, or a
//     loaded mod whose line changed since it was loaded (listedLineAtLoad),
//     stops the run with none of the mod's live files changed. Then the
//     staged files are renamed to their real names one after the other, the
//     description record first, and the mod list line is written last
//     (inside its change the list is checked once more). Only then are the
//     pictures of an earlier version that this one has not deleted, and
//     ServerLog.log and <id>.amt written. A mod is listed only after its
//     archive is stored, and a server that stops while the files go up
//     leaves the earlier version as it was.
//  3. After the mod list is written the admin's local files follow: the
//     template DataDir\Admin\Templates\<id>.amt (and .opt, .opt2), copies of
//     the pictures in Admin\TemplatesIMG\, the multi-use history
//     Admin\MultiUse\<id>.inf (replaced only now) and Admin\deff.txt.
//  4. The work tree is deleted at the end, whatever happened.
//
// IDs. A new mod (IdMode::New) gets the candidate ID when it is above the
// server's ID count and every listed ID and no per-mod file of it is on the
// server; otherwise the next free number above them. The ID count on the
// server becomes the larger of its value and the ID. Its description record
// is written only when none exists (IfExists::Refuse), so two admins who
// picked the same number at the same moment cannot both write it. A re-publish
// (IdMode::Existing) keeps its ID, which must have been handed out already.
// Once the ID count was written the report names the ID as reserved: publish
// again with it (as Existing) after a failure.
//
// A failure part way leaves what was already stored and is reported as a
// failure with the step it stopped at: one during the renames names exactly
// which files are new and which are still the earlier version; one after
// them says that the files are new while the list names the earlier version
// (or that the change log entry or template is missing). Temporary copies a
// broken connection left are removed by the next write of the same file. The
// form keeps its content so the admin can upload again. Files that should
// have gone but stayed (a server that refuses deletions) are named in the
// report (leftovers), which is no failure.
//
// DryRun does all of 1 (it reads the server) and reports what would be
// uploaded; it writes nothing on the server and no admin files.
//
// Threads: PublishMod runs on the calling thread (a worker in the window),
// using the main connection; the form's checks and "STEP" pauses go through
// ctx's Prompter, the step label through AdminHost::SetPublishStep.
// PressUploadMod is the window's "Upload": checks on the user-interface
// thread, then runs PublishMod on a worker with the admin window disabled.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "admin/server_change_log.h"
#include "admin/server_settings_page.h"
#include "core/line_list.h"
#include "core/result.h"
#include "session/app_context.h"

namespace pallax {

namespace fs = std::filesystem;

class AdminHost;

// Texts of the page.
inline constexpr const char* kNoServerLogCategoryText = "NO Server Log Category!";
inline constexpr const char* kNoServerLogText = "No Server Log Text!";
inline constexpr const char* kNoPictureText = "NO Picture! Min 1 Picture";
inline constexpr const char* kNoModFolderText = "NO mods / res_mods Folder!";
inline constexpr const char* kNoCategoryText = "NO Categorie selected";
inline constexpr const char* kNormalOrOptionalText = "Normal or Optional Mod?";
inline constexpr const char* kUploadedText = "OK, Uploaded";
inline constexpr const char* kExceptionErrorText = "Exception Error";
inline constexpr const char* kUnknownDeveloper = "unknow";
inline constexpr const char* kStepOnePause = "STEP 1";
inline constexpr const char* kTemplateExistsPause = "WAY: TFILE EXISTS";
inline constexpr const char* kTemplateMissingPause = "WAY: TFILE DOESNT EXISTS";
inline constexpr const char* kOptionalFlag = "Optional=JA";
inline constexpr const char* kNormalFlag = "Optional=NEIN";

enum ModPublishErrorCode {
  kPublishRefused = 100,     // an input is refused; nothing was written on the server
  kPublishIdTaken,           // the ID went to another upload meanwhile
  kPublishFailed,            // a step failed after the server was written to
  kPublishChangedMeanwhile,  // the mod's list line changed since its template was loaded; nothing was written
};

enum class IdMode {
  New,       // the form allocated the ID for a new mod (or none yet): checked against the server
  Existing,  // re-publishing a handed-out ID
};

// "Mods Management" as a plain form.
struct PublishRequest {
  std::string name;      // Edit1, as typed
  std::string category;  // ComboBox1; empty: none selected
  std::string id;        // Edit9; may be empty for a new mod
  IdMode idMode = IdMode::New;
  // For a mod loaded from its template: the server's mod list line of its ID
  // when it was loaded ("" when it was not listed). Publishing refuses when
  // the server's line is no longer this one: another admin published the mod
  // since, and this form would put the older version back. nullopt: no check.
  std::optional<std::string> listedLineAtLoad;
  std::string uploader, developer, link, video;  // Edit3 .. Edit6
  std::optional<bool> optional;                  // RadioGroup2: none, "Normal Mod" (false), "Optional Mod" (true)
  bool withOptions = false;                      // RadioGroup1 "with Options"
  bool openXvm = false;                          // CheckBox1
  bool notXvmCompatible = false;                 // CheckBox2
  fs::path folder;                               // Edit7
  fs::path dualFolder;                           // Edit12; empty: none
  std::array<fs::path, 3> pictures;              // picture paths 1..3; empty: none
  std::vector<std::string> multiUse;             // Memo1
  std::optional<ServerLogKind> logKind;          // RadioGroup7; none selected
  std::string logText;                           // Edit56
  bool breakAfterStep = false;                   // CheckBox3
  // The option templates (Admin\Templates\<id>.opt, .opt2, or the console's
  // files); nullopt: none.
  std::optional<LineList> lineOptions, fileOptions;
  // Lines 1 (program version) and 3 (game version) of Setting_Server.txt that
  // the admin changed on "SERVER Settings" without saving; other lines are
  // ignored. A changed line 1 is written only after a Yes to a question: every
  // user's program offers an update when it changes.
  ServerSettingValues settingsEdits;
  // The upload date and time texts; empty: now (dd.mm.yyyy and hh:mm:ss).
  std::string date, time;
};

struct PublishedFile {
  std::string name;        // on the server
  std::int64_t bytes = 0;  // what is (or would be) written
};

struct PublishReport {
  Status status;           // ok, or why the run stopped
  std::string step;        // the last step label reached
  std::string id;          // the mod's ID (settled, or the one that would be used)
  std::string reservedId;  // set once the server's ID count holds the ID (publish again with it)
  std::string name;        // after cleaning
  std::string modListLine;
  std::vector<PublishedFile> files;       // written (or, dry run, to write), in order
  std::vector<std::string> removedFiles;  // pictures of the earlier version removed from the server
  // Files that stayed on the server although they should have gone, each with
  // the reason (a server that refuses deletions keeps them).
  std::vector<std::string> leftovers;
  std::vector<std::string> archiveEntries;
  std::vector<std::string> fileListRecord;
  std::vector<std::string> logLines;  // appended to ServerLog.log
  std::vector<std::string> multiUseAdded;
  std::vector<std::string> multiUse;      // the multi-use list afterwards
  std::array<fs::path, 3> pictureCopies;  // Admin\TemplatesIMG copies (after success)
  bool serverWritten = false;             // something was written on the server
  bool dryRun = false;
  LineList serverSettings, serverModList;  // as the server holds them afterwards (upload)
};

enum class PublishMode { Upload, DryRun };

// Now as the pipeline writes it: "dd.mm.yyyy" and "hh:mm:ss", local time.
std::pair<std::string, std::string> UploadDateTime();

// The checks of the page in its order, before anything else (the first
// message, or nullopt). Sets nothing; an empty developer is no error.
std::optional<std::string> FormCheckMessage(const PublishRequest& request);

// The mod list line: name,id,category,time,Optional=NEIN|JA.
std::string ModListLine(const std::string& name, const std::string& id, const std::string& category,
                        const std::string& stamp, bool optional);

// The closing message of a successful upload: "OK, Uploaded", then the ID
// the mod got when it is not the one the form showed (shownId), and the
// files that stayed on the server although they should have gone.
std::string UploadedText(const PublishReport& report, const std::string& shownId);

// The whole pipeline on the calling thread (see above). The main connection
// is connected when needed.
PublishReport PublishMod(AppContext& ctx, AdminHost& host, PublishRequest request, PublishMode mode);

// "Upload" (Button2): the form's checks with their messages on the calling
// thread; then PublishMod on a worker with the admin window disabled, "OK,
// Uploaded" or the error, and AdminHost::PublishEnded with the report.
void PressUploadMod(AppContext& ctx, AdminHost& host, PublishRequest request);

}  // namespace pallax
