/*
 * Lets an admin read, replace and delete text files on the server and upload two picture files.
 * LoadServerText returns the lines together with whether the file was there; SaveServerText needs
 * that result back, because it compares the server's present content with it before writing.
 * ComposeStartMessage and ParseStartMessage turn the start message into lines and back without the
 * server. The uploads check the local file first and connect afterwards, so a refused file does
 * not reach the server.
 */
#include "admin/server_messages.h"

#include <algorithm>
#include <cctype>
#include <system_error>

#include "admin/publish_checks.h"
#include "catalogue/archive_unpack.h"
#include "platform/archive.h"
#include "remote/server.h"
#include "remote/server_write.h"
#include "session/connections.h"

namespace pallax {

namespace {

// The cast keeps the bytes of UTF-8 letters, 0x80 and up, from counting as control characters
// where char is signed. A tab does count.
bool HasControl(const std::string& text) {
  return std::any_of(text.begin(), text.end(), [](char c) {
    const auto u = static_cast<unsigned char>(c);
    return u < 0x20 || u == 0x7F;
  });
}

std::string Lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

Status Connect(AppContext& ctx) {
  if (!ConnectServer(ctx)) return MakeError("Connection Error: the server cannot be reached.", kServerTextFailed);
  return {};
}

}  // namespace

Result<LineList> ComposeStartMessage(const std::vector<std::string>& message, bool block, const std::string& page) {
  for (const auto& line : message) {
    if (HasControl(line)) return MakeError("A message line holds a control character.", kServerTextRefused);
  }
  LineList lines(message);
  if (!block) {
    lines.lines().push_back(kStartAllowFlag);
    return lines;
  }
  const std::string lower = Lower(page);
  // The prefixes are 7 and 8 characters long, so the size tests refuse an address that is nothing
  // but its prefix. The lower-case copy serves only this test; the page is stored as typed.
  const bool web = (lower.starts_with("http://") && page.size() > 7) || (lower.starts_with("https://") && page.size() > 8);
  if (!web || HasControl(page) || page.find(' ') != std::string::npos) {
    return MakeError("The page line of a blocked start must be an http:// or https:// address, not \"" + page + "\".",
                     kServerTextRefused);
  }
  lines.lines().push_back(kStartBlockFlag);
  lines.lines().push_back(page);
  return lines;
}

// Reads from the end: a last line equal to kStartAllowFlag means allowed. Otherwise the last line
// is the page, and the one before it is dropped as the flag without a look at its text. An empty
// list returns before present is set.
StartMessage ParseStartMessage(const LineList& lines) {
  StartMessage m;
  std::vector<std::string> v = lines.lines();
  if (v.empty()) return m;
  m.present = true;
  // Everything but the last line, so for a blocked start the flag is still in it: from Hello,
  // kStartBlockFlag and a page, statusLines gets the first two and message only Hello.
  m.statusLines.assign(v.begin(), v.end() - 1);
  if (v.back() == kStartAllowFlag) {
    v.pop_back();
  } else {
    m.blocked = true;
    m.page = v.back();
    v.pop_back();
    if (!v.empty()) v.pop_back();  // the flag
  }
  m.message = std::move(v);
  return m;
}

Result<ServerText> LoadServerText(AppContext& ctx, const std::string& file, const fs::path& localCopy) {
  if (Status s = Connect(ctx); !s.ok()) return s.error();
  ServerText text;
  text.file = file;
  auto present = ServerFilePresent(ctx.mainConn, file);
  if (!present.ok()) return MakeError(file + ": " + present.error().message, kServerTextFailed);
  std::error_code ec;
  fs::create_directories(localCopy.parent_path(), ec);
  if (*present) {
    if (Status s = DownloadFile(ctx.mainConn, file, localCopy); !s.ok()) {
      return MakeError(file + ": " + s.error().message, kServerTextFailed);
    }
    if (Status s = text.lines.Load(localCopy); !s.ok()) return MakeError(file + ": " + s.error().message, kServerTextFailed);
    text.present = true;
  } else {
    // A copy from an earlier load would otherwise stay there although the server no longer has the
    // file. A missing file is no error: loaded is set and present is not.
    fs::remove(localCopy, ec);
  }
  text.loaded = true;
  return text;
}

std::string ServerTextChangedQuestion(const std::string& file) {
  return "The server's " + file +
         " changed since it was loaded (another admin or an upload wrote to it).\n\nReplace it with "
         "these lines anyway?";
}

Result<ServerText> SaveServerText(AppContext& ctx, const ServerText& loaded, const LineList& lines,
                                  const fs::path& localCopy,
                                  const std::function<bool(const std::string& question)>& askChanged) {
  if (!loaded.loaded) {
    return MakeError("Load " + loaded.file + " first: only a loaded file can be saved.", kServerTextNotLoaded);
  }
  if (Status s = Connect(ctx); !s.ok()) return s.error();
  std::error_code ec;
  fs::create_directories(localCopy.parent_path(), ec);
  // A file that was missing counts as empty bytes in all the comparisons below.
  const std::string loadedBytes = loaded.present ? loaded.lines.ToBytes() : std::string();
  // The copy the admin agreed to replace: the loaded one, or after a Yes the
  // one seen when asking. Anything else found at the write fails it.
  std::string agreed = loadedBytes;
  // Looks once before asking. Say the admin loaded A and the server now holds B: after a Yes
  // agreed is B, and if C is found at the write, the save fails.
  auto fresh = LoadServerText(ctx, loaded.file, localCopy);
  if (!fresh.ok()) return fresh.error();
  const std::string freshBytes = fresh->present ? fresh->lines.ToBytes() : std::string();
  if (freshBytes != loadedBytes) {
    // Without a callback a changed file is refused, as after a No.
    if (!askChanged || !askChanged(ServerTextChangedQuestion(loaded.file))) {
      return MakeError("Not saved: the server's " + loaded.file + " changed since it was loaded.", kServerTextChanged);
    }
    agreed = freshBytes;
  }
  LineList wanted = lines;
  // An existing file keeps the encoding it was loaded in; a new one takes that of the given lines.
  wanted.set_encoding(loaded.present ? loaded.lines.encoding() : lines.encoding());
  auto changed = ChangeServerFile(ctx.mainConn, loaded.file, localCopy, IfMissing::StartEmpty,
                                  [&](LineList& current) -> Status {
                                    const std::string now = current.empty() ? std::string() : current.ToBytes();
                                    // This runs on the content ChangeServerFile hands over for the
                                    // write, so a change made while the question was open is
                                    // caught here.
                                    if (now != agreed) {
                                      return MakeError("Not saved: the server's " + loaded.file +
                                                           " changed again while saving.",
                                                       kServerTextChanged);
                                    }
                                    current = wanted;
                                    return {};
                                  });
  if (!changed.ok()) {
    // kServerTextChanged is passed on so that callers can tell it apart; any other code becomes
    // kServerTextFailed, with the file name put before the message.
    const int code = changed.error().code == kServerTextChanged ? kServerTextChanged : kServerTextFailed;
    return MakeError(changed.error().code == kServerTextChanged ? changed.error().message
                                                                 : loaded.file + ": " + changed.error().message,
                     code);
  }
  // The result can serve as loaded for the next save, without another load.
  ServerText saved;
  saved.file = loaded.file;
  saved.loaded = true;
  saved.present = true;
  saved.lines = changed->lines;
  return saved;
}

Status DeleteServerFile(AppContext& ctx, const std::string& file) {
  if (Status s = Connect(ctx); !s.ok()) return s;
  auto present = ServerFileSize(ctx.mainConn, file);
  if (!present.ok()) return MakeError(file + ": " + present.error().message, kServerTextFailed);
  // Tested before the delete so that a missing file gets its own code.
  if (*present < 0) return MakeError(file + " is not on the server.", kServerTextMissing);
  if (Status s = DeleteFile(ctx.mainConn, file); !s.ok()) {
    return MakeError(file + ": " + s.error().message, kServerTextFailed);
  }
  return {};
}

Result<bool> ServerFileShown(AppContext& ctx, const std::string& file) {
  if (Status s = Connect(ctx); !s.ok()) return s.error();
  auto present = ServerFilePresent(ctx.mainConn, file);
  if (!present.ok()) return MakeError(file + ": " + present.error().message, kServerTextFailed);
  return *present;
}

// Works from the archive's index and size; no picture is unpacked, so the ending of an entry's
// name decides whether it counts as one.
Status CheckPictureArchive(const fs::path& zip) {
  auto entries = platform::ReadArchiveIndex(zip);
  if (!entries.ok()) return MakeError(zip.string() + " is not a readable zip archive: " + entries.error().message,
                                      kServerTextRefused);
  std::error_code ec;
  const auto bytes = fs::file_size(zip, ec);
  if (ec) return MakeError("Cannot read " + zip.string(), kServerTextFailed);
  auto checked = CheckArchive(*entries, bytes, ArchiveLayout::PictureBundle());
  if (!checked.ok()) return MakeError("MAP.zip refused: " + checked.error().message, kServerTextRefused);
  std::size_t pictures = 0;
  for (const auto& e : *checked) {
    // Folder entries do not count, so an archive of folders alone ends with pictures at 0 and is
    // refused.
    if (e.isFolder) continue;
    const std::string lower = Lower(e.rel);
    if (!lower.ends_with(".jpg") && !lower.ends_with(".jpeg") && !lower.ends_with(".png")) {
      return MakeError("MAP.zip refused: the entry \"" + e.rel + "\" is not a picture (.jpg or .png).",
                       kServerTextRefused);
    }
    ++pictures;
  }
  if (pictures == 0) return MakeError("MAP.zip refused: it holds no picture below IMG\\.", kServerTextRefused);
  return {};
}

Status UploadPictureArchive(AppContext& ctx, const fs::path& zip) {
  if (Status s = CheckPictureArchive(zip); !s.ok()) return s;
  if (Status s = Connect(ctx); !s.ok()) return s;
  if (Status s = WriteWholeServerFile(ctx.mainConn, zip, kPictureArchiveFile); !s.ok()) {
    return MakeError(std::string(kPictureArchiveFile) + ": " + s.error().message, kServerTextFailed);
  }
  return {};
}

Status UploadStartPicture(AppContext& ctx, const fs::path& jpeg) {
  if (auto problem = PictureProblem(jpeg)) return MakeError(*problem, kServerTextRefused);
  if (Status s = Connect(ctx); !s.ok()) return s;
  if (Status s = WriteWholeServerFile(ctx.mainConn, jpeg, "startmessage.jpg"); !s.ok()) {
    return MakeError(std::string("startmessage.jpg: ") + s.error().message, kServerTextFailed);
  }
  return {};
}

}  // namespace pallax
