/*
 * Carries the requests of an install run over to the windows. Calls that touch widgets or shared
 * state go through RunOnUiThread, copy progress is posted instead, and long work goes to the
 * catalogue host's workers. Everything is reached through the WindowSet reference, which has to
 * outlive this object and the workers it starts.
 */
#include "ui/install_host.h"

#include <algorithm>

#include "catalogue/consistency_scan.h"
#include "install/saved_config.h"
#include "maintenance/game_launch.h"
#include "platform/platform.h"
#include "ui/main_window.h"
#include "ui/maintenance_host.h"
#include "ui/ui_thread.h"
#include "ui/window_set.h"

namespace pallax::ui {

QtInstallHost::QtInstallHost(WindowSet& windows) : windows_(windows) { setObjectName("QtInstallHost"); }

// The ui:: prefix is needed: the plain name would find this member instead of the free function.
void QtInstallHost::RunOnUiThread(const std::function<void()>& work) { ui::RunOnUiThread(this, work); }

void QtInstallHost::StartWorker(const std::string& name, std::function<void()> work) {
  windows_.catalogueHost.StartWorker(name, std::move(work));
}

void QtInstallHost::SetInstallStatus(const std::string& text) {
  // Capturing by reference, here and in the methods below, relies on RunOnUiThread returning after
  // the work has run.
  RunOnUiThread([&] { windows_.MainForm->Label7->setText(QString::fromStdString(text)); });
}

void QtInstallHost::SetInstallProgressMaximum(int maximum) {
  RunOnUiThread([&] { windows_.MainForm->ProgressBar3->setMaximum(maximum); });
}

void QtInstallHost::SetInstallProgressPosition(int position) {
  // A position above the maximum shows a full bar.
  RunOnUiThread([&] {
    QProgressBar* bar = windows_.MainForm->ProgressBar3;
    // QProgressBar ignores values outside its range, so position 12 of 10 would leave the old
    // value standing; it is set to 10 instead.
    bar->setValue(std::min(position, bar->maximum()));
  });
}

void QtInstallHost::SetContentLabel(const std::string& text) {
  RunOnUiThread([&] { windows_.MainForm->Label5->setText(QString::fromStdString(text)); });
}

void QtInstallHost::CopyProgress(const std::string& /*id*/, std::size_t done, std::size_t total) {
  // Files of a package copy on ProgressBar1; posted, not waited for.
  const int max = static_cast<int>(std::min<std::size_t>(total, 0x7fffffff));
  // Counts beyond the int range are held at 2147483647 rather than turning negative. Both numbers
  // are captured by value because the posted work can run after this call has returned.
  const int value = static_cast<int>(std::min<std::size_t>(done, 0x7fffffff));
  PostToUiThread(this, [this, max, value] {
    windows_.MainForm->ProgressBar1->setMaximum(max);
    windows_.MainForm->ProgressBar1->setValue(value);
  });
}

std::optional<std::filesystem::path> QtInstallHost::GameDirField() { return windows_.catalogueHost.GameDirField(); }

void QtInstallHost::StartConsistencyScan() {
  // The worker captures the window set rather than this object.
  WindowSet& windows = windows_;
  windows.catalogueHost.StartWorker("scanwotdir", [&windows] {
    (void)ScanWotDir(windows.ctx, windows.catalogueHost);
    // The mod list's refresh enables the main window; while no mod list fill
    // is attached, the scan's end does it.
    if (!windows.catalogueHost.refreshCategoryView) windows.ctx.Ui().SetMainWindowEnabled(true);
  });
}

void QtInstallHost::OpenXvmSettings() {
  RunOnUiThread([&] { windows_.MainForm->EditXVM1->trigger(); });
}

Status QtInstallHost::RestoreLoadedConfiguration() {
  std::filesystem::path gameDir;
  std::string folder;
  // Both values are copied in one step on the user-interface thread, so they belong together; the
  // restore itself then runs on the calling thread.
  RunOnUiThread([&] {
    gameDir = windows_.ctx.state.GameDir;
    folder = windows_.ctx.state.ConfigFolder;
  });
  return RestoreConfiguration(windows_.ctx, gameDir, folder);
}

void QtInstallHost::ShowConfigurationLoadEnd() { pallax::ShowConfigurationLoadEnd(windows_.ctx, *this); }

void QtInstallHost::StartGame(const std::filesystem::path& /*executable*/, const std::filesystem::path& workingDir) {
  // Through the one program start of the game launch (wine, never the desktop's opener).
  (void)StartGameAfterInstallRun(windows_.ctx, windows_.MainForm->maintenanceHost(), workingDir);
}

void QtInstallHost::CloseMainWindowSoon() {
  // Starts the timer and returns, so the caller can finish its own work.
  RunOnUiThread([&] { windows_.MainForm->Timer1->start(); });
}

}  // namespace pallax::ui
