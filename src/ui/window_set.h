// All windows of one run, created in their fixed order, with the context and
// front end they share. Every window lives for the whole run.
#pragma once

#include <memory>

#include "session/app_context.h"
#include "community/downloaded_program.h"
#include "ui/admin_window.h"
#include "ui/chat_window.h"
#include "ui/change_log_windows.h"
#include "ui/donation_window.h"
#include "startup/settings_file.h"
#include "ui/log_window.h"
#include "ui/option_templates_window.h"
#include "ui/options_window.h"
#include "ui/password_window.h"
#include "ui/qt_front_end.h"
#include "ui/settings_hooks.h"
#include "ui/settings_window.h"
#include "ui/icon_preview_window.h"
#include "ui/shell_windows.h"
#include "ui/start_message_window.h"
#include "ui/support_window.h"
#include "ui/vote_window.h"
#include "ui/window_catalogue_host.h"
#include "ui/xvm_categories_window.h"
#include "ui/xvm_picture_window.h"
#include "ui/xvm_window.h"

namespace pallax::ui {

class TMainForm;
class CatalogueView;
class QtLanguageHost;

class WindowSet {
 public:
  // ctx must outlive the window set.
  explicit WindowSet(AppContext& ctx);
  ~WindowSet();

  AppContext& ctx;
  QtFrontEnd frontEnd;
  // The window state that Settings.txt holds.
  SettingsModel settings;
  // The server profile the start-up reads; empty: default.zcf next to the program.
  std::filesystem::path profilePath;
  // What reading and writing Settings.txt asks of the windows.
  WindowSettingsHooks settingsHooks{*this};
  // How the windows start a program from the server: the tests put a
  // recorder here, no window starts one any other way.
  ProgramStarter programStarter = [](const platform::ProgramStart& start) { return platform::StartDetached(start); };
  // The downloaded programs with this build's digests.
  DownloadedProgram updater = UpdaterProgram();
  DownloadedProgram minerInstaller = MinerInstallerProgram();
  // What the catalogue operations ask of the windows; owns the worker threads.
  WindowCatalogueHost catalogueHost{*this};

  // Creation order of the program.
  TMainForm* MainForm = nullptr;
  TLogForm* LogForm = nullptr;
  TForm3* Form3 = nullptr;
  TForm4* Form4 = nullptr;
  TForm13* Form13 = nullptr;
  TForm14* Form14 = nullptr;
  TForm5* Form5 = nullptr;
  TChangeLog* ChangeLog = nullptr;
  TForm1* Form1 = nullptr;
  TForm2* Form2 = nullptr;
  TForm6* Form6 = nullptr;
  TForm7* Form7 = nullptr;
  TForm8* Form8 = nullptr;
  TForm9* Form9 = nullptr;
  TForm10* Form10 = nullptr;
  TForm11* Form11 = nullptr;
  TForm12* Form12 = nullptr;
  TForm15* Form15 = nullptr;

  // The catalogue browser of the main window (a child of it).
  CatalogueView* catalogueView = nullptr;

  // Class names of the windows in creation order.
  QStringList CreationOrder() const { return order_; }
  // The window whose class name is className; nullptr when there is none.
  QWidget* Window(const QString& className) const;

  // The interface language: the settings window's Language tab, the start-up
  // application and the texts of a language on every window.
  QtLanguageHost& languageHost() { return *languageHost_; }

 private:
  template <class W, class... Args>
  W* Create(Args&&... args);
  std::vector<std::unique_ptr<QWidget>> owned_;
  QStringList order_;
  std::unique_ptr<QtLanguageHost> languageHost_;
};

// The dark Fusion look of the program.
void ApplyDarkStyle();

}  // namespace pallax::ui
