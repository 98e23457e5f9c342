// The settings window TForm3 with the whole window set around it: saving,
// the close check, the paths that end the program after a missing game
// folder, the game watch, the game folder detection and the font defaults.
#include "ui/settings_window.h"

#include <QAction>
#include <QMenu>
#include <QMessageBox>
#include <QTimer>
#include <QtTest>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "session/app_context.h"
#include "startup/startup_sequence.h"
#include "support/game_homes.h"
#include "support/temp_dir.h"
#include "ui/font_areas.h"
#include "ui/game_choice_dialog.h"
#include "ui/log_window.h"
#include "ui/main_window.h"
#include "ui/window_set.h"

using namespace pallax;
using namespace pallax::ui;
namespace fs = std::filesystem;
using pallax::test::TempDir;
using pallax::test::WriteFileBytes;

// These types travel as data columns through addColumn and QFETCH, which need them known to Qt's
// meta type system. The macro has to stand outside every namespace, hence the full names and the
// place before the anonymous namespace.
Q_DECLARE_METATYPE(std::optional<fs::path>)
Q_DECLARE_METATYPE(pallax::AdminAccess)
Q_DECLARE_METATYPE(pallax::ui::FontArea)

namespace {

// The tests compare whole lists of boxes with this text, so it has to match the window's box
// letter by letter.
constexpr const char* kInvalid = "World of Tanks Directory INVALID...";
constexpr const char* kRestart = "Please restart Pallax";

// One window set over a context whose data folder is a temporary folder. Every
// message box is answered with Yes and recorded; the system parts of the
// settings window answer from the fields below.
struct Env {
  // Members are built in the order they are declared: home and both path settings of the context
  // are derived from tmp, so it stays first.
  TempDir tmp{"pallax-settings"};
  // The game search of "Auto Detect" looks in this home (XDG_DATA_HOME is left
  // to the test: the data folder may lie there).
  fs::path home = tmp / "home";
  // Both variables are set before the context and the windows exist, so a game installed for the
  // person who runs the tests cannot turn up in the search and add to the ones a test creates.
  pallax::test::ScopedVariable homeVariable{"HOME", home.string()};
  pallax::test::ScopedVariable noWinePrefix{"WINEPREFIX", std::nullopt};
  AppContext ctx;
  // Built in the constructor body, not here, because the window set works over ctx and the
  // context's paths have to be filled in first.
  std::unique_ptr<WindowSet> ws;

  // The handler adds one entry to boxes and one to kinds for each box, so equal indexes belong
  // together. That holds only until a test clears boxes alone or sets a handler of its own.
  QStringList boxes;
  QList<QtFrontEnd::BoxKind> kinds;
  // Three cases count: no value means that no game runs, an empty path means that a game process
  // was found but its folder could not be told, and any other path is the game's folder.
  std::optional<fs::path> running;  // what the game detection finds
  // The empty text stands for a dialog the user cancelled.
  QString folderChoice;             // what the folder dialog returns
  QStringList folderDialogCalls;    // caption + "|" + start folder
  // No value stands for a cancelled font dialog.
  std::optional<FontChoice> fontChoice;
  // Stays without a value until the window asks for a font, so a test can tell from it whether the
  // dialog was opened at all.
  std::optional<FontChoice> fontDialogInitial;

  // The handlers below capture this, so an Env has to stay where it was built; the tests keep it
  // as a local variable and never copy or move it.
  Env() {
    ctx.state.DataDir = tmp.path();
    ctx.state.SettingsPath = tmp / "Settings.txt";
    ws = std::make_unique<WindowSet>(ctx);
    // Without this handler a real message box would open and wait for a user, and the test would
    // hang. It is set before any window is shown.
    ws->frontEnd.SetBoxHandler([this](QtFrontEnd::BoxKind kind, const QString& text) {
      kinds << kind;
      boxes << text;
      return true;
    });
    // Every question the settings window puts to the desktop is answered from the fields above, so
    // no process list is searched and no real folder or font dialog opens.
    SettingsSystem& sys = ws->Form3->system;
    sys.detectGameFolder = [this] { return running; };
    sys.watchGameFolder = [this] { return running; };
    sys.chooseFolder = [this](QWidget*, const QString& caption, const QString& start) {
      folderDialogCalls << caption + "|" + start;
      return folderChoice;
    };
    // The initial font is kept before the answer is given, so it is recorded even when the dialog
    // counts as cancelled.
    sys.chooseFont = [this](QWidget*, const FontChoice& initial) {
      fontDialogInitial = initial;
      return fontChoice;
    };
  }

  // The windows go first: they may still report to the lists below.
  ~Env() { ws.reset(); }

  TForm3& form() { return *ws->Form3; }
  QLineEdit& edit1() { return *form().TabSheet1->Edit1; }
  // Creates the folder on each call, which does no harm when it exists already. Asking for the
  // path is therefore enough to make it a folder that passes the window's check.
  fs::path gameFolder() {
    fs::create_directories(tmp / "game");
    return tmp / "game";
  }
  // Env never writes the file itself, so its existence proves that the window saved.
  bool settingsWritten() const { return fs::exists(ctx.state.SettingsPath); }
  // Settings.txt split at its CR LF line ends (every line has one).
  std::vector<std::string> settingsLines() const {
    const std::string bytes = pallax::test::ReadFileBytes(ctx.state.SettingsPath);
    std::vector<std::string> lines;
    std::size_t from = 0;
    // For "a\r\nb\r\n", six bytes long, the line end is found at 1 and then at 4, which gives "a"
    // and "b" and leaves from at 6, the size. An empty line gives an empty entry and so keeps its
    // index.
    for (std::size_t at; (at = bytes.find("\r\n", from)) != std::string::npos; from = at + 2)
      lines.push_back(bytes.substr(from, at - from));
    // Text behind the last line end becomes an entry of its own, so a file that breaks the rule
    // fails the line count and shows why.
    if (from != bytes.size()) lines.push_back("<no CR LF at the end>");
    return lines;
  }
  // The click is handled before this returns, including any box it opens, so a test can check the
  // result on its next line. A failed QVERIFY2 leaves only this helper: the test is marked as
  // failed but goes on after the call.
  void click(const char* name) {
    auto* button = form().findChild<QPushButton*>(name);
    QVERIFY2(button, name);
    QTest::mouseClick(button, Qt::LeftButton);
  }
};

std::string Text(const fs::path& p) { return p.string(); }
// The S overloads bring both sides of a comparison to the same Qt type, which QCOMPARE requires,
// and a failure then prints readable text.
QString S(const std::string& text) { return QString::fromStdString(text); }
QString S(const fs::path& p) { return QString::fromStdString(p.string()); }
QStringList S(const std::vector<std::string>& lines) {
  QStringList out;
  for (const auto& l : lines) out << QString::fromStdString(l);
  return out;
}

}  // namespace

// QtTest runs each private slot as a test, and a slot whose name ends in _data supplies the rows
// for the slot it is named after. The class has no fields: each test builds its own Env, so no
// window, log or saved file passes from one test or row to the next.
class SettingsWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void controlsCarryTheirNames();
  void startupShowsSettingsFromFileAndCancelEndsProgram();
  void okSaveAfterMissingGameFolder_data();
  void okSaveAfterMissingGameFolder();
  void closeCheck_data();
  void closeCheck();
  void okSaveWritesTheFullLayout();
  void cleaningBoxesReachTheirKeys_data();
  void cleaningBoxesReachTheirKeys();
  void writeErrorShowsErrorBox();
  void gameWatchWarnsOnceUntilOtherLinesFollow();
  void gameWatchQuiet_data();
  void gameWatchQuiet();
  void autoDetect_data();
  void autoDetect();
  void autoDetectWithoutGameSavesNoFolder();
  void boxesOfTheSettingsWindowOpenOverIt();
  void autoDetectSearchesInstalls_data();
  void autoDetectSearchesInstalls();
  void selectManually_data();
  void selectManually();
  void setDefaultStoresEmptyFontLines_data();
  void setDefaultStoresEmptyFontLines();
  void editFontGivesAllControlsTheFont_data();
  void editFontGivesAllControlsTheFont();
  void developmentPageOnlyInAdminMode_data();
  void developmentPageOnlyInAdminMode();
  void mainWindowOpensTheAskedPage();
  void closingTheMainWindowEndsTheProgramOverAnInvalidField_data();
  void closingTheMainWindowEndsTheProgramOverAnInvalidField();
};

// The other tests find buttons and boxes by these object names through findChild, so a renamed
// control should show up here first.
void SettingsWindowTest::controlsCarryTheirNames() {
  Env env;
  TForm3& f = env.form();
  QCOMPARE(f.objectName(), QString("TForm3"));
  QCOMPARE(f.windowTitle(), QString("Settings"));
  QVERIFY(f.windowFlags() & Qt::WindowStaysOnTopHint);
  // Without a close button in its frame, the window is left through "Ok, save" or "No, cancel", or
  // closed from code with close().
  QVERIFY(!(f.windowFlags() & Qt::WindowCloseButtonHint));

  auto* pages = f.findChild<QTabWidget*>("PageControl1");
  QVERIFY(pages);
  const QStringList tabs{"Settings", "Fonts", "Cleaning", "Development", "Language"};
  // count() includes hidden pages, so Development is counted here although it is not visible until
  // an admin mode is applied.
  QCOMPARE(pages->count(), int(tabs.size()));
  for (int k = 0; k < pages->count(); ++k) QCOMPARE(pages->tabText(k), tabs[k]);

  struct Caption {
    const char* name;
    QString text;
  };
  const Caption buttons[] = {{"Button1", "Ok, save"},
                             {"Button2", "No, cancel"},
                             {"Button4", "Auto Detect"},
                             {"Button14", "! Select manually !"},
                             {"Button6", "Edit Font of Categories"},
                             {"Button7", "Edit Font of Modlist"},
                             {"Button8", "Edit Font of Description"},
                             {"Button9", "Set default"},
                             {"Button10", "Set default"},
                             {"Button11", "Set default"},
                             {"Button12", "Download all Languages"}};
  // The pointer is checked before it is used, and the message names the missing control, which a
  // line number inside a loop could not tell.
  for (const auto& b : buttons) {
    auto* w = f.findChild<QPushButton*>(b.name);
    QVERIFY2(w, b.name);
    QCOMPARE(w->text(), b.text);
  }
  // Caption and design state of every check box.
  struct Box {
    const char* name;
    QString text;
    bool checked;
  };
  // The last column is the state a box has before any file is read, and a key that Settings.txt
  // leaves out keeps that state. The captions are compared exactly, so the space at the end of the
  // first one counts.
  const Box boxes[] = {
      {"CheckBox1", "PreDownload most used Mods by StartUp ", true},
      {"CheckBox2", "Show Log Window by StartUp", true},
      {"CheckBox3", "Extended Log (Only for Development)", false},
      {"CheckBox4", "PreDownload ALL Pictures by Startup", false},
      {"CheckBox15", "Save Windows Position/Size and Chat Zoom with \"SaveSettings\"", true},
      {"CheckBox5", "mods Folder", true},
      {"CheckBox6", "res_mods Folder", true},
      {"CheckBox7", "Game Caches", true},
      {"CheckBox8", "Pallax Download Content (Reset)", false},
      {"CheckBox9", "Game Screenshots", false},
      {"CheckBox10", "Game Replays", false},
      {"CheckBox11", "XVM.log", true},
      {"CheckBox12", "Python.Log", true},
      {"CheckBox13", "Pallax Preview Pictures (not recommended)", false},
      {"CheckBox14", "Pallax / user Configs (not recommended)", false},
  };
  for (const auto& b : boxes) {
    auto* w = f.findChild<QCheckBox*>(b.name);
    QVERIFY2(w, b.name);
    QCOMPARE(w->text(), b.text);
    QCOMPARE(w->isChecked(), b.checked);
  }
  QVERIFY(!f.findChild<QCheckBox*>("CheckBox15")->isEnabled());
  // isHidden() is true only for a control that was hidden itself. isVisible() would be false for
  // every control here, as the window has not been shown.
  QVERIFY(f.findChild<QCheckBox*>("CheckBox4")->isHidden());
  QVERIFY(f.findChild<QPushButton*>("Button5")->isHidden());
  QVERIFY(f.findChild<QLineEdit*>("Edit1"));
  QCOMPARE(f.findChild<QLabel*>("Label1")->text(), QString("World of Tanks Directory"));
  QCOMPARE(f.findChild<QPlainTextEdit*>("Memo1")->toPlainText(),
           QString("select which Files will be deleted if you use the CLEANING BUTTON on the \nMainform."));
  auto* language = f.findChild<QComboBox*>("ComboBox1");
  QVERIFY(language);
  // No language list has been loaded yet, so the box offers only its built-in entry.
  QCOMPARE(language->count(), 1);
  QCOMPARE(language->currentText(), QString("English"));
}

// The real start-up with a Settings.txt whose game folder is missing: the
// keys before "Game PATH" reach the window, which opens on its first page;
// "No, cancel" then ends the program without saving.
void SettingsWindowTest::startupShowsSettingsFromFileAndCancelEndsProgram() {
  TempDir home("pallax-home");
  const QByteArray oldXdg = qgetenv("XDG_DATA_HOME");
  // Has to be set before the start-up runs, because the start-up takes its data folder from here
  // and not from the paths Env put into the context.
  qputenv("XDG_DATA_HOME", QByteArray::fromStdString(home.path().string()));
  const fs::path missing = home / "no-game-here";
  // Game PATH comes last here, although a saved file has it first, so that the other keys are read
  // before the missing folder is met. CleanRES_MODS is left out, which the check of CheckBox6
  // below relies on.
  const std::vector<std::string> lines{
      "Log by Startup?", "yes", "", "PreLoad Mods?", "no", "", "ProLog?", "yes", "", "PreLoad Pictures?", "yes",
      "CleanMODS", "no", "CleanPallaxDLContent", "yes", "CleanReplays", "yes", "Game PATH", Text(missing)};
  std::string bytes;
  for (const auto& l : lines) bytes += l + "\r\n";
  const fs::path settings = home / "Pallax Modular" / "Settings.txt";
  WriteFileBytes(settings, bytes);
  {
    // The inner block ends the windows before the environment variable is put back.
    Env env;
    // Leaves the first page on purpose: otherwise the page check below would pass even if the
    // start-up did not choose a page.
    env.form().PageControl1->setCurrentIndex(TForm3::kCleaningPage);
    env.ws->MainForm->show();
    QCoreApplication::processEvents();  // the first show runs the start-up
    QVERIFY(env.ws->MainForm->startupOutcome() == StartupOutcome::Ended);

    QVERIFY(env.ctx.state.GamePathInvalid);
    QVERIFY(env.boxes.contains(QString::fromStdString(Text(missing)) + "     doesnt exist. Incorrect Game Path?"));
    TForm3& f = env.form();
    QVERIFY(f.isVisible());
    QCOMPARE(f.PageControl1->currentIndex(), TForm3::kSettingsPage);
    QCOMPARE(env.edit1().text(), QString::fromStdString(Text(missing)));
    QVERIFY(!f.TabSheet1->CheckBox1->isChecked());
    QVERIFY(f.TabSheet1->CheckBox2->isChecked());
    QVERIFY(f.TabSheet1->CheckBox4->isChecked());
    QVERIFY(f.TabSheet4->CheckBox3->isChecked());
    QVERIFY(!f.TabSheet3->CheckBox5->isChecked());
    QVERIFY(f.TabSheet3->CheckBox8->isChecked());
    QVERIFY(f.TabSheet3->CheckBox10->isChecked());
    QVERIFY(f.TabSheet3->CheckBox6->isChecked());  // not in the file: design value

    // Drops what the start-up reported, so the check for the invalid-folder box concerns the
    // cancel alone.
    env.boxes.clear();
    env.click("Button2");
    // The field still names a missing folder, which normally makes the window refuse to close, as
    // closeCheck shows. With GamePathInvalid set the cancel goes through and takes the main window
    // with it.
    QVERIFY(!env.ws->MainForm->isVisible());
    QVERIFY(!f.isVisible());
    QVERIFY(!env.boxes.contains(kInvalid));
    // Compared byte by byte: the file has another layout than a saved one, so any save would show.
    QCOMPARE(pallax::test::ReadFileBytes(settings), bytes);
  }
  // A variable that was not set reads as a null array, while one set to an empty value does not,
  // so both states are restored as they were.
  if (oldXdg.isNull())
    qunsetenv("XDG_DATA_HOME");
  else
    qputenv("XDG_DATA_HOME", oldXdg);
}

void SettingsWindowTest::okSaveAfterMissingGameFolder_data() {
  QTest::addColumn<bool>("fieldExists");
  QTest::newRow("field now names an existing folder") << true;
  QTest::newRow("field still names a missing folder") << false;
}

// After the start-up found the game folder missing, "Ok, save" saves a folder
// that passes the check and then ends the program; a folder that fails it is
// refused and nothing is written.
void SettingsWindowTest::okSaveAfterMissingGameFolder() {
  QFETCH(bool, fieldExists);
  Env env;
  // Shown so that the visibility checks at the end can tell an ended program from one that goes
  // on.
  env.ws->MainForm->show();
  env.ctx.state.GameDir = env.tmp / "missing";
  QVERIFY(!CheckGameDir(env.ctx));  // shows the window and sets GamePathInvalid
  QVERIFY(env.form().isVisible());
  // Drops the boxes raised by the folder check itself; only those of the click count below.
  env.boxes.clear();
  const fs::path field = fieldExists ? env.gameFolder() : env.tmp / "still-missing";
  env.edit1().setText(QString::fromStdString(Text(field)));

  env.click("Button1");

  QCOMPARE(env.settingsWritten(), fieldExists);
  if (fieldExists) {
    QCOMPARE(S(env.settingsLines().at(1)), S(field));
    QCOMPARE(S(env.ctx.state.GameDir), S(field));
    QCOMPARE(env.boxes, QStringList{kRestart});
    QVERIFY(!env.form().isVisible());
    QVERIFY(!env.ws->MainForm->isVisible());
  } else {
    // A refused folder must not reach the context either: it keeps the path it had before the
    // click.
    QCOMPARE(S(env.ctx.state.GameDir), S(env.tmp / "missing"));
    QCOMPARE(env.boxes, QStringList{kInvalid});
    QVERIFY(env.form().isVisible());
    QVERIFY(env.ws->MainForm->isVisible());
  }
}

// A row reads: this way of leaving, with this text in the field, lets the window close or not and
// writes the file or not. The paths are placeholders because the rows are made before any Env, and
// so before its temporary folder, exists.
void SettingsWindowTest::closeCheck_data() {
  QTest::addColumn<QString>("how");  // "ok", "cancel" or "close"
  QTest::addColumn<QString>("field");
  QTest::addColumn<bool>("accepted");
  QTest::addColumn<bool>("saved");
  // <game> is an existing folder, <file> an existing plain file.
  QTest::newRow("close, missing folder") << "close" << "<tmp>/missing" << false << false;
  QTest::newRow("cancel, missing folder") << "cancel" << "<tmp>/missing" << false << false;
  QTest::newRow("cancel, not found text") << "cancel" << "ERROR! Not found" << false << false;
  QTest::newRow("cancel, empty field") << "cancel" << "" << false << false;
  // The path exists but is no folder, so testing for mere existence would wrongly let it pass.
  QTest::newRow("cancel, a file") << "cancel" << "<file>" << false << false;
  QTest::newRow("ok, missing folder: not saved") << "ok" << "<tmp>/missing" << false << false;
  QTest::newRow("ok, not found text: not saved") << "ok" << "ERROR! Not found" << false << false;
  QTest::newRow("ok, empty field: not saved") << "ok" << "" << false << false;
  QTest::newRow("close, existing folder") << "close" << "<game>" << true << false;
  QTest::newRow("cancel, existing folder") << "cancel" << "<game>" << true << false;
  QTest::newRow("ok, existing folder") << "ok" << "<game>" << true << true;
}

void SettingsWindowTest::closeCheck() {
  QFETCH(QString, how);
  QFETCH(QString, field);
  QFETCH(bool, accepted);
  QFETCH(bool, saved);
  Env env;
  WriteFileBytes(env.tmp / "plain.txt", "x");
  // The not-found text is refused even where it names a folder.
  fs::create_directories(env.tmp / "ERROR! Not found");
  // Declared after env and so destroyed before it: the process leaves the temporary folder before
  // env goes. As a destructor it also runs when a failed check returns early.
  struct CurrentFolder {
    fs::path old = fs::current_path();
    ~CurrentFolder() { fs::current_path(old); }
  } restore;
  // A relative text is looked up from the current folder, so "ERROR! Not found" now names the
  // folder created above. Only a check of the text itself can still refuse it.
  fs::current_path(env.tmp.path());
  // "<tmp>/missing" becomes the absolute path of something that was never created.
  field.replace("<tmp>", QString::fromStdString(env.tmp.path().string()));
  field.replace("<game>", QString::fromStdString(Text(env.gameFolder())));
  field.replace("<file>", QString::fromStdString(Text(env.tmp / "plain.txt")));
  env.form().ShowPage(TForm3::kSettingsPage);
  env.edit1().setText(field);

  if (how == "ok")
    env.click("Button1");
  else if (how == "cancel")
    env.click("Button2");
  else
    QCOMPARE(env.form().close(), accepted);

  QCOMPARE(env.form().isVisible(), !accepted);
  // A refusal shows exactly one box and an accepted close shows none, whichever way the window was
  // left.
  QCOMPARE(env.boxes, accepted ? QStringList{} : QStringList{kInvalid});
  QCOMPARE(env.settingsWritten(), saved);
  if (saved) {
    const auto lines = env.settingsLines();
    QCOMPARE(lines.size(), std::size_t(75));
    QCOMPARE(S(lines[0]), QString("Game PATH"));
    QCOMPARE(QString::fromStdString(lines[1]), field);
  }
}

// The saved file takes the window's controls and the other windows' geometry.
void SettingsWindowTest::okSaveWritesTheFullLayout() {
  Env env;
  TForm3& f = env.form();
  // All eight numbers differ, so a swapped position and size, or a mix-up of the two windows,
  // cannot go unnoticed. Neither window is shown, so no window manager can change the values
  // before the save.
  env.ws->MainForm->move(33, 44);
  env.ws->MainForm->resize(801, 555);
  env.ws->LogForm->move(5, 6);
  env.ws->LogForm->resize(321, 234);
  f.ShowPage(TForm3::kSettingsPage);
  env.edit1().setText(QString::fromStdString(Text(env.gameFolder())));
  f.TabSheet1->CheckBox1->setChecked(false);
  f.TabSheet1->CheckBox2->setChecked(false);
  f.TabSheet4->CheckBox3->setChecked(true);
  SettingsModel withLanguages;
  withLanguages.language.entries = {"Deutsch", "English", "Polski"};
  withLanguages.language.selected = 2;
  f.Language->LoadFromModel(withLanguages.language);

  env.click("Button1");

  QVERIFY(!f.isVisible());
  QVERIFY(env.boxes.isEmpty());
  const auto lines = env.settingsLines();
  QCOMPARE(lines.size(), std::size_t(75));
  // Pairs of line index and text, with the index counted from 0. A key is followed directly by its
  // values: "Log Pos" at 15, then 5 and 6 from the move of the log window at 16 and 17.
  const std::pair<std::size_t, std::string> expected[] = {
      {0, "Game PATH"},      {1, Text(env.gameFolder())},
      {3, "Log by Startup?"}, {4, "no"},
      {6, "PreLoad Mods?"},  {7, "no"},
      {9, "ProLog?"},        {10, "yes"},
      {15, "Log Pos"},       {16, "5"},
      {17, "6"},             {19, "Main Pos"},
      {20, "33"},            {21, "44"},
      {23, "Log size"},      {24, "321"},
      {25, "234"},           {35, "Main size"},
      {36, "801"},           {37, "555"},
      {62, "Language"},      {63, "Polski"},
      {65, "FontSettings"}};
  for (const auto& [index, text] : expected) {
    // QCOMPARE would not say which entry differs, so the failure text is put together by hand with
    // the line index.
    if (lines[index] != text)
      QFAIL(qPrintable(QString("line %1: '%2', expected '%3'")
                           .arg(index)
                           .arg(QString::fromStdString(lines[index]), QString::fromStdString(text))));
  }
  QCOMPARE(S(env.ctx.state.GameDir), S(env.gameFolder()));
}

void SettingsWindowTest::cleaningBoxesReachTheirKeys_data() {
  QTest::addColumn<QString>("box");
  QTest::addColumn<QString>("key");
  QTest::newRow("CheckBox5") << "CheckBox5" << "CleanMODS";
  QTest::newRow("CheckBox6") << "CheckBox6" << "CleanRES_MODS";
  QTest::newRow("CheckBox7") << "CheckBox7" << "CleanWOTCache";
  QTest::newRow("CheckBox8") << "CheckBox8" << "CleanPallaxDLContent";
  QTest::newRow("CheckBox9") << "CheckBox9" << "CleanScreenshots";
  QTest::newRow("CheckBox10") << "CheckBox10" << "CleanReplays";
  QTest::newRow("CheckBox11") << "CheckBox11" << "CleanXVMLog";
  QTest::newRow("CheckBox12") << "CheckBox12" << "CleanPythonLog";
  QTest::newRow("CheckBox13") << "CheckBox13" << "CleanPictures";
  QTest::newRow("CheckBox14") << "CheckBox14" << "CleanPallaxConfigs";
}

// Flipping one cleaning box flips exactly its own key in the saved file.
void SettingsWindowTest::cleaningBoxesReachTheirKeys() {
  QFETCH(QString, box);
  QFETCH(QString, key);
  Env env;
  env.edit1().setText(QString::fromStdString(Text(env.gameFolder())));
  // Calls the save directly and not through "Ok, save", which would also close the window; the
  // same window has to save a second time below.
  QVERIFY(env.form().SaveSettings());
  const auto before = env.settingsLines();
  auto* check = env.form().findChild<QCheckBox*>(box);
  QVERIFY(check);
  check->setChecked(!check->isChecked());
  QVERIFY(env.form().SaveSettings());
  const auto after = env.settingsLines();

  // Equal sizes first: the loop below uses one index for both lists.
  QCOMPARE(after.size(), before.size());
  std::vector<std::size_t> changed;
  for (std::size_t k = 0; k < after.size(); ++k)
    if (after[k] != before[k]) changed.push_back(k);
  QCOMPARE(changed.size(), std::size_t(1));
  // A value stands directly below its key. Flipping CheckBox5, for instance, may change only the
  // yes or no below "CleanMODS", so the line before the changed one names the key.
  QCOMPARE(QString::fromStdString(after.at(changed[0] - 1)), key);
  QCOMPARE(S(after[changed[0]]), QString(check->isChecked() ? "yes" : "no"));
}

void SettingsWindowTest::writeErrorShowsErrorBox() {
  Env env;
  // The folder in this path does not exist, so the file cannot be created and the save fails
  // although the game folder is valid.
  env.ctx.state.SettingsPath = env.tmp / "no-such-folder" / "Settings.txt";
  // With this flag a successful save ends the program, as okSaveAfterMissingGameFolder shows. Both
  // windows still being open afterwards proves that the failed save did not take that path.
  env.ctx.state.GamePathInvalid = true;
  env.ws->MainForm->show();
  env.form().ShowPage(TForm3::kSettingsPage);
  env.edit1().setText(QString::fromStdString(Text(env.gameFolder())));

  env.click("Button1");

  // Exactly one box: the restart message that follows a successful save in this state must not
  // appear as well.
  QCOMPARE(env.kinds.size(), 1);
  QVERIFY(env.kinds[0] == QtFrontEnd::BoxKind::Error);
  QVERIFY(env.boxes[0].contains("Settings.txt"));
  QVERIFY(env.form().isVisible());
  QVERIFY(env.ws->MainForm->isVisible());
  QVERIFY(!fs::exists(env.ctx.state.SettingsPath));
}

void SettingsWindowTest::gameWatchWarnsOnceUntilOtherLinesFollow() {
  Env env;
  // Neither folder exists. The watch only compares the paths, so made-up ones are enough.
  env.edit1().setText("/games/configured");
  env.running = fs::path("/games/started");
  env.ctx.log.AddLogLine("INFO: before");
  const std::vector<std::string> warning{"", "WARNING! Pallax edit: /games/configured",
                                         "WARNING! But you start: /games/started"};
  // Holds the whole log as it should be after each step, so a missing, repeated or misplaced line
  // shows up in the comparison.
  std::vector<std::string> expected{"INFO: before"};

  // Called directly, so the test need not wait for the timer.
  env.form().WatchRunningGame();
  expected.insert(expected.end(), warning.begin(), warning.end());
  QCOMPARE(S(env.ctx.log.Lines()), S(expected));

  env.form().WatchRunningGame();  // still the last line: no repeat
  QCOMPARE(S(env.ctx.log.Lines()), S(expected));

  // The repeat is held back only while the warning is the end of the log. Once another line
  // follows it, the next check may warn again, and the warning then stands twice.
  env.ctx.log.AddLogLine("INFO: something else");
  env.form().WatchRunningGame();
  expected.push_back("INFO: something else");
  expected.insert(expected.end(), warning.begin(), warning.end());
  QCOMPARE(S(env.ctx.log.Lines()), S(expected));

  // The timer drives the same check every five seconds.
  QCOMPARE(env.form().Timer1->interval(), 5000);
  // The timer already runs although the window was never shown: the watch does not depend on an
  // open settings window.
  QVERIFY(env.form().Timer1->isActive());
}

void SettingsWindowTest::gameWatchQuiet_data() {
  QTest::addColumn<QString>("field");
  QTest::addColumn<std::optional<fs::path>>("running");
  QTest::newRow("no game runs") << "/games/wot" << std::optional<fs::path>();
  QTest::newRow("the configured game runs") << "/games/wot" << std::optional<fs::path>("/games/wot");
  QTest::newRow("configured, separator at the end") << "/games/wot" << std::optional<fs::path>("/games/wot/");
  // A process was found but its folder is unknown. There is nothing to compare, so this counts as
  // quiet and not as a different game.
  QTest::newRow("process not queried") << "/games/wot" << std::optional<fs::path>(fs::path());
}

void SettingsWindowTest::gameWatchQuiet() {
  QFETCH(QString, field);
  QFETCH(std::optional<fs::path>, running);
  Env env;
  env.edit1().setText(field);
  env.running = running;
  env.form().WatchRunningGame();
  // Also shows that building the windows writes nothing to the log, as the count starts from zero.
  QCOMPARE(env.ctx.log.Count(), std::size_t(0));
}

void SettingsWindowTest::autoDetect_data() {
  QTest::addColumn<std::optional<fs::path>>("running");
  QTest::addColumn<QString>("field");
  QTest::newRow("game found") << std::optional<fs::path>("/opt/wine/drive_c/Games/World_of_Tanks")
                              << "/opt/wine/drive_c/Games/World_of_Tanks";
  QTest::newRow("found, separator at the end") << std::optional<fs::path>("/games/wot/") << "/games/wot";
  // Nothing found: the field keeps its folder and an error box says so.
  QTest::newRow("no game") << std::optional<fs::path>() << "/before";
  // An empty path from the detection counts as nothing found and must not empty the field.
  QTest::newRow("process not queried") << std::optional<fs::path>(fs::path()) << "/before";
}

void SettingsWindowTest::autoDetect() {
  QFETCH(std::optional<fs::path>, running);
  QFETCH(QString, field);
  Env env;
  env.form().ShowPage(TForm3::kSettingsPage);
  // The text does two jobs: it is the folder the field has to keep when nothing is found, and a
  // row that expects it also expects the error box.
  env.edit1().setText("/before");
  env.running = running;
  env.click("Button4");
  QCOMPARE(env.edit1().text(), field);
  const QString message = QStringList{"ENG: ",
                                      "1. Close ALL other Applications. (Internet Explorer, Chrome, too)",
                                      "2. Start \"World of Tanks\" after that press OK",
                                      "",
                                      "DEU:",
                                      "1. Beende alle anderen Programme. (Auch Internet Explorer, Chrome, etc) ",
                                      QString::fromUtf8("2. Starte \"World of Tanks\" und drücke danach auf OK")}
                              .join("\r\n");
  QStringList expected{message};
  // With no running game the click goes on to search for installed ones. Nothing was created under
  // home, so that search ends empty and adds the second box.
  if (field == "/before") {
    expected << "ERROR! Not found\r\n\r\nNo running game and no installed game was found. The World of Tanks "
                "Directory stays as it was.";
  }
  QCOMPARE(env.boxes, expected);
  QCOMPARE(env.kinds.size(), expected.size());
  if (field == "/before") QCOMPARE(env.kinds.last(), QtFrontEnd::BoxKind::Error);
}

// With no game found, "Ok, save" writes nothing: Settings.txt keeps the
// folder it named and the field keeps the player's folder.
void SettingsWindowTest::autoDetectWithoutGameSavesNoFolder() {
  Env env;
  const fs::path game = env.gameFolder();
  env.edit1().setText(S(game));
  env.form().ShowPage(TForm3::kSettingsPage);
  env.click("Button1");
  QVERIFY(env.settingsWritten());
  const std::string before = pallax::test::ReadFileBytes(env.ctx.state.SettingsPath);

  // The successful save closed the window, so it has to be opened again.
  env.form().ShowPage(TForm3::kSettingsPage);
  env.running = std::nullopt;
  env.click("Button4");  // nothing runs and nothing is installed under HOME
  QCOMPARE(env.edit1().text(), S(game));
  env.edit1().setText("ERROR! Not found");  // even typed in, it is no folder
  // Removes the two boxes of Auto Detect, so that only the refusal of the save is compared.
  env.boxes.clear();
  env.click("Button1");
  QCOMPARE(env.boxes, QStringList{kInvalid});
  QVERIFY(env.form().isVisible());
  QCOMPARE(pallax::test::ReadFileBytes(env.ctx.state.SettingsPath), before);
  QCOMPARE(S(env.ctx.state.GameDir), S(game));
}

// The settings window stays on top: a box it asks for belongs to it (so the
// window manager keeps the box above it) and the window answers again after it.
void SettingsWindowTest::boxesOfTheSettingsWindowOpenOverIt() {
  Env env;
  env.ws->frontEnd.SetBoxHandler({});  // the real message boxes
  env.form().ShowPage(TForm3::kSettingsPage);
  // A running game is found at once, so neither the list of installs nor the not-found box follows
  // and a single box is expected.
  env.running = std::optional<fs::path>("/games/wot");
  // Another window has the focus: the settings window still covers it.
  QWidget other;
  other.show();
  other.activateWindow();
  // The window system activates a window some time after it was asked to, so this waits instead of
  // checking once.
  QTRY_COMPARE(QApplication::activeWindow(), &other);
  QList<QWidget*> parents;
  QStringList texts;
  // Each box is recorded and accepted once, even if a later tick of the timer still meets it on
  // the screen.
  QList<QMessageBox*> seen;
  // The click below does not return while a box is open, so the box has to be answered from inside
  // its own event loop. The timer does that and must be running before the click.
  QTimer closer;
  closer.setInterval(20);
  connect(&closer, &QTimer::timeout, [&] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* box = qobject_cast<QMessageBox*>(w);
      if (!box || !box->isVisible() || seen.contains(box)) continue;
      seen << box;
      // Read before accept(), while the box is certain to exist.
      parents << box->parentWidget();
      texts << box->text();
      box->accept();
    }
  });
  closer.start();
  env.click("Button4");  // Auto Detect: the message before the search
  QVERIFY2(texts.size() == 1, qPrintable(texts.join(" | ")));
  QCOMPARE(parents, QList<QWidget*>{&env.form()});
  QCOMPARE(env.edit1().text(), QString("/games/wot"));
  // A modal box blocks its parent while it is open; afterwards the window has to be usable again.
  QVERIFY(env.form().isEnabled() && env.form().isVisible());
}

namespace {

// Answers the list of found games once it shows: takes row, or cancels for -1.
// Records the rows it saw.
void AnswerGameChoice(int row, QStringList& rows) {
  // Returns at once and leaves the answer to the timer, because the list runs its own event loop
  // and the caller's code stands still meanwhile. Call it only where a list is expected, since the
  // timer is freed only after it has answered one. The caller's rows must live until then.
  auto* poll = new QTimer;
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, [poll, row, &rows] {
    for (QWidget* w : QApplication::topLevelWidgets()) {
      auto* dialog = qobject_cast<GameChoiceDialog*>(w);
      if (dialog == nullptr || !dialog->isVisible()) continue;
      // Stopped before the click, so no further tick can answer the same dialog twice. deleteLater
      // is used because the timer's own signal is still being handled here.
      poll->stop();
      poll->deleteLater();
      // The rows are copied before the click, which closes the dialog.
      for (int k = 0; k < dialog->GameList->count(); ++k) rows << dialog->GameList->item(k)->text();
      if (row < 0) {
        QTest::mouseClick(dialog->CancelButton, Qt::LeftButton);
      } else {
        dialog->GameList->setCurrentRow(row);
        QTest::mouseClick(dialog->UseButton, Qt::LeftButton);
      }
      // Leaves the loop straight after the click: the list of windows was taken before it, and the
      // dialog in it may be gone by now.
      return;
    }
  });
  poll->start();
}

}  // namespace

void SettingsWindowTest::autoDetectSearchesInstalls_data() {
  QTest::addColumn<QStringList>("installs");  // "wine", "lutris", "steam"
  QTest::addColumn<int>("choose");            // the row taken from the list, -1 cancels it
  QTest::addColumn<QString>("field");         // "wine", "lutris", "steam" or the literal text
  QTest::addColumn<QStringList>("listed");    // kinds listed, when a list is shown
  // An empty last column means that no list is shown, and choose is then not used.
  QTest::newRow("nothing anywhere") << QStringList{} << 0 << "/before" << QStringList{};
  QTest::newRow("one Steam install") << QStringList{"steam"} << 0 << "steam" << QStringList{};
  QTest::newRow("one wine prefix") << QStringList{"wine"} << 0 << "wine" << QStringList{};
  // Rows count from 0 in the order of the search: 0 is the wine prefix, 1 Lutris and 2 Steam, so 1
  // fills the field with the Lutris folder.
  QTest::newRow("several, second taken") << QStringList{"wine", "lutris", "steam"} << 1 << "lutris"
                                         << QStringList{"wine prefix", "Lutris", "Steam/Proton"};
  QTest::newRow("several, list cancelled")
      << QStringList{"wine", "steam"} << -1 << "/before" << QStringList{"wine prefix", "Steam/Proton"};
}

void SettingsWindowTest::autoDetectSearchesInstalls() {
  QFETCH(QStringList, installs);
  QFETCH(int, choose);
  QFETCH(QString, field);
  QFETCH(QStringList, listed);
  Env env;
  // Maps a kind to the folder created for it; the expected text is taken from here, since the
  // paths are known only now.
  std::map<QString, fs::path> folders;
  for (const QString& kind : installs) {
    if (kind == "wine") folders[kind] = pallax::test::MakePrefixGame(env.home / ".wine");
    if (kind == "lutris") folders[kind] = pallax::test::MakePrefixGame(env.home / "Games" / "world-of-tanks");
    if (kind == "steam") folders[kind] = pallax::test::MakeSteamGame(env.home / ".local/share/Steam", "1407200");
  }
  env.form().ShowPage(TForm3::kSettingsPage);
  env.edit1().setText("/before");
  env.running = std::nullopt;  // no game runs
  QStringList rows;
  // Has to come before the click, which may already open the list.
  if (!listed.isEmpty()) AnswerGameChoice(choose, rows);
  // Connected before the click, so a search that ends within the click is counted as well; the
  // wait below covers one that ends later.
  QSignalSpy done(env.form().TabSheet1, &SettingsTab::AutoDetectDone);
  env.click("Button4");
  QTRY_COMPARE_WITH_TIMEOUT(done.count(), 1, 10000);
  // A kind created above stands for its folder, any other text such as "/before" for itself. The
  // folder is resolved first, because the path of the temporary folder may contain a link.
  const QString expected = folders.count(field) ? S(FolderText(fs::canonical(folders[field]))) : field;
  QCOMPARE(env.edit1().text(), expected);
  // The list names each folder with its kind, in the order searched.
  QCOMPARE(rows.size(), listed.size());
  for (int k = 0; k < rows.size(); ++k) {
    // A row is the kind, four spaces and an absolute path, for instance "wine prefix    /...", so
    // the slash shows that a path follows.
    QVERIFY2(rows[k].startsWith(listed[k] + "    /"), qPrintable(rows[k]));
  }
  // The message asking to start the game came first, as before; a search
  // that found nothing says so in a second box.
  QCOMPARE(env.boxes.size(), installs.isEmpty() ? 2 : 1);
  // A cancelled list adds no box of its own: the user has seen the games, so nothing is reported
  // as missing.
  QVERIFY(env.boxes[0].startsWith("ENG: "));
  if (installs.isEmpty()) QVERIFY(env.boxes[1].startsWith("ERROR! Not found"));
  // This line would mean that the search gave up early, and the result of a row would then not
  // speak for all the places searched.
  QCOMPARE(env.ctx.log.Contains("WARNING! The search for the game stopped before it looked everywhere"), false);
}

void SettingsWindowTest::selectManually_data() {
  QTest::addColumn<QString>("choice");
  QTest::newRow("folder chosen") << "/chosen/folder";
  QTest::newRow("dialog cancelled") << "";
}

void SettingsWindowTest::selectManually() {
  QFETCH(QString, choice);
  Env env;
  env.form().ShowPage(TForm3::kSettingsPage);
  env.edit1().setText("/before");
  env.folderChoice = choice;
  env.click("Button14");
  // The dialog has to start from the folder the field names at the time of the click.
  QCOMPARE(env.folderDialogCalls, QStringList{QString::fromUtf8("Ordner auswählen") + "|/before"});
  // The field takes whatever the dialog returns, even the empty text of a cancelled one, and an
  // empty field is refused by the close check.
  QCOMPARE(env.edit1().text(), choice);
}

void SettingsWindowTest::setDefaultStoresEmptyFontLines_data() {
  QTest::addColumn<FontArea>("area");
  QTest::addColumn<int>("firstLine");
  QTest::newRow("categories") << FontArea::Categories << 66;
  QTest::newRow("mod list") << FontArea::ModList << 69;
  QTest::newRow("description") << FontArea::Description << 72;
}

// "Set default" saves at once: three empty lines for its area, the other
// areas keep the fonts of their controls.
void SettingsWindowTest::setDefaultStoresEmptyFontLines() {
  QFETCH(FontArea, area);
  QFETCH(int, firstLine);
  Env env;
  // The button saves at once, and a save needs an existing game folder in the field.
  env.edit1().setText(QString::fromStdString(Text(env.gameFolder())));
  env.form().ShowPage(TForm3::kFontsPage);
  QPushButton* button = env.form().TabSheet2->DefaultButton(area);
  QTest::mouseClick(button, Qt::LeftButton);

  // FontDefaultFlag gives a pointer to a member, which picks the flag of this area in the state.
  // The button stays disabled while that flag is set.
  QVERIFY(env.ctx.state.*FontDefaultFlag(area));
  QVERIFY(!button->isEnabled());
  QCOMPARE(env.boxes, QStringList{"Restart needed to see effect"});
  const auto lines = env.settingsLines();
  QCOMPARE(lines.size(), std::size_t(75));
  QCOMPARE(S(lines[65]), QString("FontSettings"));
  for (int group = 0; group < 3; ++group) {
    const int first = 66 + 3 * group;
    // Relies on the areas being numbered 0, 1 and 2 in the order of their blocks in the file. For
    // the mod list, group 1 starts at 66 + 3 = 69 and has to be empty, while groups 0 and 2 have
    // to match their controls.
    const FontArea other = static_cast<FontArea>(group);
    if (first == firstLine) {
      for (int k = 0; k < 3; ++k) QCOMPARE(S(lines[first + k]), QString());
    } else {
      // The first control stands for its whole area, as an edit gives all controls of an area the
      // same font.
      QWidget* control = FontAreaControls(*env.ws->MainForm, other).front();
      QCOMPARE(QString::fromStdString(lines[first]), control->font().family());
      QCOMPARE(S(lines[first + 1]), QString::number(control->font().pointSize()));
      QCOMPARE(S(lines[first + 2]), QString::number(ColourValue(TextColour(control))));
    }
  }
}

void SettingsWindowTest::editFontGivesAllControlsTheFont_data() {
  QTest::addColumn<FontArea>("area");
  QTest::addColumn<int>("firstLine");
  QTest::newRow("categories") << FontArea::Categories << 66;
  QTest::newRow("mod list") << FontArea::ModList << 69;
  QTest::newRow("description") << FontArea::Description << 72;
}

// Editing a font clears the area's default mark, starts the dialog from the
// area's first control and gives the choice to every control of the area.
void SettingsWindowTest::editFontGivesAllControlsTheFont() {
  QFETCH(FontArea, area);
  QFETCH(int, firstLine);
  Env env;
  env.edit1().setText(QString::fromStdString(Text(env.gameFolder())));
  FontsTab& fonts = *env.form().TabSheet2;
  env.form().ShowPage(TForm3::kFontsPage);
  // Sets the default mark first; without it the check that an edit clears the mark would prove
  // nothing.
  QTest::mouseClick(fonts.DefaultButton(area), Qt::LeftButton);
  QVERIFY(!fonts.DefaultButton(area)->isEnabled());
  const QList<QWidget*> controls = FontAreaControls(*env.ws->MainForm, area);
  // Copied now, because the edit below changes the font of this very control.
  const QFont before = controls.front()->font();

  // The face need not be installed: QFont reports the family that was asked for, not the one used
  // for drawing.
  QFont chosen("Pallax Test Face");
  chosen.setPointSize(17);
  env.fontChoice = FontChoice{chosen, QColor(10, 20, 30)};
  QTest::mouseClick(fonts.EditButton(area), Qt::LeftButton);

  // Checked before the value is read, as it is missing if the dialog was never opened.
  QVERIFY(env.fontDialogInitial);
  QCOMPARE(env.fontDialogInitial->font.family(), before.family());
  QVERIFY(!(env.ctx.state.*FontDefaultFlag(area)));
  QVERIFY(fonts.DefaultButton(area)->isEnabled());
  for (QWidget* c : controls) {
    QCOMPARE(c->font().family(), QString("Pallax Test Face"));
    QCOMPARE(c->font().pointSize(), 17);
    QCOMPARE(TextColour(c), QColor(10, 20, 30));
  }
  QVERIFY(env.form().SaveSettings());
  const auto lines = env.settingsLines();
  QCOMPARE(S(lines[firstLine]), QString("Pallax Test Face"));
  QCOMPARE(S(lines[firstLine + 1]), QString("17"));
  // The colour is one number with red in the lowest byte, then green, then blue: 10 + 5120 +
  // 1966080 = 1971210.
  QCOMPARE(S(lines[firstLine + 2]), QString::number(10 + (20 << 8) + (30 << 16)));

  // A cancelled dialog changes no font.
  env.fontChoice.reset();
  // The dialog now returns no value, so the fonts given above have to stay.
  QTest::mouseClick(fonts.EditButton(area), Qt::LeftButton);
  for (QWidget* c : controls) QCOMPARE(c->font().pointSize(), 17);
}

void SettingsWindowTest::developmentPageOnlyInAdminMode_data() {
  QTest::addColumn<AdminAccess>("access");
  QTest::addColumn<bool>("visible");
  QTest::newRow("no admin") << AdminAccess::None << false;
  QTest::newRow("profiled server admin") << AdminAccess::ProfiledServerAdmin << true;
  QTest::newRow("built-in server admin") << AdminAccess::BuiltinServerAdmin << true;
  QTest::newRow("profile creation only") << AdminAccess::ProfileCreationOnly << false;
}

void SettingsWindowTest::developmentPageOnlyInAdminMode() {
  QFETCH(AdminAccess, access);
  QFETCH(bool, visible);
  Env env;
  QTabWidget* pages = env.form().PageControl1;
  // The page starts hidden, so the rows that expect it hidden show that applying the access does
  // not reveal it.
  QVERIFY(!pages->isTabVisible(TForm3::kDevelopmentPage));
  AdminGateResult gate;
  gate.access = access;
  env.form().ApplyAdminAccess(gate);
  // Not every kind of access opens the page: with profile creation only it stays hidden, as it
  // does with none.
  QCOMPARE(pages->isTabVisible(TForm3::kDevelopmentPage), visible);
  QCOMPARE(pages->tabText(TForm3::kDevelopmentPage), QString("Development"));
  // The hidden page does not move the others: Cleaning stays page 2.
  QCOMPARE(pages->tabText(TForm3::kCleaningPage), QString("Cleaning"));
}

// The main window's entries: "Settings" opens the first page, the cleaning
// entries the Cleaning page, the icon the page shown last.
void SettingsWindowTest::mainWindowOpensTheAskedPage() {
  Env env;
  TMainForm& main = *env.ws->MainForm;
  TForm3& f = env.form();
  // The start page is neither of the two the entries below ask for, so each check can only pass if
  // the right page was chosen.
  f.PageControl1->setCurrentIndex(TForm3::kLanguagePage);

  QTest::mouseClick(main.Image11, Qt::LeftButton);
  QVERIFY(f.isVisible());
  QCOMPARE(f.PageControl1->currentIndex(), TForm3::kLanguagePage);
  // hide() goes round the close check, which would ask for an existing game folder that this test
  // does not set.
  f.hide();

  main.Settings3->trigger();
  QVERIFY(f.isVisible());
  QCOMPARE(f.PageControl1->currentIndex(), TForm3::kSettingsPage);
  f.hide();

  // Found by its text because the test looks for the menu entry a user sees; the check after the
  // loop catches a changed caption.
  QAction* cleaning = nullptr;
  for (QAction* a : main.PopupMenu4->actions())
    if (a->text() == "cleaning settings") cleaning = a;
  QVERIFY(cleaning);
  cleaning->trigger();
  QVERIFY(f.isVisible());
  QCOMPARE(f.PageControl1->currentIndex(), TForm3::kCleaningPage);
  f.hide();

  // The icon asks for no page of its own: it showed Language before and shows Cleaning now, the
  // page opened last.
  QTest::mouseClick(main.Image11, Qt::LeftButton);
  QVERIFY(f.isVisible());
  QCOMPARE(f.PageControl1->currentIndex(), TForm3::kCleaningPage);
}

// Closing the main window ends the program although the open settings window
// would refuse to close over its invalid game folder: the application's quit
// asks every window, and a refusal there used to leave a process without
// windows behind.
void SettingsWindowTest::closingTheMainWindowEndsTheProgramOverAnInvalidField_data() {
  // False closes the main window from the event loop; true closes it while the settings window is
  // still in the middle of its own refusal, waiting for the box.
  QTest::addColumn<bool>("whileTheBoxShows");
  QTest::newRow("settings open") << false;
  QTest::newRow("while its invalid-folder box shows") << true;
}

void SettingsWindowTest::closingTheMainWindowEndsTheProgramOverAnInvalidField() {
  QFETCH(bool, whileTheBoxShows);
  Env env;
  TMainForm& main = *env.ws->MainForm;
  if (whileTheBoxShows) {
    // The box runs its own event loop, in which the user closes the main window.
    env.ws->frontEnd.SetBoxHandler([&env, &main](QtFrontEnd::BoxKind, const QString& text) {
      env.boxes << text;
      QEventLoop box;
      // Queued, so it runs inside box.exec() below. The close() of the settings window is still
      // unfinished at that moment.
      QTimer::singleShot(0, &main, [&main] { main.close(); });
      // Ends the loop after half a second if closing the main window has not ended it already, so
      // the handler is sure to return.
      QTimer::singleShot(500, &box, &QEventLoop::quit);
      box.exec();
      return true;
    });
  }
  main.show();
  env.form().ShowPage(TForm3::kSettingsPage);
  env.edit1().setText("ERROR! Not found");
  // The test means something only if the window that would refuse is really open.
  QVERIFY(env.form().isVisible());

  // The close is queued and not called here, because a quit before exec() has no running loop to
  // end and would be lost.
  if (whileTheBoxShows)
    QTimer::singleShot(0, &env.form(), [&env] { env.form().close(); });
  else
    QTimer::singleShot(0, &main, [&main] { main.close(); });
  // Only a program that did not end reaches this exit code.
  constexpr int kStillRunning = 7;
  // Without this timer a program that goes on without windows would hang the test. After ten
  // seconds it ends the loop with an exit code that differs from 0.
  QTimer guard;
  guard.setSingleShot(true);
  QObject::connect(&guard, &QTimer::timeout, [] { QCoreApplication::exit(kStillRunning); });
  guard.start(10000);
  QCOMPARE(QCoreApplication::exec(), 0);
  QVERIFY(!env.form().isVisible());
  QVERIFY(!main.isVisible());
  // A box that was open before the main window closed is the only one allowed: the quit itself
  // must not make the settings window complain, so the plain row expects none.
  QCOMPARE(env.boxes, whileTheBoxShows ? QStringList{kInvalid} : QStringList{});
}

// The moc file is included below because a Q_OBJECT class defined in a source file needs its
// generated code in the same file, after the class.
QTEST_MAIN(SettingsWindowTest)
#include "settings_window_test.moc"
