/*
 * Turns a game log and the user's support request into one text report and sends it to the server.
 * SendSupportReport checks the name and category, then looks for the log below the game folder.
 * When it is there, BuildSupportReport copies it and appends the request and the listings of
 * folders and files; otherwise the user picks a log. The same lines are then shown for consent,
 * saved in DataDir and uploaded, so nothing may change them after the question. While a report is
 * built, a folder that cannot be read costs at most its own section, and the later sections still
 * follow.
 */
#include "community/support_report.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "core/encoding.h"
#include "core/paths.h"
#include "platform/wine_drives.h"
#include "remote/server_write.h"
#include "session/app_context.h"
#include "session/connections.h"

namespace pallax {

namespace fs = std::filesystem;

namespace {

// These texts are written into the report in place of a listing, so whoever reads it can tell a
// failed scan from an empty folder.
constexpr const char* kGameFolderError =
    "ERROR Pallax Settings: selected WOT DIRECTORY inside of Pallax DOESNT EXISTS OR OTHER ERROR by scanning this "
    "directory";
constexpr const char* kZipFolderError = "ERROR/notExist Pallax Zip File Directory";
constexpr const char* kOptionFilesError = "ERROR read OPT / OPT 2 Files";
constexpr const char* kManualLogLine =
    "!!The user selected Python Manually...!! The loaded Python File of the user was saved in: ";

void Blanks(LineList& out, int count) {
  for (int i = 0; i < count; ++i) out.Add("");
}

// The entries directly in folder, sorted by name, that pass keep. A missing
// folder gives none; nullopt when the folder exists but cannot be read.
std::optional<std::vector<fs::path>> Entries(const fs::path& folder, bool wantFolders) {
  std::vector<fs::path> found;
  std::error_code ec;
  const fs::file_status status = fs::status(folder, ec);
  // Tested before ec, because looking up a missing path may set ec as well; the other order would
  // turn "missing" into "unreadable".
  if (status.type() == fs::file_type::not_found) return found;
  if (ec || !fs::is_directory(status)) return std::nullopt;
  fs::directory_iterator it(folder, ec);
  if (ec) return std::nullopt;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return std::nullopt;
    std::error_code typeEc;
    const bool isFolder = it->is_directory(typeEc);
    // An entry whose type cannot be read is skipped, so one bad entry does not lose the whole
    // listing.
    if (typeEc) continue;
    if (isFolder == wantFolders) found.push_back(it->path());
  }
  // A failed increment turns the iterator into the end iterator, so the loop stops without
  // reaching its own check. Without this line a listing cut short would pass as complete.
  if (ec) return std::nullopt;
  // The file system gives entries in no fixed order; sorting makes two reports of the same folder
  // comparable.
  std::sort(found.begin(), found.end());
  return found;
}

bool HasExtension(const fs::path& file, std::string_view extension) {
  return EqualsNoCase(file.extension().string(), extension);
}

// The folder below the game folder named by rel, matching letter case as the
// game folder does; nullopt when rel cannot be placed there.
std::optional<fs::path> GameSubfolder(const fs::path& gameDir, const std::string& rel) {
  Result<fs::path> joined = JoinUnderRootNoCase(gameDir, rel);
  if (!joined.ok()) return std::nullopt;
  return joined.value();
}

// Section 7: the files really lying in the game's mod folders.
void AddGameFolderListings(LineList& out, const SupportReportSources& sources) {
  Blanks(out, 3);
  out.Add("File Directory Read out from PALLAX SETTING WINDOW !!");
  out.Add("");
  const std::string& ver = sources.gameVersionDir;
  struct Listing {
    std::string heading;
    std::string rel;
  };
  const Listing listings[] = {
      {"REAL INSTALLED MODS FROM  (?WOT? DIRECTORY + audioww):", "res_mods\\" + ver + "\\audioww"},
      {"REAL INSTALLED MODS (?WOT? DIRECTORY + objects):", "res_mods\\" + ver + "\\objects"},
      {"REAL INSTALLED MODS (?WOT? DIRECTORY + scripts):", "res_mods\\" + ver + "\\scripts"},
      {"REAL INSTALLED MODS (?WOT? DIRECTORY + scripts\\client\\gui\\mods\\):",
       "res_mods\\" + ver + "\\scripts\\client\\gui\\mods"},
      {"REAL INSTALLED MODS (?WOT? DIRECTORY + mods\\" + ver + "):", "mods\\" + ver},
  };
  bool first = true;
  for (const Listing& listing : listings) {
    if (!first) Blanks(out, 2);
    first = false;
    out.Add(listing.heading);
    // Tested after the heading is written, so the error line stands below the first heading. This
    // return and the two below end the section, so the error appears once and not under all five
    // headings.
    if (sources.gameDir.empty()) {
      out.Add(kGameFolderError);
      return;
    }
    const std::optional<fs::path> folder = GameSubfolder(sources.gameDir, listing.rel);
    if (!folder) {
      out.Add(kGameFolderError);
      return;
    }
    // A mod folder that does not exist gives an empty list here, not an error: its heading stays
    // with nothing below it and the next folder is tried.
    const auto files = Entries(*folder, /*wantFolders=*/false);
    if (!files) {
      out.Add(kGameFolderError);
      return;
    }
    for (const fs::path& file : *files) out.Add(PathText(file));
  }
}

// Section 8: the folders on the usual drives where games are installed.
void AddDriveProbes(LineList& out, const SupportReportSources& sources) {
  struct Probe {
    const char* heading;
    char drive;
    bool games;
  };
  static constexpr Probe kProbes[] = {
      {"Try to get directorys of C:/", 'c', false}, {"Try to get directorys of C:/Games", 'c', true},
      {"Try to get directorys of D:/", 'd', false}, {"Try to get directorys of D:/Games", 'd', true},
      {"Try to get directorys of E:/", 'e', false}, {"Try to get directorys of E:/Games", 'e', true},
  };
  for (const Probe& probe : kProbes) {
    Blanks(out, 3);
    out.Add(probe.heading);
    out.Add("");
    // An unset driveFolder counts as a missing drive, since calling an empty std::function would
    // throw. For the probe {'c', true} the folder of drive c is looked up first and "Games" is
    // then placed below it; with no folder, only the heading remains.
    std::optional<fs::path> folder = sources.driveFolder ? sources.driveFolder(probe.drive) : std::nullopt;
    if (folder && probe.games) folder = GameSubfolder(*folder, "Games");
    if (!folder) continue;
    // A probe never fails: an unreadable folder lists nothing.
    const auto names = Entries(*folder, /*wantFolders=*/true);
    if (!names) continue;
    for (const fs::path& name : *names) out.Add(name.filename().string());
  }
}

// Section 10: the option files of the installed mods, without empty lines.
void AddOptionFiles(LineList& out, const fs::path& dataDir) {
  Blanks(out, 3);
  out.Add("ADD NOW ALL OPTIONS FILES OF PALLAX OPT / OPT2 Files (Remove automatic SPACE LINES)");
  const auto files = Entries(dataDir / "Files", /*wantFolders=*/false);
  if (!files) {
    out.Add(kOptionFilesError);
    return;
  }
  // Two passes over the same sorted list put the .opt files before the .opt2 files: a.opt, b.opt,
  // a.opt2. The extension must match as a whole, so ".opt" does not pick up a.opt2 and no file is
  // written twice.
  for (const char* extension : {".opt", ".opt2"}) {
    for (const fs::path& file : *files) {
      if (!HasExtension(file, extension)) continue;
      Blanks(out, 2);
      out.Add("NEXT OPT / OPT2 FILE");
      out.Add("");
      out.Add(PathText(file));
      out.Add("INSIDE BEGIN: ");
      LineList option;
      // One file that cannot be loaded ends this section, after its path has been written, so the
      // error line stands right below the file it concerns.
      if (!option.Load(file).ok()) {
        out.Add(kOptionFilesError);
        return;
      }
      for (const std::string& line : option) {
        if (!line.empty()) out.Add(line);
      }
    }
  }
}

// FetchReport and DeleteSupportReport append ".log" to the index line themselves, so a change of
// this ending must be made there too.
std::string ReportName(const std::string& senderName) { return senderName + ".log"; }

}  // namespace

bool IsAcceptableReportName(std::string_view name) {
  // Besides refusing an empty name, this makes the calls of name.back() below valid.
  if (name.empty()) return false;
  // The length limit counts the code points of the folded name, not its bytes, so a name with
  // umlauts may take more than 100 bytes and still pass.
  const std::u32string chars = FoldCaseToCodePoints(name);
  if (chars.size() > kMaxSupportNameChars) return false;
  for (char32_t c : chars) {
    // Refuses the control characters 0x00 to 0x1f, 0x7f and 0x80 to 0x9f. Line breaks are among
    // them, so a name stays one line in the index.
    if (c < 0x20 || c == 0x7f || (c >= 0x80 && c < 0xa0)) return false;
    if (std::u32string_view(U"<>:\"/\\|?*").find(c) != std::u32string_view::npos) return false;
  }
  // This also refuses the names "." and "..", since both end with a dot.
  if (name.back() == '.' || name.back() == ' ') return false;
  if (EqualsFoldCase(name, "ServerLog")) return false;
  return true;
}

LineList BuildSupportReport(const LineList& gameLog, const SupportRequest& request,
                            const SupportReportSources& sources) {
  LineList out = gameLog;  // keeps the game log's encoding

  out.Add("");
  out.Add("User have set Gamepath too: " + PathText(sources.gameDir));
  out.Add("");

  // The ID decides about the whole block: a password entered without an ID is not written to the
  // report.
  if (!request.remoteId.empty()) {
    out.Add("");
    out.Add("TEAMVIEWER INFOS:");
    out.Add("ID: " + request.remoteId);
    out.Add("PW: " + request.remotePassword);
  }

  Blanks(out, 2);
  out.Add("Problem CAT:");
  // The range is checked again because this function can be called without SendSupportReport's
  // checks; category -1 gives an empty line instead of reading outside the array.
  const bool hasCategory = request.category >= 0 && request.category < static_cast<int>(kSupportCategories.size());
  out.Add(hasCategory ? kSupportCategories[request.category] : "");

  Blanks(out, 2);
  out.Add("Upload Text FROM THE USER:");
  for (const std::string& line : request.description) out.Add(line);

  Blanks(out, 2);
  out.Add("THEORETICAL INSTALLED MODS (INF_ACTIVE):");
  // If INF_ACTIVE is missing or unreadable, only the heading is written, without an error line.
  if (const auto records = Entries(sources.dataDir / "INF_ACTIVE", /*wantFolders=*/false)) {
    for (const fs::path& record : *records) {
      if (HasExtension(record, ".inf")) out.Add(record.filename().string());
    }
  }

  AddGameFolderListings(out, sources);
  AddDriveProbes(out, sources);

  Blanks(out, 3);
  out.Add("Available Pallax Zip Files");
  std::error_code ec;
  const fs::path zipFolder = sources.dataDir / "ZIP";
  // Entries alone would report a missing folder as an empty list. The is_directory test turns a
  // missing ZIP folder into nullopt, so the error line is written for it too.
  const auto archives = fs::is_directory(zipFolder, ec) ? Entries(zipFolder, /*wantFolders=*/false) : std::nullopt;
  if (!archives) {
    out.Add(kZipFolderError);
  } else {
    for (const fs::path& archive : *archives) {
      if (HasExtension(archive, ".zip")) out.Add(archive.filename().string());
    }
  }

  AddOptionFiles(out, sources.dataDir);
  Blanks(out, 3);
  return out;
}

// The user consents on the strength of this text, so it must name what BuildSupportReport writes;
// a new kind of content there needs a mention here.
std::string SupportUploadQuestion(const std::string& serverName, const std::string& reportName) {
  return "This report will be uploaded to the server " + serverName + " as \"" + reportName +
         "\".\r\nEvery user of this server can read it: your name, the remote-support ID and password, your "
         "text, and the lists of folders and files on your computer shown above.\r\n\r\nSend it now?";
}

Status SendSupportReport(AppContext& ctx, SupportHost& host, const SupportRequest& request) {
  if (!IsAcceptableReportName(request.senderName)) {
    ctx.Inform(kSupportNameRefused);
    return MakeError(kSupportNameRefused, kSupportBadName);
  }
  if (request.category < 0 || request.category >= static_cast<int>(kSupportCategories.size())) {
    ctx.Inform(kSupportCategoryMissing);
    host.DropCategoryList();
    return MakeError(kSupportCategoryMissing, kSupportNoCategory);
  }

  const SharedState& state = ctx.state;
  const fs::path reportFile = state.DataDir / kSupportReportLocalName;
  LineList report;
  // The lambda is called at once. An empty GameDir, a path that cannot be joined, and a name that
  // is no regular file all give nullopt, which leads to the file choice below.
  const std::optional<fs::path> gameLog = state.GameDir.empty() ? std::nullopt : [&]() -> std::optional<fs::path> {
    Result<fs::path> joined = JoinUnderRootNoCase(state.GameDir, kSupportReportLocalName);
    std::error_code ec;
    if (joined.ok() && fs::is_regular_file(joined.value(), ec)) return joined.value();
    return std::nullopt;
  }();
  if (gameLog) {
    LineList log;
    if (Status s = log.Load(*gameLog); !s.ok()) {
      ctx.log.AddLogLine("ERROR: " + s.error().message);
      ctx.ShowError(s.error().message);
      return s;
    }
    // The drive function holds references to local names; that is enough because sources is used
    // only by the call below and ends with this block.
    SupportReportSources sources{state.GameDir, state.GameVersionDir, state.DataDir,
                                 [&](char drive) { return platform::WindowsDriveFolder(state.GameDir, drive); }};
    report = BuildSupportReport(log, request, sources);
  } else {
    ctx.Inform("Python File not found! Wrong Game Path? (" + PathText(state.GameDir) +
               ")\r\n\r\nPlease select your Python File");
    const std::optional<fs::path> chosen = host.ChooseGameLog();
    if (!chosen) return MakeError("No game log was chosen; nothing was sent.", kSupportCancelled);
    if (Status s = report.Load(*chosen); !s.ok()) {
      ctx.log.AddLogLine("ERROR: " + s.error().message);
      ctx.ShowError(s.error().message);
      return s;
    }
    // On this path the report is the chosen log plus this one line; BuildSupportReport is not
    // called. The line is added in memory, so the user's file stays as it was.
    report.Add(kManualLogLine + PathText(*chosen));
  }

  const std::string reportName = ReportName(request.senderName);
  // Host and folder; a profile's folder may be written without its leading slash.
  const std::string serverName =
      ctx.mainConn.Params().host + (state.ServerDir.starts_with('/') ? "" : "/") + state.ServerDir;
  // Until the answer is Yes, nothing has been saved or sent and no connection has been asked for,
  // so a No needs no cleaning up.
  if (!host.ConfirmReportUpload(SupportUploadQuestion(serverName, reportName),
                                report)) {
    return MakeError("The report was not sent.", kSupportCancelled);
  }
  // Saved before connecting because the upload below reads this file; a full disk is thus noticed
  // before the server is touched.
  if (Status s = report.Save(reportFile); !s.ok()) {
    ctx.log.AddLogLine("ERROR: " + s.error().message);
    ctx.ShowError(s.error().message);
    return s;
  }
  if (!ConnectServer(ctx)) return MakeError("No connection to the server.", kSupportNotConnected);

  if (Status s = WriteWholeServerFile(ctx.mainConn, reportFile, reportName); !s.ok()) {
    ctx.log.AddLogLine("ERROR: " + reportName + ": " + s.error().message);
    ctx.ShowError(s.error().message);
    return s;
  }
  const std::string name = request.senderName;
  // StartEmpty lets the first sender begin the index. The name is added without a search, so a
  // sender who reports twice is listed twice under the same report name.
  Result<ServerFileChange> index = ChangeServerFile(ctx.mainConn, kSupportIndexName, state.DataDir / kSupportIndexName,
                                                    IfMissing::StartEmpty, [&](LineList& lines) {
                                                      lines.Add(name);
                                                      return Status::Ok();
                                                    });
  if (!index.ok()) {
    ctx.log.AddLogLine("ERROR: " + std::string(kSupportIndexName) + ": " + index.error().message + " (the report " +
                       reportName + " is on the server)");
    ctx.ShowError(index.error().message);
    return index.error();
  }
  ctx.Inform("OK");
  host.CloseSupportWindow();
  return Status::Ok();
}

}  // namespace pallax
