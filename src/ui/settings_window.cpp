/*
 * Assembles the settings window from its pages, saves what they hold and watches for a running
 * game other than the one being edited. Loading spreads the model over the pages; saving checks
 * the game folder, gathers pages, window geometry and fonts into the shared model, then writes the
 * settings file and the code page. Closing repeats the folder check. A timer starts each lookup of
 * the game on a worker, whose result returns to the user-interface thread before any control is
 * read.
 */
#include "ui/settings_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>
#include <system_error>

#include "startup/code_page_setting.h"
#include "ui/log_window.h"
#include "ui/main_window.h"
#include "ui/ui_thread.h"
#include "ui/window_set.h"

namespace pallax::ui {

namespace {

constexpr const char* kNotFound = "ERROR! Not found";
constexpr const char* kDirectoryInvalid = "World of Tanks Directory INVALID...";
constexpr const char* kRestart = "Please restart Pallax";
constexpr const char* kEditedWarning = "WARNING! Pallax edit: ";
constexpr const char* kStartedWarning = "WARNING! But you start: ";
// In milliseconds: the game is looked for every five seconds.
constexpr int kGameWatchInterval = 5000;

// Qt counts the window frame in x and y but not in width and height, so position and size refer to
// different rectangles.
void TakeGeometry(const QWidget* window, WindowGeometry& geometry) {
  geometry.pos = WindowPos{window->x(), window->y()};
  geometry.size = WindowSize{window->width(), window->height()};
}

}  // namespace

// Has no parent widget and stays on top. The customised hints ask for a title bar alone, without
// the usual close button, which leaves the two buttons below the pages.
TForm3::TForm3(WindowSet& windows)
    : QWidget(nullptr, Qt::Window | Qt::WindowStaysOnTopHint | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      windows_(windows) {
  setObjectName("TForm3");
  setWindowTitle("Settings");

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  TabSheet1 = new SettingsTab(windows_.ctx, system, PageControl1);
  TabSheet2 = new FontsTab(windows_, system, [this] { return SaveSettings(); }, PageControl1);
  TabSheet3 = new CleaningTab(PageControl1);
  TabSheet4 = new DevelopmentTab(PageControl1);
  Language = new LanguageTab(PageControl1);
  // The order of these calls sets the page indices that ShowPage takes, and kDevelopmentPage has
  // to match it.
  PageControl1->addTab(TabSheet1, "Settings");
  PageControl1->addTab(TabSheet2, "Fonts");
  PageControl1->addTab(TabSheet3, "Cleaning");
  PageControl1->addTab(TabSheet4, "Development");
  PageControl1->addTab(Language, "Language");
  // Admin mode shows the Development page (ApplyAdminAccess).
  PageControl1->setTabVisible(kDevelopmentPage, false);

  Button2 = new QPushButton("No, cancel", this);
  Button2->setObjectName("Button2");
  Button1 = new QPushButton("Ok, save", this);
  Button1->setObjectName("Button1");

  // Nothing shows this group; it only arms "Reset + Clean Install".
  RadioGroup1 = new RadioGroup("Pallax RESET", this);
  RadioGroup1->setObjectName("RadioGroup1");
  RadioGroup1->SetItems({"Disable Button", "Enable Button"});
  RadioGroup1->hide();
  // Index 1 is "Enable Button"; index 0 and a cleared selection of -1 both disable it. RadioGroup
  // also sends Clicked when code sets the index, so the hidden group works without a mouse.
  connect(RadioGroup1, &RadioGroup::Clicked, this, [this](int index) { TabSheet2->Button3->setEnabled(index == 1); });

  auto* v = new QVBoxLayout(this);
  v->addWidget(PageControl1, 1);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(Button2);
  buttons->addStretch(1);
  buttons->addWidget(Button1);
  v->addLayout(buttons);
  v->addWidget(RadioGroup1);

  connect(Button1, &QPushButton::clicked, this, &TForm3::OkSave);
  connect(Button2, &QPushButton::clicked, this, &TForm3::Cancel);

  // The game watch runs from start-up to the end of the run, also while the
  // window is hidden.
  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(kGameWatchInterval);
  connect(Timer1, &QTimer::timeout, this, &TForm3::WatchRunningGameInBackground);
  Timer1->start();

  resize(520, 380);
}

void TForm3::LoadFromModel(const SettingsModel& model) {
  TabSheet1->LoadFromModel(model);
  TabSheet3->LoadFromModel(model.cleaning);
  TabSheet4->CheckBox3->setChecked(model.proLog);
  Language->LoadFromModel(model.language);
  // The code page is kept in the data folder and not in the model, so it is read separately here
  // and written separately by SaveSettings.
  Language->LoadCodePage(ReadCodePageSetting(windows_.ctx.state.DataDir));
}

void TForm3::StoreToModel(SettingsModel& model) const {
  TabSheet1->StoreToModel(model);
  TabSheet3->StoreToModel(model.cleaning);
  model.proLog = TabSheet4->CheckBox3->isChecked();
  Language->StoreToModel(model.language);
}

void TForm3::ShowPage(int page) {
  // An index outside the pages, such as -1 or 5 with five pages, leaves the current page as it is;
  // the window is shown all the same.
  if (page >= 0 && page < PageControl1->count()) PageControl1->setCurrentIndex(page);
  show();
  raise();
  activateWindow();
}

void TForm3::ApplyAdminAccess(const AdminGateResult& gate) {
  PageControl1->setTabVisible(kDevelopmentPage, gate.DevelopmentPageVisible());
}

// Returns true when both the settings file and the code page were stored. On failure the user has
// already been told, so callers just stop.
bool TForm3::SaveSettings() {
  // A game folder that fails the check is never saved: the settings file
  // keeps the folder it names.
  if (!GameFolderFieldValid()) {
    windows_.ctx.Inform(kDirectoryInvalid);
    return false;
  }
  // This is the program's shared model, not a copy: after a failed write it still holds the new
  // values.
  SettingsModel& model = windows_.settings;
  StoreToModel(model);
  TMainForm& main = *windows_.MainForm;
  TakeGeometry(&main, model.mainWindow);
  TakeGeometry(windows_.LogForm, model.logWindow);
  TakeGeometry(windows_.Form6, model.xvmWindow);
  model.xvmFontSize = windows_.Form6->FontSize();
  // The writer stores empty lines instead where a default mark is set.
  model.categoryFont = CurrentFontGroup(FontAreaControls(main, FontArea::Categories).front());
  // Calling front needs at least one control in the area; an empty list would be undefined
  // behaviour.
  model.modListFont = CurrentFontGroup(FontAreaControls(main, FontArea::ModList).front());
  model.descriptionFont = CurrentFontGroup(FontAreaControls(main, FontArea::Description).front());

  AppContext& ctx = windows_.ctx;
  // The settings file comes before the code page, so an error in the second step leaves the file
  // already written.
  const Status written = WriteSettings(ctx, model, windows_.settingsHooks);
  if (!written.ok()) {
    ctx.ShowError(written.error().message);
    return false;
  }
  // Files already read keep their text; files read from now on (the next
  // database update, the next start) are read in the chosen code page.
  if (const Status changed = ChangeCodePageSetting(ctx, Language->ChosenCodePage()); !changed.ok()) {
    ctx.ShowError(changed.error().message);
    return false;
  }
  return true;
}

bool TForm3::GameFolderFieldValid() const {
  const QString text = TabSheet1->Edit1->text();
  if (text == kNotFound || text.isEmpty()) return false;
  std::error_code ec;
  // With the error code a path that can't be examined gives false instead of an exception. Any
  // existing folder passes; its contents are not looked at.
  return std::filesystem::is_directory(std::filesystem::path(text.toStdString()), ec);
}

void TForm3::closeEvent(QCloseEvent* e) {
  if (!GameFolderFieldValid()) {
    windows_.ctx.Inform(kDirectoryInvalid);
    // Ignoring the event makes close() return false, which OkSave relies on.
    e->ignore();
    return;
  }
  e->accept();
}

void TForm3::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  // Centres on the first showing alone, so a window the user has moved stays there when it is
  // shown again.
  if (centred_) return;
  centred_ = true;
  // Subtracting the window's own centre gives its top left corner. At 520 by 380 on a free area of
  // 1920 by 1080 starting at 0,0, that is 959-259 and 539-189, so 700,350.
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

void TForm3::OkSave() {
  // A write error ends here; the window stays open.
  if (!SaveSettings()) return;
  if (close() && windows_.ctx.state.GamePathInvalid) {
    windows_.ctx.Inform(kRestart);
    windows_.ctx.Ui().CloseMainWindow();
  }
}

void TForm3::Cancel() {
  // With an invalid game path, cancelling closes the main window and bypasses this window's folder
  // check, which could otherwise hold the user here.
  if (windows_.ctx.state.GamePathInvalid) {
    windows_.ctx.Ui().CloseMainWindow();
    return;
  }
  close();
}

void TForm3::WatchRunningGame() {
  if (!system.watchGameFolder) return;
  WarnIfOtherGameRuns(system.watchGameFolder());
}

void TForm3::WatchRunningGameInBackground() {
  // A lookup may outlast the timer's interval; the flag keeps a second one from starting. It is
  // set and cleared on the user-interface thread, so it needs no lock.
  if (!system.watchGameFolder || watchRunning_) return;
  watchRunning_ = true;
  // The window set waits for its workers before it destroys this window.
  windows_.catalogueHost.StartWorker("gamewatch", [this, look = system.watchGameFolder] {
    auto running = look();
    // The edit field and the flag belong to the user-interface thread, so the worker hands over
    // its result instead of using them.
    PostToUiThread(this, [this, running = std::move(running)] {
      watchRunning_ = false;
      WarnIfOtherGameRuns(running);
    });
  });
}

void TForm3::WarnIfOtherGameRuns(const std::optional<std::filesystem::path>& running) {
  if (!running) return;
  const std::string folder = FolderText(*running);
  const std::string field = TabSheet1->Edit1->text().toStdString();
  // An empty folder means a game that could not be asked, which is no reason to warn. The
  // comparison is by text, hence FolderText above.
  if (folder.empty() || folder == field) return;
  Log& log = windows_.ctx.log;
  const std::string started = kStartedWarning + folder;
  // Not again while the last warning is still the newest line.
  if (log.LastLogLine() == started) return;
  log.AddLogLine("");
  log.AddLogLine(kEditedWarning + field);
  // This line must come last, because the check above compares it with the newest line of the log.
  log.AddLogLine(started);
}

}  // namespace pallax::ui
