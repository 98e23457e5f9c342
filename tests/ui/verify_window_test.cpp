// "Verify installed mods" through the windows the program builds: the road
// fixture's server with a third mod that writes mod 1's file (letter case
// aside), the overwrite warning when it is checked, and the verify dialog
// finding a deleted file and repairing it.
#include <QAction>
#include <QSignalSpy>
#include <QTest>

#include <cstdlib>

#include "support/road_fixture.h"
#include "ui/catalogue_view.h"
#include "ui/main_window.h"
#include "ui/verify_window.h"
#include "ui/window_set.h"

using namespace pallax;
using namespace pallax::test;

class VerifyWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void overwriteWarningThenVerifyAndRepairADeletedFile() {
    RoadFixture road;
    ModSpec copy;
    copy.id = "3";
    copy.files["res_mods\\1.0.0\\GUI\\Plain_1.txt"] = "copy contents\n";
    // A file of its own, so the consistency scan does not count it as installed.
    copy.files["res_mods\\1.0.0\\gui\\copy_only.txt"] = "copy only\n";
    BuildModArchive(road.server().path("3.zip"), road.tmp() / "scratch3", copy);
    road.server().WriteFile("Modlist_Server.txt",
                            Lines({"Plain Tool,1,Tools,01.01.2026 10:00:00,Optional=NEIN",
                                   "Marker Colours,2,Tools,01.01.2026 11:00:00,Optional=NEIN",
                                   "Plain Copy,3,Tools,01.01.2026 12:00:00,Optional=NEIN"}));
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
    form.show();
    QTRY_VERIFY_WITH_TIMEOUT(form.Button3->isEnabled() && form.Label7->text().startsWith("Database is up to date"),
                             30000);
    QTRY_VERIFY_WITH_TIMEOUT(!windows.catalogueView->DetailsLoading(), 10000);
    form.RadioGroup1->SetItemIndex(0);
    QTRY_COMPARE_WITH_TIMEOUT(form.CheckListBox1->count(), 3, 10000);
    QCOMPARE(form.CheckListBox1->item(1)->text(), QString("Plain Copy"));
    QCOMPARE(form.CheckListBox1->item(2)->text(), QString("Plain Tool"));
    QTRY_VERIFY_WITH_TIMEOUT(!windows.catalogueView->DetailsLoading(), 10000);

    // Mod 1 installed; checking it warned of nothing.
    form.CheckListBox1->setCurrentRow(2);
    QTest::keyClick(form.CheckListBox1, Qt::Key_Space);
    QTRY_COMPARE_WITH_TIMEOUT(ctx.state.CopyQueue, std::vector<std::string>{"1"}, 10000);
    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(boxes.contains("Installing finished ! Let's Play"), 30000);
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(road.dataDir() / "INF_ACTIVE" / "1.inf"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(!windows.catalogueView->DetailsLoading(), 10000);
    QVERIFY(!boxes.join("\n").contains("overwrites"));

    // Mod 3 writes the same file: the warning names mod 1 and the count
    // before the mod joins the pending selection.
    QTRY_COMPARE_WITH_TIMEOUT(form.CheckListBox1->count(), 3, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(form.isEnabled(), 10000);
    form.CheckListBox1->setCurrentRow(1);
    QTRY_VERIFY_WITH_TIMEOUT(!windows.catalogueView->DetailsLoading(), 10000);
    QCOMPARE(form.CheckListBox1->item(1)->checkState(), Qt::Unchecked);
    form.CheckListBox1->item(1)->setCheckState(Qt::Checked);
    QTRY_COMPARE_WITH_TIMEOUT(ctx.state.CopyQueue, std::vector<std::string>{"3"}, 10000);
    QVERIFY2(boxes.contains("Plain Copy overwrites 1 file of the installed mod Plain Tool"), qPrintable(boxes.join("|")));

    // The player deletes an installed file; the icon bar's pop-up verifies.
    std::filesystem::remove(road.plainFile());
    QAction* verify = form.PopupMenu4->findChild<QAction*>("Verifyinstalledmods1");
    QVERIFY(verify);
    QCOMPARE(verify->text(), QString("Verify installed mods"));
    verify->trigger();
    ui::TVerifyForm* dialog = form.findChild<ui::TVerifyForm*>("TVerifyForm");
    QVERIFY(dialog);
    QVERIFY(dialog->isVisible() && dialog->isModal());
    QSignalSpy verified(dialog, &ui::TVerifyForm::verifyDone);
    QSignalSpy repaired(dialog, &ui::TVerifyForm::repairDone);
    QVERIFY(verified.count() == 1 || verified.wait(20000));
    QCOMPARE(dialog->FindingsList->topLevelItemCount(), 1);
    QTreeWidgetItem* row = dialog->FindingsList->topLevelItem(0);
    QCOMPARE(row->text(0), QString("Plain Tool (1)"));
    QCOMPARE(row->text(1), QString("missing"));
    QCOMPARE(row->text(2), QString("res_mods\\1.0.0\\gui\\plain_1.txt"));
    QVERIFY(dialog->RepairButton->isEnabled());
    QCOMPARE(dialog->ProgressBar1->value(), dialog->ProgressBar1->maximum());

    QTest::mouseClick(dialog->RepairButton, Qt::LeftButton);
    QVERIFY(repaired.wait(20000));
    QCOMPARE(dialog->FindingsList->topLevelItemCount(), 1);
    QCOMPARE(dialog->FindingsList->topLevelItem(0)->text(1), QString("copied"));
    QVERIFY2(dialog->SummaryLabel->text().startsWith("Repaired 1 file."), qPrintable(dialog->SummaryLabel->text()));
    QCOMPARE(pallax::test::ReadFileBytes(road.plainFile()), std::string("old contents\n"));

    QTest::mouseClick(dialog->VerifyButton, Qt::LeftButton);
    QVERIFY(verified.wait(20000));
    QCOMPARE(dialog->FindingsList->topLevelItemCount(), 0);
    QVERIFY2(dialog->SummaryLabel->text().startsWith("Every file"), qPrintable(dialog->SummaryLabel->text()));
    QVERIFY(!dialog->RepairButton->isEnabled());

    // A game folder that is gone fails the verify: said in the dialog and
    // the log, and the dialog is idle again.
    const std::filesystem::path aside = road.gameDir().string() + ".aside";
    std::filesystem::rename(road.gameDir(), aside);
    QTest::mouseClick(dialog->VerifyButton, Qt::LeftButton);
    QVERIFY(verified.wait(20000));
    std::filesystem::rename(aside, road.gameDir());
    QVERIFY2(dialog->SummaryLabel->text().startsWith("Verify failed: No game folder: "),
             qPrintable(dialog->SummaryLabel->text()));
    QVERIFY(ctx.log.Contains("ERROR: Verify: No game folder: " + road.gameDir().string()));
    QCOMPARE(dialog->FindingsList->topLevelItemCount(), 0);
    QCOMPARE(dialog->ProgressBar1->value(), dialog->ProgressBar1->maximum());
    QVERIFY(dialog->VerifyButton->isEnabled());
    QVERIFY(!dialog->RepairButton->isEnabled());
    QTest::mouseClick(dialog->CloseButton, Qt::LeftButton);
    QVERIFY(!dialog->isVisible());
  }
};

QTEST_MAIN(VerifyWindowTest)
#include "verify_window_test.moc"
