/*
 * Checks the server profile from its cipher up to the settings taken from it. The cipher and line
 * tests call the helpers directly; the later ones write a default.zcf with WriteProfile and read
 * it back in two halves. LoadServerProfile comes first and settles the data folder, settings path
 * and nickname; ApplyServerProfile then sets the connection, the server folder and the admin
 * password, asking for the user password if there is one. The second half works on the context
 * filled by the first, so the order matters, and it is skipped when the first half doesn't answer
 * GoOn.
 */
#include "startup/server_profile.h"

#include <random>

#include "core/encoding.h"
#include "platform/platform.h"
#include "startup_test_support.h"

namespace pallax::test {
namespace {

// --- Cipher ---

TEST(ProfileCipherTest, FollowsTheRunningKeyByHand) {
  // key 0x1234, multiplier 3, addend 5:
  //   'A' 0x41 ^ 0x12 = 0x53; key = ((0x1234 + 0x53) * 3 + 5) mod 65536 = 0x379A
  //   'B' 0x42 ^ 0x37 = 0x75
  const ProfileCipher cipher{0x1234, 3, 5};
  // The key moves on with the enciphered byte, not the plain one: 0x53 goes into the sum, not
  // 0x41. Deciphering can therefore follow the same keys from the hex text alone.
  EXPECT_EQ(ProfileEncrypt("AB", cipher), "5375");
  EXPECT_EQ(ProfileDecrypt("5375", cipher), "AB");
  // The key wraps modulo 65536: 0xFFFF + 0xFF overflows 16 bits.
  const ProfileCipher wrap{0xFFFF, 0xFFFF, 0xFFFF};
  //   'A' 0x41 ^ 0xFF = 0xBE; key = ((0xFFFF + 0xBE) * 0xFFFF + 0xFFFF) mod 65536
  //     = (0xBD * 0xFFFF + 0xFFFF) mod 65536 = (0xFF43 + 0xFFFF) mod 65536 = 0xFF42
  //   'A' 0x41 ^ 0xFF = 0xBE
  EXPECT_EQ(ProfileEncrypt("AA", wrap), "BEBE");
}

TEST(ProfileCipherTest, RoundTripsEveryTextThroughUpperCaseHex) {
  const std::vector<std::string> texts = {
      "",
      "x",
      "ftp.example.org\r\n21\r\nuser\r\n",
      "Gr\xC3\xBC\xC3\x9F"
      "e \xC3\xA4\xC3\xB6\xC3\xBC",            // Grüße äöü
      "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E",  // 日本語
      "\xF0\x9F\x9A\x80 tank",                 // an emoji outside the BMP
      std::string(300, 'z'),
  };
  // The extra ciphers are edge cases. With {0, 0, 0} the key stays 0 and the result is the plain
  // bytes in hex; with {0xFFFF, 1, 0xFFFF} the sum passes 16 bits at the first step.
  for (const ProfileCipher& cipher : {BuildProfileCipher(), ProfileCipher{0, 0, 0}, ProfileCipher{0xFFFF, 1, 0xFFFF}}) {
    for (const auto& t : texts) {
      SCOPED_TRACE(t);
      const std::string hex = ProfileEncrypt(t, cipher);
      EXPECT_EQ(hex.size(), 2 * t.size());  // two digits per UTF-8 byte
      EXPECT_EQ(hex.find_first_not_of("0123456789ABCDEF"), std::string::npos);
      EXPECT_EQ(ProfileDecrypt(hex, cipher), t);
      EXPECT_EQ(ProfileDecrypt(ToLowerAscii(hex), cipher), t);
      EXPECT_EQ(ProfileDecrypt(hex + "F", cipher), t);  // a last single character is ignored
    }
  }
}

TEST(ProfileCipherTest, BuildKeyOverloadsUseTheBuildConstants) {
  const ProfileCipher build = BuildProfileCipher();
  EXPECT_EQ(ProfileEncrypt("profile", build.key), ProfileEncrypt("profile", build));
  ProfileCipher other = build;
  // Flipping bit 8 changes the high byte of the key, which is what the first character is combined
  // with. The two results are thus sure to differ from their first pair on, as the last check
  // expects.
  other.key = static_cast<std::uint16_t>(build.key ^ 0x0100);
  EXPECT_EQ(ProfileEncrypt("profile", other.key), ProfileEncrypt("profile", other));
  EXPECT_NE(ProfileEncrypt("profile", other.key), ProfileEncrypt("profile", build.key));
}

TEST(ProfileCipherTest, NonHexPairGivesTheEmptyText) {
  const ProfileCipher cipher = BuildProfileCipher();
  const std::string hex = ProfileEncrypt("secret words", cipher);
  // The bad pair stands at the start, in the middle or at the end, and one is enough to lose the
  // whole text. " 1", "-1" and "0x" are forms that library functions such as strtol accept as
  // numbers, so the pairs have to be checked digit by digit.
  for (const std::string& bad : {"G" + hex.substr(1), hex.substr(0, 6) + "zz" + hex.substr(8), hex + " 1",
                                 hex.substr(0, 4) + "-1" + hex.substr(6), std::string("0x") + hex}) {
    EXPECT_EQ(ProfileDecrypt(bad, cipher), "") << bad;
  }
}

TEST(ProfileCipherTest, BytesThatAreNotUtf8BecomeReplacementCharacters) {
  // With key 0 the high byte is 0 for the first byte: FF deciphers to FF.
  EXPECT_EQ(ProfileDecrypt("FF", ProfileCipher{0, 0, 0}), "\xEF\xBF\xBD");
  // Multiplier and addend 0 keep the key at 0 for the second byte too. 41 is "A"; C3 opens a
  // two-byte UTF-8 sequence that never gets its second byte, so it becomes one replacement
  // character while the "A" before it is kept.
  EXPECT_EQ(ProfileDecrypt("41C3", ProfileCipher{0, 0, 0}), "A\xEF\xBF\xBD");
}

TEST(ProfileLinesTest, SplitsAsALineListTakesText) {
  // CR LF is one break, a lone CR or LF is one as well, and a break at the very end opens no
  // further line. In "a\n\r" the order is reversed, so these are two breaks: the first ends "a",
  // the second ends an empty line.
  const std::vector<std::pair<std::string, std::vector<std::string>>> cases = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},
      {"a\r\nb\r\n", {"a", "b"}},
      {"a\nb\rc", {"a", "b", "c"}},
      {"\r\n", {""}},
      {"a\r\n\r\nb\r\n", {"a", "", "b"}},
      {"a\n\r", {"a", ""}},
  };
  for (const auto& [text, lines] : cases) EXPECT_EQ(SplitProfileLines(text), lines) << text;
}

TEST(ProfileLinesTest, PlainFolderNames) {
  // The name is joined to the roaming folder, so whatever could lead out of it is refused:
  // separators of both kinds, a drive colon and names made only of dots or blanks. The last entry
  // needs its explicit length 3, as the literal alone would stop at the zero byte.
  const std::vector<std::pair<std::string, bool>> cases = {
      {"abc123", true}, {"pallax modular", true},
      {"a.b", true},    {".hidden", true},
      {"", false},      {".", false},
      {"..", false},    {"...", false},
      {" ", false},     {"a/b", false},
      {"/etc", false},  {"..\\x", false},
      {"c:", false},    {"a\tb", false},
      {"a\nb", false},  {std::string("a\0b", 3), false},
  };
  for (const auto& [name, ok] : cases) EXPECT_EQ(IsPlainFolderName(name), ok) << "'" << name << "'";
}

// --- Reading default.zcf ---

struct ProfileContent {
  ProfileContent(std::vector<std::string> f, std::string nick, std::size_t lines = 18,
              std::optional<std::string> block_line = std::nullopt)
      : fields(std::move(f)), nickname(std::move(nick)), lineCount(lines), line11(std::move(block_line)) {}
  std::vector<std::string> fields;
  std::string nickname;
  std::size_t lineCount;              // fewer than 18 drops lines from the end
  std::optional<std::string> line11;  // replaces the enciphered block
};

// Writes a profile the way the profile creation page does: filler lines of
// digits and A to G as long as line 11.
void WriteProfile(const fs::path& path, const ProfileContent& description) {
  std::string block;
  // Each field ends with its own line break, so an empty last field still counts as a line: the
  // block of NineFields("FREE", "") splits into nine fields, not eight.
  for (const auto& f : description.fields) block += f + "\r\n";
  const ProfileCipher cipher = BuildProfileCipher();
  const std::string line11 = description.line11.value_or(ProfileEncrypt(block, cipher));
  std::mt19937 rng(7);
  const std::string alphabet = "0123456789ABCDEFG";
  std::vector<std::string> lines;
  for (std::size_t i = 0; i < 18; ++i) {
    if (i == 11) {
      lines.push_back(line11);
    } else if (i == 17) {
      lines.push_back(ProfileEncrypt(description.nickname, cipher));
    } else {
      std::string filler;
      for (std::size_t k = 0; k < line11.size(); ++k) filler += alphabet[rng() % alphabet.size()];
      lines.push_back(filler);
    }
  }
  // Cutting happens after the full file is built: 17 drops the nickname, 12 keeps the block as the
  // last line, and 11 drops the block too.
  lines.resize(description.lineCount);
  WriteFileBytes(path, Lines(lines));
}

// The order is the file format: host, port, user, password, server folder, user password, admin
// password, NOSSL, install folder. Tests address fields by position, such as f[1] for the port, so
// inserting one here would shift them. "FREE" as the user password means no prompt.
std::vector<std::string> NineFields(const std::string& user_password = "FREE", const std::string& folder = "abc123") {
  return {"ftp.example.test", "2121",       "ftpuser", "ftp-pass-1", "/Servers/Mods",
          user_password,      "adm-pass-1", "NOSSL",   folder};
}

class ServerProfileTest : public StartupTest {
 protected:
  void SetUp() override {
    StartupTest::SetUp();
    profile = tmp.path() / "program" / "default.zcf";
    // Cleared after the base set-up, so that a path found here later was put there by
    // LoadServerProfile.
    ctx.state.DataDir.clear();
    ctx.state.SettingsPath.clear();
    ctx.SetExtendedLog(true);  // so the extended lines can be seen
  }
  // Runs both halves in the order a start needs and stops at the first answer other than GoOn,
  // because a profile refused by the first half must not be applied.
  StepResult ReadBoth(PasswordPrompt& prompt) {
    StepResult first = LoadServerProfile(ctx, profile);
    if (first != StepResult::GoOn) return first;
    return ApplyServerProfile(ctx, profile, prompt);
  }
  fs::path DefaultDataDir() const { return roaming / "Pallax Modular"; }

  fs::path profile;
};

// --- Where the profile is looked for ---

TEST(FindServerProfileTest, BesideTheProgramFirstThenTheUserFolderOfAnInstalledProgram) {
  TempDir tmp;
  const fs::path root = tmp.path() / "case";
  const fs::path program = root / "bin";
  const fs::path config = root / "config";
  const fs::path beside = program / "default.zcf";
  const fs::path user = config / "Pallax" / "default.zcf";
  struct Case {
    const char* what;
    bool besideExists;
    bool userExists;
    bool writable;
    fs::path expected;
  };
  // Existence is tested before the fallback: the file beside the program wins whenever it is
  // there. The user's file counts only if that one is missing and the program folder is not
  // writable. With neither file the path beside the program comes back, though nothing is there.
  const Case cases[] = {
      {"development build, both files", true, true, true, beside},
      {"development build, only the user file", false, true, true, beside},
      {"installed, both files", true, true, false, beside},
      {"installed, only the user file", false, true, false, user},
      {"installed, neither file", false, false, false, beside},
      {"development build, neither file", false, false, true, beside},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove_all(root);
    fs::create_directories(program);
    fs::create_directories(config / "Pallax");
    if (c.besideExists) WriteProfile(beside, ProfileContent(NineFields(), "Beside"));
    if (c.userExists) WriteProfile(user, ProfileContent(NineFields(), "User"));
    EXPECT_EQ(FindServerProfile(program, c.writable, config), c.expected);
  }

  // A folder named default.zcf is no profile.
  fs::remove_all(root);
  // This makes a folder at the very path where the file is expected, so a check for mere existence
  // would pick it over the user's profile.
  fs::create_directories(beside);
  WriteProfile(user, ProfileContent(NineFields(), "User"));
  EXPECT_EQ(FindServerProfile(program, false, config), user);
  // Without a configuration folder only the program's folder counts.
  EXPECT_EQ(FindServerProfile(program, false, fs::path()), beside);
}

TEST_F(ServerProfileTest, ProfileInTheUserFolderIsReadLikeTheOneBesideTheProgram) {
  const fs::path config = tmp.path() / "config";
  const fs::path program = tmp.path() / "bin";
  fs::create_directories(program);
  WriteProfile(config / "Pallax" / "default.zcf", ProfileContent(NineFields(), "Home Server"));
  const fs::path found = FindServerProfile(program, false, config);
  EXPECT_EQ(LoadServerProfile(ctx, found), StepResult::GoOn);
  EXPECT_EQ(ctx.state.ServerNickName, "Home Server");
  EXPECT_EQ(ctx.state.DataDir, roaming / "abc123");
}

TEST_F(ServerProfileTest, DefaultPathOfAWritableProgramFolderIgnoresTheUserFolder) {
  // The test program's own folder is a build folder the tests may write to.
  ASSERT_TRUE(platform::IsFolderWritable(platform::ProgramFolder()));
  const fs::path config = tmp.path() / "config";
  WriteProfile(config / "Pallax" / "default.zcf", ProfileContent(NineFields(), "User"));
  // The variable points to a folder that does hold a profile, so the result shows that this file
  // was passed over and not just that it was missing.
  setenv("XDG_CONFIG_HOME", config.c_str(), 1);
  const fs::path path = DefaultProfilePath();
  unsetenv("XDG_CONFIG_HOME");
  EXPECT_EQ(path, platform::ProgramFolder() / "default.zcf");
}

TEST_F(ServerProfileTest, NoProfileUsesTheBuiltInServerAndTheDefaultFolder) {
  ScriptedPasswordPrompt prompt;
  const FtpParams before = ctx.mainConn.Params();
  // A leftover value makes the later check count: the nickname has to be emptied, not merely left
  // alone.
  ctx.state.ServerNickName = "stale";
  EXPECT_EQ(ReadBoth(prompt), StepResult::GoOn);
  EXPECT_EQ(ctx.state.DataDir, DefaultDataDir());
  EXPECT_EQ(ctx.state.SettingsPath, DefaultDataDir() / "Settings.txt");
  EXPECT_EQ(ctx.state.ServerNickName, "");
  EXPECT_FALSE(ctx.state.ServerProfileLoaded);
  EXPECT_EQ(ctx.mainConn.Params().host, before.host);
  EXPECT_TRUE(ctx.log.Lines().empty());
  EXPECT_TRUE(prompt.asked.empty());
}

TEST_F(ServerProfileTest, FullProfileSetsConnectionFolderAndNickname) {
  WriteProfile(profile, {NineFields(), "My Server \xC3\x84"});
  ScriptedPasswordPrompt prompt;
  EXPECT_EQ(ReadBoth(prompt), StepResult::GoOn);

  EXPECT_EQ(ctx.state.ProfileFields, NineFields());
  EXPECT_EQ(ctx.state.ServerNickName, "My Server \xC3\x84");
  EXPECT_EQ(ctx.state.DataDir, roaming / "abc123");
  EXPECT_EQ(ctx.state.SettingsPath, roaming / "abc123" / "Settings.txt");
  const FtpParams p = ctx.mainConn.Params();
  EXPECT_EQ(p.host, "ftp.example.test");
  EXPECT_EQ(p.port, 2121);
  EXPECT_EQ(p.user, "ftpuser");
  EXPECT_EQ(p.password, "ftp-pass-1");
  EXPECT_EQ(p.directory, "/Servers/Mods");
  // The folder is needed in two places, as ConnectServer and ConnectSecondary work from ServerDir
  // and not from the connection's own directory.
  EXPECT_EQ(ctx.state.ServerDir, "/Servers/Mods");
  EXPECT_EQ(ctx.state.ProfileAdminPassword, "adm-pass-1");
  EXPECT_TRUE(ctx.state.ServerProfileLoaded);
  EXPECT_TRUE(prompt.asked.empty());  // "FREE": no prompt
  EXPECT_EQ(ctx.log.Lines(),
            (std::vector<std::string>{"INFO: Found serverconfig (default.zcf)", "INFO: Load serverconfig successful"}));
}

TEST_F(ServerProfileTest, ProfileFieldCountsAndShortFiles) {
  const std::string kDirError = "INFO: Loacal Directory Error. Use default Pallax Directory";
  const std::string kNickError = "Fehler beim entschl\xC3\xBCsseln des ServerNickName...wird ignoriert";
  auto first_n = [](std::size_t n) {
    auto f = NineFields();
    f.resize(n);
    return f;
  };
  struct Case {
    const char* name;
    ProfileContent description;
    fs::path dataDir;  // relative to the roaming folder
    std::string nickname;
    std::vector<std::string> firstHalfLog;
  };
  // A missing or unusable ninth field falls back to the default folder and is logged, but the
  // start goes on. A missing nickname line gives "Unknow" and a log line, whereas an empty
  // nickname is accepted as it is. When both are wrong, the nickname's line is logged first.
  const std::vector<Case> cases = {
      {"nine fields", {first_n(9), "nick"}, "abc123", "nick", {}},
      {"eight fields: default folder", {first_n(8), "nick"}, "Pallax Modular", "nick", {kDirError}},
      {"seven fields: default folder", {first_n(7), "nick"}, "Pallax Modular", "nick", {kDirError}},
      {"seventeen lines: no nickname line", {first_n(9), "nick", 17}, "abc123", "Unknow", {kNickError}},
      {"twelve lines, seven fields", {first_n(7), "nick", 12}, "Pallax Modular", "Unknow", {kNickError, kDirError}},
      {"empty nickname", {first_n(9), ""}, "abc123", "", {}},
      {"folder \"..\"", {NineFields("FREE", ".."), "n"}, "Pallax Modular", "n", {kDirError}},
      {"folder with a separator", {NineFields("FREE", "../../etc"), "n"}, "Pallax Modular", "n", {kDirError}},
      {"absolute folder", {NineFields("FREE", "/tmp/x"), "n"}, "Pallax Modular", "n", {kDirError}},
      {"empty folder name", {NineFields("FREE", ""), "n"}, "Pallax Modular", "n", {kDirError}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // A new context for each row keeps the log comparison exact, since it expects only the lines
    // of this one load.
    AppContext local;
    local.SetExtendedLog(true);
    WriteProfile(profile, c.description);
    ASSERT_EQ(LoadServerProfile(local, profile), StepResult::GoOn);
    EXPECT_EQ(local.state.DataDir, roaming / c.dataDir);
    EXPECT_EQ(local.state.SettingsPath, roaming / c.dataDir / "Settings.txt");
    EXPECT_EQ(local.state.ServerNickName, c.nickname);
    EXPECT_EQ(local.log.Lines(), c.firstHalfLog);

    // The second half applies the profile all the same.
    ScriptedPasswordPrompt prompt;
    // Seven fields are enough here: the last one this half needs is the admin password at index 6,
    // and the install folder was already dealt with by the first half.
    EXPECT_EQ(ApplyServerProfile(local, profile, prompt), StepResult::GoOn);
    EXPECT_TRUE(local.state.ServerProfileLoaded);
    EXPECT_EQ(local.mainConn.Params().host, "ftp.example.test");
    EXPECT_EQ(local.state.ServerDir, "/Servers/Mods");
    EXPECT_EQ(local.log.LastLogLine(), "INFO: Load serverconfig successful");
  }
}

// The profile's install folder may name a folder that exists already: one of
// ours is used, one that belongs to another program is refused before
// anything is written into it.
TEST_F(ServerProfileTest, AnInstallFolderOfAnotherProgramIsRefused) {
  const fs::path folder = roaming / "abc123";
  struct Case {
    const char* name;
    std::function<void()> make;
    bool used;
  };
  // What tells the folders apart is content, not just names: a Settings.txt that begins with "Game
  // PATH" is ours, one that begins with "[General]" is not. Without settings, our lock file or the
  // admin marker is accepted as a sign too. A missing or empty folder belongs to nobody and may be
  // used.
  const Case cases[] = {
      {"missing", [] {}, true},
      {"empty", [&] { fs::create_directories(folder); }, true},
      {"our settings among other files",
       [&] {
         WriteFileBytes(folder / "Settings.txt", Lines({"Game PATH", "/games/wot", "Log by Startup?", "no"}));
         WriteFileBytes(folder / "ZIP" / "1.zip", "PK");
       },
       true},
      {"a run that ended before it wrote the settings",
       [&] {
         WriteFileBytes(folder / "Pallax.lock", "");
         fs::create_directories(folder / "INF_INFO");
       },
       true},
      {"an admin's marker file put in before the first start",
       [&] { WriteFileBytes(folder / "admin_PX2.txt", "marker\r\n"); }, true},
      {"a link to a folder of ours",
       [&] {
         // The link itself is named abc123 while the settings lie elsewhere, so the check has to
         // follow the link. The expected DataDir is still the link's path, not its target.
         WriteFileBytes(tmp.path() / "elsewhere" / "Settings.txt", Lines({"Game PATH", "/games/wot"}));
         fs::create_directories(roaming);
         fs::create_directory_symlink(tmp.path() / "elsewhere", folder);
       },
       true},
      {"another program's files",
       [&] {
         WriteFileBytes(folder / "notes.txt", "mine");
         WriteFileBytes(folder / "cache" / "a.bin", "bin");
       },
       false},
      {"another program's Settings.txt",
       [&] {
         WriteFileBytes(folder / "Settings.txt", Lines({"[General]", "volume=3"}));
         WriteFileBytes(folder / "save.dat", "x");
       },
       false},
      {"a file, not a folder", [&] { WriteFileBytes(folder, "just a file"); }, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // For the link case this removes only the link, because remove_all doesn't follow it. The
    // target needs its own removal on the next line.
    fs::remove_all(folder);
    fs::remove_all(tmp.path() / "elsewhere");
    c.make();
    // Taken after make() and compared at the end for both outcomes: loading may only look. Even a
    // folder that is accepted but missing must not be created yet.
    const auto before = Tree(roaming);
    AppContext local;
    RecordingPrompter localPrompter;
    local.prompter = &localPrompter;
    WriteProfile(profile, {NineFields(), "n"});
    const StepResult result = LoadServerProfile(local, profile);
    if (c.used) {
      EXPECT_EQ(result, StepResult::GoOn);
      EXPECT_EQ(local.state.DataDir, folder);
      EXPECT_TRUE(localPrompter.errors().empty());
    } else {
      EXPECT_EQ(result, StepResult::Ended);
      ASSERT_EQ(localPrompter.errors().size(), 1u);
      EXPECT_NE(localPrompter.errors()[0].find("holds files of another program"), std::string::npos)
          << localPrompter.errors()[0];
      // The refused folder must not stay behind in the context, where later steps would take it as
      // the place to write to.
      EXPECT_NE(local.state.DataDir, folder);
    }
    EXPECT_EQ(Tree(roaming), before);
  }
}

TEST_F(ServerProfileTest, DamagedProfilesEndTheStartupWithAnErrorBox) {
  auto first_n = [](std::size_t n) {
    auto f = NineFields();
    f.resize(n);
    return f;
  };
  auto with_port = [](const std::string& port) {
    auto f = NineFields();
    f[1] = port;
    return f;
  };
  struct Case {
    const char* name;
    ProfileContent description;
    StepResult firstHalf;
    std::string error;
  };
  const std::vector<Case> cases = {
      {"six fields: admin password missing", {first_n(6), "n"}, StepResult::GoOn, "List index out of bounds (6)"},
      {"four fields", {first_n(4), "n"}, StepResult::GoOn, "List index out of bounds (4)"},
      {"line 11 not hexadecimal", {NineFields(), "n", 18, "NOT-HEX"}, StepResult::GoOn, "List index out of bounds (0)"},
      {"port not a number", {with_port("21a"), "n"}, StepResult::GoOn, "'21a' is not a valid integer value"},
      {"port out of range", {with_port("70000"), "n"}, StepResult::GoOn, "Port 70000 is out of range"},
      {"eleven lines: no block", {NineFields(), "n", 11}, StepResult::Ended, "List index out of bounds (11)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    AppContext local;
    RecordingPrompter local_prompter;
    RecordingUi local_ui;
    local.prompter = &local_prompter;
    local.ui = &local_ui;
    WriteProfile(profile, c.description);
    ScriptedPasswordPrompt prompt;
    StepResult first = LoadServerProfile(local, profile);
    ASSERT_EQ(first, c.firstHalf);
    if (first == StepResult::GoOn) {
      EXPECT_FALSE(local.state.DataDir.empty());
      EXPECT_EQ(ApplyServerProfile(local, profile, prompt), StepResult::Ended);
    }
    // Comparing the whole list also shows that there is just one box, so the two halves don't both
    // report the same damage.
    EXPECT_EQ(local_prompter.errors(), (std::vector<std::string>{c.error}));
    EXPECT_FALSE(local.state.ServerProfileLoaded);
    EXPECT_FALSE(local.log.Contains("INFO: Load serverconfig successful"));
    // An error ends the start without closing the main window here; a cancelled password prompt,
    // by contrast, does close it.
    EXPECT_EQ(local_ui.Count("main:close"), 0);
    EXPECT_TRUE(prompt.asked.empty());
  }
}

TEST_F(ServerProfileTest, UserPasswordIsAskedWithTheProfilesText) {
  WriteProfile(profile, {NineFields("Open Sesame"), "n"});
  // The first entry differs from the password only in letter case. Both entries belong to a single
  // request, as the count below shows.
  ScriptedPasswordPrompt prompt({"open sesame", "Open Sesame"});
  EXPECT_EQ(ReadBoth(prompt), StepResult::GoOn);
  ASSERT_EQ(prompt.asked.size(), 1u);
  EXPECT_EQ(prompt.asked[0].expected, "Open Sesame");
  EXPECT_EQ(prompt.asked[0].title, "This Pallax Server is Password protected");
  EXPECT_EQ(prompt.asked[0].label, "Server Password: ");
  EXPECT_FALSE(prompt.asked[0].entryHidden);
  EXPECT_FALSE(prompt.asked[0].minimiseMainWindow);
  EXPECT_TRUE(ctx.state.ServerProfileLoaded);
  EXPECT_FALSE(ctx.state.PasswordCancelled);
  EXPECT_EQ(ui.Count("main:close"), 0);
}

TEST_F(ServerProfileTest, CancelledUserPasswordClosesTheMainWindow) {
  WriteProfile(profile, {NineFields("Open Sesame"), "n"});
  // nullopt stands for the cancel after one wrong guess. The result is MainWindowClosed and not
  // Ended, and the flag PasswordCancelled records the reason.
  ScriptedPasswordPrompt prompt({"guess", std::nullopt});
  EXPECT_EQ(ReadBoth(prompt), StepResult::MainWindowClosed);
  EXPECT_EQ(ui.Count("main:close"), 1);
  EXPECT_TRUE(ctx.state.PasswordCancelled);
  EXPECT_FALSE(ctx.log.Contains("INFO: Load serverconfig successful"));
}

TEST_F(ServerProfileTest, DecipheredCredentialsNeverReachTheLog) {
  // The secrets are distinct, easily found texts, so a hit in the log points to the field it came
  // from. The search covers the user name and the three passwords, not the host or the folders.
  const std::vector<std::string> fields = {"host-secret.example", "2121",        "user-secret",
                                           "ftp-secret",          "/dir-secret", "userpw-secret",
                                           "adminpw-secret",      "NOSSL",       "folder-secret"};
  auto check_log = [&](const AppContext& c) {
    for (const auto& line : c.log.Lines()) {
      for (const std::string& secret : {std::string("user-secret"), std::string("ftp-secret"),
                                        std::string("userpw-secret"), std::string("adminpw-secret")}) {
        EXPECT_EQ(line.find(secret), std::string::npos) << line;
      }
    }
  };
  // Accepted and cancelled prompt, full and short profiles.
  for (const auto& typed : {std::vector<std::optional<std::string>>{"userpw-secret"},
                            std::vector<std::optional<std::string>>{std::nullopt}}) {
    // Eight fields come with 17 lines, so the fallbacks for the folder and the nickname run as
    // well and their log lines are searched too.
    for (std::size_t n : {9u, 8u}) {
      AppContext local;
      local.SetExtendedLog(true);
      auto f = fields;
      f.resize(n);
      WriteProfile(profile, {f, "nick", n == 9 ? 18u : 17u});
      ScriptedPasswordPrompt prompt(typed);
      ASSERT_EQ(LoadServerProfile(local, profile), StepResult::GoOn);
      (void)ApplyServerProfile(local, profile, prompt);
      // Without this the search could pass on an empty log and prove nothing. The result of the
      // second half is dropped above because it depends on whether the prompt was cancelled.
      ASSERT_FALSE(local.log.Lines().empty());  // the extended log did record lines
      check_log(local);
    }
  }
}

}  // namespace
}  // namespace pallax::test
