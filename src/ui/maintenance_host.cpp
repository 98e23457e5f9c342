/*
 * Carries requests from the maintenance operations to the windows and brings their results back.
 * Calls that touch widgets go through RunOnUiThread, so a worker can make them, and those with an
 * answer return it to the caller. Dialogs, program starts and the running game check go through
 * replaceable function members that the constructor fills with the real ones. Workers and the game
 * folder come from the window set's catalogue host, and the ends of operations are posted to the
 * user-interface thread as signals carrying only success or failure.
 */
#include "ui/maintenance_host.h"

#include <QCoreApplication>
#include <QFileDialog>
#include <QThread>
#include <algorithm>
#include <chrono>
#include <thread>

#include "maintenance/cleaning.h"
#include "platform/program_start.h"
#include "startup/server_profile.h"
#include "ui/install_host.h"
#include "ui/main_window.h"
#include "ui/settings_window.h"
#include "ui/ui_thread.h"
#include "ui/window_set.h"

namespace pallax::ui {

namespace {

// A file dialog with the configuration filter; nullopt when cancelled.
std::optional<std::filesystem::path> ChooseConfigFile(QWidget* parent, QFileDialog::AcceptMode mode) {
  QFileDialog dialog(parent);
  dialog.setAcceptMode(mode);
  // Saving may name a file that does not exist yet, while loading accepts only an existing one.
  dialog.setFileMode(mode == QFileDialog::AcceptSave ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  dialog.setNameFilter("*.zcf");
  dialog.setDefaultSuffix("zcf");
  // An accepted dialog with no selected file counts as cancelled, which also keeps front() below
  // from running on an empty list.
  if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
  return std::filesystem::path(dialog.selectedFiles().front().toStdString());
}

}  // namespace

// Keeps a reference to the window set, which must outlive this host. The function members are
// looked up at each call, so one replaced after construction takes effect from the next call.
QtMaintenanceHost::QtMaintenanceHost(WindowSet& windows) : windows_(windows) {
  setObjectName("QtMaintenanceHost");
  chooseSaveFile = [](QWidget* parent) { return ChooseConfigFile(parent, QFileDialog::AcceptSave); };
  chooseLoadFile = [](QWidget* parent) { return ChooseConfigFile(parent, QFileDialog::AcceptOpen); };
  programStarter = [](const platform::ProgramStart& start) { return platform::StartDetached(start); };
  gameRunning = [] { return platform::IsProcessRunning("WorldOfTanks.exe"); };
}

void QtMaintenanceHost::RunOnUiThread(const std::function<void()>& work) { ui::RunOnUiThread(this, work); }

void QtMaintenanceHost::StartWorker(const std::string& name, std::function<void()> work) {
  windows_.catalogueHost.StartWorker(name, std::move(work));
}

std::optional<std::filesystem::path> QtMaintenanceHost::ChooseSaveFile() {
  // The ui:: prefix is needed because the member RunOnUiThread hides the free function, and only
  // the free one passes back a value.
  return ui::RunOnUiThread(this, [&] { return chooseSaveFile(windows_.MainForm); });
}

std::optional<std::filesystem::path> QtMaintenanceHost::ChooseLoadFile() {
  return ui::RunOnUiThread(this, [&] { return chooseLoadFile(windows_.MainForm); });
}

std::vector<std::filesystem::path> QtMaintenanceHost::ServerProfileFiles() {
  // The program folder's file comes first, then the default path, then the configured one if set.
  // Nothing here checks that the files exist or differ from one another.
  std::vector<std::filesystem::path> files{platform::ProgramFolder() / kProfileFileName, DefaultProfilePath()};
  if (!windows_.profilePath.empty()) files.push_back(windows_.profilePath);
  return files;
}

Result<std::vector<FolderAside>> QtMaintenanceHost::SetInstalledModsAside() {
  // The two options stay checked in the settings window.
  RunOnUiThread([&] {
    windows_.Form3->TabSheet3->CheckBox5->setChecked(true);
    windows_.Form3->TabSheet3->CheckBox6->setChecked(true);
  });
  // Runs on the calling thread; only the ticking of the options above is handed to the
  // user-interface thread. The options stay ticked even if this fails.
  return SetModFoldersAside(windows_.ctx, *this);
}

void QtMaintenanceHost::SetContentLabel(const std::string& text) {
  RunOnUiThread([&] { windows_.MainForm->Label5->setText(QString::fromStdString(text)); });
}

bool QtMaintenanceHost::PressInstallMods() {
  return ui::RunOnUiThread(this, [&] { return windows_.MainForm->PressInstallMods(); });
}

void QtMaintenanceHost::CloseMainWindowSoon() {
  // A QTimer can only be started from the thread it lives in, hence the detour for a single call.
  RunOnUiThread([&] { windows_.MainForm->Timer1->start(); });
}

void QtMaintenanceHost::SetMaintenanceStatus(const std::string& text) {
  RunOnUiThread([&] { windows_.MainForm->Label7->setText(QString::fromStdString(text)); });
}

void QtMaintenanceHost::SetMaintenanceProgressMaximum(int maximum) {
  RunOnUiThread([&] { windows_.MainForm->ProgressBar3->setMaximum(maximum); });
}

void QtMaintenanceHost::SetMaintenanceProgressPosition(int position) {
  RunOnUiThread([&] {
    QProgressBar* bar = windows_.MainForm->ProgressBar3;
    // QProgressBar ignores a value above its maximum and would stay where it was. Capping it makes
    // position 45 with a maximum of 40 show a full bar. The maximum therefore has to be set before
    // the positions.
    bar->setValue(std::min(position, bar->maximum()));
  });
}

void QtMaintenanceHost::ShowCleaningSettings() {
  RunOnUiThread([&] { windows_.Form3->ShowPage(TForm3::kCleaningPage); });
}

std::optional<std::filesystem::path> QtMaintenanceHost::GameDirField() {
  return windows_.catalogueHost.GameDirField();
}

void QtMaintenanceHost::StartConsistencyScan() { windows_.MainForm->installHost().StartConsistencyScan(); }

void QtMaintenanceHost::WaitForConsistencyScan() {
  // A scan waits for the user-interface thread at its end: there the wait
  // keeps processing events.
  const bool onUiThread = QThread::currentThread() == thread();
  // Polls every 10 ms and returns at once when no worker of that name is running, so the scan must
  // have been started before the wait.
  while (windows_.catalogueHost.workers().IsRunning("scanwotdir")) {
    // User input is held back, so a click cannot start another command in the middle of the wait.
    if (onUiThread) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

bool QtMaintenanceHost::GameRunning() { return gameRunning(); }

Status QtMaintenanceHost::StartProgram(const platform::ProgramStart& start) { return programStarter(start); }

void QtMaintenanceHost::ConfigSaveEnded(const Status& result) {
  // Reduced to a bool that the lambda copies, so the posted work holds no reference to the
  // caller's result. The three methods below do the same.
  const bool ok = result.ok();
  PostToUiThread(this, [this, ok] { emit configSaveEnded(ok); });
}

void QtMaintenanceHost::LastUsedSaveEnded(const Status& result) {
  const bool ok = result.ok();
  PostToUiThread(this, [this, ok] { emit lastUsedSaveEnded(ok); });
}

void QtMaintenanceHost::ConfigLoadStarted(const Status& result) {
  const bool ok = result.ok();
  PostToUiThread(this, [this, ok] { emit configLoadStarted(ok); });
}

void QtMaintenanceHost::CleaningEnded(const Status& result) {
  const bool ok = result.ok();
  PostToUiThread(this, [this, ok] { emit cleaningEnded(ok); });
}

}  // namespace pallax::ui
