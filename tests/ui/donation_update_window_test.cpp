// The mining donation window TForm11, the change log windows and the update
// prompt in the program's window set, with a loopback FTP server. Programs
// are started through the window set's starter, which records them here: no
// downloaded program ever runs.
#include <QAction>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextEdit>
#include <QtTest>
#include <filesystem>
#include <memory>
#include <stdexcept>

#include "community/program_update.h"
#include "platform/file_digest.h"
#include "session/app_context.h"
#include "session/connections.h"
#include "support/file_tree.h"
#include "support/ftp_fixture.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/window_set.h"

using namespace pallax;
using namespace pallax::ui;
namespace fs = std::filesystem;
using pallax::test::FtpTestServer;
using pallax::test::TempDir;
using pallax::test::WriteFileBytes;

namespace {

// Drives the donation window, the change log windows and the update notice by clicks and menu
// actions, and checks the boxes shown and the programs that would have been started. The expected
// digest of the miner installer is computed from these bytes, so a test that publishes them passes
// the digest check and one that publishes other bytes fails it. Env takes the place of the user
// and of the operating system: answer is the reply to every box, and started collects the start
// requests.
constexpr const char* kInstallerBytes = "MZ the trusted miner installer";

struct Box {
  QtFrontEnd::BoxKind kind;
  QString text;
};

// The folders imitate a Wine prefix: the game and the user's AppData lie under the same drive_c,
// and the install test looks for the miner's configuration there. The data folder, which receives
// the downloaded installer, lies outside the prefix.
struct Env {
  TempDir tmp{"pallax-donatewin"};
  FtpTestServer server;
  AppContext ctx;
  std::unique_ptr<WindowSet> ws;
  std::vector<Box> boxes;
  bool answer = true;
  std::vector<platform::ProgramStart> started;
  fs::path data, prefix, user, game;

  Env() {
    data = tmp / "data";
    prefix = tmp / "prefix";
    user = prefix / "drive_c" / "users" / "tester";
    game = prefix / "drive_c" / "Games" / "World_of_Tanks";
    fs::create_directories(data);
    fs::create_directories(game);
    fs::create_directories(user / "AppData" / "Roaming");
    fs::create_directories(user / "AppData" / "Local");
    ctx.state.DataDir = data;
    ctx.state.GameDir = game;
    ctx.state.ServerDir = server.params().directory;
    ctx.mainConn.SetParams(server.params());
    ctx.donationConn.SetParams(server.params());
    ws = std::make_unique<WindowSet>(ctx);
    ws->frontEnd.SetBoxHandler([this](QtFrontEnd::BoxKind kind, const QString& text) {
      boxes.push_back({kind, text});
      return answer;
    });
    // The default Status stands for a successful start, so the window carries on as if the program
    // were running.
    ws->programStarter = [this](const platform::ProgramStart& s) {
      started.push_back(s);
      return Status();
    };
    ws->minerInstaller.expectedSha256 = platform::Sha256Hex(kInstallerBytes);
    ws->MainForm->CancelPendingStartup();
  }
  // Waits before any member is destroyed, since background work may still use the server, the
  // context or the recorded lists.
  ~Env() { ws->catalogueHost.workers().WaitAll(); }

  TForm11& donation() { return *ws->Form11; }
  // Publishes the installer and a configuration of 16 lines in which only the one at index 13 has
  // a "WorkerName". The installation has to replace that line's value with the name from the
  // window.
  void PublishMiner(const std::string& installer) {
    server.WriteFile(ws->minerInstaller.fileName, installer);
    std::vector<std::string> config(16, "\t\"Other\": 1,");
    config[13] = "\t\"WorkerName\": \"someone\",";
    server.WriteFile("General.json", pallax::test::Lines(config));
  }
  // Presses INSTALL MINER and waits for the window to finish.
  bool Install() {
    // The spy exists before the click, so a signal sent during the click is not lost. In that case
    // wait() must be skipped, as it would wait for a second signal until the 20 seconds are over.
    // The helper throws because QVERIFY cannot be used in a function that returns a value.
    QSignalSpy finished(ws->Form11, &TForm11::installFinished);
    QTest::mouseClick(donation().Button1, Qt::LeftButton);
    if (finished.isEmpty() && !finished.wait(20000)) throw std::runtime_error("INSTALL MINER did not finish");
    return finished.first().first().toBool();
  }
};

// Looks an action up by object name, which does not depend on the text in the menu. Returns null
// if there is none, so callers check before they trigger it.
QAction* MenuAction(QMenu* menu, const QString& name) {
  for (QAction* a : menu->actions()) {
    if (a->objectName() == name) return a;
  }
  return nullptr;
}

}  // namespace

class DonationUpdateWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void theChangeLogWindowsOpenFromTheMenus() {
    Env env;
    env.ws->MainForm->Changelog1->trigger();
    TChangeLog& history = *env.ws->ChangeLog;
    QVERIFY(history.isVisible());
    QVERIFY(history.windowFlags() & Qt::FramelessWindowHint);
    QCOMPARE(history.size(), QSize(637, 500));
    QVERIFY(history.Memo1->isReadOnly());
    QVERIFY(history.Memo1->toPlainText().startsWith("Version 2.1.7 ["));
    QTest::mouseClick(history.Button1, Qt::LeftButton);
    QVERIFY(!history.isVisible());

    env.ws->MainForm->Serverchangelog1->trigger();
    TForm10& server = *env.ws->Form10;
    QVERIFY(server.isVisible());
    // The placeholder stands until a change log is set. The text is then replaced in the window
    // that is already open.
    QCOMPARE(server.Memo1->toPlainText(), QString("\nNot available..."));
    // The server's change log, unchanged and centred line by line.
    env.ws->catalogueHost.SetServerChangeLog(LineList{"[15.12.2026]", "- New: Icons", "", "[16.12.2026]"});
    QCOMPARE(server.Memo1->toPlainText(), QString("[15.12.2026]\n- New: Icons\n\n[16.12.2026]"));
    for (QTextBlock b = server.Memo1->document()->begin(); b.isValid(); b = b.next()) {
      // Empty lines are blocks too and must be centred like the others. The mask removes the
      // vertical flags before the comparison.
      QCOMPARE(b.blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    }
  }

  void theDonationMenuShowsTheMiningWindow() {
    Env env;
    QAction* mining = MenuAction(env.ws->MainForm->PopupMenu6, "DonatewithMining1");
    QVERIFY(mining);
    mining->trigger();
    TForm11& w = env.donation();
    QVERIFY(w.isVisible());
    QCOMPARE(w.windowTitle(), QString("Donation with BTC Mining"));
    QCOMPARE(w.Edit1->text(), QString("UnknowSupport"));
    QCOMPARE(w.Edit1->maxLength(), 15);
    QVERIFY(!w.Label3->isVisible());
    QVERIFY(w.MI->isReadOnly());
    QCOMPARE(w.Timer1->interval(), 1000);
    QVERIFY(!w.Timer1->isActive());
  }

  void installMinerAsksWithNoAsDefaultAndStartsTheInstallerOnce() {
    Env env;
    env.PublishMiner(kInstallerBytes);
    env.donation().show();
    // The space and the exclamation mark are dropped on the way into the configuration, so "my
    // name!" is written as "myname".
    env.donation().Edit1->setText("my name!");
    QVERIFY(env.Install());
    QCOMPARE(env.started.size(), std::size_t(1));
    QCOMPARE(QString::fromStdString(env.started[0].program), QString("wine"));
    // The installer is not run directly: wine is the program and the downloaded file's full path
    // its only argument.
    QCOMPARE(env.started[0].args, std::vector<std::string>{(env.data / env.ws->minerInstaller.fileName).string()});
    QCOMPARE(env.boxes.size(), std::size_t(1));
    QVERIFY(env.boxes[0].kind == QtFrontEnd::BoxKind::QuestionDefaultNo);
    QVERIFY(env.boxes[0].text.contains("graphics card"));
    QVERIFY(env.boxes[0].text.contains(QString::fromStdString(env.ws->minerInstaller.expectedSha256)));
    const std::string config = pallax::test::ReadFileBytes(env.user / "AppData" / "Roaming" / "nhm2" / "configs" / "General.json");
    QVERIFY(config.find("\t\"WorkerName\": \"myname\",\r\n") != std::string::npos);
    QVERIFY(!env.donation().Label3->isVisible());
    QVERIFY(env.donation().Button1->isEnabled());
    QVERIFY(!env.donation().Timer1->isActive());
  }

  void anotherInstallerIsDeletedAndNothingStarts() {
    Env env;
    env.PublishMiner("MZ not the one");
    env.donation().show();
    QVERIFY(!env.Install());
    QVERIFY(env.started.empty());
    QVERIFY(!fs::exists(env.data / env.ws->minerInstaller.fileName));
    // The only box is the error. The digest is checked before the question, so the user is never
    // asked about a file that does not match.
    QCOMPARE(env.boxes.size(), std::size_t(1));
    QVERIFY(env.boxes[0].kind == QtFrontEnd::BoxKind::Error);
    QVERIFY(env.donation().Button1->isEnabled());
  }

  void noStartsNothing() {
    Env env;
    env.PublishMiner(kInstallerBytes);
    // Makes the box handler decline. The installer matches here, so the question is reached and
    // the answer alone prevents the start.
    env.answer = false;
    env.donation().show();
    QVERIFY(!env.Install());
    QVERIFY(env.started.empty());
    QCOMPARE(env.boxes.size(), std::size_t(1));
    QVERIFY(env.boxes[0].kind == QtFrontEnd::BoxKind::QuestionDefaultNo);
  }

  void runTheMinerBeforeAnyInstall() {
    Env env;
    env.donation().show();
    QTest::mouseClick(env.donation().Button2, Qt::LeftButton);
    QCOMPARE(env.boxes.size(), std::size_t(1));
    QCOMPARE(env.boxes[0].text, QString("Miner Tool not found. Allready installed?"));
    QVERIFY(env.started.empty());
  }

  void theLinuxBuildAnnouncesANewVersionAndGoesOn() {
    Env env;
    // False tells the caller that no update took over and that the program goes on. The user gets
    // one information box and nothing is started.
    QVERIFY(!env.ws->catalogueHost.OfferProgramUpdate("Pallax - 2.1.8"));
    QCOMPARE(env.boxes.size(), std::size_t(1));
    QVERIFY(env.boxes[0].kind == QtFrontEnd::BoxKind::Information);
    QCOMPARE(env.boxes[0].text,
             QString::fromStdString(UpdateNotice(env.ws->MainForm->windowTitle().toStdString(), "Pallax - 2.1.8",
                                                 NoSelfReplaceReason())));
    QVERIFY(env.started.empty());
  }
};

QTEST_MAIN(DonationUpdateWindowTest)
#include "donation_update_window_test.moc"
