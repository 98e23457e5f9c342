// The publishing pipeline against a real FTP server on loopback: IDs taken
// meanwhile, a server that stops during the archive upload, publishing an ID
// again, the multi-use history, a missing change log, the XVM flag and the
// program version line.
#include "admin/mod_publish.h"

#include <map>
#include <random>

#include "admin/multi_use.h"
#include "admin/server_init.h"
#include "admin_test_env.h"
#include "platform/archive.h"
#include "remote/server_files.h"

namespace pallax::test {
namespace {

// The four leading bytes are the JPEG start-of-image marker and an APP0 marker; plain text
// follows. Tests append a suffix such as "old 0" to tell one picture from another by its bytes.
std::string Jpeg() { return std::string("\xFF\xD8\xFF\xE0", 4) + "JFIF picture"; }

// Records the steps and runs a hook at a chosen step.
class StepHost : public RecordingAdminHost {
 public:
  // The text is recorded first and the hook then runs inside the same call, so whatever it does to
  // the server has happened before the publisher goes on with that step. The comparison takes the
  // whole text: a hook for "Step 13" does not fire at "Step 13a".
  void SetPublishStep(const std::string& text) override {
    steps.push_back(text);
    if (text == hookStep && hook) hook();
  }
  std::vector<std::string> steps;
  std::string hookStep;
  // Stays armed from one publish to the next, so a test that publishes again after a hooked run
  // sets it to nullptr first. An empty hook is skipped.
  std::function<void()> hook;
};

class ModPublish : public AdminTest {
 protected:
  // Each test starts with a connected mainConn and a server that InitServer has filled. The checks
  // are EXPECT because the ASSERT macros return from the function, which a constructor does not
  // allow.
  ModPublish() {
    EXPECT_TRUE(ctx.mainConn.Connect().ok());
    // "Tools" must be among the categories, since Request() puts every mod there; the refusal test
    // relies on "Nowhere" not being one of them.
    auto init = InitServer(ctx.mainConn, tmp / "init", {.categories = {"Tools", "Hangars"}, .programTitle = "Pallax"});
    EXPECT_TRUE(init.ok()) << init.error().message;
    WriteFileBytes(tmp / "pic.jpg", Jpeg());
  }

  // A res_mods folder below tmp/<name> with the given files.
  fs::path Folder(const std::string& name, const std::map<std::string, std::string>& files) {
    // The keys of files are relative to res_mods, and the res_mods folder itself is returned as
    // the mod's folder. Nothing is cleared first, so a second call with the same name adds to or
    // overwrites what the first one left.
    const fs::path root = tmp / name / "res_mods";
    for (const auto& [rel, bytes] : files) WriteFileBytes(root / rel, bytes);
    return root;
  }

  // Without an id the request is for a new mod. Date and time are fixed so that the tests can
  // compare whole mod list lines and change log headers; optional = false is what shows up as
  // "Optional=NEIN" in the list line.
  PublishRequest Request(const std::string& name, const fs::path& folder, const std::string& id = "",
                         IdMode mode = IdMode::New) {
    PublishRequest r;
    r.name = name;
    r.category = "Tools";
    r.id = id;
    r.idMode = mode;
    r.uploader = "Tester";
    r.optional = false;
    r.folder = folder;
    r.pictures[0] = tmp / "pic.jpg";
    // Read when the request is built, not when it is published. A name that an earlier publish
    // added to the list is therefore seen only by requests made after it.
    r.multiUse = LoadMultiUseList(ctx.state.DataDir);
    r.logKind = ServerLogKind::NewMod;
    r.logText = "New Mod: " + name + " [Tools]";
    r.date = "02.03.2026";
    r.time = "10:11:12";
    return r;
  }

  // Takes the request by value: a test that passes a named request can change it and publish it
  // again, one that is done with it moves it in.
  PublishReport Publish(PublishRequest r, PublishMode mode = PublishMode::Upload) {
    return PublishMod(ctx, host, std::move(r), mode);
  }

  // Reads the file anew at each call, so a result taken before a publish does not change with it.
  LineList ServerLines(const std::string& name) { return LineList::FromBytes(server.ReadFile(name)); }
  // Goes through the whole server tree for names containing "pallax-", the mark by which the tests
  // recognise an upload that was not finished. An empty result means that nothing was left behind.
  std::vector<std::string> PartFiles() {
    std::vector<std::string> parts;
    for (const auto& [name, bytes] : Tree(server.dir())) {
      if (name.find("pallax-") != std::string::npos) parts.push_back(name);
    }
    return parts;
  }

  StepHost host;
};

TEST_F(ModPublish, TheIdComesFromTheServersCountAndListNotFromTheForm) {
  // The form was filled at start-up with count 2 and offers ID 3; meanwhile
  // another admin raised the count to 5 and someone listed ID 6 by hand.
  LineList settings = ServerLines(kServerSettingsFile);
  // Index 5 of the settings file holds the ID count. The three obstacles are stacked: count 5
  // leads to 6, the list already has 6, and 7 is blocked by a file, so 8 is the first free ID.
  settings[5] = "5";
  server.WriteFile(kServerSettingsFile, settings.ToBytes());
  server.WriteFile(kServerModListFile, Lines({"Hand Made,6,Tools,01.01.2026 10:00:00,Optional=NEIN"}));
  server.WriteFile("7.zip", "left over by a broken upload");

  const PublishReport report = Publish(Request("Fresh Mod", Folder("a", {{"a.txt", "a"}}), "3"));
  ASSERT_TRUE(report.status.ok()) << report.status.error().message;
  EXPECT_EQ(report.id, "8");  // 7 has a file on the server
  // The count becomes the ID that was really used, not the old count plus one, which would be 6.
  EXPECT_EQ(ServerLines(kServerSettingsFile)[5], "8");
  EXPECT_EQ(ServerLines(kServerModListFile).lines(),
            (std::vector<std::string>{"Hand Made,6,Tools,01.01.2026 10:00:00,Optional=NEIN",
                                      "Fresh Mod,8,Tools,02.03.2026 10:11:12,Optional=NEIN"}));
  // The stray file is stepped over, neither overwritten nor deleted.
  EXPECT_EQ(server.ReadFile("7.zip"), "left over by a broken upload");
}

TEST_F(ModPublish, AnIdListedByAnotherUploadBeforeTheArchiveStopsTheRun) {
  // By Step 13 the run has already settled on ID 1, as the list was empty when it looked. The hook
  // then lists ID 1 for somebody else, so only a second look at the list before the archive goes
  // live can notice it.
  host.hookStep = "Step 13";
  host.hook = [&] {
    server.WriteFile(kServerModListFile, Lines({"Other Admin,1,Tools,02.03.2026 10:11:00,Optional=NEIN"}));
  };
  const PublishReport report = Publish(Request("Mine", Folder("a", {{"a.txt", "a"}})));
  ASSERT_FALSE(report.status.ok());
  EXPECT_EQ(report.status.error().code, kPublishIdTaken);
  EXPECT_FALSE(server.Exists("1.zip"));
  // The other admin's line must survive byte for byte; a list written back from the copy read
  // earlier would lose it.
  EXPECT_EQ(server.ReadFile(kServerModListFile), Lines({"Other Admin,1,Tools,02.03.2026 10:11:00,Optional=NEIN"}));
  EXPECT_TRUE(PartFiles().empty());
}

TEST_F(ModPublish, ServerStoppedDuringTheArchiveUploadLeavesTheListAndASecondRunFinishes) {
  // Random bytes do not compress: the archive is far larger than the socket buffers.
  std::string big(8 << 20, '\0');
  // A fixed seed gives the same 8 MiB in every run, so the size of the archive and the moment of
  // the kill do not vary with the content.
  std::mt19937 random(7);
  for (char& c : big) c = static_cast<char>(random());
  const fs::path folder = Folder("big", {{"big.bin", big}});
  bool killed = false;
  host.hookStep = "Step 13";
  host.hook = [&] {
    // Installed from the hook, so the transfers of the earlier steps cannot trigger it. The server
    // dies once more than 1 MiB of the roughly 8 MiB is reported, in the middle of the archive;
    // the flag keeps later calls from killing it again.
    ctx.mainConn.SetProgressHandler([&](std::int64_t n) {
      if (!killed && n > (1 << 20)) {
        killed = true;
        server.Kill();
      }
    });
  };
  const std::string listBefore = server.ReadFile(kServerModListFile);
  const PublishReport broken = Publish(Request("Big", folder));
  // The handler refers to the local variable killed, so it has to be taken off the connection
  // before this test ends, and before the second run uses the connection.
  ctx.mainConn.SetProgressHandler(nullptr);
  ASSERT_TRUE(killed);
  ASSERT_FALSE(broken.status.ok());
  EXPECT_EQ(broken.step, "Step 13");
  // A failed run still reports the ID it reserved. The second run below depends on it to continue
  // under the same number instead of taking a new one.
  EXPECT_EQ(broken.reservedId, "1");
  EXPECT_FALSE(server.Exists("1.zip"));
  EXPECT_EQ(server.ReadFile(kServerModListFile), listBefore);
  // The history stands for a version that is published, so a run that broke off must not write
  // one. The work folder, checked next, goes away on failure as well.
  EXPECT_FALSE(fs::exists(MultiUseHistoryPath(ctx.state.DataDir, "1")));
  EXPECT_FALSE(fs::exists(ctx.state.DataDir / "Admin" / "Upload"));

  server.Restart();
  // Without this the second run would install the progress handler again at Step 13.
  host.hook = nullptr;
  // ID 1 is reserved but no list line names it yet, so IdMode::Existing has to accept an ID that
  // the mod list does not contain.
  const PublishReport again = Publish(Request("Big", folder, broken.reservedId, IdMode::Existing));
  ASSERT_TRUE(again.status.ok()) << again.status.error().message;
  EXPECT_EQ(again.id, "1");
  EXPECT_EQ(ServerLines(kServerModListFile).lines(),
            std::vector<std::string>{"Big,1,Tools,02.03.2026 10:11:12,Optional=NEIN"});
  auto entries = platform::ArchiveEntries(server.path("1.zip"));
  ASSERT_TRUE(entries.ok());
  EXPECT_EQ(entries->size(), 3u);
  EXPECT_TRUE(PartFiles().empty());
}

TEST_F(ModPublish, PublishingAnIdAgainReplacesItsLineAndFiles) {
  const fs::path folder = Folder("a", {{"a.txt", "one"}});
  ASSERT_TRUE(Publish(Request("First", folder)).status.ok());
  // A second mod is written straight into the list after the first. Only with a line behind it can
  // the test see that the republished mod moves to the end.
  server.WriteFile(kServerModListFile,
                   server.ReadFile(kServerModListFile) + Lines({"Later,2,Hangars,03.03.2026 10:00:00,Optional=JA"}));
  WriteFileBytes(folder / "a.txt", "two");
  PublishRequest r = Request("First Renamed", folder, "1", IdMode::Existing);
  r.logKind = ServerLogKind::Update;
  r.logText = "Updated: First Renamed [Tools]";
  const PublishReport report = Publish(std::move(r));
  ASSERT_TRUE(report.status.ok()) << report.status.error().message;
  // The line moves to the end; the other stays.
  EXPECT_EQ(ServerLines(kServerModListFile).lines(),
            (std::vector<std::string>{"Later,2,Hangars,03.03.2026 10:00:00,Optional=JA",
                                      "First Renamed,1,Tools,02.03.2026 10:11:12,Optional=NEIN"}));
  // A republish keeps its ID and leaves the count alone, although the hand-written line already
  // uses ID 2.
  EXPECT_EQ(ServerLines(kServerSettingsFile)[5], "1");
  const fs::path out = tmp / "unpacked";
  ASSERT_TRUE(platform::ExtractArchive(server.path("1.zip"), out).ok());
  EXPECT_EQ(ReadFileBytes(out / "Files" / "1" / "res_mods" / "a.txt"), "two");
  // One day header for both entries.
  const LineList log = ServerLines(kServerChangeLogFile);
  // A day header is an empty line followed by the date with a leading space. Both runs carry the
  // date 02.03.2026, so the second adds only its own entry.
  EXPECT_EQ(log.lines(),
            (std::vector<std::string>{"", " 02.03.2026", "New Mod: First [Tools]", "Updated: First Renamed [Tools]"}));
}

// The mod's live files as a reader of the server sees them: the bytes of
// each per-mod file ("missing" when absent), the archive's one content file
// and the mod list line of ID 1.
std::map<std::string, std::string> LiveVersion(const FtpTestServer& server, const fs::path& scratch) {
  // The result is a map so that two versions can be compared as a whole or file by file under the
  // same keys. "list line" is present only if some line of the mod list has ID 1.
  std::map<std::string, std::string> version;
  for (const char* name : {"1.inf", "1-0.jpg", "1-1.jpg", "1.opt"}) {
    version[name] = server.Exists(name) ? server.ReadFile(name) : "missing";
  }
  std::error_code ec;
  // The scratch folder is used again for each snapshot. If it were not emptied, a.txt from the
  // previous unpacking could pass for the content of the present archive. The error code overload
  // keeps a failed removal from throwing.
  fs::remove_all(scratch, ec);
  version["1.zip"] = platform::ExtractArchive(server.path("1.zip"), scratch).ok()
                         ? ReadFileBytes(scratch / "Files" / "1" / "res_mods" / "a.txt")
                         : "unreadable";
  for (const auto& line : LineList::FromBytes(server.ReadFile(kServerModListFile))) {
    // The ID stands between the name and the category, so ",1," finds it and does not match ID 11
    // or 21 in that place.
    if (line.find(",1,") != std::string::npos) version["list line"] = line;
  }
  return version;
}

TEST_F(ModPublish, ARepublishStoppedAtAnyUploadLeavesTheOldVersionAndDropsPicturesOnlyOnceTheNewOneIsListed) {
  // The old version: two pictures, the XVM flag file, "old" content.
  WriteFileBytes(tmp / "old-0.jpg", Jpeg() + "old 0");
  WriteFileBytes(tmp / "old-1.jpg", Jpeg() + "old 1");
  WriteFileBytes(tmp / "new-0.jpg", Jpeg() + "new 0");
  const fs::path folder = Folder("a", {{"a.txt", "old"}});
  PublishRequest first = Request("Versioned", folder);
  // Replaces the picture set by Request(). The empty third path is an unused slot; the second one
  // is filled because the new version will drop it.
  first.pictures = {tmp / "old-0.jpg", tmp / "old-1.jpg", fs::path()};
  first.openXvm = true;
  ASSERT_TRUE(Publish(first).status.ok());
  // The complete server directory, including the settings and the mod list, is kept so that each
  // case below can start from exactly this state.
  const auto oldTree = Tree(server.dir());
  const auto oldVersion = LiveVersion(server, tmp / "scratch");

  // The new one: one picture, the other flag, "new" content, a later time.
  auto newRequest = [&] {
    // Built anew for each run, because a publish consumes its request.
    PublishRequest r = Request("Versioned", folder, "1", IdMode::Existing);
    r.pictures = {tmp / "new-0.jpg", fs::path(), fs::path()};
    r.notXvmCompatible = true;
    r.developer = "New Team";
    r.time = "11:00:00";
    r.logKind = ServerLogKind::Update;
    r.logText = "Updated: Versioned [Tools]";
    return r;
  };
  auto restoreOld = [&] {
    // The directory is emptied before the saved files are written back; otherwise files that a
    // previous case added would remain, as only saved names are overwritten.
    for (const auto& entry : fs::directory_iterator(server.dir())) fs::remove_all(entry.path());
    for (const auto& [name, bytes] : oldTree) server.WriteFile(name, bytes);
  };
  WriteFileBytes(folder / "a.txt", "new");
  // One undisturbed republish supplies the reference for the new version. The cases then compare
  // each file with one of the two snapshots.
  ASSERT_TRUE(Publish(newRequest()).status.ok());
  const auto newVersion = LiveVersion(server, tmp / "scratch");
  // The picture the new version has not is gone; the others changed.
  EXPECT_EQ(newVersion.at("1-1.jpg"), "missing");
  EXPECT_EQ(newVersion.at("1-0.jpg"), Jpeg() + "new 0");
  EXPECT_EQ(newVersion.at("1.zip"), "new");
  EXPECT_NE(newVersion.at("list line"), oldVersion.at("list line"));

  // Which version a reader finds after the stop. Up to Step 13a nothing live has changed. At Step
  // 14 the files are new but the list still has the old line. After that the list names the new
  // version as well.
  enum class Expect { Old, New, NewFilesOldLine };
  struct Case {
    const char* step;       // the server is killed as the run reaches it
    // Differs from step in the last case only: a server killed on reaching Step 14a is not noticed
    // until Step 14b, when the new version is already listed and its dropped picture already gone.
    const char* stoppedAt;  // the step the failure is reported at
    Expect expect;
  };
  const Case cases[] = {
      {"Step 5", "Step 5", Expect::Old},     {"Step 10b", "Step 10b", Expect::Old},
      {"Step 11e", "Step 11e", Expect::Old}, {"Step 13", "Step 13", Expect::Old},
      {"Step 13a", "Step 13a", Expect::Old}, {"Step 14", "Step 14", Expect::NewFilesOldLine},
      {"Step 14a", "Step 14b", Expect::New},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.step);
    restoreOld();
    // Shows that the restore really brought back the old version, so a mismatch further down
    // belongs to this case and not to the one before.
    ASSERT_EQ(LiveVersion(server, tmp / "scratch"), oldVersion);
    host.hookStep = c.step;
    // The kill happens inside SetPublishStep, that is before the step does its work.
    host.hook = [&] { server.Kill(); };
    const PublishReport report = Publish(newRequest());
    host.hook = nullptr;
    ASSERT_FALSE(report.status.ok());
    EXPECT_EQ(report.step, c.stoppedAt);
    // The next pass of the loop publishes over FTP again and needs a running server.
    server.Restart();
    const auto live = LiveVersion(server, tmp / "scratch");
    for (const auto& [name, bytes] : live) {
      SCOPED_TRACE(name);
      switch (c.expect) {
        case Expect::Old:
          EXPECT_EQ(bytes, oldVersion.at(name));
          break;
        case Expect::New:
          EXPECT_EQ(bytes, newVersion.at(name));
          break;
        case Expect::NewFilesOldLine:
          // The files are the new version (the old second picture is still
          // there until the list names the new one), and the message says so.
          EXPECT_EQ(bytes, name == "list line" || name == "1-1.jpg" ? oldVersion.at(name) : newVersion.at(name));
          break;
      }
    }
    if (c.expect == Expect::NewFilesOldLine) {
      EXPECT_NE(report.status.error().message.find("the mod list still names the earlier one"), std::string::npos)
          << report.status.error().message;
    }
  }
}

TEST_F(ModPublish, TheAdminIsToldTheNamesAndNumbersTheServerGot) {
  // This publish becomes ID 1 and writes the change log line that the refused case below must
  // leave as the last one.
  ASSERT_TRUE(Publish(Request("Big Gun", Folder("a", {{"a.txt", "a"}}))).status.ok());
  // Another admin took ID 2 after this form showed it.
  server.WriteFile(kServerModListFile,
                   server.ReadFile(kServerModListFile) + Lines({"Other,2,Hangars,02.03.2026 10:00:00,Optional=NEIN"}));
  struct Case {
    const char* what;
    std::string name, id;
    bool published;
    std::string message;  // in the closing box (or the refusal)
    std::string logLine;  // the change log's last line afterwards
  };
  // The first case asks for the free ID 3, so only the name can be the reason for the refusal. The
  // second asks for ID 2, which is listed by now, and gets 3; its name loses the dot and the
  // exclamation mark, "Small Gun 1.2!" becoming "Small Gun 12".
  const Case cases[] = {
      {"a name that differs only in letter case", "big GUN", "3", false,
       "\"big GUN\" is used in the category \"Tools\" by ID 1 (as \"Big Gun\")", "New Mod: Big Gun [Tools]"},
      {"an ID taken meanwhile, a name the list cleans", "Small Gun 1.2!", "2", true,
       "OK, Uploaded\n\nThe mod was published as ID 3: ID 2 was taken on the server meanwhile.",
       "New Mod: Small Gun 12 [Tools]"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The prompter collects messages over both cases. Counting from here proves that one press of
    // the button shows exactly one box.
    const std::size_t informs = prompter.informs().size();
    // Goes through the handler of the button instead of PublishMod, since the wording of the box
    // is what is tested.
    PressUploadMod(ctx, host, Request(c.name, Folder("b", {{"b.txt", "b"}}), c.id));
    ASSERT_EQ(prompter.informs().size(), informs + 1);
    EXPECT_NE(prompter.informs().back().find(c.message), std::string::npos) << prompter.informs().back();
    EXPECT_EQ(ServerLines(kServerChangeLogFile).lines().back(), c.logLine);
    // 3.zip serves both cases: the refused mod must not create it, and the next one must be stored
    // under it.
    EXPECT_EQ(server.Exists("3.zip"), c.published);
  }
}

TEST_F(ModPublish, SharedFilesAreFoundAgainstOtherModsButNeverAgainstTheModItself) {
  const fs::path a = Folder("a", {{"scripts/shared.pyc", "s"}, {"scripts/a.pyc", "a"}});
  ASSERT_TRUE(Publish(Request("Mod A", a)).status.ok());
  EXPECT_EQ(LineList::FromBytes(ReadFileBytes(MultiUseHistoryPath(ctx.state.DataDir, "1"))).lines(),
            (std::vector<std::string>{"res_mods\\scripts\\a.pyc", "res_mods\\scripts\\shared.pyc"}));
  // Publishing A again finds nothing: its own history is left out.
  ASSERT_TRUE(Publish(Request("Mod A", a, "1", IdMode::Existing)).status.ok());
  // A second publish of the same files would match its own history line for line, and without the
  // exclusion both of A's files would end up in the multi-use list.
  EXPECT_EQ(LoadMultiUseList(ctx.state.DataDir), DefaultMultiUseList());

  // B shares scripts\shared.pyc (in other letter case): the name joins the
  // list, B's file list record leaves it out.
  const fs::path b = Folder("b", {{"Scripts/Shared.pyc", "s"}, {"Scripts/b.pyc", "b"}});
  const PublishReport report = Publish(Request("Mod B", b));
  ASSERT_TRUE(report.status.ok()) << report.status.error().message;
  // Only the bare file name is kept, without its folder and in the spelling of the mod being
  // published: "Shared.pyc" from B, not "shared.pyc" from A.
  EXPECT_EQ(report.multiUseAdded, std::vector<std::string>{"Shared.pyc"});
  EXPECT_EQ(LoadMultiUseList(ctx.state.DataDir),
            (std::vector<std::string>{"pallaxexample.pyc", "modexamplesetting.txt", "Shared.pyc"}));
  EXPECT_EQ(report.fileListRecord, std::vector<std::string>{"res_mods\\Scripts\\b.pyc"});
  // The comparison covers all messages of the test so far, so it also proves that neither publish
  // of A reported a shared file.
  EXPECT_EQ(prompter.informs(), std::vector<std::string>{MultiUseFoundText("Shared.pyc")});

  // A refused run keeps A's history (the record of what A's published
  // version holds).
  PublishRequest refused = Request("Mod A", a, "1", IdMode::Existing);
  // InitServer did not set up this category, which makes the run fail.
  refused.category = "Nowhere";
  ASSERT_FALSE(Publish(std::move(refused)).status.ok());
  EXPECT_TRUE(fs::exists(MultiUseHistoryPath(ctx.state.DataDir, "1")));
}

TEST_F(ModPublish, AMissingChangeLogIsAnEmptyOne) {
  // Removes the file directly from the server's directory, so the publisher meets a server without
  // one.
  fs::remove(server.path(kServerChangeLogFile));
  const PublishReport report = Publish(Request("Logged", Folder("a", {{"a.txt", "a"}})));
  ASSERT_TRUE(report.status.ok()) << report.status.error().message;
  EXPECT_EQ(server.ReadFile(kServerChangeLogFile), Lines({"", " 02.03.2026", "New Mod: Logged [Tools]"}));
  // After a success the report keeps the last step text that was reached.
  EXPECT_EQ(report.step, "Step 16 Finish");
}

TEST_F(ModPublish, TheOpenXvmBoxAloneIsPublishedAsAFlagOnlyFile) {
  PublishRequest r = Request("Xvm Mod", Folder("a", {{"a.txt", "a"}}));
  r.openXvm = true;
  ASSERT_TRUE(Publish(std::move(r)).status.ok());
  const LineList opt = ServerLines("1.opt");
  // The flag has its fixed place at index 100 even when there are no options, which is why a file
  // with a single flag still has 102 lines.
  ASSERT_EQ(opt.size(), 102u);
  EXPECT_EQ(opt[100], "OPEN_XVM");
  auto entries = platform::ArchiveEntries(server.path("1.zip"));
  ASSERT_TRUE(entries.ok());
  // The option file comes first in the archive and lies directly below Files, not in the folder of
  // the mod's ID.
  EXPECT_EQ(entries->front(), "Files\\1.opt");
}

TEST_F(ModPublish, TheProgramVersionLineChangesOnlyWhenTheAdminSaysYes) {
  const std::string before = ServerLines(kServerSettingsFile)[1];
  PublishRequest r = Request("One", Folder("a", {{"a.txt", "a"}}));
  r.settingsEdits = {{1, "Pallax 9"}, {3, "1.30"}};
  // The answer has to be queued before the publish, because the question comes up during the run.
  prompter.Answer({false});
  ASSERT_TRUE(Publish(r).status.ok());
  ASSERT_EQ(prompter.confirms().size(), 1u);
  EXPECT_EQ(ServerLines(kServerSettingsFile)[1], before);
  EXPECT_EQ(ServerLines(kServerSettingsFile)[3], "1.30");

  // The first run gave the mod ID 1. The request still carries both edits, so the version question
  // is asked again, this time with a yes.
  r.id = "1";
  r.idMode = IdMode::Existing;
  prompter.Answer({true});
  ASSERT_TRUE(Publish(r).status.ok());
  EXPECT_EQ(ServerLines(kServerSettingsFile)[1], "Pallax 9");
}

TEST_F(ModPublish, RefusalsComeBeforeAnyServerWriteAndKeepNoWorkTree) {
  const auto before = Tree(server.dir());
  // InitServer in the fixture has already uploaded files, so the test compares the numbers of
  // commands before and after instead of expecting zero.
  const auto storsBefore = ServerCommands(server, "STOR").size();
  const auto renamesBefore = ServerCommands(server, "RNTO").size();
  PublishRequest r = Request("Bad", Folder("a", {{"a.txt", "a"}}));
  // The two flags contradict each other, and this alone gets the request refused.
  r.openXvm = r.notXvmCompatible = true;
  const PublishReport report = Publish(std::move(r));
  ASSERT_FALSE(report.status.ok());
  EXPECT_EQ(report.status.error().code, kPublishRefused);
  // The flag in the report has to agree with what the server really saw, which the directory tree
  // and the command counts below confirm.
  EXPECT_FALSE(report.serverWritten);
  EXPECT_EQ(Tree(server.dir()), before);
  EXPECT_FALSE(fs::exists(ctx.state.DataDir / "Admin" / "Upload"));
  // No STOR, no rename reached the server.
  EXPECT_EQ(ServerCommands(server, "STOR").size(), storsBefore);
  EXPECT_EQ(ServerCommands(server, "RNTO").size(), renamesBefore);
}

}  // namespace
}  // namespace pallax::test
