// pallax-cli admin publish end to end: a mod published to a server made by
// "admin init-server", then synced and installed by a second data folder; the
// refused inputs leave the server untouched.
#include <functional>
#include <regex>

#include "cli/admin_cli_fixture.h"
#include "platform/archive.h"

namespace pallax::test {
namespace {

// A tiny file that starts as a JPEG picture does.
std::string Jpeg(char tag) { return std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF" + std::string(40, tag); }

class AdminPublishCli : public AdminCli {
 protected:
  AdminPublishCli() {
    // The admin's mod: a res_mods folder with a script, a configuration file
    // the line options change and two alternatives for the file options.
    WriteFileBytes(mod / "0.9.20" / "scripts" / "client" / "gui" / "mods" / "mod_biggun.pyc",
                   std::string("\x03\xF3\r\n\0\0binary", 12));
    WriteFileBytes(mod / "configs" / "biggun" / "settings.json",
                   Lines({"{", "  \"sound\": true,", "  \"size\": 3", "}"}));
    WriteFileBytes(mod / "configs" / "biggun" / "red.xml", Lines({"<colour>red</colour>"}));
    WriteFileBytes(mod / "configs" / "biggun" / "green.xml", Lines({"<colour>green</colour>"}));
    WriteFileBytes(pictures / "one.jpg", Jpeg('1'));
    WriteFileBytes(pictures / "two.jpg", Jpeg('2'));
    // One question on line 2 of settings.json with two answers.
    std::vector<std::string> opt{"res_mods\\configs\\biggun\\settings.json", "With sound?", "2", "yes",
                                 "  \"sound\": true,", "no", "  \"sound\": false,"};
    for (int j = 3; j <= 6; ++j) {
      opt.push_back("Option" + std::to_string(j));
      opt.push_back("Line of Option " + std::to_string(j));
    }
    WriteFileBytes(optFile, Lines(opt));
    std::vector<std::string> opt2{"1", "Red", "res_mods\\configs\\biggun\\red.xml", "Green",
                                  "res_mods\\configs\\biggun\\green.xml"};
    while (opt2.size() < 21) opt2.push_back("");
    opt2.push_back("DIFFERENT");
    WriteFileBytes(opt2File, Lines(opt2));
  }

  std::vector<std::string> PublishArgs() {
    return {"publish",   "--folder",   mod.string(),        "--name",     "Big Gun 1.2!", "--category",
            "Tools",     "--picture",  (pictures / "one.jpg").string(), "--picture", (pictures / "two.jpg").string(),
            "--uploader", "Tester",    "--link",            "https://example.org/biggun", "--opt", optFile.string(),
            "--opt2",    opt2File.string()};
  }

  fs::path mod = tmp / "source" / "res_mods";
  fs::path pictures = tmp / "pictures";
  fs::path optFile = tmp / "templates" / "biggun.opt";
  fs::path opt2File = tmp / "templates" / "biggun.opt2";
};

TEST_F(AdminPublishCli, PublishedModIsSyncedAndInstalledWithItsOptionsByAnotherClient) {
  ASSERT_EQ(InitServer().exitCode, 0);
  const CliRun publish = Admin(PublishArgs());
  ASSERT_EQ(publish.exitCode, 0) << publish.out;
  EXPECT_TRUE(Has(publish.out, "Published ID 1: Big Gun 12 [Tools]")) << publish.out;

  // The mod list line: the cleaned name, the ID, the category, the upload time.
  const LineList list = LineList::FromBytes(server.ReadFile(kServerModListFile));
  ASSERT_EQ(list.size(), 1u);
  std::smatch m;
  const std::string line = list[0];
  ASSERT_TRUE(std::regex_match(line, m,
                               std::regex(R"(Big Gun 12,1,Tools,(\d\d\.\d\d\.\d{4} \d\d:\d\d:\d\d),Optional=NEIN)")))
      << line;
  const std::string stamp = m[1];
  EXPECT_EQ(server.ReadFile("1.inf"), Lines({"Tester", "unknow", "https://example.org/biggun", "", stamp}));
  EXPECT_EQ(server.ReadFile("1-0.jpg"), Jpeg('1'));
  EXPECT_EQ(server.ReadFile("1-1.jpg"), Jpeg('2'));
  EXPECT_FALSE(server.Exists("1-2.jpg"));
  EXPECT_EQ(server.ReadFile("1.opt2"), ReadFileBytes(opt2File));
  const LineList opt = LineList::FromBytes(server.ReadFile("1.opt"));
  EXPECT_EQ(opt.size(), 15u + 102u);
  EXPECT_EQ(opt[1], "With sound?");
  EXPECT_EQ(opt[100], "");
  EXPECT_EQ(LineList::FromBytes(server.ReadFile("1.amt"))[7], "1");
  EXPECT_EQ(LineList::FromBytes(server.ReadFile(kServerSettingsFile))[5], "1");
  // The change log ends with today's header and the entry.
  const LineList log = LineList::FromBytes(server.ReadFile(kServerChangeLogFile));
  ASSERT_GE(log.size(), 3u);
  EXPECT_EQ(log[log.size() - 3], "");
  EXPECT_EQ(log[log.size() - 2], " " + stamp.substr(0, 10));
  EXPECT_EQ(log[log.size() - 1], "New Mod: Big Gun 12 [Tools]");

  // The archive's entries: the package without the alternative that left it,
  // the option files, the alternatives under OPT2, the two records.
  const auto entries = platform::ArchiveEntries(server.path("1.zip"));
  ASSERT_TRUE(entries.ok()) << entries.error().message;
  EXPECT_EQ(*entries, (std::vector<std::string>{
                          "Files\\1.opt",
                          "Files\\1.opt2",
                          "Files\\1\\res_mods\\configs\\biggun\\red.xml",
                          "Files\\1\\res_mods\\configs\\biggun\\settings.json",
                          "Files\\1\\res_mods\\0.9.20\\scripts\\client\\gui\\mods\\mod_biggun.pyc",
                          "Files\\OPT2\\green.xml",
                          "Files\\OPT2\\red.xml",
                          "INF_INFO\\1.inf",
                          "INF_FILES\\1.inf",
                      }));
  // No temporary copies are left on the server.
  for (const auto& [name, bytes] : Tree(server.dir())) EXPECT_FALSE(Has(name, "pallax-part")) << name;

  // A second data folder syncs, installs the mod with "no" and "Green".
  const CliRun sync = Run(clientData, {"sync"});
  ASSERT_EQ(sync.exitCode, 0) << sync.out;
  const CliRun install = Run(clientData, {"install", "1", "--option", "1:1=2", "--file-option", "1=2"});
  ASSERT_EQ(install.exitCode, 0) << install.out;
  EXPECT_TRUE(Has(install.out, "Installing finished ! Let's Play")) << install.out;
  const fs::path gameMod = game / "res_mods";
  EXPECT_EQ(ReadFileBytes(gameMod / "0.9.20" / "scripts" / "client" / "gui" / "mods" / "mod_biggun.pyc"),
            ReadFileBytes(mod / "0.9.20" / "scripts" / "client" / "gui" / "mods" / "mod_biggun.pyc"));
  EXPECT_EQ(ReadFileBytes(gameMod / "configs" / "biggun" / "settings.json"),
            Lines({"{", "  \"sound\": false,", "  \"size\": 3", "}"}));
  EXPECT_EQ(ReadFileBytes(gameMod / "configs" / "biggun" / "green.xml"), Lines({"<colour>green</colour>"}));
  EXPECT_FALSE(fs::exists(gameMod / "configs" / "biggun" / "red.xml"));
}

TEST_F(AdminPublishCli, DryRunBuildsAndChecksButWritesNothing) {
  ASSERT_EQ(InitServer().exitCode, 0);
  const auto before = Tree(server.dir());
  std::vector<std::string> args = PublishArgs();
  args.push_back("--dry-run");
  const CliRun dry = Admin(args);
  ASSERT_EQ(dry.exitCode, 0) << dry.out;
  EXPECT_TRUE(Has(dry.out, "ID 1 would be published.")) << dry.out;
  for (const char* name : {"Setting_Server.txt", "1.inf", "1-0.jpg", "1-1.jpg", "1.opt", "1.opt2", "1.zip",
                           "Modlist_Server.txt", "ServerLog.log", "1.amt"}) {
    EXPECT_TRUE(Has(dry.out, std::string("  ") + name)) << name << "\n" << dry.out;
  }
  EXPECT_EQ(Tree(server.dir()), before);
  EXPECT_FALSE(fs::exists(adminData / "Admin" / "Templates" / "1.amt"));
}

TEST_F(AdminPublishCli, RefusedInputsWriteNothingOnTheServer) {
  ASSERT_EQ(InitServer().exitCode, 0);
  server.WriteFile(kServerModListFile, Lines({"Big Gun 12,7,Tools,01.01.2026 10:00:00,Optional=NEIN"}));
  LineList settings = LineList::FromBytes(server.ReadFile(kServerSettingsFile));
  settings[5] = "7";
  server.WriteFile(kServerSettingsFile, settings.ToBytes());
  WriteFileBytes(tmp / "not-a-picture.jpg", "GIF89a....");
  WriteFileBytes(tmp / "other" / "scripts" / "x.pyc", "x");
  WriteFileBytes(tmp / "bad-line.opt", Lines({"res_mods\\configs\\biggun\\settings.json", "Q", "9", "a", "x", "b", "y"}));
  WriteFileBytes(tmp / "bad-config.opt", Lines({"res_mods\\configs\\biggun\\missing.json", "Q", "1", "a", "x"}));
  std::vector<std::string> twice{"1", "Red", "res_mods\\configs\\biggun\\red.xml", "Red again",
                                 "res_mods\\configs\\biggun\\red.xml"};
  while (twice.size() < 21) twice.push_back("");
  twice.push_back("SAME");
  WriteFileBytes(tmp / "twice.opt2", Lines(twice));
  std::vector<std::string> missing = twice;
  missing[4] = "res_mods\\configs\\biggun\\blue.xml";
  missing[3] = "Blue";
  WriteFileBytes(tmp / "missing.opt2", Lines(missing));

  struct Case {
    const char* what;
    std::function<void(std::vector<std::string>&)> change;
    std::function<void()> prepare;
    int exitCode;
    const char* message;
  };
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
  auto drop = [](std::vector<std::string>& args, const std::string& option) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] == option) {
        args.erase(args.begin() + static_cast<std::ptrdiff_t>(i), args.begin() + static_cast<std::ptrdiff_t>(i) + 2);
        return;
      }
    }
  };
  const fs::path link = tmp / "linked" / "res_mods";
  const Case cases[] = {
      {"a name that is empty once cleaned", [&](auto& a) { set(a, "--name", "!?.:"); }, {}, 1, "is empty"},
      {"a name with a double quote", [&](auto& a) { set(a, "--name", "Big \"Gun\""); }, {}, 1, "double quote"},
      {"a name with a line break", [&](auto& a) { set(a, "--name", "Big\nGun"); }, {}, 1, "line break"},
      {"a name used in the category by another ID",
       [&](auto& a) { set(a, "--name", "Big Gun 12"); },
       {},
       1,
       "is used in the category \"Tools\" by ID 7"},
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
  const auto before = Tree(server.dir());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(tmp / "source");
    WriteFileBytes(mod / "configs" / "biggun" / "settings.json", Lines({"{", "  \"sound\": true,", "}"}));
    WriteFileBytes(mod / "configs" / "biggun" / "red.xml", "red");
    WriteFileBytes(mod / "configs" / "biggun" / "green.xml", "green");
    if (c.prepare) c.prepare();
    std::vector<std::string> args = PublishArgs();
    c.change(args);
    const CliRun run = Admin(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    EXPECT_TRUE(Has(run.out, c.message)) << run.out;
    EXPECT_EQ(Tree(server.dir()), before);
  }
}

}  // namespace
}  // namespace pallax::test
