// The XVM settings window through the program's window set, on the fixture
// the console tests use: the XVM package installed from the main window opens
// the editor, the slots show the values in force, a click writes the
// configuration file and shows the picture pop-up, closing refreshes the
// backup, the second opening asks the server nothing, and the window's
// geometry and font size come from and go to Settings.txt.
#include <QSignalSpy>
#include <QTest>
#include <cstdlib>

#include "support/road_fixture.h"
#include "support/xvm_fixture.h"
#include "ui/catalogue_view.h"
#include "ui/main_window.h"
#include "ui/radio_group.h"
#include "ui/settings_window.h"
#include "ui/window_set.h"
#include "ui/xvm_picture_window.h"
#include "ui/xvm_window.h"

using namespace pallax;
using namespace pallax::test;

namespace {

// Mod 3 "XVM Package": the XVM configuration with its package marker, flagged
// to open the XVM settings after its install.
void PublishXvmPackage(RoadFixture& road) {
  ModSpec mod;
  mod.id = "3";
  mod.files["res_mods\\configs\\xvm\\default\\carousel.xc"] = XvmCarouselText("2", "true", "0.8");
  mod.files["res_mods\\configs\\xvm\\default\\battle.xc"] = XvmBattleText("short", "HH");
  mod.files["res_mods\\mods\\xfw_packages\\xvm_main\\xfw_package.json"] = "{}";
  mod.opt = OptLines("", {}, "OPEN_XVM");
  BuildModArchive(road.server().path("3.zip"), road.tmp() / "scratch3", mod);
  road.server().WriteFile("Modlist_Server.txt",
                          Lines({"Plain Tool,1,Tools,01.01.2026 10:00:00,Optional=NEIN",
                                 "Marker Colours,2,Tools,01.01.2026 11:00:00,Optional=NEIN",
                                 "XVM Package,3,Tools,01.01.2026 12:00:00,Optional=NEIN"}));
  PublishXvmCatalogue(road.server());
}

// A click on a radio button's indicator (its centre may lie beyond a short label).
void ClickChoice(QRadioButton* button) {
  QVERIFY(button);
  QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
}

QString Text(const std::filesystem::path& file) { return QString::fromStdString(pallax::test::ReadFileBytes(file)); }

}  // namespace

class XvmWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void theXvmPackageOpensTheEditorWhoseChoicesReachTheFilesAndTheBackup() {
    RoadFixture road;
    PublishXvmPackage(road);
    // Settings.txt with the XVM window's place, size and font size.
    WriteFileBytes(road.dataDir() / "Settings.txt",
                   Lines({"Game PATH", road.gameDir().string(), "", "PreLoad Mods?", "yes", "XVMSETTING Pos", "50",
                          "60", "XVMSETTING size", "1000", "700", "XVM FONT zoom", "11"}));
    setenv("XDG_DATA_HOME", road.xdg().c_str(), 1);

    AppContext ctx;
    ui::WindowSet windows(ctx);
    windows.profilePath = road.profile();
    QStringList boxes;
    windows.frontEnd.SetBoxHandler([&](ui::QtFrontEnd::BoxKind, const QString& text) {
      boxes << text;
      return true;
    });
    auto& form = *windows.MainForm;
    auto& xvm = *windows.Form6;
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(form.Button3->isEnabled() && form.Label7->text().startsWith("Database is up to date"),
                             30000);
    QTRY_VERIFY_WITH_TIMEOUT(!windows.catalogueView->DetailsLoading(), 10000);
    QCOMPARE(xvm.pos(), QPoint(50, 60));
    QCOMPARE(xvm.size(), QSize(1000, 700));
    QCOMPARE(xvm.Slot(1)->font().pointSize(), 11);
    QCOMPARE(xvm.Slot(100)->font().pointSize(), 11);

    // Check the XVM package in the mod list and install it.
    form.RadioGroup1->SetItemIndex(0);
    QTRY_COMPARE_WITH_TIMEOUT(form.CheckListBox1->count(), 3, 10000);
    QCOMPARE(form.CheckListBox1->item(2)->text(), QString("XVM Package"));
    QTRY_VERIFY_WITH_TIMEOUT(!windows.catalogueView->DetailsLoading(), 10000);
    form.CheckListBox1->setCurrentRow(2);
    QTest::keyClick(form.CheckListBox1, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(ctx.state.OpenXvmAfterInstall, 10000);
    QSignalSpy loaded(&xvm, &ui::TForm6::loadingFinished);
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QVERIFY(loaded.wait(30000));
    QVERIFY(xvm.isVisible());
    QCOMPARE(xvm.windowTitle(), QString("XVM Settings"));
    QVERIFY(!ctx.state.OpenXvmAfterInstall);
    QVERIFY(!boxes.contains("Installing finished ! Let's Play"));

    // Tabs and slots as the server's records and the game's files say.
    QVERIFY(xvm.PageControl1->isVisible());
    QVERIFY(!xvm.Panel13->isVisible());
    QCOMPARE(xvm.PageControl1->tabText(0), QString("Carousel"));
    QCOMPARE(xvm.PageControl1->tabText(1), QString("Battle"));
    QVERIFY(xvm.PageControl1->isTabVisible(1));
    QVERIFY(!xvm.PageControl1->isTabVisible(2));
    QCOMPARE(xvm.PageControl1->currentIndex(), 0);
    auto* rows = xvm.findChild<ui::RadioGroup*>("RadioGroup1");
    QVERIFY(rows);
    QCOMPARE(rows->title(), QString("Carousel rows"));
    QCOMPARE(rows->Items(), (QStringList{"One row", "Two rows", "Three rows"}));
    QCOMPARE(rows->ItemIndex(), 1);
    QCOMPARE(rows->minimumHeight(), 75);
    QCOMPARE(xvm.Slot(3)->Items(), (QStringList{"Short", "Long"}));
    QVERIFY(xvm.Slot(3)->isVisibleTo(&xvm));
    QVERIFY(!xvm.Slot(4)->isVisibleTo(&xvm));
    QCOMPARE(xvm.Slot(21)->title(), QString("Clock"));
    QCOMPARE(xvm.Slot(21)->ItemIndex(), -1);
    QCOMPARE(xvm.ColumnPanelOf(21)->objectName(), QString("Panel4"));
    QCOMPARE(xvm.ColumnPanelOf(100)->objectName(), QString("Panel16"));
    const auto folder = XvmDefaultFolder(road.gameDir());
    // "On" is in force, so its second line follows it as the window loads.
    QCOMPARE(Text(folder / "carousel.xc"), QString::fromStdString(XvmCarouselText("2", "true", "1.0")));

    // Closing refreshes the backup; the second opening asks the server nothing.
    QSignalSpy saved(&xvm, &ui::TForm6::backupRefreshed);
    QTest::mouseClick(xvm.Button6, Qt::LeftButton);
    QCOMPARE(saved.count(), 1);
    QCOMPARE(saved.at(0).at(0).toBool(), true);
    QVERIFY(!xvm.isVisible());
    const auto backup = road.dataDir() / "XVMconfigREINSTALL" / "default";
    QCOMPARE(Text(backup / "carousel.xc"), Text(folder / "carousel.xc"));
    const std::string logBefore = road.server().ReadLog();
    QTest::mouseClick(form.Image14, Qt::LeftButton);
    QVERIFY(loaded.wait(30000));
    QCOMPARE(loaded.count(), 2);
    QCOMPARE(road.server().ReadLog(), logBefore);

    // A click writes the choice and shows the option's pictures beside the editor.
    QSignalSpy applied(&xvm, &ui::TForm6::choiceApplied);
    ClickChoice(rows->Button(2));
    QCOMPARE(applied.count(), 1);
    QCOMPARE(applied.at(0).at(2).toBool(), true);
    QCOMPARE(Text(folder / "carousel.xc"), QString::fromStdString(XvmCarouselText("3", "true", "1.0")));
    auto& popup = *windows.Form8;
    QTRY_VERIFY_WITH_TIMEOUT(popup.isVisible(), 10000);
    QCOMPARE(popup.parentWidget(), static_cast<QWidget*>(&xvm));
    QVERIFY(popup.windowFlags().testFlag(Qt::Tool));
    QVERIFY(!popup.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!popup.Image1->pixmap().isNull());
    QVERIFY(popup.Image2->isVisibleTo(&popup));

    // "Off" also turns the second line.
    ClickChoice(xvm.Slot(2)->Button(1));
    QCOMPARE(applied.count(), 2);
    QCOMPARE(Text(folder / "carousel.xc"), QString::fromStdString(XvmCarouselText("3", "false", "0.8")));
    // "Long" is listed second and written as value 3.
    ClickChoice(xvm.Slot(3)->Button(1));
    QCOMPARE(Text(folder / "battle.xc"), QString::fromStdString(XvmBattleText("long", "HH")));

    QTest::mouseClick(xvm.Button6, Qt::LeftButton);
    QCOMPARE(saved.count(), 2);
    QVERIFY(!popup.isVisible());
    QCOMPARE(Text(backup / "carousel.xc"), Text(folder / "carousel.xc"));
    QCOMPARE(Text(backup / "battle.xc"), Text(folder / "battle.xc"));
    QVERIFY(boxes.isEmpty());

    // The zoom pictures, and the settings window writes size, place and font size.
    QTest::mouseClick(xvm.Image1, Qt::LeftButton);
    QCOMPARE(xvm.Slot(1)->font().pointSize(), 12);
    QCOMPARE(xvm.Slot(57)->font().pointSize(), 12);
    QTest::mouseClick(xvm.Image2, Qt::LeftButton);
    QTest::mouseClick(xvm.Image2, Qt::LeftButton);
    QCOMPARE(xvm.Slot(1)->font().pointSize(), 10);
    xvm.move(70, 80);
    xvm.resize(960, 720);
    QVERIFY(windows.Form3->SaveSettings());
    const std::string settings = pallax::test::ReadFileBytes(road.dataDir() / "Settings.txt");
    // The position the window reports (a window manager may shift it by its frame).
    const std::string pos = "XVMSETTING Pos\r\n" + std::to_string(xvm.x()) + "\r\n" + std::to_string(xvm.y()) + "\r\n";
    QVERIFY(std::abs(xvm.x() - 70) < 20 && std::abs(xvm.y() - 80) < 20);
    QVERIFY2(settings.find(pos) != std::string::npos, settings.c_str());
    QVERIFY2(settings.find("XVMSETTING size\r\n960\r\n720\r\n") != std::string::npos, settings.c_str());
    QVERIFY2(settings.find("XVM FONT zoom\r\n10\r\n") != std::string::npos, settings.c_str());
    windows.catalogueHost.workers().WaitAll();
  }
};

QTEST_MAIN(XvmWindowTest)
#include "xvm_window_test.moc"
