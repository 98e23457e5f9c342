// The program's start-up through its windows, against a real FTP server on
// loopback.
#include <QBuffer>
#include <QImage>
#include <QProgressBar>
#include <QSignalSpy>
#include <QTimer>
#include <QTest>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>

#include "core/paths.h"
#include "pallax/build_settings.h"
#include "session/app_context.h"
#include "startup/admin_gate.h"
#include "startup/startup_sequence.h"
#include "startup/server_profile.h"
#include "support/ftp_fixture.h"
#include "support/file_tree.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/window_set.h"

using namespace pallax;
using namespace pallax::test;

namespace {

// A data folder (XDG_DATA_HOME) with a settings file pointing at a game folder.
struct LocalSide {
  TempDir tmp{"pallax-ui-startup"};
  std::filesystem::path game = tmp / "game" / "World_of_Tanks";

  explicit LocalSide(bool logByStartup = true) {
    std::filesystem::create_directories(game);
    setenv("XDG_DATA_HOME", (tmp / "xdg").c_str(), 1);
    std::string settings;
    for (const std::string& line :
         {std::string("Game PATH"), game.string(), std::string(), std::string("Log by Startup?"),
          std::string(logByStartup ? "yes" : "no")}) {
      settings += line + "\r\n";
    }
    WriteFileBytes(tmp / "xdg" / "Pallax Modular" / "Settings.txt", settings);
  }
};

void FillServer(const FtpTestServer& server) {
  server.WriteFile("Modlist_Server.txt", "Clean Crosshair,1,Crosshairs,12.12.2026 11:00:00,Optional=NEIN\r\n");
  server.WriteFile("Setting_Server.txt", Lines({"v", "Pallax - 2.1.7 b", "g", "1.0", "i", "1", "c", "2", "d", "", "s",
                                              "Status text", "l", "", "c", "Chat", "p", "http://127.0.0.1:1/c"}));
  server.WriteFile("Categorys_Server.txt", "Crosshairs\r\n");
  server.WriteFile("SC.txt", "");
}

// The window set the program builds, against server; every box is answered
// No and its text kept.
struct ServerWindows {
  AppContext ctx;
  std::unique_ptr<ui::WindowSet> set;
  QStringList boxes;

  explicit ServerWindows(const FtpTestServer& server) {
    ctx.mainConn.SetParams(server.params());
    set = std::make_unique<ui::WindowSet>(ctx);
    set->frontEnd.SetBoxHandler([this](ui::QtFrontEnd::BoxKind, const QString& text) {
      boxes << text;
      return false;
    });
  }
};

// Counts the ticks of a 10 ms timer of the windows' event loop that come
// while a worker of that name runs (from construction to stop()).
struct TicksWhileWorkerRuns {
  QTimer timer;
  int ticks = 0;
  TicksWhileWorkerRuns(ui::WindowSet& windows, const char* worker) {
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [this, &windows, worker] {
      if (windows.catalogueHost.workers().IsRunning(worker)) ++ticks;
    });
    timer.start();
  }
  void stop() { timer.stop(); }
};

// Shows the main window and waits up to a minute for the start-up's outcome;
// the 10 ms ticks the event loop gave meanwhile while the worker ran.
int TicksUntilStartupEnds(ui::WindowSet& windows, const char* worker) {
  TicksWhileWorkerRuns during(windows, worker);
  windows.MainForm->show();
  // The caller checks the outcome.
  (void)QTest::qWaitFor([&] { return windows.MainForm->startupOutcome().has_value(); }, 60000);
  during.stop();
  return during.ticks;
}

}  // namespace

class StartupTest : public QObject {
  Q_OBJECT
 private slots:
  void reachesTheLastStepAgainstTheServer() {
    FtpTestServer server;
    FillServer(server);
    LocalSide local;

    ServerWindows w(server);
    AppContext& ctx = w.ctx;
    ui::WindowSet& windows = *w.set;
    const QStringList& boxes = w.boxes;
    windows.MainForm->show();
    QTRY_VERIFY_WITH_TIMEOUT(windows.MainForm->startupOutcome().has_value(), 20000);

    QCOMPARE(*windows.MainForm->startupOutcome(), StartupOutcome::Completed);
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(" | ")));
    QVERIFY(ctx.log.Contains("INFO: Load settings successful"));
    QCOMPARE(ctx.state.GameDir, local.game);
    // The server mod list arrived and the local list was made from it.
    QCOMPARE(ctx.state.ServerModList.size(), std::size_t{1});
    QCOMPARE(ctx.state.LocalModList.lines(), ctx.state.ServerModList.lines());
    QVERIFY(std::filesystem::exists(ctx.state.DataDir / "Modlist_Local.txt"));
    for (const char* sub : {"IMG", "Files", "ZIP", "INF_INFO", "INF_FILES", "INF_ACTIVE"}) {
      QVERIFY2(std::filesystem::is_directory(ctx.state.DataDir / sub), sub);
    }
    // The game folder got its mods and res_mods folders.
    QVERIFY(std::filesystem::is_directory(local.game / "mods"));
    QVERIFY(std::filesystem::is_directory(local.game / "res_mods"));
    // The log window shows the log's lines.
    QTRY_COMPARE(windows.LogForm->Lines().size(), static_cast<qsizetype>(ctx.log.Count()));
    QVERIFY(windows.LogForm->isVisible());

    // The server settings arrive, the database update runs and its end
    // enables Start and Install.
    QTRY_COMPARE_WITH_TIMEOUT(windows.MainForm->Label7->text(),
                              QString("Database is up to date ! (Click here for changes)"), 20000);
    QTRY_VERIFY_WITH_TIMEOUT(windows.MainForm->Button3->isEnabled(), 20000);
    QVERIFY(windows.MainForm->Button1->isEnabled());
    QCOMPARE(windows.MainForm->RadioGroup1->Items(), QStringList{"Crosshairs"});
    QCOMPARE(windows.MainForm->StatusText->text(), QString("Status text"));
  }

  // A large mod list from a slow server: its transfer runs on a worker and the
  // windows' event loop goes on meanwhile (timers fire, windows paint).
  void theEventLoopRunsWhileASlowServerSendsTheModList() {
    FtpTestServer::Options slow;
    slow.throttle = 8192;  // the server pauses a connection after each 8 KB from the second on
    FtpTestServer server(slow);
    FillServer(server);
    std::vector<std::string> mods;
    for (int i = 1; i <= 600; ++i) {
      mods.push_back("Crosshair number " + std::to_string(i) + "," + std::to_string(i) +
                     ",Crosshairs,12.12.2026 11:00:00,Optional=NEIN");
    }
    server.WriteFile("Modlist_Server.txt", Lines(mods));
    LocalSide local;

    ServerWindows w(server);
    AppContext& ctx = w.ctx;
    ui::WindowSet& windows = *w.set;
    const QStringList& boxes = w.boxes;
    const int duringTransfer = TicksUntilStartupEnds(windows, "LoadServerModList");
    QVERIFY(windows.MainForm->startupOutcome().has_value());

    QCOMPARE(*windows.MainForm->startupOutcome(), StartupOutcome::Completed);
    QVERIFY2(boxes.isEmpty(), qPrintable(boxes.join(" | ")));
    QVERIFY(duringTransfer > 0);
    QCOMPARE(ctx.state.ServerModList.lines(), mods);
    QCOMPARE(ctx.state.LocalModList.lines(), mods);
  }

  // A server that takes its time over the login (here: a wrong password,
  // refused after a second and a half): the windows' event loop goes on
  // meanwhile, and the failure reads as before.
  void theEventLoopRunsWhileTheServerTakesItsTimeOverTheLogin() {
    FtpTestServer::Options slowLogin;
    slowLogin.login_fail_delay = 1.5;
    FtpTestServer server(slowLogin);
    FillServer(server);
    LocalSide local;

    ServerWindows w(server);
    FtpParams wrong = server.params();
    wrong.password = "not-the-password";
    w.ctx.mainConn.SetParams(wrong);
    AppContext& ctx = w.ctx;
    ui::WindowSet& windows = *w.set;
    const int duringLogin = TicksUntilStartupEnds(windows, "ConnectServer");
    QVERIFY(windows.MainForm->startupOutcome().has_value());

    QCOMPARE(*windows.MainForm->startupOutcome(), StartupOutcome::Ended);
    // Ticks come every 10 ms; a login on the user-interface thread would let
    // none through in its second and a half.
    QVERIFY2(duringLogin >= 10, qPrintable(QString::number(duringLogin)));
    bool logged = false;
    for (const std::string& line : ctx.log.Lines()) logged |= line.rfind("Connection Error: ", 0) == 0;
    QVERIFY(logged);
    QVERIFY(windows.LogForm->isVisible());
    QVERIFY(windows.MainForm->isEnabled());
    QVERIFY2(w.boxes.isEmpty(), qPrintable(w.boxes.join(" | ")));
  }

  void aServerProfileAsksItsPasswordAndConnects() {
    FtpTestServer server;
    FillServer(server);
    LocalSide local;
    const FtpParams p = server.params();
    const LineList profile =
        ComposeServerProfile({p.host, std::to_string(p.port), p.user, p.password, p.directory, "letmein", "admin-pw",
                              "NOSSL", "profiled"},
                             "Profiled Server", BuildProfileCipher());
    QVERIFY(profile.Save(local.tmp / "default.zcf").ok());
    // The profile's install folder holds the settings.
    WriteFileBytes(local.tmp / "xdg" / "profiled" / "Settings.txt",
                   pallax::test::ReadFileBytes(local.tmp / "xdg" / "Pallax Modular" / "Settings.txt"));

    AppContext ctx;  // the built-in server is not running: only the profile can connect
    ui::WindowSet windows(ctx);
    windows.profilePath = local.tmp / "default.zcf";
    windows.frontEnd.SetBoxHandler([](ui::QtFrontEnd::BoxKind, const QString&) { return false; });
    // The prompt waits in a loop of its own: type into it from a timer.
    QString promptTitle;
    bool acceptedTooEarly = false;
    int step = 0;
    QTimer typist;
    typist.setInterval(50);
    connect(&typist, &QTimer::timeout, [&] {
      if (!windows.Form2->isVisible()) return;
      if (step == 0) {
        promptTitle = windows.Form2->windowTitle();
        QTest::keyClicks(windows.Form2->Edit1, "letmei");
        acceptedTooEarly = !windows.Form2->isVisible() || windows.MainForm->startupOutcome().has_value();
        step = 1;
      } else {
        QTest::keyClicks(windows.Form2->Edit1, "n");
        typist.stop();
      }
    });
    typist.start();
    windows.MainForm->show();
    QTRY_VERIFY_WITH_TIMEOUT(windows.MainForm->startupOutcome().has_value(), 20000);
    QCOMPARE(*windows.MainForm->startupOutcome(), StartupOutcome::Completed);
    QCOMPARE(promptTitle, QString("This Pallax Server is Password protected"));
    QVERIFY(!acceptedTooEarly);
    QVERIFY(!windows.Form2->isVisible());
    QVERIFY(ctx.state.ServerProfileLoaded);
    QCOMPARE(ctx.state.DataDir, local.tmp / "xdg" / "profiled");
    QTRY_COMPARE_WITH_TIMEOUT(windows.MainForm->windowTitle(), QString("Profiled Server"), 20000);
    for (const auto& line : ctx.log.Lines()) QVERIFY2(line.find(p.password) == std::string::npos, line.c_str());
  }

  void endsAtTheConnectionWhenTheServerIsDown() {
    LocalSide local(/*logByStartup=*/false);
    AppContext ctx;
    FtpParams params;
    params.host = "127.0.0.1";
    params.port = UnusedLocalPort();
    params.user = "nobody";
    params.password = "none";
    params.directory = "/Pallax4/ModularServer";
    ctx.mainConn.SetParams(params);
    ui::WindowSet windows(ctx);
    windows.frontEnd.SetBoxHandler([](ui::QtFrontEnd::BoxKind, const QString&) { return false; });
    windows.MainForm->show();
    QTRY_VERIFY_WITH_TIMEOUT(windows.MainForm->startupOutcome().has_value(), 30000);

    QCOMPARE(*windows.MainForm->startupOutcome(), StartupOutcome::Ended);
    const std::string last = ctx.log.LastLogLine();
    QVERIFY2(last.rfind("Connection Error: ", 0) == 0, last.c_str());
    const std::string portSuffix = "    (Port: " + std::to_string(params.port) + ")";
    QVERIFY2(last.size() > portSuffix.size() && last.compare(last.size() - portSuffix.size(), portSuffix.size(), portSuffix) == 0,
             last.c_str());
    // The settings closed the log window ("Log by Startup?" is "no"); the
    // failed connection shows it again.
    QVERIFY(windows.LogForm->isVisible());
    QVERIFY(ctx.state.ServerModList.empty());
  }

  void windowsAreCreatedInTheirOrder() {
    AppContext ctx;
    ui::WindowSet windows(ctx);
    const QStringList expected{"TMainForm", "TLogForm", "TForm3",  "TForm4",     "TForm13", "TForm14",
                               "TForm5",    "TChangeLog", "TForm1", "TForm2",    "TForm6",  "TForm7",
                               "TForm8",    "TForm9",   "TForm10",  "TForm11",   "TForm12", "TForm15"};
    QCOMPARE(windows.CreationOrder(), expected);
    QCOMPARE(windows.MainForm->windowTitle(), QString("Pallax - 2.1.7 b"));
    QCOMPARE(windows.MainForm->size(), QSize(910, 610));
    QCOMPARE(windows.LogForm->windowTitle(), QString("Log"));
  }

  void closingWithPendingModsAsksFirst() {
    AppContext ctx;
    ui::WindowSet windows(ctx);
    QStringList asked;
    windows.frontEnd.SetBoxHandler([&](ui::QtFrontEnd::BoxKind kind, const QString& text) {
      if (kind == ui::QtFrontEnd::BoxKind::Question) asked << text;
      return false;  // No: the program closes
    });
    ctx.state.DownloadQueue = {"7"};
    QVERIFY(windows.MainForm->close());
    QCOMPARE(asked, QStringList{"    Save changes before exit?    "});

    asked.clear();
    ctx.state.DownloadQueue.clear();
    QVERIFY(windows.MainForm->close());
    QVERIFY(asked.isEmpty());
  }

  // "Save changes" on closing while the database update runs: the install
  // run waits until the update's workers are done.
  void closingWithPendingModsWaitsForTheDatabaseUpdate() {
    FtpTestServer server;
    FillServer(server);
    LocalSide local;
    AppContext ctx;
    ctx.mainConn.SetParams(server.params());
    ctx.state.DataDir = local.tmp / "data";
    ctx.state.GameDir = local.game;
    ui::WindowSet windows(ctx);
    windows.frontEnd.SetBoxHandler([](ui::QtFrontEnd::BoxKind, const QString&) { return true; });
    ctx.state.CopyQueue = {"7"};
    std::atomic<bool> updateRuns{true};
    windows.catalogueHost.StartWorker("ModUpdate", [&] {
      while (updateRuns) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });

    QVERIFY(!windows.MainForm->close());  // the install run comes first
    QTest::qWait(300);
    QVERIFY(!ctx.log.Contains("Mod directory missed 7"));
    QVERIFY(windows.MainForm->Label7->text() != "Installing....");
    updateRuns = false;
    QTRY_VERIFY_WITH_TIMEOUT(ctx.log.Contains("Mod directory missed 7"), 20000);
    windows.catalogueHost.workers().WaitAll();
  }

  // The start-up stops after the settings fetch: the window says why (the
  // status label, a box) and the log has it, as the console's sync does.
  void aStartupThatStopsAfterTheSettingsFetchSaysWhy_data() {
    QTest::addColumn<QStringList>("settings");
    QTest::addColumn<QString>("reason");
    QTest::newRow("only one line") << QStringList{"v"} << "Setting_Server.txt has no version line";
    QTest::newRow("column count not a number")
        << QStringList{"v", "Pallax - 2.1.7 b", "g", "1.0", "i", "1", "c", "two", "d", "", "s", "Status text", "l", "",
                       "c", "Chat", "p", "http://127.0.0.1:1/c"}
        << "";
  }
  void aStartupThatStopsAfterTheSettingsFetchSaysWhy() {
    QFETCH(QStringList, settings);
    QFETCH(QString, reason);
    FtpTestServer server;
    FillServer(server);
    std::vector<std::string> lines;
    for (const QString& l : settings) lines.push_back(l.toStdString());
    server.WriteFile("Setting_Server.txt", Lines(lines));
    LocalSide local;
    ServerWindows w(server);
    w.set->MainForm->show();
    const QString prefix = "ERROR: Setting_Server.txt: ";
    QTRY_VERIFY_WITH_TIMEOUT(w.set->MainForm->Label7->text().startsWith(prefix), 20000);
    w.set->catalogueHost.workers().WaitAll();
    const QString shown = w.set->MainForm->Label7->text();
    if (!reason.isEmpty()) QCOMPARE(shown, prefix + reason);
    QVERIFY(shown.size() > prefix.size());
    QVERIFY(w.boxes.contains(shown));
    QVERIFY(w.ctx.log.Contains(shown.toStdString()));
  }

  // A column count from the server far beyond the allowed 1 to 10 is laid out
  // as 10 columns: every category stays in view, side by side.
  void aHugeColumnCountFromTheServerIsClamped() {
    FtpTestServer server;
    FillServer(server);
    server.WriteFile("Setting_Server.txt", Lines({"v", "Pallax - 2.1.7 b", "g", "1.0", "i", "1", "c", "2147483647", "d",
                                                "", "s", "Status text", "l", "", "c", "Chat", "p",
                                                "http://127.0.0.1:1/c"}));
    server.WriteFile("Categorys_Server.txt", "Crosshairs\r\nHangars\r\nSounds\r\n");
    LocalSide local;

    AppContext ctx;
    ctx.mainConn.SetParams(server.params());
    ui::WindowSet windows(ctx);
    windows.frontEnd.SetBoxHandler([](ui::QtFrontEnd::BoxKind, const QString&) { return false; });
    windows.MainForm->show();
    QTRY_COMPARE_WITH_TIMEOUT(windows.MainForm->Label7->text(),
                              QString("Database is up to date ! (Click here for changes)"), 20000);
    auto* group = windows.MainForm->RadioGroup1;
    QCOMPARE(group->Items(), (QStringList{"Crosshairs", "Hangars", "Sounds"}));
    QCOMPARE(group->Columns(), 10);
    // One row: each category in a column of its own, all of them shown.
    for (int i = 0; i < 3; ++i) {
      QVERIFY(group->Button(i)->isVisibleTo(windows.MainForm));
      QCOMPARE(group->Button(i)->y(), group->Button(0)->y());
    }
    QVERIFY(group->Button(0)->x() < group->Button(1)->x());
    QVERIFY(group->Button(1)->x() < group->Button(2)->x());
    windows.catalogueHost.workers().WaitAll();
  }

  // A start message whose picture comes slowly: fetched on a worker while the
  // windows' event loop goes on; its window opens with the picture, and the
  // server's block flag acts as before (an ordinary user gets the chat only).
  void theEventLoopRunsWhileASlowServerSendsTheStartMessage() {
    FtpTestServer::Options slow;
    slow.throttle = 8192;  // the server pauses a connection after each 8 KB from the second on
    FtpTestServer server(slow);
    FillServer(server);
    // Noise does not compress: a picture of some 40 KB.
    QImage noise(240, 180, QImage::Format_RGB32);
    std::mt19937 random(7);
    for (int y = 0; y < noise.height(); ++y) {
      for (int x = 0; x < noise.width(); ++x) noise.setPixel(x, y, static_cast<QRgb>(random()) | 0xff000000u);
    }
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QVERIFY(noise.save(&buffer, "JPG", 90));
    QVERIFY2(jpeg.size() > 3 * 8192, qPrintable(QString::number(jpeg.size())));
    server.WriteFile("startmessage.jpg", std::string_view(jpeg.constData(), static_cast<std::size_t>(jpeg.size())));
    server.WriteFile("startmessage.txt", Lines({"Closed for maintenance", "BLOCK", "http://127.0.0.1:1/blocked"}));
    LocalSide local;

    ServerWindows w(server);
    AppContext& ctx = w.ctx;
    ui::WindowSet& windows = *w.set;
    const int duringFetch = TicksUntilStartupEnds(windows, "ShowStartMessage");
    QVERIFY(windows.MainForm->startupOutcome().has_value());

    QCOMPARE(*windows.MainForm->startupOutcome(), StartupOutcome::Ended);
    QVERIFY2(duringFetch >= 10, qPrintable(QString::number(duringFetch)));
    QVERIFY(windows.Form12->isVisible());
    QVERIFY(windows.Form12->Image1->isVisible());
    QVERIFY(!windows.Form12->Image1->pixmap().isNull());
    QCOMPARE(windows.Form12->Memo1->text(), QString("Closed for maintenance"));
    QVERIFY(ctx.state.ServerBlocked);
    QVERIFY(ctx.state.CloseWithChat);
    QVERIFY(!windows.LogForm->isVisible());
    QVERIFY(ctx.state.ServerModList.empty());  // a blocked server lets no one further
    QVERIFY2(w.boxes.isEmpty(), qPrintable(w.boxes.join(" | ")));
  }

  // A long server change log from a slow server: the settings thread
  // downloads it (and the category lists) before the windows apply the
  // settings, so the event loop goes on meanwhile; the windows show it after.
  void theEventLoopRunsWhileASlowServerSendsTheChangeLog() {
    FtpTestServer::Options slow;
    slow.throttle = 8192;  // the server pauses a connection after each 8 KB from the second on
    FtpTestServer server(slow);
    FillServer(server);
    std::vector<std::string> changes;
    for (int i = 1; i <= 700; ++i) {
      changes.push_back("12.12.2026  Change number " + std::to_string(i) + " of the server");
    }
    server.WriteFile("ServerLog.log", Lines(changes));
    LocalSide local;

    ServerWindows w(server);
    AppContext& ctx = w.ctx;
    ui::WindowSet& windows = *w.set;
    TicksWhileWorkerRuns duringSettings(windows, "GetNewSettingfromServer");
    windows.MainForm->show();
    QTRY_COMPARE_WITH_TIMEOUT(windows.MainForm->Label7->text(),
                              QString("Database is up to date ! (Click here for changes)"), 60000);
    duringSettings.stop();

    QVERIFY2(duringSettings.ticks >= 10, qPrintable(QString::number(duringSettings.ticks)));
    QCOMPARE(pallax::test::ReadFileBytes(ctx.state.DataDir / "ServerLog.log"), Lines(changes));
    QVERIFY(windows.Form10->Memo1->toPlainText().contains("Change number 700 of the server"));
    QCOMPARE(windows.MainForm->RadioGroup1->Items(), QStringList{"Crosshairs"});
    QVERIFY2(w.boxes.isEmpty(), qPrintable(w.boxes.join(" | ")));
  }

  // A start message that cannot be fetched or stored ends the start-up with
  // an error box: a blocked server must not let an ordinary user in by failing.
  void aStartMessageThatCannotBeStoredEndsTheStartup() {
    FtpTestServer server;
    FillServer(server);
    server.WriteFile("startmessage.txt", Lines({"Closed for maintenance", "BLOCK", "http://127.0.0.1:1/blocked"}));
    LocalSide local;
    // A folder where the message file must go: storing it fails.
    std::filesystem::create_directories(local.tmp / "xdg" / "Pallax Modular" / "startmessage.txt");

    AppContext ctx;
    ctx.mainConn.SetParams(server.params());
    ui::WindowSet windows(ctx);
    QStringList errors;
    windows.frontEnd.SetBoxHandler([&](ui::QtFrontEnd::BoxKind kind, const QString& text) {
      if (kind == ui::QtFrontEnd::BoxKind::Error) errors << text;
      return false;
    });
    windows.MainForm->show();
    QTRY_VERIFY_WITH_TIMEOUT(windows.MainForm->startupOutcome().has_value(), 20000);
    QCOMPARE(*windows.MainForm->startupOutcome(), StartupOutcome::Ended);
    QCOMPARE(errors.size(), 1);
    QVERIFY2(errors[0].contains("startmessage.txt"), qPrintable(errors[0]));
    // Nothing after the start message ran.
    QVERIFY(ctx.state.ServerModList.empty());
    QVERIFY(!std::filesystem::exists(ctx.state.DataDir / "Modlist_Local.txt"));
  }

  // The database update steps the progress bar from its worker without
  // waiting for the windows; each step is drawn before the worker's next
  // call, with the maximum twice the local list's lines and a position above
  // it shown full. On the user-interface thread a step is drawn at once.
  void databaseProgressStepsAreDrawnBeforeTheWorkersNextCall() {
    LocalSide local;
    AppContext ctx;
    ui::WindowSet windows(ctx);
    ctx.state.LocalModList =
        LineList(std::vector<std::string>{"a,1,c,s,Optional=NEIN", "b,2,c,s,Optional=NEIN", "c,3,c,s,Optional=NEIN"});
    QProgressBar* bar = windows.MainForm->ProgressBar3;
    CatalogueHost& host = windows.catalogueHost;

    struct Seen {
      int value;
      int maximum;
    };
    std::vector<Seen> seen;
    std::atomic<bool> done{false};
    std::thread worker([&] {
      for (int position : {1, 2, 3, 4, 5, 6, 7, 8}) {
        host.StepDatabaseProgress(ctx.state, position);
        if (position == 2 || position == 5 || position == 8) {
          host.RunOnUiThread([&] { seen.push_back({bar->value(), bar->maximum()}); });
        }
      }
      done = true;
    });
    QVERIFY(QTest::qWaitFor([&] { return done.load(); }, 20000));
    worker.join();
    QCOMPARE(seen.size(), std::size_t{3});
    QCOMPARE(seen[0].value, 2);
    QCOMPARE(seen[1].value, 5);
    QCOMPARE(seen[2].value, 6);  // 8 is over the maximum: full
    for (const Seen& s : seen) QCOMPARE(s.maximum, 6);

    ctx.state.LocalModList = LineList(std::vector<std::string>{"a,1,c,s,Optional=NEIN"});
    host.StepDatabaseProgress(ctx.state, 1);
    QCOMPARE(bar->maximum(), 2);
    QCOMPARE(bar->value(), 1);
  }

  // One run at a time per data folder: a second start says so and ends
  // before it reads or changes anything there; the lock goes with the run.
  void aSecondRunOnTheSameDataFolderSaysSoAndEnds() {
    FtpTestServer server;
    FillServer(server);
    LocalSide local;
    const std::filesystem::path dataDir = local.tmp / "xdg" / "Pallax Modular";
    const std::filesystem::path staging = dataDir / ".pallax-unpack-0123456789abcdef";
    const std::filesystem::path part = dataDir / ".Modlist_Local.txt.part-0123456789abcdef";
    {
      AppContext first;
      first.mainConn.SetParams(server.params());
      ui::WindowSet one(first);
      one.frontEnd.SetBoxHandler([](ui::QtFrontEnd::BoxKind, const QString&) { return false; });
      one.MainForm->show();
      QTRY_VERIFY_WITH_TIMEOUT(one.MainForm->startupOutcome().has_value(), 20000);
      QCOMPARE(*one.MainForm->startupOutcome(), StartupOutcome::Completed);

      // The first run's work in progress, as an update leaves it midway.
      WriteFileBytes(staging / ".archive", "ZIP/1.zip");
      WriteFileBytes(staging / "Files" / "1" / "half.txt", "half");
      WriteFileBytes(part, "half a list");

      AppContext second;
      second.mainConn.SetParams(server.params());
      ui::WindowSet two(second);
      QStringList boxes;
      two.frontEnd.SetBoxHandler([&](ui::QtFrontEnd::BoxKind, const QString& text) {
        boxes << text;
        return false;
      });
      two.MainForm->show();
      QTRY_VERIFY_WITH_TIMEOUT(two.MainForm->startupOutcome().has_value(), 20000);
      QCOMPARE(*two.MainForm->startupOutcome(), StartupOutcome::MainWindowClosed);
      QCOMPARE(boxes, QStringList{QString::fromStdString("Pallax is already running with the data folder " +
                                                         PathText(dataDir) + ".")});
      QVERIFY(!two.MainForm->isVisible());
      QVERIFY(second.state.ServerModList.empty());
      QVERIFY(!second.log.Contains("INFO: Load settings successful"));
      // The second start took nothing of the first run's for a left-over.
      QVERIFY(std::filesystem::exists(staging / "Files" / "1" / "half.txt"));
      QVERIFY(std::filesystem::exists(part));
      one.catalogueHost.workers().WaitAll();
    }
    // The first run is over: the folder is free again.
    AppContext third;
    third.state.DataDir = dataDir;
    QVERIFY(LockDataDir(third).ok());
  }

  // Closing the main window while a password prompt waits is a cancel, never
  // the right password. Runs the program's own event loop, which closing the
  // main window ends (with every loop inside it): keep it the last test.
  void closingTheMainWindowDuringThePasswordPromptIsACancel() {
    FtpTestServer server;
    FillServer(server);
    LocalSide local;
    // The admin marker: the built-in server asks the admin password.
    WriteFileBytes(local.tmp / "xdg" / "Pallax Modular" / kAdminMarkerFileName,
                   std::string(build::kAdminMarkerWord) + "\r\n");

    AppContext ctx;
    ctx.mainConn.SetParams(server.params());
    ui::WindowSet windows(ctx);
    windows.frontEnd.SetBoxHandler([](ui::QtFrontEnd::BoxKind, const QString&) { return false; });
    bool promptSeen = false;
    QTimer closer;
    closer.setInterval(20);
    connect(&closer, &QTimer::timeout, [&] {
      if (!windows.Form2->isVisible()) return;
      promptSeen = true;
      closer.stop();
      windows.MainForm->close();
    });
    closer.start();
    QTimer::singleShot(0, windows.MainForm, [&] { windows.MainForm->show(); });
    QTimer guard;
    guard.setSingleShot(true);
    connect(&guard, &QTimer::timeout, qApp, &QCoreApplication::quit);
    guard.start(30000);
    QApplication::exec();

    QVERIFY(promptSeen);
    QVERIFY(guard.isActive());  // ended by the close, not by the guard
    QVERIFY(!ctx.state.AdminMode);
    QVERIFY(ctx.state.PasswordCancelled);
    QVERIFY(windows.MainForm->startupOutcome().has_value());
    QVERIFY(*windows.MainForm->startupOutcome() != StartupOutcome::Completed);
    QVERIFY(ctx.state.ServerModList.empty());
  }
};

QTEST_MAIN(StartupTest)
#include "startup_test.moc"
