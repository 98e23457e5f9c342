// "Install Mods" and "Reset this Mod" in the main window, with the whole window
// set and a loopback FTP server: the run on its own thread, what the main
// window shows during and after it, closing after a run.
#include <QAction>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QtTest>
#include <algorithm>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/mirror.h"
#include "core/line_list.h"
#include "platform/archive.h"
#include "remote/server.h"
#include "session/app_context.h"
#include "session/connections.h"
#include "support/ftp_fixture.h"
#include "support/temp_dir.h"
#include "ui/catalogue_view.h"
#include "ui/main_window.h"
#include "ui/window_set.h"

using namespace pallax;
using namespace pallax::ui;
namespace fs = std::filesystem;
using pallax::test::FtpTestServer;
using pallax::test::TempDir;
using pallax::test::WriteFileBytes;

namespace {

struct Env {
  TempDir tmp{"pallax-instwin"};
  FtpTestServer server;
  AppContext ctx;
  std::unique_ptr<WindowSet> ws;
  QStringList boxes;
  fs::path data, game;

  explicit Env(FtpTestServer::Options options = {}) : server(std::move(options)) {
    data = tmp / "data";
    game = tmp / "prefix" / "drive_c" / "World_of_Tanks";
    if (!CreateMirrorFolders(data).ok()) throw std::runtime_error("cannot create the mirror folders");
    fs::create_directories(game / "res_mods");
    WriteFileBytes(tmp / "prefix" / "system.reg", "WINE REGISTRY Version 2\n");
    fs::create_directories(tmp / "prefix" / "drive_c" / "users" / "pallax-test" / "AppData" / "Roaming");
    ctx.state.DataDir = data;
    ctx.state.GameDir = game;
    ctx.state.ServerDir = server.params().directory;
    ctx.mainConn.SetParams(server.params());
    ws = std::make_unique<WindowSet>(ctx);
    ws->frontEnd.SetBoxHandler([this](QtFrontEnd::BoxKind, const QString& text) {
      boxes << text;
      return true;  // Yes to every question
    });
    // The main window stays hidden: its first show would run the start-up.
    if (!ConnectServer(ctx)) throw std::runtime_error("connect failed");
  }
  ~Env() { ws->catalogueHost.workers().WaitAll(); }

  // Mod 7 on the server: one file below res_mods.
  void Publish(const std::string& content = "mod seven") {
    const fs::path stage = tmp / "stage";
    WriteFileBytes(stage / "a", content);
    WriteFileBytes(stage / "rec", "res_mods\\0.9.20.0\\seven.txt\r\n");
    WriteFileBytes(stage / "inf", "admin\r\ndev\r\n\r\n\r\n01.01.2026 10:00:00\r\n");
    if (!platform::CreateArchive(server.path("7.zip"), {{"Files\\7\\res_mods\\0.9.20.0\\seven.txt", stage / "a"},
                                                        {"INF_FILES\\7.inf", stage / "rec"},
                                                        {"INF_INFO\\7.inf", stage / "inf"}})
             .ok()) {
      throw std::runtime_error("archive");
    }
  }
  bool LogHas(const std::string& line) const {
    const auto lines = ctx.log.Lines();
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
};

}  // namespace

class InstallWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void installModsRunsOnItsThreadAndShowsTheEnd() {
    Env env;
    env.Publish();
    env.ctx.state.DownloadQueue = {"7"};
    TMainForm& main = *env.ws->MainForm;

    main.Button3->click();
    // Right after the click, before the run's thread is waited for.
    QVERIFY(!main.isEnabled());
    QCOMPARE(main.ProgressBar3->maximum(), 1);

    env.ws->catalogueHost.workers().WaitAll();
    QCOMPARE(env.boxes, QStringList{"Installing finished ! Let's Play"});
    QCOMPARE(main.Label7->text(), QString("Installing finished ! Let's Play"));
    QCOMPARE(main.Label5->text(), QString("Content to Download: 0 MB"));
    QCOMPARE(main.ProgressBar3->value(), main.ProgressBar3->maximum());
    QVERIFY(main.isEnabled());
    QVERIFY(env.ctx.state.DownloadQueue.empty());
    QVERIFY(env.LogHas("INFO: installed 7"));
    QVERIFY(fs::exists(env.game / "res_mods" / "0.9.20.0" / "seven.txt"));
    QVERIFY(fs::exists(env.data / "INF_ACTIVE" / "7.inf"));  // the consistency scan ran
  }

  // The main connection's progress reaches ProgressBar1 in the windows the
  // program builds: the bar moves up to the archive's size during the
  // download and is reset at the end. The server sends about 1 MB a second,
  // so the archive arrives in several parts (on an unthrottled loopback it
  // can come whole between two looks at the connection).
  void downloadOverTheMainConnectionMovesProgressBar1() {
    FtpTestServer::Options throttled;
    throttled.throttle = 1 << 20;
    Env env(throttled);
    std::string content(3 * 1024 * 1024, '\0');
    unsigned state = 12345;
    for (char& c : content) {
      state = state * 1103515245u + 12345u;
      c = static_cast<char>(state >> 24);  // random bytes: the archive stays as large
    }
    env.Publish(content);
    const auto archiveSize = static_cast<int>(fs::file_size(env.server.path("7.zip")));
    env.ctx.state.DownloadQueue = {"7"};
    TMainForm& main = *env.ws->MainForm;
    QSignalSpy moved(main.ProgressBar1, &QProgressBar::valueChanged);
    // The mods bar while the archive arrives: not full before the mod is done.
    QList<int> modsBar;
    QObject::connect(main.ProgressBar1, &QProgressBar::valueChanged, [&](int value) {
      if (value > 0) modsBar << main.ProgressBar3->value();
    });

    main.Button3->click();
    env.ws->catalogueHost.workers().WaitAll();
    QCoreApplication::processEvents();
    QVERIFY(env.LogHas("INFO: installed 7"));
    QList<int> values;
    for (const auto& args : moved) values << args.at(0).toInt();
    // The archive's download counts up to its size (later, smaller transfers
    // start again from the bottom); the end of the run resets the bar.
    const auto archiveDone = std::find(values.begin(), values.end(), archiveSize);
    QVERIFY2(archiveDone != values.end(), qPrintable(QString::number(values.size())));
    QVERIFY(archiveDone != values.begin());  // positions below the size came first
    QVERIFY(std::is_sorted(values.begin(), archiveDone + 1));
    QCOMPARE(values.last(), 0);
    QCOMPARE(main.ProgressBar1->value(), 0);
    QVERIFY(!modsBar.isEmpty());
    QCOMPARE(modsBar.first(), 0);
    QCOMPARE(main.ProgressBar3->value(), main.ProgressBar3->maximum());
  }

  // The run works in the game folder it started with: a folder saved in the
  // settings window meanwhile does not split it between two folders.
  void aGameFolderChangedDuringTheRunDoesNotSplitIt() {
    FtpTestServer::Options slow;
    slow.throttle = 200 * 1024;
    Env env(slow);
    std::string content(600 * 1024, '\0');
    unsigned state = 777;
    for (char& c : content) {
      state = state * 1103515245u + 12345u;
      c = static_cast<char>(state >> 24);
    }
    env.Publish(content);
    const fs::path other = env.tmp / "other" / "World_of_Tanks";
    fs::create_directories(other / "res_mods");
    env.ctx.state.DownloadQueue = {"7"};
    TMainForm& main = *env.ws->MainForm;

    main.Button3->click();
    QTRY_VERIFY_WITH_TIMEOUT(main.ProgressBar1->value() > 0, 20000);  // the archive is arriving
    env.ctx.state.SetGameDir(other);                                  // what saving the settings window does
    env.ws->catalogueHost.workers().WaitAll();
    QVERIFY(env.LogHas("INFO: installed 7"));
    QVERIFY(fs::exists(env.game / "res_mods" / "0.9.20.0" / "seven.txt"));
    QVERIFY(!fs::exists(other / "res_mods" / "0.9.20.0" / "seven.txt"));
  }

  // A dropped main connection is connected again at once.
  void aDroppedMainConnectionIsReconnected() {
    Env env;
    QVERIFY(env.ctx.mainConn.Connected());
    env.ctx.mainConn.Disconnect();
    QVERIFY(env.ctx.mainConn.Connected());
    QVERIFY(env.ctx.log.Lines().empty());
  }

  void nothingChosenLeavesTheWindowAsItIs() {
    Env env;
    TMainForm& main = *env.ws->MainForm;
    const QString status = main.Label7->text();
    main.Button3->click();
    QVERIFY(main.isEnabled());
    QCOMPARE(main.Label7->text(), status);
    QVERIFY(env.ctx.log.Lines().empty());
  }

  void closingWithPendingModsInstallsThenClosesThroughTimer1() {
    Env env;
    env.Publish();
    env.ctx.state.DownloadQueue = {"7"};
    TMainForm& main = *env.ws->MainForm;

    main.close();  // "Save changes before exit?" answered with Yes
    env.ws->catalogueHost.workers().WaitAll();
    QCOMPARE(env.boxes.value(0), QString("    Save changes before exit?    "));
    QVERIFY(env.LogHas("INFO: installed 7"));
    QVERIFY(!env.ctx.state.CloseAfterInstall);
    QVERIFY(main.Timer1->isActive());
    main.Timer1->stop();
  }

  void resetThisModWorksOnTheSelectedEntry() {
    Env env;
    TMainForm& main = *env.ws->MainForm;
    QAction* reset = nullptr;
    for (QAction* a : main.PopupMenu1->actions()) {
      if (a->text() == "Reset this Mod") reset = a;
    }
    QVERIFY(reset);

    reset->trigger();
    QCOMPARE(env.boxes, QStringList{"Nothing selected"});

    WriteFileBytes(env.data / "INF_FILES" / "7.inf", "res_mods\\seven.txt\r\n");
    WriteFileBytes(env.data / "INF_ACTIVE" / "7.inf", "res_mods\\seven.txt\r\n");
    WriteFileBytes(env.data / "IMG" / "7-0.jpg", "jpeg");
    WriteFileBytes(env.game / "res_mods" / "seven.txt", "installed");
    WriteFileBytes(env.data / "Files" / "7" / "res_mods" / "seven.txt", "installed");  // the package it came from
    env.ctx.state.LocalModList = LineList{"Seven,7,Tools,01.01.2026 10:00:00,Optional=NEIN"};
    env.ctx.state.CategoryList = LineList{"Tools"};
    env.ws->catalogueHost.SetCategories(env.ctx.state.CategoryList);
    main.RadioGroup1->SetItemIndex(0);  // fills the list: Seven, installed
    QListWidgetItem* item = main.CheckListBox1->item(0);
    QVERIFY(item);
    QCOMPARE(item->checkState(), Qt::Checked);
    main.CheckListBox1->setCurrentItem(item);
    env.ws->catalogueView->WaitForDetails();
    QCOMPARE(env.ctx.state.SelectedMod, std::string("7"));
    env.boxes.clear();

    reset->trigger();
    QCOMPARE(env.boxes, QStringList{"Single Mod Reset OK"});
    QCOMPARE(item->checkState(), Qt::Unchecked);
    QVERIFY(!fs::exists(env.game / "res_mods" / "seven.txt"));
    QVERIFY(!fs::exists(env.data / "IMG" / "7-0.jpg"));
  }
};

QTEST_MAIN(InstallWindowTest)
#include "install_window_test.moc"
