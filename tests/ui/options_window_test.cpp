// The options dialog TForm14: what it shows for line and file options, its
// height and place, the main window disabled while it is open and enabled on
// any close, and the options step driven through the real dialog.
#include <QRadioButton>
#include <QWindow>
#include <QtTest>
#include <filesystem>
#include <functional>
#include <stdexcept>
#include <utility>
#include <string>
#include <vector>

#include "catalogue/archive_unpack.h"
#include "core/line_list.h"
#include "install/mod_options.h"
#include "platform/archive.h"
#include "session/app_context.h"
#include "support/recording.h"
#include "support/temp_dir.h"
#include "ui/options_window.h"

using namespace pallax;
using namespace pallax::ui;
namespace fs = std::filesystem;
using pallax::test::TempDir;
using pallax::test::WriteFileBytes;

namespace {

OptionsDialogView LineView() {
  OptionsDialogView v;
  v.mode = OptionsDialogView::Mode::LineOptions;
  v.groups[0] = {"Colour", {"Red", "Blue", "Green"}};
  v.groups[1] = {"Size", {"Small", "Large"}};
  return v;
}

OptionsDialogView FileView(int preselected) {
  OptionsDialogView v;
  v.mode = OptionsDialogView::Mode::FileOptions;
  v.groups[0] = {"Red", {"Red", "Green", "Blue"}};
  v.preselected = preselected;
  return v;
}

// What happened while the dialog waited.
struct Seen {
  bool visible = false;
  bool mainEnabled = true;
  std::vector<bool> groupsVisible;
  std::vector<QString> captions;
  bool button1 = false, button2 = false;
  int height = 0, button1Top = 0;
  int firstIndex = -2;
};

Seen Look(TForm14& form, QWidget& main) {
  Seen s;
  s.visible = form.isVisible();
  s.mainEnabled = main.isEnabled();
  for (int g = 0; g < kOptionGroupCount; ++g) {
    s.groupsVisible.push_back(form.Group(g)->isVisible());
    s.captions.push_back(form.Group(g)->title());
  }
  s.button1 = form.Button1->isVisible();
  s.button2 = form.Button2->isVisible();
  s.height = form.height();
  s.button1Top = form.Button1->mapTo(&form, QPoint(0, 0)).y();
  s.firstIndex = form.RadioGroup1->ItemIndex();
  return s;
}

// Mod 5 unpacked into the data folder as the install run leaves it: a line
// option "Mode" (Fast/Slow) over res_mods\cfg.txt, and file options when
// opt2 is given, whose files lie in Files\OPT2\ (name, content).
void UnpackOptionMod(const fs::path& dataDir, const fs::path& stage, const std::vector<std::string>& opt2,
                     const std::vector<std::pair<std::string, std::string>>& opt2Files,
                     const std::vector<std::pair<std::string, std::string>>& packageFiles, const std::string& record) {
  std::vector<std::string> opt(102);
  opt[0] = "res_mods\\cfg.txt";
  opt[1] = "Mode";
  opt[2] = "2";
  opt[3] = "Fast";
  opt[4] = "mode=fast";
  opt[5] = "Slow";
  opt[6] = "mode=slow";
  for (int j = 2; j < 6; ++j) opt[3 + 2 * j] = "Option" + std::to_string(j + 1);
  for (int g = 1; g < 6; ++g) {
    for (int j = 0; j < 6; ++j) opt[3 + 14 * g + 2 * j] = "Option" + std::to_string(j + 1);
  }
  std::vector<std::pair<std::string, fs::path>> entries;
  auto add = [&](const std::string& entry, const std::string& bytes) {
    const fs::path file = stage / std::to_string(entries.size());
    WriteFileBytes(file, bytes);
    entries.emplace_back(entry, file);
  };
  if (opt2.empty()) add("Files\\5.opt", LineList(opt).Text());
  if (!opt2.empty()) add("Files\\5.opt2", LineList(opt2).Text());
  for (const auto& [name, bytes] : opt2Files) add("Files\\OPT2\\" + name, bytes);
  for (const auto& [rel, bytes] : packageFiles) add("Files\\5\\" + rel, bytes);
  add("INF_FILES\\5.inf", record);
  const fs::path zip = dataDir / "ZIP" / "5.zip";
  fs::create_directories(zip.parent_path());
  if (!platform::CreateArchive(zip, entries).ok() ||
      !UnpackServerArchive(dataDir, zip, ArchiveLayout::Mod("5")).ok()) {
    throw std::runtime_error("cannot unpack mod 5");
  }
}

// The 22 lines of a file-option file: default, (name, path) pairs, mode.
std::vector<std::string> Opt2(const std::string& defaultOption,
                              const std::vector<std::pair<std::string, std::string>>& options,
                              const std::string& mode) {
  std::vector<std::string> lines(22);
  lines[0] = defaultOption;
  for (std::size_t k = 0; k < options.size(); ++k) {
    lines[1 + 2 * k] = options[k].first;
    lines[2 + 2 * k] = options[k].second;
  }
  lines[21] = mode;
  return lines;
}

}  // namespace

class OptionsWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void lineOptionsWaitForAnAcceptedOk() {
    QWidget main;
    main.show();
    TForm14 form;
    form.SetMainWindow(&main);
    QSignalSpy finished(&form, &TForm14::finished);
    std::vector<OptionChoices> presses;
    form.ShowOptions(LineView(), [&](const OptionChoices& c) {
      presses.push_back(c);
      return c[0] >= 0 && c[1] >= 0;
    });
    // The dialog does not wait: it is open when ShowOptions returns.
    const Seen seen = Look(form, main);
    form.Button1->click();  // nothing chosen: the step refuses, the dialog stays
    QVERIFY(form.isVisible());
    form.RadioGroup1->Button(2)->click();
    form.RadioGroup2->Button(1)->click();
    form.Button1->click();

    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QVERIFY(seen.visible);
    QVERIFY(!seen.mainEnabled);
    QCOMPARE(seen.groupsVisible, (std::vector<bool>{true, true, false, false, false, false}));
    QCOMPARE(seen.captions[0], QString("Colour"));
    QCOMPARE(seen.captions[1], QString("Size"));
    QVERIFY(seen.button1);
    QVERIFY(!seen.button2);
    QCOMPARE(seen.height, seen.button1Top + 100);
    QCOMPARE(presses.size(), std::size_t{2});
    QCOMPARE(presses[0], (OptionChoices{-1, -1, -1, -1, -1, -1}));
    QCOMPARE(presses[1], (OptionChoices{2, 1, -1, -1, -1, -1}));
    QVERIFY(!form.isVisible());
    QVERIFY(main.isEnabled());
  }

  void fileOptionsShowOneGroupWithTheDefaultChosen() {
    QWidget main;
    main.show();
    TForm14 form;
    form.SetMainWindow(&main);
    // The dialog is reused: a line-option view first leaves six groups filled.
    form.ShowOptions(LineView(), [](const OptionChoices&) { return true; });
    form.close();

    QSignalSpy finished(&form, &TForm14::finished);
    OptionChoices pressed{};
    form.ShowOptions(FileView(1), [&](const OptionChoices& c) {
      pressed = c;
      return true;
    });
    const Seen seen = Look(form, main);
    form.Button2->click();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.at(0).at(0).toBool(), true);
    QCOMPARE(seen.groupsVisible, (std::vector<bool>{true, false, false, false, false, false}));
    QCOMPARE(seen.captions[0], QString("Red"));
    QVERIFY(!seen.button1);
    QVERIFY(seen.button2);
    QCOMPARE(seen.firstIndex, 1);
    QCOMPARE(pressed[0], 1);
    QVERIFY(main.isEnabled());
  }

  // Line options answered, then the file options of the same dialog: only the
  // new choices are left in the first group (the old radio buttons must not
  // stay under the new ones), and the dialog stays open for them.
  void refillingAfterOkLeavesOnlyTheNewChoices() {
    QWidget main;
    main.show();
    TForm14 form;
    form.SetMainWindow(&main);
    OptionsDialogView files = FileView(0);
    files.groups[0] = {"Red sight", {"Red sight", "Green sight", "Yellow sight"}};
    bool fileOk = false;
    form.ShowOptions(LineView(), [&](const OptionChoices&) {
      form.ShowOptions(files, [&](const OptionChoices&) { return fileOk = true; });
      return true;
    });
    form.RadioGroup1->Button(0)->click();
    form.RadioGroup2->Button(0)->click();
    form.Button1->click();

    QVERIFY(form.isVisible());
    QVERIFY(!main.isEnabled());
    QStringList shown;
    for (auto* button : form.RadioGroup1->findChildren<QRadioButton*>()) {
      if (button->isVisibleTo(&form)) shown << button->text();
    }
    QCOMPARE(shown, (QStringList{"Red sight", "Green sight", "Yellow sight"}));
    QVERIFY(form.Button2->isVisible());
    form.RadioGroup1->Button(2)->click();
    form.Button2->click();
    QVERIFY(fileOk);
    QVERIFY(!form.isVisible());
    QVERIFY(main.isEnabled());
  }

  // The dialog opens over the main window, belongs to it (so the window
  // manager keeps it above it) and names the mod; the caption stays "Options".
  void opensOverTheMainWindowAndNamesTheMod() {
    QWidget main;
    main.setGeometry(300, 200, 910, 610);
    main.show();
    TForm14 form;
    form.SetMainWindow(&main);
    OptionsDialogView view = LineView();
    view.modId = "9";
    view.modName = "Marker Colours";
    form.ShowOptions(view, [](const OptionChoices&) { return true; });
    QVERIFY(form.isVisible());
    QCOMPARE(form.windowTitle(), QString("Options"));
    QCOMPARE(form.ModLabel->text(), QString("Marker Colours"));
    QVERIFY(form.windowHandle());
    QCOMPARE(form.windowHandle()->transientParent(), main.windowHandle());
    QVERIFY(main.frameGeometry().contains(form.frameGeometry().center()));
    QVERIFY(qAbs(form.frameGeometry().center().x() - main.frameGeometry().center().x()) <= 1);
    form.close();

    // Without a name in the mod list the id is shown.
    view.modName.clear();
    form.ShowOptions(view, [](const OptionChoices&) { return true; });
    QCOMPARE(form.ModLabel->text(), QString("Mod 9"));
  }

  void closingInAnyWayEnablesTheMainWindow() {
    const std::vector<std::pair<const char*, std::function<void(TForm14&)>>> ways = {
        {"close", [](TForm14& f) { f.close(); }},
        {"hide", [](TForm14& f) { f.hide(); }},
    };
    for (const auto& [name, closeIt] : ways) {
      QWidget main;
      main.show();
      TForm14 form;
      form.SetMainWindow(&main);
      QSignalSpy finished(&form, &TForm14::finished);
      int presses = 0;
      form.ShowOptions(FileView(0), [&](const OptionChoices&) {
        ++presses;
        return true;
      });
      const bool disabledWhileOpen = !main.isEnabled();
      closeIt(form);
      QVERIFY2(finished.count() == 1 && !finished.at(0).at(0).toBool(), name);
      QVERIFY2(disabledWhileOpen, name);
      QVERIFY2(main.isEnabled(), name);
      // A press after the close does nothing.
      form.Button2->click();
      QCOMPARE(presses, 0);
    }
  }

  // The options step with the real dialog: the answer lands in the package.
  void optionsStepAppliesWhatTheDialogAnswers() {
    TempDir tmp("pallax-optwin");
    AppContext ctx;
    ctx.state.DataDir = tmp / "data";
    ctx.state.GameDir = tmp / "game";
    const fs::path stage = tmp / "stage";
    std::vector<std::string> opt(102);
    opt[0] = "res_mods\\cfg.txt";
    opt[1] = "Mode";
    opt[2] = "2";
    opt[3] = "Fast";
    opt[4] = "mode=fast";
    opt[5] = "Slow";
    opt[6] = "mode=slow";
    for (int j = 2; j < 6; ++j) opt[3 + 2 * j] = "Option" + std::to_string(j + 1);
    for (int g = 1; g < 6; ++g) {
      for (int j = 0; j < 6; ++j) opt[3 + 14 * g + 2 * j] = "Option" + std::to_string(j + 1);
    }
    WriteFileBytes(stage / "opt", LineList(opt).Text());
    WriteFileBytes(stage / "cfg", "[x]\r\nmode=none\r\n");
    WriteFileBytes(stage / "rec", "res_mods\\cfg.txt\r\n");
    const fs::path zip = ctx.state.DataDir / "ZIP" / "5.zip";
    fs::create_directories(zip.parent_path());
    QVERIFY(platform::CreateArchive(zip, {{"Files\\5.opt", stage / "opt"},
                                                    {"Files\\5\\res_mods\\cfg.txt", stage / "cfg"},
                                                    {"INF_FILES\\5.inf", stage / "rec"}})
                .ok());
    QVERIFY(UnpackServerArchive(ctx.state.DataDir, zip, ArchiveLayout::Mod("5")).ok());

    QWidget main;
    main.show();
    TForm14 form;
    form.SetMainWindow(&main);
    // The step returns with the dialog open; the answer is applied on OK.
    QCOMPARE(RunOptionsStep(ctx, form, "5"), OptionsStepResult::Accepted);
    QVERIFY(form.isVisible());
    QVERIFY(!main.isEnabled());
    QCOMPARE(form.RadioGroup1->Items(), (QStringList{"Fast", "Slow"}));
    QCOMPARE(QString::fromStdString(pallax::test::ReadFileBytes(ctx.state.DataDir / "Files" / "5" / "res_mods" / "cfg.txt")),
             QString("[x]\r\nmode=none\r\n"));
    form.RadioGroup1->Button(1)->click();
    form.Button1->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(QString::fromStdString(pallax::test::ReadFileBytes(ctx.state.DataDir / "Files" / "5" / "res_mods" / "cfg.txt")),
             QString("[x]\r\nmode=slow\r\n"));
    QVERIFY(main.isEnabled());
  }

  // "OK" of the file options with no option chosen (the default number names
  // no listed option) asks for one, as the line options do, and removes
  // nothing from the package or the game.
  void fileOptionsOkWithoutAChoiceIsRefused() {
    TempDir tmp("pallax-optwin");
    AppContext ctx;
    pallax::test::RecordingPrompter prompter;
    ctx.prompter = &prompter;
    ctx.state.DataDir = tmp / "data";
    ctx.state.GameDir = tmp / "game";
    UnpackOptionMod(ctx.state.DataDir, tmp / "stage",
                    Opt2("9", {{"Small", "res_mods\\small.cfg"}, {"Big", "res_mods\\big.cfg"}}, "DIFFERENT"),
                    {{"small.cfg", "small"}, {"big.cfg", "big"}}, {{"res_mods\\small.cfg", "small"}},
                    "res_mods\\other.txt\r\n");
    WriteFileBytes(ctx.state.GameDir / "res_mods" / "small.cfg", "small in the game");
    const fs::path packaged = ctx.state.DataDir / "Files" / "5" / "res_mods" / "small.cfg";

    QWidget main;
    main.show();
    TForm14 form;
    form.SetMainWindow(&main);
    QCOMPARE(RunOptionsStep(ctx, form, "5"), OptionsStepResult::Accepted);
    QVERIFY(form.Button2->isVisible());
    QCOMPARE(form.RadioGroup1->ItemIndex(), -1);
    form.Button2->click();
    QVERIFY(form.isVisible());
    QCOMPARE(prompter.informs(), std::vector<std::string>{"Please select a option: Small"});
    QVERIFY(fs::exists(packaged));
    QCOMPARE(QString::fromStdString(pallax::test::ReadFileBytes(ctx.state.GameDir / "res_mods" / "small.cfg")),
             QString("small in the game"));
    QCOMPARE(QString::fromStdString(pallax::test::ReadFileBytes(ctx.state.DataDir / "INF_FILES" / "5.inf")),
             QString("res_mods\\other.txt\r\n"));

    // A choice then goes through.
    form.RadioGroup1->Button(1)->click();
    form.Button2->click();
    QVERIFY(!form.isVisible());
    QVERIFY(fs::exists(ctx.state.DataDir / "Files" / "5" / "res_mods" / "big.cfg"));
  }

  // Opening the options again shows the answers in place: the line option
  // chosen before, the file option chosen before (also in mode SAME, where
  // only the file's content tells which option it is).
  void reopenedOptionsShowTheEarlierAnswers() {
    TempDir tmp("pallax-optwin");
    AppContext ctx;
    ctx.state.DataDir = tmp / "data";
    ctx.state.GameDir = tmp / "game";
    QWidget main;
    main.show();
    TForm14 form;
    form.SetMainWindow(&main);

    UnpackOptionMod(ctx.state.DataDir, tmp / "stage", {}, {}, {{"res_mods\\cfg.txt", "[x]\r\nmode=none\r\n"}},
                    "res_mods\\cfg.txt\r\n");
    QCOMPARE(RunOptionsStep(ctx, form, "5"), OptionsStepResult::Accepted);
    QCOMPARE(form.RadioGroup1->ItemIndex(), -1);  // "mode=none" is no choice
    form.RadioGroup1->Button(1)->click();         // Slow
    form.Button1->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(RunOptionsStep(ctx, form, "5"), OptionsStepResult::Accepted);
    QCOMPARE(form.RadioGroup1->ItemIndex(), 1);
    form.close();

    const fs::path data2 = tmp / "data2";
    ctx.state.DataDir = data2;
    UnpackOptionMod(data2, tmp / "stage2",
                    Opt2("1", {{"Red", "res_mods\\colour.xml"}, {"Green", "res_mods\\green.xml"}}, "SAME"),
                    {{"colour.xml", "red"}, {"green.xml", "green"}}, {{"res_mods\\colour.xml", "red"}},
                    "res_mods\\colour.xml\r\n");
    QCOMPARE(RunOptionsStep(ctx, form, "5"), OptionsStepResult::Accepted);
    QCOMPARE(form.RadioGroup1->ItemIndex(), 0);  // the default, Red, is in place
    form.RadioGroup1->Button(1)->click();         // Green
    form.Button2->click();
    QVERIFY(!form.isVisible());
    QCOMPARE(QString::fromStdString(pallax::test::ReadFileBytes(data2 / "Files" / "5" / "res_mods" / "colour.xml")),
             QString("green"));
    QCOMPARE(RunOptionsStep(ctx, form, "5"), OptionsStepResult::Accepted);
    QCOMPARE(form.RadioGroup1->ItemIndex(), 1);
    form.close();
  }
};

QTEST_MAIN(OptionsWindowTest)
#include "options_window_test.moc"
