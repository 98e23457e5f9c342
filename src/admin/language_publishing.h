// The languages on the server as the admin publishes them ("Language" page of
// the admin window, `pallax-cli admin language`): the language list
// Langcat.txt and the language files "<name>.lang".
//
// Names: the language a button acts on is the list entry selected, else the
// name typed. A typed name must be a plain file name (i18n/language_files.h)
// that the list does not hold yet (compared without regard to letter case,
// since the clients' copies live in a case-blind folder), so an upload never
// writes another language's file by accident, and a delete removes exactly
// the selected language's own file.
//
// Writes go through the safe server write (remote/server_write.h): a
// language file is written whole; the list is downloaded fresh, the name
// added or removed there (never twice), and written back, so another admin's
// languages stay listed. Text that the ANSI code page cannot hold is written as UTF-8 with a byte order mark, the list
// too; a file read with a byte order mark keeps its encoding.
//
// Upload order: the language file, then the list; delete order: the list,
// then the file. A failure ends the action with what was done before kept.
// The functions run on the calling thread with the main connection; the page
// calls them on a worker through RunAdminWork (admin/admin_work.h).
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/line_list.h"
#include "core/result.h"
#include "session/app_context.h"

namespace pallax {

namespace fs = std::filesystem;

inline constexpr const char* kNoLanguageList =
    "No Language Cat List found... will be created if you upload first language";
inline constexpr const char* kLoadLanguageQuestion =
    "If you click Yes... it load the language FROM SERVER into texteditor";
inline constexpr const char* kTemplateQuestion = "If you click Yes... it load the ACTUAL USED language into texteditor";
inline constexpr const char* kNoLanguageName = "No Language Name!";
inline constexpr const char* kLanguageUploaded = "OK, uploaded !";
inline constexpr const char* kNothingSelected = "nothing selected";
inline constexpr const char* kLanguageDeleted = "OK Deleted";

enum LanguagePublishErrorCode {
  kLanguageNameRefused = 90,  // empty, not plain, or listed already
  kLanguageNotListed,         // the language to delete is not on the list
};

// The language the page acts on: the selected entry, else the typed name.
// A typed name is checked against listed; the error's message is the one to show.
Result<std::string> LanguageToPublish(const std::optional<std::string>& selected, const std::string& typed,
                                      const std::vector<std::string>& listed);

// The language list as the server holds it (downloaded into
// DataDir\Language\Langcat.txt); nullopt when the server has none.
Result<std::optional<LineList>> RefreshLanguageList(AppContext& ctx);

// The language file of name, downloaded into DataDir\Language (kept with its encoding).
Result<LineList> LoadLanguageForEditing(AppContext& ctx, const std::string& name);

// Writes text (the editor's lines, read in `loaded` encoding, or the ANSI code
// page for a new text) as "<name>.lang" through DataDir\Admin\<name>.txt, then
// adds name to the server's list unless it is listed. Returns the list now
// on the server.
Result<LineList> UploadLanguage(AppContext& ctx, const std::string& name, const std::vector<std::string>& text,
                                TextEncoding loaded);

// Removes name from the server's list (every line equal to it), uploads the
// list, then deletes "<name>.lang". Returns the list now on the server; a
// failed delete of the file is an error after the list was written.
Result<LineList> DeleteLanguage(AppContext& ctx, const std::string& name);

}  // namespace pallax
