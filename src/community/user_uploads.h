// The admin's side of what users send: the support reports listed in
// pythoncat.txt (each "<name>.log" on the server) and the feedback votes
// ("<name>.fed" files the admin collected into a local folder).
//
// Report names come from the server's index and are hostile until checked:
// every line is listed, but only a plain name (IsAcceptableReportName: no
// path separator, no "ServerLog", nothing a Windows file name cannot hold)
// can be opened or deleted, so a deletion removes "<name>.log" and never
// another server file. Deleting changes the index through the safe server
// write: the fresh index loses exactly one line with that name.
//
// Votes are counted afresh on every run. A vote file ends with the block the
// vote window writes: "VOTED for: " and one to three distinct wish numbers
// "1" to "9" up to the end of the file; only that block counts, so a voter's
// own text cannot add votes. A file without such an ending counts nothing and
// is named in the result.
//
// Threads: the report functions use the main connection on the calling
// thread (a worker in the window); counting reads local files only.
#pragma once

#include <array>
#include <filesystem>
#include <string>
#include <vector>

#include "core/line_list.h"
#include "core/result.h"
#include "session/app_context.h"

namespace pallax {

inline constexpr const char* kUserUploadsFolder = "UserUploads";  // below DataDir\Admin
inline constexpr const char* kVotedForLine = "VOTED for: ";
inline constexpr const char* kVoteFolderDialogTitle = "Bitte ein Verzeichnis auswählen";

enum UserUploadErrorCode {
  kReportNameRefused = 1980,  // the index line is not a plain name
  kReportFailed,              // a transfer or local file failed
};

struct ReportEntry {
  std::string name;  // the index line as it stands
  bool plain = false;  // may be opened and deleted
};

std::vector<ReportEntry> ReportEntries(const LineList& index);

// Downloads pythoncat.txt into DataDir\Admin\UserUploads\ (a missing index is
// an empty list) and lists its lines.
Result<std::vector<ReportEntry>> LoadReportIndex(AppContext& ctx);

// Downloads "<name>.log" into DataDir\Admin\UserUploads\ and returns the
// local file. A name that is not plain is refused before anything is asked.
Result<std::filesystem::path> FetchReport(AppContext& ctx, const std::string& name);

// Deletes "<name>.log" on the server (a missing one is no error) and one line
// equal to name from the fresh index. Returns the index afterwards.
Result<std::vector<ReportEntry>> DeleteSupportReport(AppContext& ctx, const std::string& name);

struct VoteCounts {
  std::array<int, 9> counts{};          // wish 1 .. 9
  std::size_t files = 0;                // vote files read
  std::vector<std::string> texts;       // each voter's lines before the vote, then two empty lines
  std::vector<std::string> uncounted;   // files without a valid vote ending (or unreadable)
};

// Adds one vote file's lines to counts (named `label` when it counts nothing).
void CountVoteFile(const LineList& lines, const std::string& label, VoteCounts& counts);

// Every "*.fed" file in folder and its subfolders, a folder's files (by
// name) before its subfolders (by name), counted from zero.
VoteCounts CountVoteFolder(const std::filesystem::path& folder);

}  // namespace pallax
