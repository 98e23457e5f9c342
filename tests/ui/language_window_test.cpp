// The interface language through the program's window set against a real FTP
// server on loopback: the start-up application after the consistency scan,
// "Download all Languages" and the selector of the settings window, "English",
// the XVM captions hook and the plain-text display of translated texts.
#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTextDocument>
#include <QToolBar>
#include <cstdlib>
#include <memory>

#include "session/app_context.h"
#include "support/file_tree.h"
#include "support/ftp_fixture.h"
#include "support/temp_dir.h"
#include "ui/catalogue_view.h"
#include "ui/interface_text.h"
#include "ui/language_host.h"
#include "ui/main_window.h"
#include "ui/radio_group.h"
#include "ui/settings_window.h"
#include "ui/window_set.h"

using namespace pallax;
using namespace pallax::test;
using pallax::ui::QtFrontEnd;
using pallax::ui::QtLanguageHost;
namespace fs = std::filesystem;

namespace {

const std::string kPolishInstall = "Zainstaluj mody \xC5\x82\xC4\x85\xC5\xBC";  // ł ą ż

// A German language file as an admin would publish it: keys of the main
// window, the settings window and the messages, a comment, HTML and '&' in
// values, and one XVM caption.
std::vector<std::string> GermanLines() {
  return {"Deutsch fuer Pallax",  // no key: passed over
          "//MainCat",
          "Kategorien",
          "//MainCat1",
          "Visiere",
          "//MainCat2",
          "Schadensanzeigen",
          "//MainCat3",
          "Garagen",
          "//MainCat4",
          "gibt es nicht",  // beyond the three categories
          "//InstallButton",
          "Mods installieren",
          "//StartButton",
          "Spiel starten",
          "//DownloadContent",
          "Zu laden: ",
          "//cleaningsettings",
          "<b>Putzen</b>",
          "//MyConfig",
          " Meine Konfiguration ",
          "//LoadFromFile",
          "Aus Datei laden",
          "//StartCleaning",
          "Putzen & Aufraeumen",
          "//DonationTab",
          "<i>Spenden</i>",
          "//ZeroCaptionofProgressbar",
          "Datenbank-Update ...",
          "//FirstCaptionofProgressbar",
          "Datenbank ist aktuell !",
          "//UploadDate",
          "Hochgeladen: ",
          "//Developer",
          "Entwickler: ",
          "//NotFound",
          "nicht gefunden!",
          "//SettingsFormTitle",
          "Einstellungen",
          "//SettingTabTitle",
          "Allgemein",
          "//WotDirectory",
          "World of Tanks Ordner",
          "//SetDefaultFont",
          "Standard",
          "//CleaningSettingsINFO",
          "Was beim Putzen geloescht wird",
          "//LanguageTabTitle",
          "Sprache",
          "//LanguageDownload",
          "Alle Sprachen laden",
          "//SettingsSaveButton",
          "Ok, speichern",
          "//XVM_CAT1_OPT1",
          "Zoom",
          "//XVM_CAT1_OPT2",
          ""};
}

// The server: a small catalogue in three categories and two languages.
void FillServer(const FtpTestServer& server) {
  server.WriteFile("Modlist_Server.txt", Lines({"Clean Crosshair,1,Crosshairs,12.12.2026 11:00:00,Optional=NEIN"}));
  server.WriteFile("Setting_Server.txt", Lines({"v", "Pallax - 2.1.7 b", "g", "1.0", "i", "1", "c", "2", "d", "", "s",
                                                "Status text", "l", "", "c", "Chat", "p", "http://127.0.0.1:1/c"}));
  server.WriteFile("Categorys_Server.txt", Lines({"Crosshairs", "Damage Panels", "Hangars"}));
  server.WriteFile("SC.txt", "");
  server.WriteFile("1.inf", Lines({"Admin", "Dev", "", "", "12.12.2026 11:00:00"}));
  server.WriteFile("Langcat.txt", Lines({"Polski", "Deutsch", "../evil"}));
  server.WriteFile("Deutsch.lang", Lines(GermanLines()));
  server.WriteFile("Polski.lang", "\xEF\xBB\xBF" + Lines({"//InstallButton", kPolishInstall}));
  server.WriteFile("../evil.lang", Lines({"//InstallButton", "evil"}));
}

// A data folder (XDG_DATA_HOME) whose settings point at a game folder and,
// when language is given, choose it; the local language list is given too.
struct LocalSide {
  TempDir tmp{"pallax-ui-language"};
  fs::path game = tmp / "game" / "World_of_Tanks";
  fs::path data = tmp / "xdg" / "Pallax Modular";

  LocalSide(const std::string& language, const std::vector<std::string>& localList) {
    fs::create_directories(game);
    setenv("XDG_DATA_HOME", (tmp / "xdg").c_str(), 1);
    WriteFileBytes(data / "Settings.txt",
                   Lines({"Game PATH", game.string(), "", "Log by Startup?", "no", "", "Language", language}));
    if (!localList.empty()) WriteFileBytes(data / "Language" / "Langcat.txt", Lines(localList));
  }
};

// The program against the server: the window set, its boxes answered with
// Yes and recorded.
struct Run {
  FtpTestServer server;
  std::unique_ptr<LocalSide> local;
  AppContext ctx;
  std::unique_ptr<ui::WindowSet> ws;
  QStringList boxes;

  Run(const std::string& language, const std::vector<std::string>& localList) {
    FillServer(server);
    local = std::make_unique<LocalSide>(language, localList);
    ctx.mainConn.SetParams(server.params());
    ws = std::make_unique<ui::WindowSet>(ctx);
    ws->frontEnd.SetBoxHandler([this](QtFrontEnd::BoxKind, const QString& text) {
      boxes << text;
      return true;
    });
  }
  ~Run() { ws.reset(); }

  ui::TMainForm& main() { return *ws->MainForm; }
  ui::TForm3& settings() { return *ws->Form3; }
  QComboBox& selector() { return *ws->Form3->Language->ComboBox1; }
  QtLanguageHost& host() { return ws->languageHost(); }

  // The user picks entry text in the selector.
  void Choose(const QString& text) {
    const int index = selector().findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    selector().setCurrentIndex(index);
    emit selector().activated(index);
  }
  std::string SettingsValue(const std::string& key) const {
    LineList lines;
    if (!lines.Load(ctx.state.SettingsPath).ok()) return "<unreadable>";
    for (std::size_t i = 0; i + 1 < lines.size(); ++i)
      if (lines[i] == key) return lines[i + 1];
    return "<missing>";
  }
};

QString S(const std::string& text) { return QString::fromStdString(text); }

// A window that announces the end of its loading as the XVM settings window
// does.
class LoadingWindow : public QWidget {
  Q_OBJECT
 signals:
  void loadingFinished();
};

// The text a tool tip shows for tip.
QString ShownToolTip(const QString& tip) {
  if (!Qt::mightBeRichText(tip)) return tip;
  QTextDocument doc;
  doc.setHtml(tip);
  return doc.toPlainText();
}

}  // namespace

class LanguageWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void startupAppliesTheStoredLanguageAfterTheScan() {
    Run run("Deutsch", {"Polski", "Deutsch"});
    QSignalSpy applied(&run.host(), &QtLanguageHost::languageApplied);
    run.main().show();
    QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 1, 30000);
    QCOMPARE(applied[0][0].toString(), QString("Deutsch"));
    QVERIFY(applied[0][1].toBool());
    QVERIFY2(run.boxes.isEmpty(), qPrintable(run.boxes.join(" | ")));
    QVERIFY(!run.ctx.state.LanguagePending);
    QCOMPARE(run.selector().currentText(), QString("Deutsch"));

    ui::TMainForm& m = run.main();
    // The translated category selector replaces the server's one.
    QVERIFY(m.RadioGroup1->isHidden());
    QVERIFY(!m.RadioGroup2->isHidden());
    QCOMPARE(m.RadioGroup2->title(), QString("Kategorien"));
    QCOMPARE(m.RadioGroup2->Items(), (QStringList{"Visiere", "Schadensanzeigen", "Garagen"}));
    QCOMPARE(m.RadioGroup2->Columns(), m.RadioGroup1->Columns());
    QCOMPARE(m.RadioGroup2->ItemIndex(), m.RadioGroup1->ItemIndex());
    // Captions, menus and hints of the main window.
    QCOMPARE(m.Button3->text(), QString("Mods installieren"));
    QCOMPARE(m.Button1->text(), QString("Spiel starten"));
    QCOMPARE(m.Label5->text(), QString("Zu laden: 0 MB"));
    QCOMPARE(m.findChild<QMenu*>("Config1")->title(), QString(" Meine Konfiguration "));
    QCOMPARE(m.LoadConfig1->text(), QString("Aus Datei laden"));
    // The tool bar mirrors the menu with the new captions.
    QVERIFY(m.ToolBar1->actions().contains(m.findChild<QMenu*>("Config1")->menuAction()));
    // The information panel: the bare new text, or, when a mod was shown, the
    // mod's details again with the new texts (loaded on a worker: the panel is
    // empty until they are in).
    QTRY_VERIFY2_WITH_TIMEOUT(m.Label3->text().startsWith("Entwickler: "), qPrintable(m.Label3->text()), 20000);
    m.CheckListBox1->setCurrentRow(0);
    run.ws->catalogueView->ShowDetails();
    QTRY_COMPARE_WITH_TIMEOUT(m.Label3->text(), QString("Entwickler: Dev"), 20000);
    // HTML and '&' are shown as they stand.
    QCOMPARE(m.Label8->text(), QString("<b>Putzen</b>"));
    QCOMPARE(m.Label8->textFormat(), Qt::PlainText);
    QCOMPARE(m.findChild<QAction*>("startcleaning2")->text(), QString("Putzen && Aufraeumen"));
    QCOMPARE(ShownToolTip(m.Image13->toolTip()), QString("<i>Spenden</i>"));
    // The settings window.
    ui::TForm3& f = run.settings();
    QCOMPARE(f.windowTitle(), QString("Einstellungen"));
    QCOMPARE(f.PageControl1->tabText(ui::TForm3::kSettingsPage), QString("Allgemein"));
    QCOMPARE(f.PageControl1->tabText(ui::TForm3::kLanguagePage), QString("Sprache"));
    QCOMPARE(f.TabSheet1->Label1->text(), QString("World of Tanks Ordner"));
    for (QPushButton* b : {f.TabSheet2->Button9, f.TabSheet2->Button10, f.TabSheet2->Button11}) {
      QCOMPARE(b->text(), QString("Standard"));
    }
    QCOMPARE(f.TabSheet3->Memo1->toPlainText(), QString("Was beim Putzen geloescht wird"));
    QCOMPARE(f.Language->Button12->text(), QString("Alle Sprachen laden"));
    QCOMPARE(f.Button1->text(), QString("Ok, speichern"));
    QCOMPARE(f.Button2->text(), QString("No, cancel"));  // no key in the file: English stays
    // The messages.
    QCOMPARE(S(run.ctx.state.MessageText(kMsgNotFound)), QString("nicht gefunden!"));
    QCOMPARE(S(run.ctx.state.MessageText(kMsgContentToDownload)), QString("Zu laden: "));
    QCOMPARE(S(run.ctx.state.MessageText(kMsgStartCleaning)), QString("Start cleaning now ?"));
    // The database update ends with the translated text, whichever ended first.
    QTRY_COMPARE_WITH_TIMEOUT(m.Label7->text(), QString("Datenbank ist aktuell !"), 30000);
    QCOMPARE(S(run.ctx.state.UpToDateText), QString("Datenbank ist aktuell !"));
    QCOMPARE(run.ctx.state.LanguageLines.lines(), GermanLines());

    // A translated entry chooses the same category.
    m.RadioGroup2->Button(1)->click();
    QCOMPARE(m.RadioGroup1->ItemIndex(), 1);
  }

  void aStoredLanguageMissingFromTheListIsNotApplied() {
    // "Deutsch" stands eleventh: not among the entries the start-up searches.
    std::vector<std::string> list{"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "Deutsch"};
    Run run("Deutsch", list);
    QSignalSpy applied(&run.host(), &QtLanguageHost::languageApplied);
    run.main().show();
    QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 1, 30000);
    QVERIFY(!applied[0][1].toBool());
    QVERIFY(run.boxes.isEmpty());
    QCOMPARE(run.main().Button3->text(), QString("Install Mods"));
    QVERIFY(!run.main().RadioGroup1->isHidden());
    QVERIFY(run.main().RadioGroup2->isHidden());
    QVERIFY(run.ctx.state.LanguageLines.empty());
  }

  void aHostileStoredLanguageIsNeverFetched() {
    Run run("../evil", {"../evil", "Deutsch"});
    run.main().show();
    QTRY_VERIFY_WITH_TIMEOUT(run.main().startupOutcome().has_value(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(run.main().Label7->text(), QString("Database is up to date ! (Click here for changes)"),
                              30000);
    QVERIFY(run.ctx.log.Contains("WARNING! Language name skipped (not a plain file name): ../evil"));
    QVERIFY(!run.ctx.state.LanguagePending);
    QCOMPARE(run.main().Button3->text(), QString("Install Mods"));
    // Nothing was fetched: the Language folder holds the local list alone.
    QCOMPARE(Tree(run.local->data / "Language"),
             (std::map<std::string, std::string>{{"Langcat.txt", Lines({"../evil", "Deutsch"})}}));
  }

  void downloadAllLanguagesThenChooseOne() {
    Run run("English", {});
    run.main().show();
    QTRY_COMPARE_WITH_TIMEOUT(run.main().Label7->text(), QString("Database is up to date ! (Click here for changes)"),
                              30000);
    QCOMPARE(run.selector().count(), 1);  // "English" alone before a download
    run.settings().ShowPage(ui::TForm3::kLanguagePage);

    QSignalSpy downloaded(&run.host(), &QtLanguageHost::languagesDownloaded);
    QTest::mouseClick(run.settings().Language->Button12, Qt::LeftButton);
    QVERIFY(!run.settings().isEnabled());  // disabled while the worker downloads
    QTRY_COMPARE_WITH_TIMEOUT(downloaded.count(), 1, 20000);
    QVERIFY(downloaded[0][0].toBool());
    QVERIFY(run.settings().isEnabled());
    QStringList entries;
    for (int k = 0; k < run.selector().count(); ++k) entries << run.selector().itemText(k);
    QCOMPARE(entries, (QStringList{"Deutsch", "Polski"}));
    QCOMPARE(run.selector().currentIndex(), -1);
    QVERIFY(run.ctx.log.Contains("WARNING! Language name skipped (not a plain file name): ../evil"));
    QCOMPARE(pallax::test::ReadFileBytes(run.local->data / "Language" / "Polski.lang"),
             run.server.ReadFile("Polski.lang"));
    QVERIFY(!fs::exists(run.local->tmp / "xdg" / "evil.lang"));

    // Keyboard and wheel do not choose.
    QSignalSpy applied(&run.host(), &QtLanguageHost::languageApplied);
    run.selector().setFocus();
    QTest::keyClick(&run.selector(), Qt::Key_Down);
    QTest::keyClick(&run.selector(), Qt::Key_P);
    QCOMPARE(run.selector().currentIndex(), -1);

    run.Choose("Polski");
    QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 1, 20000);
    QVERIFY(applied[0][1].toBool());
    QCOMPARE(run.main().Button3->text(), S(kPolishInstall));
    QVERIFY(run.main().RadioGroup1->isHidden());
    QCOMPARE(run.main().RadioGroup2->Items(), (QStringList{"", "", ""}));  // no category keys in the file
    // Ended after the update: the status label has no up-to-date text in Polish.
    QCOMPARE(run.main().Label7->text(), QString());
    QTest::mouseClick(run.settings().Button1, Qt::LeftButton);  // "Ok, save"
    QCOMPARE(run.SettingsValue("Language"), std::string("Polski"));

    // A language whose file has gone from the server: nothing changes but the
    // category selector, and the box says what failed.
    fs::remove(run.server.path("Deutsch.lang"));
    run.Choose("Deutsch");
    QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 2, 20000);
    QVERIFY(!applied[1][1].toBool());
    QCOMPARE(run.boxes.size(), 1);
    QVERIFY2(run.boxes[0].startsWith("Download of Deutsch.lang failed: "), qPrintable(run.boxes[0]));
    QVERIFY(!run.main().RadioGroup1->isHidden());
    QVERIFY(run.main().RadioGroup2->isHidden());
    QCOMPARE(run.main().Button3->text(), S(kPolishInstall));
    QVERIFY(run.settings().isEnabled());
  }

  void aFailedListDownloadSaysSoAndKeepsTheSelector() {
    Run run("English", {});
    fs::remove(run.server.path("Langcat.txt"));
    run.main().show();
    QTRY_VERIFY_WITH_TIMEOUT(run.main().startupOutcome().has_value(), 30000);
    QSignalSpy downloaded(&run.host(), &QtLanguageHost::languagesDownloaded);
    run.host().DownloadAllLanguages();
    QTRY_COMPARE_WITH_TIMEOUT(downloaded.count(), 1, 20000);
    QVERIFY(!downloaded[0][0].toBool());
    QVERIFY(run.boxes.contains("No language File found on Server"));
    QCOMPARE(run.selector().count(), 1);
    QCOMPARE(run.selector().itemText(0), QString("English"));
    QVERIFY(run.settings().isEnabled());
  }

  void choosingEnglishSavesAndEndsTheProgram() {
    Run run("Deutsch", {"Deutsch", "English"});
    QSignalSpy applied(&run.host(), &QtLanguageHost::languageApplied);
    run.main().show();
    QTRY_COMPARE_WITH_TIMEOUT(applied.count(), 1, 30000);
    QCOMPARE(run.main().Button3->text(), QString("Mods installieren"));
    run.settings().ShowPage(ui::TForm3::kLanguagePage);
    run.Choose("English");
    QTRY_COMPARE(applied.count(), 2);
    QVERIFY(applied[1][1].toBool());
    QCOMPARE(run.boxes, QStringList{"Restart Pallax"});
    QCOMPARE(run.SettingsValue("Language"), std::string("English"));
    QVERIFY(!run.main().isVisible());
    QVERIFY(!run.settings().isVisible());
  }

  void xvmCaptionsGoToTheSlotsOfTheXvmWindow() {
    AppContext ctx;
    ui::WindowSet ws(ctx);
    // The XVM settings window's option slots, as its loading builds them.
    QWidget* xvm = ws.Window("TForm6");
    QVERIFY(xvm);
    std::vector<ui::RadioGroup*> groups;
    for (int n : {1, 2, 100}) {
      auto* group = new ui::RadioGroup("from the option file", xvm);
      group->setObjectName(QString("RadioGroup%1").arg(n));
      groups.push_back(group);
    }
    // English: no lines, nothing changes.
    ws.Form3->Language->Button13->click();
    QCOMPARE(groups[0]->title(), QString("from the option file"));

    ctx.state.LanguageLines = LineList{"//XVM_CAT1_OPT1",  "Zoom & Blick", "//XVM_CAT1_OPT2", "",
                                       "//XVM_CAT5_OPT20", "Letzte",       "//XVM_CAT2_OPT1", "kein Feld"};
    // Slot 21 is one of the window's own slots (category 2, option 1).
    QCOMPARE(ws.languageHost().ApplyXvmCaptions(), 3);
    auto* slot21 = xvm->findChild<ui::RadioGroup*>("RadioGroup21");
    QVERIFY(slot21);
    QCOMPARE(slot21->title(), QString("kein Feld"));
    QCOMPARE(groups[0]->title(), QString("Zoom && Blick"));
    QCOMPARE(groups[1]->title(), QString("from the option file"));  // empty value: the option file's caption
    QCOMPARE(groups[2]->title(), QString("Letzte"));
    // The hidden Button13 is the hook the XVM window presses.
    groups[2]->setTitle("reloaded");
    ws.Form3->Language->Button13->click();
    QCOMPARE(groups[2]->title(), QString("Letzte"));
  }

  void theXvmWindowsEndOfLoadingAppliesItsCaptions() {
    AppContext ctx;
    ui::WindowSet ws(ctx);
    QtLanguageHost& host = ws.languageHost();
    QComboBox& selector = *ws.Form3->Language->ComboBox1;
    // A window without the signal is not bound.
    QWidget plain;
    QVERIFY(!host.BindXvmWindow(&plain));
    QVERIFY(!host.BindXvmWindow(nullptr));

    // The captions go to the window set's XVM window by object name; the
    // loading window stands in for its signal.
    QWidget* xvm = ws.Window("TForm6");
    QVERIFY(xvm);
    auto* slot = xvm->findChild<ui::RadioGroup*>("RadioGroup1");
    if (!slot) {
      slot = new ui::RadioGroup(QString(), xvm);
      slot->setObjectName("RadioGroup1");
    }
    slot->setTitle("from the option file");
    LoadingWindow loading;
    QVERIFY(host.BindXvmWindow(&loading));
    ctx.state.LanguageLines = LineList{"//XVM_CAT1_OPT1", "Zoom"};
    QSignalSpy pressed(ws.Form3->Language->Button13, &QPushButton::clicked);

    // English chosen: the end of loading presses nothing.
    QCOMPARE(selector.currentText(), QString("English"));
    emit loading.loadingFinished();
    QCOMPARE(pressed.count(), 0);
    QCOMPARE(slot->title(), QString("from the option file"));

    // Nothing chosen (right after a download): nothing pressed either.
    host.SetLanguageEntries({"Deutsch", "English"});
    emit loading.loadingFinished();
    QCOMPARE(pressed.count(), 0);

    // Another language chosen: Button13 is pressed and the caption set.
    selector.setCurrentIndex(0);
    emit loading.loadingFinished();
    QCOMPARE(pressed.count(), 1);
    QCOMPARE(slot->title(), QString("Zoom"));
  }

  void aWindowGainsItsTranslationByItsControlNames() {
    // The donation window's information box "MI" gets the donation keys by
    // its control name through the key table.
    AppContext ctx;
    ui::WindowSet ws(ctx);
    QWidget* donation = ws.Window("TForm11");
    QVERIFY(donation);
    auto* memo = donation->findChild<QPlainTextEdit*>("MI");
    QVERIFY(memo);
    QVERIFY(memo->toPlainText().contains("Nvidia"));
    const InterfaceText text =
        ReadInterfaceText(LineList{"//DonationTEXT01", "eins", "//DonationTEXT03", "drei", "//DonationTEXT02",
                                   "<b>zwei</b>", "//DonationWindowsTitle", "Spenden"},
                          0);
    QCOMPARE(ui::ApplyControlTexts(ws, text.controls), 4);
    QCOMPARE(memo->toPlainText(), QString("eins\ndrei\n<b>zwei</b>"));
    QCOMPARE(donation->windowTitle(), QString("Spenden"));
  }

  void plainTextEverywhere() {
    // Message boxes never guess rich text.
    for (auto kind : {QtFrontEnd::BoxKind::Information, QtFrontEnd::BoxKind::Error, QtFrontEnd::BoxKind::Question}) {
      auto box = QtFrontEnd::MakeMessageBox(kind, "<b>Jetzt putzen ?</b>", nullptr);
      QCOMPARE(box->textFormat(), Qt::PlainText);
      QCOMPARE(box->text(), QString("<b>Jetzt putzen ?</b>"));
    }
    // Radio group entries show '&' instead of making it a shortcut.
    ui::RadioGroup group("Categories");
    group.SetItems({"Sounds & Music", "Plain"});
    QCOMPARE(group.Button(0)->text(), QString("Sounds && Music"));
    QCOMPARE(group.Items()[0], QString("Sounds & Music"));
    // Tool tips: plain texts stay, texts that look like HTML are escaped.
    QCOMPARE(ui::PlainToolTip("Donate"), QString("Donate"));
    QCOMPARE(ShownToolTip(ui::PlainToolTip("<img src='x'> & <b>")), QString("<img src='x'> & <b>"));
  }
};

QTEST_MAIN(LanguageWindowTest)
#include "language_window_test.moc"
