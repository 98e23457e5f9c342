// The support report against a real FTP server on loopback: the report's
// bytes, the order of the two uploads, what a refusal or a cancel leaves, and
// the names that cannot name a report on the server.
#include "community/support_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/paths.h"
#include "session/app_context.h"
#include "startup/startup_sequence.h"
#include "support/ftp_fixture.h"
#include "support/recording.h"
#include "support/temp_dir.h"

namespace pallax::test {
namespace {

namespace fs = std::filesystem;

// Stands in for the support window. A test sets the two replies, chosenLog and answer, before
// sending and reads the recorded calls afterwards. By default no log is chosen and the upload is
// confirmed.
class RecordingSupportHost : public SupportHost {
 public:
  void DropCategoryList() override { events.push_back("drop-categories"); }
  std::optional<fs::path> ChooseGameLog() override {
    events.push_back("choose-log");
    return chosenLog;
  }
  // The question and the report are stored before the answer is returned, so they can be inspected
  // after a No as well.
  bool ConfirmReportUpload(const std::string& question, const LineList& report) override {
    events.push_back("confirm");
    questions.push_back(question);
    shownReport = report;
    return answer;
  }
  void CloseSupportWindow() override { events.push_back("close"); }

  std::optional<fs::path> chosenLog;
  bool answer = true;
  std::vector<std::string> events;
  std::vector<std::string> questions;
  // Stays empty until the confirmation is asked for, which tells "never shown" apart from "shown
  // an empty report".
  std::optional<LineList> shownReport;
};

// The search resumes after the inserted text, so a replacement that contains the searched text is
// not expanded again: "aa" with "a" to "ab" becomes "aba", then "abab", and stops. The searched
// text must not be empty, because an empty match is found at every position and the loop would not
// end.
std::string Replace(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Creates the parent folders first, so a test can name a deep path in one call. The default
// content is one byte, for files where only the presence matters.
void Touch(const fs::path& file, std::string_view bytes = "x") {
  fs::create_directories(file.parent_path());
  WriteFileBytes(file, bytes);
}

// The temporary folder is declared first and therefore destroyed last, after the server and the
// context that use paths inside it. Every test gets its own tree, so it may delete or change files
// freely.
class SupportReportTest : public ::testing::Test {
 protected:
  SupportReportTest() : server(FtpTestServer::Options{.log = true}) {
    ctx.mainConn.SetParams(server.params());
    ctx.state.ServerDir = server.params().directory;
    ctx.state.DataDir = tmp / "data";
    ctx.prompter = &prompter;
    ctx.ui = &ui;
    ui.Attach(ctx.log);
    // Runs after the data folder, prompter and UI are set in the context it receives. The result
    // is checked with EXPECT because the fatal ASSERT macros cannot be used in a constructor.
    const Status prepared = PrepareDataDir(ctx);
    EXPECT_TRUE(prepared.ok()) << prepared.error().message;

    // A game inside a Wine prefix that maps C: to its drive_c and E: to
    // another folder; D: is not mapped.
    prefix = tmp / "prefix";
    Touch(prefix / "system.reg");
    gameDir = prefix / "drive_c" / "Games" / "World_of_Tanks";
    fs::create_directories(prefix / "drive_c" / "users" / "player");
    fs::create_directories(prefix / "dosdevices");
    // A relative link target is resolved from the folder holding the link, so "../drive_c" seen
    // from dosdevices leads to the prefix's own drive_c, where the game folder lies.
    fs::create_symlink("../drive_c", prefix / "dosdevices" / "c:");
    const fs::path eDrive = tmp / "e-drive";
    fs::create_directories(eDrive / "Games" / "World_of_Tanks_EU");
    fs::create_directories(eDrive / "Other");
    Touch(eDrive / "file.txt");
    // This target lies outside the prefix, so the drive can only be reached by following the link
    // and not by searching below the prefix.
    fs::create_symlink(eDrive, prefix / "dosdevices" / "e:");

    ctx.state.GameDir = gameDir;
    ctx.state.GameVersionDir = "1.24.0.1";
    // The byte E9 followed by a space is not valid UTF-8. It is there so that a report which
    // re-encodes the log, or drops bytes it cannot decode, fails the byte comparison.
    Touch(gameDir / "python.log", "2026-01-01 12:00:00: INFO: Python started\r\ncaf\xe9 log line\r\n");
    Touch(gameDir / "res_mods" / "1.24.0.1" / "audioww" / "voice.bnk");
    fs::create_directories(gameDir / "res_mods" / "1.24.0.1" / "audioww" / "sub");
    Touch(gameDir / "res_mods" / "1.24.0.1" / "scripts" / "client" / "gui" / "mods" / "mod_test.pyc");
    // Created in reverse name order. The golden report fixes the order of its lines too, so the
    // listing must not depend on the order of creation.
    Touch(gameDir / "mods" / "1.24.0.1" / "b.wotmod");
    Touch(gameDir / "mods" / "1.24.0.1" / "a.wotmod");

    const fs::path data = ctx.state.DataDir;
    // The numbers 7 and 12 sort differently as numbers and as text, where "12.inf" comes before
    // "7.inf". Changing how records are ordered therefore shows up against the golden report.
    Touch(data / "INF_ACTIVE" / "7.inf");
    Touch(data / "INF_ACTIVE" / "12.inf");
    Touch(data / "INF_ACTIVE" / "notes.txt");
    Touch(data / "ZIP" / "12.zip");
    Touch(data / "ZIP" / "readme.txt");
    // The blank line between the two options is deliberate input: how it appears in the report is
    // part of the byte comparison.
    Touch(data / "Files" / "12.opt", "OPT A\r\n\r\nOPT B\r\n");
    Touch(data / "Files" / "7.opt2", "X\r\n");
    fs::create_directories(data / "Files" / "12");

    request.senderName = "Tester";
    request.remoteId = "123 456 789";
    request.remotePassword = "pw1";
    request.category = 2;
    request.description = LineList{"It crashes", "after loading"};
  }

  // The stored report has placeholders where paths belong, since the temporary folder differs from
  // run to run. They are filled in through PathText, so the expected paths have the same textual
  // form as that function gives.
  std::string Golden() const {
    const std::string golden = ReadFileBytes(fs::path(PALLAX_FIXTURES_DIR) / "community" / "support_report.log");
    return Replace(Replace(golden, "@GAME@", PathText(gameDir)), "@DATA@", PathText(ctx.state.DataDir));
  }

  // Looks at the upload commands rather than at the stored files, so an empty result means that no
  // upload was attempted, which says more than a missing file would.
  std::vector<std::string> Stored() const { return ServerCommands(server, "STOR"); }

  TempDir tmp{"pallax-support"};
  FtpTestServer server;
  AppContext ctx;
  RecordingPrompter prompter;
  RecordingUi ui;
  RecordingSupportHost host;
  fs::path prefix;
  fs::path gameDir;
  SupportRequest request;
};

TEST_F(SupportReportTest, TheReportOnTheServerIsTheGoldenReportByteForByte) {
  // The index starts with another user's line, so the check below can tell appending from
  // overwriting.
  server.WriteFile("pythoncat.txt", "Alice\r\n");
  const Status sent = SendSupportReport(ctx, host, request);
  ASSERT_TRUE(sent.ok()) << sent.error().message;

  EXPECT_EQ(server.ReadFile("Tester.log"), Golden());
  // Built in the data folder, never beside the game's own log.
  EXPECT_EQ(ReadFileBytes(ctx.state.DataDir / "python.log"), Golden());
  EXPECT_EQ(ReadFileBytes(gameDir / "python.log"), "2026-01-01 12:00:00: INFO: Python started\r\ncaf\xe9 log line\r\n");
  EXPECT_EQ(server.ReadFile("pythoncat.txt"), "Alice\r\nTester\r\n");

  // The user saw exactly what was sent, and who can read it, before it went.
  ASSERT_TRUE(host.shownReport.has_value());
  EXPECT_EQ(host.shownReport->ToBytes(), Golden());
  ASSERT_EQ(host.questions.size(), 1u);
  EXPECT_NE(host.questions[0].find("Every user of this server can read it"), std::string::npos);
  EXPECT_NE(host.questions[0].find("\"Tester.log\""), std::string::npos);
  EXPECT_NE(host.questions[0].find("127.0.0.1" + server.params().directory), std::string::npos);
  // The question names the host and the folder, which come from the same connection parameters as
  // the password, so this guards against the password slipping into the text.
  EXPECT_EQ(host.questions[0].find(server.password()), std::string::npos);

  // The report reached its name before the index named it.
  EXPECT_EQ(ServerCommands(server, "RNTO"), (std::vector<std::string>{"Tester.log", "pythoncat.txt"}));
  EXPECT_EQ(prompter.informs(), std::vector<std::string>{"OK"});
  // There is no "choose-log" because the game's own log was found.
  EXPECT_EQ(host.events, (std::vector<std::string>{"confirm", "close"}));
}

TEST_F(SupportReportTest, SendingTwiceListsTheNameTwiceAndKeepsTheSecondReport) {
  server.WriteFile("pythoncat.txt", "");
  ASSERT_TRUE(SendSupportReport(ctx, host, request).ok());
  request.description = LineList{"second"};
  // With the ID cleared the remote-support section must vanish, although the request still carries
  // a password.
  request.remoteId.clear();
  ASSERT_TRUE(SendSupportReport(ctx, host, request).ok());
  // The index gets one line per report sent and is not reduced to distinct names, whereas the
  // report file itself is replaced.
  EXPECT_EQ(server.ReadFile("pythoncat.txt"), "Tester\r\nTester\r\n");
  const std::string second = server.ReadFile("Tester.log");
  EXPECT_NE(second.find("Upload Text FROM THE USER:\r\nsecond\r\n"), std::string::npos);
  EXPECT_EQ(second.find("TEAMVIEWER INFOS:"), std::string::npos);
}

TEST_F(SupportReportTest, AMissingIndexIsCreatedAfterTheReport) {
  // No index is put on the server beforehand, so the send has to cope with there being nothing to
  // append to and create the file with the one name.
  ASSERT_TRUE(SendSupportReport(ctx, host, request).ok());
  EXPECT_EQ(server.ReadFile("pythoncat.txt"), "Tester\r\n");
}

TEST_F(SupportReportTest, ACancelUploadsNothingAndSaysNoOk) {
  struct Case {
    const char* name;
    bool gameLogMissing;
    bool chooseNothing;
    bool answer;
  };
  const Case cases[] = {
      {"the file choice is cancelled", true, true, true},
      {"No to the question", false, false, false},
      {"No to the question about a chosen log", true, false, false},
  };
  server.WriteFile("pythoncat.txt", "Alice\r\n");
  const fs::path chosen = tmp / "elsewhere" / "my python.log";
  Touch(chosen, "chosen line\r\n");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.gameLogMissing) fs::remove(gameDir / "python.log");
    // A new host clears the events of the previous case. The prompter is shared by all cases, so
    // the check for "OK" covers every box shown so far.
    host = RecordingSupportHost();
    // An empty optional is how the host reports that the file dialog was cancelled.
    host.chosenLog = c.chooseNothing ? std::nullopt : std::optional<fs::path>(chosen);
    host.answer = c.answer;
    const Status sent = SendSupportReport(ctx, host, request);
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error().code, kSupportCancelled);
    EXPECT_TRUE(Stored().empty());
    EXPECT_EQ(server.ReadFile("pythoncat.txt"), "Alice\r\n");
    EXPECT_FALSE(server.Exists("Tester.log"));
    for (const std::string& box : prompter.informs()) EXPECT_NE(box, "OK");
    EXPECT_EQ(std::count(host.events.begin(), host.events.end(), "close"), 0);
    // The chosen file belongs to the user, so it must be unchanged even when the report has been
    // built from it.
    EXPECT_EQ(ReadFileBytes(chosen), "chosen line\r\n");
  }
}

TEST_F(SupportReportTest, AChosenLogIsReadButTheReportIsBuiltInTheDataFolder) {
  fs::remove(gameDir / "python.log");
  const fs::path chosen = tmp / "elsewhere" / "python.log";
  Touch(chosen, "chosen line\r\n");
  host.chosenLog = chosen;
  ASSERT_TRUE(SendSupportReport(ctx, host, request).ok());

  // This is the complete report for a chosen log: its content, then one note with its path. The
  // fixture's description, category and mod lists do not appear in it.
  const std::string expected =
      "chosen line\r\n!!The user selected Python Manually...!! The loaded Python File of the "
      "user was saved in: " +
      PathText(chosen) + "\r\n";
  EXPECT_EQ(server.ReadFile("Tester.log"), expected);
  EXPECT_EQ(ReadFileBytes(ctx.state.DataDir / "python.log"), expected);
  EXPECT_EQ(ReadFileBytes(chosen), "chosen line\r\n");
  // Must be fatal, because front and back on an empty vector are undefined.
  ASSERT_FALSE(prompter.informs().empty());
  EXPECT_EQ(prompter.informs().front(), "Python File not found! Wrong Game Path? (" + PathText(gameDir) +
                                            ")\r\n\r\nPlease select your Python File");
  EXPECT_EQ(prompter.informs().back(), "OK");
}

// The rule is tested twice: first directly on the predicate, with accepted and refused names, then
// through a whole send for the refused ones.
TEST_F(SupportReportTest, NamesThatCannotNameAReportAreRefusedAndNothingIsSent) {
  struct Case {
    std::string name;
    bool accepted;
  };
  // Refused are an empty or overlong name, path separators, other characters Windows forbids in
  // file names, control characters, and a trailing dot or space. "ServerLog" is refused in any
  // letter case, but only as the whole name, so "ServerLog2" passes. The name with a NUL inside is
  // built with an explicit length, since a plain literal would end at the NUL and become "a".
  const Case cases[] = {
      {"Tester", true},
      {"max.mustermann@example.com", true},
      {"J\xc3\xb6rg", true},
      {"ServerLog2", true},
      {std::string(100, 'a'), true},
      {[] {
         std::string s;
         // Each pass adds one character of two bytes, giving 100 characters in 200 bytes. This
         // name is accepted while 101 single-byte letters are refused, so the limit of 100 counts
         // characters, not bytes.
         for (int i = 0; i < 100; ++i) s += "\xc3\xb6";
         return s;
       }(),
       true},
      {"", false},
      {std::string(101, 'a'), false},
      {"a/b", false},
      {"a\\b", false},
      {"../pythoncat", false},
      {"a:b", false},
      {"C:", false},
      {"a<b", false},
      {"a>b", false},
      {"a\"b", false},
      {"a|b", false},
      {"a?b", false},
      {"a*b", false},
      {"a\tb", false},
      {"a\r\nb", false},
      {std::string("a\0b", 3), false},
      {"a\x7f", false},
      {"name.", false},
      {".", false},
      {"..", false},
      {"name ", false},
      {"ServerLog", false},
      {"serverlog", false},
      {"SERVERLOG", false},
      {"sErVeRlOg", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("name \"" + c.name + "\"");
    EXPECT_EQ(IsAcceptableReportName(c.name), c.accepted);
  }

  // Through the send: each refused name shows the message and uploads nothing.
  server.WriteFile("pythoncat.txt", "Alice\r\n");
  for (const Case& c : cases) {
    // Accepted names would upload a report, and the checks after the loop rely on nothing having
    // been stored in any pass.
    if (c.accepted) continue;
    SCOPED_TRACE("name \"" + c.name + "\"");
    RecordingPrompter boxes;
    ctx.prompter = &boxes;
    request.senderName = c.name;
    const Status sent = SendSupportReport(ctx, host, request);
    ASSERT_FALSE(sent.ok());
    EXPECT_EQ(sent.error().code, kSupportBadName);
    EXPECT_EQ(boxes.informs(), std::vector<std::string>{"Please enter a Name..."});
  }
  // The last per-case prompter is gone once the loop ends, so the context must not keep pointing
  // at it.
  ctx.prompter = &prompter;
  EXPECT_TRUE(Stored().empty());
  // The host was never called, so a bad name is refused before a log is asked for or the upload
  // confirmed.
  EXPECT_TRUE(host.events.empty());
  EXPECT_EQ(server.ReadFile("pythoncat.txt"), "Alice\r\n");
}

TEST_F(SupportReportTest, NoCategoryDropsTheListAndSendsNothing) {
  // A value of -1 stands for no selection. The send then shows its message, has the host drop the
  // category list and stops before the confirmation.
  request.category = -1;
  const Status sent = SendSupportReport(ctx, host, request);
  ASSERT_FALSE(sent.ok());
  EXPECT_EQ(sent.error().code, kSupportNoCategory);
  EXPECT_EQ(prompter.informs(), std::vector<std::string>{"Please select a Problem Category"});
  EXPECT_EQ(host.events, std::vector<std::string>{"drop-categories"});
  EXPECT_TRUE(Stored().empty());
}

TEST_F(SupportReportTest, AServerThatIsGoneIsAnErrorNotOk) {
  server.Stop();
  const Status sent = SendSupportReport(ctx, host, request);
  ASSERT_FALSE(sent.ok());
  // The test leaves open which error box appears and insists only that success is not announced
  // and the window is not closed.
  for (const std::string& box : prompter.informs()) EXPECT_NE(box, "OK");
  EXPECT_EQ(std::count(host.events.begin(), host.events.end(), "close"), 0);
}

// Calls the builder directly, without server, context or host, and checks selected parts of the
// text where the inputs are empty or the folders do not exist.
TEST(SupportReportBuild, OptionalSectionsAndErrorLines) {
  TempDir tmp("pallax-support-build");
  const fs::path data = tmp / "data";
  fs::create_directories(data / "INF_ACTIVE");
  fs::create_directories(data / "Files");
  SupportRequest request;
  request.remotePassword = "secret";  // a password without an ID writes no remote-support section
  // Category 7 comes out as "Other" in the report.
  request.category = 7;
  // The empty first value means no game folder, and the function reports every drive letter as not
  // mapped. The data folder has no ZIP folder in it, which leads to the error line checked below.
  const SupportReportSources sources{"", "1.0", data, [](char) { return std::nullopt; }};
  const std::string text = BuildSupportReport(LineList{"log"}, request, sources).ToBytes();

  EXPECT_EQ(text.find("TEAMVIEWER"), std::string::npos);
  EXPECT_EQ(text.find("secret"), std::string::npos);
  EXPECT_NE(text.find("Problem CAT:\r\nOther\r\n"), std::string::npos);
  // An empty description and no installed records: the headings stand alone.
  EXPECT_NE(text.find("Upload Text FROM THE USER:\r\n\r\n\r\nTHEORETICAL INSTALLED MODS (INF_ACTIVE):\r\n\r\n\r\n\r\n"
                      "File Directory Read out"),
            std::string::npos);
  // No game folder: the error line follows the first heading, and the section ends.
  EXPECT_NE(text.find("(?WOT? DIRECTORY + audioww):\r\nERROR Pallax Settings: selected WOT DIRECTORY inside of Pallax "
                      "DOESNT EXISTS OR OTHER ERROR by scanning this directory\r\n\r\n\r\n\r\nTry to get directorys of "
                      "C:/\r\n"),
            std::string::npos);
  // No ZIP folder.
  EXPECT_NE(text.find("Available Pallax Zip Files\r\nERROR/notExist Pallax Zip File Directory\r\n"), std::string::npos);
  // The last eight bytes are four line ends, so the report closes with blank lines. A text shorter
  // than eight bytes would make substr throw, which also fails the test.
  EXPECT_EQ(text.substr(text.size() - 8), "\r\n\r\n\r\n\r\n");
}

}  // namespace
}  // namespace pallax::test
