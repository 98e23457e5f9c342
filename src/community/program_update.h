// The program update: when the server's version line differs from the
// program's version title the user is asked to install the new version; on
// Yes the thread ExeUpdate writes ExePlace.txt (the program's folder for the
// updater), fetches Updater.exe when DataDir has none, starts it
// (downloaded_program.h: build digest, question, wine in the game's prefix)
// and closes the main window so the updater can replace the program.
//
// A build that does not replace itself (the Linux build, whose program is not
// the Windows executable the updater replaces) or that has no updater digest
// only tells the user about the new version, and the start-up goes on as
// after No. A failed download or check is shown and the start-up goes on as
// after No as well: the program never stays half started.
//
// Threads: OfferProgramUpdate runs on the user-interface thread, ExeUpdate on
// its own worker with the main connection; window effects go through the host.
#pragma once

#include <filesystem>
#include <functional>
#include <string>

#include "community/downloaded_program.h"
#include "core/result.h"

namespace pallax {

struct AppContext;

inline constexpr const char* kExePlaceFile = "ExePlace.txt";

// What the update asks of the windows.
class ProgramUpdateHost {
 public:
  virtual ~ProgramUpdateHost() = default;
  virtual void RunOnUiThread(const std::function<void()>& fn) { fn(); }
  virtual void StartWorker(const std::string& /*name*/, std::function<void()> fn) { fn(); }
  // The rest of the start-up as after No (ApplyServerSettings); called on the
  // user-interface thread.
  virtual void ContinueStartup() {}
  // The one way a program is started (platform::StartDetached).
  virtual Status StartProgram(const platform::ProgramStart& start) { return platform::StartDetached(start); }
};

struct UpdateSetup {
  DownloadedProgram updater;           // UpdaterProgram() in the program
  std::filesystem::path programFolder; // written to ExePlace.txt
  std::filesystem::path gameDir;       // whose Wine prefix runs the updater
  bool replacesItself = false;         // platform::ProgramReplacesItself()
};

// "Pallax EXE Update available !" with both versions and "INSTALL NOW ?".
std::string UpdateQuestion(const std::string& installed, const std::string& available);
// The same news for a build that does not install it, with the reason.
std::string UpdateNotice(const std::string& installed, const std::string& available, const std::string& reason);
// The reason given by the Linux build.
std::string NoSelfReplaceReason();

// The update prompt. True when ExeUpdate was started (the start-up ends
// there); false after No or a notice, and the caller runs ApplyServerSettings.
bool OfferProgramUpdate(AppContext& ctx, ProgramUpdateHost& host, const UpdateSetup& setup,
                        const std::string& installed, const std::string& available);

// The thread ExeUpdate. Ok when the updater was started and the main window
// closed; otherwise the reason, after the message and ContinueStartup (a
// declined start shows no message).
Status ExeUpdate(AppContext& ctx, ProgramUpdateHost& host, const UpdateSetup& setup);

}  // namespace pallax
