#include "ui/main_window.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCursor>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QSignalBlocker>
#include <QVBoxLayout>
#include <QWindow>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "catalogue/catalogue_files.h"
#include "catalogue/mod_update.h"
#include "catalogue/server_settings.h"
#include "catalogue/start_message.h"
#include "core/paths.h"
#include "install/install_run.h"
#include "install/mod_reset.h"
#include "install/saved_config.h"
#include "maintenance/cleaning.h"
#include "maintenance/game_launch.h"
#include "platform/platform.h"
#include "session/connections.h"
#include "ui/admin_mods_tab.h"
#include "ui/admin_window.h"
#include "ui/catalogue_view.h"
#include "ui/font_areas.h"
#include "ui/install_host.h"
#include "ui/main_window_icons.h"
#include "ui/maintenance_host.h"
#include "ui/ui_thread.h"
#include "ui/verify_window.h"
#include "ui/window_set.h"

namespace pallax::ui {

// ---- ClickLabel -----------------------------------------------------------

void ClickLabel::mousePressEvent(QMouseEvent* e) {
  emit pressed();
  QLabel::mousePressEvent(e);
}
void ClickLabel::mouseReleaseEvent(QMouseEvent* e) {
  if (rect().contains(e->position().toPoint())) emit clicked();
  QLabel::mouseReleaseEvent(e);
}
void ClickLabel::mouseDoubleClickEvent(QMouseEvent* e) {
  emit doubleClicked();
  QLabel::mouseDoubleClickEvent(e);
}
void ClickLabel::enterEvent(QEnterEvent* e) {
  emit entered();
  QLabel::enterEvent(e);
}
void ClickLabel::leaveEvent(QEvent* e) {
  emit left();
  QLabel::leaveEvent(e);
}

// ---- start-up delegate of the windows ------------------------------------

namespace {

// Runs work on a worker of host while the windows go on painting; user input
// waits until it ends, so a start-up step keeps its order. The wait can end
// before the worker does (the program quits all its event loops when it
// closes): the result is then waited for without events, and nothing the
// worker touches lives on this stack.
template <class T, class Work>
T AwaitOnWorker(WindowCatalogueHost& host, QObject* receiver, const char* name, Work work) {
  struct Handover {
    std::mutex mu;
    std::condition_variable ended;
    std::optional<T> result;
    QEventLoop* wait = nullptr;  // user-interface thread only
  };
  auto handover = std::make_shared<Handover>();
  QEventLoop wait;
  handover->wait = &wait;
  host.StartWorker(name, [handover, receiver, work = std::move(work)]() mutable {
    T result = work();
    {
      std::lock_guard lock(handover->mu);
      handover->result.emplace(std::move(result));
    }
    handover->ended.notify_all();
    PostToUiThread(receiver, [handover] {
      if (handover->wait != nullptr) handover->wait->quit();
    });
  });
  bool ended = false;
  {
    std::lock_guard lock(handover->mu);
    ended = handover->result.has_value();
  }
  if (!ended) wait.exec(QEventLoop::ExcludeUserInputEvents);
  handover->wait = nullptr;
  std::unique_lock lock(handover->mu);
  handover->ended.wait(lock, [&] { return handover->result.has_value(); });
  return std::move(*handover->result);
}

class WindowStartupDelegate : public StartupDelegate {
 public:
  WindowStartupDelegate(TMainForm& form, WindowSet& windows) : form_(form), windows_(windows) {}
  void ProcessPendingEvents() override { QCoreApplication::processEvents(); }
  void LayoutDatabaseStatusLabel() override {
    // Top 6, full width of its panel, 20 pixels high, centred text.
    form_.Label7->setAlignment(Qt::AlignCenter);
    form_.Label7->setFixedHeight(20);
    form_.Label7->setAttribute(Qt::WA_TranslucentBackground);
  }
  PasswordPrompt& Prompt() override { return *windows_.Form2; }
  std::filesystem::path ProfilePath() override {
    return windows_.profilePath.empty() ? StartupDelegate::ProfilePath() : windows_.profilePath;
  }
  SettingsModel& Settings() override { return windows_.settings; }
  SettingsHooks& SettingsEffects() override { return windows_.settingsHooks; }
  void ApplySettingsToWindows(AppContext& /*ctx*/, const SettingsModel& model) override {
    auto place = [](QWidget* w, const WindowGeometry& g) {
      if (g.pos) w->move(g.pos->left, g.pos->top);
      if (g.size) w->resize(g.size->width, g.size->height);
    };
    place(&form_, model.mainWindow);
    place(windows_.LogForm, model.logWindow);
    place(windows_.Form6, model.xvmWindow);
    const std::pair<FontArea, const FontGroup*> fonts[] = {{FontArea::Categories, &model.categoryFont},
                                                            {FontArea::ModList, &model.modListFont},
                                                            {FontArea::Description, &model.descriptionFont}};
    for (const auto& [area, group] : fonts) {
      for (QWidget* control : FontAreaControls(form_, area)) ApplyFontGroup(control, *group);
    }
    windows_.Form3->LoadFromModel(model);
  }
  // The start message and its picture come at the server's pace: fetched on
  // a worker while the windows paint; the message window opens as before.
  Status ShowStartMessage(AppContext& ctx) override {
    auto& host = windows_.catalogueHost;
    return AwaitOnWorker<Status>(host, &form_, "ShowStartMessage",
                                 [&ctx, &host] { return pallax::ShowStartMessage(ctx, host); });
  }
  // The login waits for the server (up to the connect time-out when it does
  // not answer): it runs on a worker while the windows paint. What it tells
  // the windows on a failure reaches them through the user-interface host.
  bool ConnectMainServer(AppContext& ctx) override {
    return AwaitOnWorker<bool>(windows_.catalogueHost, &form_, "ConnectServer", [&ctx] { return ConnectServer(ctx); });
  }
  // The server's mod list grows with the catalogue and comes at the server's
  // pace: its transfer runs on a worker while the windows go on painting.
  // Input waits until the list is in, so the start-up goes on as before.
  Status LoadServerModList(AppContext& ctx) override {
    const std::filesystem::path dataDir = ctx.state.DataDir;
    Result<LineList> fetched = AwaitOnWorker<Result<LineList>>(
        windows_.catalogueHost, &form_, "LoadServerModList", [&ctx, dataDir] { return FetchServerModList(ctx, dataDir); });
    if (!fetched.ok()) return fetched.error();
    ctx.state.ServerModList = std::move(fetched).value();
    return {};
  }
  void ShowBlockedState(AppContext& /*ctx*/) override {
    // Blocked ordinary user: only the chat window, whose closing ends the program.
    windows_.Form5->ShowBlocked();
    form_.ToolBar1->hide();
    form_.Button1->hide();
    form_.Button3->hide();
  }
  void StartServerSettingsFetch(AppContext& ctx) override {
    auto& host = windows_.catalogueHost;
    TMainForm& form = form_;
    host.StartWorker("GetNewSettingfromServer", [&ctx, &host, &form] {
      const Status fetched = GetNewSettingfromServer(ctx, host);
      if (fetched.ok()) return;
      if (fetched.error().code != kServerNotSetUp) {
        // Any other stop of the start-up says why, where the player looks.
        ReportServerSettingsFailure(ctx, host, fetched.error());
        return;
      }
      // A server folder that was never set up: said where the user looks,
      // and again whenever the admin window opens.
      const std::string text = fetched.error().message;
      ctx.log.AddLogLine("ERROR: " + text);
      host.RunOnUiThread([&form, text] { form.SetServerNotSetUp(text); });
      if (ctx.state.AdminMode) ctx.ShowError(text);
    });
  }
  void ApplyAdminAccess(AppContext& /*ctx*/, const AdminGateResult& gate) override {
    form_.Label6->setVisible(gate.AdminLabelVisible());
    form_.AdminSetting1->setVisible(gate.AdminMenuVisible());
    windows_.Form3->ApplyAdminAccess(gate);
    windows_.Form4->ApplyAdminAccess(gate);
  }

 private:
  TMainForm& form_;
  WindowSet& windows_;
};

ClickLabel* MakeLabel(const QString& name, const QString& text, QWidget* parent) {
  auto* l = new ClickLabel(text, parent);
  l->setObjectName(name);
  // Texts from the server, records and language files are never rich text.
  l->setTextFormat(Qt::PlainText);
  return l;
}

QWidget* MakePanel(const QString& name, QWidget* parent) {
  auto* w = new QWidget(parent);
  w->setObjectName(name);
  return w;
}

}  // namespace

// ---- TMainForm ------------------------------------------------------------

TMainForm::TMainForm(WindowSet& windows) : QMainWindow(nullptr), windows_(windows) {
  setObjectName("TMainForm");
  setWindowTitle(kProgramTitle);
  setAttribute(Qt::WA_DeleteOnClose, false);

  auto* central = new QWidget(this);
  central->setObjectName("MainClient");
  auto* v = new QVBoxLayout(central);
  v->setContentsMargins(4, 2, 4, 2);
  v->setSpacing(3);
  setCentralWidget(central);

  BuildMenus();
  BuildIconBar(central);
  v->addWidget(Panel9);

  RadioGroup1 = new RadioGroup("Categories", central);
  RadioGroup1->setObjectName("RadioGroup1");
  v->addWidget(RadioGroup1);
  RadioGroup2 = new RadioGroup("Categories", central);
  RadioGroup2->setObjectName("RadioGroup2");
  RadioGroup2->hide();
  v->addWidget(RadioGroup2);

  BuildCentre(central);
  BuildBottom(central);
  v->addWidget(Panel1);

  StatusBar1 = new QStatusBar(this);
  StatusBar1->setObjectName("StatusBar1");
  StatusText = new QLabel("........", StatusBar1);
  StatusText->setObjectName("StatusBar1Text");
  StatusText->setTextFormat(Qt::PlainText);
  StatusBar1->addWidget(StatusText, 1);
  StatusBar1->setSizeGripEnabled(false);
  StatusBar1->installEventFilter(this);
  StatusText->installEventFilter(this);
  setStatusBar(StatusBar1);

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(100);
  connect(Timer1, &QTimer::timeout, this, [this] {
    Timer1->stop();
    // A close after an install run (or a game start) does not ask again: after
    // a failed run the queues are still full and the question would start the
    // run once more.
    closeWithoutAsking_ = true;
    close();
  });
  Timer2 = new QTimer(this);
  Timer2->setObjectName("Timer2");
  Timer2->setInterval(300);
  connect(Timer2, &QTimer::timeout, this, &TMainForm::OnTimer2);

  for (QWidget* w : {Panel1, Panel3, Panel4, Panel5, Panel6, static_cast<QWidget*>(Label1),
                     static_cast<QWidget*>(Label2), static_cast<QWidget*>(Label3), static_cast<QWidget*>(Image1)}) {
    w->installEventFilter(this);
  }

  ConnectCommands();
  InstallMainWindowIcons(*this);
  startupDelegate_ = std::make_unique<WindowStartupDelegate>(*this, windows_);
  installHost_ = std::make_unique<QtInstallHost>(windows_);
  maintenanceHost_ = std::make_unique<QtMaintenanceHost>(windows_);
  // Start Game and the three configuration commands wait for the end of the
  // start-up's database update.
  Button1->setEnabled(false);
  for (QAction* command : {SaveConfig1, Loadlastusedconfig1, LoadConfig1}) command->setEnabled(false);
  resize(910, 610);
}

TMainForm::~TMainForm() = default;

void TMainForm::BuildMenus() {
  MainMenu1 = new QMenuBar(this);
  MainMenu1->setObjectName("MainMenu1");
  MainMenu1->hide();  // the menu is the command table; it is never shown
  setMenuBar(nullptr);

  auto action = [this](const QString& name, const QString& caption) {
    auto* a = new QAction(caption, this);
    a->setObjectName(name);
    return a;
  };
  QMenu* myConfig = MainMenu1->addMenu(" My Config ");
  myConfig->setObjectName("Config1");
  myConfig->menuAction()->setVisible(false);
  SaveConfig1 = action("SaveConfig1", "Save to File");
  Loadlastusedconfig1 = action("Loadlastusedconfig1", "Load last used config");
  LoadConfig1 = action("LoadConfig1", "Load from File");
  myConfig->addActions({SaveConfig1, Loadlastusedconfig1, LoadConfig1});

  QMenu* pallax = MainMenu1->addMenu(" Pallax ");
  QMenu* support = pallax->addMenu("Support");
  Chat1 = action("Chat1", "Chat");
  echnicalSupport1 = action("echnicalSupport1", "Send Bug Information");
  support->addActions({Chat1, echnicalSupport1});
  QMenu* logs = support->addMenu("Log's");
  QMenu* game = logs->addMenu("Game");
  Python1 = action("Python1", "Python.log");
  XVM1 = action("XVM1", "XVM.log");
  game->addActions({Python1, XVM1});
  QMenu* own = logs->addMenu("Pallax");
  Serverchangelog1 = action("Serverchangelog1", "SERVER change log");
  Changelog1 = action("Changelog1", "EXE change log");
  LogWindow1 = action("LogWindow1", "Pallax Log Window");
  own->addActions({Serverchangelog1, Changelog1, LogWindow1});
  Settings3 = action("Settings3", "Settings");
  AdminSetting1 = action("AdminSetting1", "Admin Setting");
  // Needs no mod: the key works wherever the main window has the focus (the
  // action is visible, and so its key active, only for admins).
  AdminSetting1->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
  AdminSetting1->setVisible(false);
  pallax->addActions({Settings3, AdminSetting1});
  QMenu* xvm = MainMenu1->addMenu(" XVM ");
  EditXVM1 = action("EditXVM1", "open xvm settings");
  xvm->addAction(EditXVM1);
  QMenu* donate = MainMenu1->addMenu("Donate");
  withPaypal1 = action("withPaypal1", "with Paypal");
  n7 = action("n7", "ddds");
  donate->addActions({withPaypal1, n7});
  addActions({SaveConfig1, Loadlastusedconfig1, LoadConfig1, Chat1, echnicalSupport1, Python1, XVM1,
              Serverchangelog1, Changelog1, LogWindow1, Settings3, AdminSetting1, EditXVM1, withPaypal1, n7});

  ToolBar1 = new QToolBar(this);
  ToolBar1->setObjectName("ToolBar1");
  ToolBar1->addActions(MainMenu1->actions());
  addToolBar(ToolBar1);
  ToolBar1->hide();

  auto popup = [this](const QString& name) {
    auto* m = new QMenu(this);
    m->setObjectName(name);
    return m;
  };
  PopupMenu1 = popup("PopupMenu1");
  PopupMenu2 = popup("PopupMenu2");
  PopupMenu3 = popup("PopupMenu3");
  PopupMenu4 = popup("PopupMenu4");
  PopupMenu5 = popup("PopupMenu5");
  PopupMenu6 = popup("PopupMenu6");
  SettingsPopup = popup("SettingsPopup");
}

void TMainForm::BuildIconBar(QWidget* parent) {
  Panel9 = MakePanel("Panel9", parent);
  auto* h = new QHBoxLayout(Panel9);
  h->setContentsMargins(0, 0, 0, 0);
  Panel7 = MakePanel("Panel7", Panel9);
  auto* icons = new QHBoxLayout(Panel7);
  icons->setContentsMargins(2, 2, 2, 2);
  icons->setSpacing(6);
  struct Icon {
    ClickLabel** field;
    const char* name;
    const char* hint;
  };
  const Icon table[] = {{&Image8, "Image8", "Load Config"}, {&Image10, "Image10", "Save Config"},
                        {&Image11, "Image11", "Settings"},  {&Image12, "Image12", "Cleaning"},
                        {&Image14, "Image14", "XVM options"}, {&Image9, "Image9", "Chat"},
                        {&Image2, "Image2", "Tech Support"}, {&Image13, "Image13", "Donate"}};
  for (const auto& icon : table) {
    auto* l = MakeLabel(icon.name, QString(), Panel7);
    l->setFixedSize(44, 44);
    l->setToolTip(icon.hint);
    l->setCursor(Qt::PointingHandCursor);
    *icon.field = l;
    icons->addWidget(l);
  }
  h->addWidget(Panel7);
  h->addStretch(1);

  Panel8 = MakePanel("Panel8", Panel9);
  Panel8->setFixedWidth(330);
  auto* status = new QVBoxLayout(Panel8);
  status->setContentsMargins(0, 6, 0, 2);
  status->setSpacing(2);
  Label7 = MakeLabel("Label7", "Database update ...", Panel8);
  Label7->setCursor(Qt::PointingHandCursor);
  ProgressBar3 = new QProgressBar(Panel8);
  ProgressBar3->setObjectName("ProgressBar3");
  ProgressBar3->setToolTip("Progress of Mod UPDATE");
  ProgressBar3->setTextVisible(false);
  ProgressBar3->setFixedHeight(12);
  ProgressBar3->installEventFilter(this);
  status->addWidget(Label7);
  status->addWidget(ProgressBar3);
  h->addWidget(Panel8);
}

void TMainForm::BuildCentre(QWidget* parent) {
  auto* row = new QHBoxLayout();
  row->setSpacing(4);
  CheckListBox1 = new QListWidget(parent);
  CheckListBox1->setObjectName("CheckListBox1");
  CheckListBox1->setFixedWidth(300);
  CheckListBox1->setContextMenuPolicy(Qt::CustomContextMenu);
  row->addWidget(CheckListBox1);

  Panel2 = MakePanel("Panel2", parent);
  auto* info = new QHBoxLayout(Panel2);
  info->setContentsMargins(0, 0, 0, 0);
  Image1 = MakeLabel("Image1", QString(), Panel2);
  Image1->setMinimumSize(400, 260);
  Image1->setAlignment(Qt::AlignCenter);
  Image1->setScaledContents(false);
  info->addWidget(Image1, 1);

  Panel3 = MakePanel("Panel3", Panel2);
  Panel3->setFixedWidth(150);
  auto* thumbs = new QVBoxLayout(Panel3);
  thumbs->setContentsMargins(2, 2, 2, 2);
  Image5 = MakeLabel("Image5", QString(), Panel3);
  Image3 = MakeLabel("Image3", QString(), Panel3);
  Image4 = MakeLabel("Image4", QString(), Panel3);
  Label9 = MakeLabel("Label9", QString(), Panel3);
  Label10 = MakeLabel("Label10", QString(), Panel3);
  Label11 = MakeLabel("Label11", QString(), Panel3);
  for (auto* thumb : {Image5, Image3, Image4}) {
    thumb->setFixedSize(140, 80);
    thumb->setAlignment(Qt::AlignCenter);
    thumbs->addWidget(thumb);
  }
  for (auto* link : {Label9, Label10, Label11}) {
    link->setAlignment(Qt::AlignCenter);
    thumbs->addWidget(link);
  }
  Image6 = MakeLabel("Image6", QString(), Panel3);
  Image6->setFixedSize(44, 44);
  Image6->hide();
  thumbs->addWidget(Image6, 0, Qt::AlignHCenter);
  ProgressBar2 = new QProgressBar(Panel3);
  ProgressBar2->setObjectName("ProgressBar2");
  ProgressBar2->setTextVisible(false);
  ProgressBar2->setFixedHeight(10);
  thumbs->addWidget(ProgressBar2);
  thumbs->addStretch(1);
  info->addWidget(Panel3);
  row->addWidget(Panel2, 1);
  static_cast<QVBoxLayout*>(parent->layout())->addLayout(row, 1);
}

void TMainForm::BuildBottom(QWidget* parent) {
  Panel1 = MakePanel("Panel1", parent);
  Panel1->setFixedHeight(120);
  auto* h = new QHBoxLayout(Panel1);
  h->setContentsMargins(0, 0, 0, 0);

  Panel5 = MakePanel("Panel5", Panel1);
  Panel5->setFixedWidth(300);
  auto* left = new QVBoxLayout(Panel5);
  left->setContentsMargins(2, 2, 2, 2);
  Label5 = new QLabel(QString::fromStdString(windows_.ctx.state.MessageText(kMsgContentToDownload)) + "0 MB", Panel5);
  Label5->setObjectName("Label5");
  Label5->setTextFormat(Qt::PlainText);
  ProgressBar1 = new QProgressBar(Panel5);
  ProgressBar1->setObjectName("ProgressBar1");
  ProgressBar1->setTextVisible(false);
  ProgressBar1->setFixedHeight(12);
  Button3 = new QPushButton("Install Mods", Panel5);
  Button3->setObjectName("Button3");
  Button1 = new QToolButton(Panel5);
  Button1->setObjectName("Button1");
  Button1->setText("Start Game");
  Button1->setPopupMode(QToolButton::MenuButtonPopup);
  Button1->setMenu(PopupMenu3);
  Button1->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
  left->addWidget(Label5);
  left->addWidget(ProgressBar1);
  auto* buttons = new QHBoxLayout();
  buttons->addWidget(Button3);
  buttons->addWidget(Button1);
  left->addLayout(buttons);
  h->addWidget(Panel5);

  Panel4 = MakePanel("Panel4", Panel1);
  auto* mid = new QVBoxLayout(Panel4);
  mid->setContentsMargins(6, 2, 2, 2);
  mid->setSpacing(1);
  Label2 = MakeLabel("Label2", QString(), Panel4);
  Label1 = MakeLabel("Label1", QString(), Panel4);
  Label3 = MakeLabel("Label3", QString(), Panel4);
  Label4 = MakeLabel("Label4", QString(), Panel4);
  Label6 = MakeLabel("Label6", QString(), Panel4);
  Label6->hide();
  Label6->setContextMenuPolicy(Qt::CustomContextMenu);
  for (auto* l : {Label2, Label1, Label3, Label4, Label6}) mid->addWidget(l);
  mid->addStretch(1);
  h->addWidget(Panel4, 1);

  Panel6 = MakePanel("Panel6", Panel1);
  auto* right = new QVBoxLayout(Panel6);
  Image7 = MakeLabel("Image7", QString(), Panel6);
  Image7->setFixedSize(64, 64);
  Image7->setToolTip("Start cleaning !");
  Image7->setContextMenuPolicy(Qt::CustomContextMenu);
  Label8 = MakeLabel("Label8", "cleaning settings", Panel6);
  right->addWidget(Image7);
  right->addWidget(Label8);
  Panel6->hide();
  h->addWidget(Panel6);
}

void TMainForm::ConnectCommands() {
  connect(SaveConfig1, &QAction::triggered, this, &TMainForm::CommandSaveConfig);
  connect(Loadlastusedconfig1, &QAction::triggered, this, &TMainForm::CommandLoadLastUsedConfig);
  connect(LoadConfig1, &QAction::triggered, this, &TMainForm::CommandLoadConfig);
  connect(Chat1, &QAction::triggered, this, &TMainForm::CommandChat);
  connect(echnicalSupport1, &QAction::triggered, this, &TMainForm::CommandSupportReport);
  connect(Python1, &QAction::triggered, this, &TMainForm::OpenPythonLog);
  connect(XVM1, &QAction::triggered, this, &TMainForm::OpenXvmLog);
  connect(Serverchangelog1, &QAction::triggered, this, &TMainForm::CommandServerChangeLog);
  connect(Changelog1, &QAction::triggered, this, &TMainForm::CommandProgramChangeLog);
  connect(LogWindow1, &QAction::triggered, this, [this] { windows_.frontEnd.ShowLogWindow(); });
  // The menu bar is hidden: the status bar's context menu reopens a closed log window.
  StatusBar1->setContextMenuPolicy(Qt::ActionsContextMenu);
  StatusBar1->addAction(LogWindow1);
  connect(Settings3, &QAction::triggered, this, [this] { CommandSettings(TForm3::kSettingsPage); });
  connect(AdminSetting1, &QAction::triggered, this, &TMainForm::CommandAdminSettings);
  connect(EditXVM1, &QAction::triggered, this, &TMainForm::CommandXvmSettings);
  connect(withPaypal1, &QAction::triggered, this, &TMainForm::CommandDonatePaypal);

  // Icon bar.
  connect(Image8, &ClickLabel::clicked, LoadConfig1, &QAction::trigger);
  connect(Image10, &ClickLabel::clicked, SaveConfig1, &QAction::trigger);
  connect(Image11, &ClickLabel::clicked, this, [this] { CommandSettings(-1); });
  connect(Image12, &ClickLabel::clicked, this, [this] { PopupMenu4->popup(QCursor::pos()); });
  connect(Image14, &ClickLabel::clicked, EditXVM1, &QAction::trigger);
  connect(Image9, &ClickLabel::clicked, Chat1, &QAction::trigger);
  connect(Image2, &ClickLabel::clicked, this, &TMainForm::CommandSupportReport);
  connect(Image13, &ClickLabel::clicked, this, [this] { PopupMenu6->popup(QCursor::pos()); });

  // Pop-up menus.
  PopupMenu1->addAction("Reset this Mod", this, &TMainForm::CommandResetMod);
  connect(CheckListBox1, &QWidget::customContextMenuRequested, this, &TMainForm::ShowModListMenu);
  PopupMenu3->addAction("Start Game", this, &TMainForm::CommandStartGame);
  PopupMenu3->addAction("Start Game Updater", this, &TMainForm::CommandStartGameUpdater);
  PopupMenu4->addAction("start cleaning", this, &TMainForm::CommandStartCleaning)->setObjectName("startcleaning2");
  PopupMenu4->addAction("cleaning settings", this, [this] { CommandSettings(TForm3::kCleaningPage); })
      ->setObjectName("cleaningsettings1");
  PopupMenu4->addAction("Verify installed mods", this, &TMainForm::CommandVerifyMods)
      ->setObjectName("Verifyinstalledmods1");
  PopupMenu2->addAction("Options for Cleaning", this, [this] { CommandSettings(TForm3::kCleaningPage); });
  connect(Image7, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu2->popup(Image7->mapToGlobal(p)); });
  PopupMenu5->addAction("open Admin Settings", AdminSetting1, &QAction::trigger);
  // The settings picture's menu: the settings, and for admins the admin
  // window, which so opens without a mod on the server.
  SettingsPopup->addAction(Settings3);
  SettingsPopup->addAction(AdminSetting1);
  Image11->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(Image11, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { SettingsPopup->popup(Image11->mapToGlobal(p)); });
  connect(Label6, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& p) { PopupMenu5->popup(Label6->mapToGlobal(p)); });
  PopupMenu6->addAction("Donate with PayPal", withPaypal1, &QAction::trigger)->setObjectName("DonatewithPayPal1");
  PopupMenu6->addAction("Donate with Mining", this, &TMainForm::CommandDonateMining)
      ->setObjectName("DonatewithMining1");

  connect(Label7, &ClickLabel::clicked, this, &TMainForm::CommandServerChangeLog);
  connect(Label8, &ClickLabel::clicked, this, [this] { CommandSettings(TForm3::kCleaningPage); });
  connect(Label6, &ClickLabel::clicked, this, &TMainForm::CommandLoadShownModIntoAdmin);
  connect(Image7, &ClickLabel::clicked, this, &TMainForm::CommandStartCleaning);
  connect(Button3, &QPushButton::clicked, this, &TMainForm::CommandInstallMods);
  connect(Button1, &QToolButton::clicked, this, &TMainForm::CommandStartGame);
}

bool TMainForm::eventFilter(QObject* watched, QEvent* e) {
  if ((watched == StatusBar1 || watched == StatusText) && e->type() == QEvent::MouseButtonDblClick) {
    OpenStatusLink();
    return true;
  }
  if (watched == ProgressBar3 && e->type() == QEvent::MouseButtonPress) {
    CommandServerChangeLog();
    return true;
  }
  if (e->type() == QEvent::MouseButtonPress && watched != ProgressBar3 && watched != StatusBar1 &&
      watched != StatusText) {
    // Dragging the window by its panels and labels.
    auto* me = static_cast<QMouseEvent*>(e);
    if (me->button() == Qt::LeftButton && windowHandle()) {
      windowHandle()->startSystemMove();
    }
  }
  return QMainWindow::eventFilter(watched, e);
}

void TMainForm::showEvent(QShowEvent* e) {
  QMainWindow::showEvent(e);
  if (!firstShowDone_) {
    firstShowDone_ = true;
    QTimer::singleShot(0, this, &TMainForm::RunStartupNow);
  }
}

void TMainForm::RunStartupNow() {
  if (startupOutcome_ || startupCancelled_) return;
  startupOutcome_ = RunStartup(windows_.ctx, *startupDelegate_);
}

void TMainForm::closeEvent(QCloseEvent* e) {
  auto& st = windows_.ctx.state;
  if (!closeWithoutAsking_) {
    // Already on the way to the install run that ends the program.
    if (installBeforeClose_) {
      e->ignore();
      return;
    }
    if (st.CopyQueue.size() + st.DownloadQueue.size() > 0 && windows_.ctx.Confirm("    Save changes before exit?    ")) {
      st.CloseAfterInstall = true;  // set before the run's thread can reach its end
      installBeforeClose_ = true;
      // The program ends after the run: a database update not started yet
      // is not started any more.
      Timer2->stop();
      setEnabled(false);
      InstallWhenWorkersDone();
      e->ignore();
      return;
    }
  }
  e->accept();
  // An admin's presence on the server ends with the program.
  windows_.Form5->ProgramEnds();
  // Transfers end at once and workers stop between their steps, so the
  // program ends with its windows instead of waiting for them.
  windows_.ctx.RequestStop();
  for (QWidget* w : QApplication::topLevelWidgets()) {
    if (w != this) w->hide();
  }
  QCoreApplication::quit();
}

void TMainForm::InstallWhenWorkersDone() {
  // The database update and the workers it starts change the mirror and the
  // game folder: the install run waits until they are done.
  if (windows_.catalogueHost.workers().Running() > 0) {
    QTimer::singleShot(50, this, &TMainForm::InstallWhenWorkersDone);
    return;
  }
  CommandInstallMods();
}

void TMainForm::OpenPythonLog() {
  auto& st = windows_.ctx.state;
  auto found = JoinUnderRootNoCase(st.GameDir, "python.log");
  std::error_code ec;
  if (found.ok() && fs::is_regular_file(*found, ec)) {
    platform::ShellOpen(found->string());
  } else {
    windows_.ctx.Inform(st.MessageText(kMsgNotFound) + PathText(st.GameDir / "python.log"));
  }
}

void TMainForm::OpenXvmLog() {
  auto found = JoinUnderRootNoCase(windows_.ctx.state.GameDir, "xvm.log");
  platform::ShellOpen(found.ok() ? found->string() : (windows_.ctx.state.GameDir / "xvm.log").string());
}

void TMainForm::OpenStatusLink() {
  const auto link = SharedState::LineOr(windows_.ctx.state.ServerSettings, 13);
  // Only web addresses from the server are opened.
  if (!link.empty() && platform::IsWebLink(link)) platform::ShellOpen(link);
}

void TMainForm::OnTimer2() {
  Timer2->stop();
  if (installBeforeClose_) return;  // the program ends after the install run
  OnDatabaseUpdateTimer(windows_.ctx, windows_.catalogueHost, WindowModRemoval());
}

void TMainForm::CommandSaveConfig() { (void)SaveConfigToFile(windows_.ctx, *maintenanceHost_); }
void TMainForm::CommandLoadLastUsedConfig() { (void)LoadLastUsedConfig(windows_.ctx, *maintenanceHost_); }
void TMainForm::CommandLoadConfig() { (void)LoadConfigFromFile(windows_.ctx, *maintenanceHost_); }
void TMainForm::CommandChat() { windows_.Form5->OpenChat(); }
void TMainForm::CommandSupportReport() {
  windows_.Form9->show();
  windows_.Form9->raise();
  windows_.Form9->activateWindow();
}
void TMainForm::CommandServerChangeLog() { windows_.Form10->show(); }
void TMainForm::CommandProgramChangeLog() { windows_.ChangeLog->show(); }
void TMainForm::CommandSettings(int page) { windows_.Form3->ShowPage(page); }
void TMainForm::CommandAdminSettings() {
  windows_.Form4->ShowPage(QString());
  if (!serverNotSetUpText_.empty()) windows_.ctx.Inform(serverNotSetUpText_);
}
void TMainForm::CommandXvmSettings() { (void)windows_.Form6->Open(); }
void TMainForm::CommandDonatePaypal() {
  const auto link = SharedState::LineOr(windows_.ctx.state.ServerSettings, 9);
  // Only web addresses from the server are opened.
  if (!link.empty() && platform::IsWebLink(link)) platform::ShellOpen(link);
}
void TMainForm::CommandDonateMining() { windows_.Form11->show(); }
void TMainForm::CommandStartCleaning() {
  // The options as the Cleaning tab shows them, saved or not.
  CleaningOptions options;
  windows_.Form3->TabSheet3->StoreToModel(options);
  (void)PressStartCleaning(windows_.ctx, *maintenanceHost_, options);
}
void TMainForm::CommandStartGame() { (void)StartGame(windows_.ctx, *maintenanceHost_, GameTarget::Client); }
void TMainForm::CommandStartGameUpdater() {
  (void)StartGame(windows_.ctx, *maintenanceHost_, GameTarget::Launcher);
}
void TMainForm::CommandInstallMods() { (void)PressInstallMods(); }

TVerifyForm* TMainForm::verifyForm() {
  if (!verifyForm_) verifyForm_ = new TVerifyForm(windows_, this);
  return verifyForm_;
}

void TMainForm::CommandVerifyMods() { verifyForm()->ShowAndVerify(); }

bool TMainForm::PressInstallMods() {
  // A details load still using the main connection finishes first; it would
  // otherwise enable the window in the middle of the run.
  if (windows_.catalogueView) windows_.catalogueView->WaitForDetails();
  return pallax::PressInstallMods(windows_.ctx, *installHost_);
}

void TMainForm::ShowModListMenu(const QPoint& at) {
  modMenuOpened_ = true;
  modMenuEntry_ = QPersistentModelIndex();
  if (QListWidgetItem* item = CheckListBox1->itemAt(at)) {
    modMenuEntry_ = QPersistentModelIndex(CheckListBox1->model()->index(CheckListBox1->row(item), 0));
    // The mouse press made the entry current; its details show before the
    // menu does, so the menu's entry and the shown mod are the same.
    CheckListBox1->setCurrentItem(item);
    if (windows_.catalogueView) windows_.catalogueView->ShowDetailsIfOtherEntry();
  }
  PopupMenu1->popup(CheckListBox1->viewport()->mapToGlobal(at));
}

void TMainForm::CommandResetMod() {
  // "Reset this Mod" on the entry the menu was opened on (the current entry
  // when the command came another way).
  const bool fromMenu = std::exchange(modMenuOpened_, false);
  QListWidgetItem* entry = fromMenu ? (modMenuEntry_.isValid() ? CheckListBox1->item(modMenuEntry_.row()) : nullptr)
                                    : CheckListBox1->currentItem();
  modMenuEntry_ = QPersistentModelIndex();
  std::string id;
  if (entry) {
    id = ModIdForSelection(windows_.ctx.state.LocalModList, entry->text().toStdString(),
                           RadioGroup1->SelectedText().toStdString())
             .value_or(std::string());
  }

  class ListHost : public ResetThisModHost {
   public:
    ListHost(TMainForm& form, QListWidgetItem* entry) : form_(form), entry_(entry) {}
    bool ModEntrySelected() override { return entry_ != nullptr; }
    void ClearPictures() override {
      for (QLabel* image : {form_.Image1, form_.Image5, form_.Image4, form_.Image3}) image->clear();
    }
    void UncheckSelectedAndShowDetails() override {
      // Without the check handling: the pending selection stays as it is.
      const int row = form_.CheckListBox1->row(entry_);
      if (CatalogueView* view = form_.windows_.catalogueView) {
        view->SetEntryChecked(row, false);
        {
          const QSignalBlocker block(form_.CheckListBox1);  // shown once, below
          form_.CheckListBox1->setCurrentRow(row);
        }
        view->ShowDetails();
        return;
      }
      const QSignalBlocker block(form_.CheckListBox1);
      entry_->setCheckState(Qt::Unchecked);
    }

   private:
    TMainForm& form_;
    QListWidgetItem* entry_;
  } host(*this, entry);
  (void)ResetThisMod(windows_.ctx, host, id);
}
void TMainForm::CommandLoadShownModIntoAdmin() {
  if (windows_.Form4) windows_.Form4->ModsPage->LoadMod(Label6->text().toStdString());
}

}  // namespace pallax::ui
