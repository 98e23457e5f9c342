// The install run's view of the windows: Label7 and ProgressBar3 at the top of
// the main window, Label5 and ProgressBar1 of the information panel, Timer1,
// and the operations that follow a run. Calls from the run's thread are
// carried out on the user-interface thread; the run's thread and the
// consistency scan are workers of the window catalogue host.
#pragma once

#include <QObject>

#include "install/install_run.h"

namespace pallax::ui {

class WindowSet;

class QtInstallHost : public QObject, public InstallHost {
  Q_OBJECT
 public:
  explicit QtInstallHost(WindowSet& windows);

  void RunOnUiThread(const std::function<void()>& work) override;
  void StartWorker(const std::string& name, std::function<void()> work) override;

  void SetInstallStatus(const std::string& text) override;
  void SetInstallProgressMaximum(int maximum) override;
  void SetInstallProgressPosition(int position) override;
  void SetContentLabel(const std::string& text) override;
  void CopyProgress(const std::string& id, std::size_t done, std::size_t total) override;
  std::optional<std::filesystem::path> GameDirField() override;

  void StartConsistencyScan() override;
  Status RestoreLoadedConfiguration() override;
  void ShowConfigurationLoadEnd() override;
  void OpenXvmSettings() override;
  void StartGame(const std::filesystem::path& executable, const std::filesystem::path& workingDir) override;
  void CloseMainWindowSoon() override;

 private:
  WindowSet& windows_;
};

}  // namespace pallax::ui
