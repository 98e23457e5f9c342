// The console front end: the same interfaces the windows implement, on a
// terminal or a pipe. Log lines are printed in order with the program's own
// texts; questions are answered by --yes/--no, asked on a terminal, or refused.
#pragma once

#include <cstdio>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "catalogue/browser.h"
#include "catalogue/catalogue_host.h"
#include "catalogue/consistency_scan.h"
#include "core/ui_host.h"
#include "install/install_run.h"
#include "install/mod_options.h"
#include "maintenance/maintenance_host.h"
#include "session/app_context.h"
#include "startup/password_prompt.h"
#include "startup/settings_file.h"

namespace pallax::cli {

enum class Answer { Ask, Yes, No };

// Text from the server or its files as the console may print it, in UTF-8:
// a line break (CR LF, CR or LF) is printed as one, every other control
// character (C0, DEL and the C1 range, ESC among them) becomes '?', so a
// display name cannot move the cursor, retitle the terminal or hide what is
// printed after it; a byte that is not UTF-8 becomes U+FFFD.
std::string ConsoleText(std::string_view text);

// Reads a text file the user gives a command (a message, a description, a
// list): UTF-8 with or without byte order mark when valid, UTF-16 with mark,
// else the ANSI code page. Text read from UTF-8 without mark is written on in
// the program's encoding (the code page when it fits, else UTF-8 with mark).
Status LoadConsoleInput(const fs::path& file, LineList& into);

// Answers for the options dialog, counted from 1 as the dialog shows them.
struct OptionAnswers {
  std::map<int, int> lineChoices;  // group (1..6) -> choice (1..n)
  std::optional<int> fileChoice;   // listed file option (1..n)
};

class ConsoleFrontEnd : public Prompter,
                        public UiHost,
                        public CatalogueHost,
                        public InstallHost,
                        public PasswordPrompt,
                        public OptionsPrompt,
                        public PredownloadHost,
                        public MaintenanceHost {
 public:
  ConsoleFrontEnd(AppContext& ctx, Answer answer);
  ~ConsoleFrontEnd() override;

  // Prints the log's lines from now on (stdout).
  void FollowLog();
  // Prints a line that is still open (a later suffix may complete it).
  void Flush();

  // The mods the database update could not bring up to date (ModUpdateFailed).
  const std::vector<std::string>& failedMods() const { return failedMods_; }
  // Whether the database update changed any mod (ModChangedByUpdate).
  bool updateChangedMods() const { return updateChangedMods_; }
  // Whether a consistency scan ran and how the last one ended.
  std::optional<bool> lastScanOk() const { return lastScanOk_; }
  // Begins reading for the next consistency scan (see ScanReadAhead).
  void BeginScanReadAhead(Folders folders) { scanAhead_ = std::make_unique<ScanReadAhead>(std::move(folders)); }
  // A question was refused because nobody could answer it.
  bool refusedQuestion() const { return refused_; }
  // The database status label's last text.
  const std::string& databaseStatus() const { return databaseStatus_; }
  bool databaseUpdateArmed() const { return timerArmed_; }
  bool updateOffered() const { return updateOffered_; }

  std::map<std::string, OptionAnswers> optionAnswers;  // by mod id
  std::string currentMod;                              // id whose options are asked

  // Prompter
  void Inform(const std::string& text) override;
  void ShowError(const std::string& text) override;
  bool Confirm(const std::string& text) override;

  // UiHost
  void ShowSettingsOnFirstPage() override;
  void SetTransferMax(std::int64_t bytes) override;
  void SetTransferPosition(std::int64_t bytes) override;

  // CatalogueHost / InstallHost (both run everything on the calling thread)
  void RunOnUiThread(const std::function<void()>& work) override { work(); }
  void StartWorker(const std::string& /*name*/, std::function<void()> work) override { work(); }
  void SetDatabaseStatus(const std::string& text, Rgb colour) override;
  void ArmDatabaseUpdateTimer() override { timerArmed_ = true; }
  void ModUpdateFailed(const std::string& id) override { failedMods_.push_back(id); }
  void ModChangedByUpdate(const std::string& /*id*/) override { updateChangedMods_ = true; }
  void ConsistencyScanEnded(bool ok) override { lastScanOk_ = ok; }
  std::shared_ptr<ScanReadAhead> TakeScanReadAhead() override { return std::move(scanAhead_); }
  bool OfferProgramUpdate(const std::string& serverVersion) override;
  void ShowStartMessage(const std::optional<std::filesystem::path>& picture, const LineList& lines) override;
  bool PredownloadModsOnStartup() override { return preloadMods; }
  // "PreDownload ALL Pictures by Startup" of the settings the session read.
  bool PredownloadPicturesOnStartup() override { return settings != nullptr && settings->preloadPictures; }
  // As the settings dialog's button: the picture connection, then the
  // pre-download on this thread; its end runs the consistency scan.
  void StartPicturePredownload() override;
  void SetContentLabel(const std::string& /*text*/) override {}
  void CopyProgress(const std::string& id, std::size_t done, std::size_t total) override;
  void StartConsistencyScan() override;
  std::optional<fs::path> GameDirField() override { return std::nullopt; }
  Status RestoreLoadedConfiguration() override;
  void ShowConfigurationLoadEnd() override;
  void StartGame(const fs::path& executable, const fs::path& workingDir) override;
  // The XVM package was installed: the console points at "xvm list".
  void OpenXvmSettings() override;
  void CloseMainWindowSoon() override { closeRequested_ = true; }

  // ConfigHost / MaintenanceHost: the file a configuration command names
  // stands for the dialogs' choice.
  std::optional<fs::path> ChooseSaveFile() override { return configFile; }
  std::optional<fs::path> ChooseLoadFile() override { return configFile; }
  std::vector<fs::path> ServerProfileFiles() override { return profileFiles; }
  Result<std::vector<FolderAside>> SetInstalledModsAside() override;
  bool PressInstallMods() override;
  void ShowCleaningSettings() override;
  void ConfigSaveEnded(const Status& result) override { configSaveResult = result; }
  void LastUsedSaveEnded(const Status& result) override { lastUsedSaveResult = result; }
  void ConfigLoadStarted(const Status& result) override { configLoadResult = result; }
  void CleaningEnded(const Status& result) override { cleaningResult = result; }

  // PredownloadHost
  void SetProgressMaximum(int maximum) override { picturesMax_ = maximum; }
  void SetProgressPosition(int position) override;
  void MapStepFailed(const Error& /*why*/) override { mapFailed_ = true; }
  void Finished() override;
  // Whether the last picture pre-download connected, fetched what the
  // records lacked, unpacked its MAP.zip and ended with a good scan.
  bool picturesOk() const { return picturesOk_; }
  bool picturesStarted() const { return picturesStarted_; }

  // PasswordPrompt
  PasswordOutcome Ask(const PasswordRequest& request) override;

  // OptionsPrompt
  // Answers at once from optionAnswers; an answer that cannot be applied
  // marks the mod (optionsFailed).
  void ShowOptions(const OptionsDialogView& view, std::function<bool(const OptionChoices&)> onOk) override;
  // Answers given for line options that cannot be offered fail the mod.
  void LineOptionsSkipped(const std::string& id, const std::string& why) override;
  // Mods whose given answers could not be applied.
  bool optionsFailed(const std::string& id) const { return optionFailures_.count(id) > 0; }

  bool preloadMods = true;
  // The settings of the session (for the start-up's questions), when read.
  const SettingsModel* settings = nullptr;

  // Configuration commands and the game start.
  std::optional<fs::path> configFile;
  std::vector<fs::path> profileFiles;
  std::optional<Status> configSaveResult, lastUsedSaveResult, configLoadResult, cleaningResult;
  std::optional<Status> restoreResult, gameStartResult;
  bool configLoadEnded = false;
  bool closeRequested() const { return closeRequested_; }

 private:
  void Progress(const std::string& what, double done, double total, const char* unit);
  void EndProgress();

  AppContext& ctx_;
  Answer answer_;
  bool tty_;
  bool refused_ = false;
  bool timerArmed_ = false;
  bool updateChangedMods_ = false;
  std::optional<bool> lastScanOk_;
  int picturesMax_ = 0;
  bool mapFailed_ = false;
  bool picturesOk_ = false;
  bool picturesStarted_ = false;
  std::shared_ptr<ScanReadAhead> scanAhead_;
  bool updateOffered_ = false;
  std::string databaseStatus_;
  std::vector<std::string> failedMods_;
  std::optional<std::string> openLine_;
  std::int64_t transferMax_ = 0;
  bool progressShown_ = false;
  bool closeRequested_ = false;
  std::set<std::string> optionFailures_;
};

}  // namespace pallax::cli
