// pallax-cli admin publish end to end: a mod published to a server made by
// "admin init-server", then synced and installed by a second data folder; the
// refused inputs leave the server untouched.
#include <functional>
#include <regex>

#include "cli/admin_cli_fixture.h"
#include "platform/archive.h"
#include "remote/server_write.h"

namespace pallax::test {
namespace {

// A tiny file that starts as a JPEG picture does.
std::string Jpeg(char tag) { return std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF" + std::string(40, tag); }

// Adds a mod source, two pictures and one template for each kind of option to the admin world. The
// tests start from PublishArgs and change single arguments or files.
class AdminPublishCli : public AdminCli {
 protected:
  AdminPublishCli() {
    // The admin's mod: a res_mods folder with a script, a configuration file
    // the line options change and two alternatives for the file options.
    WriteFileBytes(mod / "0.9.20" / "scripts" / "client" / "gui" / "mods" / "mod_biggun.pyc",
                   std::string("\x03\xF3\r\n\0\0binary", 12));
    WriteFileBytes(mod / "configs" / "biggun" / "settings.json",
                   Lines({"{", "  \"sound\": true,", "  \"size\": 3", "}"}));
    // Both alternatives are real files of the mod folder, because file options whose path is
    // missing are refused.
    WriteFileBytes(mod / "configs" / "biggun" / "red.xml", Lines({"<colour>red</colour>"}));
    WriteFileBytes(mod / "configs" / "biggun" / "green.xml", Lines({"<colour>green</colour>"}));
    WriteFileBytes(pictures / "one.jpg", Jpeg('1'));
    WriteFileBytes(pictures / "two.jpg", Jpeg('2'));
    // One question on line 2 of settings.json with two answers.
    std::vector<std::string> opt{"res_mods\\configs\\biggun\\settings.json", "With sound?", "2", "yes",
                                 "  \"sound\": true,", "no", "  \"sound\": false,"};
    // Answers 3 to 6 are filled with placeholder pairs. That makes 3 leading lines (file,
    // question, line number) and 6 pairs, 3 + 12 = 15 lines, the count the publish test relies on.
    for (int j = 3; j <= 6; ++j) {
      opt.push_back("Option" + std::to_string(j));
      opt.push_back("Line of Option " + std::to_string(j));
    }
    WriteFileBytes(optFile, Lines(opt));
    // The first line, 1, picks the default: the first name and path pair, Red. Empty lines then
    // fill the list to 21, which is 1 + 10 pairs of 2.
    std::vector<std::string> opt2{"1", "Red", "res_mods\\configs\\biggun\\red.xml", "Green",
                                  "res_mods\\configs\\biggun\\green.xml"};
    while (opt2.size() < 21) opt2.push_back("");
    // The closing word has to land at index 21, after all the pairs, so it is added once the
    // padding is done.
    opt2.push_back("DIFFERENT");
    WriteFileBytes(opt2File, Lines(opt2));
  }

  // Other tests depend on the order: index 4 is the mod's name, and the last two elements are
  // --opt2 and its file. Add new options between those places.
  std::vector<std::string> PublishArgs() {
    return {"publish",   "--folder",   mod.string(),        "--name",     "Big Gun 1.2!", "--category",
            "Tools",     "--picture",  (pictures / "one.jpg").string(), "--picture", (pictures / "two.jpg").string(),
            "--uploader", "Tester",    "--link",            "https://example.org/biggun", "--opt", optFile.string(),
            "--opt2",    opt2File.string()};
  }

  // The folder has to be named res_mods or mods, or publish refuses it. These paths are set before
  // the constructor body runs, so it can already write into them.
  fs::path mod = tmp / "source" / "res_mods";
  fs::path pictures = tmp / "pictures";
  fs::path optFile = tmp / "templates" / "biggun.opt";
  fs::path opt2File = tmp / "templates" / "biggun.opt2";
};

// Follows two mods from the admin's folders through the server's files to another data folder's
// game, checking the bytes at each stage.
TEST_F(AdminPublishCli, PublishedModsAreSyncedAndInstalledWithTheirOptionsByAnotherClient) {
  ASSERT_EQ(InitServer().exitCode, 0);
  // Mod 1 has line options and two pictures; a user's program offers line
  // options only to a mod without file options, so mod 2 carries those.
  std::vector<std::string> first = PublishArgs();
  first.resize(first.size() - 2);  // without --opt2
  // With --opt2 left out, the two colour files would be ordinary files of mod 1. Removing them
  // keeps its package to the script and the settings file.
  fs::remove_all(mod / "configs" / "biggun" / "red.xml");
  fs::remove_all(mod / "configs" / "biggun" / "green.xml");
  const CliRun publish = Admin(first);
  ASSERT_EQ(publish.exitCode, 0) << publish.out;
  // Cleaning the name drops the dot and the exclamation mark: "Big Gun 1.2!" becomes "Big Gun 12".
  EXPECT_TRUE(Has(publish.out, "Published ID 1: Big Gun 12 [Tools]")) << publish.out;

  // The mod list line: the cleaned name, the ID, the category, the upload time.
  LineList list = LineList::FromBytes(server.ReadFile(kServerModListFile));
  ASSERT_EQ(list.size(), 1u);
  std::smatch m;
  // A copy, because the match results point into this string and list is assigned again further
  // down, where the line is compared once more.
  const std::string line = list[0];
  ASSERT_TRUE(std::regex_match(line, m,
                               std::regex(R"(Big Gun 12,1,Tools,(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d),Optional=NEIN)")))
      << line;
  // The upload time cannot be known beforehand, so it is taken from the list line and then
  // expected in the description record and, as a date, in the change log.
  const std::string stamp = m[1];
  // No developer was given, so the second line holds the default word "unknow".
  EXPECT_EQ(server.ReadFile("1.inf"), Lines({"Tester", "unknow", "https://example.org/biggun", "", stamp}));
  // Pictures are numbered from 0 in the order of the --picture options. Two were given, so there
  // is no 1-2.jpg.
  EXPECT_EQ(server.ReadFile("1-0.jpg"), Jpeg('1'));
  EXPECT_EQ(server.ReadFile("1-1.jpg"), Jpeg('2'));
  EXPECT_FALSE(server.Exists("1-2.jpg"));
  EXPECT_FALSE(server.Exists("1.opt2"));
  // The template's 15 lines, the 101 empty lines of padding; line 100 no flag.
  std::vector<std::string> optLines = LineList::FromBytes(ReadFileBytes(optFile)).lines();
  // 15 + 101 makes 116 lines; resize adds the missing ones as empty strings.
  optLines.resize(15 + 101);
  EXPECT_EQ(server.ReadFile("1.opt"), Lines(optLines));
  EXPECT_EQ(LineList::FromBytes(server.ReadFile("1.amt"))[7], "1");
  EXPECT_EQ(LineList::FromBytes(server.ReadFile(kServerSettingsFile))[5], "1");
  // The change log ends with today's header and the entry.
  const LineList log = LineList::FromBytes(server.ReadFile(kServerChangeLogFile));
  // Checked first because the next lines count back from the end; a shorter log would make those
  // indexes wrap around.
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3], "");
  // The first 10 characters of the upload time are its date, so 01.01.2026 10:00:00 would give the
  // header " 01.01.2026".
  EXPECT_EQ(log[log.size() - 2], " " + stamp.substr(0, 10));
  EXPECT_EQ(log[log.size() - 1], "New Mod: Big Gun 12 [Tools]");
  auto entries = platform::ArchiveEntries(server.path("1.zip"));
  ASSERT_TRUE(entries.ok()) << entries.error().message;
  // The comparison covers names, order and number of entries, so an extra file in the package
  // fails as well. Entry names use backslashes, whatever system built the archive.
  EXPECT_EQ(*entries, (std::vector<std::string>{
                          "Files\\1.opt",
                          "Files\\1\\res_mods\\0.9.20\\scripts\\client\\gui\\mods\\mod_biggun.pyc",
                          "Files\\1\\res_mods\\configs\\biggun\\settings.json",
                          "INF_INFO\\1.inf",
                          "INF_FILES\\1.inf",
                      }));

  // Mod 2: the file options, a mods folder as second folder.
  const fs::path colours = tmp / "colours" / "res_mods";
  WriteFileBytes(colours / "configs" / "biggun" / "red.xml", Lines({"<colour>red</colour>"}));
  WriteFileBytes(colours / "configs" / "biggun" / "green.xml", Lines({"<colour>green</colour>"}));
  WriteFileBytes(tmp / "colours" / "mods" / "colours.wotmod", std::string("PK\x03\x04wotmod", 10));
  // The template is the one that mod 1 left out; its paths fit because this folder has the same
  // layout below res_mods. --log-text replaces the usual change log entry.
  const CliRun second = Admin({"publish", "--folder", colours.string(), "--dual-folder",
                               (tmp / "colours" / "mods").string(), "--name", "Colours", "--category", "Hangars",
                               "--picture", (pictures / "two.jpg").string(), "--opt2", opt2File.string(), "--log",
                               "fix", "--log-text", "Colours for everyone"});
  ASSERT_EQ(second.exitCode, 0) << second.out;
  EXPECT_TRUE(Has(second.out, "Published ID 2: Colours [Hangars]")) << second.out;
  // Unlike the line options, which gain padding, the file options are uploaded byte for byte.
  EXPECT_EQ(server.ReadFile("2.opt2"), ReadFileBytes(opt2File));
  EXPECT_FALSE(server.Exists("2.opt"));
  list = LineList::FromBytes(server.ReadFile(kServerModListFile));
  ASSERT_EQ(list.size(), 2u);
  // Publishing adds a line at the end and leaves mod 1's line as it was.
  EXPECT_EQ(list[0], line);
  EXPECT_TRUE(list[1].starts_with("Colours,2,Hangars,")) << list[1];
  EXPECT_EQ(LineList::FromBytes(server.ReadFile(kServerChangeLogFile)).lines().back(), "Colours for everyone");
  EXPECT_EQ(LineList::FromBytes(server.ReadFile(kServerSettingsFile))[5], "2");
  // The alternative that is not the default left the package; both are in OPT2.
  entries = platform::ArchiveEntries(server.path("2.zip"));
  ASSERT_TRUE(entries.ok()) << entries.error().message;
  // Red is the default, so red.xml stays at its game path while green.xml is found under OPT2
  // alone. OPT2 keeps bare file names, which is why two alternatives may not share one.
  EXPECT_EQ(*entries, (std::vector<std::string>{
                          "Files\\2.opt2",
                          "Files\\2\\mods\\colours.wotmod",
                          "Files\\2\\res_mods\\configs\\biggun\\red.xml",
                          "Files\\OPT2\\green.xml",
                          "Files\\OPT2\\red.xml",
                          "INF_INFO\\2.inf",
                          "INF_FILES\\2.inf",
                      }));
  // No temporary copies are left on the server.
  for (const auto& [name, bytes] : Tree(server.dir())) EXPECT_FALSE(Has(name, "pallax-part")) << name;

  // A second data folder syncs and installs both: "no" for the sound, "Green".
  const CliRun sync = Run(clientData, {"sync"});
  ASSERT_EQ(sync.exitCode, 0) << sync.out;
  // "1:1=2" answers question 1 of mod 1 with its second answer, "no". "2=2" takes the second
  // alternative of mod 2, Green.
  const CliRun install = Run(clientData, {"install", "1", "2", "--option", "1:1=2", "--file-option", "2=2"});
  ASSERT_EQ(install.exitCode, 0) << install.out;
  EXPECT_TRUE(Has(install.out, "Installing finished ! Let's Play")) << install.out;
  const fs::path gameMods = game / "res_mods";
  EXPECT_EQ(ReadFileBytes(gameMods / "0.9.20" / "scripts" / "client" / "gui" / "mods" / "mod_biggun.pyc"),
            ReadFileBytes(mod / "0.9.20" / "scripts" / "client" / "gui" / "mods" / "mod_biggun.pyc"));
  EXPECT_EQ(ReadFileBytes(gameMods / "configs" / "biggun" / "settings.json"),
            Lines({"{", "  \"sound\": false,", "  \"size\": 3", "}"}));
  EXPECT_EQ(ReadFileBytes(gameMods / "configs" / "biggun" / "green.xml"), Lines({"<colour>green</colour>"}));
  // The package holds red.xml as the default, so its absence shows that choosing Green also keeps
  // the default out of the game.
  EXPECT_FALSE(fs::exists(gameMods / "configs" / "biggun" / "red.xml"));
  // The second folder was named mods, so its file goes into the game's mods folder, beside
  // res_mods.
  EXPECT_EQ(ReadFileBytes(game / "mods" / "colours.wotmod"), std::string("PK\x03\x04wotmod", 10));
}

// Another admin adds a line to the mod list while this publish writes it (the
// server appends it right after the new list is uploaded under its temporary
// name, before the rename). Their line is never lost: the publish lists the
// mod on top of it, or, when the list changes on every try, stops and says so.
TEST_F(AdminPublishCli, AnotherAdminWritingTheModListMeanwhileKeepsTheirLine) {
  ASSERT_EQ(InitServer().exitCode, 0);
  struct Case {
    const char* what;
    int otherWrites;  // uploads of the list the other admin follows; -1: every one
    int exitCode;
    int otherLines;  // their lines in the list afterwards
    const char* message;
  };
  // The last row expects one foreign line for every try, so otherLines follows kServerWriteTries
  // and stays right when that limit changes.
  const Case cases[] = {
      {"no other admin", 0, 0, 0, "Published ID"},
      {"one race: retried, both lines kept", 1, 0, 1, "Published ID"},
      {"a list that changes on every try: refused", -1, 1, kServerWriteTries, "left as the other writer wrote it"},
  };
  // The rows share one server, and the mods listed by earlier rows stay there. The row number
  // keeps names and IDs apart.
  int row = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ++row;
    // {n} stands for the number of the other admin's write. In row 2 the first write gives "Other
    // Admin 2 1,201,Hangars,...".
    const std::string otherLine = "Other Admin " + std::to_string(row) + " {n}," + std::to_string(row) +
                                  "0{n},Hangars,01.01.2026 10:30:00,Optional=NEIN";
    // The profile file still holds the address from the fixture's start, so the restarted server
    // has to answer there, with the files from init-server in place.
    server.RestartWithSecondWriter(FtpTestServer::Options::SecondWriter{ServerPartPrefix(kServerModListFile),
                                                                        kServerModListFile, otherLine, c.otherWrites});
    // Read again in every row, since the list grows from one row to the next.
    const std::vector<std::string> listBefore = LineList::FromBytes(server.ReadFile(kServerModListFile)).lines();

    const std::string name = "Race Gun " + std::to_string(row);
    std::vector<std::string> args = PublishArgs();
    // Index 4 is the value of --name. A fixed name would already be used in Tools by the row
    // before and be refused.
    args[4] = name;
    const CliRun run = Admin(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    EXPECT_TRUE(Has(run.out, c.message)) << run.out;

    std::vector<std::string> expected = listBefore;
    // Builds the foreign lines in the order they were appended, with the same numbers the server
    // fills in for {n}.
    for (int n = 1; n <= c.otherLines; ++n) {
      expected.push_back("Other Admin " + std::to_string(row) + " " + std::to_string(n) + "," + std::to_string(row) +
                         "0" + std::to_string(n) + ",Hangars,01.01.2026 10:30:00,Optional=NEIN");
    }
    std::vector<std::string> list = LineList::FromBytes(server.ReadFile(kServerModListFile)).lines();
    if (c.exitCode == 0) {
      ASSERT_EQ(list.size(), expected.size() + 1);
      EXPECT_TRUE(list.back().starts_with(name + ",")) << list.back();
      // Taking off this mod's own line, whose upload time is not known beforehand, lets the rest
      // be compared exactly. A refused publish has no such line, so its list is compared whole.
      list.pop_back();
    } else {
      EXPECT_FALSE(Has(run.out, "Published ID")) << run.out;
    }
    // The list as the other admin left it, with this mod's line last when it was listed.
    EXPECT_EQ(list, expected);
    // Runs for the refused row too: giving up after the last try must also remove the temporary
    // upload.
    for (const auto& [file, bytes] : Tree(server.dir())) EXPECT_FALSE(Has(file, "pallax-part")) << file;
  }
}

TEST_F(AdminPublishCli, DryRunBuildsAndChecksButWritesNothing) {
  ASSERT_EQ(InitServer().exitCode, 0);
  const auto before = Tree(server.dir());
  std::vector<std::string> args = PublishArgs();
  args.push_back("--dry-run");
  const CliRun dry = Admin(args);
  ASSERT_EQ(dry.exitCode, 0) << dry.out;
  // The ID is worked out as for a real publish, but the count on the server stays unchanged, so
  // the next publish would still get 1.
  EXPECT_TRUE(Has(dry.out, "ID 1 would be published.")) << dry.out;
  // Both option files are named because PublishArgs passes --opt and --opt2. The two leading
  // spaces match the indented lines of the report.
  for (const char* name : {"Setting_Server.txt", "1.inf", "1-0.jpg", "1-1.jpg", "1.opt", "1.opt2", "1.zip",
                           "Modlist_Server.txt", "ServerLog.log", "1.amt"}) {
    EXPECT_TRUE(Has(dry.out, std::string("  ") + name)) << name << "\n" << dry.out;
  }
  EXPECT_EQ(Tree(server.dir()), before);
  // A dry run also keeps no template in the admin's own data folder.
  EXPECT_FALSE(fs::exists(adminData / "Admin" / "Templates" / "1.amt"));
}

TEST_F(AdminPublishCli, RefusedInputsWriteNothingOnTheServer) {
  ASSERT_EQ(InitServer().exitCode, 0);
  // The listed mod has ID 7 and the ID count is set to 7 below, so the two agree. The rows use
  // this for a name that is taken and for ID 99, which lies above the count.
  server.WriteFile(kServerModListFile, Lines({"Small Gun,7,Tools,01.01.2026 10:00:00,Optional=NEIN"}));
  LineList settings = LineList::FromBytes(server.ReadFile(kServerSettingsFile));
  settings[5] = "7";
  server.WriteFile(kServerSettingsFile, settings.ToBytes());
  // The name ends in .jpg but the content starts like a GIF, so the refusal has to come from the
  // bytes.
  WriteFileBytes(tmp / "not-a-picture.jpg", "GIF89a....");
  WriteFileBytes(tmp / "other" / "scripts" / "x.pyc", "x");
  WriteFileBytes(tmp / "bad-line.opt", Lines({"res_mods\\configs\\biggun\\settings.json", "Q", "9", "a", "x", "b", "y"}));
  WriteFileBytes(tmp / "bad-config.opt", Lines({"res_mods\\configs\\biggun\\missing.json", "Q", "1", "a", "x"}));
  // Two alternatives with different labels but the same file, so their bare names collide in the
  // package's one folder for alternatives.
  std::vector<std::string> twice{"1", "Red", "res_mods\\configs\\biggun\\red.xml", "Red again",
                                 "res_mods\\configs\\biggun\\red.xml"};
  while (twice.size() < 21) twice.push_back("");
  twice.push_back("SAME");
  WriteFileBytes(tmp / "twice.opt2", Lines(twice));
  // Starts from the list above and turns the second pair into blue.xml, a file no row creates. The
  // red.xml pair stays valid, so blue.xml alone is to blame.
  std::vector<std::string> missing = twice;
  missing[4] = "res_mods\\configs\\biggun\\blue.xml";
  missing[3] = "Blue";
  WriteFileBytes(tmp / "missing.opt2", Lines(missing));

  // change edits the arguments and prepare the files on disk. A row that needs no files of its own
  // leaves prepare empty.
  struct Case {
    const char* what;
    std::function<void(std::vector<std::string>&)> change;
    std::function<void()> prepare;
    int exitCode;
    const char* message;
  };
  // Replaces the value of the first match, or appends the option if it is not there, as with --id.
  // For --picture this changes the first of the two pictures and leaves the second valid.
  auto set = [](std::vector<std::string>& args, const std::string& option, const std::string& value) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] == option) {
        args[i + 1] = value;
        return;
      }
    }
    args.push_back(option);
    args.push_back(value);
  };
  // Removes the first match together with its value, so the row without pictures calls it twice.
  auto drop = [](std::vector<std::string>& args, const std::string& option) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] == option) {
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        return;
      }
    }
  };
  // Lies outside the source folder that the loop clears, so the link made here stays but cannot
  // reach the other rows.
  const fs::path link = tmp / "linked" / "res_mods";
  // Each row has one fault, and its message shows which check stopped it. "Small Gun." collides
  // with ID 7 because names are compared after cleaning, which drops the dot.
  const Case cases[] = {
      {"a name that is empty once cleaned", [&](auto& a) { set(a, "--name", "!?.:"); }, {}, 1, "is empty"},
      {"a name with a double quote", [&](auto& a) { set(a, "--name", "Big \"Gun\""); }, {}, 1, "double quote"},
      {"a name with a line break", [&](auto& a) { set(a, "--name", "Big\nGun"); }, {}, 1, "line break"},
      {"a name used in the category by another ID",
       [&](auto& a) { set(a, "--name", "Small Gun."); },
       {},
       1,
       "\"Small Gun\" is used in the category \"Tools\" by ID 7"},
      {"a category the server does not list", [&](auto& a) { set(a, "--category", "Sounds"); }, {}, 1,
       "not in the server's category list"},
      {"a category with a comma", [&](auto& a) { set(a, "--category", "Tools,Hangars"); }, {}, 1, "holds ,"},
      {"a folder that is not mods or res_mods",
       [&](auto& a) { set(a, "--folder", (tmp / "other").string()); },
       {},
       1,
       "must be a folder named mods or res_mods"},
      {"a trailing separator on a wrong folder",
       [&](auto& a) { set(a, "--folder", (tmp / "other").string() + "/"); },
       {},
       1,
       "is named \"other\""},
      {"a link in the mod folder",
       [&](auto& a) { set(a, "--folder", link.string()); },
       [&] {
         // The real file is written first because that creates the folder; create_symlink does not
         // make missing parent folders.
         WriteFileBytes(link / "real.txt", "x");
         fs::create_symlink(tmp / "pictures" / "one.jpg", link / "picture.jpg");
       },
       1,
       "holds a link"},
      {"a name Windows cannot hold",
       [](auto&) {},
       [&] { WriteFileBytes(tmp / "source" / "res_mods" / "aux.txt", "x"); },
       1,
       "reserves this name"},
      {"names that collide ignoring case",
       [](auto&) {},
       [&] { WriteFileBytes(tmp / "source" / "res_mods" / "configs" / "BigGun" / "x.txt", "x"); },
       1,
       "Windows sees one name"},
      {"a picture that is not a JPEG file",
       [&](auto& a) { set(a, "--picture", (tmp / "not-a-picture.jpg").string()); },
       {},
       1,
       "is not a JPEG file"},
      {"line options whose configuration file is not in the package",
       [&](auto& a) { set(a, "--opt", (tmp / "bad-config.opt").string()); },
       {},
       1,
       "which is not a file of the mod folder"},
      {"line options past the configuration file's end",
       [&](auto& a) { set(a, "--opt", (tmp / "bad-line.opt").string()); },
       {},
       1,
       "changes line 9"},
      {"file options whose path is missing",
       [&](auto& a) { set(a, "--opt2", (tmp / "missing.opt2").string()); },
       {},
       1,
       "blue.xml"},
      {"file options whose bare names repeat",
       [&](auto& a) { set(a, "--opt2", (tmp / "twice.opt2").string()); },
       {},
       1,
       "both have a file named"},
      {"no picture", [&](auto& a) { drop(a, "--picture"); drop(a, "--picture"); }, {}, 2, "--picture is missing"},
      {"an ID that was never handed out", [&](auto& a) { set(a, "--id", "99"); }, {}, 1, "has not been handed out"},
      {"both XVM flags at once",
       [&](auto& a) {
         a.push_back("--xvm");
         a.push_back("open");
         a.push_back("--xvm");
         a.push_back("incompatible");
       },
       {},
       2,
       "--xvm"},
  };
  // Taken once, after the list and settings were changed, so every row is held against the same
  // state.
  const auto before = Tree(server.dir());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Some rows leave files such as aux.txt or a BigGun folder behind. Without a fresh source the
    // next row could fail for the wrong reason.
    fs::remove_all(tmp / "source");
    WriteFileBytes(mod / "configs" / "biggun" / "settings.json", Lines({"{", "  \"sound\": true,", "}"}));
    WriteFileBytes(mod / "configs" / "biggun" / "red.xml", "red");
    WriteFileBytes(mod / "configs" / "biggun" / "green.xml", "green");
    // Runs after the rebuild, which would otherwise delete its files. The test for empty matters,
    // as calling an empty std::function throws.
    if (c.prepare) c.prepare();
    std::vector<std::string> args = PublishArgs();
    c.change(args);
    const CliRun run = Admin(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    EXPECT_TRUE(Has(run.out, c.message)) << run.out;
    // The comparison is made in every row, including those refused late, after the package's
    // content was examined: no picture, record or raised ID count may be left behind.
    EXPECT_EQ(Tree(server.dir()), before);
  }
}

}  // namespace
}  // namespace pallax::test
