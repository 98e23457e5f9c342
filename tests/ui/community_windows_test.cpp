// The support window, the vote window and the chat window through the
// program's window set, with a loopback FTP server: the entry points the user
// clicks, the preview before a report is sent, the vote's failure handling,
// the admin presence marker and the chat page without an embedded browser.
#include <QAction>
#include <QApplication>
#include <QSignalSpy>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <memory>
#include <stdexcept>

#include "catalogue/server_settings.h"
#include "community/chat_presence.h"
#include "community/feedback_vote.h"
#include "community/support_report.h"
#include "pallax/build_settings.h"
#include "platform/platform.h"
#include "session/app_context.h"
#include "session/connections.h"
#include "support/ftp_fixture.h"
#include "support/temp_dir.h"
#include "ui/chat_window.h"
#include "ui/main_window.h"
#include "ui/support_window.h"
#include "ui/vote_window.h"
#include "ui/window_set.h"

using namespace pallax;
using namespace pallax::ui;
namespace fs = std::filesystem;
using pallax::test::FtpTestServer;
using pallax::test::ServerCommands;
using pallax::test::TempDir;
using pallax::test::WriteFileBytes;

namespace {

// Each test builds its own Env, clicks real widgets and then looks at three places: the recorded
// message boxes, the files and commands on the loopback server, and the state of the windows. The
// box handler records a text and answers false, so no message box waits for a user. The report
// preview is a real modal dialog, so AnswerPreview has to be armed before the click that opens it.
// The window set is declared after the folders, the server and the context, so the windows are
// destroyed while those still exist.
struct Env {
  TempDir tmp{"pallax-communitywin"};
  // The tests that must show that nothing was uploaded or deleted look for STOR and DELE through
  // ServerCommands, so this server is created with its log on.
  FtpTestServer server{FtpTestServer::Options{.log = true}};
  AppContext ctx;
  std::unique_ptr<WindowSet> ws;
  QStringList boxes;
  fs::path data, game;

  Env() {
    data = tmp / "data";
    game = tmp / "game";
    fs::create_directories(data);
    fs::create_directories(game);
    ctx.state.DataDir = data;
    ctx.state.GameDir = game;
    ctx.state.GameVersionDir = "1.0.0";
    ctx.state.ServerDir = server.params().directory;
    ctx.mainConn.SetParams(server.params());
    ws = std::make_unique<WindowSet>(ctx);
    ws->frontEnd.SetBoxHandler([this](QtFrontEnd::BoxKind, const QString& text) {
      boxes << text;
      return false;
    });
    ws->MainForm->CancelPendingStartup();
    // Needs the parameters given to mainConn above. A throw here ends the test at once, instead of
    // letting later checks fail for a reason that has nothing to do with the windows. ~Env does
    // not run in that case, but the members already built are destroyed.
    if (!ConnectServer(ctx)) throw std::runtime_error("connect failed");
  }
  ~Env() {
    // Runs before any member is destroyed, so background work ends while the windows, the context
    // and the server still exist. The pointer is null in tests that reset the window set
    // themselves.
    if (ws) ws->catalogueHost.workers().WaitAll();
  }

  TMainForm& main() { return *ws->MainForm; }
  TForm9& support() { return *ws->Form9; }
  TForm15& vote() { return *ws->Form15; }
  TForm5& chat() { return *ws->Form5; }

  // The category is a row of ComboBox1, and -1 leaves nothing selected. The fixed texts come back
  // in the checks: "secret" as "PW: secret" in the report, and the two memo lines below the user
  // text heading.
  void FillSupportForm(const QString& name, int category) {
    support().Edit1->setText(name);
    support().Edit2->setText("123 456");
    support().Edit3->setText("secret");
    support().ComboBox1->setCurrentIndex(category);
    support().Memo1->setPlainText("Crash after loading\nevery time");
  }
};

// Answers the report preview once it is shown: check looks at it, then Yes or
// No is clicked (or Return pressed, which is the default answer).
enum class PreviewAnswer { Yes, No, Return };
// Holds copies of what the dialog showed, because the checks run after it has closed. If no
// preview appeared, shown stays false.
struct PreviewSeen {
  bool shown = false;
  bool noIsDefault = false;
  QString question;
  QString report;
};
// The click on the send button does not return while the modal preview is open, so the answer has
// to come from a timer that runs inside the dialog's own event loop. Ticks are ignored until the
// active modal widget is a ReportPreviewDialog. The timer keeps a reference to seen, which must
// therefore live until the answer has been given.
void AnswerPreview(PreviewAnswer answer, PreviewSeen& seen) {
  auto* timer = new QTimer(qApp);
  timer->setInterval(20);
  QObject::connect(timer, &QTimer::timeout, timer, [timer, answer, &seen] {
    auto* dialog = qobject_cast<ReportPreviewDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    // Stopped before the button is clicked, so a later tick cannot answer twice. The timer is
    // deleted later because this code is running inside its own timeout signal, and deleting it
    // directly would destroy the running lambda.
    timer->stop();
    timer->deleteLater();
    seen.shown = true;
    seen.noIsDefault = dialog->NoButton->isDefault() && !dialog->YesButton->isDefault();
    seen.question = dialog->Question->text();
    seen.report = dialog->Report->toPlainText();
    switch (answer) {
      case PreviewAnswer::Yes: dialog->YesButton->click(); break;
      case PreviewAnswer::No: dialog->NoButton->click(); break;
      // The key goes to the dialog and not to a button, so the default button decides what Return
      // means.
      case PreviewAnswer::Return: QTest::keyClick(dialog, Qt::Key_Return); break;
    }
  });
  timer->start();
}

}  // namespace

// Qt Test runs each private slot as a separate test. QVERIFY and QCOMPARE return from the slot on
// failure, and the local Env then cleans up.
class CommunityWindowsTest : public QObject {
  Q_OBJECT

 private slots:
  // ---- support window ------------------------------------------------------

  void theSupportWindowOpensFromItsThreeEntryPoints() {
    Env env;
    struct Entry {
      const char* what;
      std::function<void()> click;
    };
    const Entry entries[] = {
        {"menu Send Bug Information", [&] { env.main().echnicalSupport1->trigger(); }},
        {"icon bar Tech Support", [&] { QTest::mouseClick(env.main().Image2, Qt::LeftButton); }},
        {"chat window Tech Support", [&] { QTest::mouseClick(env.chat().Image2, Qt::LeftButton); }},
    };
    for (const Entry& entry : entries) {
      // Hidden before each round, so that a visible window can only come from this entry's click
      // and not from the one before.
      env.support().hide();
      entry.click();
      QVERIFY2(env.support().isVisible(), entry.what);
    }
    QCOMPARE(env.support().windowTitle(), QString("Send Log Files to Admin for technical Support."));
    QCOMPARE(env.support().ComboBox1->count(), 9);
    QCOMPARE(env.support().ComboBox1->itemText(0), QString("WoT doesnt start"));
    QCOMPARE(env.support().ComboBox1->itemText(8), QString("I dont know"));
    // No category is preselected; the user has to pick one before a report can go out.
    QCOMPARE(env.support().ComboBox1->currentIndex(), -1);
  }

  void aReportIsShownBeforeItIsSentAndUploadedAfterYes() {
    Env env;
    WriteFileBytes(env.game / "python.log", "game log line\r\n");
    env.main().echnicalSupport1->trigger();
    env.FillSupportForm("Tester", 2);
    PreviewSeen seen;
    AnswerPreview(PreviewAnswer::Yes, seen);
    QSignalSpy finished(&env.support(), &TForm9::sendFinished);
    QTest::mouseClick(env.support().Button1, Qt::LeftButton);
    // There is no wait here: the preview, the upload and the signal have all happened by the time
    // mouseClick returns.
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toBool(), true);

    QVERIFY(seen.shown);
    QVERIFY(seen.noIsDefault);
    // The question names the server and the file, never the server's password.
    QVERIFY2(seen.question.contains("Tester.log"), qPrintable(seen.question));
    QVERIFY2(seen.question.contains("127.0.0.1/Pallax4/ModularServer as \"Tester.log\""), qPrintable(seen.question));
    QVERIFY(!seen.question.contains(QString::fromStdString(env.server.password())));
    // The whole report as it is sent, remote-support password included.
    const std::string onServer = env.server.ReadFile("Tester.log");
    // The file on the server has CRLF line ends and one after the last line, while the preview has
    // plain line feeds and none at the end. A file "a\r\nb\r\n" becomes "a\nb\n" and, with one
    // character chopped, "a\nb".
    QCOMPARE(seen.report, QString::fromStdString(onServer).replace("\r\n", "\n").chopped(1));
    QVERIFY(seen.report.startsWith("game log line\n"));
    QVERIFY(seen.report.contains("PW: secret"));
    QVERIFY(seen.report.contains("Problem CAT:\nProblem During Battle"));
    QVERIFY(seen.report.contains("Upload Text FROM THE USER:\nCrash after loading\nevery time"));
    QCOMPARE(env.server.ReadFile("pythoncat.txt"), std::string("Tester\r\n"));
    // The preview is a dialog of its own and does not pass through the box handler, so the closing
    // "OK" is the only entry.
    QCOMPARE(env.boxes, QStringList{"OK"});
    QVERIFY(!env.support().isVisible());
    // The fields keep their text for the next opening.
    QCOMPARE(env.support().Edit1->text(), QString("Tester"));
  }

  void noOrReturnInThePreviewSendsNothing() {
    // A new Env for each answer gives the second round an empty server and an empty list of boxes.
    for (PreviewAnswer answer : {PreviewAnswer::No, PreviewAnswer::Return}) {
      Env env;
      WriteFileBytes(env.game / "python.log", "game log line\r\n");
      env.main().echnicalSupport1->trigger();
      env.FillSupportForm("Tester", 0);
      PreviewSeen seen;
      AnswerPreview(answer, seen);
      QTest::mouseClick(env.support().Button1, Qt::LeftButton);
      QVERIFY(seen.shown);
      QVERIFY(ServerCommands(env.server, "STOR").empty());
      QVERIFY(!env.server.Exists("Tester.log"));
      QVERIFY(!env.server.Exists("pythoncat.txt"));
      QVERIFY(!env.boxes.contains("OK"));
      QVERIFY(env.support().isVisible());
      // The window stays usable after a refusal, so the same report can be sent with a second
      // click.
      QVERIFY(env.support().Button1->isEnabled());
    }
  }

  void aMissingGameLogIsChosenByHandAndOnlyRead() {
    Env env;
    const fs::path chosen = env.tmp / "elsewhere" / "python.log";
    WriteFileBytes(chosen, "chosen log\r\n");
    int asked = 0;
    // Stands in for the file dialog, which is needed because the game folder has no python.log
    // here. A parent other than the support window gets no file, so the checks on the preview and
    // the upload below would fail.
    env.support().chooseGameLog = [&](QWidget* parent) -> std::optional<fs::path> {
      ++asked;
      if (parent != &env.support()) return std::nullopt;
      return chosen;
    };
    env.main().echnicalSupport1->trigger();
    env.FillSupportForm("Tester", 7);
    PreviewSeen seen;
    AnswerPreview(PreviewAnswer::Yes, seen);
    QTest::mouseClick(env.support().Button1, Qt::LeftButton);
    QCOMPARE(asked, 1);
    QVERIFY(seen.shown);
    QCOMPARE(env.boxes.size(), 2);
    QVERIFY(env.boxes[0].startsWith("Python File not found! Wrong Game Path? ("));
    QVERIFY(env.boxes[0].endsWith(")\r\n\r\nPlease select your Python File"));
    QCOMPARE(env.boxes[1], QString("OK"));
    const std::string report = env.server.ReadFile("Tester.log");
    // The note about the manual choice follows directly after the log text in the report. The
    // chosen file itself must keep its old bytes, which the next check compares.
    QVERIFY(report.starts_with("chosen log\r\n!!The user selected Python Manually...!! "));
    QCOMPARE(pallax::test::ReadFileBytes(chosen), std::string("chosen log\r\n"));

    // A cancelled choice sends nothing and says no "OK".
    env.boxes.clear();
    env.support().chooseGameLog = [](QWidget*) { return std::optional<fs::path>(); };
    // The first half of the test has already uploaded, so the number of STOR commands is compared
    // before and after instead of being expected to be zero.
    const std::size_t stores = ServerCommands(env.server, "STOR").size();
    // The successful send hid the window, so it is shown again for the second click.
    env.support().show();
    QTest::mouseClick(env.support().Button1, Qt::LeftButton);
    QCOMPARE(ServerCommands(env.server, "STOR").size(), stores);
    QVERIFY(!env.boxes.contains("OK"));
  }

  void aMissingNameOrCategoryStopsBeforeAnything() {
    Env env;
    WriteFileBytes(env.game / "python.log", "game log line\r\n");
    env.main().echnicalSupport1->trigger();
    env.FillSupportForm("", 1);
    QTest::mouseClick(env.support().Button1, Qt::LeftButton);
    QCOMPARE(env.boxes, QStringList{"Please enter a Name..."});
    env.boxes.clear();
    // "ServerLog" is refused with the same message as an empty name, although a category is
    // selected.
    env.FillSupportForm("ServerLog", 1);
    QTest::mouseClick(env.support().Button1, Qt::LeftButton);
    QCOMPARE(env.boxes, QStringList{"Please enter a Name..."});

    env.boxes.clear();
    env.FillSupportForm("Tester", -1);
    QTest::mouseClick(env.support().Button1, Qt::LeftButton);
    QCOMPARE(env.boxes, QStringList{"Please select a Problem Category"});
    // The category list drops open.
    QTRY_VERIFY(env.support().ComboBox1->view()->isVisible());
    env.support().ComboBox1->hidePopup();
    QVERIFY(ServerCommands(env.server, "STOR").empty());
  }

  void theRemoteSupportLinkOpensOnlyItsWebPage() {
    Env env;
    std::vector<std::string> opened;
    // Records the address in place of starting a browser; true reports the page as opened.
    env.support().openWebPage = [&](const std::string& address) {
      opened.push_back(address);
      return true;
    };
    env.support().show();
    QTest::mouseClick(env.support().Label4, Qt::LeftButton);
    QCOMPARE(opened.size(), std::size_t(1));
    QCOMPARE(opened[0], std::string(build::kRemoteSupportDownload));
    QVERIFY(platform::IsWebLink(opened[0]));
  }

  // ---- vote window -----------------------------------------------------------

  void theVoteIsOfferedOnlyWithoutAMarker() {
    Env env;
    env.ws->catalogueHost.ShowVoteWindow();
    QVERIFY(env.vote().isVisible());
    QCOMPARE(env.vote().windowTitle(), QString("Say it"));
    env.vote().hide();
    // The marker file in the data folder is enough to hold back the window: the same call that
    // opened it above now leaves it hidden.
    WriteFileBytes(env.data / kVoteMarkerName, "voted\r\n");
    env.ws->catalogueHost.ShowVoteWindow();
    QVERIFY(!env.vote().isVisible());
  }

  // Each language has its own list, but a tick belongs to the row and not to the list. Row 1 is
  // ticked in the second list and row 4 in the third, and all three lists must then show exactly
  // these two. The vote file counts from one, so the rows arrive as 2 and 5.
  void languagesShareTheTicksAndTheVoteIsSent() {
    Env env;
    TForm15& vote = env.vote();
    vote.show();
    QCOMPARE(vote.Label1->text(), QString("Select 1 - 3 Wishes / Improvements \nFor the next Pallax Updates"));
    QCOMPARE(vote.Button1->text(), QString("OK, send Feedback"));

    QTest::mouseClick(vote.Image2, Qt::LeftButton);
    QCOMPARE(vote.Lists->currentWidget(), vote.CheckListBox2);
    QCOMPARE(vote.Label1->text(), QString::fromUtf8("W\u00e4hle 1 - 3 W\u00fcnsche\n f\u00fcr die n\u00e4chsten Pallax Updates"));
    QCOMPARE(vote.Button1->text(), QString("OK, Feedback senden"));
    vote.CheckListBox2->item(1)->setCheckState(Qt::Checked);

    QTest::mouseClick(vote.Image3, Qt::LeftButton);
    QCOMPARE(vote.Lists->currentWidget(), vote.CheckListBox3);
    QCOMPARE(vote.Button1->text(), QString("OK, feedback nu versturen"));
    QCOMPARE(vote.CheckListBox3->item(8)->text(), QString("Anders   (in tekstvak schrijven)"));
    vote.CheckListBox3->item(4)->setCheckState(Qt::Checked);

    for (QListWidget* list : {vote.CheckListBox1, vote.CheckListBox2, vote.CheckListBox3}) {
      for (int row = 0; row < 9; ++row) {
        QCOMPARE(list->item(row)->checkState() == Qt::Checked, row == 1 || row == 4);
      }
    }
    vote.Edit1->setText("Player");
    QSignalSpy finished(&vote, &TForm15::sendFinished);
    QTest::mouseClick(vote.Button1, Qt::LeftButton);
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().toBool(), true);
    // The file takes its name from the name field. Its first line is the memo's initial text,
    // which is sent as it stands when the user does not change it.
    QCOMPARE(env.server.ReadFile("Player.fed"),
             std::string("Optional: Text (Wishes, Ideas, Bugs)\r\n----- FINISH USER TEXT -----\r\nUSERNAME: Player\r\n"
                         "VOTED for: \r\n2\r\n5\r\n"));
    QVERIFY(!ShouldOfferVote(env.data));
    QCOMPARE(env.boxes, QStringList{"Thank YOU"});
    QVERIFY(!vote.isVisible());
  }

  void aFailedVoteKeepsTheWindowOpenAndOffersItAgain() {
    Env env;
    TForm15& vote = env.vote();
    vote.show();
    vote.CheckListBox1->item(0)->setCheckState(Qt::Checked);
    // Stopped only after Env has connected and a wish is ticked, so the failure happens while
    // sending and not in the check of the input. No marker may be left behind, or the vote would
    // not be offered again.
    env.server.Stop();
    QTest::mouseClick(vote.Button1, Qt::LeftButton);
    QCOMPARE(env.boxes, QStringList{"Exception Error: 1_Quest"});
    QVERIFY(vote.isVisible());
    QVERIFY(vote.Button1->isEnabled());
    QVERIFY(ShouldOfferVote(env.data));
  }

  void wishCountsAndAnEmptyNameAreHandledBeforeSending() {
    Env env;
    // A window of its own with a fixed number source, so that the number at the end of the
    // generated names is known.
    TForm15 vote(*env.ws, [] { return 4711; });
    QCOMPARE(vote.Edit1->text(), QString("AnonymUsername4711"));
    QTest::mouseClick(vote.Button1, Qt::LeftButton);
    QCOMPARE(env.boxes, QStringList{"MIN 1 !"});
    // Four ticks are one too many. Taking row 8 away below leaves rows 0, 2 and 5, which are sent
    // as 1, 3 and 6.
    for (int row : {0, 2, 5, 8}) vote.CheckListBox1->item(row)->setCheckState(Qt::Checked);
    env.boxes.clear();
    QTest::mouseClick(vote.Button1, Qt::LeftButton);
    QCOMPARE(env.boxes, QStringList{"MAX 3 !"});
    QVERIFY(ServerCommands(env.server, "STOR").empty());

    vote.CheckListBox1->item(8)->setCheckState(Qt::Unchecked);
    // An emptied name is filled in again at sending, with a shorter prefix than the one shown at
    // the start. With the memo empty too, the file begins directly with the "FINISH USER TEXT"
    // line.
    vote.Edit1->clear();
    vote.Memo1->clear();
    env.boxes.clear();
    QTest::mouseClick(vote.Button1, Qt::LeftButton);
    QCOMPARE(vote.Edit1->text(), QString("AnonymUser4711"));
    QCOMPARE(env.server.ReadFile("AnonymUser4711.fed"),
             std::string("----- FINISH USER TEXT -----\r\nUSERNAME: AnonymUser4711\r\nVOTED for: \r\n1\r\n3\r\n6\r\n"));
  }

  // ---- chat window -----------------------------------------------------------

  void anOptedInAdminIsPresentWhileTheChatIsOpen() {
    Env env;
    env.ctx.state.AdminMode = true;
    WriteFileBytes(env.data / kAdminChatOptInName, "");
    env.server.WriteFile(kDonorListName, "Anna\r\nBert\r\n");
    QSignalSpy refreshed(&env.chat(), &TForm5::refreshed);
    QTest::mouseClick(env.main().Image9, Qt::LeftButton);
    QVERIFY(env.chat().isVisible());
    QCOMPARE(refreshed.count(), 1);
    QCOMPARE(env.server.ReadFile(kAdminPresenceName), std::string("ONLINE\r\n"));
    QCOMPARE(env.chat().Panel3->text(), QString("Admin: ONLINE"));
    QCOMPARE(env.chat().Memo1->toPlainText(), QString("Anna\nBert"));

    env.chat().close();
    QVERIFY(!env.server.Exists(kAdminPresenceName));
    // In normal mode closing the chat only hides it.
    QVERIFY(!env.ctx.Stopping());

    // Refresh after another admin left: offline.
    QTest::mouseClick(env.chat().Panel3, Qt::LeftButton);
    QCOMPARE(env.chat().Panel3->text(), QString("Admin: OFFLINE"));
    QVERIFY(env.boxes.isEmpty());
  }

  void theEndOfTheProgramRemovesThePresenceMarker() {
    Env env;
    env.ctx.state.AdminMode = true;
    WriteFileBytes(env.data / kAdminChatOptInName, "");
    env.main().Chat1->trigger();
    QVERIFY(env.server.Exists(kAdminPresenceName));
    // The chat is still open here, so destroying the window set has to remove the marker itself.
    // It can do so because the context with its connection lives longer.
    env.ws.reset();
    QVERIFY(!env.server.Exists(kAdminPresenceName));
  }

  void anAdminWithoutOptInLeavesTheMarkerAlone() {
    Env env;
    env.ctx.state.AdminMode = true;
    env.main().Chat1->trigger();
    QVERIFY(env.chat().isVisible());
    env.chat().close();
    env.ws.reset();
    // Without the opt-in file neither command may be sent. A DELE would take away a marker that
    // another admin had put there.
    QVERIFY(ServerCommands(env.server, "STOR").empty());
    QVERIFY(ServerCommands(env.server, "DELE").empty());
  }

  void withoutAnEmbeddedBrowserThePageOpensInTheSystemBrowser() {
    Env env;
    std::vector<std::string> opened;
    env.chat().openWebPage = [&](const std::string& address) {
      opened.push_back(address);
      return true;
    };
    // The built-in page until the server settings name one.
    QCOMPARE(env.chat().ChatPageAddress(), QString::fromStdString(BuiltinChatPage()));
    env.ws->catalogueHost.SetAdminField(AdminField::ChatPage, "http://127.0.0.1:8642/Chat.htm?room=7");
    env.main().Chat1->trigger();
    // Tests run offscreen (and here as root): no embedded engine.
    QVERIFY(!env.chat().HasWebView());
    QCOMPARE(env.chat().PageAddress->text(), QString("http://127.0.0.1:8642/Chat.htm?room=7"));
    QVERIFY(env.chat().OpenInBrowser->isEnabled());
    QTest::mouseClick(env.chat().OpenInBrowser, Qt::LeftButton);
    QCOMPARE(opened, std::vector<std::string>{"http://127.0.0.1:8642/Chat.htm?room=7"});

    // The start message's page replaces it until the next reload; an address
    // that is no web page is shown but cannot be opened.
    env.ws->catalogueHost.NavigateChatPage("file:///etc/passwd");
    QCOMPARE(env.chat().PageAddress->text(), QString("file:///etc/passwd"));
    QVERIFY(!env.chat().OpenInBrowser->isEnabled());
    // The reload button goes back to the page from the server settings and drops the address set
    // by NavigateChatPage.
    QTest::mouseClick(env.chat().Image3, Qt::LeftButton);
    QCOMPARE(env.chat().ShownAddress(), QString("http://127.0.0.1:8642/Chat.htm?room=7"));
  }

  // Both rounds open the chat through ShowBlocked, which hides Button1 and Image3 either way.
  // CloseWithChat alone decides what closing does: when false the main window stays and the
  // program goes on, when true the main window goes too and the context is stopping.
  void closingTheChatInBlockedModeEndsTheProgram() {
    for (bool blocked : {false, true}) {
      Env env;
      // Shown first, because otherwise the check for a hidden main window would pass without the
      // close having done anything.
      env.main().show();
      env.ctx.state.CloseWithChat = blocked;
      env.chat().ShowBlocked();
      QVERIFY(env.chat().isVisible());
      QVERIFY(!env.chat().Button1->isVisible());
      QVERIFY(!env.chat().Image3->isVisible());
      env.chat().close();
      QCOMPARE(env.main().isVisible(), !blocked);
      QCOMPARE(env.ctx.Stopping(), blocked);
    }
  }
};

// Supplies main() with a QApplication. The moc file is included below because the Q_OBJECT class
// is defined in this source file and not in a header.
QTEST_MAIN(CommunityWindowsTest)
#include "community_windows_test.moc"
