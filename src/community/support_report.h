// The support report: the game's python.log followed by a description of the
// user's problem and of the installation, uploaded to the server as
// "<sender name>.log", and the index pythoncat.txt that lists the senders.
//
// The report is built in DataDir as python.log (a file the user chose by hand
// is only read, never written). Before anything is sent, the host shows the
// whole report and says who can read it; only a Yes sends it. The report is
// uploaded first, and only then is the sender's name added to the index, both
// through the one safe server write (remote/server_write.h), so the index
// never names a report that is not on the server. A refusal, a cancelled file
// choice or a No uploads nothing.
//
// Threads: the user-interface thread (the window) or the console's main
// thread. The main connection is connected here when it is not. A failure
// leaves the server's files as they were before the failing step (a report
// that was uploaded stays when the index step fails; the log says so).
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "core/line_list.h"
#include "core/result.h"

namespace pallax {

struct AppContext;

inline constexpr const char* kSupportIndexName = "pythoncat.txt";
inline constexpr const char* kSupportReportLocalName = "python.log";
inline constexpr const char* kSupportNameRefused = "Please enter a Name...";
inline constexpr const char* kSupportCategoryMissing = "Please select a Problem Category";
inline constexpr std::size_t kMaxSupportNameChars = 100;

// The problem categories in the order the window lists them.
inline constexpr std::array<const char*, 9> kSupportCategories = {
    "WoT doesnt start",
    "Problem by Battle Loading",
    "Problem During Battle",
    "Problem at Battle end (Back to Hangar)",
    "Problem in Hangar",
    "Problem with Pallax.exe",
    "Problem with Options of Mods",
    "Other",
    "I dont know",
};

enum SupportErrorCode {
  kSupportBadName = 1900,  // the name cannot be a file name on the server
  kSupportNoCategory,      // no category was chosen
  kSupportCancelled,       // the file choice was cancelled or the user said No
  kSupportNotConnected,    // the main connection could not be made
};

// What the support window (TForm9) holds.
struct SupportRequest {
  std::string senderName;      // Edit1
  std::string remoteId;        // Edit2
  std::string remotePassword;  // Edit3
  int category = -1;           // ComboBox1: index into kSupportCategories, -1 for none
  LineList description;        // Memo1
};

// Everything a report describes besides the request.
struct SupportReportSources {
  std::filesystem::path gameDir;  // as entered in the settings window
  std::string gameVersionDir;
  std::filesystem::path dataDir;
  // The folder that stands for a Windows drive letter ('c', 'd', 'e'), or
  // nullopt for a missing drive. Defaults to platform::WindowsDriveFolder.
  std::function<std::optional<std::filesystem::path>(char)> driveFolder;
};

// What sending asks of the support window.
class SupportHost {
 public:
  virtual ~SupportHost() = default;
  // Drops ComboBox1's list open (no category chosen).
  virtual void DropCategoryList() {}
  // The open dialog for the game's log ("*.log"); nullopt when cancelled.
  virtual std::optional<std::filesystem::path> ChooseGameLog() { return std::nullopt; }
  // Shows the report exactly as it will be sent with the question; true only
  // for Yes. No is the default answer.
  virtual bool ConfirmReportUpload(const std::string& /*question*/, const LineList& /*report*/) { return false; }
  // Closes the support window (after "OK").
  virtual void CloseSupportWindow() {}
};

// Whether name may name a report on the server: not empty, at most
// kMaxSupportNameChars characters, no path separator, no character that a
// Windows file name cannot hold (< > : " | ? * and control characters), no
// trailing dot or blank, and not "ServerLog" in any letter case (the admin's
// server log has that name).
bool IsAcceptableReportName(std::string_view name);

// The report for a game log in gameLog's lines (its encoding is kept).
LineList BuildSupportReport(const LineList& gameLog, const SupportRequest& request,
                            const SupportReportSources& sources);

// The question shown with the report before it is sent; serverName is the
// server's host and folder (never its user or password).
std::string SupportUploadQuestion(const std::string& serverName, const std::string& reportName);

// "Send Support.log now": checks the request, builds the report (or takes the
// log the user chooses when the game's is missing), asks, uploads the report,
// then adds the name to the index; shows "OK" and closes the window on
// success. Errors are shown (message box and log line) and returned.
Status SendSupportReport(AppContext& ctx, SupportHost& host, const SupportRequest& request);

}  // namespace pallax
