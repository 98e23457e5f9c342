// pallax-cli admin end to end: the binary behind the admin gate against a real
// FTP server on loopback, passwords on standard input.
#include <functional>

#include "cli/admin_cli_fixture.h"
#include "platform/file_lock.h"
#include "startup/startup_sequence.h"

namespace pallax::test {
namespace {

// The client syncs right after init-server, so the files that command wrote have to be enough for
// a client with no mods yet.
TEST_F(AdminCli, InitServerThenAClientSyncEndsUpToDate) {
  const CliRun init = InitServer();
  ASSERT_EQ(init.exitCode, 0) << init.out;
  EXPECT_TRUE(Has(init.out, "Written: Setting_Server.txt")) << init.out;
  // The category file holds one name a line, in the order the --category options were given.
  EXPECT_EQ(server.ReadFile(kCategoryListFile), Lines({"Tools", "Hangars"}));
  // The mod list is created empty, so a client finds a list with no mods instead of a missing
  // file.
  EXPECT_EQ(server.ReadFile(kServerModListFile), "");
  // The 18 lines have the indexes 0 to 17. Index 5, the ID count, is the one the publish tests
  // read back.
  EXPECT_EQ(LineList::FromBytes(server.ReadFile(kServerSettingsFile)).size(), 18u);

  // The sync runs through Run, not Admin: a client passes no admin word and no password line.
  const CliRun sync = Run(clientData, {"sync"});
  ASSERT_EQ(sync.exitCode, 0) << sync.out;
  EXPECT_TRUE(Has(sync.out, "Database is up to date ! (Click here for changes)")) << sync.out;
  EXPECT_FALSE(Has(sync.out, "ERROR")) << sync.out;

  // A second init finds the files and writes nothing.
  const auto before = Tree(server.dir());
  // Both runs have the same arguments, so the exit code 1 comes from the files already on the
  // server. The tree compares names and contents, which also catches a file rewritten with other
  // bytes.
  const CliRun again = InitServer();
  EXPECT_EQ(again.exitCode, 1) << again.out;
  EXPECT_TRUE(Has(again.out, "already")) << again.out;
  EXPECT_EQ(Tree(server.dir()), before);
}

// Each row breaks one condition of the gate and runs init-server, a command that would fill the
// empty server directory if it got through.
TEST_F(AdminCli, TheGateRefusesWithoutMarkerOrPassword) {
  struct Case {
    const char* what;
    std::function<void()> prepare;
    std::string input;
    std::vector<std::string> args;
    int exitCode;
    const char* output;
  };
  const fs::path marker = adminData / "admin_PX2.txt";
  // Exit code 1 is a refusal by the gate, 2 a command line that cannot be used. The last row has
  // empty input as well, yet reports the option and not the missing line: arguments are checked
  // before the password is read.
  const Case cases[] = {
      {"no marker file", [&] { fs::remove(marker); }, "admin-pw\n", {}, 1, "admin marker file"},
      {"another marker word",
       [&] { WriteFileBytes(marker, Lines({"notTheWord"})); },
       "admin-pw\n",
       {},
       1,
       "admin marker file"},
      {"a wrong password", [] {}, "wrong\n", {}, 1, "wrong password"},
      {"no password line", [] {}, "", {}, 1, "standard input has no line"},
      {"a password option", [] {}, "", {"--password", "admin-pw"}, 2, "unexpected --password"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The first two rows remove or overwrite the marker, so it is restored before each row. This
    // has to come before prepare, or it would undo the row's change.
    WriteFileBytes(marker, Lines({build::kAdminMarkerWord}));
    c.prepare();
    std::vector<std::string> args{"init-server"};
    args.insert(args.end(), c.args.begin(), c.args.end());
    const CliRun run = Admin(args, c.input);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    EXPECT_TRUE(Has(run.out, c.output)) << run.out;
    // No row gets as far as writing, so the directory stays as empty as the fixture made it.
    EXPECT_TRUE(Tree(server.dir()).empty());
  }
}

TEST_F(AdminCli, SettingsShowsLabelsAndChangesOddLinesKeepingTheLargerIdCount) {
  ASSERT_EQ(InitServer().exitCode, 0);
  // Another admin's uploads raised the ID count to 7.
  LineList settings = LineList::FromBytes(server.ReadFile(kServerSettingsFile));
  settings[5] = "7";
  server.WriteFile(kServerSettingsFile, settings.ToBytes());

  const CliRun show = Admin({"settings"});
  ASSERT_EQ(show.exitCode, 0) << show.out;
  EXPECT_TRUE(Has(show.out, "Categories Colums")) << show.out;
  EXPECT_TRUE(Has(show.out, "ID count")) << show.out;

  const CliRun change = Admin({"settings", "--line", "11=Hello users", "--line", "5=3", "--line", "7=4"});
  ASSERT_EQ(change.exitCode, 0) << change.out;
  EXPECT_TRUE(Has(change.out, "ID count 7 is larger")) << change.out;
  const LineList now = LineList::FromBytes(server.ReadFile(kServerSettingsFile));
  EXPECT_EQ(now[11], "Hello users");
  EXPECT_EQ(now[5], "7");
  EXPECT_EQ(now[7], "4");
  EXPECT_EQ(now[0], settings[0]);

  // Taken after the accepted change, so the comparison at the end covers the refused commands
  // alone.
  const std::string before = server.ReadFile(kServerSettingsFile);
  for (const std::vector<std::string>& bad : {std::vector<std::string>{"settings", "--line", "7="},
                                              {"settings", "--line", "7=11"},
                                              {"settings", "--line", "4=x"},
                                              {"settings", "--line", "5=many"},
                                              {"settings", "--line", "x"}}) {
    const CliRun refused = Admin(bad);
    EXPECT_EQ(refused.exitCode, 2) << bad.back() << "\n" << refused.out;
  }
  EXPECT_EQ(server.ReadFile(kServerSettingsFile), before);
}

TEST_F(AdminCli, CategoriesRefuseBadNamesAndAskBeforeModsLoseTheirCategory) {
  ASSERT_EQ(InitServer().exitCode, 0);
  // A mod list line holds name, ID, category, upload time and the Optional flag, separated by
  // commas. It is written directly, so no package is needed to give Tools a mod.
  server.WriteFile(kServerModListFile, Lines({"Plain Tool,1,Tools,01.01.2026 10:00:00,Optional=NEIN"}));

  // A comma would split the mod list's fields, and "tools" differs from the existing Tools in case
  // alone. The apostrophe and the empty name are refused too.
  for (const char* bad : {"Bad, name", "Tom's", "tools", ""}) {
    const CliRun refused = Admin({"categories", "--add", bad});
    EXPECT_EQ(refused.exitCode, 1) << bad << "\n" << refused.out;
  }
  EXPECT_EQ(server.ReadFile(kCategoryListFile), Lines({"Tools", "Hangars"}));

  // --single names a category that the same command adds, so it is checked against the list with
  // the additions in it.
  const CliRun added = Admin({"categories", "--add", "Sounds", "--single", "Sounds"});
  ASSERT_EQ(added.exitCode, 0) << added.out;
  EXPECT_TRUE(Has(added.out, "Sounds    (single)")) << added.out;
  EXPECT_EQ(server.ReadFile(kCategoryListFile), Lines({"Tools", "Hangars", "Sounds"}));
  EXPECT_EQ(server.ReadFile(kSingleCategoriesFile), Lines({"Sounds"}));

  // Mod 1 would lose its category: without an answer nothing changes.
  const CliRun unanswered = Admin({"categories", "--remove", "Tools"});
  EXPECT_EQ(unanswered.exitCode, 1) << unanswered.out;
  EXPECT_TRUE(Has(unanswered.out, "Plain Tool (1): Tools")) << unanswered.out;
  EXPECT_EQ(server.ReadFile(kCategoryListFile), Lines({"Tools", "Hangars", "Sounds"}));

  // Here --yes stands before the word admin, where the Admin helper cannot put it, so the whole
  // command line is spelled out.
  const CliRun yes =
      Run(adminData, {"--yes", "admin", "categories", "--remove", "Sounds", "--remove", "Tools", "--password-stdin"},
          "admin-pw\n");
  ASSERT_EQ(yes.exitCode, 0) << yes.out;
  EXPECT_EQ(server.ReadFile(kCategoryListFile), Lines({"Hangars"}));
  EXPECT_EQ(server.ReadFile(kSingleCategoriesFile), "");  // a removed category leaves the single list too
}

TEST_F(AdminCli, ProfileIsWrittenAndReadBack) {
  const fs::path out = tmp / "new" / "default.zcf";
  fs::create_directories(out.parent_path());
  const std::vector<std::string> args{
      "profile",       out.string(), "--host",     "127.0.0.1",   "--port",
      "2121",          "--user",     "mods",       "--dir",       "/Pallax4/Clan",
      "--data-folder", "ClanMods",   "--nickname", "Clan Server", "--user-password-stdin"};
  // The lines are read in this order: the gate's password, the FTP password, the new profile's
  // admin password and, because of --user-password-stdin, the user password.
  const CliRun run = Admin(args, "admin-pw\nftp secret\nnew admin pw\nletmein\n");
  ASSERT_EQ(run.exitCode, 0) << run.out;
  EXPECT_TRUE(Has(run.out, "ok saved (")) << run.out;
  EXPECT_FALSE(Has(run.out, "new admin pw")) << run.out;

  AppContext ctx;
  ASSERT_EQ(LoadServerProfile(ctx, out), StepResult::GoOn);
  // The fields come back in the profile's own order, with the user password before the admin
  // password. The data folder given as "ClanMods" is read back in lower case.
  EXPECT_EQ(ctx.state.ProfileFields,
            (std::vector<std::string>{"127.0.0.1", "2121", "mods", "ftp secret", "/Pallax4/Clan", "letmein",
                                      "new admin pw", "NOSSL", "clanmods"}));
  EXPECT_EQ(ctx.state.ServerNickName, "Clan Server");

  // A port out of range is refused before any password beyond the gate's is read.
  std::vector<std::string> badPort = args;
  // Index 5 is the value after --port, so the order of args matters here.
  badPort[5] = "70000";
  // With the gate's line as the whole input, a later port check would fail on a missing password
  // line and show another message.
  const CliRun refused = Admin(badPort, "admin-pw\n");
  EXPECT_EQ(refused.exitCode, 1) << refused.out;
  EXPECT_TRUE(Has(refused.out, "FTP Port must be a number from 1 to 65535!")) << refused.out;

  // A user password asked for but given empty is refused: no user could enter.
  fs::remove(out);
  // The fourth line is there but empty, unlike input that ends early. The earlier profile was
  // removed first, so the file check below speaks for this run.
  const CliRun empty = Admin(args, "admin-pw\nftp secret\nnew admin pw\n\n");
  EXPECT_EQ(empty.exitCode, 1) << empty.out;
  EXPECT_TRUE(Has(empty.out, "needs the user PASSWORD")) << empty.out;
  EXPECT_FALSE(fs::exists(out));
}

TEST_F(AdminCli, CommandsThatOnlyReadRunBesideTheWindowsAndNameTheirProfile) {
  ASSERT_EQ(InitServer().exitCode, 0);
  fs::create_directories(tmp / "votes");
  const std::string settingsCopy = "the windows' copy\r\n";
  // The text differs from the server's settings, so a command that saved its download here would
  // be noticed at the end.
  WriteFileBytes(adminData / kServerSettingsFile, settingsCopy);
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    const char* says;
  };
  // The same settings command is in two rows: showing works while the data folder is held,
  // changing a line does not.
  const Case cases[] = {
      {{"settings"}, 0, "Setting_Server.txt:"},
      {{"votes", (tmp / "votes").string()}, 0, "0 vote files"},
      {{"settings", "--line", "3=1.30"}, 1, "already running"},
  };
  // The windows hold the data folder.
  auto held = platform::LockFile(adminData / kDataDirLockFileName);
  ASSERT_TRUE(held.ok()) << held.error().message;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : ""));
    const CliRun run = Admin(c.args);
    EXPECT_EQ(run.exitCode, c.exitCode) << run.out;
    EXPECT_TRUE(Has(run.out, c.says)) << run.out;
    if (c.exitCode == 0) {
      EXPECT_TRUE(Has(run.out, "Found serverconfig (admin.zcf)")) << run.out;
    }
  }
  // The windows' copy of the settings stays as it was.
  EXPECT_EQ(ReadFileBytes(adminData / kServerSettingsFile), settingsCopy);
}

TEST_F(AdminCli, WithoutTheBuiltInPasswordOnlyProfilesCanBeMade) {
  // The built-in server (no profile) and a cancelled admin prompt.
  const fs::path noProfile = tmp / "none.zcf";
  const fs::path out = tmp / "made.zcf";
  // The profile path names a file that does not exist. Admin would pass the fixture's profile, so
  // Run is called directly.
  const CliRun settings = Run(adminData, {"admin", "settings", "--password-stdin"}, "not it\n", noProfile);
  EXPECT_EQ(settings.exitCode, 1) << settings.out;
  EXPECT_TRUE(Has(settings.out, "only \"admin profile\" works")) << settings.out;

  // The first input line is again a wrong password, yet this command goes on and takes the next
  // two lines as the FTP and admin passwords. Without --user-password-stdin it needs no fourth
  // line.
  const CliRun made = Run(adminData,
                          {"admin", "profile", out.string(), "--host", "127.0.0.1", "--port", "21", "--user", "u",
                           "--dir", "/d", "--data-folder", "f", "--nickname", "n", "--password-stdin"},
                          "not it\nftp\nadmin\n", noProfile);
  ASSERT_EQ(made.exitCode, 0) << made.out;
  AppContext ctx;
  ASSERT_EQ(LoadServerProfile(ctx, out), StepResult::GoOn);
  // With no user password asked for, the field holds the word FREE, the same word the fixture puts
  // in its own profile.
  EXPECT_EQ(ctx.state.ProfileFields[5], "FREE");
  EXPECT_EQ(ctx.state.ProfileFields[6], "admin");
}

}  // namespace
}  // namespace pallax::test
