// The admin window TForm4 through the program's own wiring: the start-up with
// the admin marker and the admin password typed into the prompt, then the
// pages' server work against a real FTP server on loopback.
#include "ui/admin_window.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <cstdlib>

#include "admin_side.h"
#include "pallax/build_settings.h"
#include "remote/server_files.h"
#include "session/app_context.h"
#include "startup/server_profile.h"
#include "support/file_tree.h"
#include "support/ftp_fixture.h"
#include "support/temp_dir.h"
#include "ui/admin_categories_tab.h"
#include "ui/admin_host.h"
#include "ui/admin_profile_tab.h"
#include "ui/admin_settings_tab.h"
#include "ui/main_window.h"
#include "ui/password_window.h"
#include "ui/window_set.h"

using namespace pallax;
using namespace pallax::test;

namespace {

const QStringList kAllPages{"SERVER Settings",
                            "Mods Management",
                            "Categorie Management",
                            "Chat / Donation / Server Log",
                            "XVM Options",
                            "Server Message",
                            "Language",
                            "Picture ZIP",
                            "Voting",
                            "Create Pallax Server File"};

}  // namespace

class AdminWindowTest : public QObject {
  Q_OBJECT
 private slots:
  void theAdminPasswordOpensEveryPageAndSaveKeepsTheLargerIdCount() {
    AdminSide side;
    AppContext ctx;
    QStringList boxes;  // outlives the windows, whose workers may still report
    ui::WindowSet windows(ctx);
    windows.profilePath = side.profile;
    windows.frontEnd.SetBoxHandler([&](ui::QtFrontEnd::BoxKind, const QString& text) {
      boxes << text;
      return true;
    });
    QTimer typist;
    TypeIntoPrompt(windows, typist, "admin-pw");
    windows.MainForm->show();
    QTRY_VERIFY_WITH_TIMEOUT(windows.MainForm->startupOutcome().has_value(), 20000);
    QCOMPARE(*windows.MainForm->startupOutcome(), StartupOutcome::Completed);
    QVERIFY(ctx.state.AdminMode);
    QVERIFY(windows.MainForm->AdminSetting1->isVisible());

    // "Admin Setting" opens the window with every page.
    windows.MainForm->AdminSetting1->trigger();
    ui::TForm4& form = *windows.Form4;
    QVERIFY(form.isVisible());
    QCOMPARE(form.windowTitle(), QString("Admin Form"));
    QCOMPARE(form.VisiblePageTitles(), kAllPages);

    // The start-up filled the settings page from the server.
    auto& page = *form.ServerSettingsPage;
    QTRY_COMPARE_WITH_TIMEOUT(page.Edit11->text(), QString("12"), 20000);
    QCOMPARE(page.Edit21->text(), QString("Welcome"));
    QCOMPARE(page.ComboBox2->currentText(), QString("2"));
    QCOMPARE(page.Edit8->text(), QString("Pallax - 2.1.7 b"));
    QTRY_COMPARE_WITH_TIMEOUT(windows.MainForm->Label7->text(),
                              QString("Database is up to date ! (Click here for changes)"), 20000);

    // Another admin's uploads raise the ID count; this admin changes the
    // status text and saves.
    side.server.WriteFile(kServerSettingsFile, Lines(Settings("15", "Welcome")));
    form.ShowPage("SERVER Settings");
    page.Edit21->setText("Maintenance tonight");
    QSignalSpy finished(&form.host(), &ui::QtAdminHost::workFinished);
    boxes.clear();
    QTest::mouseClick(page.Button4, Qt::LeftButton);
    QVERIFY(!form.isEnabled());  // the worker runs; the window waits without freezing
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 20000);
    QVERIFY(form.isEnabled());
    QCOMPARE(boxes, QStringList{"OK"});
    QCOMPARE(side.server.ReadFile(kServerSettingsFile), Lines(Settings("15", "Maintenance tonight")));
    QCOMPARE(page.Edit11->text(), QString("15"));
    QCOMPARE(ctx.state.ServerSettings[5], std::string("15"));

    // An empty column count is refused before anything runs.
    page.ComboBox2->setCurrentIndex(-1);
    boxes.clear();
    QTest::mouseClick(page.Button4, Qt::LeftButton);
    QVERIFY(form.isEnabled());
    QTRY_COMPARE(finished.count(), 2);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].contains("1 to 10"), qPrintable(boxes[0]));
    QCOMPARE(side.server.ReadFile(kServerSettingsFile), Lines(Settings("15", "Maintenance tonight")));

    // Categories: the page loads the start-up's lists; a refused name is named,
    // a good change is saved and reaches the main window's category group.
    form.ShowPage("Categorie Management");
    auto& cats = *form.CategoriesPage;
    QCOMPARE(cats.Memo2->toPlainText(), QString("Crosshairs\nHangars"));
    QCOMPARE(cats.ListBox1->count(), 1);
    QVERIFY(cats.Button1->isEnabled());
    cats.Memo2->setPlainText("Crosshairs\nHangars\nCrosshairs");
    boxes.clear();
    QTest::mouseClick(cats.Button1, Qt::LeftButton);
    QTRY_COMPARE(finished.count(), 3);
    QCOMPARE(boxes.size(), 1);
    QVERIFY2(boxes[0].contains("listed twice"), qPrintable(boxes[0]));
    cats.Memo2->setPlainText("Crosshairs\nHangars\nSounds");
    cats.Edit13->setText("Sounds");
    QTest::mouseClick(cats.Button7, Qt::LeftButton);
    QCOMPARE(cats.ListBox1->count(), 2);
    boxes.clear();
    QTest::mouseClick(cats.Button1, Qt::LeftButton);
    QVERIFY(!form.isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 4, 20000);
    QCOMPARE(boxes, QStringList{"OK"});
    QCOMPARE(side.server.ReadFile(kCategoryListFile), Lines({"Crosshairs", "Hangars", "Sounds"}));
    QCOMPARE(side.server.ReadFile(kSingleCategoriesFile), Lines({"Hangars", "Sounds"}));
    QCOMPARE(windows.MainForm->RadioGroup1->Items(), (QStringList{"Crosshairs", "Hangars", "Sounds"}));
    QVERIFY(!cats.Button1->isEnabled());
    QVERIFY(ServerCommands(side.server, "APPE").empty());
  }

  // A server folder with nothing in it: no mod to right-click, yet the key
  // and the settings picture's menu open the admin window, and the admin is
  // told that the folder is not set up and how to set it up.
  void anEmptyServerFolderOpensTheAdminWindowByKeyAndMenuAndSaysHowToSetItUp() {
    AdminSide side;
    for (const auto& entry : std::filesystem::directory_iterator(side.server.dir())) {
      std::filesystem::remove_all(entry.path());
    }
    AppContext ctx;
    QStringList boxes;
    ui::WindowSet windows(ctx);
    windows.profilePath = side.profile;
    windows.frontEnd.SetBoxHandler([&](ui::QtFrontEnd::BoxKind, const QString& text) {
      boxes << text;
      return true;
    });
    QTimer typist;
    TypeIntoPrompt(windows, typist, "admin-pw");
    windows.MainForm->show();
    QTRY_VERIFY_WITH_TIMEOUT(windows.MainForm->startupOutcome().has_value(), 20000);
    QVERIFY(ctx.state.AdminMode);
    auto notSetUp = [&] {
      return boxes.filter("is not set up as a Pallax server").filter("pallax-cli admin init-server").size();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(notSetUp() == 1, qPrintable(boxes.join(" | ")), 20000);
    QVERIFY(!boxes.filter("Create Pallax Server File").isEmpty());

    // The key, with no mod shown.
    ui::TMainForm& main = *windows.MainForm;
    QVERIFY(main.Label6->text().isEmpty());
    main.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&main));
    QTest::keySequence(&main, QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_A));
    ui::TForm4& form = *windows.Form4;
    QTRY_VERIFY_WITH_TIMEOUT(form.isVisible(), 5000);
    QCOMPARE(form.VisiblePageTitles(), kAllPages);
    QCOMPARE(notSetUp(), 2);  // said again as the window opens
    form.close();

    // The settings picture's menu holds the same entry.
    QVERIFY(main.SettingsPopup->actions().contains(main.AdminSetting1));
    QVERIFY(main.AdminSetting1->isVisible());
    main.AdminSetting1->trigger();
    QVERIFY(form.isVisible());
    for (const QString& title : kAllPages) {
      form.ShowPage(title);
      QCOMPARE(form.PageControl1->tabText(form.PageControl1->currentIndex()), title);
    }
  }

  void aCancelledBuiltInPromptLeavesOnlyTheProfilePage() {
    AdminSide side;  // the profile is not used: the built-in server's prompt
    setenv("XDG_DATA_HOME", (side.tmp / "xdg").c_str(), 1);
    WriteFileBytes(side.tmp / "xdg" / "Pallax Modular" / "Settings.txt", Lines({"Game PATH", side.game.string()}));
    WriteFileBytes(side.tmp / "xdg" / "Pallax Modular" / "admin_PX2.txt", Lines({build::kAdminMarkerWord}));
    AppContext ctx;
    QStringList boxes;
    ui::WindowSet windows(ctx);
    windows.profilePath = side.tmp / "no-profile.zcf";
    windows.frontEnd.SetBoxHandler([](ui::QtFrontEnd::BoxKind, const QString&) { return false; });
    QTimer canceller;
    canceller.setInterval(50);
    connect(&canceller, &QTimer::timeout, [&] {
      if (!windows.Form2->isVisible()) return;
      QTest::mouseClick(windows.Form2->Button1, Qt::LeftButton);
      canceller.stop();
    });
    canceller.start();
    windows.MainForm->show();
    QTRY_VERIFY_WITH_TIMEOUT(windows.MainForm->startupOutcome().has_value(), 30000);
    QVERIFY(!ctx.state.AdminMode);
    QVERIFY(windows.MainForm->AdminSetting1->isVisible());
    QCOMPARE(windows.Form4->VisiblePageTitles(), QStringList{"Create Pallax Server File"});

    // The page writes a profile that the start-up's reader reads back.
    windows.MainForm->AdminSetting1->trigger();
    auto& page = *windows.Form4->ProfilePage;
    QVERIFY(page.isVisible());
    QCOMPARE(page.Edit22->text(), QString("FREE"));
    QVERIFY(!page.Edit22->isVisible());
    QVERIFY(page.PasswordNote->isVisible());
    const std::filesystem::path out = side.tmp / "made.zcf";
    page.chooseSaveFile = [&] { return QString::fromStdString(out.string()); };
    windows.frontEnd.SetBoxHandler([&](ui::QtFrontEnd::BoxKind, const QString& text) {
      boxes << text;
      return true;
    });
    page.Edit27->setText("Clan Server");
    page.Edit15->setText("127.0.0.1");
    page.Edit16->setText("2121");
    page.Edit17->setText("mods");
    page.Edit18->setText("ftp secret");
    page.Edit19->setText("/Pallax4/Clan");
    QTest::keyClicks(page.Edit26, "ClanMods");
    QCOMPARE(page.Edit26->text(), QString("clanmods"));

    // The admin password still holds its placeholder.
    QTest::mouseClick(page.Button11, Qt::LeftButton);
    QCOMPARE(boxes, QStringList{"Enter a admin PASSWORD! This important to manage the Server in Future!"});
    QVERIFY(!std::filesystem::exists(out));

    page.Edit20->setText("new admin");
    page.RadioGroup4->SetItemIndex(1);
    QVERIFY(page.Edit22->isVisible());
    page.Edit22->setText("letmein");
    boxes.clear();
    QTest::mouseClick(page.Button11, Qt::LeftButton);
    QCOMPARE(boxes, QStringList{QString::fromStdString("ok saved (" + out.string() + ")")});
    AppContext reader;
    QCOMPARE(LoadServerProfile(reader, out), StepResult::GoOn);
    QCOMPARE(reader.state.ProfileFields,
             (std::vector<std::string>{"127.0.0.1", "2121", "mods", "ftp secret", "/Pallax4/Clan", "letmein",
                                       "new admin", "NOSSL", "clanmods"}));
    QCOMPARE(reader.state.ServerNickName, std::string("Clan Server"));

    // Back to "Free 4 All": the user password is "FREE" again.
    page.RadioGroup4->SetItemIndex(0);
    QCOMPARE(page.Edit22->text(), QString("FREE"));
    QVERIFY(!page.Edit22->isVisible());
  }
};

QTEST_MAIN(AdminWindowTest)
#include "admin_window_test.moc"
