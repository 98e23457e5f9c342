/*
 * Loads, edits and writes back the option files of the XVM categories, their pictures and the
 * category list. Loading keeps two readings of a file: the text to edit, and the plain lines that
 * a later upload compares with the server's current copy. Applying an option is split in two: a
 * plan is built without touching the server, then the picture transfers run in the plan's order.
 * The functions share the main connection, which must already be connected, and the Admin folder
 * for local working copies.
 */
#include "admin/xvm_option_authoring.h"

#include <system_error>

#include "catalogue/mirror.h"
#include "core/encoding.h"
#include "core/file_checks.h"
#include "remote/server.h"
#include "remote/server_files.h"
#include "remote/server_write.h"
#include "xvm/xvm_options.h"

namespace pallax {

namespace {

// A folder that already exists is not an error; the error code overload reports a failure instead
// of throwing.
Status MakeAdminFolder(const fs::path& dataDir) {
  std::error_code ec;
  fs::create_directories(dataDir / "Admin", ec);
  if (ec) return MakeError("Cannot create " + (dataDir / "Admin").string() + ": " + ec.message());
  return {};
}

Status CheckCategory(int category) {
  // The limit comes from the constant, but the "1 to 6" in the message is plain text and must be
  // changed along with it.
  if (category < 1 || category > kXvmCategoryCount) {
    return MakeError("There is no XVM category " + std::to_string(category) + " (1 to 6).", kXvmBadCategory);
  }
  return {};
}

// Downloads name into local when the server has it (size above 0); false
// when it does not.
Result<bool> DownloadIfPresent(FtpConnection& conn, const std::string& name, const fs::path& local) {
  // Asking first keeps a missing file (false) apart from a failed transfer (an error). When the
  // result is false, local is left as it was.
  const Result<bool> present = ServerFilePresent(conn, name);
  if (!present.ok()) return present.error();
  if (!*present) return false;
  if (Status got = DownloadFile(conn, name, local); !got.ok()) return got.error();
  return true;
}

LineList WithEncoding(std::vector<std::string> lines, TextEncoding loaded) {
  LineList out(std::move(lines));
  // Tests the lines inside the new list, because the parameter has been moved from by now.
  out.set_encoding(EncodingForLines(out.lines(), loaded));
  return out;
}

}  // namespace

// Only a code page file can change its encoding: a single line that does not fit turns the whole
// file into UTF-8 with a byte order mark. Any other encoding is kept without looking at the text.
TextEncoding EncodingForLines(const std::vector<std::string>& lines, TextEncoding loaded) {
  if (loaded != TextEncoding::AnsiCodePage) return loaded;
  for (const std::string& line : lines) {
    if (!FitsAnsiCodePage(line)) return TextEncoding::Utf8Bom;
  }
  return TextEncoding::AnsiCodePage;
}

fs::path XvmWorkingCopyPath(const fs::path& dataDir, int category) {
  // Category 1 has no number in its name: 1 gives tempxvm.txt, 3 gives tempxvm3.txt.
  const std::string name = category <= 1 ? std::string("tempxvm.txt") : "tempxvm" + std::to_string(category) + ".txt";
  return dataDir / "Admin" / name;
}

fs::path XvmCategoryWorkingCopyPath(const fs::path& dataDir) { return dataDir / "Admin" / kXvmCategoryFile; }

Result<XvmWorkingFile> LoadXvmOptionFile(AppContext& ctx, int category) {
  if (Status s = CheckCategory(category); !s.ok()) return s.error();
  if (Status s = MakeAdminFolder(ctx.state.DataDir); !s.ok()) return s.error();
  const fs::path local = XvmWorkingCopyPath(ctx.state.DataDir, category);
  XvmWorkingFile file;
  file.category = category;
  const Result<bool> got = DownloadIfPresent(ctx.mainConn, XvmOptionFileName(category), local);
  if (!got.ok()) return got.error();
  if (!*got) {
    // Removes a working copy left from an earlier load, so the folder does not show options the
    // server no longer has.
    if (Status deleted = DeleteFileIfExists(local); !deleted.ok()) return deleted.error();
    // Both line lists are empty here, which is what a first upload of this category compares with.
    return file;
  }
  file.onServer = true;
  if (Status s = LoadXvmOptionText(local, file.lines); !s.ok()) return s.error();
  // A second, plain reading of the same copy: it supplies the comparison lines and the original
  // encoding for the upload.
  if (Status s = file.loadedFromServer.Load(local); !s.ok()) return s.error();
  return file;
}

Result<XvmWorkingFile> UploadXvmOptionFile(AppContext& ctx, const XvmWorkingFile& file) {
  if (Status s = CheckCategory(file.category); !s.ok()) return s.error();
  if (Status s = MakeAdminFolder(ctx.state.DataDir); !s.ok()) return s.error();
  const std::string name = XvmOptionFileName(file.category);
  // The encoding of the server's file as it was (a file without byte order
  // mark stays without one while its text fits the code page), not the UTF-8
  // the options are read in.
  const TextEncoding was = file.onServer ? file.loadedFromServer.encoding() : TextEncoding::AnsiCodePage;
  const LineList wanted = WithEncoding(file.lines.lines(), was);
  auto change = ChangeServerFile(
      ctx.mainConn, name, XvmWorkingCopyPath(ctx.state.DataDir, file.category), IfMissing::StartEmpty,
      [&](LineList& lines) -> Status {
        // Runs on the server's current lines, before anything is replaced. If the category was
        // missing at load, the remembered list is empty, so a file with lines that someone created
        // since is refused too. Only the text is compared, not the encoding.
        if (lines.lines() != file.loadedFromServer.lines()) {
          return MakeError(name +
                               " was changed on the server since this page loaded it (by another admin?). Nothing "
                               "was uploaded: load the category again and repeat your changes.",
                           kXvmFileChanged);
        }
        lines = wanted;
        return {};
      });
  if (!change.ok()) return change.error();
  // The caller must go on with this returned value: the old one still remembers the earlier lines,
  // and its next upload would be refused as changed.
  XvmWorkingFile now = file;
  now.onServer = !wanted.empty();
  // The server's bytes read back as a plain list: what the next upload compares with.
  now.loadedFromServer = LineList::FromBytes(wanted.ToBytes());
  now.lines = wanted;
  return now;
}

Status DeleteAllXvmOptionFiles(AppContext& ctx) {
  for (int n = 1; n <= kXvmCategoryCount; ++n) {
    const std::string name = XvmOptionFileName(n);
    const Result<std::int64_t> size = ServerFileSize(ctx.mainConn, name);
    if (!size.ok()) return size.error();
    // A negative size means the file is missing; an empty file has size 0 and is deleted. Skipping
    // missing files lets the call be repeated after a failure, which stops the loop with the
    // earlier files already gone.
    if (*size < 0) continue;
    if (Status s = DeleteFile(ctx.mainConn, name); !s.ok()) {
      return MakeError("Delete of " + name + " failed: " + s.error().message);
    }
  }
  return {};
}

Result<XvmApplyPlan> PlanXvmApply(const LineList& working, std::optional<std::size_t> selectedFirst,
                                  const XvmOptionForm& form, const std::array<XvmPictureChoice, 2>& pictures) {
  if (auto problem = CheckXvmOptionForm(form)) return MakeError(*problem);
  XvmApplyPlan plan;
  std::array<std::string, 2> names;
  // Checks the names of both pictures before anything is planned, deletions included. Only an
  // upload puts its name into the option; a deleted or unmarked picture leaves it blank.
  for (std::size_t n = 0; n < 2; ++n) {
    const XvmPictureChoice& p = pictures[n];
    if (!p.path || p.mark == XvmPictureMark::Undefined) continue;
    const std::string name = p.path->filename().string();
    if (auto problem = CheckXvmPictureName(name)) return MakeError(*problem, kXvmPictureNameRefused);
    if (p.mark == XvmPictureMark::Upload) names[n] = name;
  }
  // Deletions come before uploads: if one picture is marked for deletion and the other uploads a
  // file of the same name, the new file remains.
  for (std::size_t n = 0; n < 2; ++n) {
    if (pictures[n].path && pictures[n].mark == XvmPictureMark::Delete) {
      plan.pictures.push_back({false, pictures[n].path->filename().string(), {}});
    }
  }
  // Counts down without the unsigned index wrapping: n is 1, then 0. The first picture is
  // therefore sent last and wins if both have the same name.
  for (std::size_t n = 2; n-- > 0;) {
    if (pictures[n].path && pictures[n].mark == XvmPictureMark::Upload) {
      plan.pictures.push_back({true, names[n], *pictures[n].path});
    }
  }
  // Edits a copy, so a failed overwrite leaves the caller's working list unchanged.
  plan.lines = working;
  if (!selectedFirst) {
    AppendXvmOption(plan.lines, form, names[0], names[1]);
    plan.added = true;
  } else if (Status s = OverwriteXvmOption(plan.lines, *selectedFirst, form, names[0], names[1]); !s.ok()) {
    return s.error();
  }
  return plan;
}

// A failed picture does not stop the rest; an empty result means that no transfer failed. Entries
// must be handled in the given order, since the plan relies on it.
std::vector<std::string> TransferXvmPictures(AppContext& ctx, const std::vector<XvmPictureTransfer>& pictures) {
  std::vector<std::string> failures;
  for (const XvmPictureTransfer& p : pictures) {
    if (p.upload) {
      if (Status s = WriteWholeServerFile(ctx.mainConn, p.local, p.name); !s.ok()) {
        failures.push_back("Upload of the picture " + p.name + " failed: " + s.error().message);
      }
      continue;
    }
    const Result<std::int64_t> size = ServerFileSize(ctx.mainConn, p.name);
    if (!size.ok()) {
      failures.push_back("Delete of the picture " + p.name + " failed: " + size.error().message);
    } else if (*size >= 0) {
      if (Status s = DeleteFile(ctx.mainConn, p.name); !s.ok()) {
        failures.push_back("Delete of the picture " + p.name + " failed: " + s.error().message);
      }
    }
  }
  for (const std::string& f : failures) ctx.log.AddLogLine("ERROR: " + f);
  return failures;
}

Result<std::optional<LineList>> LoadXvmCategoryList(AppContext& ctx) {
  if (Status s = MakeAdminFolder(ctx.state.DataDir); !s.ok()) return s.error();
  const fs::path local = XvmCategoryWorkingCopyPath(ctx.state.DataDir);
  const Result<bool> got = DownloadIfPresent(ctx.mainConn, kXvmCategoryFile, local);
  if (!got.ok()) return got.error();
  // No list is different from an empty list: the caller gets an empty optional when the server has
  // no category file or one of size 0.
  if (!*got) return std::optional<LineList>();
  LineList lines, raw;
  if (Status s = LoadXvmOptionText(local, lines); !s.ok()) return s.error();
  if (Status s = raw.Load(local); !s.ok()) return s.error();
  // Saved back as the server's file was: without byte order mark while the text fits the code page.
  lines.set_encoding(raw.encoding());
  return std::optional<LineList>(std::move(lines));
}

// loadedEncoding is the encoding of the list from LoadXvmCategoryList. The returned list may carry
// a different one, if new text no longer fitted the code page, so the next save should start from
// it.
Result<LineList> SaveXvmCategoryList(AppContext& ctx, std::vector<std::string> lines, TextEncoding loadedEncoding) {
  if (Status s = MakeAdminFolder(ctx.state.DataDir); !s.ok()) return s.error();
  if (lines.size() < static_cast<std::size_t>(kXvmCategoryLinesMin)) {
    lines.insert(lines.end(), static_cast<std::size_t>(kXvmCategoryLinesMin), std::string());
  }
  const LineList list = WithEncoding(std::move(lines), loadedEncoding);
  if (Status s = WriteServerLines(ctx.mainConn, list, kXvmCategoryFile, XvmCategoryWorkingCopyPath(ctx.state.DataDir));
      !s.ok()) {
    return s.error();
  }
  return list;
}

}  // namespace pallax
