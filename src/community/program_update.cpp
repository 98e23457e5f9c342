/*
 * Offers a newer program version and, after a Yes, lets a worker fetch and start the updater.
 * OfferProgramUpdate returns true only when it has handed over to that worker; otherwise no update
 * runs. The worker's Update object then ends in one of two ways: the main window closes because
 * the updater started, or GiveUp resumes the startup.
 */
#include "community/program_update.h"

#include <system_error>

#include "core/file_checks.h"
#include "core/line_list.h"
#include "remote/server.h"
#include "session/app_context.h"

namespace pallax {

namespace fs = std::filesystem;

namespace {

constexpr const char* kRecoveryLine = "Updater.exe begin recovery";
constexpr const char* kGiveUpLine = "Updater.exe cant open / doesnt exists";

// The program's folder with one separator at its end.
std::string FolderWithSeparator(const fs::path& folder) {
  std::string text = folder.string();
  // "/opt/pallax" becomes "/opt/pallax/", and a path already ending in either kind of slash is
  // kept. The empty test comes first because back() needs a character.
  if (text.empty() || (text.back() != '/' && text.back() != '\\')) text.push_back(fs::path::preferred_separator);
  return text;
}

class Update {
 public:
  Update(AppContext& ctx, ProgramUpdateHost& host, const UpdateSetup& setup)
      : ctx_(ctx), host_(host), setup_(setup), updater_(ctx.state.DataDir / setup.updater.fileName) {}

  Status Run() {
    LineList place{FolderWithSeparator(setup_.programFolder)};
    // Saved before any start is tried; if that fails, the update ends without running the updater.
    if (auto s = place.Save(ctx_.state.DataDir / kExePlaceFile); !s.ok()) return GiveUp(s);
    ctx_.log.AddLogLine("INFO: Pallax.exe Update available!");

    // A copy on disk is tried before downloading. If it is outdated, the digest check deletes it
    // and returns a recoverable error, and the block below downloads a new one. There is one
    // retry, so at most two downloads.
    Status started = IsFile(updater_) ? Start() : DownloadAndStart();
    if (!started.ok() && Recoverable(started)) {
      ctx_.log.AddLogLine(kRecoveryLine);
      std::error_code ec;
      fs::remove(updater_, ec);
      started = DownloadAndStart();
      // Logged only when the second attempt also fails recoverably; a refusal by the user or the
      // build skips it.
      if (!started.ok() && Recoverable(started)) ctx_.log.AddLogLine(kGiveUpLine);
    }
    if (!started.ok()) return GiveUp(started);
    host_.RunOnUiThread([this] { ctx_.Ui().CloseMainWindow(); });
    return {};
  }

 private:
  // A refusal by the user or the build is final; a missing, damaged or
  // unstartable updater is fetched once more.
  static bool Recoverable(const Status& s) {
    const int code = s.error().code;
    // Lists the final codes, so any other code, including those of a failed download, leads to the
    // retry. A new refusal code has to be added here.
    return code != kDownloadedProgramDeclined && code != kDownloadedProgramOff && code != kDownloadedProgramNoPrefix;
  }

  Status DownloadAndStart() {
    const std::string& name = setup_.updater.fileName;
    // The lambda refers to the local name and to this object, so it has to run before they go
    // away. Setting the range and position on each attempt makes a retry begin with an empty bar.
    host_.RunOnUiThread([&] {
      ctx_.Ui().SetTransferMax(ServerFileSizeOrZero(ctx_.mainConn, name));
      ctx_.Ui().SetTransferPosition(0);
    });
    if (auto s = DownloadFile(ctx_.mainConn, name, updater_); !s.ok()) {
      // The original code is kept because Recoverable judges by it.
      return MakeError("the download of " + name + " failed: " + s.error().message, s.error().code);
    }
    return Start();
  }

  Status Start() {
    return StartDownloadedProgram(ctx_, setup_.updater, updater_, ServerDescription(ctx_.mainConn.Params()),
                                  setup_.gameDir,
                                  [this](const platform::ProgramStart& start) { return host_.StartProgram(start); });
  }

  // The update did not happen: say why (unless the user declined) and go on
  // as after No.
  Status GiveUp(const Status& why) {
    if (why.error().code != kDownloadedProgramDeclined) {
      ctx_.ShowError("The program update did not start: " + why.error().message +
                     "\nPallax goes on with its current version.");
    }
    // Runs after a decline too, since the startup would otherwise not resume.
    host_.RunOnUiThread([this] { host_.ContinueStartup(); });
    return why;
  }

  AppContext& ctx_;
  ProgramUpdateHost& host_;
  // A copy, unlike the two references above, whose objects must outlive this one.
  const UpdateSetup setup_;
  const fs::path updater_;
};

}  // namespace

std::string UpdateQuestion(const std::string& installed, const std::string& available) {
  return "Pallax EXE Update available !\n\ninstalled: " + installed + "\navailable: " + available +
         "\n\nINSTALL NOW ?\n";
}

std::string UpdateNotice(const std::string& installed, const std::string& available, const std::string& reason) {
  return "Pallax EXE Update available !\n\ninstalled: " + installed + "\navailable: " + available + "\n\n" + reason +
         "\n";
}

std::string NoSelfReplaceReason() {
  return "This Linux build of Pallax does not replace itself (the server's updater replaces the Windows program). "
         "Install the new version the way this one was installed.";
}

bool OfferProgramUpdate(AppContext& ctx, ProgramUpdateHost& host, const UpdateSetup& setup,
                        const std::string& installed, const std::string& available) {
  // Both obstacles are checked before the question, so the user is not offered an installation
  // that this build cannot carry out.
  if (!setup.replacesItself) {
    ctx.Inform(UpdateNotice(installed, available, NoSelfReplaceReason()));
    return false;
  }
  if (setup.updater.expectedSha256.empty()) {
    ctx.Inform(UpdateNotice(installed, available, FeatureOffMessage(setup.updater)));
    return false;
  }
  if (!ctx.Confirm(UpdateQuestion(installed, available))) return false;
  // setup is copied into the worker because the caller's object may be gone by then; ctx and host
  // must outlive it. The status is dropped because GiveUp has already handled a failure.
  host.StartWorker("ExeUpdate", [&ctx, &host, setup] { (void)ExeUpdate(ctx, host, setup); });
  return true;
}

Status ExeUpdate(AppContext& ctx, ProgramUpdateHost& host, const UpdateSetup& setup) {
  return Update(ctx, host, setup).Run();
}

}  // namespace pallax
