// TForm3: the settings window. Its pages hold the game directory, the start-up
// options, the main window's fonts, the cleaning options, the extended-log
// switch (admin mode only) and the interface language; "Ok, save" writes them
// to Settings.txt. Timer1 watches the running game for the whole run and warns
// in the log when it is not the configured one.
//
// The window is created once and only shown and hidden, so unsaved edits stay
// in its fields until the next save.
#pragma once

#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QWidget>

#include "startup/admin_gate.h"
#include "startup/settings_file.h"
#include "ui/radio_group.h"
#include "ui/settings_pages.h"

namespace pallax::ui {

class WindowSet;

class TForm3 : public QWidget {
  Q_OBJECT
 public:
  // Page indices of PageControl1.
  static constexpr int kSettingsPage = 0;
  static constexpr int kFontsPage = 1;
  static constexpr int kCleaningPage = 2;
  static constexpr int kDevelopmentPage = 3;
  static constexpr int kLanguagePage = 4;

  explicit TForm3(WindowSet& windows);

  // Finding the running game and the system dialogs; tests put their own here.
  SettingsSystem system = SettingsSystem::Default();

  // The controls of the window; those of the pages are members of the pages.
  QTabWidget* PageControl1;
  SettingsTab* TabSheet1;
  FontsTab* TabSheet2;
  CleaningTab* TabSheet3;
  DevelopmentTab* TabSheet4;
  LanguageTab* Language;
  QPushButton* Button2;  // "No, cancel"
  QPushButton* Button1;  // "Ok, save"
  RadioGroup* RadioGroup1;  // "Pallax RESET", hidden
  QTimer* Timer1;

  // The settings model into the controls (after the settings file was read),
  // and the controls into the model.
  void LoadFromModel(const SettingsModel& model);
  void StoreToModel(SettingsModel& model) const;

  // Shows the window on page; -1 keeps the page it showed last.
  void ShowPage(int page);

  // The Development page follows admin mode.
  void ApplyAdminAccess(const AdminGateResult& gate);

  // Fills the window set's model from this window, the main window and the log
  // window and writes Settings.txt. A game directory field that fails the
  // close check is refused with "World of Tanks Directory INVALID..." and
  // nothing is written; a write error is shown in an error box. Returns
  // whether the file was written.
  bool SaveSettings();

  // The close check: the game directory field names an existing folder.
  bool GameFolderFieldValid() const;

  // One look for the running game and its warning, on the calling thread.
  void WatchRunningGame();
  // One tick of Timer1: the look through the running processes (all of
  // /proc, and the X server's window list) runs on a worker and the warning
  // is written on the user-interface thread; a tick while the last look is
  // still running is skipped.
  void WatchRunningGameInBackground();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  void OkSave();
  void Cancel();

  // The warning of WatchRunningGame for a look's result.
  void WarnIfOtherGameRuns(const std::optional<std::filesystem::path>& running);

  WindowSet& windows_;
  bool centred_ = false;
  bool watchRunning_ = false;
};

}  // namespace pallax::ui
