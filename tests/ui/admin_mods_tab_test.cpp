// "Mods Management" through the program's own wiring: the start-up in admin
// mode, a mod made in the form with line options from the option templates
// editor, "Upload" on a worker, the server files afterwards.
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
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
#include "ui/admin_host.h"
#include "ui/admin_mods_tab.h"
#include "ui/admin_settings_tab.h"
#include "ui/admin_window.h"
#include "ui/main_window.h"
#include "ui/option_templates_window.h"
#include "ui/password_window.h"
#include "ui/radio_group.h"
#include "ui/window_set.h"

using namespace pallax;
using namespace pallax::test;

// Drives the admin's whole work on one mod through the real windows against a loopback FTP server:
// start-up, filling in the form, upload, loading it back from its template and deleting it. The
// stages run in one slot because each builds on what the last one left: the ID count goes from 12
// to 13 and 14, and mod 13 must be published before it can be loaded or removed. Results are read
// from the widgets, the recorded boxes and the files on the server.
class AdminModsTabTest : public QObject {
  Q_OBJECT
 private slots:
  void aModMadeInTheFormIsPublishedOnAWorkerAndTheFormIsReset() {
    AdminSide side;
    // The change log starts empty, so the last line read after the upload can only come from this
    // run.
    side.server.WriteFile(kServerChangeLogFile, "");
    const std::filesystem::path mod = side.tmp / "mod" / "res_mods";
    WriteFileBytes(mod / "configs" / "cross.json", Lines({"{", "  \"size\": 3", "}"}));
    WriteFileBytes(mod / "scripts" / "cross.pyc", "pyc");
    const std::filesystem::path picture = side.tmp / "cross.jpg";
    WriteFileBytes(picture, std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF");

    // Locals are destroyed in reverse order: the window set goes before the context and the box
    // list it refers to. AdminSide comes first because its constructor sets XDG_DATA_HOME and
    // fills the data folder used at start-up.
    AppContext ctx;
    QStringList boxes;
    ui::WindowSet windows(ctx);
    windows.profilePath = side.profile;
    windows.frontEnd.SetBoxHandler([&](ui::QtFrontEnd::BoxKind, const QString& text) {
      boxes << text;
      return true;
    });
    // The timer must be running before show(), because the password prompt appears during the
    // start-up and the outcome waited for below depends on it being answered.
    QTimer typist;
    TypeIntoPrompt(windows, typist, "admin-pw");
    windows.MainForm->show();
    QTRY_VERIFY_WITH_TIMEOUT(windows.MainForm->startupOutcome().has_value(), 20000);
    QVERIFY(ctx.state.AdminMode);
    windows.MainForm->AdminSetting1->trigger();
    ui::TForm4& form = *windows.Form4;
    // Waits for the ID count from the server's settings, since the next mod's ID is counted on
    // from this 12.
    QTRY_COMPARE_WITH_TIMEOUT(form.ServerSettingsPage->Edit11->text(), QString("12"), 20000);
    QTRY_COMPARE_WITH_TIMEOUT(windows.MainForm->Label7->text(),
                              QString("Database is up to date ! (Click here for changes)"), 20000);
    form.ShowPage("Mods Management");
    ui::AdminModsTab& page = *form.ModsPage;
    QCOMPARE(page.ComboBox1->count(), 2);
    QVERIFY(!page.Button3->isEnabled());

    // Choosing a category hands out the next ID.
    page.ComboBox1->setCurrentIndex(0);
    // QComboBox emits activated only when a user picks an item, not on setCurrentIndex, so the
    // test emits it to run the page's handler.
    emit page.ComboBox1->activated(0);
    QCOMPARE(page.Edit9->text(), QString("13"));
    QCOMPARE(form.ServerSettingsPage->Edit11->text(), QString("13"));
    QVERIFY(page.Button3->isEnabled());

    page.Edit1->setText("Cross.Hair!");
    page.Edit3->setText("Tester");
    // Takes the place of the folder dialog, so it has to be set before the click on Button3.
    page.chooseFolder = [&] { return std::optional<std::filesystem::path>(mod); };
    QTest::mouseClick(page.Button3, Qt::LeftButton);
    QCOMPARE(page.Edit7->text(), QString::fromStdString(mod.string()));
    page.choosePicture = [&] { return std::optional<std::filesystem::path>(picture); };
    QTest::mouseClick(page.images[0], Qt::LeftButton);
    page.RadioGroup2->SetItemIndex(0);
    page.RadioGroup7->SetItemIndex(2);
    // The entry still carries the name as typed; the dot and exclamation mark are dropped only in
    // what gets published.
    QCOMPARE(page.Edit56->text(), QString("New Mod: Cross.Hair! [Crosshairs]"));

    // Line options from the editor: one question on line 2.
    QTest::mouseClick(page.SpeedButton1, Qt::LeftButton);
    ui::TForm13& editor = *windows.Form13;
    QVERIFY(editor.isVisible());
    QVERIFY(editor.Memo1->toPlainText().isEmpty());
    editor.Edit1->setText("res_mods\\configs\\cross.json");
    editor.Edit2->setText("Size?");
    editor.Edit12->setText("2");
    editor.labels[0]->setText("small");
    editor.lines[0]->setText("  \"size\": 1");
    editor.labels[1]->setText("big");
    editor.lines[1]->setText("  \"size\": 5");
    QTest::mouseClick(editor.Button1, Qt::LeftButton);
    // split keeps empty parts, so blank lines count towards the 15.
    QCOMPARE(editor.Memo1->toPlainText().split('\n').size(), 15);
    QTest::mouseClick(editor.Button2, Qt::LeftButton);
    QVERIFY(!editor.isVisible());
    QCOMPARE(page.RadioGroup1->ItemIndex(), 1);

    // The count runs on through the rest of the test: 1 after the upload, 2 after the template is
    // loaded, and later steps compare with a saved value plus one.
    QSignalSpy finished(&form.host(), &ui::QtAdminHost::workFinished);
    boxes.clear();
    QTest::mouseClick(page.Button2, Qt::LeftButton);
    // The form is already locked when the click returns, while the upload goes on; it is unlocked
    // again by the time workFinished has been counted.
    QVERIFY(!form.isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, 30000);
    QVERIFY(form.isEnabled());
    QCOMPARE(boxes, QStringList{"OK, Uploaded"});
    QCOMPARE(page.Label9->text(), QString("Step 16 Finish"));

    const LineList list = LineList::FromBytes(side.server.ReadFile(kServerModListFile));
    // The mod from AdminSide stays at index 0 and the new one follows it.
    QCOMPARE(list.size(), std::size_t{2});
    QVERIFY(QString::fromStdString(list[1]).startsWith("CrossHair,13,Crosshairs,"));
    // The settings file alternates labels and values, so index 5 is the value after the ID label
    // at index 4.
    QCOMPARE(LineList::FromBytes(side.server.ReadFile(kServerSettingsFile))[5], std::string("13"));
    const LineList opt = LineList::FromBytes(side.server.ReadFile("13.opt"));
    QCOMPARE(opt[1], std::string("Size?"));
    QVERIFY(side.server.Exists("13.zip"));
    QVERIFY(side.server.Exists("13-0.jpg"));
    // The entry composed from the name as typed names the mod as the list does.
    QCOMPARE(LineList::FromBytes(side.server.ReadFile(kServerChangeLogFile)).lines().back(),
             std::string("New Mod: CrossHair [Crosshairs]"));
    QCOMPARE(ctx.state.ServerModList.size(), std::size_t{2});

    // The form is reset; uploader and ID stay.
    QVERIFY(page.Edit1->text().isEmpty());
    QVERIFY(page.Edit7->text().isEmpty());
    QCOMPARE(page.Edit3->text(), QString("Tester"));
    QCOMPARE(page.Edit9->text(), QString("13"));
    QCOMPARE(page.ComboBox1->currentIndex(), -1);
    QVERIFY(!page.Button3->isEnabled());

    // The next mod's editor starts empty: mod 13's options do not carry over.
    page.ComboBox1->setCurrentIndex(1);
    emit page.ComboBox1->activated(1);
    QCOMPARE(page.Edit9->text(), QString("14"));
    QTest::mouseClick(page.SpeedButton1, Qt::LeftButton);
    QVERIFY(editor.Memo1->toPlainText().isEmpty());
    editor.close();

    // Loaded back from its template: the form holds the published mod and
    // "Delete this Mod" is enabled.
    QVERIFY(!page.Button6->isEnabled());
    const int item = page.ComboBox3->findText("13");
    QVERIFY(item >= 0);
    page.ComboBox3->setCurrentIndex(item);
    emit page.ComboBox3->activated(item);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 2, 30000);  // compared with the server's first
    QCOMPARE(windows.MainForm->Label6->text(), QString("13"));
    QCOMPARE(page.Edit1->text(), QString("CrossHair"));
    QCOMPARE(page.Edit9->text(), QString("13"));
    QCOMPARE(page.ComboBox1->currentText(), QString("Crosshairs"));
    QCOMPARE(page.Edit7->text(), QString::fromStdString(mod.string()));
    QCOMPARE(page.RadioGroup1->ItemIndex(), 1);
    QVERIFY(page.Button6->isEnabled());

    // Saving an empty option text asks before the line options go (No keeps them).
    const auto lineTemplate = windows.ctx.state.DataDir / "Admin" / "Templates" / "13.opt";
    QVERIFY(std::filesystem::exists(lineTemplate));
    // No comes first, because the file has to survive that pass for the Yes pass to have something
    // to remove.
    for (const bool answer : {false, true}) {
      QStringList asked;
      windows.frontEnd.SetBoxHandler([&](ui::QtFrontEnd::BoxKind, const QString& text) {
        asked << text;
        return answer;
      });
      QTest::mouseClick(page.SpeedButton1, Qt::LeftButton);
      QTest::mouseClick(editor.Button3, Qt::LeftButton);  // "Clear Memo"
      QTest::mouseClick(editor.Button2, Qt::LeftButton);
      QCOMPARE(asked.size(), 1);
      QVERIFY2(asked[0].contains("remove the line options of mod 13"), qPrintable(asked[0]));
      QCOMPARE(std::filesystem::exists(lineTemplate), !answer);
      QCOMPARE(page.RadioGroup1->ItemIndex(), answer ? 0 : 1);
      editor.close();
    }
    // The handler from the loop refers to variables that ended with their pass, so it must be
    // replaced before another box can show.
    windows.frontEnd.SetBoxHandler([&](ui::QtFrontEnd::BoxKind, const QString& text) {
      boxes << text;
      return true;
    });

    // Deleting asks (No is the default answer: a No keeps everything).
    const std::string listBefore = side.server.ReadFile(kServerModListFile);
    QList<ui::QtFrontEnd::BoxKind> kinds;
    windows.frontEnd.SetBoxHandler([&](ui::QtFrontEnd::BoxKind kind, const QString& text) {
      boxes << text;
      kinds << kind;
      return false;
    });
    boxes.clear();
    // workFinished also comes after a refused delete, so waiting for one more signal works for
    // either answer.
    int done = finished.count();
    QTest::mouseClick(page.Button6, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), done + 1, 30000);
    QCOMPARE(kinds, QList<ui::QtFrontEnd::BoxKind>{ui::QtFrontEnd::BoxKind::QuestionDefaultNo});
    QCOMPARE(side.server.ReadFile(kServerModListFile), listBefore);
    QVERIFY(side.server.Exists("13.zip"));

    windows.frontEnd.SetBoxHandler([&](ui::QtFrontEnd::BoxKind, const QString& text) {
      boxes << text;
      return true;
    });
    boxes.clear();
    done = finished.count();
    QTest::mouseClick(page.Button6, Qt::LeftButton);
    QVERIFY(!form.isEnabled());
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), done + 1, 30000);
    QVERIFY(form.isEnabled());
    // One box is the question, the other the result.
    QCOMPARE(boxes.size(), 2);
    QCOMPARE(boxes.back(), QString("OK, Deleted"));
    // Compares the exact bytes: only the entry AdminSide wrote is left, line ending included.
    QCOMPARE(side.server.ReadFile(kServerModListFile),
             std::string("Clean Crosshair,1,Crosshairs,12.12.2026 11:00:00,Optional=NEIN\r\n"));
    QVERIFY(!side.server.Exists("13.zip"));
    QVERIFY(!side.server.Exists("13-0.jpg"));
    QVERIFY(!side.server.Exists("13.opt"));
    // The delete takes the archive, picture and line options, but this file stays on the server.
    QVERIFY(side.server.Exists("13.amt"));
    QCOMPARE(LineList::FromBytes(side.server.ReadFile(kServerChangeLogFile)).lines().back(),
             std::string("Removed: CrossHair [Crosshairs]"));
    QVERIFY(!page.Button6->isEnabled());
    QCOMPARE(ctx.state.ServerModList.size(), std::size_t{1});

    // Deleting it again finds nothing and says so.
    boxes.clear();
    QTest::mouseClick(page.Button6, Qt::LeftButton);  // disabled: nothing happens
    // Enabled by hand to reach the answer for a mod that is already gone: the question is still
    // asked first, then the message follows, which makes two boxes.
    page.Button6->setEnabled(true);
    done = finished.count();
    QTest::mouseClick(page.Button6, Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), done + 1, 30000);
    QCOMPARE(boxes.size(), 2);
    QVERIFY2(boxes.back().contains("not in the server's mod list"), qPrintable(boxes.back()));
    QVERIFY(!boxes.contains("OK, Deleted"));
  }
};

// The Q_OBJECT class is defined in this source file, so its moc output has to be included here,
// after the class.
QTEST_MAIN(AdminModsTabTest)
#include "admin_mods_tab_test.moc"
