// The catalogue browser without windows, against a real FTP server on loopback.
#include "catalogue/browser.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <string>
#include <vector>

#include "catalogue_test_env.h"
#include "install/mod_reset.h"
#include "session/connections.h"
#include "support/zip_file.h"

namespace pallax {
namespace {

using test::CatalogueEnv;
using test::Lines;
using test::ModFiles;
using test::ModLineText;
using test::ReadFileBytes;
using test::ServerCommands;
using test::WriteFileBytes;

// Bytes that pass LooksLikeJpeg: start and end markers around a tag.
std::string Jpeg(const std::string& tag) { return std::string("\xFF\xD8\xFF\xE0", 4) + tag + "\xFF\xD9"; }

// The test environment with the hooks a window would supply. Resetting a mod runs the real
// ResetModInGame, and the texts for the content label are collected in labels. The label hook
// holds a pointer to this object, so a BrowserEnv must not be copied or moved.
struct BrowserEnv : CatalogueEnv {
  // Tests that read the server's commands ask for the log by passing true.
  explicit BrowserEnv(bool serverLog = false) : CatalogueEnv(serverLog) {
    hooks.resetInGame = [](AppContext& c, const std::string& id) { return ResetModInGame(c, id); };
    hooks.contentLabel = [this](const std::string& text) { labels.push_back(text); };
  }

  // Sets the lists directly in the shared state. The mod lines may be in any order, because
  // FillModList sorts them.
  void Catalogue(const std::vector<std::string>& categories, const std::vector<std::string>& modLines) {
    ctx.state.CategoryList = LineList(categories);
    ctx.state.LocalModList = LineList(modLines);
  }
  fs::path Data(const std::string& rel) const { return data / rel; }
  bool HasData(const std::string& rel) const { return fs::exists(data / rel); }

  // The shown list of a category as the window would hold it after a fill.
  ShownModList Shown(int categoryIndex) {
    // The index is used on CategoryList afterwards, so it has to be a valid one; the cases with -1
    // call FillModList themselves. Names and check marks go into two lists that belong together by
    // position.
    ModListFill fill = FillModList(ctx, categoryIndex);
    ShownModList list;
    list.category = ctx.state.CategoryList[categoryIndex];
    for (const auto& e : fill.entries) {
      list.names.push_back(e.name);
      list.checked.push_back(e.checked);
    }
    list.selected = fill.selected;
    return list;
  }
  // Follows the order of a real click: the list already shows the new mark and selection when
  // CheckChanged is called. The list is passed on by reference, and CheckChanged may change it,
  // for example by taking a mark back.
  CheckOutcome Toggle(ShownModList& list, int index, bool checked) {
    list.checked[index] = checked;
    list.selected = index;
    return CheckChanged(ctx, hooks, list, index);
  }

  // Open to the tests, which replace single hooks to make a step refuse or fail.
  BrowserHooks hooks;
  // The label texts in the order they were set, so a test can check the intermediate ones too.
  std::vector<std::string> labels;
};

// This helper and the next reduce a fill to one column, so a test can compare the whole list,
// order and length included, in one expectation.
std::vector<std::string> Names(const ModListFill& fill) {
  std::vector<std::string> out;
  for (const auto& e : fill.entries) out.push_back(e.name);
  return out;
}
std::vector<bool> Checks(const ModListFill& fill) {
  std::vector<bool> out;
  for (const auto& e : fill.entries) out.push_back(e.checked);
  return out;
}

// ---- fill -----------------------------------------------------------------------

TEST(FillModList, SortsTheLocalListWithoutRegardToCaseAndKeepsItSorted) {
  BrowserEnv env;
  env.Catalogue({"Crosshairs", "Hangars"}, {ModLineText("zeta sight", "1", "Crosshairs", "v"),
                                            ModLineText("Winter", "2", "Hangars", "v"),
                                            ModLineText("alpha sight", "3", "Crosshairs", "v"),
                                            ModLineText("Beta sight", "4", "Crosshairs", "v")});
  // The names mix capitals and small letters on purpose: sorted by byte value, "Beta sight" would
  // come before "alpha sight".
  const ModListFill fill = FillModList(env.ctx, 0);
  EXPECT_EQ(Names(fill), (std::vector<std::string>{"alpha sight", "Beta sight", "zeta sight"}));
  EXPECT_EQ(fill.entries[1].id, "4");
  // The shared list itself is now in that order, other categories included.
  EXPECT_EQ(env.ctx.state.LocalModList.lines(),
            (std::vector<std::string>{ModLineText("alpha sight", "3", "Crosshairs", "v"),
                                      ModLineText("Beta sight", "4", "Crosshairs", "v"),
                                      ModLineText("Winter", "2", "Hangars", "v"),
                                      ModLineText("zeta sight", "1", "Crosshairs", "v")}));
}

// A mod counts as checked when it has a marker in INF_ACTIVE or stands in one of the two queues.
// The selection is an index into the sorted entries, 0 when nothing is installed and -1 when there
// are no entries.
TEST(FillModList, ChecksInstalledAndPendingModsAndSelectsTheFirstInstalled) {
  struct Case {
    const char* what;
    std::vector<std::string> installed, copyQueue, downloadQueue;
    int category;
    std::vector<bool> checks;
    int selected;
  };
  // Category 0 holds A(1) B(2) C(3) in this order, category 1 holds D(4), category 2 is empty.
  const Case cases[] = {
      {"nothing installed: first entry", {}, {}, {}, 0, {false, false, false}, 0},
      {"first installed in sorted order", {"3", "2"}, {}, {}, 0, {false, true, true}, 1},
      {"pending mods are checked, not selected", {}, {"3"}, {"1"}, 0, {true, false, true}, 0},
      {"pending in another category", {}, {"4"}, {}, 1, {true}, 0},
      {"empty category", {"1"}, {}, {}, 2, {}, -1},
      {"no category chosen", {"1"}, {}, {}, -1, {}, -1},
  };
  // The lines are given as C, a, D, B, so the expected positions are right only after sorting. In
  // the second case mods 3 and 2 are installed, listed with 3 first; sorted, they are at 2 and 1,
  // and the selection is 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BrowserEnv env;
    env.Catalogue({"Cat", "Other", "Empty"},
                  {ModLineText("C", "3", "Cat", "v"), ModLineText("a", "1", "Cat", "v"),
                   ModLineText("D", "4", "Other", "v"), ModLineText("B", "2", "Cat", "v")});
    // The marker's name carries the id; its presence is what makes the mod installed here, as no
    // game files are written.
    for (const auto& id : c.installed) WriteFileBytes(env.Data("INF_ACTIVE/" + id + ".inf"), "x\r\n");
    env.ctx.state.CopyQueue = c.copyQueue;
    env.ctx.state.DownloadQueue = c.downloadQueue;
    const ModListFill fill = FillModList(env.ctx, c.category);
    EXPECT_EQ(Checks(fill), c.checks);
    EXPECT_EQ(fill.selected, c.selected);
  }
}

TEST(FillModList, PendingChoiceSurvivesAChangeOfCategory) {
  BrowserEnv env;
  // The archive exists on the server but not locally, so the check below puts mod 2 on the
  // download queue.
  env.server.WriteFile("2.zip", std::string(1000, 'z'));
  env.Catalogue({"Cat", "Other"}, {ModLineText("A", "1", "Cat", "v"), ModLineText("B", "2", "Cat", "v"),
                                   ModLineText("D", "4", "Other", "v")});
  ShownModList list = env.Shown(0);
  ASSERT_EQ(env.Toggle(list, 1, true), CheckOutcome::Queued);
  EXPECT_EQ(Checks(FillModList(env.ctx, 1)), std::vector<bool>{false});
  // Mod 2 has no marker, so its check mark can come only from the queue. The list is filled anew
  // here; nothing is remembered from the ShownModList above.
  EXPECT_EQ(Checks(FillModList(env.ctx, 0)), (std::vector<bool>{false, true}));
}

TEST(FillModList, AnIdThatIsNoNumberIsNeverAPath) {
  BrowserEnv env;
  // A marker that a path built from the bad id would find.
  WriteFileBytes(env.data / "x.inf", "marker");
  env.Catalogue({"Cat"}, {ModLineText("Bad", "..\\..\\x", "Cat", "v")});
  const ModListFill fill = FillModList(env.ctx, 0);
  // The mod stays in the list in spite of its id; what the id costs it is the check mark.
  ASSERT_EQ(fill.entries.size(), 1u);
  EXPECT_FALSE(fill.entries[0].checked);
}

// ---- details ---------------------------------------------------------------------

TEST(ShowDetails, ReadsTheRecordIntoTheLabelsAndLinks) {
  struct Case {
    const char* what;
    std::string record;
    bool label4Visible, image6Visible;
    std::string source, video;
  };
  // A record has five lines: uploader, developer, source link, video link, upload date. The two
  // links behave differently when empty: the source link is cleared, while the video link keeps
  // the value of the mod shown before and just its picture is hidden.
  const Case cases[] = {
      {"both links", "Up\r\nDev\r\nhttps://src.example\r\nhttps://vid.example\r\n01.01.2026 10:00\r\n", true, true,
       "https://src.example", "https://vid.example"},
      {"no source link", "Up\r\nDev\r\n\r\nhttps://vid.example\r\n01.01.2026 10:00\r\n", false, true, "",
       "https://vid.example"},
      {"no video link", "Up\r\nDev\r\nhttps://src.example\r\n\r\n01.01.2026 10:00\r\n", true, false,
       "https://src.example", "previous video"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    BrowserEnv env;
    WriteFileBytes(env.Data("INF_INFO/5.inf"), c.record);
    // Both links start with values from an earlier mod, so that a cleared link and an untouched
    // one can be told apart.
    BrowserLinks links{"previous source", "previous video"};
    const ModDetails d = ShowModDetails(env.ctx, "5", env.hooks, links);
    EXPECT_EQ(d.label1, "Upload Date: 01.01.2026 10:00");
    EXPECT_EQ(d.label2, "Uploader: Up");
    EXPECT_EQ(d.label3, "Developer: Dev");
    EXPECT_EQ(d.label4Visible, c.label4Visible);
    if (c.label4Visible) {
      EXPECT_EQ(d.label4, "Source:  -> LINK <-");
      EXPECT_EQ(d.label4Hint, c.source);
    } else {
      // A hidden source label still gets an empty hint, so the link of the previous mod does not
      // linger there.
      EXPECT_EQ(d.label4Hint, "");
    }
    EXPECT_EQ(d.image6Visible, c.image6Visible);
    EXPECT_EQ(links.SourceLink, c.source);
    EXPECT_EQ(links.VideoLink, c.video);
  }
}

TEST(ShowDetails, ARecordOfFourLinesIsDeletedAndTheLabelsKeepTheirTexts) {
  BrowserEnv env;
  // The fifth line, the upload date, is missing. That makes the record damaged, and deleting the
  // file lets a later showing look for it afresh.
  WriteFileBytes(env.Data("INF_INFO/5.inf"), "Up\r\nDev\r\nhttps://src.example\r\nhttps://vid.example\r\n");
  BrowserLinks links{"kept source", "kept video"};
  const ModDetails d = ShowModDetails(env.ctx, "5", env.hooks, links);
  EXPECT_EQ(d.files.record, DetailFiles::Record::Damaged);
  EXPECT_FALSE(env.HasData("INF_INFO/5.inf"));
  // These fields are optional values, so the expression asks whether one is set, not what it
  // holds. Unset means that the window keeps its text; an empty string would be a new text.
  EXPECT_FALSE(d.label1 || d.label2 || d.label3 || d.label4 || d.label4Visible || d.label4Hint);
  EXPECT_FALSE(d.image6Visible);
  EXPECT_EQ(links.SourceLink, "kept source");
}

TEST(ShowDetails, AModWithoutPicturesOrRecordShowsThePictureLinksAndNA) {
  BrowserEnv env;
  BrowserLinks links{"old", ""};
  const ModDetails d = ShowModDetails(env.ctx, "8", env.hooks, links);
  EXPECT_TRUE(d.files.showPictureLinks);
  EXPECT_TRUE(d.files.image1.empty());
  EXPECT_TRUE(d.files.image3.empty());
  EXPECT_TRUE(d.files.image4.empty());
  // Missing is not treated like Damaged: a missing record sets the labels to N/A and clears the
  // source link, while a damaged one leaves labels and link as they were.
  EXPECT_EQ(d.files.record, DetailFiles::Record::Missing);
  EXPECT_EQ(d.label1, "Upload Date: N/A");
  EXPECT_EQ(d.label2, "Uploader: N/A");
  EXPECT_EQ(d.label3, "Developer: N/A");
  EXPECT_EQ(d.label4, "Source: N/A");
  EXPECT_EQ(links.SourceLink, "");
  // Asking the server for a picture it does not have must not leave an empty file, which a later
  // showing would find in the picture's place.
  EXPECT_FALSE(env.HasData("IMG/8-0.jpg"));
}

TEST(ShowDetails, LocalFilesAreShownWithoutAskingTheServer) {
  BrowserEnv env(/*serverLog=*/true);
  for (int i = 0; i < 3; ++i) WriteFileBytes(env.Data("IMG/5-" + std::to_string(i) + ".jpg"), Jpeg("local"));
  // The record is there as well. With any of the four files missing the server would be asked, and
  // the two expectations on its commands at the end would fail.
  WriteFileBytes(env.Data("INF_INFO/5.inf"), "Up\r\nDev\r\n\r\n\r\nstamp\r\n");
  BrowserLinks links;
  const ModDetails d = ShowModDetails(env.ctx, "5", env.hooks, links);
  // The field numbers do not follow the file numbers: image1 shows picture 0, image3 picture 1 and
  // image4 picture 2.
  EXPECT_EQ(d.files.image1, env.Data("IMG/5-0.jpg"));
  EXPECT_EQ(d.files.image3, env.Data("IMG/5-1.jpg"));
  EXPECT_EQ(d.files.image4, env.Data("IMG/5-2.jpg"));
  EXPECT_FALSE(d.files.showPictureLinks);
  EXPECT_TRUE(ServerCommands(env.server, "SIZE").empty());
  EXPECT_TRUE(ServerCommands(env.server, "RETR").empty());
}

// Every picture fetched on the first visit is shown on it (the panel would
// otherwise show one picture of three until the mod is shown again).
TEST(ShowDetails, FetchesMissingFilesAndShowsEveryPictureAtOnce) {
  BrowserEnv env;
  // Switched on for the "Picture Step" lines that are compared below.
  env.ctx.SetExtendedLog(true);
  for (int i = 0; i < 3; ++i) env.server.WriteFile("7-" + std::to_string(i) + ".jpg", Jpeg("server" + std::to_string(i)));
  env.server.WriteFile("7.inf", "Up\r\nDev\r\n\r\n\r\nstamp\r\n");

  BrowserLinks links;
  ModDetails first = ShowModDetails(env.ctx, "7", env.hooks, links);
  EXPECT_EQ(first.files.image1, env.Data("IMG/7-0.jpg"));
  EXPECT_EQ(first.files.image3, env.Data("IMG/7-1.jpg"));
  EXPECT_EQ(first.files.image4, env.Data("IMG/7-2.jpg"));
  // The picture links are shown on the visit that had to fetch the pictures, although they are all
  // there by its end. The second visit, which finds them on disk, no longer shows the links.
  EXPECT_TRUE(first.files.showPictureLinks);
  EXPECT_EQ(first.files.record, DetailFiles::Record::Read);
  EXPECT_EQ(ReadFileBytes(env.Data("IMG/7-2.jpg")), Jpeg("server2"));
  EXPECT_EQ(env.ctx.log.Lines(), (std::vector<std::string>{"Picture Step 2a  :  7", "Picture Step 2b  :  7"}));

  ModDetails second = ShowModDetails(env.ctx, "7", env.hooks, links);
  EXPECT_EQ(second.files.image3, env.Data("IMG/7-1.jpg"));
  EXPECT_EQ(second.files.image4, env.Data("IMG/7-2.jpg"));
  EXPECT_FALSE(second.files.showPictureLinks);

  // A third picture missing beside a second one held locally is fetched too.
  std::filesystem::remove(env.Data("IMG/7-2.jpg"));
  // Pictures 0 and 1 are still on disk, so this visit has to notice the gap at picture 2 alone and
  // not conclude from the second picture that the third is complete.
  ModDetails third = ShowModDetails(env.ctx, "7", env.hooks, links);
  EXPECT_EQ(third.files.image4, env.Data("IMG/7-2.jpg"));
  EXPECT_EQ(ReadFileBytes(env.Data("IMG/7-2.jpg")), Jpeg("server2"));
}

TEST(ShowDetails, TheThirdPictureNeedsTheSecond) {
  BrowserEnv env(/*serverLog=*/true);
  env.server.WriteFile("7-0.jpg", Jpeg("0"));
  // The server has pictures 0 and 2 but not 1. Picture 2 could be fetched, so its absence
  // afterwards comes from the rule and not from the server.
  env.server.WriteFile("7-2.jpg", Jpeg("2"));
  BrowserLinks links;
  ModDetails d = ShowModDetails(env.ctx, "7", env.hooks, links);
  EXPECT_FALSE(env.HasData("IMG/7-2.jpg"));
  const auto sizes = ServerCommands(env.server, "SIZE");
  // Not even the size is asked for, so the rule is applied before any request for the third
  // picture.
  EXPECT_EQ(std::count(sizes.begin(), sizes.end(), "7-2.jpg"), 0);

  // A third picture held locally is not shown while the second is missing.
  WriteFileBytes(env.Data("IMG/7-2.jpg"), Jpeg("local"));
  d = ShowModDetails(env.ctx, "7", env.hooks, links);
  EXPECT_TRUE(d.files.image4.empty());
  // The picture is left out of the panel but not deleted; it can be shown once the second one
  // exists.
  EXPECT_TRUE(env.HasData("IMG/7-2.jpg"));
}

TEST(ShowDetails, APictureThatDoesNotLoadIsDeleted) {
  BrowserEnv env;
  WriteFileBytes(env.Data("IMG/5-0.jpg"), "not a picture");
  WriteFileBytes(env.Data("IMG/5-1.jpg"), Jpeg("1"));
  // The twelve bytes begin with the right start marker but lack the end marker, like a transfer
  // that broke off. A check of the beginning alone would accept them.
  WriteFileBytes(env.Data("IMG/5-2.jpg"), std::string("\xFF\xD8\xFF\xE0 cut off", 12));
  BrowserLinks links;
  const ModDetails d = ShowModDetails(env.ctx, "5", env.hooks, links);
  EXPECT_TRUE(d.files.image1.empty());
  // The server holds no copy of these pictures, so a deleted file cannot come back through a fetch
  // and hide the deletion.
  EXPECT_FALSE(env.HasData("IMG/5-0.jpg"));
  EXPECT_EQ(d.files.image3, env.Data("IMG/5-1.jpg"));
  EXPECT_TRUE(d.files.image4.empty());
  EXPECT_FALSE(env.HasData("IMG/5-2.jpg"));
}

TEST(ShowDetails, AFailedRecordTransferIsLoggedAndReconnects) {
  BrowserEnv env;
  env.server.WriteFile("5.inf", "Up\r\nDev\r\n\r\n\r\nstamp\r\n");
  // A closed main connection: the size query of the record fails. Closing it
  // while the server is down keeps the disconnect handler from reconnecting.
  env.server.Stop();
  env.ctx.mainConn.Disconnect();
  env.server.Restart();
  // The rest of the test has a meaning only while the connection is down; had a handler restored
  // it, the size query would succeed and no error would be logged.
  ASSERT_FALSE(env.ctx.mainConn.Connected());
  BrowserLinks links;
  const ModDetails d = ShowModDetails(env.ctx, "5", env.hooks, links);
  EXPECT_TRUE(env.ctx.log.Contains("ERROR: INF .size"));
  // The new connection is made within the same call, but the record is not asked for again in it.
  // That is why the record counts as missing here and is read on the next showing.
  EXPECT_TRUE(env.ctx.mainConn.Connected());
  EXPECT_EQ(d.files.record, DetailFiles::Record::Missing);
  // The next showing fetches the record over the new connection.
  const ModDetails again = ShowModDetails(env.ctx, "5", env.hooks, links);
  EXPECT_EQ(again.files.record, DetailFiles::Record::Read);
}

TEST(ShowDetails, ARefusedIdAsksTheServerNothing) {
  BrowserEnv env(/*serverLog=*/true);
  BrowserLinks links;
  const ModDetails d = ShowModDetails(env.ctx, "1/../../x", env.hooks, links);
  // The id is refused before a request or a path is built from it. The labels stay unset, so the
  // window keeps its texts, and the log names the id.
  EXPECT_TRUE(d.files.refused);
  EXPECT_FALSE(d.label1.has_value());
  EXPECT_TRUE(ServerCommands(env.server, "SIZE").empty());
  EXPECT_TRUE(env.ctx.log.Contains("ERROR: Mod id refused: 1/../../x"));
}

TEST(ShowDetails, ACancelledFetchStopsBeforeTheNextStep) {
  BrowserEnv env(/*serverLog=*/true);
  env.server.WriteFile("7-0.jpg", Jpeg("0"));
  env.server.WriteFile("7.inf", "Up\r\nDev\r\n\r\n\r\nstamp\r\n");
  int asked = 0;
  // The callback answers no the first time and yes from the second time on, so exactly one step
  // runs: picture 0 arrives, the record does not. What was fetched before the cancellation stays
  // on disk, and the result says that it was cancelled.
  const DetailFiles f = FetchDetailFiles(env.ctx, env.data, "7", env.hooks, [&] { return ++asked > 1; });
  EXPECT_TRUE(f.cancelled);
  EXPECT_TRUE(env.HasData("IMG/7-0.jpg"));
  EXPECT_FALSE(env.HasData("INF_INFO/7.inf"));
  EXPECT_EQ(ServerCommands(env.server, "RETR"), std::vector<std::string>{"7-0.jpg"});
}

// ---- check changed ------------------------------------------------------------------

TEST(CheckChanged, ASingleChoiceCheckResetsTheCategoryAndQueuesTheClickedMod) {
  BrowserEnv env;
  // The category is put on the single-choice list; without it, checking Winter would leave Battle
  // and Summer as they are.
  env.ctx.state.SingleCategories = LineList({"Hangars"});
  env.Catalogue({"Crosshairs", "Hangars"},
                {ModLineText("Battle", "6", "Hangars", "v"), ModLineText("Winter", "7", "Hangars", "v"),
                 ModLineText("Summer", "9", "Hangars", "v"), ModLineText("Sight", "1", "Crosshairs", "v")});
  // Battle is installed; Summer waits for its download (listed twice);
  // Winter is not installed but a file of its list lies in the game folder.
  test::InstallLocally(env.data, env.game, env.tmp.path(), "6", {{"res_mods\\1.0\\spaces\\battle.bin", "b"}}, "v");
  WriteFileBytes(env.Data("INF_FILES/7.inf"), "res_mods\\1.0\\spaces\\winter.bin\r\n");
  WriteFileBytes(test::Native(env.game, "res_mods\\1.0\\spaces\\winter.bin"), "w");
  env.server.WriteFile("7.zip", std::string(3 * 1024 * 1024, 'w'));
  env.server.WriteFile("9.zip", std::string(2 * 1024 * 1024, 's'));
  // Mod 1 belongs to another category and must stay queued. Mod 9 is listed twice, and both
  // entries have to go, each taking its size off the total.
  env.ctx.state.DownloadQueue = {"9", "1", "9"};
  env.ctx.state.CopyQueue = {"6"};
  // Twice the 2 MiB of Summer's archive plus seven bytes. The odd rest makes the label after the
  // second removal differ from that of an empty queue.
  env.ctx.state.DownloadSize = 4 * 1024 * 1024 + 7;

  ShownModList list = env.Shown(1);
  ASSERT_EQ(list.names, (std::vector<std::string>{"Battle", "Summer", "Winter"}));
  // Battle is checked because it is installed and Summer because it is queued, so the reset meets
  // both kinds of checked mod.
  ASSERT_EQ(list.checked, (std::vector<bool>{true, true, false}));

  EXPECT_EQ(env.Toggle(list, 2, true), CheckOutcome::Queued);
  // Every installed mod of the category left the game; Winter is not
  // installed, so the file of that name is not its own and stays.
  EXPECT_FALSE(fs::exists(test::Native(env.game, "res_mods\\1.0\\spaces\\battle.bin")));
  EXPECT_TRUE(fs::exists(test::Native(env.game, "res_mods\\1.0\\spaces\\winter.bin")));
  EXPECT_FALSE(env.HasData("INF_ACTIVE/6.inf"));
  EXPECT_EQ(list.checked, (std::vector<bool>{false, false, true}));
  EXPECT_EQ(list.selected, 2);
  EXPECT_EQ(env.ctx.state.SelectedMod, "7");
  // The others are off the pending lists; the clicked mod is queued for download.
  EXPECT_EQ(env.ctx.state.CopyQueue, std::vector<std::string>{});
  EXPECT_EQ(env.ctx.state.DownloadQueue, (std::vector<std::string>{"1", "7"}));
  // From 4 MiB + 7 the two entries of Summer take 2 MiB each, leaving 7 bytes, and Winter adds 3
  // MiB, which gives 3,145,735. The label is set after each of the three steps, hence the three
  // texts below.
  EXPECT_EQ(env.ctx.state.DownloadSize, 4 * 1024 * 1024 + 7 - 2 * (2 * 1024 * 1024) + 3 * 1024 * 1024);
  // Seven bytes left after both entries of Summer went: a size, not nothing.
  EXPECT_EQ(env.labels, (std::vector<std::string>{"Content to Download: 2 MB", "Content to Download: < 1 MB",
                                                  "Content to Download: 3 MB"}));
}

TEST(CheckChanged, CheckingQueuesByWhetherTheArchiveIsLocal) {
  BrowserEnv env;
  env.Catalogue({"Cat"}, {ModLineText("A", "1", "Cat", "v"), ModLineText("B", "2", "Cat", "v"),
                          ModLineText("C", "3", "Cat", "v")});
  // An archive on disk sends the mod to the copy queue; without one it goes to the download queue
  // and its size on the server is added to the total.
  WriteFileBytes(env.Data("ZIP/1.zip"), "local archive");
  env.server.WriteFile("2.zip", std::string(5000, 'x'));
  // 3.zip is not on the server: its size counts as -1.
  ShownModList list = env.Shown(0);
  EXPECT_EQ(env.Toggle(list, 0, true), CheckOutcome::Queued);
  EXPECT_EQ(env.Toggle(list, 1, true), CheckOutcome::Queued);
  EXPECT_EQ(env.Toggle(list, 2, true), CheckOutcome::Queued);
  EXPECT_EQ(env.ctx.state.CopyQueue, std::vector<std::string>{"1"});
  EXPECT_EQ(env.ctx.state.DownloadQueue, (std::vector<std::string>{"2", "3"}));
  // 5000 bytes for mod 2 plus -1 for mod 3, which the server does not have. Mod 1 is held locally
  // and adds nothing.
  EXPECT_EQ(env.ctx.state.DownloadSize, 4999);
  EXPECT_EQ(list.checked, (std::vector<bool>{true, true, true}));  // not a single-choice category

  // Unchecking takes them off again; sizes only for archives not held locally.
  EXPECT_EQ(env.Toggle(list, 1, false), CheckOutcome::Unchecked);
  EXPECT_EQ(env.Toggle(list, 0, false), CheckOutcome::Unchecked);
  EXPECT_EQ(env.ctx.state.CopyQueue, std::vector<std::string>{});
  EXPECT_EQ(env.ctx.state.DownloadQueue, std::vector<std::string>{"3"});
  // Taking off mod 2 subtracts its 5000 bytes again, and mod 1 had no share in the total. What
  // remains is the -1 of mod 3, which is still queued.
  EXPECT_EQ(env.ctx.state.DownloadSize, -1);
}

TEST(CheckChanged, TheServerSizeIsCutTo32Bits) {
  BrowserEnv env;
  env.Catalogue({"Cat"}, {ModLineText("Huge", "4", "Cat", "v")});
  // The file is created empty first because resize_file works on an existing file; growing it
  // avoids writing 4 GiB of data.
  env.server.WriteFile("4.zip", "");
  fs::resize_file(env.server.path("4.zip"), (std::uintmax_t{1} << 32) + 5);  // sparse
  ShownModList list = env.Shown(0);
  EXPECT_EQ(env.Toggle(list, 0, true), CheckOutcome::Queued);
  // The size is 2^32 + 5, and its low 32 bits are 5.
  EXPECT_EQ(env.ctx.state.DownloadSize, 5);
}

TEST(CheckChanged, UncheckingAnInstalledModRemovesItsFilesAtOnce) {
  BrowserEnv env;
  env.Catalogue({"Cat"}, {ModLineText("Panel", "5", "Cat", "v")});
  // One file below each of the two game folders, so the removal has to follow the mod's whole file
  // list.
  const ModFiles files{{"res_mods\\1.0\\gui\\panel.swf", "p"}, {"mods\\1.0\\panel.wotmod", "m"}};
  test::InstallLocally(env.data, env.game, env.tmp.path(), "5", files, "v");
  ShownModList list = env.Shown(0);
  ASSERT_EQ(list.checked, std::vector<bool>{true});
  EXPECT_EQ(env.Toggle(list, 0, false), CheckOutcome::Unchecked);
  for (const auto& [rel, content] : files) EXPECT_FALSE(fs::exists(test::Native(env.game, rel))) << rel;
  EXPECT_FALSE(env.HasData("INF_ACTIVE/5.inf"));
  EXPECT_EQ(env.ctx.state.DownloadSize, 0);  // the archive is held locally
  // Neither queue held the mod and no download size changed, so the content label is not set
  // either.
  EXPECT_TRUE(env.labels.empty());
}

TEST(CheckChanged, TheOptionsStepCanRefuseTheMod) {
  BrowserEnv env;
  env.Catalogue({"Cat"}, {ModLineText("A", "1", "Cat", "v")});
  std::vector<std::string> asked;
  // The hook records the id it was given next to SelectedMod. The expected "1/1" shows that the
  // mod is already the selected one when the options step runs, so the step may rely on it.
  env.hooks.optionsStep = [&](AppContext& c, const std::string& id) {
    asked.push_back(id + "/" + c.state.SelectedMod);
    return false;
  };
  ShownModList list = env.Shown(0);
  EXPECT_EQ(env.Toggle(list, 0, true), CheckOutcome::Refused);
  EXPECT_EQ(asked, std::vector<std::string>{"1/1"});
  // A refusal takes back the mark that the click had set, and neither queue has gained the mod, so
  // list and queues still agree.
  EXPECT_EQ(list.checked, std::vector<bool>{false});
  EXPECT_TRUE(env.ctx.state.DownloadQueue.empty());
  EXPECT_TRUE(env.ctx.state.CopyQueue.empty());
}

TEST(CheckChanged, AFailedResetEndsTheHandling) {
  BrowserEnv env;
  env.ctx.state.SingleCategories = LineList({"Cat"});
  env.Catalogue({"Cat"}, {ModLineText("A", "1", "Cat", "v"), ModLineText("B", "2", "Cat", "v")});
  // The failure comes from mod 1, the other mod of the category, while mod 2 is being checked. The
  // reset of the others runs before the clicked mod is queued, so its failure keeps mod 2 off the
  // download queue.
  env.hooks.resetInGame = [](AppContext&, const std::string& id) -> Status {
    if (id == "1") return MakeError("file in use");
    return {};
  };
  ShownModList list = env.Shown(0);
  EXPECT_EQ(env.Toggle(list, 1, true), CheckOutcome::Failed);
  EXPECT_TRUE(env.ctx.state.DownloadQueue.empty());
}

// Whole megabytes rounded toward zero; a small mod is not shown as nothing.
TEST(ContentLabelText, ShowsWholeMegabytesRoundedTowardZero) {
  // "< 1 MB" stands for sizes from 1 to 1048575. Negative sizes can occur, as a missing archive
  // counts -1; those above -1 MiB are cut to 0 and not rounded down to -1.
  const std::pair<std::int32_t, const char*> cases[] = {
      {0, "Content to Download: 0 MB"},          {1048575, "Content to Download: < 1 MB"},
      {1, "Content to Download: < 1 MB"},        {-1, "Content to Download: 0 MB"},
      {1048576, "Content to Download: 1 MB"},    {3145727, "Content to Download: 2 MB"},
      {-1048575, "Content to Download: 0 MB"},   {-3145728, "Content to Download: -3 MB"},
  };
  SharedState st;
  for (const auto& [bytes, text] : cases) {
    st.DownloadSize = bytes;
    EXPECT_EQ(ContentLabelText(st), text) << bytes;
  }
  // The text before the number is taken from the message table. With no entry, as in the cases
  // above, the English default is used.
  st.MessageTexts[kMsgContentToDownload] = "Download: ";
  st.DownloadSize = 5 * 1024 * 1024;
  EXPECT_EQ(ContentLabelText(st), "Download: 5 MB");
}

// ---- picture pre-download -----------------------------------------------------------

class RecordingPredownload : public PredownloadHost {
 public:
  // Calls are kept as short texts in one list, so a test can compare their kinds, values and order
  // at once.
  void SetProgressMaximum(int m) override { events.push_back("max " + std::to_string(m)); }
  void SetProgressPosition(int p) override {
    events.push_back("pos " + std::to_string(p));
    // Tests may leave the callback unset, and calling an empty std::function would throw.
    if (onPosition) onPosition(p);
  }
  void Finished() override { events.push_back("finished"); }
  // Records that the run stopped but not why; the reason is looked for in the log instead.
  void Stopped(const Error& /*why*/) override { events.push_back("stopped"); }
  std::vector<std::string> events;
  std::function<void(int)> onPosition;
};

// Writes the archive to the scratch folder and returns its bytes, ready to be placed on the test
// server under any name.
std::string MapArchive(const fs::path& scratch, const std::vector<std::pair<std::string, std::string>>& entries) {
  const fs::path zip = scratch / "MAP.zip";
  test::WriteZip(zip, scratch, entries);
  return ReadFileBytes(zip);
}

TEST(PredownloadALLpictures, FetchesTheMapThenWhatEveryRecordLacks) {
  BrowserEnv env;
  // The entries use one separator each, "/" and "\", and both must end up in the right folder
  // below IMG.
  env.server.WriteFile("MAP.zip", MapArchive(env.tmp / "scratch", {{"IMG/1-0.jpg", Jpeg("map 1-0")},
                                                                   {"IMG\\XVM\\opt.png", "xvm"}}));
  env.server.WriteFile("1.inf", "record 1\r\n");
  env.server.WriteFile("1-0.jpg", Jpeg("server 1-0"));  // the map's copy is there already
  env.server.WriteFile("2-0.jpg", Jpeg("2-0"));
  env.server.WriteFile("2-1.jpg", Jpeg("2-1"));
  env.server.WriteFile("2-2.jpg", Jpeg("2-2"));
  env.server.WriteFile("3-2.jpg", Jpeg("3-2"));  // no second picture: not fetched
  // The server has no record for mod 2, and the text "kept" must survive, so a record that is on
  // disk already is left alone.
  WriteFileBytes(env.Data("INF_INFO/2.inf"), "kept");
  const LineList serverList({ModLineText("A", "1", "Cat", "v"), ModLineText("B", "2", "Cat", "v"),
                             ModLineText("C", "3", "Cat", "v")});
  // The pre-download works on its own connection, which has to be open before the call.
  ASSERT_TRUE(ConnectSecondary(env.ctx, env.ctx.pictureConn, 2));
  RecordingPredownload host;
  ASSERT_TRUE(PredownloadALLpictures(env.ctx, host, serverList).ok());

  // The complete sequence is compared, so a progress step that is added, lost or moved fails the
  // test.
  EXPECT_EQ(host.events, (std::vector<std::string>{"max 3", "pos 1", "pos 2", "pos 3", "pos 0", "max 2", "pos 0",
                                                   "pos 1", "pos 2", "finished"}));
  EXPECT_TRUE(env.HasData("MAP.zip"));
  // The map and the server hold different bytes for this picture. Finding the map's copy shows
  // that the map is unpacked before the missing pictures are looked up, and that a picture already
  // there is not fetched again.
  EXPECT_EQ(ReadFileBytes(env.Data("IMG/1-0.jpg")), Jpeg("map 1-0"));
  EXPECT_TRUE(env.HasData("IMG/XVM/opt.png"));
  EXPECT_EQ(ReadFileBytes(env.Data("INF_INFO/1.inf")), "record 1\r\n");
  EXPECT_EQ(ReadFileBytes(env.Data("INF_INFO/2.inf")), "kept");
  for (const char* pic : {"2-0", "2-1", "2-2"}) EXPECT_EQ(ReadFileBytes(env.Data("IMG/" + std::string(pic) + ".jpg")), Jpeg(pic));
  // The rule of the details panel holds here too: without a second picture the third is not
  // fetched, although the server has it.
  EXPECT_FALSE(env.HasData("IMG/3-2.jpg"));
  EXPECT_EQ(env.ctx.log.LastLogLine(), "INFO: PreDownload of Pictures FINISH");
  // rfind with position 0 tests whether the line starts with this text.
  for (const auto& line : env.ctx.log.Lines()) EXPECT_EQ(line.rfind("ERROR: MAP Download/Extraction", 0), std::string::npos);

  // A second run extracts the local MAP.zip again and asks the server for no map.
  fs::remove(env.Data("IMG/1-0.jpg"));
  RecordingPredownload again;
  ASSERT_TRUE(PredownloadALLpictures(env.ctx, again, serverList).ok());
  EXPECT_EQ(again.events.front(), "pos 0");
  // The server's copy says "server 1-0", so these bytes can only have come from the local map.
  EXPECT_EQ(ReadFileBytes(env.Data("IMG/1-0.jpg")), Jpeg("map 1-0"));
}

TEST(PredownloadALLpictures, AMapWithEntriesOutsideTheFolderOfPicturesIsRefused) {
  BrowserEnv env;
  env.server.WriteFile("MAP.zip", MapArchive(env.tmp / "scratch", {{"IMG/1-0.jpg", Jpeg("map")},
                                                                   {"INF_ACTIVE/1.inf", "forged marker"}}));
  ASSERT_TRUE(ConnectSecondary(env.ctx, env.ctx.pictureConn, 2));
  RecordingPredownload host;
  // A refused map does not fail the run as a whole: the call succeeds, the refusal is found in the
  // log, and the last event is "finished".
  ASSERT_TRUE(PredownloadALLpictures(env.ctx, host, LineList({ModLineText("A", "1", "Cat", "v")})).ok());
  EXPECT_TRUE(env.ctx.log.Contains(
      "ERROR: MAP Download/Extraction: Refused archive entry \"INF_ACTIVE/1.inf\": not below IMG\\"))
      << ::testing::PrintToString(env.ctx.log.Lines());
  EXPECT_FALSE(env.HasData("INF_ACTIVE/1.inf"));
  // This entry would be allowed by itself. One bad entry refuses the whole bundle, before anything
  // of it is put in place.
  EXPECT_FALSE(env.HasData("IMG/1-0.jpg"));
  EXPECT_FALSE(env.HasData("MAP.zip"));  // a refused bundle is not kept
  EXPECT_EQ(host.events.back(), "finished");  // the thread went on
}

TEST(PredownloadALLpictures, AFailedTransferEndsWithoutTheClosingSteps) {
  test::FtpTestServer::Options slow;
  // Slows the transfer, so that the server can be stopped while the picture is still under way.
  slow.throttle = 64 * 1024;
  test::FtpTestServer server(slow);
  test::TempDir tmp("pallax-predl");
  AppContext ctx;
  ctx.state.DataDir = tmp / "data";
  ctx.state.ServerDir = server.params().directory;
  ctx.mainConn.SetParams(server.params());
  server.WriteFile("1-0.jpg", std::string(1024 * 1024, 'p'));
  ASSERT_TRUE(ConnectSecondary(ctx, ctx.pictureConn, 2));
  // The server goes away in the middle of the picture's transfer.
  std::atomic<bool> killed{false};
  ctx.pictureConn.SetProgressHandler([&](std::int64_t) {
    // exchange returns the old value, so the first progress report kills the server and later ones
    // do nothing. It also proves to the test that the transfer had begun.
    if (!killed.exchange(true)) server.Kill();
  });
  RecordingPredownload host;
  EXPECT_FALSE(PredownloadALLpictures(ctx, host, LineList({ModLineText("A", "1", "Cat", "v")})).ok());
  EXPECT_TRUE(killed);
  EXPECT_EQ(std::count(host.events.begin(), host.events.end(), "finished"), 0);
  // A run ends with either "finished" or "stopped". After a broken transfer it must be the latter,
  // and neither the finish event nor the closing log line may appear.
  EXPECT_EQ(host.events.back(), "stopped");
  EXPECT_FALSE(ctx.log.Contains("INFO: PreDownload of Pictures FINISH"));
  const auto& lines = ctx.log.Lines();
  EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
    // Only the beginning of the line is compared, because the reason after it depends on how the
    // connection broke.
    return l.rfind("ERROR: PreDownload of Pictures stopped: ", 0) == 0;
  })) << ::testing::PrintToString(lines);
  // A picture cut off halfway must not remain under its final name, where a later run would take
  // it for complete.
  EXPECT_FALSE(fs::exists(tmp / "data" / "IMG" / "1-0.jpg"));
}

}  // namespace
}  // namespace pallax
