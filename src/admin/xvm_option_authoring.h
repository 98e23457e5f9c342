// The XVM option files and their category list on the server as the admin
// edits them ("XVM Options" page of the admin window, its category window
// TForm7 "xvm cats", and `pallax-cli admin xvm-option`).
//
// Working copies lie in DataDir\Admin: tempxvm.txt (category 1),
// tempxvm<n>.txt (categories 2 to 6) and xvmcat.txt. Every write reaches the
// server through the safe server write (remote/server_write.h):
//  - an option file is uploaded only while the server still holds what the
//    page loaded (another admin's upload in between is refused, nothing is
//    written, and the admin loads again);
//  - option pictures are written whole under their checked names
//    (xvm/xvm_authoring.h) and deleted by name; a failed picture transfer is
//    reported, never followed by an OK;
//  - the category list is written whole, with six empty lines added to a
//    list shorter than six lines.
// Text that the ANSI code page cannot hold is written as UTF-8 with a byte order
// mark (the readers of these files accept both).
//
// The functions below run on the calling thread and need a connected main
// connection (ConnectServer); the pages call them on a worker through
// RunAdminWork (admin/admin_work.h).
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/line_list.h"
#include "core/result.h"
#include "session/app_context.h"
#include "xvm/xvm_authoring.h"

namespace pallax {

namespace fs = std::filesystem;

inline constexpr const char* kXvmNoOptionFile = "NO XVM Setting File found on Server... ";
inline constexpr const char* kXvmUploaded = "OK";
inline constexpr const char* kXvmDeleteAllQuestion = "Sure? DELETE ALL XVM from SERVER ??";
inline constexpr const char* kXvmDeletedAll = "Deleted! Refresh now....";
inline constexpr const char* kXvmCategoriesUploaded = "OK, uploaded";
inline constexpr int kXvmCategoryLinesMin = 6;

enum XvmOptionFileErrorCode {
  kXvmFileChanged = 80,  // the server's option file is no longer the one loaded
  kXvmBadCategory,       // not a category 1 to 6
  kXvmNoSelection,       // no option selected
};

// DataDir\Admin\tempxvm.txt for category 1, tempxvm<n>.txt for 2 to 6.
fs::path XvmWorkingCopyPath(const fs::path& dataDir, int category);
// DataDir\Admin\xvmcat.txt
fs::path XvmCategoryWorkingCopyPath(const fs::path& dataDir);

// One category's option file as the page holds it.
struct XvmWorkingFile {
  int category = 1;
  LineList lines;             // the working text
  bool onServer = false;      // the server had the file (not empty) at the load
  LineList loadedFromServer;  // the server's file at the load, for the upload's check
};

// Downloads the category's option file into its working copy. A file the
// server lacks (or holds empty) gives an empty working text with onServer
// false, and a stale working copy is deleted.
Result<XvmWorkingFile> LoadXvmOptionFile(AppContext& ctx, int category);

// Uploads the working text as the category's option file, provided the
// server still holds what was loaded (kXvmFileChanged otherwise). The
// working copy holds the uploaded text afterwards. Returns the file as now
// loaded (the next upload's starting point).
Result<XvmWorkingFile> UploadXvmOptionFile(AppContext& ctx, const XvmWorkingFile& file);

// Deletes every option file of the server (xvmsettings.txt ...
// xvmsettings6.txt); xvmcat.txt stays. Files that are missing count as deleted.
Status DeleteAllXvmOptionFiles(AppContext& ctx);

// A picture chosen on the page: its local file and what apply does with it.
enum class XvmPictureMark { Undefined, Upload, Delete };
struct XvmPictureChoice {
  std::optional<fs::path> path;  // chosen since the last selection
  XvmPictureMark mark = XvmPictureMark::Undefined;
};

struct XvmPictureTransfer {
  bool upload = false;  // false: delete
  std::string name;     // the server name (checked)
  fs::path local;       // the file to upload
  bool operator==(const XvmPictureTransfer&) const = default;
};

// What "apply changes" does, worked out before anything is written.
struct XvmApplyPlan {
  LineList lines;  // the working text afterwards
  bool added = false;
  std::vector<XvmPictureTransfer> pictures;  // deletes of 1 and 2, then uploads of 2 and 1
};

// Checks the form (its messages, in order) and the picture names, then plans
// the change: a new record appended when selectedFirst is empty, otherwise
// the record starting there overwritten. The error's message is the one to
// show; nothing is changed on an error.
Result<XvmApplyPlan> PlanXvmApply(const LineList& working, std::optional<std::size_t> selectedFirst,
                                  const XvmOptionForm& form, const std::array<XvmPictureChoice, 2>& pictures);

// Carries out the picture transfers: uploads through the safe server write,
// deletes of pictures the server has. Returns one message per failure.
std::vector<std::string> TransferXvmPictures(AppContext& ctx, const std::vector<XvmPictureTransfer>& pictures);

// The category list for the window TForm7: xvmcat.txt downloaded into its
// working copy; nullopt when the server has none (the window keeps its preset).
// The lines carry the encoding the file had on the server (for the save).
Result<std::optional<LineList>> LoadXvmCategoryList(AppContext& ctx);
// "Save" of TForm7: lines (six empty lines added when fewer than six) written
// as xvmcat.txt. Returns what was written.
Result<LineList> SaveXvmCategoryList(AppContext& ctx, std::vector<std::string> lines, TextEncoding loadedEncoding);

// The encoding to write lines in: the one they were read in when it has a
// byte order mark; otherwise the ANSI code page when every line fits it, else UTF-8
// with a byte order mark.
TextEncoding EncodingForLines(const std::vector<std::string>& lines, TextEncoding loaded);

}  // namespace pallax
