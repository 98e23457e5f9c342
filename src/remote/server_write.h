// Writing files on the server: the one way every change of a server file goes.
//
// A server file is never edited in place and never appended to. Every writer
// (settings, categories, the mod list, the change log, messages, option and
// language files, uploaded archives and pictures) calls one of these:
//
//   ChangeServerFile   a text file whose lines change:
//     1. remove what an earlier write of the same file left behind (below);
//     2. download the current file fresh (never a copy held since start-up);
//     3. let the caller change its lines in memory (the edit callback);
//     4. upload the result under a temporary name in the working directory,
//        "<name>.pallax-part-<16 hex digits>", and check its size there;
//     5. check that the real file is still the one read in step 2 (its size,
//        then a second download compared byte for byte; a file that was
//        missing must still be missing), then rename the new one over the
//        real name (RNFR/RNTO);
//     6. check the size under the real name.
//     When step 5 finds the file changed, the new copy is deleted and steps 2
//     to 6 run again from the new content, at most kServerWriteTries times in
//     all; a file that changes every time is left as the other writer wrote
//     it and the write fails with kServerWriteChanged.
//   WriteWholeServerFile / WriteServerLines   a file created or replaced
//     whole (an uploaded archive, a picture, a new list): steps 1 and 4 to 6.
//
// A server that refuses to rename over an existing file (some do) gets the
// old file renamed aside first ("<name>.pallax-old-<16 hex digits>"), the new
// one renamed in, and the old one deleted; when renaming the new one in fails
// the old one is renamed back.
//
// What a reader of the server sees: the old file or the new one, never half
// of one (the one exception is a server that refuses to rename over a file:
// for the moment between its two renames the file is missing, which readers
// treat as absent). What a failure leaves: the old file exactly as it was. A
// temporary copy is deleted when the connection still works; when the
// connection broke (the server stopped mid-upload) the copy stays until the
// next write of the same file removes it in step 1, which also renames an old
// file that was left aside back when the real name is missing, and deletes it
// when the real name exists.
//
// What the server must offer: STOR, RETR, SIZE, RNFR/RNTO, DELE and NLST. A
// server without SIZE cannot confirm a write, so every write fails there.
//
// Threads: any thread. The connection must be connected (ConnectServer);
// nothing here reconnects. The connection's lock is held from the first step
// to the last, so no other use of the connection comes between them. The
// local files go beside `localCopy` (its folder must exist).
//
// Two writers of the same file at once: the edit always starts from what the
// server holds at that moment, and a change by another writer between that
// download and the rename is seen in step 5 and the edit is made again on top
// of it, so a writer that only changes its own lines keeps the other writer's
// lines. FTP has no atomic compare-and-rename: a change that lands in the
// instant between the check of step 5 and the rename is still replaced.
// Neither file is ever mixed. A write that finds its own temporary copy gone
// (another writer cleaned it up) fails and leaves the other writer's file.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "core/line_list.h"
#include "core/result.h"
#include "remote/ftp_connection.h"

namespace pallax {

enum ServerWriteErrorCode {
  kServerWriteMissing = 40,  // the file is not on the server (and IfMissing::Fail)
  kServerWriteSize,          // the server holds another size than was written
  kServerWriteRename,        // the new file could not take the real name
  kServerWriteExists,        // the file exists (and IfExists::Refuse)
  kServerWriteLocal,         // a local file could not be written or read
  kServerWriteChanged,       // another writer changed the file during every try; it was left as they wrote it
};

// How often ChangeServerFile starts over when another writer changed the
// file between its download and its rename.
inline constexpr int kServerWriteTries = 3;

enum class IfMissing {
  Fail,        // a missing file fails with kServerWriteMissing; nothing is written
  StartEmpty,  // a missing file is edited as an empty list and created
};

enum class IfExists {
  Replace,  // an existing file is replaced
  Refuse,   // an existing file (of any size, checked right before the rename) fails with kServerWriteExists
};

// The file's fresh lines (with the encoding they were read in); the callback
// changes them in place. An error returned from it ends the write before
// anything is uploaded and is handed back unchanged. It is called again, with
// the server's new lines, for each new try (step 5): what it records for the
// caller must be set anew on every call.
using ServerLinesEdit = std::function<Status(LineList& lines)>;

struct ServerFileChange {
  LineList lines;          // what the server holds now (the edited lines, or the fresh ones when unchanged)
  bool written = false;    // false: the edit changed nothing, so nothing was uploaded
  bool created = false;    // the file was missing before
  std::int64_t bytes = 0;  // size of the file on the server
};

// Steps 1 to 6 for the text file `name`. The fresh download is kept at
// localCopy; after a successful write localCopy holds what was written (when
// that local rename fails the server still has the new file and the result is
// a success). An edit that leaves the bytes unchanged uploads nothing.
Result<ServerFileChange> ChangeServerFile(FtpConnection& conn, const std::string& name,
                                          const std::filesystem::path& localCopy, IfMissing ifMissing,
                                          const ServerLinesEdit& edit);

// Steps 1 and 4 to 6 with the bytes of localFile (which stays as it is).
Status WriteWholeServerFile(FtpConnection& conn, const std::filesystem::path& localFile, const std::string& name,
                            IfExists ifExists = IfExists::Replace);

// WriteWholeServerFile for lines: they are saved to localCopy first (CR LF
// after every line, in their encoding), then written.
Status WriteServerLines(FtpConnection& conn, const LineList& lines, const std::string& name,
                        const std::filesystem::path& localCopy, IfExists ifExists = IfExists::Replace);

// The names a write of `name` uses for its temporary copy and for an old file
// renamed aside; a name starting with one of these belongs to such a write.
std::string ServerPartPrefix(const std::string& name);
std::string ServerAsidePrefix(const std::string& name);

// A whole file uploaded under its temporary name and not yet renamed: a
// writer of several files stages them all first, then renames them one
// after the other, so readers see the files change only in the renames.
struct StagedServerFile {
  std::string name;        // the real name
  std::string temp;        // the temporary name it waits under
  std::int64_t bytes = 0;  // its size, checked on the server
};

// Steps 1 and 4 for localFile (which stays as it is).
Result<StagedServerFile> StageServerFile(FtpConnection& conn, const std::filesystem::path& localFile,
                                         const std::string& name);
// Steps 5 and 6 for a staged file (ifExists checked right before the
// rename). On failure the temporary file is deleted when the connection
// still works, and the real name holds what it held.
Status CommitStagedServerFile(FtpConnection& conn, const StagedServerFile& staged,
                              IfExists ifExists = IfExists::Replace);
// Deletes a staged file that will not be renamed (best effort).
void DropStagedServerFile(FtpConnection& conn, const StagedServerFile& staged);

// What writes of these names left on the server: temporary copies and old
// files renamed aside that could not be deleted (a server that refuses DELE
// keeps them). Names as the server lists them (NLST).
Result<std::vector<std::string>> ServerWriteLeftovers(FtpConnection& conn, const std::vector<std::string>& names);

}  // namespace pallax
