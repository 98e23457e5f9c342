/*
 * Checks how the settings file is written, walked and loaded, comparing bytes on disk, the filled
 * model, the context state and the recorded side effects. WriteSettings lays a model out as lines
 * and saves them, ReadSettings walks the lines already held in the state, and
 * LoadSettingsAtStartup gets those lines from disk, restoring defaults where it must, before the
 * same walk. So the walk tests put lines into the state first, while the start-up tests prepare
 * the path on disk. Table-driven tests reset whatever one case could pass on to the next.
 */
#include "startup/settings_file.h"

#include <functional>

#include "startup_test_support.h"

namespace pallax::test {
namespace {

// These are 36 lines: 14 for the first five keys with their values and blank lines, 20 for the ten
// Clean keys and 2 for the language. There are no geometry or font keys, so reading this file
// leaves those parts of a model at their design values.
const std::string kDefaultFileBytes =
    "Game PATH\r\n"
    "C:\\Games\\World_of_Tanks\r\n"
    "\r\n"
    "Log by Startup?\r\n"
    "no\r\n"
    "\r\n"
    "PreLoad Mods?\r\n"
    "yes\r\n"
    "\r\n"
    "ProLog?\r\n"
    "no\r\n"
    "\r\n"
    "PreLoad Pictures?\r\n"
    "no\r\n"
    "CleanMODS\r\n"
    "yes\r\n"
    "CleanRES_MODS\r\n"
    "yes\r\n"
    "CleanXVMLog\r\n"
    "yes\r\n"
    "CleanPythonLog\r\n"
    "yes\r\n"
    "CleanPallaxDLContent\r\n"
    "no\r\n"
    "CleanWOTCache\r\n"
    "yes\r\n"
    "CleanScreenshots\r\n"
    "no\r\n"
    "CleanReplays\r\n"
    "no\r\n"
    "CleanPictures\r\n"
    "no\r\n"
    "CleanPallaxConfigs\r\n"
    "no\r\n"
    "Language\r\n"
    "English\r\n";

// The 75-line file of FullModel(), Windows-1252 ("\xD6" is Ö, "\xE7" is ç).
const std::string kFullFileBytes =
    "Game PATH\r\n"
    "D:\\Games\\WoT \xD6\r\n"
    "\r\n"
    "Log by Startup?\r\n"
    "no\r\n"
    "\r\n"
    "PreLoad Mods?\r\n"
    "yes\r\n"
    "\r\n"
    "ProLog?\r\n"
    "yes\r\n"
    "\r\n"
    "PreLoad Pictures?\r\n"
    "yes\r\n"
    "\r\n"
    "Log Pos\r\n"
    "10\r\n"
    "20\r\n"
    "\r\n"
    "Main Pos\r\n"
    "-8\r\n"
    "-8\r\n"
    "\r\n"
    "Log size\r\n"
    "640\r\n"
    "480\r\n"
    "\r\n"
    "XVMSETTING Pos\r\n"
    "300\r\n"
    "200\r\n"
    "\r\n"
    "XVMSETTING size\r\n"
    "900\r\n"
    "700\r\n"
    "\r\n"
    "Main size\r\n"
    "1936\r\n"
    "1056\r\n"
    "\r\n"
    "XVM FONT zoom\r\n"
    "11\r\n"
    "yes\r\n"
    "CleanMODS\r\n"
    "no\r\n"
    "CleanRES_MODS\r\n"
    "yes\r\n"
    "CleanXVMLog\r\n"
    "yes\r\n"
    "CleanPythonLog\r\n"
    "yes\r\n"
    "CleanPallaxDLContent\r\n"
    "no\r\n"
    "CleanWOTCache\r\n"
    "yes\r\n"
    "CleanScreenshots\r\n"
    "no\r\n"
    "CleanReplays\r\n"
    "yes\r\n"
    "CleanPictures\r\n"
    "yes\r\n"
    "CleanPallaxConfigs\r\n"
    "no\r\n"
    "Language\r\n"
    "Fran\xE7"
    "ais\r\n"
    "\r\n"
    "FontSettings\r\n"
    "Tahoma\r\n"
    "10\r\n"
    "-16777208\r\n"
    "Segoe UI\r\n"
    "9\r\n"
    "255\r\n"
    "\r\n"
    "\r\n"
    "\r\n";

// Saving this model gives kFullFileBytes only when the state also marks the description font as
// default. The cleaning flags not set here keep their initial values, so the expected bytes depend
// on those too, for example "yes" for "CleanRES_MODS".
SettingsModel FullModel() {
  SettingsModel m;
  m.gameDirField = "D:\\Games\\WoT \xC3\x96";  // UTF-8 in memory
  m.logByStartup = false;
  m.preloadMods = true;
  m.proLog = true;
  m.preloadPictures = true;
  m.logWindow.pos = WindowPos{10, 20};
  m.logWindow.size = WindowSize{640, 480};
  // Negative positions are legal and must survive saving and reading, sign included.
  m.mainWindow.pos = WindowPos{-8, -8};
  m.mainWindow.size = WindowSize{1936, 1056};
  m.xvmWindow.pos = WindowPos{300, 200};
  m.xvmWindow.size = WindowSize{900, 700};
  m.xvmFontSize = 11;
  m.cleaning.mods = false;
  m.cleaning.replays = true;
  m.cleaning.pictures = true;
  // The last literal is split because a hex escape swallows every hex digit after it, and the "a"
  // of "ais" is one.
  m.language.entries = {"Deutsch", "English",
                        "Fran\xC3\xA7"
                        "ais"};
  // A zero-based index into the entries, so 2 picks the third one, and its text is what the file
  // stores.
  m.language.selected = 2;
  m.categoryFont = FontGroup{"Tahoma", 10, -16777208};
  m.modListFont = FontGroup{"Segoe UI", 9, 255};
  // The round-trip test leaves that flag alone and expects this group back from the file with all
  // three parts.
  m.descriptionFont = FontGroup{"Arial", 12, 0};  // stored empty: its default flag is set below
  return m;
}

// Each test gets a new fixture object, so model and hooks start fresh per test, but they
// accumulate over several calls inside one test.
class SettingsFileTest : public StartupTest {
 protected:
  // Puts the lines straight into the state without touching the disk, so Read() can follow at
  // once.
  void SetSettings(const std::vector<std::string>& lines) { ctx.state.SettingsLines = LineList(lines); }
  // The names go to disk as raw bytes, so callers pass Windows-1252 text such as "\xE7", while the
  // entries read from it are expected in UTF-8.
  void WriteLangcat(const std::vector<std::string>& names) {
    WriteFileBytes(ctx.state.DataDir / "Language" / "Langcat.txt", Lines(names));
  }
  // A failed result does not mean an untouched model: values met before the bad line stay applied.
  Result<SettingsReadEnd> Read() { return ReadSettings(ctx, model, hooks); }

  SettingsModel model;
  RecordingSettingsHooks hooks;
};

// Writing the defaults must also leave the same lines and their encoding in the state, not only on
// disk.
TEST_F(SettingsFileTest, DefaultFileIsWrittenByteForByte) {
  ASSERT_TRUE(WriteDefaultSettings(ctx).ok());
  EXPECT_EQ(ReadFileBytes(ctx.state.SettingsPath), kDefaultFileBytes);
  EXPECT_EQ(ctx.state.SettingsLines.size(), 36u);
  EXPECT_EQ(ctx.state.SettingsLines.encoding(), TextEncoding::Ansi1252);
}

TEST_F(SettingsFileTest, WriterProducesTheSeventyFiveLineLayout) {
  const SettingsModel m = FullModel();
  // The flag lives in the state and not in the model. With it set, the last three lines of the
  // file are empty although the model names Arial, 12 and 0.
  ctx.state.DescriptionFontDefault = true;
  ASSERT_TRUE(WriteSettings(ctx, m, hooks).ok());

  EXPECT_EQ(ReadFileBytes(ctx.state.SettingsPath), kFullFileBytes);
  EXPECT_EQ(ctx.state.SettingsLines.size(), 75u);
  // Saving also takes over the game folder from the model's text field and asks for one scan.
  EXPECT_EQ(ctx.state.GameDir, fs::path(m.gameDirField));
  EXPECT_EQ(hooks.scans, 1);
}

// Works on the built lines alone, without a file. Unset geometry is stored as its design value,
// whereas unset font parts are stored as empty lines.
TEST_F(SettingsFileTest, WriterStoresDesignGeometryAndEmptyFontPartsWhenNothingSetThem) {
  SettingsModel m;
  m.logWindow.designPos = {5, 6};
  m.logWindow.designSize = {700, 500};
  m.modListFont.name = "Verdana";  // size and colour keep their design values
  const auto lines = BuildSettingsLines(m, ctx.state);
  ASSERT_EQ(lines.size(), 75u);
  // Index 15 holds the key and 16 and 17 its two values; the end iterator at 18 is exclusive.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 15, lines.begin() + 18),
            (std::vector<std::string>{"Log Pos", "5", "6"}));
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 23, lines.begin() + 26),
            (std::vector<std::string>{"Log size", "700", "500"}));
  // Nine lines follow "FontSettings", three per group in the order name, size, colour. The groups
  // start at 66, 69 and 72, so a lone mod list name lands at 69.
  EXPECT_EQ(std::vector<std::string>(lines.begin() + 66, lines.end()),
            (std::vector<std::string>{"", "", "", "Verdana", "", "", "", "", ""}));
  EXPECT_EQ(lines[63], "English");  // the language choice's design entry
}

TEST_F(SettingsFileTest, SavedFileReadsBackToTheSameModelAndSavesIdentically) {
  const fs::path game = tmp.path() / "game";
  // The folder has to exist. Otherwise the walk would end at "Game PATH", the first key, and
  // nothing after it would be read back.
  fs::create_directories(game);
  SettingsModel m = FullModel();
  m.gameDirField = game.string();
  // The settings file keeps only the chosen language's name, so the list of entries has to come
  // from this catalogue on reading. Without it the choice would stay at "English".
  WriteLangcat({"Deutsch", "English",
                "Fran\xE7"
                "ais"});

  ASSERT_TRUE(WriteSettings(ctx, m, hooks).ok());
  const std::string first = ReadFileBytes(ctx.state.SettingsPath);
  // Saving twice must give the same bytes, which shows that the first save changed nothing the
  // second one depends on.
  ASSERT_TRUE(WriteSettings(ctx, m, hooks).ok());
  EXPECT_EQ(ReadFileBytes(ctx.state.SettingsPath), first);

  // A fresh start reads the file and saves it again unchanged.
  AppContext fresh;
  RecordingPrompter fresh_prompter;
  fresh.prompter = &fresh_prompter;
  // Only the two paths are shared with the first context; the rest has to come from the files.
  fresh.state.DataDir = ctx.state.DataDir;
  fresh.state.SettingsPath = ctx.state.SettingsPath;
  SettingsModel reread;
  ASSERT_TRUE(LoadSettingsAtStartup(fresh, reread, hooks));
  EXPECT_EQ(reread.gameDirField, m.gameDirField);
  EXPECT_EQ(reread.logWindow.Pos(), m.logWindow.Pos());
  EXPECT_EQ(reread.mainWindow.Size(), m.mainWindow.Size());
  EXPECT_EQ(reread.xvmWindow.Pos(), m.xvmWindow.Pos());
  EXPECT_EQ(reread.xvmFontSize, 11);
  EXPECT_EQ(reread.cleaning, m.cleaning);
  EXPECT_EQ(reread.language.Text(), m.language.Text());
  EXPECT_EQ(reread.categoryFont, m.categoryFont);
  EXPECT_EQ(reread.modListFont, m.modListFont);
  EXPECT_TRUE(fresh.state.ExtendedLog);
  // Any language other than English and the empty value marks the language as pending.
  EXPECT_TRUE(fresh.state.LanguagePending);
  EXPECT_TRUE(fresh_prompter.errors().empty());

  EXPECT_EQ(reread.descriptionFont, m.descriptionFont);

  // Writes from the reread model and the new state, so a value lost in either would show up as a
  // difference in the bytes.
  ASSERT_TRUE(WriteSettings(fresh, reread, hooks).ok());
  EXPECT_EQ(ReadFileBytes(ctx.state.SettingsPath), first);
}

// The encoding found on reading is kept in the state and decides how the next save encodes the
// text. A file with the mark stays UTF-8, while the defaults use Windows-1252.
TEST_F(SettingsFileTest, FileReadWithByteOrderMarkIsWrittenBackWithIt) {
  const fs::path game = tmp.path() / "game";
  fs::create_directories(game);
  const std::string bom = "\xEF\xBB\xBF";
  // Here the name is UTF-8, while the catalogue below holds it in Windows-1252. Both must decode
  // to the same text in memory, or the name would not be found in the list.
  WriteFileBytes(ctx.state.SettingsPath, bom + Lines({"Game PATH", game.string(), "", "Language",
                                                 "Fran\xC3\xA7"
                                                 "ais"}));
  WriteLangcat(
      {"Fran\xE7"
       "ais"});
  ASSERT_TRUE(LoadSettingsAtStartup(ctx, model, hooks));
  ASSERT_EQ(model.language.Text(),
            "Fran\xC3\xA7"
            "ais");

  ASSERT_TRUE(WriteSettings(ctx, model, hooks).ok());
  const std::string bytes = ReadFileBytes(ctx.state.SettingsPath);
  ASSERT_EQ(bytes.substr(0, 3), bom);
  EXPECT_NE(bytes.find("Language\r\nFran\xC3\xA7"
                       "ais\r\n"),
            std::string::npos);
  // After the three bytes of the mark the file equals the built lines as they are in memory,
  // because UTF-8 text needs no conversion.
  EXPECT_EQ(bytes.substr(3), Lines(BuildSettingsLines(model, ctx.state)));
}

// One case of the key walk: the file's lines and what must hold afterwards.
struct KeyCase {
  const char* name;
  std::vector<std::string> lines;
  // Gets the model, context and ui of its own case, so it can also check that something did not
  // happen.
  std::function<void(const SettingsModel&, const AppContext&, const RecordingUi&)> check;
};

// The walk looks at one line after another and applies a key as soon as it meets it, so the order
// in the file decides the outcome.
TEST_F(SettingsFileTest, KeysAreAppliedAsTheWalkMeetsThem) {
  const std::vector<KeyCase> cases = {
      {"a key that occurs twice: the later one wins",
       {"Log Pos", "1", "2", "Log Pos", "30", "40", "Main size", "800", "600", "Main size", "1000", "700"},
       [](const SettingsModel& m, const AppContext&, const RecordingUi&) {
         EXPECT_EQ(m.logWindow.pos, (WindowPos{30, 40}));
         EXPECT_EQ(m.mainWindow.size, (WindowSize{1000, 700}));
       }},
      {"\"No\" with a capital N keeps the log window",
       {"Log by Startup?", "No"},
       [](const SettingsModel& m, const AppContext&, const RecordingUi& ui) {
         // Flag values are compared exactly, so "No" is not a "no" and counts as yes.
         EXPECT_EQ(ui.Count("log:hidden"), 0);
         EXPECT_TRUE(m.logByStartup);
       }},
      {"\"no\" closes the log window",
       {"Log by Startup?", "no"},
       [](const SettingsModel& m, const AppContext&, const RecordingUi& ui) {
         EXPECT_EQ(ui.Count("log:hidden"), 1);
         EXPECT_FALSE(m.logByStartup);
       }},
      {"\"ProLog?\" with an empty value turns the extended log on",
       {"ProLog?", ""},
       [](const SettingsModel& m, const AppContext& c, const RecordingUi&) {
         // An empty value is not "no" either. The setting has to arrive in three places: the
         // model, the state and the log itself.
         EXPECT_TRUE(m.proLog);
         EXPECT_TRUE(c.state.ExtendedLog);
         EXPECT_TRUE(c.log.Extended());
       }},
      {"flags: only exactly \"no\" clears",
       {"PreLoad Mods?", "no", "PreLoad Pictures?", "NO", "CleanMODS", "no", "CleanReplays", "x", "CleanPictures", "",
        "CleanScreenshots", "No", "CleanPallaxConfigs", "no "},
       [](const SettingsModel& m, const AppContext&, const RecordingUi&) {
         // Only the two exact "no" values clear their flags. The other five flags start out false,
         // so finding them true shows that "NO", "x", the empty line, "No" and "no " were each
         // applied as yes.
         EXPECT_FALSE(m.preloadMods);
         EXPECT_TRUE(m.preloadPictures);
         EXPECT_FALSE(m.cleaning.mods);
         EXPECT_TRUE(m.cleaning.replays);
         EXPECT_TRUE(m.cleaning.pictures);
         EXPECT_TRUE(m.cleaning.screenshots);
         EXPECT_TRUE(m.cleaning.pallaxConfigs);
       }},
      {"keys are compared as whole lines with letter case",
       {"prolog?", "yes", "ProLog? ", "yes", " CleanMODS", "no", "log pos", "1", "2"},
       [](const SettingsModel& m, const AppContext& c, const RecordingUi&) {
         EXPECT_FALSE(c.state.ExtendedLog);
         // The design value is true, so a leading blank before "CleanMODS" must keep the following
         // "no" from being applied.
         EXPECT_TRUE(m.cleaning.mods);
         EXPECT_FALSE(m.logWindow.pos.has_value());
       }},
      {"value lines are examined as keys too",
       {"CleanMODS", "CleanReplays", "no"},
       [](const SettingsModel& m, const AppContext&, const RecordingUi&) {
         EXPECT_TRUE(m.cleaning.mods);      // value "CleanReplays" is not "no"
         EXPECT_FALSE(m.cleaning.replays);  // and is itself a key with value "no"
       }},
      {"\"FontSettings\" with nine empty lines keeps the design fonts",
       {"FontSettings", "", "", "", "", "", "", "", "", ""},
       [](const SettingsModel& m, const AppContext&, const RecordingUi&) {
         // An empty font line means that no value is stored, so it is skipped and not parsed as a
         // number. An empty position line, by contrast, is an error.
         EXPECT_EQ(m.categoryFont, FontGroup{});
         EXPECT_EQ(m.modListFont, FontGroup{});
         EXPECT_EQ(m.descriptionFont, FontGroup{});
       }},
      {"\"FontSettings\" applies each non-empty line",
       {"FontSettings", "Tahoma", "", "-16777208", "", "12", "", "Arial", "9", "65280"},
       [](const SettingsModel& m, const AppContext&, const RecordingUi&) {
         // The nine lines fall into threes: "Tahoma", "", "-16777208" is the first group, "",
         // "12", "" the second and "Arial", "9", "65280" the third. An empty line leaves just its
         // own part unset.
         EXPECT_EQ(m.categoryFont, (FontGroup{"Tahoma", std::nullopt, -16777208}));
         EXPECT_EQ(m.modListFont, (FontGroup{std::nullopt, 12, std::nullopt}));
         EXPECT_EQ(m.descriptionFont, (FontGroup{"Arial", 9, 65280}));
       }},
      {"\"XVM FONT zoom\" sets XvmFontZoom and the first group's size",
       {"XVM FONT zoom", "14"},
       [](const SettingsModel& m, const AppContext& c, const RecordingUi&) {
         EXPECT_EQ(c.state.XvmFontZoom, 14);
         EXPECT_EQ(m.xvmFontSize, 14);
       }},
      {"geometry of all three windows",
       {"XVMSETTING Pos", "-5", "+7", "XVMSETTING size", "300", "200", "Log size", "1", "2", "Main Pos", "0", "0"},
       [](const SettingsModel& m, const AppContext&, const RecordingUi&) {
         // A leading plus sign is accepted, so "+7" is stored as 7.
         EXPECT_EQ(m.xvmWindow.pos, (WindowPos{-5, 7}));
         EXPECT_EQ(m.xvmWindow.size, (WindowSize{300, 200}));
         EXPECT_EQ(m.logWindow.size, (WindowSize{1, 2}));
         // Position and size are independent keys; giving the size alone leaves the position
         // unset, and the design position still stands in for it.
         EXPECT_FALSE(m.logWindow.pos.has_value());
         EXPECT_EQ(m.mainWindow.pos, (WindowPos{0, 0}));
       }},
      {"the pictures flag without key (line 41 of a saved file) is passed over",
       {"XVM FONT zoom", "9", "no", "CleanMODS", "yes"},
       [](const SettingsModel& m, const AppContext&, const RecordingUi&) {
         // The writer puts the pictures flag a second time after the zoom number, at index 41
         // counted from zero. It matches no key, so the walk just moves on to "CleanMODS".
         EXPECT_FALSE(m.preloadPictures);  // design value, untouched
         EXPECT_TRUE(m.cleaning.mods);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case has its own context, ui, prompter and model, so nothing set by one case can make a
    // later one pass.
    AppContext local;
    RecordingUi local_ui;
    RecordingPrompter local_prompter;
    local.ui = &local_ui;
    local.prompter = &local_prompter;
    local.state.DataDir = ctx.state.DataDir;
    local.state.SettingsLines = LineList(c.lines);
    SettingsModel m;
    auto r = ReadSettings(local, m, hooks);
    // The result must be checked before it is dereferenced below; on failure this leaves the whole
    // test and the remaining cases do not run.
    ASSERT_TRUE(r.ok()) << r.error().message;
    EXPECT_EQ(*r, SettingsReadEnd::Completed);
    c.check(m, local, local_ui);
    EXPECT_TRUE(local_prompter.informs().empty());
  }
}

// The hook is called each time the key is met, not once with the final value, so two keys give two
// calls in file order.
TEST_F(SettingsFileTest, XvmFontZoomReachesTheXvmWindowHook) {
  SetSettings({"XVM FONT zoom", "12", "XVM FONT zoom", "13"});
  ASSERT_TRUE(Read().ok());
  EXPECT_EQ(hooks.zooms, (std::vector<int>{12, 13}));
}

struct LanguageCase {
  const char* name;
  std::optional<std::vector<std::string>> catalogue;  // nullopt: no Langcat.txt
  std::string value;
  // The flag is given a start value so that a case can tell "left as it was" from "set" or
  // "cleared".
  bool pendingBefore;
  bool pendingAfter;
  std::vector<std::string> entries;
  // A zero-based index into the entries, or -1 when the list was loaded but the value was not
  // found in the part that is searched.
  int selected;
};

// The catalogue replaces the entries even when the value is not in it, and the language is still
// marked as pending. English and the empty value leave the entries alone.
TEST_F(SettingsFileTest, LanguageKeyFillsTheChoiceFromTheLocalCatalogue) {
  // "Klingon" is the eleventh entry, index 10, and so the first one outside the ten that are
  // searched. All twelve must still appear in the list.
  const std::vector<std::string> twelve = {"A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "Klingon", "L"};
  const std::vector<LanguageCase> cases = {
      {"English changes nothing",
       std::vector<std::string>{"Deutsch", "English"},
       "English",
       true,
       true,
       {"English"},
       0},
      {"empty clears the pending language", std::vector<std::string>{"Deutsch"}, "", true, false, {"English"}, 0},
      {"found among the first ten",
       std::vector<std::string>{"English", "Deutsch", "Polski"},
       "Polski",
       false,
       true,
       {"English", "Deutsch", "Polski"},
       2},
      {"the first of equal entries",
       std::vector<std::string>{"Deutsch", "Polski", "Polski"},
       "Polski",
       false,
       true,
       {"Deutsch", "Polski", "Polski"},
       1},
      {"beyond the first ten is not selected", twelve, "Klingon", false, true, twelve, -1},
      {"short catalogue without the value",
       std::vector<std::string>{"Deutsch"},
       "Polski",
       false,
       true,
       {"Deutsch"},
       -1},
      {"letter case counts", std::vector<std::string>{"polski"}, "Polski", false, true, {"polski"}, -1},
      {"missing catalogue keeps the choice", std::nullopt, "Polski", false, true, {"English"}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::error_code ec;
    // Removes the catalogue of the case before, so that the case without one really finds none.
    // The error code overload keeps a failure from throwing.
    fs::remove_all(ctx.state.DataDir / "Language", ec);
    if (c.catalogue) WriteLangcat(*c.catalogue);
    ctx.state.LanguagePending = c.pendingBefore;
    // A new model starts with "English" as its only entry, which is what the cases that keep the
    // choice compare against.
    SettingsModel m;
    SetSettings({"Language", c.value});
    auto r = ReadSettings(ctx, m, hooks);
    ASSERT_TRUE(r.ok());
    EXPECT_EQ(ctx.state.LanguagePending, c.pendingAfter);
    EXPECT_EQ(m.language.entries, c.entries);
    EXPECT_EQ(m.language.selected, c.selected);
  }
  // A missing catalogue is not reported to the user either.
  EXPECT_TRUE(prompter.informs().empty());
}

// A missing value after "Language" is handled unlike one after other keys: it shows a message and
// the walk still counts as completed, where "ProLog?" as the last line gives
// kSettingsValueMissing.
TEST_F(SettingsFileTest, LanguageAsLastLineShowsTheLoadErrorAndTheWalkGoesOn) {
  SetSettings({"CleanMODS", "no", "CleanReplays", "yes", "Language"});
  auto r = Read();
  ASSERT_TRUE(r.ok());
  EXPECT_EQ(*r, SettingsReadEnd::Completed);
  EXPECT_EQ(prompter.informs(), (std::vector<std::string>{"ERROR: Exception Language Load"}));
  EXPECT_FALSE(model.cleaning.mods);
  EXPECT_TRUE(model.cleaning.replays);
  EXPECT_FALSE(ctx.state.LanguagePending);
  EXPECT_EQ(model.language.Text(), "English");
}

struct ErrorCase {
  const char* name;
  std::vector<std::string> lines;
  int code;
  std::string message;
  // May be null when only the code and the message matter.
  std::function<void(const SettingsModel&, const AppContext&)> check;
};

// Nothing is rolled back on an error: lines before the bad one keep their effect, and lines after
// it have none.
TEST_F(SettingsFileTest, BadValueStopsTheWalkWithWhatCameBeforeApplied) {
  const std::vector<ErrorCase> cases = {
      {"non-integer size",
       {"CleanMODS", "no", "Main size", "800", "6OO", "CleanReplays", "yes"},
       kSettingsNotInteger,
       "'6OO' is not a valid integer value",
       [](const SettingsModel& m, const AppContext&) {
         EXPECT_FALSE(m.cleaning.mods);
         // The width is stored before the height is parsed. So "800" is kept, and the height,
         // whose text holds letters O instead of zeros, falls back to the design height.
         EXPECT_EQ(m.mainWindow.size, (WindowSize{800, m.mainWindow.designSize.height}));
         EXPECT_FALSE(m.cleaning.replays);
       }},
      {"integer with blanks",
       {"Log Pos", " 5", "6"},
       kSettingsNotInteger,
       "' 5' is not a valid integer value",
       [](const SettingsModel& m, const AppContext&) { EXPECT_FALSE(m.logWindow.pos.has_value()); }},
      {"zoom that is not an integer changes nothing",
       {"XVM FONT zoom", "big"},
       kSettingsNotInteger,
       "'big' is not a valid integer value",
       [](const SettingsModel& m, const AppContext& c) {
         // The number is parsed before anything is assigned, so neither the state nor the model
         // changes.
         EXPECT_EQ(c.state.XvmFontZoom, 0);
         EXPECT_EQ(m.xvmFontSize, SettingsModel{}.xvmFontSize);
       }},
      {"empty position line", {"Log Pos", "", "6"}, kSettingsNotInteger, "'' is not a valid integer value", nullptr},
      {"integer beyond the range",
       {"Log size", "99999999999", "6"},
       kSettingsNotInteger,
       "'99999999999' is not a valid integer value",
       nullptr},
      {"font size not an integer keeps the lines before it",
       {"FontSettings", "Tahoma", "ten", "255", "Arial", "9", "1", "", "", ""},
       kSettingsNotInteger,
       "'ten' is not a valid integer value",
       [](const SettingsModel& m, const AppContext&) {
         // "Tahoma" was stored before "ten" failed, and the valid "255" after it is no longer
         // reached.
         EXPECT_EQ(m.categoryFont, (FontGroup{"Tahoma", std::nullopt, std::nullopt}));
         EXPECT_EQ(m.modListFont, FontGroup{});
       }},
      {"flag key on the last line",
       {"CleanMODS", "no", "ProLog?"},
       kSettingsValueMissing,
       "List index out of bounds (3)",
       [](const SettingsModel& m, const AppContext& c) {
         // The index in the message is the zero-based line that was wanted: the key is at 2 of
         // three lines, so its value would be at 3. A missing value does not turn the log on,
         // though an empty one does.
         EXPECT_FALSE(m.cleaning.mods);
         EXPECT_FALSE(c.state.ExtendedLog);
       }},
      {"position with only its left line",
       {"Main Pos", "12"},
       kSettingsValueMissing,
       "List index out of bounds (2)",
       [](const SettingsModel& m, const AppContext&) {
         // The left value at index 1 is applied, then the top is sought at index 2 of a two-line
         // list. The unset half takes the design top.
         EXPECT_EQ(m.mainWindow.pos, (WindowPos{12, m.mainWindow.designPos.top}));
       }},
      {"font settings cut short",
       {"FontSettings", "Tahoma", "10", "255", "Arial"},
       kSettingsValueMissing,
       "List index out of bounds (5)",
       [](const SettingsModel& m, const AppContext&) {
         // The first group is complete at indexes 1 to 3 and "Arial" is at 4; the size wanted at 5
         // does not exist, so the second group keeps its name only.
         EXPECT_EQ(m.categoryFont, (FontGroup{"Tahoma", 10, 255}));
         EXPECT_EQ(m.modListFont, (FontGroup{"Arial", std::nullopt, std::nullopt}));
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppContext local;
    local.state.SettingsLines = LineList(c.lines);
    SettingsModel m;
    auto r = ReadSettings(local, m, hooks);
    ASSERT_FALSE(r.ok());
    EXPECT_EQ(r.error().code, c.code);
    EXPECT_EQ(r.error().message, c.message);
    // Runs after the error was checked, and shows what the stopped walk left behind.
    if (c.check) c.check(m, local);
  }
}

TEST_F(SettingsFileTest, ParseSettingsIntTakesOnlyDecimalIntegers) {
  // The whole text must be one optional sign and plain decimal digits within the range of int;
  // blanks, other notations and the full-width digit at the end are refused. The lowest value is
  // written as a subtraction because 2147483648 by itself does not fit a 32-bit int.
  const std::vector<std::pair<std::string, std::optional<int>>> cases = {
      {"0", 0},
      {"42", 42},
      {"-8", -8},
      {"+7", 7},
      {"007", 7},
      {"2147483647", 2147483647},
      {"-2147483648", -2147483647 - 1},
      {"2147483648", std::nullopt},
      {"", std::nullopt},
      {"-", std::nullopt},
      {"+", std::nullopt},
      {"+-1", std::nullopt},
      {"--1", std::nullopt},
      {" 1", std::nullopt},
      {"1 ", std::nullopt},
      {"0x10", std::nullopt},
      {"$10", std::nullopt},
      {"1.5", std::nullopt},
      {"１", std::nullopt},
  };
  for (const auto& [text, expected] : cases) EXPECT_EQ(ParseSettingsInt(text), expected) << "'" << text << "'";
}

TEST_F(SettingsFileTest, FailedGameFolderCheckEndsTheWalkAtGamePath) {
  SetSettings({"CleanMODS", "no", "Game PATH", (tmp.path() / "missing").string(), "CleanReplays", "yes"});
  auto r = Read();  // the program's own CheckGameDir
  ASSERT_TRUE(r.ok());
  // A failed folder check is not an error result: the walk ends early with its own end value, so
  // callers must look at the value as well as at ok().
  EXPECT_EQ(*r, SettingsReadEnd::GameDirEnded);
  EXPECT_EQ(model.gameDirField, (tmp.path() / "missing").string());
  // The folder is taken into the state even though the check fails, and the flag below marks it as
  // invalid.
  EXPECT_EQ(ctx.state.GameDir, tmp.path() / "missing");
  EXPECT_TRUE(ctx.state.GamePathInvalid);
  EXPECT_FALSE(model.cleaning.mods);
  EXPECT_FALSE(model.cleaning.replays);  // after the key: not applied
  EXPECT_EQ(ui.Count("settings:first-page"), 1);
}

// A game folder that names the home folder, a folder above it or another
// program's folder is refused before mods and res_mods are made in it; a
// game folder (the executable, or the mods folders) or a new empty folder is
// taken and gets them.
TEST_F(SettingsFileTest, AGameFolderThatIsNotOneIsRefusedBeforeAnythingIsMadeInIt) {
  const fs::path top = tmp.path() / "top";
  const fs::path home = top / "home" / "player";
  WriteFileBytes(home / ".bashrc", "export X=1\n");
  WriteFileBytes(home / "Documents" / "letter.txt", "Dear ...");
  // HOME names the test's home folder until the test ends.
  struct HomeGuard {
    // Empty when HOME was not set at all, so that the guard can unset it again and not leave an
    // empty string behind. It holds a copy because setenv may invalidate the text getenv returned.
    std::optional<std::string> saved;
    // A destructor also runs when a failed ASSERT leaves the test early, so HOME is restored for
    // the tests that follow.
    ~HomeGuard() { saved ? setenv("HOME", saved->c_str(), 1) : unsetenv("HOME"); }
  } guard{std::getenv("HOME") ? std::optional<std::string>(std::getenv("HOME")) : std::nullopt};
  setenv("HOME", home.c_str(), 1);
  struct Case {
    const char* name;
    fs::path folder;
    std::function<void()> make;
    bool taken;
  };
  const fs::path other = tmp.path() / "other";
  // The rule about the home folder comes before the signs of a game folder: a mods folder in home
  // or a res_mods folder above it does not help, although a res_mods folder alone is enough in the
  // other folder.
  const Case cases[] = {
      {"the home folder", home, [] {}, false},
      {"the home folder with a mods folder of another game", home, [&] { fs::create_directories(home / "mods"); },
       false},
      {"a folder above the home folder", top, [&] { fs::create_directories(top / "res_mods"); }, false},
      {"a folder of another program", other, [&] { WriteFileBytes(other / "readme.txt", "x"); }, false},
      {"a new empty folder", other, [&] { fs::create_directories(other); }, true},
      {"the game's executable", other, [&] { WriteFileBytes(other / "worldoftanks.exe", "MZ"); }, true},
      {"the launcher only", other, [&] { WriteFileBytes(other / "WoTLauncher.exe", "MZ"); }, true},
      {"a res_mods folder", other, [&] { fs::create_directories(other / "res_mods" / "configs"); }, true},
      {"the game's log", other, [&] { WriteFileBytes(other / "python.log", "log"); }, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Removes what the case before made. A folder that was taken now holds mods and res_mods,
    // which would make the next case pass for the wrong reason.
    fs::remove_all(other);
    fs::remove_all(home / "mods");
    fs::remove_all(top / "res_mods");
    c.make();
    // Taken after the case has built its folder, so any difference later comes from the read
    // alone.
    const auto before = Tree(tmp.path());
    const std::size_t informed = prompter.informs().size();
    SetSettings({"Game PATH", c.folder.string(), "CleanReplays", "yes"});
    // The model is shared by the cases, and a taken folder lets the walk set this flag to true;
    // without the reset a refused case after it could not show that the key was skipped.
    model.cleaning.replays = false;
    auto r = Read();
    ASSERT_TRUE(r.ok());
    if (c.taken) {
      EXPECT_EQ(*r, SettingsReadEnd::Completed);
      // The context is shared too, and the refused cases have left this flag true, so accepting a
      // folder has to clear it.
      EXPECT_FALSE(ctx.state.GamePathInvalid);
      EXPECT_TRUE(fs::is_directory(c.folder / "mods"));
      EXPECT_TRUE(fs::is_directory(c.folder / "res_mods"));
      EXPECT_EQ(prompter.informs().size(), informed);
    } else {
      EXPECT_EQ(*r, SettingsReadEnd::GameDirEnded);
      EXPECT_TRUE(ctx.state.GamePathInvalid);
      EXPECT_FALSE(model.cleaning.replays);  // after the key: not applied
      EXPECT_EQ(Tree(tmp.path()), before);
      // Messages add up over the cases, hence the comparison with the earlier count. It is an
      // ASSERT because back() below needs at least one message.
      ASSERT_EQ(prompter.informs().size(), informed + 1);
      EXPECT_NE(prompter.informs().back().find("is not a World of Tanks folder"), std::string::npos)
          << prompter.informs().back();
    }
  }
}

TEST_F(SettingsFileTest, WriteErrorKeepsTheNewLinesAndStartsNoScan) {
  // The settings path is a folder with content: the rename over it fails.
  fs::create_directories(ctx.state.SettingsPath / "inside");
  SettingsModel m = FullModel();
  auto st = WriteSettings(ctx, m, hooks);
  EXPECT_FALSE(st.ok());
  EXPECT_EQ(hooks.scans, 0);
  // The state takes the new lines even when saving fails, so memory and disk differ afterwards.
  // The scan is started only after a successful save.
  EXPECT_EQ(ctx.state.SettingsLines.lines(), BuildSettingsLines(m, ctx.state));
  EXPECT_TRUE(fs::is_directory(ctx.state.SettingsPath / "inside"));
}

// --- Loading at start-up ---

TEST_F(SettingsFileTest, MissingFileIsCreatedFromTheDefaultsAndLogged) {
  // Presets the answer of the folder check, so the default path does not have to exist on the
  // machine running the test.
  hooks.gameDirAnswer = true;
  ASSERT_TRUE(LoadSettingsAtStartup(ctx, model, hooks));
  EXPECT_EQ(ReadFileBytes(ctx.state.SettingsPath), kDefaultFileBytes);
  // The "OK!" belongs to the same log line and is added only once the walk is through, so it
  // confirms the load as well as the created file.
  EXPECT_EQ(ctx.log.Lines(), (std::vector<std::string>{"Setting File doesnt exist. Create default...OK!"}));
  EXPECT_EQ(ui.Count("log:hidden"), 1);  // the default "Log by Startup?" is "no"
  EXPECT_EQ(hooks.checkedGameDirs, (std::vector<std::string>{"C:\\Games\\World_of_Tanks"}));
  EXPECT_EQ(model.gameDirField, "C:\\Games\\World_of_Tanks");
  EXPECT_FALSE(model.logByStartup);
  EXPECT_EQ(model.cleaning, CleaningOptions{});
  EXPECT_EQ(model.language.Text(), "English");
  EXPECT_FALSE(ctx.state.LanguagePending);
}

// The "OK!" goes to whatever line is last at that moment, not to the line that announced the
// creation. A log line written during the folder check therefore receives it.
TEST_F(SettingsFileTest, OkLandsOnTheLineAddedInBetween) {
  hooks.gameDirAnswer = true;
  hooks.logOnGameDirCheck = "INFO: checking ";
  ASSERT_TRUE(LoadSettingsAtStartup(ctx, model, hooks));
  EXPECT_EQ(ctx.log.Lines(),
            (std::vector<std::string>{"Setting File doesnt exist. Create default...", "INFO: checking OK!"}));
}

// The file is created before the folder is checked, so the defaults stay on disk for the user to
// correct although the start-up ends. The log line stays without its "OK!".
TEST_F(SettingsFileTest, FirstStartWithMissingDefaultGameFolderEndsTheStartup) {
  EXPECT_FALSE(LoadSettingsAtStartup(ctx, model, hooks));  // the program's own CheckGameDir
  EXPECT_EQ(ReadFileBytes(ctx.state.SettingsPath), kDefaultFileBytes);
  EXPECT_EQ(ctx.log.Lines(), (std::vector<std::string>{"Setting File doesnt exist. Create default..."}));
  EXPECT_EQ(prompter.informs(),
            (std::vector<std::string>{"C:\\Games\\World_of_Tanks     doesnt exist. Incorrect Game Path?"}));
  EXPECT_EQ(ui.Count("settings:first-page"), 1);
  EXPECT_EQ(ui.Count("log:hidden"), 0);  // "Log by Startup?" comes after "Game PATH"
}

TEST_F(SettingsFileTest, ExistingFileIsReadAndLogged) {
  const fs::path game = tmp.path() / "game";
  fs::create_directories(game);
  WriteFileBytes(ctx.state.SettingsPath,
             Lines({"Game PATH", game.string(), "", "Log by Startup?", "yes", "Main Pos", "3", "4"}));
  // The folder exists and no preset answer is given, so the program's own check runs and makes the
  // mods folder seen below.
  ASSERT_TRUE(LoadSettingsAtStartup(ctx, model, hooks));
  EXPECT_EQ(ctx.log.Lines(), (std::vector<std::string>{"INFO: Load settings successful"}));
  EXPECT_EQ(ctx.state.GameDir, game);
  EXPECT_TRUE(fs::is_directory(game / "mods"));  // CheckGameDir ran
  EXPECT_EQ(model.mainWindow.pos, (WindowPos{3, 4}));
  EXPECT_EQ(ui.Count("log:hidden"), 0);
}

// An empty folder can be removed and replaced by the default file, after which the load goes on as
// usual and logs its success.
TEST_F(SettingsFileTest, UnreadableFileIsRestoredFromTheDefaults) {
  fs::create_directories(ctx.state.SettingsPath);  // an (empty) folder cannot be read as the file
  hooks.gameDirAnswer = true;
  ASSERT_TRUE(LoadSettingsAtStartup(ctx, model, hooks));
  EXPECT_EQ(ctx.log.Lines(), (std::vector<std::string>{"ERROR: Loading Setting File --> Restoring now...",
                                                       "INFO: Load settings successful"}));
  EXPECT_EQ(ReadFileBytes(ctx.state.SettingsPath), kDefaultFileBytes);
  EXPECT_EQ(model.gameDirField, "C:\\Games\\World_of_Tanks");
}

TEST_F(SettingsFileTest, FailedRestoreEndsTheStartup) {
  // A folder with content is not deleted, so the default file cannot take its place.
  WriteFileBytes(ctx.state.SettingsPath / "keep.txt", "user data");
  hooks.gameDirAnswer = true;
  EXPECT_FALSE(LoadSettingsAtStartup(ctx, model, hooks));
  EXPECT_EQ(ctx.log.Lines(), (std::vector<std::string>{"ERROR: Loading Setting File --> Restoring now...",
                                                       "ERROR: Restore Setting File FAIL..."}));
  EXPECT_EQ(ReadFileBytes(ctx.state.SettingsPath / "keep.txt"), "user data");
  // The start-up ends before the walk begins, so no game folder was checked.
  EXPECT_TRUE(hooks.checkedGameDirs.empty());
}

// A file that can be read but holds a bad value is not replaced by the defaults, unlike one that
// cannot be read. The parser's message goes to an error box and nothing is logged.
TEST_F(SettingsFileTest, DamagedFileEndsTheStartupWithAnErrorBox) {
  WriteFileBytes(ctx.state.SettingsPath, Lines({"CleanMODS", "no", "Log size", "wide", "300"}));
  EXPECT_FALSE(LoadSettingsAtStartup(ctx, model, hooks));
  EXPECT_EQ(prompter.errors(), (std::vector<std::string>{"'wide' is not a valid integer value"}));
  EXPECT_TRUE(ctx.log.Lines().empty());
  EXPECT_FALSE(model.cleaning.mods);
  // The damaged file is not repaired.
  EXPECT_EQ(ReadFileBytes(ctx.state.SettingsPath), Lines({"CleanMODS", "no", "Log size", "wide", "300"}));
}

}  // namespace
}  // namespace pallax::test
