// The road of one run through the windows, on the fixture the console front
// end's tests use: start-up against the profile's server, the database update,
// a category, a checked mod with its options answered, "Install Mods".
#include <QTest>

#include <cstdlib>

#include "catalogue/mod_update.h"
#include "support/road_fixture.h"
#include "ui/catalogue_view.h"
#include "ui/main_window.h"
#include "ui/options_window.h"
#include "ui/window_set.h"

using namespace pallax;
using namespace pallax::test;

class InstallRoadTest : public QObject {
  Q_OBJECT
 private slots:
  void checkingAModAndInstallingReachesTheConsoleState() {
    RoadFixture road;
    setenv("XDG_DATA_HOME", road.xdg().c_str(), 1);

    AppContext ctx;  // the built-in server is not running: the profile leads to the fixture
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
    QCOMPARE(ctx.state.DataDir, road.dataDir());
    QTRY_VERIFY_WITH_TIMEOUT(!windows.catalogueView->DetailsLoading(), 10000);

    // The first category shows its two mods, sorted.
    form.RadioGroup1->SetItemIndex(0);
    QTRY_COMPARE_WITH_TIMEOUT(form.CheckListBox1->count(), 2, 10000);
    QCOMPARE(form.CheckListBox1->item(0)->text(), QString("Marker Colours"));
    QCOMPARE(form.CheckListBox1->item(1)->text(), QString("Plain Tool"));
    QTRY_VERIFY_WITH_TIMEOUT(!windows.catalogueView->DetailsLoading(), 10000);

    // Checking the mod runs its options step: the step returns with the
    // dialog open over the disabled main window and the mod already pending.
    form.CheckListBox1->setCurrentRow(0);
    QTest::keyClick(form.CheckListBox1, Qt::Key_Space);
    QTRY_VERIFY_WITH_TIMEOUT(windows.Form14->isVisible(), 10000);
    QCOMPARE(ctx.state.CopyQueue, std::vector<std::string>{"2"});
    QVERIFY(!form.isEnabled());
    QCOMPARE(windows.Form14->windowTitle(), QString("Options"));
    QCOMPARE(windows.Form14->ModLabel->text(), QString("Marker Colours"));
    // Answered with the first question's second choice, "Green".
    QCOMPARE(windows.Form14->RadioGroup1->Items(), (QStringList{"Red", "Green", "Blue"}));
    windows.Form14->RadioGroup1->Button(1)->click();
    windows.Form14->Button1->click();
    QVERIFY(!windows.Form14->isVisible());
    QVERIFY(form.isEnabled());
    QCOMPARE(ctx.state.CopyQueue, std::vector<std::string>{"2"});

    QTest::mouseClick(form.Button3, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(boxes.contains("Installing finished ! Let's Play"), 30000);
    QCOMPARE(QString::fromStdString(pallax::test::ReadFileBytes(road.markerConfig())),
             QString::fromStdString(RoadFixture::MarkerConfigWith("green")));
    // The consistency scan that writes the installed markers runs on its own
    // worker and may still be running when the closing message shows.
    QTRY_VERIFY_WITH_TIMEOUT(std::filesystem::exists(road.dataDir() / "INF_ACTIVE" / "2.inf"), 10000);
    QVERIFY(!std::filesystem::exists(road.plainFile()));
    QVERIFY(ctx.state.CopyQueue.empty() && ctx.state.DownloadQueue.empty());
    // The scan after the run shows the mod checked.
    QTRY_VERIFY_WITH_TIMEOUT(form.CheckListBox1->count() == 2 &&
                                 form.CheckListBox1->item(0)->checkState() == Qt::Checked,
                             10000);
  }
};

QTEST_MAIN(InstallRoadTest)
#include "install_road_test.moc"
