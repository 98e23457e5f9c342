// The programs the server offers (the updater and the miner installer) against
// a real FTP server on loopback. No test ever runs a downloaded program: the
// starter is a recorder, and the "programs" are a few bytes.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "catalogue/catalogue_test_env.h"
#include "catalogue/server_settings.h"
#include "community/downloaded_program.h"
#include "community/mining_donation.h"
#include "community/program_update.h"
#include "platform/file_digest.h"
#include "session/app_context.h"
#include "session/connections.h"
#include "support/file_tree.h"
#include "support/ftp_fixture.h"
#include "support/recording.h"
#include "support/temp_dir.h"

namespace pallax::test {
namespace {

namespace fs = std::filesystem;
using Texts = std::vector<std::string>;

// Follows a program offered by the server from the download over the digest check and the question
// to its start, and checks that a refusal on the way starts nothing. The expected digests are
// computed from the byte strings below, so a test chooses a right or a wrong program by the string
// it writes. Starts end in a StartRecorder, reached through its starter or through
// RecordingUpdateHost, which also counts how often the start-up was told to go on.
// DownloadedProgramTest covers the miner and ProgramUpdateTest builds on it for the updater; the
// remaining tests check the digest, the worker name and the whole start-up.
constexpr const char* kInstallerBytes = "MZ the miner installer the build trusts";
constexpr const char* kUpdaterBytes = "MZ the updater the build trusts";
constexpr const char* kOtherBytes = "MZ something else someone put on the server";

// Every program start, in order; the start succeeds unless told otherwise.
struct StartRecorder {
  std::vector<platform::ProgramStart> starts;
  Status answer;
  ProgramStarter Starter() {
    // The starter captures this, so the recorder has to outlive it and stay where it is.
    return [this](const platform::ProgramStart& s) {
      starts.push_back(s);
      return answer;
    };
  }
};

// A General.json of 20 lines whose line 13 is the worker-name entry.
Texts MinerConfig() {
  Texts lines;
  for (int k = 0; k < 20; ++k) lines.push_back("\t\"Key" + std::to_string(k) + "\": " + std::to_string(k) + ",");
  lines[0] = "{";
  // Counted from zero, so this is the fourteenth line. The tests replace the whole line, with its
  // tab and its comma.
  lines[13] = "\t\"WorkerName\": \"worker1\",";
  lines[19] = "}";
  return lines;
}

// A data folder, a server and a game inside a Wine prefix (drive_c with one
// Windows user).
class DownloadedProgramTest : public ::testing::Test {
 protected:
  DownloadedProgramTest() : server(FtpTestServer::Options{.log = true}) {
    ctx.state.DataDir = tmp / "data";
    ctx.state.ServerDir = server.params().directory;
    fs::create_directories(ctx.state.DataDir);
    ctx.mainConn.SetParams(server.params());
    // Both connections lead to the same server here, yet they are set apart: a test can spoil the
    // miner's download connection and leave the main one working.
    ctx.donationConn.SetParams(server.params());
    ctx.prompter = &prompter;
    ctx.ui = &ui;
    ui.Attach(ctx.log);
    // The prefix is the folder that holds drive_c. The tests hand over the game folder alone, so
    // the code has to find the prefix from the game's path.
    prefix = tmp / "prefix";
    user = prefix / "drive_c" / "users" / "tester";
    fs::create_directories(user / "AppData" / "Roaming");
    fs::create_directories(user / "AppData" / "Local");
    game = prefix / "drive_c" / "Games" / "World_of_Tanks";
    fs::create_directories(game);
    installer = MinerInstallerProgram();
    // Replaces the digest that the build carries, so the result does not depend on how the tests
    // were built.
    installer.expectedSha256 = platform::Sha256Hex(kInstallerBytes);
  }

  fs::path InstallerPath() const { return ctx.state.DataDir / installer.fileName; }
  fs::path MinerConfigCopy() const { return user / "AppData" / "Roaming" / "nhm2" / "configs" / "General.json"; }
  // Both files are needed for an install; the test of a failed download leaves General.json out.
  void PublishMiner(const std::string& installerBytes) {
    server.WriteFile(installer.fileName, installerBytes);
    server.WriteFile("General.json", Lines(MinerConfig()));
  }
  // The address as the question shows it, with host, port and folder but without user or password.
  std::string Server() const { return "ftp://127.0.0.1:" + std::to_string(server.port()) + server.params().directory; }

  TempDir tmp{"pallax-programs"};
  FtpTestServer server;
  AppContext ctx;
  RecordingPrompter prompter;
  RecordingUi ui;
  StartRecorder recorder;
  DownloadedProgram installer;
  fs::path prefix, user, game;
};

TEST_F(DownloadedProgramTest, TheRightInstallerAndYesStartItOnceThroughWineInTheGamesPrefix) {
  PublishMiner(kInstallerBytes);
  prompter.Answer({true});
  const Status done = InstallMiner(ctx, installer, "my name!", game, recorder.Starter());
  ASSERT_TRUE(done.ok()) << done.error().message;

  ASSERT_EQ(recorder.starts.size(), 1u);
  // The whole start is compared, so an extra argument or environment variable would fail the test
  // too.
  const platform::ProgramStart expected{.program = "wine",
                                        .args = {InstallerPath().string()},
                                        .workingDir = ctx.state.DataDir,
                                        .environment = {{"WINEPREFIX", prefix.string()}}};
  EXPECT_EQ(recorder.starts[0], expected);

  // One question, naming the file, the server, the digest and what it does.
  ASSERT_EQ(prompter.confirms().size(), 1u);
  const std::string question = prompter.confirms()[0];
  for (const std::string& part :
       {installer.fileName, InstallerPath().string(), Server(), installer.expectedSha256, std::string("graphics card"),
        std::string("hotter and louder"), std::string("more power"), std::string("proceeds go to the server owner")}) {
    EXPECT_NE(question.find(part), std::string::npos) << part << " missing in:\n" << question;
  }
  // The question names the server, but the login for it must not reach the screen.
  EXPECT_EQ(question.find(server.password()), std::string::npos);
  EXPECT_EQ(question.find(server.user() + "@"), std::string::npos);

  // The worker name keeps letters and digits, on the worker-name line only,
  // in DataDir and in the miner's configuration folder inside the prefix.
  Texts config = MinerConfig();
  config[13] = "\t\"WorkerName\": \"myname\",";
  EXPECT_EQ(ReadFileBytes(ctx.state.DataDir / "General.json"), Lines(config));
  EXPECT_EQ(ReadFileBytes(MinerConfigCopy()), Lines(config));
  EXPECT_TRUE(prompter.errors().empty());
}

TEST_F(DownloadedProgramTest, AnInstallerWithAnotherDigestStartsNothingAndIsDeleted) {
  PublishMiner(kOtherBytes);
  // A Yes lies ready although no question is expected. If one were asked after all, the answer
  // would let the start go ahead and the checks below would catch it.
  prompter.Answer({true});
  const Status done = InstallMiner(ctx, installer, "Player", game, recorder.Starter());
  ASSERT_FALSE(done.ok());
  EXPECT_EQ(done.error().code, kDownloadedProgramDigest);
  EXPECT_TRUE(recorder.starts.empty());
  // The rejected file has to go, or it would stay in the data folder under the installer's name.
  EXPECT_FALSE(fs::exists(InstallerPath()));
  // Nothing is asked about a file that will not run; the reason is shown.
  EXPECT_TRUE(prompter.confirms().empty());
  ASSERT_EQ(prompter.errors().size(), 1u);
  EXPECT_NE(prompter.errors()[0].find("deleted and not started"), std::string::npos);
}

TEST_F(DownloadedProgramTest, NoStartsNothing) {
  PublishMiner(kInstallerBytes);
  prompter.Answer({false});
  const Status done = InstallMiner(ctx, installer, "Player", game, recorder.Starter());
  EXPECT_EQ(done.error().code, kDownloadedProgramDeclined);
  EXPECT_TRUE(recorder.starts.empty());
  // The question was asked once and the No was taken as final.
  EXPECT_EQ(prompter.confirms().size(), 1u);
  EXPECT_TRUE(prompter.errors().empty());  // the user's own No needs no message
}

TEST_F(DownloadedProgramTest, AFileSwappedWhileTheQuestionIsOpenIsNotStarted) {
  // The file is put in place directly and StartDownloadedProgram is called without a download, so
  // the swap is the one thing that can go wrong.
  WriteFileBytes(InstallerPath(), kInstallerBytes);
  // The prompter that answers Yes also replaces the file, as another program could.
  class SwappingPrompter : public RecordingPrompter {
   public:
    fs::path file;
    // Runs while the question is open, after the right file has been found good enough to ask
    // about. The base class is called to record the question; its answer is dropped and Yes is
    // returned.
    bool Confirm(const std::string& text) override {
      WriteFileBytes(file, kOtherBytes);
      RecordingPrompter::Confirm(text);
      return true;
    }
  } swapping;
  swapping.file = InstallerPath();
  ctx.prompter = &swapping;
  const Status s = StartDownloadedProgram(ctx, installer, InstallerPath(), Server(), game, recorder.Starter());
  // This code can come back only if the digest is taken again after the answer. A check made
  // before the question alone would have started the swapped file.
  EXPECT_EQ(s.error().code, kDownloadedProgramDigest);
  EXPECT_TRUE(recorder.starts.empty());
  EXPECT_FALSE(fs::exists(InstallerPath()));
}

TEST_F(DownloadedProgramTest, WhatIsRefusedBeforeAnythingIsDownloaded) {
  struct Case {
    const char* what;
    std::string digest;
    bool inPrefix;
    int code;
    const char* shown;
  };
  const Case cases[] = {
      {"a build without the digest", "", true, kDownloadedProgramOff, "PALLAX_MINER_SHA256"},
      {"a game outside any Wine prefix", platform::Sha256Hex(kInstallerBytes), false, kMiningNoPrefix,
       "lies in none"},
  };
  // Both files are on the server, so a download would succeed if it were tried and a missing file
  // cannot be the reason for the refusal.
  PublishMiner(kInstallerBytes);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingPrompter shown;
    ctx.prompter = &shown;
    shown.Answer({true});
    // An empty digest switches the installer off: with nothing to compare against, no download is
    // begun. The second row has a good digest and fails on the folder instead.
    installer.expectedSha256 = c.digest;
    const fs::path where = c.inPrefix ? game : tmp / "plain" / "World_of_Tanks";
    fs::create_directories(where);
    const Status done = InstallMiner(ctx, installer, "Player", where, recorder.Starter());
    EXPECT_EQ(done.error().code, c.code);
    EXPECT_TRUE(recorder.starts.empty());
    EXPECT_TRUE(shown.confirms().empty());
    ASSERT_EQ(shown.errors().size(), 1u);
    EXPECT_NE(shown.errors()[0].find(c.shown), std::string::npos) << shown.errors()[0];
    EXPECT_FALSE(fs::exists(InstallerPath()));
  }
  // RETR is the FTP command that fetches a file. The log covers both rows, so neither of them
  // downloaded anything.
  EXPECT_EQ(server.ReadLog().find("RETR"), std::string::npos);
}

TEST_F(DownloadedProgramTest, TheInstalledMinerAndItsUninstallerStartOnlyWhenThere) {
  EXPECT_FALSE(RunMiner(ctx, game, recorder.Starter()).ok());
  EXPECT_FALSE(UninstallMiner(ctx, game, recorder.Starter()).ok());
  // The texts are compared letter for letter, spelling included, and in the order of the two
  // calls.
  EXPECT_EQ(prompter.informs(), (Texts{"Miner Tool not found. Allready installed?",
                                       "Miner UNINSTALL not found. Not installed?"}));
  EXPECT_TRUE(recorder.starts.empty());

  const fs::path programs = user / "AppData" / "Local" / "Programs" / "NiceHash Miner 2";
  WriteFileBytes(programs / "NiceHash Miner 2.exe", "MZ");
  WriteFileBytes(programs / "Uninstall NiceHash Miner 2.exe", "MZ");
  ASSERT_TRUE(RunMiner(ctx, game, recorder.Starter()).ok());
  ASSERT_TRUE(UninstallMiner(ctx, game, recorder.Starter()).ok());
  ASSERT_EQ(recorder.starts.size(), 2u);
  EXPECT_EQ(recorder.starts[0].program, "wine");
  // Wine is given the path as the host's file system has it, not one that begins with a drive
  // letter.
  EXPECT_EQ(recorder.starts[0].args, Texts{(programs / "NiceHash Miner 2.exe").string()});
  EXPECT_EQ(recorder.starts[1].args, Texts{(programs / "Uninstall NiceHash Miner 2.exe").string()});
  EXPECT_EQ(recorder.starts[1].environment, (decltype(recorder.starts[1].environment){{"WINEPREFIX", prefix.string()}}));
}

TEST_F(DownloadedProgramTest, AFailedDownloadStartsNothing) {
  // The installer itself can be fetched, so the failure comes from the second file. One missing
  // part is enough to stop before the question.
  server.WriteFile(installer.fileName, kInstallerBytes);  // no General.json
  prompter.Answer({true});
  const Status done = InstallMiner(ctx, installer, "Player", game, recorder.Starter());
  ASSERT_FALSE(done.ok());
  EXPECT_TRUE(recorder.starts.empty());
  EXPECT_TRUE(prompter.confirms().empty());
  ASSERT_EQ(prompter.errors().size(), 1u);
  // rfind with position 0 looks at the start of the text alone, so this tests for a prefix; the
  // reason after it is left open.
  EXPECT_EQ(prompter.errors()[0].rfind("Downloading the miner failed: ", 0), 0u);
  EXPECT_FALSE(fs::exists(MinerConfigCopy()));
}

TEST_F(DownloadedProgramTest, AServerThatIsGoneOrHasNoFolderDownloadsNothing) {
  PublishMiner(kInstallerBytes);
  FtpParams noFolder = server.params();
  noFolder.directory = "/no/such/folder";
  // The server answers but the folder does not exist. This case is reported in the log window, and
  // the main window is usable again afterwards; no error box appears.
  ctx.donationConn.SetParams(noFolder);
  prompter.Answer({true});
  EXPECT_EQ(InstallMiner(ctx, installer, "Player", game, recorder.Starter()).error().code, kMiningNotConnected);
  EXPECT_TRUE(ui.Has("line:ERROR: Read Server Directory...ERROR!"));
  EXPECT_TRUE(ui.Has("log:shown"));
  EXPECT_TRUE(ui.Has("main:on"));
  EXPECT_TRUE(prompter.errors().empty());

  server.Stop();
  // Back to the right folder, so that the stopped server is the only cause left. This time the
  // user gets an error box, while the code returned is the same as before.
  ctx.donationConn.SetParams(server.params());
  EXPECT_EQ(InstallMiner(ctx, installer, "Player", game, recorder.Starter()).error().code, kMiningNotConnected);
  ASSERT_EQ(prompter.errors().size(), 1u);
  EXPECT_EQ(prompter.errors()[0].rfind("Connection Error: ", 0), 0u);
  EXPECT_TRUE(recorder.starts.empty());
  EXPECT_TRUE(prompter.confirms().empty());
  EXPECT_FALSE(fs::exists(InstallerPath()));
}

TEST(FileSha256, KnownDigestsAndAMissingFile) {
  TempDir tmp{"pallax-sha"};
  WriteFileBytes(tmp / "abc", "abc");
  WriteFileBytes(tmp / "empty", "");
  // Fixed digests catch a fault that FileSha256 and Sha256Hex might share; the comparison of the
  // two further down could not.
  EXPECT_EQ(platform::FileSha256(tmp / "abc").value(),
            "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
  EXPECT_EQ(platform::FileSha256(tmp / "empty").value(),
            "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
  // Longer than one read buffer.
  const std::string big(200 * 1024 + 7, 'x');
  // 200 * 1024 + 7 is 204807, an odd number, so a read buffer of even size is left partly filled
  // by the last read.
  WriteFileBytes(tmp / "big", big);
  EXPECT_EQ(platform::FileSha256(tmp / "big").value(), platform::Sha256Hex(big));
  // A missing file is an error and must not pass for an empty one, which has a digest of its own.
  EXPECT_FALSE(platform::FileSha256(tmp / "missing").ok());
}

TEST(MinerConfiguration, WorkerNamesAndTheOnlyLineThatChanges) {
  const struct {
    const char* nickname;
    const char* worker;
  } names[] = {{"my name!", "myname"}, {"UnknowSupport", "UnknowSupport"}, {"a_b@c?d e", "abcde"},
               {"\"x\",\n\"y\":1", "xy1"}, {"Zo\xc3\xab 7", "Zo7"}, {"", ""}};
  // Everything but ASCII letters and digits is dropped. Quotes and line breaks go, so a nickname
  // cannot end the JSON string it is put into, and both bytes of the accented letter in the fifth
  // name go, which leaves "Zo7". An empty name stays empty.
  for (const auto& n : names) EXPECT_EQ(MinerWorkerName(n.nickname), n.worker) << n.nickname;

  // Line 13 when it is the worker-name line; another line holding the key
  // when line 13 is something else; nothing at all without the key.
  LineList standard{MinerConfig()};
  ASSERT_TRUE(SetWorkerNameLine(standard, "abc").ok());
  Texts expected = MinerConfig();
  expected[13] = "\t\"WorkerName\": \"abc\",";
  EXPECT_EQ(standard.lines(), expected);

  Texts moved = MinerConfig();
  // Now the worker name stands at 5 and the Key5 entry at 13. The name has to be found by its key,
  // and the entry at 13 must stay as it is.
  std::swap(moved[13], moved[5]);
  LineList movedList{moved};
  ASSERT_TRUE(SetWorkerNameLine(movedList, "abc").ok());
  Texts movedExpected = moved;
  movedExpected[5] = "\t\"WorkerName\": \"abc\",";
  EXPECT_EQ(movedList.lines(), movedExpected);

  Texts without = MinerConfig();
  without[13] = "\t\"Wallet\": \"123\",";
  LineList withoutList{without};
  EXPECT_EQ(SetWorkerNameLine(withoutList, "abc").error().code, kMiningNoWorkerLine);
  // On failure the list is handed back unchanged, so a configuration without the key is not half
  // edited.
  EXPECT_EQ(withoutList.lines(), without);
}

// --- Program update ----------------------------------------------------------

class RecordingUpdateHost : public ProgramUpdateHost {
 public:
  explicit RecordingUpdateHost(StartRecorder& recorder) : recorder_(recorder) {}
  void ContinueStartup() override {
    ++continued;
    // onContinue is optional, and calling an empty std::function would throw.
    if (onContinue) onContinue();
  }
  // Makes a new starter for the call, but on the same recorder, so starts through the host are
  // counted with those made directly.
  Status StartProgram(const platform::ProgramStart& start) override { return recorder_.Starter()(start); }
  std::function<void()> onContinue;
  int continued = 0;

 private:
  // Kept by reference, so the recorder has to outlive the host. In ProgramUpdateTest it is a
  // member of the base class and therefore exists before host is built.
  StartRecorder& recorder_;
};

class ProgramUpdateTest : public DownloadedProgramTest {
 protected:
  ProgramUpdateTest() : host(recorder) {
    setup.updater = UpdaterProgram();
    setup.updater.expectedSha256 = platform::Sha256Hex(kUpdaterBytes);
    setup.programFolder = tmp / "program";
    setup.gameDir = game;
    // The tests run as the build that replaces itself; the other behaviour is chosen by setting
    // this to false.
    setup.replacesItself = true;
    // The start-up has connected the main connection before the update prompt.
    if (!ConnectServer(ctx)) throw std::runtime_error("main connection failed");
  }
  fs::path LocalUpdater() const { return ctx.state.DataDir / "Updater.exe"; }
  UpdateSetup setup;
  RecordingUpdateHost host;
};

TEST_F(ProgramUpdateTest, TheQuestionAndTheNoticeNameBothVersions) {
  EXPECT_EQ(UpdateQuestion("Pallax - 2.1.7 b", "Pallax - 2.1.8"),
            "Pallax EXE Update available !\n\ninstalled: Pallax - 2.1.7 b\navailable: Pallax - 2.1.8\n\n"
            "INSTALL NOW ?\n");

  // The Linux build only tells about the new version and goes on.
  setup.replacesItself = false;
  // False because nothing was started: the user has read the notice and the start-up goes on.
  EXPECT_FALSE(OfferProgramUpdate(ctx, host, setup, "Pallax - 2.1.7 b", "Pallax - 2.1.8"));
  ASSERT_EQ(prompter.informs().size(), 1u);
  EXPECT_EQ(prompter.informs()[0],
            "Pallax EXE Update available !\n\ninstalled: Pallax - 2.1.7 b\navailable: Pallax - 2.1.8\n\n" +
                NoSelfReplaceReason() + "\n");
  EXPECT_TRUE(prompter.confirms().empty());

  // A build without the updater's digest says so.
  setup.replacesItself = true;
  // Without a digest the updater could not be checked, so the offer becomes a notice even for a
  // build that replaces itself.
  setup.updater.expectedSha256.clear();
  EXPECT_FALSE(OfferProgramUpdate(ctx, host, setup, "Pallax - 2.1.7 b", "Pallax - 2.1.8"));
  ASSERT_EQ(prompter.informs().size(), 2u);
  EXPECT_NE(prompter.informs()[1].find("PALLAX_UPDATER_SHA256"), std::string::npos);
  EXPECT_TRUE(recorder.starts.empty());
  EXPECT_EQ(server.ReadLog().find("RETR"), std::string::npos);
}

TEST_F(ProgramUpdateTest, NoToTheUpdateStartsNothing) {
  server.WriteFile("Updater.exe", kUpdaterBytes);
  prompter.Answer({false});
  EXPECT_FALSE(OfferProgramUpdate(ctx, host, setup, "Pallax - 2.1.7 b", "Pallax - 2.1.8"));
  EXPECT_EQ(prompter.confirms(), Texts{UpdateQuestion("Pallax - 2.1.7 b", "Pallax - 2.1.8")});
  EXPECT_TRUE(recorder.starts.empty());
  EXPECT_FALSE(fs::exists(LocalUpdater()));
  // After a No to the first question nothing is prepared either: no updater is fetched and no
  // program folder is noted down.
  EXPECT_FALSE(fs::exists(ctx.state.DataDir / kExePlaceFile));
}

TEST_F(ProgramUpdateTest, YesFetchesTheUpdaterAsksAgainStartsItOnceAndCloses) {
  server.WriteFile("Updater.exe", kUpdaterBytes);
  // Two answers for two questions: the first agrees to the update, the second to starting the
  // fetched file, whose digest and server the second question names.
  prompter.Answer({true, true});
  EXPECT_TRUE(OfferProgramUpdate(ctx, host, setup, "Pallax - 2.1.7 b", "Pallax - 2.1.8"));
  ASSERT_EQ(recorder.starts.size(), 1u);
  EXPECT_EQ(recorder.starts[0].args, Texts{LocalUpdater().string()});
  EXPECT_EQ(recorder.starts[0].environment,
            (decltype(recorder.starts[0].environment){{"WINEPREFIX", prefix.string()}}));
  ASSERT_EQ(prompter.confirms().size(), 2u);
  EXPECT_NE(prompter.confirms()[1].find(setup.updater.expectedSha256), std::string::npos);
  EXPECT_NE(prompter.confirms()[1].find(Server()), std::string::npos);
  EXPECT_EQ(ReadFileBytes(LocalUpdater()), kUpdaterBytes);
  // ExePlace.txt: the program folder with a separator at its end, CR LF.
  EXPECT_EQ(ReadFileBytes(ctx.state.DataDir / kExePlaceFile), setup.programFolder.string() + "/\r\n");
  EXPECT_TRUE(ui.Has("line:INFO: Pallax.exe Update available!"));
  EXPECT_TRUE(ui.Has("main:close"));
  // The program is closing to make room for the updater, so the start-up must not be continued as
  // well.
  EXPECT_EQ(host.continued, 0);
  // One entry means one transfer, and its maximum is the length of the file, 31 bytes for
  // kUpdaterBytes.
  EXPECT_EQ(ui.transferMax(), std::vector<std::int64_t>{static_cast<std::int64_t>(std::string(kUpdaterBytes).size())});
}

TEST_F(ProgramUpdateTest, AnUpdaterOnDiskIsCheckedAndAWrongOneIsReplacedOnce) {
  struct Case {
    const char* what;
    const char* onDisk;
    const char* onServer;  // nullptr: none
    bool started;
    bool recovery;
  };
  // The rows separate the copy on disk from the one on the server. In the first nothing is on the
  // server, so a needless download would fail; in the last the fetched copy is wrong as well, and
  // the attempt ends there instead of fetching again.
  const Case cases[] = {
      {"the right copy on disk is started without a download", kUpdaterBytes, nullptr, true, false},
      {"a wrong copy is deleted and the server's right one started", kOtherBytes, kUpdaterBytes, true, true},
      {"a wrong copy and a wrong one on the server start nothing", kOtherBytes, kOtherBytes, false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    RecordingPrompter shown;
    shown.Answer({true});
    ctx.prompter = &shown;
    // The recorder, the host and the ui belong to the fixture and are shared by the rows, so they
    // are emptied before each one.
    recorder.starts.clear();
    host.continued = 0;
    ui.Clear();
    WriteFileBytes(LocalUpdater(), c.onDisk);
    if (c.onServer) {
      server.WriteFile("Updater.exe", c.onServer);
    } else {
      fs::remove(server.path("Updater.exe"));
    }
    const Status s = ExeUpdate(ctx, host, setup);
    EXPECT_EQ(s.ok(), c.started);
    EXPECT_EQ(recorder.starts.size(), c.started ? 1u : 0u);
    EXPECT_EQ(ui.Has("line:Updater.exe begin recovery"), c.recovery);
    // Closing and continuing exclude each other: a started updater closes the main window and
    // leaves the count at 0, a failed one keeps the window and continues once.
    EXPECT_EQ(ui.Has("main:close"), c.started);
    if (c.started) {
      EXPECT_EQ(ReadFileBytes(LocalUpdater()), kUpdaterBytes);
      EXPECT_EQ(host.continued, 0);
    } else {
      // The copy that was fetched is deleted too, so no wrong updater is left for the next start
      // to find.
      EXPECT_FALSE(fs::exists(LocalUpdater()));
      EXPECT_TRUE(ui.Has("line:Updater.exe cant open / doesnt exists"));
      // Two wrong copies were met, but the user sees a single message at the end.
      EXPECT_EQ(shown.errors().size(), 1u);
      EXPECT_EQ(host.continued, 1);
    }
  }
}

TEST_F(ProgramUpdateTest, NoToTheStartQuestionGoesOnAsAfterNo) {
  WriteFileBytes(LocalUpdater(), kUpdaterBytes);
  prompter.Answer({false});
  const Status s = ExeUpdate(ctx, host, setup);
  EXPECT_EQ(s.error().code, kDownloadedProgramDeclined);
  EXPECT_TRUE(recorder.starts.empty());
  EXPECT_FALSE(ui.Has("main:close"));
  // A No is not a bad file. Recovery would delete a right copy and fetch it again, so it must not
  // begin here.
  EXPECT_FALSE(ui.Has("line:Updater.exe begin recovery"));
  EXPECT_TRUE(prompter.errors().empty());
  EXPECT_EQ(host.continued, 1);
  EXPECT_EQ(ReadFileBytes(LocalUpdater()), kUpdaterBytes);  // a trusted copy stays
}

// The start-up as the windows run it: the version line differs, the user says
// Yes, the updater cannot be fetched; a message, and the catalogue loads.
TEST(ProgramUpdateStartup, AFailedUpdaterDownloadShowsAMessageAndTheCatalogueStillLoads) {
  CatalogueEnv env;
  RecordingPrompter prompter;
  prompter.Answer({true});
  env.ctx.prompter = &prompter;
  // The second line is the version on offer. It differs from the title of the main window, and
  // that difference leads to the update question.
  env.server.WriteFile("Setting_Server.txt",
                       Lines({"# version", "Pallax - 2.1.8", "# game version", "0.9.20.0", "# id count", "57",
                              "# columns", "3", "# donation", "https://example.invalid/donate"}));
  env.server.WriteFile("Categorys_Server.txt", Lines({"Icons", "Sights"}));
  // No Updater.exe on the server.

  StartRecorder recorder;
  RecordingUpdateHost updateHost(recorder);
  UpdateSetup setup;
  setup.updater = UpdaterProgram();
  setup.updater.expectedSha256 = platform::Sha256Hex(kUpdaterBytes);
  setup.programFolder = env.tmp / "program";
  setup.gameDir = env.game;
  setup.replacesItself = true;

  class UpdatingHost : public RecordingHost {
   public:
    std::function<bool(const std::string&)> offer;
    // Hands the question on to offer, which has to be set before the settings are fetched. It is
    // filled in later because it needs both this host and updateHost.
    bool OfferProgramUpdate(const std::string& version) override { return offer(version); }
  } host;
  // Begins as an error, so the check for success below also proves that the start-up was continued
  // at all.
  Status continued = MakeError("not continued");
  // Closes the circle: the failed download calls ContinueStartup, which runs this function, and
  // ApplyServerSettings then loads the categories that the test looks for.
  updateHost.onContinue = [&] { continued = ApplyServerSettings(env.ctx, host); };
  host.offer = [&](const std::string& version) {
    return OfferProgramUpdate(env.ctx, updateHost, setup, host.MainWindowTitle(), version);
  };

  (void)GetNewSettingfromServer(env.ctx, host);
  // The workers have to be finished before the results are read, or the checks could run ahead of
  // them.
  host.JoinWorkers();

  EXPECT_TRUE(continued.ok()) << continued.error().message;
  // The two categories come from the server's file, so the catalogue went on loading after the
  // failed update.
  EXPECT_EQ(host.categories(), (Texts{"Icons", "Sights"}));
  EXPECT_TRUE(host.Has("timer2"));
  EXPECT_TRUE(recorder.starts.empty());
  ASSERT_EQ(prompter.errors().size(), 1u);
  EXPECT_NE(prompter.errors()[0].find("Updater.exe"), std::string::npos);
  EXPECT_FALSE(env.ui.Has("main:close"));
}

}  // namespace
}  // namespace pallax::test
