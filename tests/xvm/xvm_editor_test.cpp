// The XVM option files from a real FTP server on loopback and the editor on
// top of them: the fetch and its tabs, the loaders, a choice, the pictures,
// the backup.
#include <gtest/gtest.h>

#include <algorithm>
#include <stdexcept>
#include <string>
#include <vector>

#include "catalogue/mirror.h"
#include "catalogue/xvm_restore.h"
#include "support/file_tree.h"
#include "support/ftp_fixture.h"
#include "support/recording.h"
#include "support/recording_xvm.h"
#include "support/temp_dir.h"
#include "support/xvm_fixture.h"
#include "xvm/xvm_editor.h"

namespace pallax::test {
namespace {

namespace fs = std::filesystem;

// Runs the fetch of the option files and the editor built on it against a loopback FTP server,
// with temporary data and game folders. A test publishes files on the server, usually installs a
// configuration in the game folder, and then calls the fetch alone or the editor's Load, Open or
// Choose. Results are read from what the recording window, prompter and host noted, from the files
// on disk and from the server's command log. The context ties these together and carries the flag
// that the options were already fetched, so a second load with the same environment behaves
// differently from the first.
struct XvmEnv {
  // Logging is on by default because Commands reads the server's log; a test that passes its own
  // options has to switch it on itself.
  explicit XvmEnv(FtpTestServer::Options options = {.log = true}) : server(options) {
    data = tmp / "data";
    game = tmp / "game" / "World_of_Tanks";
    // A constructor cannot use the fatal ASSERT macros, since they return from the function, so a
    // failed setup is reported by throwing.
    if (!CreateMirrorFolders(data).ok()) throw std::runtime_error("cannot create the mirror folders");
    ctx.state.DataDir = data;
    ctx.state.GameDir = game;
    ctx.state.ServerDir = server.params().directory;
    ctx.mainConn.SetParams(server.params());
    ctx.ui = &ui;
    ctx.prompter = &prompter;
    ui.Attach(ctx.log);
  }

  XvmLoadEnd Load(XvmLoadMode mode = XvmLoadMode::Window) { return editor.Load(ctx, host, mode); }
  std::string Config(const std::string& name) const { return ReadFileBytes(XvmDefaultFolder(game) / name); }
  // Every command the server received so far.
  std::vector<std::string> Commands() const {
    // Covers these six commands, grouped by command and not in the order received. Comparing two
    // results therefore shows whether more was asked, not when.
    std::vector<std::string> all;
    for (const char* c : {"SIZE", "RETR", "STOR", "DELE", "CWD", "USER"}) {
      for (const auto& arg : ServerCommands(server, c)) all.push_back(std::string(c) + " " + arg);
    }
    return all;
  }

  // Declared first, so it is destroyed last and the folder is still there while the other members
  // shut down.
  TempDir tmp{"pallax-xvm"};
  FtpTestServer server;
  fs::path data, game;
  AppContext ctx;
  RecordingUi ui;
  RecordingPrompter prompter;
  RecordingXvmHost host;
  XvmEditor editor;
};

// Tabs and captions go by category number: the single option file is number 3, so it takes the
// third line of the list although no other tab is visible.
TEST(XvmOptions, OnlyTheServersOptionFilesGetTabsCaptionedByTheirLineOfTheCategoryList) {
  XvmEnv env;
  env.server.WriteFile("xvmcat.txt", Lines({"First", "Second", "Third"}));
  env.server.WriteFile("xvmsettings3.txt", XvmOptionFileBytes(XvmBattleRecords()));
  // A stale local copy of a category the server dropped.
  WriteFileBytes(env.data / "xvm_usr2.txt", "old options\r\n");
  XvmOptionSet set;
  EXPECT_EQ(FetchXvmOptions(env.ctx, env.host, set), XvmFetchEnd::Complete);
  for (int n = 1; n <= 6; ++n) {
    SCOPED_TRACE(n);
    // Categories are numbered from 1 in the file names but stored from index 0; category 1 has no
    // digit in its server file name.
    EXPECT_EQ(set.categories[static_cast<std::size_t>(n - 1)].visible, n == 3);
  }
  EXPECT_EQ(set.categories[2].caption, "Third");
  EXPECT_EQ(set.categories[2].lines.size(), 34u);
  // The local copy keeps the server's bytes as they are; decoding affects the lines in memory.
  EXPECT_EQ(ReadFileBytes(env.data / "xvm_usr3.txt"), env.server.ReadFile("xvmsettings3.txt"));
  // Without this removal, a category dropped by the server would leave its old options in the data
  // folder.
  EXPECT_FALSE(fs::exists(env.data / "xvm_usr2.txt"));
  // The status after each of the categories 1 to 5.
  EXPECT_EQ(env.host.EventsStartingWith("status:"),
            (std::vector<std::string>{"status:Update XVM settings from Server 2 / 20",
                                      "status:Update XVM settings from Server 3 / 20",
                                      "status:Update XVM settings from Server 4 / 20",
                                      "status:Update XVM settings from Server 5 / 20",
                                      "status:Update XVM settings from Server 6 / 20"}));
}

TEST(XvmOptions, ACategoryListShorterThanTheOptionFilesGivesEmptyCaptions) {
  XvmEnv env;
  env.server.WriteFile("xvmcat.txt", Lines({"One", "Two"}));
  for (const char* name : {"xvmsettings.txt", "xvmsettings2.txt", "xvmsettings3.txt", "xvmsettings4.txt",
                           "xvmsettings6.txt"}) {
    env.server.WriteFile(name, XvmOptionFileBytes(XvmBattleRecords()));
  }
  XvmOptionSet set;
  ASSERT_EQ(FetchXvmOptions(env.ctx, env.host, set), XvmFetchEnd::Complete);
  // The fifth file is absent from the server, so tab 5 is hidden while tab 6 stays visible in its
  // own place. Tabs 3, 4 and 6 have no line in the list and get an empty caption.
  const std::vector<std::pair<bool, std::string>> expected = {{true, "One"}, {true, "Two"}, {true, ""},
                                                              {true, ""},    {false, ""},   {true, ""}};
  for (std::size_t n = 0; n < expected.size(); ++n) {
    SCOPED_TRACE(n + 1);
    EXPECT_EQ(set.categories[n].visible, expected[n].first);
    EXPECT_EQ(set.categories[n].caption, expected[n].second);
  }
}

TEST(XvmOptions, AMissingOrEmptyCategoryListMeansNoOptions) {
  for (const bool empty : {false, true}) {
    SCOPED_TRACE(empty ? "empty" : "missing");
    XvmEnv env;
    if (empty) env.server.WriteFile("xvmcat.txt", "");
    // An option file is there to be fetched, so the result NoOptions comes from the category list
    // alone.
    env.server.WriteFile("xvmsettings.txt", XvmOptionFileBytes(XvmCarouselRecords()));
    InstallXvmConfig(env.game);
    EXPECT_EQ(env.Load(), XvmLoadEnd::NoOptions);
    EXPECT_EQ(env.prompter.informs(), std::vector<std::string>{"NO XVM Options available"});
    EXPECT_TRUE(env.host.Has("window:closed"));
    // Set even though nothing was found; this is what lets the second load below succeed without a
    // question to the server.
    EXPECT_TRUE(env.ctx.state.XvmOptionsFetched);
    EXPECT_TRUE(env.ui.Has("main:on"));
    // The run counts as fetched: the next opening asks nothing.
    const auto asked = env.Commands().size();
    EXPECT_EQ(env.Load(), XvmLoadEnd::Loaded);
    EXPECT_EQ(env.Commands().size(), asked);
  }
}

TEST(XvmOptions, OptionTextsInUtf8WithoutMarkStayUtf8AndOthersAreWindows1252) {
  XvmEnv env;
  // The encoding is decided for each file by itself: this list and the first option file are
  // UTF-8, while the second option file is Windows-1252.
  env.server.WriteFile("xvmcat.txt", "K\xC3\xA4se\r\nCaf\xC3\xA9\r\n");
  XvmRecordFields utf8{"\xD0\xA2\xD0\xB8\xD0\xB3\xD1\x80", "a.xc", "x", {{"\xC3\xBC", "y"}}};
  env.server.WriteFile("xvmsettings.txt", XvmOptionFileBytes({utf8}));
  // The literal is split because a hex escape takes as many hex digits as follow, and the "e"
  // would be read as part of it.
  env.server.WriteFile("xvmsettings2.txt", "Gr\xF6\xDF" "e\r\n");  // Windows-1252
  XvmOptionSet set;
  ASSERT_EQ(FetchXvmOptions(env.ctx, env.host, set), XvmFetchEnd::Complete);
  EXPECT_EQ(set.categories[0].caption, "K\xC3\xA4se");
  EXPECT_EQ(set.categories[1].caption, "Caf\xC3\xA9");
  EXPECT_EQ(set.categories[0].lines[0], "\xD0\xA2\xD0\xB8\xD0\xB3\xD1\x80");
  EXPECT_EQ(set.categories[0].lines[4], "\xC3\xBC");
  // The Windows-1252 bytes F6 and DF arrive as the UTF-8 pairs C3 B6 and C3 9F, so the lines in
  // memory are UTF-8 whatever the file was.
  EXPECT_EQ(set.categories[1].lines[0], "Gr\xC3\xB6\xC3\x9F" "e");
}

TEST(XvmOptions, AFailedTransferIsLoggedAndEndsTheFetchWithWhatWasLoaded) {
  // The server refuses RETR, so the catalogue published below exists but cannot be transferred.
  XvmEnv env({.log = true, .disabled_commands = {"RETR"}});
  PublishXvmCatalogue(env.server);
  XvmOptionSet set;
  EXPECT_EQ(FetchXvmOptions(env.ctx, env.host, set), XvmFetchEnd::Failed);
  EXPECT_TRUE(env.ctx.log.Contains("ERROR: Download xvmcat.txt"));
  for (const auto& c : set.categories) EXPECT_FALSE(c.visible);
}

TEST(XvmEditor, OpeningFillsTheSlotsWithTheValuesInForceAndAppliesThemOnceMore) {
  XvmEnv env;
  PublishXvmCatalogue(env.server);
  InstallXvmConfig(env.game);
  ASSERT_TRUE(env.editor.Open(env.ctx, env.host));
  EXPECT_FALSE(env.editor.Loading());

  // The window's status texts in their order, then the end of the loading.
  std::vector<std::string> statuses;
  // Steps 2 to 6 belong to the category fetch and the later ones to the loading after it. Step 13
  // is reported twice, so the list is not a plain count.
  for (int step : {1, 2, 3, 4, 5, 6, 10, 12, 13, 13, 14, 15, 16, 17, 18}) {
    statuses.push_back("status:Update XVM settings from Server " + std::to_string(step) + " / 20");
  }
  EXPECT_EQ(env.host.EventsStartingWith("status:"), statuses);
  EXPECT_EQ(env.host.events().back(), "finished");
  EXPECT_TRUE(env.ui.Has("main:off"));
  EXPECT_EQ(env.ui.events().back(), "main:on") << "the main window is enabled again before the loaders";
  EXPECT_TRUE(env.ctx.state.XvmOptionsFetched);
  EXPECT_EQ(env.host.tabs[0], (XvmTab{"Carousel", true}));
  EXPECT_EQ(env.host.tabs[1], (XvmTab{"Battle", true}));
  EXPECT_EQ(env.host.tabs[2], (XvmTab{"", false}));

  const XvmSlots& carousel = env.host.shown[0];
  EXPECT_EQ(carousel[0].caption, "Carousel rows");
  // The index is a position in the list of choices, counted from 0, so 1 stands for the second
  // choice.
  EXPECT_EQ(carousel[0].SelectedIndex(), 1);  // "Two rows"
  EXPECT_EQ(carousel[1].SelectedIndex(), 0);  // "On"
  EXPECT_EQ(carousel[2].choices.size(), 2u);  // "Short", "Long": the empty label is no choice
  EXPECT_EQ(carousel[2].SelectedIndex(), 0);
  EXPECT_FALSE(carousel[3].visible());
  // -1 means that no choice is selected, which differs from a slot that is not visible.
  EXPECT_EQ(env.host.shown[1][0].SelectedIndex(), -1);  // the clock line matches no value
  // "On" in force: its second line follows it; the first line stays.
  EXPECT_EQ(env.Config("carousel.xc"), XvmCarouselText("2", "true", "1.0"));
  // The pictures of the recognised options are in the cache, and no pop-up was shown.
  EXPECT_EQ(ReadFileBytes(env.data / "IMG" / "XVM" / "rows1.png"), TinyPng());
  EXPECT_TRUE(fs::exists(env.data / "IMG" / "XVM" / "rows2.png"));
  // Loading fills the picture cache without showing anything; the pop-up belongs to a choice made
  // by the user.
  EXPECT_TRUE(env.host.EventsStartingWith("pictures:").empty());
}

TEST(XvmEditor, TheSecondOpeningOfTheRunAsksTheServerNothing) {
  XvmEnv env;
  PublishXvmCatalogue(env.server);
  InstallXvmConfig(env.game);
  ASSERT_EQ(env.Load(), XvmLoadEnd::Loaded);
  const auto first = env.Commands();
  // Without this, two empty command lists would also compare equal and prove nothing.
  ASSERT_FALSE(first.empty());
  // Drops the events of the first load, so "finished" below has to come from the second opening.
  env.host.Clear();
  ASSERT_TRUE(env.editor.Open(env.ctx, env.host));
  EXPECT_TRUE(env.host.Has("finished"));
  EXPECT_EQ(env.Commands(), first);
}

TEST(XvmEditor, WithoutCarouselTheWindowClosesWithTheNotFoundTextAndKeepsTheOptions) {
  XvmEnv env;
  PublishXvmCatalogue(env.server);
  env.ctx.state.MessageTexts[kMsgXvmNotFound] = "XVM fehlt";
  EXPECT_EQ(env.Load(), XvmLoadEnd::NotInstalled);
  EXPECT_EQ(env.prompter.informs(), std::vector<std::string>{"XVM fehlt"});
  EXPECT_TRUE(env.host.Has("window:closed"));
  EXPECT_FALSE(env.host.Has("finished"));
  // The options were fetched before the game folder was found to lack XVM, and they stay in the
  // editor: three records of 34 lines.
  EXPECT_EQ(env.editor.options().categories[0].lines.size(), 3u * 34u);
  // Installed later in the same run: the next opening asks for no option file
  // (only for the pictures of the values it recognises).
  InstallXvmConfig(env.game);
  auto optionFileCommands = [&] {
    const auto all = env.Commands();
    // Entries read like "RETR xvmcat.txt", so the blank before xvm picks arguments that begin with
    // it and passes over picture names such as rows1.png.
    return std::count_if(all.begin(), all.end(), [](const std::string& c) { return c.find(" xvm") != std::string::npos; });
  };
  const auto asked = optionFileCommands();
  ASSERT_GT(asked, 0);
  EXPECT_EQ(env.Load(), XvmLoadEnd::Loaded);
  EXPECT_EQ(optionFileCommands(), asked);
  EXPECT_TRUE(fs::exists(env.data / "IMG" / "XVM" / "rows1.png"));
}

TEST(XvmEditor, AReadOnlyLoadWritesNothingAndFetchesNoPicture) {
  XvmEnv env;
  PublishXvmCatalogue(env.server);
  InstallXvmConfig(env.game);
  const auto before = Tree(env.game);
  ASSERT_EQ(env.Load(XvmLoadMode::ReadOnly), XvmLoadEnd::Loaded);
  // The whole game folder is compared, so a file that is merely added or removed would be noticed
  // too.
  EXPECT_EQ(Tree(env.game), before);
  EXPECT_FALSE(fs::exists(env.data / "IMG" / "XVM" / "rows1.png"));
  // The slots are filled as in a normal load: "On" is recognised although nothing is applied.
  EXPECT_EQ(env.editor.CategorySlots(1)[1].SelectedIndex(), 0);
}

TEST(XvmEditor, AChoiceWritesItsOwnValueLineAndShowsTheOptionsPictures) {
  XvmEnv env;
  PublishXvmCatalogue(env.server);
  InstallXvmConfig(env.game);
  ASSERT_EQ(env.Load(), XvmLoadEnd::Loaded);
  env.host.Clear();

  // "Long" is listed second but is value 3.
  ASSERT_TRUE(env.editor.Choose(env.ctx, env.host, 1, 3, 1).ok());
  EXPECT_EQ(env.Config("battle.xc"), XvmBattleText("long", "HH"));
  EXPECT_EQ(env.editor.CategorySlots(1)[2].SelectedIndex(), 1);
  EXPECT_TRUE(env.host.Has("pictures:closed"));  // the option has no picture

  ASSERT_TRUE(env.editor.Choose(env.ctx, env.host, 1, 1, 2).ok());
  EXPECT_EQ(env.Config("carousel.xc"), XvmCarouselText("3", "true", "1.0"));
  // The event gives category, option and the two pictures; a dash stands for a picture that is not
  // available.
  EXPECT_TRUE(env.host.Has("pictures:1:1:rows1.png:rows2.png"));

  // Value 2 of an option with a second line changes both lines.
  ASSERT_TRUE(env.editor.Choose(env.ctx, env.host, 1, 2, 1).ok());
  EXPECT_EQ(env.Config("carousel.xc"), XvmCarouselText("3", "false", "0.8"));

  // Picture 2 missing on the server: picture 1 alone.
  ASSERT_TRUE(env.editor.Choose(env.ctx, env.host, 2, 1, 1).ok());
  EXPECT_EQ(env.Config("battle.xc"), XvmBattleText("long", "h:i A"));
  EXPECT_TRUE(env.host.Has("pictures:2:1:clock.png:-"));
  // A picture absent from the server is no error for the user, so the choice goes through with the
  // one that exists.
  EXPECT_TRUE(env.prompter.errors().empty());
}

TEST(XvmEditor, ARefusedChoiceIsShownLoggedAndLeavesFileAndSlotAsTheyWere) {
  XvmEnv env;
  XvmRecordFields name{"Name", "names.xc", "  \"name\":", {{"Latin", "  \"name\": \"Tiger\","},
                                                         {"Cyrillic", "  \"name\": \"Тигр\","}}};
  env.server.WriteFile("xvmcat.txt", Lines({"Names"}));
  env.server.WriteFile("xvmsettings.txt", XvmOptionFileBytes({name}));
  InstallXvmConfig(env.game);
  // Windows-1252 text (é is one byte), so Cyrillic letters cannot be written.
  const std::string cp1252 = "// caf\xE9\r\n  \"name\": \"Tiger\",\r\n";
  // Written after the standard configuration is installed, because the record names a file of its
  // own.
  WriteFileBytes(XvmDefaultFolder(env.game) / "names.xc", cp1252);
  ASSERT_EQ(env.Load(), XvmLoadEnd::Loaded);
  // Fixes the starting point: the file says "Tiger", so the refused choice below has to leave the
  // slot at 0.
  ASSERT_EQ(env.editor.CategorySlots(1)[0].SelectedIndex(), 0);

  const Status chosen = env.editor.Choose(env.ctx, env.host, 1, 1, 1);
  EXPECT_FALSE(chosen.ok());
  EXPECT_EQ(env.Config("names.xc"), cp1252);
  // The slot follows the file, not the click; showing position 1 here would claim a value that was
  // not written.
  EXPECT_EQ(env.editor.CategorySlots(1)[0].SelectedIndex(), 0);
  // Exactly one message, and a fatal check, because the lines below read the first element.
  ASSERT_EQ(env.prompter.errors().size(), 1u);
  EXPECT_NE(env.prompter.errors()[0].find("Windows-1252"), std::string::npos) << env.prompter.errors()[0];
  // The user and the log get the same text, with the ERROR prefix added in the log.
  EXPECT_TRUE(env.ctx.log.Contains("ERROR: " + env.prompter.errors()[0]));
}

TEST(XvmEditor, AFailedPictureDownloadIsLoggedAndTheLoadingGoesOn) {
  XvmEnv env;
  PublishXvmCatalogue(env.server);
  InstallXvmConfig(env.game);
  // A folder where the picture must go: the download cannot be put in place.
  fs::create_directories(env.data / "IMG" / "XVM" / "rows1.png" / "in-the-way");
  ASSERT_EQ(env.Load(), XvmLoadEnd::Loaded);
  EXPECT_TRUE(env.ctx.log.Contains("ERROR: Download rows1.png"));
  // A later category is still loaded, and the configuration below is still written, so one failed
  // picture stops neither.
  EXPECT_TRUE(env.host.Has("category:5"));
  EXPECT_TRUE(env.host.Has("finished"));
  EXPECT_EQ(env.Config("carousel.xc"), XvmCarouselText("2", "true", "1.0"));
}

TEST(XvmEditor, PictureNamesThatAreNoPlainFileNamesAreRefusedBeforeTheServerIsAsked) {
  XvmEnv env;
  XvmRecordFields record = XvmCarouselRecords()[0];
  // The two names cover both kinds of separator, backslash and slash.
  record.picture1 = "..\\..\\evil.png";
  record.picture2 = "sub/evil.png";
  env.server.WriteFile("xvmcat.txt", Lines({"Carousel"}));
  env.server.WriteFile("xvmsettings.txt", XvmOptionFileBytes({record}));
  InstallXvmConfig(env.game);
  ASSERT_EQ(env.Load(), XvmLoadEnd::Loaded);
  EXPECT_TRUE(env.ctx.log.Contains("ERROR: Path refused: ..\\..\\evil.png (Refused path \"..\\..\\evil.png\": not a "
                                   "plain file name)"));
  // A refused name must not even lead to a size query, so no SIZE argument may contain it.
  for (const auto& size : ServerCommands(env.server, "SIZE")) EXPECT_EQ(size.find("evil"), std::string::npos);
  // Looks at paths, not contents: the name does appear inside the stored option file, but no file
  // or folder may be called that.
  for (const auto& [path, content] : Tree(env.tmp.path())) EXPECT_EQ(path.find("evil"), std::string::npos) << path;
}

TEST(XvmEditor, OpenDoesNothingWhileALoadRuns) {
  XvmEnv env;
  PublishXvmCatalogue(env.server);
  InstallXvmConfig(env.game);
  // A host that calls back into the editor while the editor is reporting to it, which is how a
  // second opening can arrive in the middle of a load.
  class Host : public RecordingXvmHost {
   public:
    XvmEditor* editor = nullptr;
    AppContext* ctx = nullptr;
    // Starts as true so that the test fails if step 12 is never reported and the second opening is
    // not tried at all.
    bool reopened = true;
    // Tries to open again from inside the running load.
    void SetXvmStatus(const std::string& text) override {
      RecordingXvmHost::SetXvmStatus(text);
      if (text == XvmStatusText(12)) reopened = editor->Open(*ctx, *this);
    }
  } host;
  host.editor = &env.editor;
  host.ctx = &env.ctx;
  ASSERT_TRUE(env.editor.Open(env.ctx, host));
  EXPECT_FALSE(host.reopened);
  // One worker and one end: the inner call neither starts a second load nor ends the running one
  // early.
  EXPECT_EQ(host.EventsStartingWith("worker:").size(), 1u);
  EXPECT_EQ(host.EventsStartingWith("finished").size(), 1u);
}

TEST(XvmEditor, TheBackupCopiesEveryConfigSet) {
  XvmEnv env;
  InstallXvmConfig(env.game);
  // Takes neither a host nor a loaded option list; the installed configuration is enough for a
  // backup.
  ASSERT_TRUE(env.editor.RefreshBackup(env.ctx).ok());
  const fs::path backup = env.data / "XVMconfigREINSTALL";
  EXPECT_EQ(ReadFileBytes(backup / "default" / "carousel.xc"), env.Config("carousel.xc"));
  // The set beside "default" is copied as well, although the editor's own reads in these tests go
  // to the default folder.
  EXPECT_EQ(ReadFileBytes(backup / "other" / "other.xc"), "other set\r\n");
}

}  // namespace
}  // namespace pallax::test
