#include "remote/server_write.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <mutex>
#include <random>
#include <system_error>

#include "core/temp_file.h"

namespace pallax {

namespace fs = std::filesystem;

namespace {

bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

// SIZE as a value: -1 when the server says the file is missing, an error only
// for a broken connection.
Result<std::int64_t> SizeOf(FtpConnection& conn, const std::string& name) { return conn.Size(name); }

// Step 1: what an earlier write of `name` left behind. Its temporary copies
// are deleted; an old file renamed aside goes back under the real name when
// that is missing (the write broke off between its two renames) and is
// deleted otherwise. Best effort: a server without NLST, or a leftover that
// cannot be removed, does not stop the write that follows.
void RemoveLeftovers(FtpConnection& conn, const std::string& name) {
  Result<std::vector<std::string>> names = conn.ListNames();
  if (!names.ok()) return;
  const std::string part = ServerPartPrefix(name);
  const std::string aside = ServerAsidePrefix(name);
  for (const std::string& entry : *names) {
    if (StartsWith(entry, part)) {
      (void)conn.Delete(entry);
    } else if (StartsWith(entry, aside)) {
      Result<std::int64_t> size = SizeOf(conn, name);
      if (size.ok() && *size < 0) {
        (void)conn.Rename(entry, name);
      } else {
        (void)conn.Delete(entry);
      }
    }
  }
}

// The new file under the real name, for a server that refuses RNTO over an
// existing file: the old one aside, the new one in, the old one away. When
// the new one cannot go in, the old one comes back.
Status RenameInOverRefusal(FtpConnection& conn, const std::string& temp, const std::string& name,
                           const Error& refusal) {
  const std::string aside = ServerAsidePrefix(name) + RandomHex();
  if (Status moved = conn.Rename(name, aside); !moved.ok()) {
    return MakeError("Cannot replace " + name + " on the server: " + refusal.message, kServerWriteRename);
  }
  if (Status in = conn.Rename(temp, name); !in.ok()) {
    (void)conn.Rename(aside, name);
    return MakeError("Cannot replace " + name + " on the server: " + in.error().message, kServerWriteRename);
  }
  (void)conn.Delete(aside);  // a leftover is removed by the next write of this file
  return {};
}

// Checked right before the rename: an error stops the write and the new
// copy is dropped.
using BeforeRename = std::function<Status()>;

// Steps 4 to 6 for a local file of `bytes` bytes.
Status PutThroughTemporaryName(FtpConnection& conn, const fs::path& localFile, std::int64_t bytes,
                               const std::string& name, IfExists ifExists, const BeforeRename& beforeRename = {}) {
  const std::string temp = ServerPartPrefix(name) + RandomHex();
  auto dropTemp = [&] { (void)conn.Delete(temp); };

  if (Status up = conn.Upload(localFile, temp); !up.ok()) {
    dropTemp();
    return up;
  }
  Result<std::int64_t> uploaded = SizeOf(conn, temp);
  if (!uploaded.ok()) return uploaded.error();
  if (*uploaded != bytes) {
    dropTemp();
    return MakeError("The server holds " + std::to_string(*uploaded) + " of the " + std::to_string(bytes) +
                         " bytes written for " + name + "; " + name + " was left as it was",
                     kServerWriteSize);
  }

  if (ifExists == IfExists::Refuse) {
    Result<std::int64_t> existing = SizeOf(conn, name);
    if (!existing.ok()) {
      dropTemp();
      return existing.error();
    }
    if (*existing >= 0) {
      dropTemp();
      return MakeError(name + " already exists on the server", kServerWriteExists);
    }
  }

  if (beforeRename) {
    if (Status same = beforeRename(); !same.ok()) {
      dropTemp();
      return same;
    }
  }

  Status renamed = conn.Rename(temp, name);
  if (!renamed.ok()) {
    Result<std::int64_t> existing = SizeOf(conn, name);
    const bool overExisting = existing.ok() && *existing >= 0;
    if (renamed.error().code == kFtpCommandRefused && overExisting && ifExists == IfExists::Replace) {
      renamed = RenameInOverRefusal(conn, temp, name, renamed.error());
    } else {
      renamed = MakeError("Cannot give the new " + name + " its name on the server: " + renamed.error().message,
                          kServerWriteRename);
    }
    if (!renamed.ok()) {
      dropTemp();
      return renamed;
    }
  }

  Result<std::int64_t> final = SizeOf(conn, name);
  if (!final.ok()) return final.error();
  if (*final != bytes) {
    return MakeError(name + " on the server has " + std::to_string(*final) + " bytes after the write, not " +
                         std::to_string(bytes) + " (another writer replaced it)",
                     kServerWriteSize);
  }
  return {};
}

// The bytes in a new file beside `beside`; its path.
Result<fs::path> WriteLocalTemp(const fs::path& beside, const std::string& bytes) {
  Result<TempFile> temp = CreateTempBeside(beside);
  if (!temp.ok()) {
    return MakeError("Cannot create a file in " + beside.parent_path().string() + ": " + temp.error().message,
                     kServerWriteLocal);
  }
  std::size_t done = 0;
  int err = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(temp->fd, bytes.data() + done, bytes.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = errno;
      break;
    }
    done += static_cast<std::size_t>(n);
  }
  if (::close(temp->fd) != 0 && err == 0) err = errno;
  if (err != 0) {
    std::error_code ec;
    fs::remove(temp->path, ec);
    return MakeError("Cannot write " + temp->path.string() + ": " + std::strerror(err), kServerWriteLocal);
  }
  return temp->path;
}

// Step 2: the file as the server holds it now; nullopt-like `missing` when it
// is not there.
Status DownloadFresh(FtpConnection& conn, const std::string& name, const fs::path& localCopy, bool& missing) {
  missing = false;
  Status got = conn.Download(name, localCopy);
  if (got.ok()) return {};
  if (got.error().code != kFtpFileMissing) return got;
  // A refused download is a missing file only when SIZE agrees; a file the
  // server will not hand out is an error, not an empty file.
  Result<std::int64_t> size = SizeOf(conn, name);
  if (!size.ok()) return size.error();
  if (*size >= 0) return got;
  missing = true;
  return {};
}

// The check before the rename: whether the server still holds what the edit
// started from (`before`, or no file at all when `missing`). MDTM is optional
// on servers and too coarse on many, so the file is downloaded a second time
// and compared byte for byte; a changed size saves that download.
Status StillAsRead(FtpConnection& conn, const std::string& name, const fs::path& localCopy, bool missing,
                   const std::string& before) {
  const Error changed =
      MakeError(name + " was changed on the server while this write was under way", kServerWriteChanged);
  Result<std::int64_t> size = SizeOf(conn, name);
  if (!size.ok()) return size.error();
  if (missing) return *size < 0 ? Status() : Status(changed);
  if (*size != static_cast<std::int64_t>(before.size())) return changed;

  Result<TempFile> temp = CreateTempBeside(localCopy);
  if (!temp.ok()) {
    return MakeError("Cannot create a file in " + localCopy.parent_path().string() + ": " + temp.error().message,
                     kServerWriteLocal);
  }
  const fs::path again = temp->path;
  if (Status got = conn.DownloadInto(name, std::move(*temp)); !got.ok()) {
    // Gone between SIZE and RETR: another writer is at work.
    return got.error().code == kFtpFileMissing ? Status(changed) : got;
  }
  Result<std::string> now = ReadFileBytes(again);
  std::error_code ec;
  fs::remove(again, ec);
  if (!now.ok()) return MakeError(now.error().message, kServerWriteLocal);
  return *now == before ? Status() : Status(changed);
}

// One pass of steps 2 to 6. A file that another writer changed after the
// fresh download ends the pass with kServerWriteChanged and `raced` set, and
// leaves the server as the other writer left it.
Result<ServerFileChange> ChangeOnce(FtpConnection& conn, const std::string& name, const fs::path& localCopy,
                                    IfMissing ifMissing, const ServerLinesEdit& edit, bool& raced) {
  raced = false;
  bool missing = false;
  if (Status fresh = DownloadFresh(conn, name, localCopy, missing); !fresh.ok()) return fresh.error();
  if (missing && ifMissing == IfMissing::Fail) {
    return MakeError(name + " is not on the server", kServerWriteMissing);
  }

  ServerFileChange change;
  change.created = missing;
  std::string before;
  if (!missing) {
    Result<std::string> bytes = ReadFileBytes(localCopy);
    if (!bytes.ok()) return MakeError(bytes.error().message, kServerWriteLocal);
    before = std::move(*bytes);
    change.lines = LineList::FromBytes(before);
  }
  if (Status edited = edit(change.lines); !edited.ok()) return edited.error();

  const std::string after = change.lines.ToBytes();
  change.bytes = static_cast<std::int64_t>(after.size());
  if ((!missing && after == before) || (missing && after.empty())) {
    change.bytes = missing ? 0 : change.bytes;
    return change;
  }

  Result<fs::path> temp = WriteLocalTemp(localCopy, after);
  if (!temp.ok()) return temp.error();
  Status put = PutThroughTemporaryName(conn, *temp, change.bytes, name, IfExists::Replace, [&] {
    Status same = StillAsRead(conn, name, localCopy, missing, before);
    raced = !same.ok() && same.error().code == kServerWriteChanged;
    return same;
  });
  std::error_code ec;
  if (!put.ok()) {
    fs::remove(*temp, ec);
    return put.error();
  }
  change.written = true;
  // The local copy follows the server; should that fail, the server still has
  // the new file and the next download brings it.
  fs::rename(*temp, localCopy, ec);
  if (ec) fs::remove(*temp, ec);
  return change;
}

}  // namespace

std::string ServerPartPrefix(const std::string& name) { return name + ".pallax-part-"; }
std::string ServerAsidePrefix(const std::string& name) { return name + ".pallax-old-"; }

Result<ServerFileChange> ChangeServerFile(FtpConnection& conn, const std::string& name, const fs::path& localCopy,
                                          IfMissing ifMissing, const ServerLinesEdit& edit) {
  auto lock = conn.Lock();
  RemoveLeftovers(conn, name);
  for (int pass = 1;; ++pass) {
    bool raced = false;
    Result<ServerFileChange> change = ChangeOnce(conn, name, localCopy, ifMissing, edit, raced);
    if (change.ok() || !raced) return change;
    if (pass == kServerWriteTries) {
      return MakeError(name + " was changed on the server by another writer during each of " +
                           std::to_string(kServerWriteTries) +
                           " tries to write it; it was left as the other writer wrote it and this change was not "
                           "written. Try again later.",
                       kServerWriteChanged);
    }
  }
}

Status WriteWholeServerFile(FtpConnection& conn, const fs::path& localFile, const std::string& name,
                            IfExists ifExists) {
  std::error_code ec;
  const auto size = fs::file_size(localFile, ec);
  if (ec) return MakeError("Cannot read " + localFile.string() + ": " + ec.message(), kServerWriteLocal);
  auto lock = conn.Lock();
  RemoveLeftovers(conn, name);
  return PutThroughTemporaryName(conn, localFile, static_cast<std::int64_t>(size), name, ifExists);
}

Status WriteServerLines(FtpConnection& conn, const LineList& lines, const std::string& name, const fs::path& localCopy,
                        IfExists ifExists) {
  if (Status saved = lines.Save(localCopy); !saved.ok()) return MakeError(saved.error().message, kServerWriteLocal);
  return WriteWholeServerFile(conn, localCopy, name, ifExists);
}

Result<StagedServerFile> StageServerFile(FtpConnection& conn, const fs::path& localFile, const std::string& name) {
  std::error_code ec;
  const auto size = fs::file_size(localFile, ec);
  if (ec) return MakeError("Cannot read " + localFile.string() + ": " + ec.message(), kServerWriteLocal);
  auto lock = conn.Lock();
  RemoveLeftovers(conn, name);
  StagedServerFile staged{name, ServerPartPrefix(name) + RandomHex(), static_cast<std::int64_t>(size)};
  if (Status up = conn.Upload(localFile, staged.temp); !up.ok()) {
    DropStagedServerFile(conn, staged);
    return up.error();
  }
  Result<std::int64_t> uploaded = SizeOf(conn, staged.temp);
  if (!uploaded.ok()) return uploaded.error();
  if (*uploaded != staged.bytes) {
    DropStagedServerFile(conn, staged);
    return MakeError("The server holds " + std::to_string(*uploaded) + " of the " + std::to_string(staged.bytes) +
                         " bytes written for " + name + "; " + name + " was left as it was",
                     kServerWriteSize);
  }
  return staged;
}

Status CommitStagedServerFile(FtpConnection& conn, const StagedServerFile& staged, IfExists ifExists) {
  auto lock = conn.Lock();
  const std::string& name = staged.name;
  if (ifExists == IfExists::Refuse) {
    Result<std::int64_t> existing = SizeOf(conn, name);
    if (!existing.ok()) return existing.error();
    if (*existing >= 0) {
      DropStagedServerFile(conn, staged);
      return MakeError(name + " already exists on the server", kServerWriteExists);
    }
  }
  Status renamed = conn.Rename(staged.temp, name);
  if (!renamed.ok()) {
    Result<std::int64_t> existing = SizeOf(conn, name);
    const bool overExisting = existing.ok() && *existing >= 0;
    if (renamed.error().code == kFtpCommandRefused && overExisting && ifExists == IfExists::Replace) {
      renamed = RenameInOverRefusal(conn, staged.temp, name, renamed.error());
    } else {
      renamed = MakeError("Cannot give the new " + name + " its name on the server: " + renamed.error().message,
                          kServerWriteRename);
    }
    if (!renamed.ok()) {
      DropStagedServerFile(conn, staged);
      return renamed;
    }
  }
  Result<std::int64_t> final = SizeOf(conn, name);
  if (!final.ok()) return final.error();
  if (*final != staged.bytes) {
    return MakeError(name + " on the server has " + std::to_string(*final) + " bytes after the write, not " +
                         std::to_string(staged.bytes) + " (another writer replaced it)",
                     kServerWriteSize);
  }
  return {};
}

void DropStagedServerFile(FtpConnection& conn, const StagedServerFile& staged) { (void)conn.Delete(staged.temp); }

Result<std::vector<std::string>> ServerWriteLeftovers(FtpConnection& conn, const std::vector<std::string>& names) {
  Result<std::vector<std::string>> listed = conn.ListNames();
  if (!listed.ok()) return listed.error();
  std::vector<std::string> left;
  for (const std::string& entry : *listed) {
    for (const std::string& name : names) {
      if (StartsWith(entry, ServerPartPrefix(name)) || StartsWith(entry, ServerAsidePrefix(name))) {
        left.push_back(entry);
        break;
      }
    }
  }
  return left;
}

}  // namespace pallax
