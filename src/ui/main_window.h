// TMainForm: the window the user works in. Holds the icon bar, the database
// status, the category selectors, the mod list with its information panel, the
// bottom panel with the install and start buttons, and the status bar. Its
// first show runs the start-up.
#pragma once

#include <QAction>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPersistentModelIndex>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>

#include "startup/startup_sequence.h"
#include "ui/radio_group.h"

namespace pallax::ui {

class WindowSet;
class QtInstallHost;
class QtMaintenanceHost;
class TVerifyForm;

// A label that reports clicks and double clicks (pictures and link labels).
class ClickLabel : public QLabel {
  Q_OBJECT
 public:
  using QLabel::QLabel;
 signals:
  void clicked();
  void doubleClicked();
  void pressed();
  void entered();
  void left();

 protected:
  void mousePressEvent(QMouseEvent* e) override;
  void mouseReleaseEvent(QMouseEvent* e) override;
  void mouseDoubleClickEvent(QMouseEvent* e) override;
  void enterEvent(QEnterEvent* e) override;
  void leaveEvent(QEvent* e) override;
};

class TMainForm : public QMainWindow {
  Q_OBJECT
 public:
  explicit TMainForm(WindowSet& windows);
  ~TMainForm() override;

  // Outcome of the start-up once it ran; empty before.
  std::optional<StartupOutcome> startupOutcome() const { return startupOutcome_; }
  // The server folder is not set up (text: what to tell an admin about it).
  void SetServerNotSetUp(const std::string& text) { serverNotSetUpText_ = text; }

  // Controls by their names (also reachable with findChild).
  QToolBar* ToolBar1;
  QMenuBar* MainMenu1;
  QWidget* Panel9;
  QWidget* Panel7;
  QWidget* Panel8;
  ClickLabel* Label7;
  QProgressBar* ProgressBar3;
  RadioGroup* RadioGroup1;
  RadioGroup* RadioGroup2;
  QListWidget* CheckListBox1;
  QWidget* Panel2;
  ClickLabel* Image1;
  QWidget* Panel3;
  ClickLabel* Image5;
  ClickLabel* Image3;
  ClickLabel* Image4;
  ClickLabel* Image6;
  ClickLabel* Label9;
  ClickLabel* Label10;
  ClickLabel* Label11;
  QProgressBar* ProgressBar2;
  QWidget* Panel1;
  QWidget* Panel5;
  QLabel* Label5;
  QProgressBar* ProgressBar1;
  QPushButton* Button3;
  QToolButton* Button1;
  QWidget* Panel4;
  ClickLabel* Label2;
  ClickLabel* Label1;
  ClickLabel* Label3;
  ClickLabel* Label4;
  ClickLabel* Label6;
  QWidget* Panel6;
  ClickLabel* Image7;
  ClickLabel* Label8;
  QStatusBar* StatusBar1;
  QLabel* StatusText;  // the status bar's single panel
  QTimer* Timer1;
  QTimer* Timer2;

  // Main menu commands.
  QAction* SaveConfig1;
  QAction* Loadlastusedconfig1;
  QAction* LoadConfig1;
  QAction* Chat1;
  QAction* echnicalSupport1;
  QAction* Python1;
  QAction* XVM1;
  QAction* Serverchangelog1;
  QAction* Changelog1;
  QAction* LogWindow1;
  QAction* Settings3;
  QAction* AdminSetting1;
  QAction* EditXVM1;
  QAction* withPaypal1;
  QAction* n7;

  QMenu* PopupMenu1;
  QMenu* PopupMenu2;
  QMenu* PopupMenu3;
  QMenu* PopupMenu4;
  QMenu* PopupMenu5;
  QMenu* PopupMenu6;
  QMenu* SettingsPopup;  // right click on the settings picture: "Settings", "Admin Setting"

  // Icon bar pictures in their order.
  ClickLabel* Image8;
  ClickLabel* Image10;
  ClickLabel* Image11;
  ClickLabel* Image12;
  ClickLabel* Image14;
  ClickLabel* Image9;
  ClickLabel* Image2;
  ClickLabel* Image13;

  // The hosts of the install run and of the cleaning, game launch and
  // configuration commands.
  QtInstallHost& installHost() { return *installHost_; }
  QtMaintenanceHost& maintenanceHost() { return *maintenanceHost_; }
  // "Verify installed mods" (PopupMenu4): the dialog, made at its first use.
  TVerifyForm* verifyForm();
  void CommandVerifyMods();
  // "Install Mods" as the button does it; false when nothing was chosen.
  bool PressInstallMods();

  // Runs the start-up now (the first show does this by itself).
  void RunStartupNow();
  // The window set is going away: a start-up not yet begun never begins.
  void CancelPendingStartup() { startupCancelled_ = true; }

 protected:
  void showEvent(QShowEvent* e) override;
  void closeEvent(QCloseEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void BuildIconBar(QWidget* parent);
  void BuildMenus();
  void BuildCentre(QWidget* parent);
  void BuildBottom(QWidget* parent);
  void ConnectCommands();

  // Commands.
  void OpenPythonLog();
  void OpenXvmLog();
  void OpenStatusLink();
  void OnTimer2();
  // Closing with mods pending: the install run starts once no worker runs.
  void InstallWhenWorkersDone();
  // Commands whose operations come with later subsystems.
  void CommandSaveConfig();
  void CommandLoadLastUsedConfig();
  void CommandLoadConfig();
  void CommandChat();
  void CommandSupportReport();
  void CommandServerChangeLog();
  void CommandProgramChangeLog();
  // Shows the settings window on page; -1: the page it showed last.
  void CommandSettings(int page);
  void CommandAdminSettings();
  void CommandXvmSettings();
  void CommandDonatePaypal();
  void CommandDonateMining();
  void CommandStartCleaning();
  void CommandStartGame();
  void CommandStartGameUpdater();
  void CommandInstallMods();
  void CommandResetMod();
  // PopupMenu1 over the mod list: the entry under the mouse becomes the shown
  // one, and "Reset this Mod" acts on it.
  void ShowModListMenu(const QPoint& at);
  void CommandLoadShownModIntoAdmin();

  WindowSet& windows_;
  bool firstShowDone_ = false;
  bool closeWithoutAsking_ = false;
  bool installBeforeClose_ = false;
  bool startupCancelled_ = false;
  std::optional<StartupOutcome> startupOutcome_;
  std::unique_ptr<StartupDelegate> startupDelegate_;
  std::unique_ptr<QtInstallHost> installHost_;
  std::unique_ptr<QtMaintenanceHost> maintenanceHost_;
  TVerifyForm* verifyForm_ = nullptr;
  // Set when the server folder turned out not to be set up (said again when
  // the admin window opens).
  std::string serverNotSetUpText_;
  // The entry PopupMenu1 was last opened on (invalid: opened on no entry).
  QPersistentModelIndex modMenuEntry_;
  bool modMenuOpened_ = false;
};

}  // namespace pallax::ui
