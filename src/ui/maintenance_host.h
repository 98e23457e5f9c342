// The cleaning's, the game launch's and the configuration commands' view of
// the windows: Label7 and ProgressBar3 at the top of the main window, the
// settings window's Cleaning tab, the save and open dialogs, Timer1. Calls
// from workers are carried out on the user-interface thread; the workers are
// those of the window catalogue host, which the window set waits for.
//
// Each worker's end is also a signal, so a test (or a view) waits for it.
#pragma once

#include <QObject>
#include <functional>

#include "maintenance/maintenance_host.h"

class QWidget;

namespace pallax::ui {

class WindowSet;

class QtMaintenanceHost : public QObject, public MaintenanceHost {
  Q_OBJECT
 public:
  explicit QtMaintenanceHost(WindowSet& windows);

  // What reaches outside the program; tests put their own here.
  // The save dialog SaveDialog1 and the open dialog OpenDialog1 ("*.zcf").
  std::function<std::optional<std::filesystem::path>(QWidget* parent)> chooseSaveFile;
  std::function<std::optional<std::filesystem::path>(QWidget* parent)> chooseLoadFile;
  // Starting a program (platform::StartDetached) and the running game check.
  std::function<Status(const platform::ProgramStart&)> programStarter;
  std::function<bool()> gameRunning;

  void RunOnUiThread(const std::function<void()>& work) override;
  void StartWorker(const std::string& name, std::function<void()> work) override;

  std::optional<std::filesystem::path> ChooseSaveFile() override;
  std::optional<std::filesystem::path> ChooseLoadFile() override;
  std::vector<std::filesystem::path> ServerProfileFiles() override;
  Result<std::vector<FolderAside>> SetInstalledModsAside() override;
  void SetContentLabel(const std::string& text) override;
  bool PressInstallMods() override;
  void CloseMainWindowSoon() override;

  void SetMaintenanceStatus(const std::string& text) override;
  void SetMaintenanceProgressMaximum(int maximum) override;
  void SetMaintenanceProgressPosition(int position) override;
  void ShowCleaningSettings() override;
  std::optional<std::filesystem::path> GameDirField() override;
  void StartConsistencyScan() override;
  void WaitForConsistencyScan() override;
  bool GameRunning() override;
  Status StartProgram(const platform::ProgramStart& start) override;

  void ConfigSaveEnded(const Status& result) override;
  void LastUsedSaveEnded(const Status& result) override;
  void ConfigLoadStarted(const Status& result) override;
  void CleaningEnded(const Status& result) override;

 signals:
  void configSaveEnded(bool ok);
  void lastUsedSaveEnded(bool ok);
  void configLoadStarted(bool ok);
  void cleaningEnded(bool ok);

 private:
  WindowSet& windows_;
};

}  // namespace pallax::ui
