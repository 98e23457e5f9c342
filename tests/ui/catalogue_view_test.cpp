// The catalogue browser in the main window, against a real FTP server on
// loopback, with the program's own windows (offscreen).
#include "ui/catalogue_view.h"

#include <QAction>
#include <QBuffer>
#include <QContextMenuEvent>
#include <QImage>
#include <QMenu>
#include <QSignalSpy>
#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTest>
#include <QTimer>
#include <algorithm>
#include <memory>

#include "catalogue/browser.h"
#include "catalogue/mirror.h"
#include "remote/server.h"
#include "session/app_context.h"
#include "session/connections.h"
#include "support/ftp_fixture.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/window_set.h"

using namespace pallax;
using namespace pallax::test;
namespace fs = std::filesystem;

namespace {

// A real JPEG of one colour, followed by padding bytes that make it as large
// as needed (the decoder stops at the end-of-image marker).
std::string JpegBytes(const QColor& colour, int padding = 0) {
  // The picture is 64 by 36 pixels of a single colour, so the centre pixel alone tells a test
  // which picture a label is showing.
  QImage image(64, 36, QImage::Format_RGB32);
  image.fill(colour);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  // JPEG loses detail even at quality 95, so the tests look for a dominant channel above 200 at
  // the centre instead of comparing the exact colour.
  image.save(&buffer, "JPEG", 95);
  bytes.append(QByteArray(padding, '\0'));
  return bytes.toStdString();
}

// Builds one line of the mod list, its fields joined by commas without escaping, so a name or
// category must not contain a comma. ModLine("zoom", "1", "Crosshairs") gives
// "zoom,1,Crosshairs,01.01.2026 10:00:00,Optional=NEIN".
std::string ModLine(const std::string& name, const std::string& id, const std::string& category) {
  return name + "," + id + "," + category + ",01.01.2026 10:00:00,Optional=NEIN";
}

// One complete environment per test: an FTP server, a temporary data and game folder, the context
// and the windows built on it. A failed setup throws, because a QVERIFY in here would only leave
// the constructor and let the test run on with half an environment.
struct ViewEnv {
  explicit ViewEnv(FtpTestServer::Options options = {}) : server(options) {
    data = tmp / "data";
    game = tmp / "game";
    if (!CreateMirrorFolders(data).ok()) throw std::runtime_error("cannot create the mirror folders");
    fs::create_directories(game / "res_mods");
    ctx.state.DataDir = data;
    ctx.state.GameDir = game;
    // The folder in the state and the connection parameters below come from the same server
    // object, so both point at the folder that server.WriteFile fills.
    ctx.state.ServerDir = server.params().directory;
    ctx.mainConn.SetParams(server.params());
    windows = std::make_unique<ui::WindowSet>(ctx);
    // Records each message and answers false, so a test can compare the exact messages or check
    // that none appeared.
    windows->frontEnd.SetBoxHandler([this](ui::QtFrontEnd::BoxKind, const QString& text) {
      boxes << text;
      return false;
    });
    // Needs the parameters given to mainConn above.
    if (!ConnectServer(ctx)) throw std::runtime_error("main connection failed");
  }

  // Fills the lists that the start-up would otherwise provide. Call it before choosing a category:
  // the index given to SetItemIndex is the position in the categories passed here. With the
  // default for single, no category is limited to one choice.
  void Catalogue(const std::vector<std::string>& categories, const std::vector<std::string>& mods,
                 const std::vector<std::string>& single = {}) {
    // The local and the server list get the same lines, so the two catalogues never differ in
    // these tests.
    ctx.state.CategoryList = LineList(categories);
    ctx.state.LocalModList = LineList(mods);
    ctx.state.ServerModList = LineList(mods);
    ctx.state.SingleCategories = LineList(single);
    windows->catalogueHost.SetCategories(ctx.state.CategoryList);
  }
  // The state after an install run: package, file list record, marker, game files.
  void Installed(const std::string& id, const std::vector<std::string>& files, bool marker = true) {
    std::string record;
    for (const auto& f : files) {
      // Each record line is the path below the game folder, ended by CR LF. Only the first
      // separator is a backslash: "gui/panel.swf" becomes "res_mods\gui/panel.swf", so handling a
      // record has to cope with both kinds.
      record += "res_mods\\" + f + "\r\n";
      WriteFileBytes(data / "Files" / id / "res_mods" / f, "content of " + f);
      WriteFileBytes(game / "res_mods" / f, "content of " + f);
    }
    WriteFileBytes(data / "INF_FILES" / (id + ".inf"), record);
    // The marker in INF_ACTIVE is what makes the list show a mod as checked. Without it the mod
    // appears unchecked although its files are in the game, which the picture predownload test
    // relies on.
    if (marker) WriteFileBytes(data / "INF_ACTIVE" / (id + ".inf"), record);
    WriteFileBytes(data / "ZIP" / (id + ".zip"), "archive");
  }

  ui::TMainForm& form() { return *windows->MainForm; }
  ui::CatalogueView& view() { return *windows->catalogueView; }
  QListWidget& list() { return *form().CheckListBox1; }
  // The texts in display order. Row numbers in the tests refer to this sorted order and not to the
  // order in which Catalogue received the mods.
  QStringList Entries() {
    QStringList out;
    for (int i = 0; i < list().count(); ++i) out << list().item(i)->text();
    return out;
  }
  QList<bool> Checks() {
    QList<bool> out;
    for (int i = 0; i < list().count(); ++i) out << (list().item(i)->checkState() == Qt::Checked);
    return out;
  }
  // The user presses the space bar on an entry, which toggles its check mark;
  // the handling runs once the list is done with the key.
  void ToggleByKey(int row) {
    list().setCurrentRow(row);
    QTest::keyClick(&list(), Qt::Key_Space);
    // Runs the handling that the key press left waiting; without it, checks made right after this
    // call would still see the old files and queues.
    QCoreApplication::processEvents();
  }
  // Details load in the background, so tests poll this with QTRY_VERIFY after a choice. It is also
  // true before a choice has been made, so on its own it doesn't prove that something was loaded.
  bool Settled() { return !view().DetailsLoading(); }

  // Members are destroyed in reverse order: the windows go before the context they were built on,
  // and the temporary folder, declared first, goes last.
  TempDir tmp{"pallax-ui-browse"};
  FtpTestServer server;
  AppContext ctx;
  std::unique_ptr<ui::WindowSet> windows;
  QStringList boxes;
  fs::path data, game;
};

}  // namespace

// Each test builds its own environment or window set, so no state passes from one to the next and
// they can run singly. A slot whose name ends in _data supplies the rows for the slot of the same
// name without that ending, which QTest then runs once per row.
class CatalogueViewTest : public QObject {
  Q_OBJECT
 private slots:
  void choosingACategoryFillsTheListInSortedOrder() {
    ViewEnv env;
    env.Catalogue({"Crosshairs", "Hangars"}, {ModLine("zoom", "1", "Crosshairs"), ModLine("Winter", "2", "Hangars"),
                                              ModLine("Clean", "3", "Crosshairs"), ModLine("arrow", "4", "Crosshairs")});
    env.form().RadioGroup1->SetItemIndex(0);
    // The order ignores case: a plain byte comparison would put "Clean" before "arrow", since 'C'
    // is 67 and 'a' is 97. "Winter" belongs to the other category and is left out.
    QCOMPARE(env.Entries(), (QStringList{"arrow", "Clean", "zoom"}));
    // The form itself is not shown here, so isVisible would be false; isVisibleTo asks whether the
    // widget would appear if the form did.
    QVERIFY(env.list().isVisibleTo(&env.form()));
    QTRY_VERIFY(env.Settled());
    // Nothing installed: the first entry is selected and its details shown.
    QCOMPARE(env.list().currentRow(), 0);
    // Label6 holds the ID of the mod shown: 4 is "arrow", first after sorting although it was
    // passed last.
    QCOMPARE(env.form().Label6->text(), QString("4"));
    // Neither the mirror nor the server has a 4.inf, so the uploader falls back to "N/A".
    QCOMPARE(env.form().Label2->text(), QString("Uploader: N/A"));

    // The translated group sets the same position in the first group.
    env.form().RadioGroup2->SetItems({"Fadenkreuze", "Garagen"});
    // The mod lines carry "Hangars" and not "Garagen", so it is the position, not the text, that
    // links the two groups.
    env.form().RadioGroup2->SetItemIndex(1);
    QCOMPARE(env.form().RadioGroup1->ItemIndex(), 1);
    QCOMPARE(env.Entries(), QStringList{"Winter"});
  }

  void anInstalledModShowsCheckedAndSelectedWithItsDetails() {
    ViewEnv env;
    env.Catalogue({"Panels"}, {ModLine("Alpha", "1", "Panels"), ModLine("Beta", "2", "Panels"),
                               ModLine("Gamma", "3", "Panels")});
    env.Installed("2", {"panel_beta.swf"});
    env.Installed("3", {"panel_gamma.swf"});
    WriteFileBytes(env.data / "IMG" / "2-0.jpg", JpegBytes(Qt::red));
    // A record has five lines: uploader, developer, source link, video link and upload date. The
    // label checks below follow them one by one, and the video link makes Image6 visible.
    env.server.WriteFile("2.inf", "Uploader Ann\r\nDev Bo\r\nhttps://source.example\r\nhttps://video.example\r\n"
                                  "01.01.2026 10:00\r\n");
    QSignalSpy shown(&env.view(), &ui::CatalogueView::detailsShown);
    env.form().RadioGroup1->SetItemIndex(0);

    QCOMPARE(env.Checks(), (QList<bool>{false, true, true}));
    // The first checked entry is selected instead of row 0. Beta and Gamma are both installed, and
    // Beta comes first.
    QCOMPARE(env.list().currentRow(), 1);
    QTRY_COMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).toString(), QString("2"));
    QCOMPARE(env.ctx.state.SelectedMod, std::string("2"));
    QVERIFY(!env.form().Image1->pixmap().isNull());
    QVERIFY(!env.form().Image5->pixmap().isNull());
    // The mirror holds 2-0.jpg only, which fills the large picture and Image5. Image3 is for the
    // second picture, which neither side has, so it stays empty.
    QVERIFY(env.form().Image3->pixmap().isNull());
    QCOMPARE(env.form().Label1->text(), QString("Upload Date: 01.01.2026 10:00"));
    QCOMPARE(env.form().Label2->text(), QString("Uploader: Uploader Ann"));
    QCOMPARE(env.form().Label3->text(), QString("Developer: Dev Bo"));
    QCOMPARE(env.form().Label4->text(), QString("Source:  -> LINK <-"));
    // The label's text is fixed; the address itself is only in the tool tip.
    QCOMPARE(env.form().Label4->toolTip(), QString("https://source.example"));
    QVERIFY(env.form().Image6->isVisibleTo(&env.form()));
    // The second picture was missing: the picture links are offered.
    QVERIFY(env.form().Label9->isVisibleTo(&env.form()));
    QCOMPARE(env.form().Label9->text(), QString("Download ALL"));
    QCOMPARE(env.form().Label10->text(), QString("preview"));
    QCOMPARE(env.form().Label11->text(), QString("pictures now"));
    QVERIFY(env.form().isEnabled());
  }

  void checkingInASingleChoiceCategoryUnchecksTheOthers() {
    ViewEnv env;
    env.Catalogue({"Crosshairs", "Hangars"},
                  {ModLine("Battle", "6", "Hangars"), ModLine("Winter", "7", "Hangars"),
                   ModLine("Summer", "8", "Hangars"), ModLine("Dot", "1", "Crosshairs")},
                  {"Hangars"});
    env.Installed("6", {"battle.bin"});
    // Exactly 3 * 1048576 bytes, so the content label must read "3 MB" once this mod is queued.
    env.server.WriteFile("7.zip", std::string(3 * 1024 * 1024, 'w'));
    env.form().RadioGroup1->SetItemIndex(1);
    QCOMPARE(env.Entries(), (QStringList{"Battle", "Summer", "Winter"}));
    QCOMPARE(env.Checks(), (QList<bool>{true, false, false}));

    // Row 2 is Winter, ID 7, because the list is sorted. Checking it must uncheck Battle, delete
    // Battle's file from the game, remove its marker and queue 7, all before ToggleByKey returns.
    env.ToggleByKey(2);
    QCOMPARE(env.Checks(), (QList<bool>{false, false, true}));
    QCOMPARE(env.list().currentRow(), 2);
    QVERIFY(!fs::exists(env.game / "res_mods" / "battle.bin"));
    QVERIFY(!fs::exists(env.data / "INF_ACTIVE" / "6.inf"));
    QCOMPARE(env.ctx.state.DownloadQueue, std::vector<std::string>{"7"});
    QCOMPARE(env.form().Label5->text(), QString("Content to Download: 3 MB"));

    // Checking another one takes the first off the pending selection again.
    env.ToggleByKey(1);
    QCOMPARE(env.Checks(), (QList<bool>{false, true, false}));
    // Summer replaces Winter in the queue instead of joining it: Winter was only pending, so there
    // are no game files to delete this time.
    QCOMPARE(env.ctx.state.DownloadQueue, std::vector<std::string>{"8"});
    // 8.zip is not on the server: its size counts as -1 byte.
    QCOMPARE(env.ctx.state.DownloadSize, -1);
    QCOMPARE(env.form().Label5->text(), QString("Content to Download: 0 MB"));
    // Switching within a single-choice category asks no question and reports nothing.
    QVERIFY(env.boxes.isEmpty());
  }

  // A click on the check box of an entry that is not the current one checks it
  // and shows that entry's details, as a click on its name does.
  void clickingTheCheckBoxOfAnotherEntryShowsThatEntry() {
    ViewEnv env;
    env.Catalogue({"Panels"}, {ModLine("Alpha", "1", "Panels"), ModLine("Beta", "2", "Panels")});
    // The two records differ in every filled line, so the developer label shows whose details are
    // on the panel.
    env.server.WriteFile("1.inf", "Uploader One\r\nDev One\r\n\r\n\r\n01.01.2026 10:00\r\n");
    env.server.WriteFile("2.inf", "Uploader Two\r\nDev Two\r\n\r\n\r\n02.02.2026 10:00\r\n");
    env.server.WriteFile("2.zip", std::string(1024, 'z'));
    env.form().resize(1000, 700);
    env.form().show();
    QVERIFY(QTest::qWaitForWindowExposed(&env.form()));
    QSignalSpy shown(&env.view(), &ui::CatalogueView::detailsShown);
    env.form().RadioGroup1->SetItemIndex(0);
    env.list().setCurrentRow(0);
    QTRY_VERIFY(env.Settled());
    QTRY_COMPARE(env.form().Label3->text(), QString("Developer: Dev One"));

    // Item views paint their check boxes through the style and have no widget for them, so the
    // position must be asked from the style with an option describing the item.
    QStyleOptionViewItem option;
    option.initFrom(&env.list());
    option.rect = env.list().visualItemRect(env.list().item(1));
    // Tells the style that the item has a check box; without the flag no room is laid out for one.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    const QRect box = env.list().style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, &env.list());
    QVERIFY(!box.isEmpty());
    // Item rectangles are in viewport coordinates, so the click goes to the viewport and not to
    // the list widget.
    QTest::mouseClick(env.list().viewport(), Qt::LeftButton, {}, box.center());
    QTRY_COMPARE(env.Checks(), (QList<bool>{false, true}));
    QTRY_VERIFY(env.Settled());
    QTRY_COMPARE(env.ctx.state.DownloadQueue, std::vector<std::string>{"2"});
    QCOMPARE(env.list().currentRow(), 1);
    QCOMPARE(env.ctx.state.SelectedMod, std::string("2"));
    QCOMPARE(env.form().Label6->text(), QString("2"));
    QTRY_COMPARE(env.form().Label3->text(), QString("Developer: Dev Two"));
    // The last report is the one to check, because Alpha's details were already shown before the
    // click.
    QCOMPARE(shown.last().at(0).toString(), QString("2"));
  }

  void uncheckingAnInstalledModDeletesItsFiles() {
    ViewEnv env;
    env.Catalogue({"Panels"}, {ModLine("Beta", "2", "Panels")});
    // Both files lie in a subfolder, so the test can tell deleting the files from deleting the
    // folder that held them.
    env.Installed("2", {"gui/panel.swf", "gui/panel.xml"});
    env.form().RadioGroup1->SetItemIndex(0);
    QCOMPARE(env.Checks(), QList<bool>{true});

    env.ToggleByKey(0);
    QCOMPARE(env.Checks(), QList<bool>{false});
    QVERIFY(!fs::exists(env.game / "res_mods" / "gui" / "panel.swf"));
    QVERIFY(!fs::exists(env.game / "res_mods" / "gui" / "panel.xml"));
    QVERIFY(!fs::exists(env.data / "INF_ACTIVE" / "2.inf"));
    // Unchecking deletes the recorded files, not their folder, which stays behind empty.
    QVERIFY(fs::is_directory(env.game / "res_mods" / "gui"));
    // Refilling shows it unchecked: the marker is gone.
    env.view().FillModList();
    QCOMPARE(env.Checks(), QList<bool>{false});
  }

  // "Reset this Mod" from the menu opened with a right click on an entry
  // that is not the one shown: the right-clicked mod is reset, and only it.
  void resetThisModActsOnTheRightClickedEntry() {
    ViewEnv env;
    env.Catalogue({"Panels"}, {ModLine("Alpha", "1", "Panels"), ModLine("Beta", "2", "Panels")});
    env.Installed("1", {"alpha.swf"});
    env.Installed("2", {"beta.swf"});
    env.form().CancelPendingStartup();  // shown for the mouse, without the start-up
    env.form().resize(1000, 700);
    env.form().show();
    QVERIFY(QTest::qWaitForWindowExposed(&env.form()));
    env.form().RadioGroup1->SetItemIndex(0);
    env.list().setCurrentRow(0);
    QTRY_VERIFY(env.Settled());
    QCOMPARE(env.ctx.state.SelectedMod, std::string("1"));  // Alpha is shown

    // The menu entry is found by its text; if the text changes, the check after the loop fails
    // before a null action can be triggered.
    QAction* reset = nullptr;
    for (QAction* a : env.form().PopupMenu1->actions()) {
      if (a->text() == "Reset this Mod") reset = a;
    }
    QVERIFY(reset);
    const QPoint onBeta = env.list().visualItemRect(env.list().item(1)).center();
    // A press from QTest goes straight to the widget and brings no context menu event with it, so
    // the event that opens the menu is sent separately, with the position in both local and screen
    // coordinates.
    QTest::mousePress(env.list().viewport(), Qt::RightButton, {}, onBeta);
    QContextMenuEvent menuEvent(QContextMenuEvent::Mouse, onBeta, env.list().viewport()->mapToGlobal(onBeta));
    QCoreApplication::sendEvent(env.list().viewport(), &menuEvent);
    QTRY_VERIFY(env.form().PopupMenu1->isVisible());
    env.form().PopupMenu1->hide();
    reset->trigger();
    QTRY_VERIFY(env.Settled());

    QVERIFY2(env.boxes == QStringList{"Single Mod Reset OK"}, qPrintable(env.boxes.join(" | ")));
    // Beta is gone from the game and the mirror, and unchecked.
    QVERIFY(!fs::exists(env.game / "res_mods" / "beta.swf"));
    QVERIFY(!fs::exists(env.data / "ZIP" / "2.zip"));
    QVERIFY(!fs::exists(env.data / "INF_FILES" / "2.inf"));
    QCOMPARE(env.Checks(), (QList<bool>{true, false}));
    // Alpha, shown before the click, keeps everything.
    QCOMPARE(pallax::test::ReadFileBytes(env.game / "res_mods" / "alpha.swf"), std::string("content of alpha.swf"));
    QVERIFY(fs::exists(env.data / "ZIP" / "1.zip"));
    QVERIFY(fs::exists(env.data / "INF_FILES" / "1.inf"));
    QVERIFY(fs::exists(env.data / "INF_ACTIVE" / "1.inf"));
    // The reset entry is the one shown afterwards.
    QCOMPARE(env.list().currentRow(), 1);
    QCOMPARE(env.ctx.state.SelectedMod, std::string("2"));

    // A right click on no entry: nothing is reset.
    env.boxes.clear();
    // Three pixels above the viewport's lower edge, well below two entries; the next line confirms
    // that no entry lies there.
    const QPoint below(5, env.list().viewport()->height() - 3);
    QVERIFY(env.list().itemAt(below) == nullptr);
    // No press is sent this time, and Beta was still the current row just before. "Nothing
    // selected" must therefore follow from where the menu was opened, not from the current row.
    QContextMenuEvent emptyEvent(QContextMenuEvent::Mouse, below, env.list().viewport()->mapToGlobal(below));
    QCoreApplication::sendEvent(env.list().viewport(), &emptyEvent);
    env.form().PopupMenu1->hide();
    reset->trigger();
    QCOMPARE(env.boxes, QStringList{"Nothing selected"});
    QVERIFY(fs::exists(env.game / "res_mods" / "alpha.swf"));
  }

  void programmaticCheckMarksRunNoHandling() {
    ViewEnv env;
    env.Catalogue({"Panels"}, {ModLine("Beta", "2", "Panels")});
    env.Installed("2", {"gui/panel.swf"});
    env.form().RadioGroup1->SetItemIndex(0);
    env.view().SetEntryChecked(0, false);
    // Gives wrongly queued handling the chance to run, so the checks below would notice it. It
    // would delete panel.swf, as unchecking by key does in
    // uncheckingAnInstalledModDeletesItsFiles.
    QCoreApplication::processEvents();
    QTRY_VERIFY(env.Settled());
    QCOMPARE(env.Checks(), QList<bool>{false});
    QVERIFY(fs::exists(env.game / "res_mods" / "gui" / "panel.swf"));
    QVERIFY(env.ctx.state.CopyQueue.empty() && env.ctx.state.DownloadQueue.empty());
  }

  void contentLabelTexts_data() {
    QTest::addColumn<int>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << 0 << "Content to Download: 0 MB";
    // One byte below 1024 * 1024. A total that is neither zero nor a full megabyte reads "< 1 MB",
    // so it can't be mistaken for nothing to download.
    QTest::newRow("just under 1 MB") << 1048575 << "Content to Download: < 1 MB";
    QTest::newRow("1 MB") << 1048576 << "Content to Download: 1 MB";
    // One byte below 3 * 1048576: the number is rounded down to 2, not to the nearest megabyte.
    QTest::newRow("just under 3 MB") << 3145727 << "Content to Download: 2 MB";
  }
  void contentLabelTexts() {
    QFETCH(int, bytes);
    QFETCH(QString, text);
    // The label depends on DownloadSize alone, so this test needs neither a server nor a
    // catalogue. Setting the size does not change the label; UpdateContentLabel does.
    AppContext ctx;
    ui::WindowSet windows(ctx);
    QCOMPARE(windows.MainForm->Label5->text(), QString("Content to Download: 0 MB"));
    ctx.state.DownloadSize = bytes;
    windows.catalogueView->UpdateContentLabel();
    QCOMPARE(windows.MainForm->Label5->text(), text);
  }

  void thumbnailsGoIntoTheLargePicture() {
    ViewEnv env;
    env.Catalogue({"Panels"}, {ModLine("Beta", "2", "Panels")});
    WriteFileBytes(env.data / "IMG" / "2-0.jpg", JpegBytes(Qt::red));
    WriteFileBytes(env.data / "IMG" / "2-1.jpg", JpegBytes(Qt::blue));
    // The third and fourth lines, source and video link, are empty. The checks at the end of the
    // test depend on that.
    WriteFileBytes(env.data / "INF_INFO" / "2.inf", "u\r\nd\r\n\r\n\r\nstamp\r\n");
    env.form().RadioGroup1->SetItemIndex(0);
    QTRY_VERIFY(env.Settled());
    auto centre = [&](QLabel* l) {
      const QImage img = l->pixmap().toImage();
      return img.pixelColor(img.width() / 2, img.height() / 2);
    };
    QVERIFY(centre(env.form().Image1).red() > 200);
    // Image3 carries the second picture (blue) and Image5 the first (red). The signals are emitted
    // directly because the form is not on screen, and going back to red shows that the choice
    // works in both directions.
    emit env.form().Image3->clicked();
    QVERIFY(centre(env.form().Image1).blue() > 200);
    emit env.form().Image5->clicked();
    QVERIFY(centre(env.form().Image1).red() > 200);
    // No record link: the source line is hidden, no video icon.
    QVERIFY(!env.form().Label4->isVisibleTo(&env.form()));
    QVERIFY(!env.form().Image6->isVisibleTo(&env.form()));
  }

  void onlyWebLinksAreOpened_data() {
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("video");
    QTest::addColumn<QStringList>("opened");
    QTest::newRow("web links") << "https://a.example/x" << "http://v.example/y"
                               << QStringList{"https://a.example/x", "http://v.example/y"};
    // Both fields are filled, but with schemes other than http and https, so neither click may
    // reach openLink.
    QTest::newRow("other schemes") << "file:///etc/passwd" << "javascript:alert(1)" << QStringList{};
  }
  void onlyWebLinksAreOpened() {
    QFETCH(QString, source);
    QFETCH(QString, video);
    QFETCH(QStringList, opened);
    ViewEnv env;
    env.Catalogue({"Panels"}, {ModLine("Beta", "2", "Panels")});
    WriteFileBytes(env.data / "INF_INFO" / "2.inf",
                   "u\r\nd\r\n" + source.toStdString() + "\r\n" + video.toStdString() + "\r\nstamp\r\n");
    QStringList calls;
    // Replaces the opener, so no browser starts and the links that would be opened are collected
    // in order.
    env.view().openLink = [&](const std::string& link) { calls << QString::fromStdString(link); };
    env.form().RadioGroup1->SetItemIndex(0);
    QTRY_VERIFY(env.Settled());
    // An emitted signal arrives even if the label or icon is hidden, so this tests the check made
    // on the click itself and not just what is visible.
    emit env.form().Label4->clicked();
    emit env.form().Image6->clicked();
    QCOMPARE(calls, opened);
  }

  // While a mod's details load, none of the previous mod's texts stay beside
  // the emptied pictures, and the large picture says that it is loading.
  void thePanelIsClearedWhileDetailsLoad() {
    ViewEnv env;
    env.Catalogue({"Panels"}, {ModLine("Alpha", "1", "Panels"), ModLine("Beta", "2", "Panels")});
    // Alpha's record is already in the mirror while Beta's is only on the server, so choosing Beta
    // starts a load that has to wait for the connection.
    WriteFileBytes(env.data / "INF_INFO" / "1.inf",
                   "Uploader Ann\r\nDev Bo\r\nhttps://source.example\r\n\r\n01.01.2026 10:00\r\n");
    env.server.WriteFile("2.inf", "Uploader Cy\r\nDev Di\r\n\r\n\r\n02.02.2026 10:00\r\n");
    env.form().RadioGroup1->SetItemIndex(0);
    QTRY_VERIFY(env.Settled());
    QCOMPARE(env.form().Label2->text(), QString("Uploader: Uploader Ann"));
    QCOMPARE(env.form().Label3->text(), QString("Developer: Dev Bo"));

    env.list().setCurrentRow(1);  // Beta: its details come from the server
    // No events are processed between the choice and the checks that follow, so they see the panel
    // just as the choice left it.
    QVERIFY(env.view().DetailsLoading());
    for (QLabel* text : {static_cast<QLabel*>(env.form().Label1), static_cast<QLabel*>(env.form().Label2),
                         static_cast<QLabel*>(env.form().Label3), static_cast<QLabel*>(env.form().Label4)}) {
      QVERIFY2(text->text().isEmpty(), qPrintable(text->objectName() + ": " + text->text()));
    }
    QCOMPARE(env.form().Image1->text(), QString("Loading..."));

    QTRY_VERIFY(env.Settled());
    QCOMPARE(env.form().Label2->text(), QString("Uploader: Uploader Cy"));
    QCOMPARE(env.form().Label3->text(), QString("Developer: Dev Di"));
    QVERIFY(env.form().Image1->text().isEmpty());
  }

  void theWindowStaysResponsiveWhileALargePictureDownloads() {
    FtpTestServer::Options slow;
    // The throttle and the padded picture below stretch the download, so there is time to observe
    // the window while it runs.
    slow.throttle = 256 * 1024;
    ViewEnv env(slow);
    env.Catalogue({"Panels"}, {ModLine("Big", "1", "Panels"), ModLine("Small", "2", "Panels")});
    env.server.WriteFile("1-0.jpg", JpegBytes(Qt::green, 1024 * 1024));
    WriteFileBytes(env.data / "IMG" / "2-0.jpg", JpegBytes(Qt::red));
    WriteFileBytes(env.data / "INF_INFO" / "2.inf", "u\r\nd\r\n\r\n\r\nstamp\r\n");
    QSignalSpy shown(&env.view(), &ui::CatalogueView::detailsShown);

    // The timer fires only while the event loop runs in the main thread. If the load blocked that
    // thread, no tick could be counted with DetailsLoading true; 5 ticks stand for at least about
    // 50 ms of a responsive window.
    int ticksWhileLoading = 0;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
      if (env.view().DetailsLoading()) ++ticksWhileLoading;
    });
    timer.start();
    env.form().RadioGroup1->SetItemIndex(0);  // selects "Big", whose picture is fetched
    QVERIFY(env.view().DetailsLoading());
    QTRY_VERIFY_WITH_TIMEOUT(env.Settled(), 60000);
    QVERIFY2(ticksWhileLoading >= 5, qPrintable(QString::number(ticksWhileLoading)));
    // One choice gives one report, even for a slow load.
    QCOMPARE(shown.count(), 1);
    const QImage big = env.form().Image1->pixmap().toImage();
    QVERIFY(!big.isNull());
    QVERIFY(big.pixelColor(big.width() / 2, big.height() / 2).green() > 200);

    // A newer choice supersedes a load still running: only it is applied.
    fs::remove(env.data / "IMG" / "1-0.jpg");
    env.list().setCurrentRow(1);
    QTRY_VERIFY(env.Settled());
    // From here the count covers just the two choices that follow, Big and then Small.
    shown.clear();
    env.list().setCurrentRow(0);  // Big: its picture is fetched again
    auto downloading = [&] {
      for (const auto& e : fs::directory_iterator(env.data / "IMG")) {
        // The unfinished download lies in IMG under a hidden name starting with ".1-0.jpg.part-";
        // rfind with position 0 tests for that beginning. A size above 0 proves that data is
        // already arriving when Small is chosen.
        if (e.path().filename().string().rfind(".1-0.jpg.part-", 0) == 0 && fs::file_size(e.path()) > 0) return true;
      }
      return false;
    };
    QTRY_VERIFY_WITH_TIMEOUT(downloading(), 30000);
    env.list().setCurrentRow(1);  // Small, while Big's picture still arrives
    QTRY_VERIFY_WITH_TIMEOUT(env.Settled(), 60000);
    // Two choices but one report: the load of Big ends without touching the panel.
    QCOMPARE(shown.count(), 1);
    QCOMPARE(shown.at(0).at(0).toString(), QString("2"));
    QCOMPARE(env.form().Label6->text(), QString("2"));
    const QImage small = env.form().Image1->pixmap().toImage();
    QVERIFY(small.pixelColor(small.width() / 2, small.height() / 2).red() > 200);
  }

  // The same download is started in two ways, and both must leave the same files and the same
  // panel.
  void picturePredownloadFetchesEverythingAndRefreshes_data() {
    QTest::addColumn<bool>("byLink");
    QTest::newRow("Label9 click") << true;
    QTest::newRow("start-up hook") << false;
  }
  void picturePredownloadFetchesEverythingAndRefreshes() {
    QFETCH(bool, byLink);
    ViewEnv env;
    env.Catalogue({"Panels"}, {ModLine("Alpha", "1", "Panels"), ModLine("Beta", "2", "Panels")});
    // A mod whose files are in the game but whose marker is missing: the
    // consistency scan at the end marks it installed.
    env.Installed("2", {"beta.swf"}, /*marker=*/false);
    // What the details of the mods lack is on the server; Alpha's second
    // picture has no third one.
    env.server.WriteFile("1.inf", "u\r\nd\r\n\r\n\r\nstamp\r\n");
    env.server.WriteFile("1-0.jpg", JpegBytes(Qt::green));
    env.server.WriteFile("1-1.jpg", JpegBytes(Qt::blue));
    env.server.WriteFile("2.inf", "u\r\nd\r\n\r\n\r\nstamp\r\n");
    env.server.WriteFile("2-0.jpg", JpegBytes(Qt::red));
    env.server.WriteFile("2-1.jpg", JpegBytes(Qt::red));
    env.server.WriteFile("2-2.jpg", JpegBytes(Qt::red));
    env.form().RadioGroup1->SetItemIndex(0);
    QTRY_VERIFY(env.Settled());
    QCOMPARE(env.Checks(), (QList<bool>{false, false}));
    // Showing Alpha fetched its first picture and record and offers the rest.
    QVERIFY(env.form().Label9->isVisibleTo(&env.form()));

    if (byLink) {
      // Clicking Label10 also disables Label9, and the test of the stopped download checks the
      // reverse, so the picture links act as one.
      emit env.form().Label10->clicked();
      QVERIFY(!env.form().Label9->isEnabled());
      QVERIFY(env.ctx.log.Contains("INFO: Start PreDownload Pictures... Please wait..."));
    } else {
      env.windows->catalogueHost.StartPicturePredownload();
    }
    QTRY_VERIFY_WITH_TIMEOUT(env.ctx.log.Contains("INFO: PreDownload of Pictures FINISH"), 30000);
    // The scan marked Beta installed and refreshed the list, which shows
    // Beta's details, all of them local now.
    QTRY_COMPARE_WITH_TIMEOUT(env.Checks(), (QList<bool>{false, true}), 30000);
    // Waits for the background work first; only then does it make sense to wait for the details
    // that the refresh loads.
    env.windows->catalogueHost.workers().WaitAll();
    QTRY_VERIFY(env.Settled());
    // Beta is now the only checked entry, so the refill selects it instead of row 0.
    QCOMPARE(env.list().currentRow(), 1);
    // Alpha's first picture and record are not in this list, since choosing the category had
    // already fetched them and they would prove nothing about the predownload.
    for (const char* file : {"IMG/1-1.jpg", "IMG/2-0.jpg", "IMG/2-1.jpg", "IMG/2-2.jpg", "INF_INFO/2.inf"}) {
      QVERIFY2(fs::exists(env.data / file), file);
    }
    QVERIFY(!env.form().ProgressBar2->isVisibleTo(&env.form()));
    // Beta's pictures are all in the mirror now, so there is nothing left for the links to offer.
    QVERIFY(!env.form().Label9->isVisibleTo(&env.form()));
    QVERIFY(!env.form().Label11->isVisibleTo(&env.form()));
  }

  // A picture that cannot be stored stops the download: the log says why, the
  // links offer it again and nothing says it finished.
  void aStoppedPicturePredownloadOffersItselfAgain() {
    ViewEnv env;
    env.Catalogue({"Panels"}, {ModLine("Alpha", "1", "Panels"), ModLine("Beta", "2", "Panels")});
    env.server.WriteFile("1.inf", "u\r\nd\r\n\r\n\r\nstamp\r\n");
    env.server.WriteFile("1-0.jpg", JpegBytes(Qt::green));
    env.server.WriteFile("2-0.jpg", JpegBytes(Qt::red));
    env.server.WriteFile("2-1.jpg", JpegBytes(Qt::blue));
    env.form().RadioGroup1->SetItemIndex(0);
    QTRY_VERIFY(env.Settled());
    QVERIFY(env.form().Label9->isVisibleTo(&env.form()));
    // A folder stands where Beta's second picture would go.
    fs::create_directories(env.data / "IMG" / "2-1.jpg");

    emit env.form().Label9->clicked();
    QVERIFY(!env.form().Label10->isEnabled());
    // Compares only the start of each line, because the reason after it depends on the system.
    auto stoppedLine = [&env] {
      const auto lines = env.ctx.log.Lines();
      return std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.rfind("ERROR: PreDownload of Pictures stopped: ", 0) == 0;
      });
    };
    QTRY_VERIFY_WITH_TIMEOUT(stoppedLine(), 30000);
    // The links may be enabled a moment after the error is logged, so the first one is polled; the
    // others can then be checked directly.
    QTRY_VERIFY(env.form().Label9->isEnabled());
    QVERIFY(env.form().Label10->isEnabled());
    QVERIFY(env.form().Label11->isEnabled());
    QVERIFY(env.form().Label9->isVisibleTo(&env.form()));
    QVERIFY(!env.form().ProgressBar2->isVisibleTo(&env.form()));
    QVERIFY(!env.ctx.log.Contains("INFO: PreDownload of Pictures FINISH"));
  }

  void anEmptyCategoryClearsThePanel() {
    ViewEnv env;
    // "Empty" is a listed category that no mod line names, so it can be chosen but has no entries.
    env.Catalogue({"Panels", "Empty"}, {ModLine("Beta", "2", "Panels")});
    WriteFileBytes(env.data / "IMG" / "2-0.jpg", JpegBytes(Qt::red));
    WriteFileBytes(env.data / "INF_INFO" / "2.inf", "u\r\nd\r\n\r\n\r\nstamp\r\n");
    env.form().RadioGroup1->SetItemIndex(0);
    QTRY_VERIFY(env.Settled());
    QVERIFY(!env.form().Image1->pixmap().isNull());
    // Disabled on purpose: the last check can then pass only if filling an empty list enables the
    // form itself, with no details load to do it.
    env.form().setEnabled(false);
    env.form().RadioGroup1->SetItemIndex(1);
    // Checked without waiting: with no entry to load, the list and the panel are cleared within
    // the choice itself.
    QCOMPARE(env.list().count(), 0);
    QVERIFY(env.form().Image1->pixmap().isNull());
    QVERIFY(env.form().Image5->pixmap().isNull());
    for (QLabel* l : {static_cast<QLabel*>(env.form().Label1), static_cast<QLabel*>(env.form().Label2),
                      static_cast<QLabel*>(env.form().Label3), static_cast<QLabel*>(env.form().Label4)}) {
      QVERIFY2(l->text().isEmpty(), qPrintable(l->objectName()));
    }
    QVERIFY(env.form().isEnabled());
  }
};

// Creates the application object that widgets need before the first test runs. The .moc file has
// to be included below because the Q_OBJECT class is defined in a source file and not in a header.
QTEST_MAIN(CatalogueViewTest)
#include "catalogue_view_test.moc"
