// The admin window's "XVM Options" and "Language" pages and the category
// window TForm7 in the program's window set, against a real FTP server.
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <algorithm>
#include <memory>

#include "admin/language_publishing.h"
#include "admin/xvm_option_authoring.h"
#include "i18n/language_files.h"
#include "i18n/language_template.h"
#include "session/app_context.h"
#include "support/file_tree.h"
#include "support/ftp_fixture.h"
#include "support/temp_dir.h"
#include "support/xvm_fixture.h"
#include "ui/admin_language_tab.h"
#include "ui/admin_window.h"
#include "ui/admin_xvm_tab.h"
#include "ui/main_window.h"
#include "ui/radio_group.h"
#include "ui/window_set.h"
#include "ui/xvm_categories_window.h"

using namespace pallax;
using namespace pallax::test;
namespace fs = std::filesystem;

namespace {

const std::string kRussian = "\xd0\xa0\xd1\x83\xd1\x81\xd1\x81\xd0\xba\xd0\xb8\xd0\xb9";
const std::string kInstall = "\xd0\xa3\xd1\x81\xd1\x82\xd0\xb0\xd0\xbd\xd0\xbe\xd0\xb2\xd0\xb8\xd1\x82\xd1\x8c";

QString S(const std::string& text) { return QString::fromStdString(text); }

// An admin's program against the server: the window set on a context that
// points at the server, a data folder and a game folder with XVM; boxes are
// answered with Yes and recorded.
struct AdminRun {
  TempDir tmp{"pallax-ui-authoring"};
  FtpTestServer server{FtpTestServer::Options{.log = true}};
  fs::path game = tmp / "game" / "World_of_Tanks";
  AppContext ctx;
  std::unique_ptr<ui::WindowSet> ws;
  QStringList boxes;

  AdminRun() {
    PublishXvmCatalogue(server);
    InstallXvmConfig(game);
    ctx.mainConn.SetParams(server.params());
    ctx.state.ServerDir = server.params().directory;
    ctx.state.DataDir = tmp / "data";
    ctx.state.GameDir = game.string();
    fs::create_directories(ctx.state.DataDir);
    ws = std::make_unique<ui::WindowSet>(ctx);
    ws->frontEnd.SetBoxHandler([this](ui::QtFrontEnd::BoxKind, const QString& text) {
      boxes << text;
      return true;
    });
  }
  ~AdminRun() { ws.reset(); }

  ui::AdminXvmTab& xvm() { return *ws->Form4->XvmPage; }
  ui::AdminLanguageTab& language() { return *ws->Form4->LanguagePage; }
};

// Runs action and waits for the page's workDone.
template <class Page>
bool Done(Page& page, const std::function<void()>& action, int timeout = 20000) {
  QSignalSpy spy(&page, &Page::workDone);
  action();
  return spy.count() > 0 || spy.wait(timeout);
}

void Select(QListWidget* list, const QString& text) {
  const auto found = list->findItems(text, Qt::MatchExactly);
  QVERIFY2(!found.isEmpty(), qPrintable(text));
  list->setCurrentItem(found.back());
}

}  // namespace

class AdminAuthoringTest : public QObject {
  Q_OBJECT
 private slots:
  void xvmOptionsAreEditedAddedAndUploaded() {
    AdminRun run;
    ui::AdminXvmTab& page = run.xvm();
    run.ws->Form4->ShowPage("XVM Options");
    const std::string before = run.server.ReadFile("xvmsettings.txt");
    QVERIFY(!page.Button21->isEnabled());
    page.ComboBox4->setCurrentIndex(0);
    QVERIFY(page.Button21->isEnabled());
    QVERIFY(Done(page, [&] { page.Button21->click(); }));
    QCOMPARE(page.ListBox2->count(), 3);
    QCOMPARE(page.ListBox2->item(1)->text(), QString("Carousel enabled"));
    QVERIFY(page.Button24->isEnabled());

    // Edit option 2: its fields come from its record.
    Select(page.ListBox2, "Carousel enabled");
    page.SelectOption();
    QCOMPARE(page.Edit49->text(), QString("carousel.xc"));
    QCOMPARE(page.RadioGroup6->ItemIndex(), 0);
    page.Labels[0]->setText("Enabled");
    QVERIFY(Done(page, [&] { page.Button22->click(); }));
    QCOMPARE(run.boxes.back(), QString(kXvmOptionSaved));

    // A picture named like a mod picture is refused when chosen.
    const fs::path pictures = run.tmp / "pictures";
    WriteFileBytes(pictures / "12-0.jpg", "jpeg");
    WriteFileBytes(pictures / "minimap.jpg", "jpeg bytes");
    page.choosePicture = [&] { return std::optional<fs::path>(pictures / "12-0.jpg"); };
    page.ChoosePicture(1);
    QVERIFY(run.boxes.back().contains("12-0.jpg"));
    QVERIFY(!page.pictures()[0].path.has_value());

    // A new option with a picture: the picture is on the server before the OK.
    page.Button23->click();
    QCOMPARE(page.Edit51->text(), QString());
    QCOMPARE(page.Edit52->text(), QString("default"));
    QVERIFY(Done(page, [&] { page.Button22->click(); }));
    QCOMPARE(run.boxes.back(), QString(kXvmMissingKind));
    page.RadioGroup6->SetItemIndex(0);
    page.Edit51->setText("Minimap");
    page.Edit49->setText("minimap.xc");
    page.Edit50->setText("  \"enabled\":");
    page.Labels[0]->setText("On");
    page.Replacements[0]->setText("  \"enabled\": true,");
    page.choosePicture = [&] { return std::optional<fs::path>(pictures / "minimap.jpg"); };
    page.ChoosePicture(2);
    QVERIFY(Done(page, [&] { page.Button22->click(); }));
    QCOMPARE(run.boxes.back(), QString(kXvmOptionAdded));
    QCOMPARE(run.server.ReadFile("minimap.jpg"), std::string("jpeg bytes"));

    // Nothing reached the option file yet; the upload writes it.
    QCOMPARE(run.server.ReadFile("xvmsettings.txt"), before);
    QVERIFY(Done(page, [&] { page.Button24->click(); }));
    QCOMPARE(run.boxes.back(), QString("OK"));
    const LineList was = LineList::FromBytes(before);
    const LineList now = LineList::FromBytes(run.server.ReadFile("xvmsettings.txt"));
    QCOMPARE(now.size(), was.size() + 34);
    for (std::size_t i = 0; i < was.size(); ++i) {
      if (i == 34 + 4) continue;  // label 1 of option 2
      QCOMPARE(S(now[i]), S(was[i]));
    }
    QCOMPARE(S(now[34 + 4]), QString("Enabled"));
    QCOMPARE(S(now[102]), QString("Minimap"));
    QCOMPARE(S(now[102 + 26]), QString("minimap.jpg"));
    QCOMPARE(S(now[135]), QString("RESERVE 10"));

    // A picture that cannot be uploaded is reported, and no OK follows.
    page.Button23->click();
    page.RadioGroup6->SetItemIndex(0);
    page.Edit51->setText("Broken");
    page.Edit49->setText("a.xc");
    page.Edit50->setText("a");
    WriteFileBytes(pictures / "gone.jpg", "x");
    page.choosePicture = [&] { return std::optional<fs::path>(pictures / "gone.jpg"); };
    page.ChoosePicture(1);
    fs::remove(pictures / "gone.jpg");
    const int shown = static_cast<int>(run.boxes.size());
    QVERIFY(Done(page, [&] { page.Button22->click(); }));
    QCOMPARE(static_cast<int>(run.boxes.size()), shown + 1);
    QVERIFY(run.boxes.back().contains("gone.jpg"));
    QVERIFY(!run.boxes.contains(QString(kXvmOptionAdded)) || run.boxes.lastIndexOf(QString(kXvmOptionAdded)) < shown);

    // "delete this Option" takes the selected option out of the list and the working text.
    Select(page.ListBox2, "Vehicle names");
    page.SelectOption();
    QVERIFY(Done(page, [&] { page.deletethisOption1->trigger(); }));
    // The list shows the working text's options: Minimap and Broken were added.
    QCOMPARE(page.ListBox2->count(), 4);
    QCOMPARE(XvmOptionNames(page.working().lines).size(), std::size_t(4));
    QCOMPARE(S(page.working().lines[68]), QString("Minimap"));
  }

  void theCategoryWindowSavesSixLinesAtLeast() {
    AdminRun run;
    ui::AdminXvmTab& page = run.xvm();
    QVERIFY(Done(page, [&] { page.Button25->click(); }));
    ui::TForm7& cats = *run.ws->Form7;
    QVERIFY(cats.isVisible());
    QCOMPARE(cats.Memo1->toPlainText(), QString("Carousel\nBattle"));
    cats.Memo1->setPlainText("Carousel\nCombat");
    QVERIFY(Done(page, [&] { cats.Button1->click(); }));
    QCOMPARE(run.boxes.back(), QString(kXvmCategoriesUploaded));
    QCOMPARE(run.server.ReadFile("xvmcat.txt"), Lines({"Carousel", "Combat", "", "", "", "", "", ""}));
    QVERIFY(!cats.isVisible());
  }

  void aLanguageBuiltFromTheTemplateIsUploadedAndDeleted() {
    AdminRun run;
    run.server.WriteFile("Langcat.txt", Lines({"Deutsch"}));
    run.server.WriteFile("Deutsch.lang", Lines({"//InstallButton", "Mods installieren"}));
    run.ws->catalogueHost.SetCategories(LineList{"Crosshairs", "Hangars"});
    ui::AdminLanguageTab& page = run.language();
    QVERIFY(!page.Button26->isEnabled());
    QVERIFY(Done(page, [&] { page.Refresh(); }));
    QCOMPARE(page.ListBox3->count(), 1);
    QVERIFY(page.Button28->isEnabled());

    QVERIFY(Done(
        page, [&] { page.Button28->click(); }, 30000));
    const QStringList lines = page.Memo11->toPlainText().split('\n');
    QCOMPARE(lines.mid(0, 7), (QStringList{"//MainCat1", "Crosshairs", "//MainCat2", "Hangars", "//MainCat",
                                           run.ws->MainForm->RadioGroup1->title(), ""}));
    QCOMPARE(lines.mid(7, 3), (QStringList{"//InstallButton", "Install Mods", ""}));
    const int settings = static_cast<int>(lines.indexOf("//Settings"));
    QCOMPARE(lines.mid(settings, 4), (QStringList{"//Settings", "Settings", "", ""}));
    const int xvm = static_cast<int>(lines.indexOf("//XVM_CAT1_OPT1"));
    QVERIFY(xvm > 0);
    QCOMPARE(lines[xvm + 1], QString("Carousel rows"));
    QCOMPARE(lines.last(), QString());     // //XVM_CAT5_OPT20 with an empty slot
    QVERIFY(!run.ws->Form6->isVisible());  // opened for the captions and closed again
    // The console builds the same template from the built-in texts.
    std::vector<std::string> captions;
    for (int slot = 1; slot <= 100; ++slot) captions.push_back(run.ws->Form6->Slot(slot)->title().toStdString());
    const LineList console = BuildLanguageTemplate(
        ConsoleTemplateTexts({}, {"Crosshairs", "Hangars"}, run.ctx.state.MessageTexts, captions));
    QCOMPARE(S(console.Text()).split("\r\n"), lines + QStringList{""});
    QVERIFY(fs::exists(run.ctx.state.DataDir / "XVMconfigREINSTALL"));

    // Translated and uploaded under a new Cyrillic name.
    QStringList translated = lines;
    translated[8] = S(kInstall);
    page.Memo11->setPlainText(translated.join('\n'));
    page.Edit57->setText(S(kRussian));
    QVERIFY(Done(page, [&] { page.Button26->click(); }));
    QCOMPARE(run.boxes.back(), QString(kLanguageUploaded));
    std::vector<std::string> expected;
    for (const QString& l : translated) expected.push_back(l.toStdString());
    if (!expected.empty() && expected.back().empty()) expected.pop_back();  // the editor's last line break
    QCOMPARE(run.server.ReadFile(kRussian + ".lang"), "\xEF\xBB\xBF" + Lines(expected));
    QCOMPARE(run.server.ReadFile("Langcat.txt"), "\xEF\xBB\xBF" + Lines({"Deutsch", kRussian}));

    // The same name typed again is refused, also in other letter case.
    page.ListBox3->clearSelection();
    page.ListBox3->setCurrentItem(nullptr);
    page.Edit57->setText("DEUTSCH");
    QVERIFY(Done(page, [&] { page.Button26->click(); }));
    QVERIFY(run.boxes.back().contains("listed already"));
    QCOMPARE(run.server.ReadFile("Langcat.txt"), "\xEF\xBB\xBF" + Lines({"Deutsch", kRussian}));

    // A second client is offered the language and reads it as written.
    {
      TempDir other{"pallax-ui-second-client"};
      AppContext client;
      client.mainConn.SetParams(run.server.params());
      client.state.ServerDir = run.server.params().directory;
      client.state.DataDir = other / "data";
      fs::create_directories(client.state.DataDir);
      const LanguageListDownload got = DownloadAllLanguages(client);
      QVERIFY(got.status.ok());
      QVERIFY(got.entries.has_value());
      QCOMPARE(static_cast<int>(std::count(got.entries->begin(), got.entries->end(), kRussian)), 1);
      QCOMPARE(pallax::test::ReadFileBytes(LanguageFolder(client.state.DataDir) / (kRussian + ".lang")),
               run.server.ReadFile(kRussian + ".lang"));
    }

    // Delete: the selected language's own file and its entry; nothing else.
    page.Edit57->setText("Deutsch");
    Select(page.ListBox3, S(kRussian));
    QVERIFY(Done(page, [&] { page.Button27->click(); }));
    QCOMPARE(run.boxes.back(), QString(kLanguageDeleted));
    QVERIFY(!run.server.Exists(kRussian + ".lang"));
    QVERIFY(run.server.Exists("Deutsch.lang"));
    QCOMPARE(run.server.ReadFile("Langcat.txt"), "\xEF\xBB\xBF" + Lines({"Deutsch"}));
    QCOMPARE(page.ListBox3->count(), 1);
    QCOMPARE(page.Edit57->text(), QString());
  }
};

QTEST_MAIN(AdminAuthoringTest)
#include "admin_authoring_test.moc"
