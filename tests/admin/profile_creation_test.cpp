// "Create Pallax Server File": the checks of the form and a profile written
// and read back by the start-up's own reader.
#include "admin/profile_creation.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "pallax/build_settings.h"
#include "platform/platform.h"
#include "session/app_context.h"
#include "startup/server_profile.h"
#include "support/file_tree.h"
#include "support/temp_dir.h"

namespace pallax::test {
namespace {

namespace fs = std::filesystem;

// A form that passes every check; tests change single fields of it. The nickname contains a
// two-byte UTF-8 letter to exercise text outside ASCII, and userPassword keeps the preset of
// ProfileForm.
ProfileForm GoodForm() {
  ProfileForm form;
  form.nickname = "Clan \xc3\x84 Server";
  form.host = "127.0.0.1";
  form.port = "2121";
  form.user = "mods";
  form.ftpPassword = "ftp secret";
  form.serverDir = "/Pallax4/Clan";
  form.adminPassword = "admin secret";
  form.installFolder = "clanmods";
  return form;
}

TEST(ProfileFormTest, InstallFolderNamesAreCheckedWithoutTouchingTheDisk) {
  struct Case {
    const char* name;
    bool valid;
  };
  // Windows device names are refused in either letter case and also with an extension, as
  // "con.txt" shows. Names that merely resemble them pass: "com0", "console" and "lpt10". A
  // trailing dot or blank is refused too, because Windows drops it from a file name.
  const Case cases[] = {
      {"clanmods", true}, {"abc123", true},   {"my mods", true}, {"img", true},   {"zip", true},   {"admin", true},
      {"a.b", true},      {"", false},        {".", false},      {"..", false},   {"abc.", false}, {"abc ", false},
      {" abc", false},    {"a/b", false},     {"a\\b", false},   {"c:", false},   {"a*b", false},  {"a?b", false},
      {"a\"b", false},    {"a<b", false},     {"a>b", false},    {"a|b", false},  {"a\tb", false}, {"con", false},
      {"CON", false},     {"con.txt", false}, {"nul", false},    {"aux", false},  {"prn", false},  {"com1", false},
      {"lpt9", false},    {"com0", true},     {"console", true}, {"lpt10", true},
  };
  TempDir data;
  const auto before = Tree(data.path());
  for (const Case& c : cases) {
    EXPECT_EQ(IsValidInstallFolderName(c.name), c.valid) << "'" << c.name << "'";
  }
  EXPECT_EQ(Tree(data.path()), before);
  // Only letters change; the blank and the digit stay.
  EXPECT_EQ(LowerCaseFolderName("ClanMODS 2"), "clanmods 2");
}

TEST(ProfileFormTest, TheFirstProblemIsShownInThePagesOrder) {
  const std::string placeholder = build::kProfilePasswordPlaceholder;
  struct Case {
    const char* what;
    std::function<void(ProfileForm&)> change;
    const char* message;  // nullptr: accepted
  };
  // Each entry spoils one field, so the expected message can come from that field alone. The port
  // cases sit on both edges: 1 and 65535 pass, 0 and 65536 do not.
  const Case cases[] = {
      {"the good form", [](ProfileForm&) {}, nullptr},
      {"admin password left at its preset", [&](ProfileForm& f) { f.adminPassword = placeholder; },
       kProfileAdminPasswordMissing},
      {"no admin password", [](ProfileForm& f) { f.adminPassword.clear(); }, kProfileAdminPasswordMissing},
      {"a user password asked for but empty", [](ProfileForm& f) { f.userPassword.clear(); },
       kProfileUserPasswordMissing},
      {"no folder", [](ProfileForm& f) { f.installFolder.clear(); }, kProfileNoInstallFolder},
      {"folder with a slash", [](ProfileForm& f) { f.installFolder = "../x"; }, kProfileBadInstallFolder},
      {"reserved folder", [](ProfileForm& f) { f.installFolder = "aux"; }, kProfileBadInstallFolder},
      {"port 0", [](ProfileForm& f) { f.port = "0"; }, kProfileBadPort},
      {"port 65536", [](ProfileForm& f) { f.port = "65536"; }, kProfileBadPort},
      {"port with letters", [](ProfileForm& f) { f.port = "21a"; }, kProfileBadPort},
      {"empty port", [](ProfileForm& f) { f.port = ""; }, kProfileBadPort},
      {"port 65535", [](ProfileForm& f) { f.port = "65535"; }, nullptr},
      {"port 1", [](ProfileForm& f) { f.port = "1"; }, nullptr},
      {"a line break in the host", [](ProfileForm& f) { f.host = "127.0.0.1\r\nFREE"; }, kProfileLineBreak},
      {"a line break in the nickname", [](ProfileForm& f) { f.nickname = "a\nb"; }, kProfileLineBreak},
      {"a user password", [](ProfileForm& f) { f.userPassword = "letmein"; }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A fresh form for each case, so that no change carries over to the next.
    ProfileForm form = GoodForm();
    c.change(form);
    const auto problem = CheckProfileForm(form, placeholder);
    if (c.message == nullptr) {
      EXPECT_FALSE(problem.has_value()) << problem.value_or("");
    } else {
      // If the check wrongly accepts the form, the failure output reads "(accepted)" instead of
      // reading an empty optional.
      EXPECT_EQ(problem.value_or("(accepted)"), c.message);
    }
  }
}

class ProfileRoundTripTest : public ::testing::Test {
 protected:
  // The start-up puts DataDir below the roaming folder. Pointing the variable at the temporary
  // directory keeps the test out of the user's own data, and it must be set before the profile is
  // applied.
  void SetUp() override { setenv("XDG_DATA_HOME", (tmp / "roaming").c_str(), 1); }
  // The variable belongs to the whole process and would otherwise lead later tests to a directory
  // that is already deleted.
  void TearDown() override { unsetenv("XDG_DATA_HOME"); }
  TempDir tmp{"pallax-profile"};
};

// Accepts without comparing anything and records the password it was told to expect. The length of
// the list thus also tells how often the start-up asked.
class AnswerPrompt : public PasswordPrompt {
 public:
  PasswordOutcome Ask(const PasswordRequest& request) override {
    expected.push_back(request.expected);
    return PasswordOutcome::Accepted;
  }
  std::vector<std::string> expected;
};

TEST_F(ProfileRoundTripTest, TheStartUpReadsBackEveryField) {
  // "FREE" stands for a server without a user password, for which the start-up must not ask; any
  // other text has to reach the prompt.
  for (const std::string& userPassword : {std::string("FREE"), std::string("letmein")}) {
    SCOPED_TRACE("user password " + userPassword);
    ProfileForm form = GoodForm();
    form.userPassword = userPassword;
    const fs::path file = tmp / "out" / "default.zcf";
    fs::create_directories(file.parent_path());
    ASSERT_TRUE(WriteProfile(form, file).ok());

    const std::string bytes = ReadFileBytes(file);
    LineList lines = LineList::FromBytes(bytes);
    ASSERT_EQ(lines.size(), 18u);
    // Holds even though the nickname has bytes above 0x7F, so they must not appear in the file as
    // they are. The cast is needed because a signed char would make such bytes negative and let
    // them pass.
    for (char c : bytes) EXPECT_TRUE(static_cast<unsigned char>(c) < 0x80) << "not ASCII";
    for (std::size_t i = 0; i < 17; ++i) {
      if (i == 11) continue;
      EXPECT_EQ(lines[i].size(), lines[11].size()) << "filler line " << i;
      EXPECT_EQ(lines[i].find_first_not_of("0123456789ABCDEFG"), std::string::npos) << lines[i];
    }

    // A new context in each pass, so that no value can remain from the previous user password.
    AppContext ctx;
    AnswerPrompt prompt;
    // Loading comes first, as applying works on what it left in the same context.
    ASSERT_EQ(LoadServerProfile(ctx, file), StepResult::GoOn);
    ASSERT_EQ(ApplyServerProfile(ctx, file, prompt), StepResult::GoOn);
    // The fields keep the text of the form in a fixed order, the port included. "NOSSL" was not
    // set by the test and comes from the preset of the form.
    EXPECT_EQ(ctx.state.ProfileFields,
              (std::vector<std::string>{"127.0.0.1", "2121", "mods", "ftp secret", "/Pallax4/Clan", userPassword,
                                        "admin secret", "NOSSL", "clanmods"}));
    EXPECT_EQ(ctx.state.ServerNickName, "Clan \xc3\x84 Server");
    EXPECT_EQ(ctx.state.DataDir, platform::KnownFolderPath(platform::KnownFolder::RoamingAppData) / "clanmods");
    EXPECT_EQ(ctx.mainConn.Params().port, 2121);
    EXPECT_EQ(ctx.state.ServerDir, "/Pallax4/Clan");
    EXPECT_EQ(ctx.state.ProfileAdminPassword, "admin secret");
    // With "letmein" the prompt is used exactly once and is given the password from the file.
    EXPECT_EQ(prompt.expected,
              userPassword == "FREE" ? std::vector<std::string>{} : std::vector<std::string>{"letmein"});
  }
}

TEST_F(ProfileRoundTripTest, TheSameFormTwiceGivesTheSameCipherLinesAndNewFiller) {
  const LineList first = ComposeProfile(GoodForm());
  const LineList second = ComposeProfile(GoodForm());
  // The content lines depend on the form alone, while the filler is drawn anew for each profile.
  // Two files from one form therefore differ although they say the same.
  EXPECT_EQ(first[11], second[11]);
  EXPECT_EQ(first[17], second[17]);
  EXPECT_NE(first[0], second[0]);
}

}  // namespace
}  // namespace pallax::test
