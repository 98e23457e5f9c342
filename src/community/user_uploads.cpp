/*
 * Lets the admin list, fetch and delete support reports and count collected vote files. The report
 * functions check a given name first, then connect, then work through copies in the UserUploads
 * folder below DataDir; ReportEntries marks which index lines the other two will accept. Counting
 * is separate and needs no connection: CountVoteFolder walks the folders and hands each loaded
 * file to CountVoteFile, which adds to one shared VoteCounts.
 */
#include "community/user_uploads.h"

#include <algorithm>
#include <system_error>

#include "community/feedback_vote.h"
#include "community/support_report.h"
#include "remote/server.h"
#include "remote/server_write.h"
#include "session/connections.h"

namespace pallax {

namespace fs = std::filesystem;

namespace {

fs::path UploadsDir(const AppContext& ctx) { return ctx.state.DataDir / "Admin" / kUserUploadsFolder; }

Status Connect(AppContext& ctx) {
  if (!ConnectServer(ctx)) return MakeError("Connection Error: the server cannot be reached.", kReportFailed);
  return {};
}

// Uses the same test as the sender's side and ReportEntries, so an entry marked plain is not
// refused here. It must run before name becomes part of a path.
Status CheckPlain(const std::string& name) {
  if (IsAcceptableReportName(name)) return {};
  return MakeError("\"" + name + "\" is not a plain report name: it is listed but not opened or deleted.",
                   kReportNameRefused);
}

bool IsWishDigit(const std::string& line) { return line.size() == 1 && line[0] >= '1' && line[0] <= '9'; }

}  // namespace

std::vector<ReportEntry> ReportEntries(const LineList& index) {
  std::vector<ReportEntry> entries;
  for (const auto& line : index.lines()) entries.push_back({line, IsAcceptableReportName(line)});
  return entries;
}

Result<std::vector<ReportEntry>> LoadReportIndex(AppContext& ctx) {
  if (Status s = Connect(ctx); !s.ok()) return s.error();
  const fs::path local = UploadsDir(ctx) / kSupportIndexName;
  std::error_code ec;
  // The error code is not looked at: if the folder cannot be made, the download into it fails and
  // reports the reason.
  fs::create_directories(local.parent_path(), ec);
  auto present = ServerFilePresent(ctx.mainConn, kSupportIndexName);
  if (!present.ok()) return MakeError(std::string(kSupportIndexName) + ": " + present.error().message, kReportFailed);
  if (!*present) {
    // Removes the copy of an earlier run, so no old index stays behind when the server has none.
    fs::remove(local, ec);
    return std::vector<ReportEntry>{};
  }
  LineList index;
  Status s = DownloadFile(ctx.mainConn, kSupportIndexName, local);
  if (s.ok()) s = index.Load(local);
  if (!s.ok()) return MakeError(std::string(kSupportIndexName) + ": " + s.error().message, kReportFailed);
  return ReportEntries(index);
}

Result<fs::path> FetchReport(AppContext& ctx, const std::string& name) {
  if (Status s = CheckPlain(name); !s.ok()) return s.error();
  if (Status s = Connect(ctx); !s.ok()) return s.error();
  const fs::path local = UploadsDir(ctx) / (name + ".log");
  std::error_code ec;
  fs::create_directories(local.parent_path(), ec);
  if (Status s = DownloadFile(ctx.mainConn, name + ".log", local); !s.ok()) {
    return MakeError(name + ".log: " + s.error().message, kReportFailed);
  }
  return local;
}

Result<std::vector<ReportEntry>> DeleteSupportReport(AppContext& ctx, const std::string& name) {
  if (Status s = CheckPlain(name); !s.ok()) return s.error();
  if (Status s = Connect(ctx); !s.ok()) return s.error();
  const std::string file = name + ".log";
  auto size = ServerFileSize(ctx.mainConn, file);
  if (!size.ok()) return MakeError(file + ": " + size.error().message, kReportFailed);
  // A negative size stands for a missing file. Skipping the deletion then lets a second try
  // succeed when the first one deleted the report but failed at the index.
  if (*size >= 0) {
    if (Status s = DeleteFile(ctx.mainConn, file); !s.ok()) return MakeError(file + ": " + s.error().message, kReportFailed);
  }
  std::error_code ec;
  fs::create_directories(UploadsDir(ctx), ec);
  auto changed = ChangeServerFile(ctx.mainConn, kSupportIndexName, UploadsDir(ctx) / kSupportIndexName,
                                  IfMissing::StartEmpty, [&](LineList& index) -> Status {
                                    auto& v = index.lines();
                                    auto it = std::find(v.begin(), v.end(), name);
                                    // Erases the first match only: from A, B, A, deleting A leaves
                                    // B, A. A name that is not found leaves the lines as they are
                                    // and is no error.
                                    if (it != v.end()) v.erase(it);
                                    return {};
                                  });
  if (!changed.ok()) return MakeError(std::string(kSupportIndexName) + ": " + changed.error().message, kReportFailed);
  return ReportEntries(changed->lines);
}

void CountVoteFile(const LineList& lines, const std::string& label, VoteCounts& counts) {
  ++counts.files;
  std::vector<std::string> v = lines.lines();
  while (!v.empty() && v.back().empty()) v.pop_back();
  // The ending: "VOTED for: " and one to three distinct wish numbers.
  std::size_t start = v.size();
  while (start > 0 && IsWishDigit(v[start - 1])) --start;
  // For the lines "hello", "VOTED for: ", "3", "1" the backward scan stops at start = 2, so wishes
  // is {"3", "1"}. Sorting puts equal numbers side by side for the duplicate check.
  std::vector<std::string> wishes(v.begin() + static_cast<long>(start), v.end());
  std::sort(wishes.begin(), wishes.end());
  const bool distinct = std::adjacent_find(wishes.begin(), wishes.end()) == wishes.end();
  const bool valid = start > 0 && v[start - 1] == kVotedForLine && !wishes.empty() &&
                     wishes.size() <= static_cast<std::size_t>(kMaxVoteWishes) && distinct;
  // In that example textEnd is 1, so only "hello" is kept as text. Without a valid ending the
  // whole file is text, its digits included.
  const std::size_t textEnd = valid ? start - 1 : v.size();
  for (std::size_t i = 0; i < textEnd; ++i) {
    if (v[i] != kVoteTextPreset) counts.texts.push_back(v[i]);
  }
  counts.texts.emplace_back();
  counts.texts.emplace_back();
  if (!valid) {
    counts.uncounted.push_back(label);
    return;
  }
  // Wish "1" is stored at index 0 and "9" at index 8; IsWishDigit has already limited the
  // character to that range.
  for (const auto& w : wishes) ++counts.counts[static_cast<std::size_t>(w[0] - '1')];
}

VoteCounts CountVoteFolder(const fs::path& folder) {
  VoteCounts counts;
  std::vector<fs::path> pending{folder};
  while (!pending.empty()) {
    const fs::path dir = pending.front();
    pending.erase(pending.begin());
    std::vector<fs::path> files, dirs;
    std::error_code ec;
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
      std::error_code tc;
      // Links are not followed, so a link back to a parent folder cannot make the walk endless.
      if (it->is_symlink(tc)) continue;
      if (it->is_directory(tc)) {
        dirs.push_back(it->path());
      } else if (it->is_regular_file(tc) && it->path().extension() == ".fed") {
        files.push_back(it->path());
      }
    }
    std::sort(files.begin(), files.end());
    std::sort(dirs.begin(), dirs.end());
    for (const auto& f : files) {
      LineList lines;
      if (!lines.Load(f).ok()) {
        // CountVoteFile, which normally counts the file, is not reached here, so the unreadable
        // file is counted by hand.
        ++counts.files;
        counts.uncounted.push_back(f.string());
        continue;
      }
      CountVoteFile(lines, f.string(), counts);
    }
    // Inserting at the front makes the walk go depth first: with subfolders a and b, and a1 inside
    // a, the order is a, a1, b.
    pending.insert(pending.begin(), dirs.begin(), dirs.end());
  }
  return counts;
}

}  // namespace pallax
