/*
 * Chooses the language name an admin action works on and carries out loading, uploading and
 * deleting of language files on the server through the main connection. LanguageToPublish decides
 * on the name without touching the server, and the other functions take that name as given, with
 * upload and delete checking again that it is plain. Both changing operations edit the server's
 * list inside a ChangeServerFile callback and return the lines that were written. Local folders
 * are created before a transfer needs them, and a failing step returns at once without undoing the
 * earlier ones.
 */
#include "admin/language_publishing.h"

#include <algorithm>
#include <system_error>

#include "admin/xvm_option_authoring.h"
#include "core/encoding.h"
#include "i18n/language_files.h"
#include "remote/server.h"
#include "remote/server_files.h"
#include "remote/server_write.h"

namespace pallax {

namespace {

// Compares without regard to case, so typing "german" counts as listed when the list holds
// "German".
bool Listed(const std::vector<std::string>& listed, const std::string& name) {
  return std::any_of(listed.begin(), listed.end(), [&](const std::string& l) { return EqualsFoldCase(l, name); });
}

// A folder that exists already is no error, so callers can run this before each transfer.
Status MakeFolder(const fs::path& folder) {
  std::error_code ec;
  fs::create_directories(folder, ec);
  if (ec) return MakeError("Cannot create " + folder.string() + ": " + ec.message());
  return {};
}

// The list's lines with its encoding chosen for what it holds.
void Reencode(LineList& list, TextEncoding loaded) { list.set_encoding(EncodingForLines(list.lines(), loaded)); }

}  // namespace

Result<std::string> LanguageToPublish(const std::optional<std::string>& selected, const std::string& typed,
                                      const std::vector<std::string>& listed) {
  // A selected entry comes from the list itself, so it is checked only for being plain, not for
  // being listed. It wins over typed: with "German" selected and "French" typed, the result is
  // "German".
  if (selected) {
    if (!IsPlainLanguageName(*selected)) {
      return MakeError("\"" + *selected + "\" is not a plain language name.", kLanguageNameRefused);
    }
    return *selected;
  }
  if (typed.empty()) return MakeError(kNoLanguageName, kLanguageNameRefused);
  if (!IsPlainLanguageName(typed)) {
    return MakeError("\"" + typed +
                         "\" cannot be a language name: it becomes a file name, so it may not hold / \\ : or "
                         "control characters, nor be made of dots and blanks only.",
                     kLanguageNameRefused);
  }
  if (Listed(listed, typed)) {
    return MakeError(
        "The language \"" + typed + "\" is listed already: select it in the list to update it, or type another name.",
        kLanguageNameRefused);
  }
  return typed;
}

// Tells a server without a list (an empty optional, no error) from a failed query or transfer (an
// error). The presence check comes first because a download of a missing file would look like a
// transfer failure.
Result<std::optional<LineList>> RefreshLanguageList(AppContext& ctx) {
  if (Status s = MakeFolder(LanguageFolder(ctx.state.DataDir)); !s.ok()) return s.error();
  const Result<bool> present = ServerFilePresent(ctx.mainConn, kLanguageListFile);
  if (!present.ok()) return present.error();
  if (!*present) return std::optional<LineList>();
  const fs::path local = LocalLanguageListPath(ctx.state.DataDir);
  if (Status s = DownloadFile(ctx.mainConn, kLanguageListFile, local); !s.ok()) return s.error();
  LineList list;
  if (Status s = list.Load(local); !s.ok()) return s.error();
  return std::optional<LineList>(std::move(list));
}

Result<LineList> LoadLanguageForEditing(AppContext& ctx, const std::string& name) {
  return DownloadLanguageFile(ctx, name);
}

// The language file goes up before the list changes, so a listed name has its file. If the list
// step fails, the file is on the server but not yet named, and repeating the upload completes it.
Result<LineList> UploadLanguage(AppContext& ctx, const std::string& name, const std::vector<std::string>& text,
                                TextEncoding loaded) {
  if (!IsPlainLanguageName(name)) {
    return MakeError("\"" + name + "\" is not a plain language name.", kLanguageNameRefused);
  }
  const fs::path adminDir = ctx.state.DataDir / "Admin";
  if (Status s = MakeFolder(adminDir); !s.ok()) return s.error();
  if (Status s = MakeFolder(LanguageFolder(ctx.state.DataDir)); !s.ok()) return s.error();
  LineList file(text);
  // Must come before the write: edited text may hold characters that the encoding it was loaded in
  // cannot.
  Reencode(file, loaded);
  if (Status s = WriteServerLines(ctx.mainConn, file, LanguageFileName(name), adminDir / (name + ".txt")); !s.ok()) {
    return s.error();
  }
  auto change = ChangeServerFile(ctx.mainConn, kLanguageListFile, LocalLanguageListPath(ctx.state.DataDir),
                                 IfMissing::StartEmpty, [&](LineList& list) -> Status {
                                   // Updating a listed language finds its name here and adds no
                                   // second line. The comparison is exact, unlike the one in
                                   // Listed.
                                   if (std::find(list.begin(), list.end(), name) == list.end()) list.Add(name);
                                   // The added name may need another encoding than the list had
                                   // until now, so it is chosen again from all lines.
                                   Reencode(list, list.encoding());
                                   return {};
                                 });
  if (!change.ok()) return change.error();
  return change->lines;
}

// The name leaves the list first, so a failure later on leaves an unlisted file rather than a list
// entry without a file.
Result<LineList> DeleteLanguage(AppContext& ctx, const std::string& name) {
  if (!IsPlainLanguageName(name)) {
    return MakeError("\"" + name + "\" is not a plain language name.", kLanguageNameRefused);
  }
  if (Status s = MakeFolder(LanguageFolder(ctx.state.DataDir)); !s.ok()) return s.error();
  auto change = ChangeServerFile(ctx.mainConn, kLanguageListFile, LocalLanguageListPath(ctx.state.DataDir),
                                 IfMissing::StartEmpty, [&](LineList& list) -> Status {
                                   auto& lines = list.lines();
                                   // Removes every line equal to name, duplicates included. A list
                                   // without the name passes through unchanged and is no error
                                   // here.
                                   lines.erase(std::remove(lines.begin(), lines.end(), name), lines.end());
                                   return {};
                                 });
  if (!change.ok()) return change.error();
  const Result<std::int64_t> size = ServerFileSize(ctx.mainConn, LanguageFileName(name));
  if (!size.ok()) return size.error();
  // A negative size means the file is absent, while an empty file has size 0 and is still deleted.
  // The list has been written by now, which is why the message says so.
  if (*size < 0) {
    return MakeError("The language list no longer names \"" + name + "\", but its file " + LanguageFileName(name) +
                     " was not on the server.");
  }
  if (Status s = DeleteFile(ctx.mainConn, LanguageFileName(name)); !s.ok()) {
    return MakeError("Delete of " + LanguageFileName(name) + " failed: " + s.error().message);
  }
  return change->lines;
}

}  // namespace pallax
