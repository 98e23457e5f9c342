// Cleaning, "Start Game" and the configuration commands through the main
// window of the program's window set, with a loopback FTP server: the menus
// and icons the user clicks, what the main window shows, the workers' ends.
#include <QAction>
#include <QMenu>
#include <QProgressBar>
#include <QSignalSpy>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>

#include "catalogue/consistency_scan.h"
#include "catalogue/mirror.h"
#include "platform/archive.h"
#include "session/app_context.h"
#include "session/connections.h"
#include "support/ftp_fixture.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/maintenance_host.h"
#include "ui/settings_window.h"
#include "ui/window_set.h"

using namespace pallax;
using namespace pallax::ui;
namespace fs = std::filesystem;
using pallax::test::FtpTestServer;
using pallax::test::TempDir;
using pallax::test::WriteFileBytes;

namespace {

// The world of one test: a temporary data folder and game, a loopback server, and the window set
// on top. The order of the members matters, as they are destroyed in reverse: the window set goes
// before the context it was built on, and the server and the folder go last. The handlers set in
// the constructor capture this, so an Env must stay where it was made.
struct Env {
  TempDir tmp{"pallax-maintwin"};
  FtpTestServer server;
  AppContext ctx;
  std::unique_ptr<WindowSet> ws;
  // The text of every message box in order of appearance; tests clear it to look at one step
  // alone.
  QStringList boxes;
  // The reply to every box, questions and notices alike; true stands for Yes.
  bool answer = true;
  std::vector<platform::ProgramStart> started;
  fs::path data, game;

  Env() {
    data = tmp / "data";
    game = tmp / "prefix" / "drive_c" / "World_of_Tanks";
    // A failed preparation throws, because a QVERIFY would merely return from the constructor and
    // let the test go on with half an Env.
    if (!CreateMirrorFolders(data).ok()) throw std::runtime_error("cannot create the mirror folders");
    fs::create_directories(game / "res_mods" / "configs");
    fs::create_directories(game / "mods" / "configs");
    // The registry file next to drive_c, together with the user folder below, makes the folder
    // above the game look like a Wine prefix.
    WriteFileBytes(tmp / "prefix" / "system.reg", "WINE REGISTRY Version 2\n");
    fs::create_directories(tmp / "prefix" / "drive_c" / "users" / "pallax-test" / "AppData" / "Roaming");
    ctx.state.DataDir = data;
    ctx.state.GameDir = game;
    ctx.state.GameVersionDir = "1.0.0";
    ctx.state.ServerDir = server.params().directory;
    ctx.mainConn.SetParams(server.params());
    ws = std::make_unique<WindowSet>(ctx);
    // Boxes are answered at once and never opened, so no test hangs waiting for a click.
    ws->frontEnd.SetBoxHandler([this](QtFrontEnd::BoxKind, const QString& text) {
      boxes << text;
      return answer;
    });
    // Program starts are recorded instead of carried out, and the default Status is returned to
    // the caller.
    host().programStarter = [this](const platform::ProgramStart& s) {
      started.push_back(s);
      return Status();
    };
    // A fixed answer keeps the tests independent of what runs on the machine.
    host().gameRunning = [] { return false; };
    // No start-up: the main window may be shown (the settings window's first
    // page shows it), but this test prepares the state itself.
    ws->MainForm->CancelPendingStartup();
    if (!ConnectServer(ctx)) throw std::runtime_error("connect failed");
  }
  // Workers use the context and the windows, so they must have ended before the members are
  // destroyed.
  ~Env() { ws->catalogueHost.workers().WaitAll(); }

  TMainForm& main() { return *ws->MainForm; }
  QtMaintenanceHost& host() { return main().maintenanceHost(); }

  // Mod 7 on the server and in the mirror, installed into the game.
  void InstallMod7() {
    // The stage folder holds the files under plain names; the archive entries give them their
    // names on the server, with backslashes as the mod's record has them.
    const fs::path stage = tmp / "stage";
    WriteFileBytes(stage / "a", "mod seven");
    WriteFileBytes(stage / "rec", "res_mods\\1.0.0\\seven.txt\r\n");
    WriteFileBytes(stage / "inf", "admin\r\ndev\r\n\r\n\r\n01.01.2026 10:00:00\r\n");
    const std::vector<std::pair<std::string, fs::path>> entries = {
        {"Files\\7\\res_mods\\1.0.0\\seven.txt", stage / "a"},
        {"INF_FILES\\7.inf", stage / "rec"},
        {"INF_INFO\\7.inf", stage / "inf"}};
    if (!platform::CreateArchive(server.path("7.zip"), entries).ok()) throw std::runtime_error("archive");
    // The mod goes in the way a user installs it, through the queue and the button, so the data
    // folder ends up as the program itself leaves it.
    ctx.state.DownloadQueue = {"7"};
    main().Button3->click();
    ws->catalogueHost.workers().WaitAll();
    // The marker in INF_ACTIVE tells that the mod counts as installed. Tests build on it, so its
    // absence ends the test here.
    if (!fs::exists(data / "INF_ACTIVE" / "7.inf")) throw std::runtime_error("mod 7 not installed");
  }

  // Finds an entry by its exact text. The result is null when there is none, so a caller that
  // triggers it directly relies on the text being right.
  QAction* MenuAction(QMenu* menu, const QString& text) {
    for (QAction* a : menu->actions())
      if (a->text() == text) return a;
    return nullptr;
  }
};

}  // namespace

class MaintenanceWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void startGameAndTheConfigCommandsWaitForTheStartupUpdate() {
    Env env;
    TMainForm& main = env.main();
    QVERIFY(!main.Button1->isEnabled());
    for (QAction* a : {main.SaveConfig1, main.LoadConfig1, main.Loadlastusedconfig1}) QVERIFY(!a->isEnabled());
    int dialogs = 0;
    // An empty optional is what a cancelled dialog returns. The same function is copied to the
    // open dialog, so dialogs counts both kinds.
    env.host().chooseSaveFile = [&](QWidget*) {
      ++dialogs;
      return std::optional<fs::path>();
    };
    env.host().chooseLoadFile = env.host().chooseSaveFile;
    // The icons are clicked as well as the actions checked, because a label could start the
    // command even while its menu action is disabled.
    QTest::mouseClick(main.Image10, Qt::LeftButton);
    QTest::mouseClick(main.Image8, Qt::LeftButton);
    QCOMPARE(dialogs, 0);
    // The end of the database update enables them.
    env.ws->catalogueHost.SetConfigCommandsEnabled(true);
    QTest::mouseClick(main.Image10, Qt::LeftButton);
    QTest::mouseClick(main.Image8, Qt::LeftButton);
    QCOMPARE(dialogs, 2);
    QVERIFY(main.isEnabled());  // the cancelled open dialog enables the window again
  }

  void startCleaningFromTheIconMenuRunsOnAWorkerAndShowsTheEnd() {
    Env env;
    WriteFileBytes(env.game / "mods" / "1.0.0" / "a.wotmod", "m");
    WriteFileBytes(env.game / "python.log", "log");
    TMainForm& main = env.main();
    // The spy has to exist before the command is triggered, or a worker that ends quickly would go
    // unnoticed.
    QSignalSpy ended(&env.host(), &QtMaintenanceHost::cleaningEnded);
    QAction* start = env.MenuAction(main.PopupMenu4, "start cleaning");
    QVERIFY(start);
    start->trigger();
    // Two outcomes are right here: the worker still runs and the window is disabled, or it has
    // already ended.
    QVERIFY(!main.isEnabled() || ended.count() == 1);
    // wait() sees only signals that arrive after it is called, so a signal that came earlier is
    // found through the count. The same pair is used for the other spies.
    QVERIFY(ended.wait(20000) || ended.count() == 1);
    QCOMPARE(ended.first().first().toBool(), true);
    QCOMPARE(main.Label7->text(), QString("Cleaning finished"));
    QCOMPARE(main.ProgressBar3->maximum(), 4);
    QCOMPARE(main.ProgressBar3->value(), 4);
    // Cleaning empties the version folder but keeps the folder itself.
    QVERIFY(fs::is_directory(env.game / "mods" / "1.0.0") && fs::is_empty(env.game / "mods" / "1.0.0"));
    QVERIFY(!fs::exists(env.game / "python.log"));
    QCOMPARE(env.boxes, (QStringList{"Start cleaning now ?", "Finished !"}));
    // The signal can arrive while the worker is still finishing, so the test waits for its end
    // before it looks at the window.
    env.ws->catalogueHost.workers().WaitAll();
    QVERIFY(main.isEnabled());

    // "cleaning settings" shows the settings window on its Cleaning tab; with
    // every box unchecked the cleaning asks nothing and shows the tab as well.
    env.MenuAction(main.PopupMenu4, "cleaning settings")->trigger();
    QVERIFY(env.ws->Form3->isVisible());
    QCOMPARE(env.ws->Form3->PageControl1->currentIndex(), TForm3::kCleaningPage);
    // Hidden again so that its being visible further down proves that the second command showed
    // it.
    env.ws->Form3->hide();
    env.boxes.clear();
    CleaningOptions none{.mods = false, .resMods = false, .xvmLog = false, .pythonLog = false,
                         .pallaxDownloadContent = false, .gameCaches = false, .screenshots = false,
                         .replays = false, .pictures = false, .pallaxConfigs = false};
    env.ws->Form3->TabSheet3->LoadFromModel(none);
    start->trigger();
    // The exact list also proves that "Start cleaning now ?" was not asked. The wording is
    // compared letter by letter, spelling included.
    QCOMPARE(env.boxes, QStringList{"Noting selected for cleaning!!! Please select min. 1 \"File Category\" "});
    QCOMPARE(env.ws->Form3->PageControl1->currentIndex(), TForm3::kCleaningPage);
    QVERIFY(env.ws->Form3->isVisible());
    env.ws->Form3->hide();
  }

  void startGameWithoutTheExecutableTellsAndStaysOpen() {
    Env env;
    env.InstallMod7();
    env.boxes.clear();
    TMainForm& main = env.main();
    // The button is enabled by hand, because the start-up that would do so was cancelled in Env.
    main.Button1->setEnabled(true);
    main.Button1->click();
    QCOMPARE(env.boxes.size(), 1);
    QCOMPARE(env.boxes.first(), QString::fromStdString("Game Application not found (" + env.game.string() +
                                                       "\\WorldOfTanks.exe)\r\n\r\nWrong Game Path?"));
    QVERIFY(env.ws->Form3->isVisible());
    QCOMPARE(env.ws->Form3->PageControl1->currentIndex(), TForm3::kSettingsPage);
    env.ws->Form3->hide();
    // A refused start leaves nothing behind: no program start, no closing timer and no snapshot.
    QVERIFY(env.started.empty());
    QVERIFY(!main.Timer1->isActive());
    QVERIFY(!fs::exists(env.data / "lastinstalledconfig.zel"));

    // With the executable the one program start runs wine in the prefix, and
    // the snapshot's worker closes the main window.
    WriteFileBytes(env.game / "WorldOfTanks.exe", "MZ");
    QSignalSpy saved(&env.host(), &QtMaintenanceHost::lastUsedSaveEnded);
    QSignalSpy closing(main.Timer1, &QTimer::timeout);
    env.MenuAction(main.PopupMenu3, "Start Game Updater")->trigger();
    QVERIFY(env.started.empty());  // no launcher in this game folder
    env.MenuAction(main.PopupMenu3, "Start Game")->trigger();
    // The start is recorded by the time trigger() returns, while the snapshot is left to a worker
    // and has to be waited for.
    QCOMPARE(env.started.size(), std::size_t{1});
    QCOMPARE(QString::fromStdString(env.started[0].program), QString("wine"));
    QCOMPARE(env.started[0].args, std::vector<std::string>{(env.game / "WorldOfTanks.exe").string()});
    QCOMPARE(env.started[0].workingDir, env.game);
    QVERIFY(saved.wait(20000) || saved.count() == 1);
    // On failure the report shows the log line before the last.
    QVERIFY2(saved.first().first().toBool(), env.ctx.log.Lines()[env.ctx.log.Count() - 2].c_str());
    QVERIFY(closing.wait(5000) || closing.count() == 1);
    // The snapshot lists one mod id per line, each ended by CR LF.
    QCOMPARE(QString::fromStdString(pallax::test::ReadFileBytes(env.data / "lastinstalledconfig.zel")), QString("7\r\n"));
    QVERIFY(env.ctx.log.Contains("INFO: Save last used Config File...OK"));
  }

  // "Install first Mods?" answered Yes: the last used configuration lists
  // the mod the run has just installed, also when the scan that marks it is
  // slow (here it waits for the marker folder until long after the start).
  void installFirstThenTheSnapshotListsTheModsJustInstalled() {
    Env env;
    env.InstallMod7();
    const fs::path stage = env.tmp / "stage8";
    WriteFileBytes(stage / "a", "mod eight");
    WriteFileBytes(stage / "rec", "res_mods\\1.0.0\\eight.txt\r\n");
    QVERIFY(platform::CreateArchive(env.server.path("8.zip"), {{"Files\\8\\res_mods\\1.0.0\\eight.txt", stage / "a"},
                                                               {"INF_FILES\\8.inf", stage / "rec"}})
                .ok());
    WriteFileBytes(env.game / "WorldOfTanks.exe", "MZ");
    env.ctx.state.DownloadQueue = {"8"};
    env.answer = true;  // "Install first Mods?": Yes
    TMainForm& main = env.main();
    QSignalSpy saved(&env.host(), &QtMaintenanceHost::lastUsedSaveEnded);

    // While the test holds this lock, the scan cannot mark mod 8 as installed. The lock sits in a
    // pointer so that it can be released at a chosen moment. It is declared after env, so when a
    // check fails and the test returns early, it is released before Env's destructor waits for the
    // workers; the other way round they would block each other.
    auto markers = std::make_unique<std::unique_lock<std::mutex>>(LockMarkerFolder());
    main.Button1->setEnabled(true);
    main.Button1->click();
    QTRY_COMPARE_WITH_TIMEOUT(env.started.size(), std::size_t{1}, 20000);
    // The game runs; the scan still waits. A snapshot taken now would miss 8.
    QTest::qWait(300);
    markers.reset();
    QVERIFY(saved.wait(20000) || saved.count() == 1);
    QVERIFY(saved.first().first().toBool());
    QCOMPARE(QString::fromStdString(pallax::test::ReadFileBytes(env.data / "lastinstalledconfig.zel")),
             QString("7\r\n8\r\n"));
    // Stopped so that the timer does not close the main window while the test ends.
    main.Timer1->stop();
  }

  void saveAndLoadBackThroughTheIcons() {
    Env env;
    env.InstallMod7();
    // A file in the game's configs folder belongs to the saved configuration too; its return after
    // loading is checked below.
    WriteFileBytes(env.game / "mods" / "configs" / "tool.json", "mine");
    TMainForm& main = env.main();
    env.ws->catalogueHost.SetConfigCommandsEnabled(true);
    const fs::path file = env.tmp / "road.zcf";
    // Saving and loading get the same path, so the load reads exactly what the save wrote.
    env.host().chooseSaveFile = [&](QWidget*) { return std::optional<fs::path>(file); };
    env.host().chooseLoadFile = env.host().chooseSaveFile;

    QSignalSpy saveEnded(&env.host(), &QtMaintenanceHost::configSaveEnded);
    QTest::mouseClick(main.Image10, Qt::LeftButton);
    QVERIFY(saveEnded.wait(20000) || saveEnded.count() == 1);
    QCOMPARE(saveEnded.first().first().toBool(), true);
    // The file itself holds only the mod ids, so the content of tool.json must be kept elsewhere.
    QCOMPARE(QString::fromStdString(pallax::test::ReadFileBytes(file)), QString("7\r\n"));
    env.ws->catalogueHost.workers().WaitAll();
    QVERIFY(main.isEnabled());

    // What the load has to bring back is removed first; otherwise the checks would pass on the
    // files left from the installation.
    fs::remove_all(env.game / "res_mods" / "1.0.0");
    fs::remove(env.game / "mods" / "configs" / "tool.json");
    // Both boxes are cleared here and must be checked after the load, which shows that loading
    // sets them.
    env.ws->Form3->TabSheet3->CheckBox5->setChecked(false);
    env.ws->Form3->TabSheet3->CheckBox6->setChecked(false);
    env.boxes.clear();
    QTest::mouseClick(main.Image8, Qt::LeftButton);
    // The notice comes at the end of the load, after the mod was fetched and installed by workers,
    // so the test keeps the event loop running until it appears.
    QTRY_VERIFY_WITH_TIMEOUT(env.boxes.contains("Config loaded: road.zcf"), 30000);
    env.ws->catalogueHost.workers().WaitAll();
    QCOMPARE(env.boxes.first(), QString("Delete first all allready installed Mods ? "));
    QCOMPARE(QString::fromStdString(pallax::test::ReadFileBytes(env.game / "res_mods" / "1.0.0" / "seven.txt")),
             QString("mod seven"));
    QCOMPARE(QString::fromStdString(pallax::test::ReadFileBytes(env.game / "mods" / "configs" / "tool.json")), QString("mine"));
    QCOMPARE(main.Label7->text(), QString("Config loaded: road.zcf"));
    QVERIFY(env.ws->Form3->TabSheet3->CheckBox5->isChecked());
    QVERIFY(env.ws->Form3->TabSheet3->CheckBox6->isChecked());
    // The window may be enabled by an event that is still queued when the workers have ended,
    // hence a check that retries.
    QTRY_VERIFY(main.isEnabled());
  }
};

QTEST_MAIN(MaintenanceWindowTest)
#include "maintenance_window_test.moc"
