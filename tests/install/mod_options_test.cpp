/*
 * Runs the options step of a mod install against real files in a temporary folder and checks its
 * result, prompts, log lines and the bytes left on disk. A typical test publishes a mod into the
 * local data folder with Put, queues scripted dialog answers, then calls Check; the answers have
 * to be queued first because the dialog opens inside that call. Line options rewrite numbered
 * lines of a configuration file in the mod's package, while file options swap in a whole file from
 * Files/OPT2. A copy of a mod's record in INF_ACTIVE is what makes it count as installed. The
 * later tests compare folder snapshots taken before and after the step to show what failed or
 * refused options leave alone.
 */
#include "catalogue/mirror.h"
#include "install/mod_options.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "install_test_env.h"

namespace pallax {
namespace {

using test::Lines;
using test::ModSpec;
using test::Opt2Lines;
using test::OptGroup;
using test::OptLines;
using test::ReadFileBytes;
using test::ScriptedOptionsPrompt;
using test::TempDir;
using test::WriteFileBytes;

// DataDir and a game folder, no server: the options step works on local files only.
struct OptionsEnv {
  // Puts the data folder one level and the game folder two levels below zone. Relative paths that
  // climb out therefore still land inside the temporary folder: ..\..\outside.txt seen from the
  // game folder is zone/outside.txt, where a test can watch it.
  OptionsEnv() {
    zone = tmp / "zone";
    data = zone / "data";
    game = zone / "g" / "game";
    // GoogleTest's ASSERT_ macros cannot be used in a constructor, so a failed setup throws and
    // ends the test before it checks folders that do not exist.
    if (!CreateMirrorFolders(data).ok()) throw std::runtime_error("cannot create the mirror folders");
    fs::create_directories(game / "res_mods");
    ctx.state.DataDir = data;
    ctx.state.GameDir = game;
    // The context keeps the address of this object's own prompter, so an OptionsEnv has to stay
    // where it was built; a copy's context would still point at the first object's prompter.
    ctx.prompter = &prompter;
  }
  // The scratch folder lies beside zone, not in it, so a snapshot of zone does not pick up what is
  // left there.
  void Put(const ModSpec& mod) { test::PutModLocally(data, tmp / "scratch", mod); }
  fs::path DataPath(const std::string& rel) const { return test::Native(data, rel); }
  fs::path GamePath(const std::string& rel) const { return test::Native(game, rel); }
  OptionsStepResult Check(const std::string& id) { return RunOptionsStep(ctx, dialog, id); }
  // Looking for the prefix at position 0 only makes this a starts-with test: text found later in a
  // line does not count, and an empty prefix matches the first line there is.
  bool LogHas(const std::string& prefix) const {
    for (const auto& l : ctx.log.Lines()) {
      if (l.rfind(prefix, 0) == 0) return true;
    }
    return false;
  }

  // Declared first, so it is ready when the constructor body builds the paths and is destroyed
  // after the context, the prompter and the dialog.
  TempDir tmp{"pallax-opt"};
  AppContext ctx;
  test::RecordingPrompter prompter;
  ScriptedOptionsPrompt dialog;
  fs::path zone, data, game;
};

// Builds one answer per group, where -1 means nothing is chosen. Choose({1, 2}) answers groups 0
// and 1 and leaves the rest at -1. The caller must not pass more picks than OptionChoices has
// entries, as the loop does not check.
OptionChoices Choose(std::initializer_list<int> picks) {
  OptionChoices c;
  c.fill(-1);
  int i = 0;
  for (int p : picks) c[i++] = p;
  return c;
}

// ---- formats ---------------------------------------------------------------------

TEST(LineOptionFile, ListsOnlyUsedChoicesInPositionOrder) {
  // A label is listed unless it is empty or is exactly the placeholder of its own position. In the
  // "gaps" row, "Option2" at position 2 and "Option5" at position 5 drop out with the empty label,
  // which leaves Red, Blue, Green in their order.
  struct Case {
    const char* name;
    std::vector<std::string> labels;  // six labels of group 0
    std::vector<std::string> listed;
  };
  const Case cases[] = {
      {"all placeholders", {"Option1", "Option2", "Option3", "Option4", "Option5", "Option6"}, {}},
      {"all empty", {"", "", "", "", "", ""}, {}},
      {"gaps", {"Red", "Option2", "Blue", "", "Option5", "Green"}, {"Red", "Blue", "Green"}},
      {"another position's placeholder is a label", {"Option2", "Option1", "", "", "", ""}, {"Option2", "Option1"}},
      {"placeholder text compares with letter case", {"option1", "OPTION2", "", "", "", ""}, {"option1", "OPTION2"}},
  };
  for (const auto& c : cases) {
    LineOptionFile f;
    // All lines start out empty, so whatever is not filled below reads as an empty label.
    f.lines = LineList(std::vector<std::string>(102));
    // Labels of group 0 sit on every second line: j = 0 goes to index 3 and j = 5 to index 13.
    for (int j = 0; j < 6; ++j) f.lines[3 + 2 * j] = c.labels[j];
    EXPECT_EQ(f.Choices(0), c.listed) << c.name;
    // Group 1 was left empty, so a wrong offset that let labels of group 0 run into the next group
    // would show here.
    EXPECT_TRUE(f.Choices(1).empty()) << c.name;
  }
}

// ---- XVM rules ----------------------------------------------------------------------

TEST(OptionsStep, FlagOnlyOptionFileShowsNoDialog) {
  for (const std::string flag : {"", "NOT_XVM_COMP"}) {
    OptionsEnv env;
    env.Put({.id = "5", .files = {{"res_mods\\a.txt", "a"}}, .opt = OptLines("", {}, flag)});
    // Set to true beforehand so that the check for false below proves the step resets it; starting
    // from false would prove nothing.
    env.ctx.state.OpenXvmAfterInstall = true;
    EXPECT_EQ(env.Check("5"), OptionsStepResult::Accepted) << flag;
    EXPECT_TRUE(env.dialog.views.empty()) << flag;
    EXPECT_TRUE(env.prompter.shown().empty()) << flag;
    EXPECT_FALSE(env.ctx.state.OpenXvmAfterInstall) << flag;
    EXPECT_TRUE(env.ctx.log.Lines().empty()) << flag;
  }
}

// The marker file of the XVM package decides whether XVM counts as installed, and its path matches
// in any letter case. When the dialog's game folder field is set it replaces GameDir for this
// check, as the last two rows show from both sides.
TEST(OptionsStep, NotXvmCompatibleModIsRefusedOnlyWhileXvmIsInstalled) {
  struct Case {
    const char* name;
    const char* markerIn;  // "game", "field" or "" (no XVM)
    const char* markerPath;
    bool useField;  // the settings dialog's game folder field points at zone/field
    bool refused;
  };
  const Case cases[] = {
      {"XVM installed", "game", "res_mods/mods/xfw_packages/xvm_main/xfw_package.json", false, true},
      {"XVM installed, other letter case", "game", "RES_MODS/Mods/XFW_Packages/xvm_main/xfw_package.JSON", false,
       true},
      {"no XVM", "", "", false, false},
      {"XVM in the folder of the settings field", "field", "res_mods/mods/xfw_packages/xvm_main/xfw_package.json",
       true, true},
      {"XVM only in GameDir, the field points elsewhere", "game",
       "res_mods/mods/xfw_packages/xvm_main/xfw_package.json", true, false},
  };
  for (const auto& c : cases) {
    OptionsEnv env;
    const fs::path field = env.zone / "field";
    fs::create_directories(field);
    fs::remove_all(env.game / "res_mods");  // the marker's own spelling is the only one
    // Converted to std::string because == on two const char pointers compares addresses, not text.
    if (std::string(c.markerIn) == "game") WriteFileBytes(env.game / c.markerPath, "{}");
    if (std::string(c.markerIn) == "field") WriteFileBytes(field / c.markerPath, "{}");
    if (c.useField) env.dialog.gameDirField = field;
    env.Put({.id = "7", .files = {{"res_mods\\a.txt", "a"}}, .opt = OptLines("", {}, "NOT_XVM_COMP")});

    const auto result = env.Check("7");
    if (c.refused) {
      EXPECT_EQ(result, OptionsStepResult::Refused) << c.name;
      EXPECT_EQ(env.prompter.informs(), std::vector<std::string>{"This Mod is not XVM compatible!"}) << c.name;
    } else {
      EXPECT_EQ(result, OptionsStepResult::Accepted) << c.name;
      EXPECT_TRUE(env.prompter.shown().empty()) << c.name;
    }
    EXPECT_TRUE(env.dialog.views.empty()) << c.name;
  }
}

// The reverse direction of the test above: here the mod being checked is XVM itself. A
// NOT_XVM_COMP mod blocks it only when it is installed; merely lying in the local data folder, as
// mod 20 does in the second row, is no obstacle.
TEST(OptionsStep, XvmPackageIsRefusedWhileANonCompatibleModIsInstalled) {
  struct Case {
    const char* name;
    bool otherInstalled;
    bool refused;
  };
  for (const Case c : {Case{"non-compatible mod installed", true, true},
                       Case{"non-compatible mod only chosen before", false, false}}) {
    OptionsEnv env;
    env.Put({.id = "20", .files = {{"res_mods\\nc.txt", "nc"}}, .opt = OptLines("", {}, "NOT_XVM_COMP")});
    env.Put({.id = "21", .files = {{"res_mods\\plain.txt", "p"}}, .opt = OptLines("", {}, "")});
    if (c.otherInstalled) {
      // These records are the whole difference between the two rows. Mod 21 is installed as well
      // but carries no NOT_XVM_COMP flag.
      WriteFileBytes(env.DataPath("INF_ACTIVE/20.inf"), "res_mods\\nc.txt\r\n");
      WriteFileBytes(env.DataPath("INF_ACTIVE/21.inf"), "res_mods\\plain.txt\r\n");
    }
    env.Put({.id = "3", .files = {{"res_mods\\mods\\xfw_packages\\xvm_main\\xfw_package.json", "{}"}},
             .opt = OptLines("", {}, "OPEN_XVM")});

    const auto result = env.Check("3");
    if (c.refused) {
      EXPECT_EQ(result, OptionsStepResult::Refused) << c.name;
      EXPECT_EQ(env.prompter.informs(),
                std::vector<std::string>{"Please disable first all \"NON Compatible\" XVM Mods. Marked with * "})
          << c.name;
      // A refused package must not leave the request to open XVM behind; the accepted row below
      // shows that the same mod does set it.
      EXPECT_FALSE(env.ctx.state.OpenXvmAfterInstall) << c.name;
    } else {
      EXPECT_EQ(result, OptionsStepResult::Accepted) << c.name;
      EXPECT_TRUE(env.prompter.shown().empty()) << c.name;
      EXPECT_TRUE(env.ctx.state.OpenXvmAfterInstall) << c.name;
    }
  }
}

// ---- line options -----------------------------------------------------------------------

// A mod with a five-line configuration file and two groups (lines 2 and 4).
ModSpec TwoGroupMod(const std::string& id, const std::string& configText) {
  // The group numbers count lines from 1, so "2" is the colour line and "4" the size line. Blue's
  // text holds é as the single byte E9, which lets a test see whether it is converted when the
  // target file is UTF-8.
  return {.id = id,
          .files = {{"res_mods\\cfg\\settings.json", configText}},
          .opt = OptLines("res_mods/cfg/settings.json",
                          {{"Colour", "2", {{"Red", "\"colour\": \"red\","}, {"Blue", "\"colour\": \"bl\xE9u\","}}},
                           {"Size", "4", {{"Small", "\"size\": 1,"}, {"Medium", "\"size\": 2,"}, {"Large", "\"size\": 3,"}}}})};
}
// Line 2 holds a UTF-8 "ü"; the file is read as ANSI unless it has a byte order mark.
const std::string kConfig = "{\r\n\"colour\": \"green\",\r\n\"name\": \"gr\xC3\xBCn\",\r\n\"size\": 0,\r\n}\r\n";

// Group 0 has two placeholders and an empty label, so it lists nothing, and that alone keeps the
// dialog closed although the second group offers Yes and No.
TEST(OptionsStep, FirstGroupWithoutChoicesHidesTheDialog) {
  OptionsEnv env;
  env.Put({.id = "9",
           .files = {{"res_mods\\cfg.txt", "a\r\nb\r\n"}},
           .opt = OptLines("res_mods\\cfg.txt", {{"First", "1", {{"Option1", "x"}, {"Option2", "y"}, {"", "z"}}},
                                                 {"Second", "2", {{"Yes", "yes"}, {"No", "no"}}}})});
  // Queued so that a dialog opened by mistake would be answered and change the file, which the
  // byte comparison below would catch.
  env.dialog.Add({Choose({0, 0})});
  EXPECT_EQ(env.Check("9"), OptionsStepResult::Accepted);
  EXPECT_TRUE(env.dialog.views.empty());
  EXPECT_EQ(ReadFileBytes(env.DataPath("Files/9/res_mods/cfg.txt")), "a\r\nb\r\n");
}

TEST(OptionsStep, LineOptionsReplaceTheChosenLinesAndKeepTheFilesEncoding) {
  OptionsEnv env;
  env.Put(TwoGroupMod("11", "\xEF\xBB\xBF" + kConfig));  // read with a UTF-8 mark, written with it
  env.dialog.Add({Choose({1, 2})});
  EXPECT_EQ(env.Check("11"), OptionsStepResult::Accepted);

  ASSERT_EQ(env.dialog.views.size(), 1u);
  const auto& view = env.dialog.views[0];
  EXPECT_EQ(view.mode, OptionsDialogView::Mode::LineOptions);
  EXPECT_EQ(view.groups[0].caption, "Colour");
  EXPECT_EQ(view.groups[0].items, (std::vector<std::string>{"Red", "Blue"}));
  EXPECT_EQ(view.groups[1].items, (std::vector<std::string>{"Small", "Medium", "Large"}));
  // The .opt defines two groups, so the other four must reach the dialog empty.
  for (int g = 2; g < 6; ++g) EXPECT_TRUE(view.groups[g].items.empty()) << g;

  // The é of the replacement text is E9 in the option file but C3 A9 here, since the byte order
  // mark makes this a UTF-8 file. The ü on the untouched third line keeps its two bytes.
  EXPECT_EQ(ReadFileBytes(env.DataPath("Files/11/res_mods/cfg/settings.json")),
            "\xEF\xBB\xBF{\r\n\"colour\": \"bl\xC3\xA9u\",\r\n\"name\": \"gr\xC3\xBCn\",\r\n\"size\": 3,\r\n}\r\n");
  EXPECT_TRUE(env.prompter.shown().empty());
}

// A configuration file keeps the encoding it was read in: every byte outside
// the lines the options change stays, the byte order mark and the text in
// other scripts included.
TEST(OptionsStep, LineOptionsKeepEveryByteOutsideTheChangedLines) {
  const std::string privet = "\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82";  // Привет
  // Builds UTF-16 little endian by writing the mark and then a zero byte after each character,
  // which is correct for ASCII input only.
  auto utf16 = [](const std::string& ascii) {
    std::string out("\xFF\xFE", 2);
    for (char c : ascii) {
      out += c;
      out += '\0';
    }
    return out;
  };
  struct Case {
    const char* name;
    std::string before, after;
  };
  // In each row the second line is the one to change, and the lines around it hold the bytes at
  // risk. The Cyrillic rows without a mark give the reader no hint of their encoding, so their
  // bytes have to pass through as they are.
  const Case cases[] = {
      {"UTF-8 with mark and Cyrillic", "\xEF\xBB\xBF; " + privet + "\r\nspeed=slow\r\n; " + privet + "\r\n",
       "\xEF\xBB\xBF; " + privet + "\r\nspeed=fast\r\n; " + privet + "\r\n"},
      {"UTF-8 without mark and Cyrillic", "; " + privet + "\r\nspeed=slow\r\n; " + privet + "\r\n",
       "; " + privet + "\r\nspeed=fast\r\n; " + privet + "\r\n"},
      {"Windows-1251 bytes", "; \xCF\xF0\xE8\xE2\xE5\xF2\r\nspeed=slow\r\nx\r\n",
       "; \xCF\xF0\xE8\xE2\xE5\xF2\r\nspeed=fast\r\nx\r\n"},
      {"UTF-16 LE", utf16("; a\r\nspeed=slow\r\nb\r\n"), utf16("; a\r\nspeed=fast\r\nb\r\n")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OptionsEnv env;
    env.Put({.id = "15",
             .files = {{"res_mods\\road.cfg", c.before}},
             .opt = OptLines("res_mods\\road.cfg", {{"Speed", "2", {{"Slow", "speed=slow"}, {"Fast", "speed=fast"}}}})});
    env.dialog.Add({Choose({1})});
    EXPECT_EQ(env.Check("15"), OptionsStepResult::Accepted);
    EXPECT_EQ(ReadFileBytes(env.DataPath("Files/15/res_mods/road.cfg")), c.after);
  }
}

TEST(OptionsStep, ChoiceAfterAGapTakesTheTextOfItsListedPosition) {
  // The k-th listed choice takes the replacement at position k: with position 1
  // empty, the second listed label ("C", position 2) gets position 1's text.
  OptionsEnv env;
  env.Put({.id = "12",
           .files = {{"res_mods\\c.txt", "old\r\n"}},
           .opt = OptLines("res_mods\\c.txt", {{"Q", "1", {{"A", "text-a"}, {"", "text-1"}, {"C", "text-c"}}}})});
  env.dialog.Add({Choose({1})});
  env.Check("12");
  EXPECT_EQ(ReadFileBytes(env.DataPath("Files/12/res_mods/c.txt")), "text-1\r\n");
}

// Covers a press of OK with one group still open, first when the user gives up and then when the
// user completes the answers.
TEST(OptionsStep, UnansweredGroupShowsItsCaptionAndWritesNothing) {
  OptionsEnv env;
  env.Put(TwoGroupMod("13", kConfig));
  env.Put(TwoGroupMod("14", kConfig));
  env.dialog.Add({Choose({0, -1})});  // the user then closes the dialog
  // First press leaves "Size" open; the second press answers everything.
  env.dialog.Add({Choose({0, -1}), Choose({0, 0})});

  // Mod 14 is checked first and so takes the first queued script, the one with a single press. Mod
  // 13 gets the second script.
  env.Check("14");
  EXPECT_EQ(env.prompter.informs(), std::vector<std::string>{"Please select a option: Size"});
  EXPECT_EQ(env.dialog.okResults, std::vector<bool>{false});
  // Colour had been answered, yet its line is unchanged as well: nothing is written until all
  // groups that list choices have an answer.
  EXPECT_EQ(ReadFileBytes(env.DataPath("Files/14/res_mods/cfg/settings.json")), kConfig);

  // A later press starts again from the first group.
  env.dialog.views.clear();
  // The results pile up across dialogs, so the false from mod 14 has to go before those of mod 13
  // are compared.
  env.dialog.okResults.clear();
  EXPECT_EQ(env.Check("13"), OptionsStepResult::Accepted);
  EXPECT_EQ(env.dialog.okResults, (std::vector<bool>{false, true}));
  EXPECT_EQ(ReadFileBytes(env.DataPath("Files/13/res_mods/cfg/settings.json")),
            "{\r\n\"colour\": \"red\",\r\n\"name\": \"gr\xC3\xBCn\",\r\n\"size\": 1,\r\n}\r\n");
}

// Line numbers count from 1 and kConfig has five lines, its last CRLF ending the fifth without
// starting a sixth. So "0" and "6" lie just outside the range, and "abc" and the empty text are no
// numbers at all.
TEST(OptionsStep, BadLineNumberFailsTheOkPressAndWritesNothing) {
  for (const std::string number : {"abc", "0", "6", ""}) {
    OptionsEnv env;
    // Group Q is valid and comes first. The file must still be unchanged afterwards, which shows
    // that a bad number in a later group stops the earlier group's line from being written too.
    env.Put({.id = "15",
             .files = {{"res_mods\\c.txt", kConfig}},
             .opt = OptLines("res_mods\\c.txt", {{"Q", "1", {{"A", "a"}}}, {"R", number, {{"B", "b"}}}})});
    env.dialog.Add({Choose({0, 0})});
    env.Check("15");
    EXPECT_EQ(env.dialog.okResults, std::vector<bool>{false}) << number;
    EXPECT_EQ(env.prompter.errors().size(), 1u) << number;
    EXPECT_EQ(ReadFileBytes(env.DataPath("Files/15/res_mods/c.txt")), kConfig) << number;
  }
}

// Mod 16 is run first to load a configuration text; if that text were kept, mod 17, which has none
// of its own, could show a dialog or receive mod 16's file.
TEST(OptionsStep, UnreadableConfigurationSkipsLineOptionsWithoutCarryingText) {
  OptionsEnv env;
  env.Put(TwoGroupMod("16", kConfig));
  ModSpec missing = TwoGroupMod("17", kConfig);
  missing.files = {{"res_mods\\other.txt", "o"}};  // the configuration file is not in the package
  env.Put(missing);

  env.dialog.Add({Choose({1, 1})});
  env.dialog.Add({Choose({0, 0})});
  env.Check("16");
  // A missing configuration file is not a refusal: the line options are skipped with a log line
  // and the install may go on.
  EXPECT_EQ(env.Check("17"), OptionsStepResult::Accepted);

  EXPECT_EQ(env.dialog.views.size(), 1u);  // no dialog for mod 17
  EXPECT_TRUE(env.LogHas("ERROR: Line options skipped, cannot read res_mods/cfg/settings.json"));
  // The file must not be created from the text read for mod 16.
  EXPECT_FALSE(fs::exists(env.DataPath("Files/17/res_mods/cfg/settings.json")));
}

// ---- file options -------------------------------------------------------------------------

// Three options; the default (option 1) lies in the package at res_mods\x\config.xml.
ModSpec FileOptionMod(const std::string& id, const std::string& mode) {
  // The default "1" counts from one, while dialog entries count from zero, so entry 2 is Blue. The
  // files in OPT2 carry just the last part of each option's path. Later tests edit the .opt2 by
  // index: 0 is the default, 4 and 6 are the paths of Green and Blue, 21 is the mode.
  return {.id = id,
          .files = {{"res_mods\\x\\config.xml", "red"}, {"res_mods\\x\\other.txt", "other"}},
          .opt2 = Opt2Lines("1",
                            {{"Red", "res_mods\\x\\config.xml"},
                             {"Green", "res_mods\\x\\config_green.xml"},
                             {"Blue", "res_mods\\y\\config_blue.xml"}},
                            mode),
          .opt2Files = {{"config.xml", "red"}, {"config_green.xml", "green"}, {"config_blue.xml", "blue"}}};
}

TEST(FileOptions, ThirdOptionIsPlacedAsTheModeSaysAndTheRecordFollows) {
  struct Case {
    const char* mode;
    std::map<std::string, std::string> package;  // files of Files\<id>\ afterwards
    std::vector<std::string> record;
  };
  // SAME writes the chosen content under the default option's path, so Blue's bytes end up in
  // config.xml. DIFFERENT uses the chosen option's own path and drops the default file. In both
  // modes the old entry leaves the record and the new one is added at its end, which is why
  // other.txt comes first.
  const Case cases[] = {
      {"SAME",
       {{"res_mods/x/config.xml", "blue"}, {"res_mods/x/other.txt", "other"}},
       {"res_mods\\x\\other.txt", "res_mods\\x\\config.xml"}},
      {"DIFFERENT",
       {{"res_mods/y/config_blue.xml", "blue"}, {"res_mods/x/other.txt", "other"}},
       {"res_mods\\x\\other.txt", "res_mods\\y\\config_blue.xml"}},
      {"anything else acts as SAME",
       {{"res_mods/x/config.xml", "blue"}, {"res_mods/x/other.txt", "other"}},
       {"res_mods\\x\\other.txt", "res_mods\\x\\config.xml"}},
  };
  for (const auto& c : cases) {
    OptionsEnv env;
    env.Put(FileOptionMod("40", c.mode));
    WriteFileBytes(env.GamePath("res_mods/x/config.xml"), "red");  // installed before
    WriteFileBytes(env.GamePath("res_mods/x/other.txt"), "other");
    // Marks the mod as installed; without this record its files in the game would not be taken
    // away.
    fs::copy_file(env.DataPath("INF_FILES/40.inf"), env.DataPath("INF_ACTIVE/40.inf"));
    // Green is the label of the second option. If labels were mistaken for paths during the
    // removal, this file would disappear.
    WriteFileBytes(env.GamePath("Green"), "a game file named like an option");
    env.dialog.Add({ScriptedOptionsPrompt::First(2)});
    EXPECT_EQ(env.Check("40"), OptionsStepResult::Accepted) << c.mode;

    ASSERT_EQ(env.dialog.views.size(), 1u) << c.mode;
    const auto& view = env.dialog.views[0];
    EXPECT_EQ(view.mode, OptionsDialogView::Mode::FileOptions);
    EXPECT_EQ(view.groups[0].caption, "Red");
    EXPECT_EQ(view.groups[0].items, (std::vector<std::string>{"Red", "Green", "Blue"}));
    // The default "1" in the .opt2 becomes entry 0 in the dialog.
    EXPECT_EQ(view.preselected, 0);

    std::map<std::string, std::string> package;
    for (const auto& [rel, content] : test::Tree(env.DataPath("Files/40"))) {
      // Tree also lists folders, with a trailing slash; they are left out so that the comparison
      // covers files alone.
      if (rel.back() != '/') package[rel] = content;
    }
    EXPECT_EQ(package, c.package) << c.mode;
    LineList record;
    ASSERT_TRUE(record.Load(env.DataPath("INF_FILES/40.inf")).ok());
    EXPECT_EQ(record.lines(), c.record) << c.mode;
    // The previously placed option file left the game; other files stay.
    EXPECT_FALSE(fs::exists(env.GamePath("res_mods/x/config.xml"))) << c.mode;
    EXPECT_TRUE(fs::exists(env.GamePath("res_mods/x/other.txt"))) << c.mode;
    EXPECT_TRUE(fs::exists(env.GamePath("Green"))) << c.mode;  // option names are not paths
    // The alternatives stay in OPT2.
    EXPECT_EQ(ReadFileBytes(env.DataPath("Files/OPT2/config_green.xml")), "green") << c.mode;
  }
}

TEST(FileOptions, ModWithBothFilesShowsItsFileOptions) {
  OptionsEnv env;
  ModSpec mod = FileOptionMod("41", "SAME");
  // Gives the mod a working .opt next to its .opt2, so line options would be possible if file
  // options did not come first.
  mod.files["res_mods\\cfg\\settings.json"] = kConfig;
  mod.opt = TwoGroupMod("41", kConfig).opt;
  env.Put(mod);
  env.dialog.Add({ScriptedOptionsPrompt::First(1)});
  env.Check("41");
  ASSERT_EQ(env.dialog.views.size(), 1u);
  EXPECT_EQ(env.dialog.views[0].mode, OptionsDialogView::Mode::FileOptions);
  // Entry 1 is Green, and SAME places it under the default option's path.
  EXPECT_EQ(ReadFileBytes(env.DataPath("Files/41/res_mods/x/config.xml")), "green");
  EXPECT_EQ(ReadFileBytes(env.DataPath("Files/41/res_mods/cfg/settings.json")), kConfig);
}

// Each row breaks one thing the apply needs before it touches a file. The OK press must then fail
// with a single error, and both the data and the game folder must match their snapshot.
TEST(FileOptions, FailuresBeforeAnyChangeLeaveEverythingAsItWas) {
  struct Case {
    const char* name;
    // This runs before Put, so it shapes what gets published; disk runs after Put, on the files
    // already in place.
    std::function<void(ModSpec&)> publish;      // change to the published mod
    std::function<void(OptionsEnv&)> disk;   // change to the local files afterwards
    const char* logLine;                     // expected log line start, or ""
  };
  const auto none = [](OptionsEnv&) {};
  const Case cases[] = {
      {"chosen option's file missing from OPT2", [](ModSpec& m) { m.opt2Files.erase("config_blue.xml"); }, none,
       "ERROR: Option file missing: "},
      {"default option is not a number", [](ModSpec& m) { (*m.opt2)[0] = "one"; }, none, ""},
      {"default option out of range", [](ModSpec& m) { (*m.opt2)[0] = "11"; }, none, ""},
      {"file list record missing", [](ModSpec&) {},
       [](OptionsEnv& env) { fs::remove(env.DataPath("INF_FILES/42.inf")); }, ""},
  };
  for (const auto& c : cases) {
    OptionsEnv env;
    ModSpec mod = FileOptionMod("42", "SAME");
    c.publish(mod);
    env.Put(mod);
    c.disk(env);
    WriteFileBytes(env.GamePath("res_mods/x/config.xml"), "red");
    // Taken after the row's own changes to the disk, so that those do not count as differences.
    const auto before = test::Tree(env.zone);

    env.dialog.Add({ScriptedOptionsPrompt::First(2)});
    env.Check("42");
    EXPECT_EQ(env.dialog.okResults, std::vector<bool>{false}) << c.name;
    EXPECT_EQ(env.prompter.errors().size(), 1u) << c.name;
    EXPECT_EQ(test::Tree(env.zone), before) << c.name;
    // An empty text means the row expects no particular log line; the error prompt above is
    // checked either way.
    if (*c.logLine) {
      EXPECT_TRUE(env.LogHas(c.logLine)) << c.name;
    }
  }
}

// ---- data from the server that would reach outside its folder -------------------------------

TEST(OptionsSafety, PathsLeavingTheirFolderAreRefusedAndNothingOutsideChanges) {
  struct Case {
    const char* name;
    std::function<void(OptionsEnv&, ModSpec&)> setup;
    int choice;          // entry chosen in the dialog
    bool okCloses;       // the OK press is accepted
    const char* logLine;  // expected log line start
  };
  // The climbing paths aim at places this test watches. From the package folder
  // zone/data/Files/50, three steps up give zone/outside.cfg; from the game folder zone/g/game,
  // two steps up give zone/outside.txt and three steps up lead into the temporary folder.
  const Case cases[] = {
      {".opt line 0 leaves the package",
       [](OptionsEnv&, ModSpec& m) {
         // File options win when a mod has both files, so the .opt2 has to go for the .opt to be
         // used.
         m.opt2.reset();
         m.opt = OptLines("..\\..\\..\\outside.cfg", {{"Q", "1", {{"A", "overwritten"}}}});
       },
       0, false, "ERROR: Path refused: ..\\..\\..\\outside.cfg"},
      {".opt2 chosen path leaves the game folder (DIFFERENT)",
       [](OptionsEnv&, ModSpec& m) {
         (*m.opt2)[21] = "DIFFERENT";
         (*m.opt2)[6] = "..\\..\\..\\evil.xml";
         // The source file exists in OPT2, so a failure cannot be put down to a missing option
         // file.
         m.opt2Files["evil.xml"] = "evil";
       },
       2, false, "ERROR: Path refused: ..\\..\\..\\evil.xml"},
      {".opt2 other option's path leaves the game folder",
       [](OptionsEnv&, ModSpec& m) { (*m.opt2)[4] = "..\\..\\outside.txt"; }, 2, false,
       "ERROR: Path refused: ..\\..\\outside.txt"},
      {"OPT2 name with a drive letter",
       [](OptionsEnv&, ModSpec& m) {
         (*m.opt2)[21] = "DIFFERENT";
         (*m.opt2)[6] = "res_mods\\C:evil.xml";
       },
       2, false, "ERROR: Path refused: res_mods\\C:evil.xml"},
      {"OPT2 name that is \"..\"",
       [](OptionsEnv&, ModSpec& m) { (*m.opt2)[6] = "res_mods\\.."; }, 2, false,
       "ERROR: Path refused: res_mods\\.."},
      {"game folder link leading outside",
       [](OptionsEnv& env, ModSpec&) {
         // The real folder has to make way before a link can take its name. The path
         // res_mods\x\config.xml is harmless as text and leaves the game folder just through the
         // link, so OK still closes the dialog while the file behind the link stays.
         fs::remove_all(env.game / "res_mods");
         fs::create_directories(env.tmp / "linked");
         WriteFileBytes(env.tmp / "linked" / "x" / "config.xml", "outside file");
         fs::create_directory_symlink(env.tmp / "linked", env.game / "res_mods");
       },
       2, true, "ERROR: Path refused: res_mods\\x\\config.xml"},
  };
  for (const auto& c : cases) {
    OptionsEnv env;
    WriteFileBytes(env.zone / "outside.cfg", "outside cfg");
    WriteFileBytes(env.zone / "outside.txt", "outside txt");
    WriteFileBytes(env.tmp / "outside.txt", "outside txt");
    ModSpec mod = FileOptionMod("50", "SAME");
    c.setup(env, mod);
    env.Put(mod);
    // Changes inside these two folders are allowed here, so they are left out of the snapshots;
    // everything else below the temporary folder must stay the same.
    const std::vector<fs::path> roots{env.data, env.game};
    // Taken after setup and Put, since both may write outside the two folders.
    const auto outsideBefore = test::Tree(env.tmp.path(), roots);

    env.dialog.Add({ScriptedOptionsPrompt::First(c.choice)});
    env.dialog.Add({ScriptedOptionsPrompt::First(c.choice)});
    env.Check("50");

    EXPECT_EQ(test::Tree(env.tmp.path(), roots), outsideBefore) << c.name;
    EXPECT_TRUE(env.LogHas(c.logLine)) << c.name << "\n" << ::testing::PrintToString(env.ctx.log.Lines());
    if (c.okCloses) {
      EXPECT_EQ(env.dialog.okResults.back(), true) << c.name;
    } else if (!env.dialog.okResults.empty()) {
      EXPECT_EQ(env.dialog.okResults.back(), false) << c.name;
    }
  }
}

// An option file may name any path. Options change only files of the
// mod's package below its mods\ and res_mods\ folders: any other path
// refuses the mod before anything changes. In the game they take away only
// the installed mod's own files, never another installed mod's.
TEST(OptionsSafety, OptionFilesChangeOnlyTheModsOwnFiles) {
  struct Case {
    const char* name;
    std::function<void(ModSpec&)> publish;  // mod 50, installed unless the row says otherwise
    bool installed;
    int choice;                     // entry chosen in the dialog
    bool refused;                   // the options step refuses the mod
    std::vector<std::string> gone;  // game files the options take away ('/' separated)
  };
  // The inner function runs after this one has returned, so it keeps its own copy of the path; a
  // reference would dangle.
  const auto lineOptionsOn = [](const std::string& configPath) {
    return [configPath](ModSpec& m) {
      m.opt2.reset();
      m.opt = OptLines(configPath, {{"Q", "1", {{"A", "overwritten"}}}});
    };
  };
  // Several refused rows put the bad path in an option that is not chosen, so one such path is
  // enough to refuse the mod. Paths to another mod's file below res_mods are accepted, but that
  // file stays in the game because mod 9 is installed with it; just config.xml goes.
  const Case cases[] = {
      {".opt2 chosen path is the game executable",
       [](ModSpec& m) {
         (*m.opt2)[21] = "DIFFERENT";
         (*m.opt2)[6] = "WorldOfTanks.exe";
         m.opt2Files["WorldOfTanks.exe"] = "server content";
       },
       true,
       2,
       true,
       {}},
      {".opt2 path names the log file", [](ModSpec& m) { (*m.opt2)[4] = "python.log"; }, true, 0, true, {}},
      {".opt2 path outside mods and res_mods",
       [](ModSpec& m) { (*m.opt2)[4] = "res\\packages\\gui.pkg"; },
       true,
       0,
       true,
       {}},
      {".opt2 path that is res_mods itself", [](ModSpec& m) { (*m.opt2)[4] = "res_mods"; }, true, 0, true, {}},
      {".opt line 0 is the game executable", lineOptionsOn("WorldOfTanks.exe"), true, 0, true, {}},
      {".opt line 0 is the log file", lineOptionsOn("python.log"), true, 0, true, {}},
      {".opt2 path names another installed mod's file",
       [](ModSpec& m) { (*m.opt2)[4] = "res_mods\\z\\nine.txt"; },
       true,
       0,
       false,
       {"res_mods/x/config.xml"}},
      {".opt2 path names a file another installed mod ships too",
       [](ModSpec& m) {
         // Now the records of both mods list the file, and mod 9's claim still keeps it in the
         // game.
         m.files["res_mods\\z\\nine.txt"] = "nine";
         (*m.opt2)[4] = "res_mods\\z\\nine.txt";
       },
       true,
       0,
       false,
       {"res_mods/x/config.xml"}},
      {"mod not installed", [](ModSpec&) {}, false, 2, false, {}},
  };
  for (const auto& c : cases) {
    OptionsEnv env;
    ModSpec mod = FileOptionMod("50", "SAME");
    c.publish(mod);
    env.Put(mod);
    // Mod 9 is installed with its own file; the game has its own files.
    env.Put({.id = "9", .files = {{"res_mods\\z\\nine.txt", "nine"}}});
    fs::copy_file(env.DataPath("INF_FILES/9.inf"), env.DataPath("INF_ACTIVE/9.inf"));
    for (const char* f : {"res_mods/z/nine.txt", "res_mods/x/config.xml", "res_mods/x/other.txt", "WorldOfTanks.exe",
                          "python.log", "res/packages/gui.pkg"}) {
      // Each file contains its own name, so the tree comparison notices a swapped or overwritten
      // file as well as a missing one.
      WriteFileBytes(env.GamePath(f), std::string("game file ") + f);
    }
    if (c.installed) fs::copy_file(env.DataPath("INF_FILES/50.inf"), env.DataPath("INF_ACTIVE/50.inf"));
    const auto dataBefore = test::Tree(env.data);
    auto expectedGame = test::Tree(env.game);
    // Only the file's entry is dropped. The entry of its folder stays, since res_mods/x still
    // holds other.txt. The key must match the tree's spelling, as erasing an unknown key does
    // nothing.
    for (const auto& f : c.gone) expectedGame.erase(f);

    env.dialog.Add({ScriptedOptionsPrompt::First(c.choice)});
    const OptionsStepResult result = env.Check("50");

    EXPECT_EQ(test::Tree(env.game), expectedGame) << c.name;
    if (c.refused) {
      EXPECT_EQ(result, OptionsStepResult::Refused) << c.name;
      EXPECT_TRUE(env.dialog.views.empty()) << c.name;
      EXPECT_EQ(test::Tree(env.data), dataBefore) << c.name;
      // ASSERT rather than EXPECT, because the next checks read the first error and would go past
      // the end of an empty list.
      ASSERT_EQ(env.prompter.errors().size(), 1u) << c.name;
      EXPECT_NE(env.prompter.errors()[0].find("The options of mod 50 are refused: "), std::string::npos)
          << env.prompter.errors()[0];
      EXPECT_NE(env.prompter.errors()[0].find("not a file below the mod's mods\\ or res_mods\\ folder"),
                std::string::npos)
          << env.prompter.errors()[0];
    } else {
      EXPECT_EQ(result, OptionsStepResult::Accepted) << c.name;
      EXPECT_EQ(env.dialog.okResults, std::vector<bool>{true}) << c.name;
    }
  }
}

// Called on their own, the apply steps keep to the same rule.
TEST(OptionsSafety, ApplyingRefusesPathsOutsideThePackageFolders) {
  // Calls the two apply functions directly, without RunOptionsStep, so its refusal ahead of the
  // dialog cannot be what stops the bad paths.
  OptionsEnv env;
  env.Put(FileOptionMod("51", "DIFFERENT"));
  fs::copy_file(env.DataPath("INF_FILES/51.inf"), env.DataPath("INF_ACTIVE/51.inf"));
  WriteFileBytes(env.GamePath("WorldOfTanks.exe"), "game");
  WriteFileBytes(env.GamePath("res_mods/x/config.xml"), "red");
  // With this file in OPT2 and the mod recorded as installed, the path itself is the reason left
  // for the second call to fail.
  WriteFileBytes(env.DataPath("Files/OPT2/WorldOfTanks.exe"), "server content");
  const auto before = test::Tree(env.zone);

  LineOptionFile opt{LineList(OptLines("WorldOfTanks.exe", {{"Q", "1", {{"A", "overwritten"}}}}))};
  EXPECT_FALSE(ApplyLineOptions(env.ctx, "51", opt, LineList(std::vector<std::string>{"game"}), Choose({0})));
  FileOptionFile opt2{
      LineList(Opt2Lines("1", {{"Red", "res_mods\\x\\config.xml"}, {"Exe", "WorldOfTanks.exe"}}, "DIFFERENT"))};
  // Choice 1 is the second option, Exe, whose path lies in the game folder but not below mods or
  // res_mods.
  EXPECT_FALSE(ApplyFileOptions(env.ctx, "51", opt2, 1, env.game));
  EXPECT_EQ(test::Tree(env.zone), before);
  // One error from each of the two calls.
  EXPECT_EQ(env.prompter.errors().size(), 2u);
}

}  // namespace
}  // namespace pallax
