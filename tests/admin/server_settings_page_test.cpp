// "SERVER Settings": the checks of a value, and "Save" against a real FTP
// server on which another admin works at the same time.
#include "admin/server_settings_page.h"

#include "admin/mod_settings_file.h"
#include "admin_test_env.h"
#include "remote/server_files.h"

namespace pallax::test {
namespace {

// 18 lines; the even ones carry bytes a re-encoding would change (Windows-1252
// letters, a trailing blank, a tab).
std::vector<std::string> SettingsLines(const std::string& gameVersion, const std::string& idCount,
                                       const std::string& statusText) {
  // Counted from 0, headings sit at the even indices and each value follows its heading:
  // gameVersion is index 3, idCount 5 and statusText 11.
  return {"Pallax Version (Main.Caption) \xe9t\xe9 ",
          "Pallax - 2.1.7 b",
          "\tGame version",
          gameVersion,
          "ID count \xa7",
          idCount,
          "Columns",
          "3",
          "Donation",
          "http://127.0.0.1/donate",
          "Status bar \xfc",
          statusText,
          "Status link",
          "",
          "Chat entry",
          "open Chat",
          "Chat page ",
          "http://127.0.0.1:1/Chat.htm"};
}

TEST(ServerSettingCheck, RefusesWhatWouldBreakClientsOrTheFile) {
  struct Case {
    std::size_t line;
    std::string value;
    bool accepted;
  };
  const Case cases[] = {
      {7, "", false},
      {7, "0", false},
      {7, "11", false},
      {7, "01", false},
      {7, " 3", false},
      {7, "three", false},
      {7, "1", true},
      {7, "10", true},
      {7, "5", true},
      {5, "", false},
      {5, "-1", false},
      {5, "1e3", false},
      {5, "0", true},
      {5, "4711", true},
      {2, "x", false},
      {0, "x", false},
      {18, "x", false},
      {19, "x", false},
      {9, "a\r\nb", false},
      {11, "a\tb", false},
      {11, "", true},
      {15, "", true},
      {1, "Pallax - 2.1.7 b", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("line " + std::to_string(c.line) + " value '" + c.value + "'");
    const auto problem = CheckServerSetting(c.line, c.value);
    EXPECT_EQ(!problem.has_value(), c.accepted) << problem.value_or("");
  }
  // The ID count only ever grows; a text that is not a number loses.
  EXPECT_EQ(LargerIdCount("15", "12"), "15");
  EXPECT_EQ(LargerIdCount("15", "20"), "20");
  EXPECT_EQ(LargerIdCount("", "3"), "3");
  EXPECT_EQ(LargerIdCount("9", "x"), "9");
  // Compared as numbers: as text, "99" would sort after "100" and win.
  EXPECT_EQ(LargerIdCount("100", "99"), "100");
}

// SetUp gives the window and the shared state the same start-up copy. Tests edit a copy of loaded,
// and rewrite the server file to play the other admin. A save is given both the edited and the
// loaded values, so it can tell which fields this admin changed.
class ServerSettingsSaveTest : public AdminTest {
 protected:
  void SetUp() override {
    server.WriteFile(kServerSettingsFile, Lines(SettingsLines("1.0.0", "12", "Welcome")));
    // What this admin's window was filled with at start-up.
    LineList atStart;
    ASSERT_TRUE(atStart.Load(server.path(kServerSettingsFile)).ok());
    ctx.state.ServerSettings = atStart;
    loaded = ServerSettingValuesOf(atStart);
  }
  ServerSettingValues loaded;
};

TEST_F(ServerSettingsSaveTest, AfterAnotherWriterRaisedTheIdCountTheMaximumAndTheEvenLinesStay) {
  // Meanwhile another admin published mods: ID count 15 and a new game version.
  server.WriteFile(kServerSettingsFile, Lines(SettingsLines("1.1.0", "15", "Welcome")));

  struct Case {
    std::string windowIdCount;
    std::string expectedIdCount;
  };
  // The window still shows the start-up's 12, or its own uploads raised it to 20.
  for (const Case& c : {Case{"12", "15"}, Case{"20", "20"}}) {
    SCOPED_TRACE("window ID count " + c.windowIdCount);
    // A fresh host, so that the events and shown settings checked below come from this round only.
    // The prompter and the server file carry over.
    host = RecordingAdminHost();
    ServerSettingValues current = loaded;
    current[11] = "Server moved: see the link";
    // In the first round the window's 12 meets 15 on the server, and 15 stays. The second round
    // starts from that saved file, and 20 beats 15.
    current[kIdCountLine] = c.windowIdCount;
    PressSaveServerSettings(ctx, host, current, loaded);

    EXPECT_EQ(server.ReadFile(kServerSettingsFile),
              Lines(SettingsLines("1.1.0", c.expectedIdCount, "Server moved: see the link")));
    EXPECT_EQ(prompter.informs().back(), "OK");
    EXPECT_TRUE(prompter.errors().empty());
    ASSERT_TRUE(host.shownSettings.has_value());
    EXPECT_EQ(host.shownSettings->at(kIdCountLine), c.expectedIdCount);
    // The window still held 1.0.0. After the save, both it and the shared state must show the
    // version the other admin wrote.
    EXPECT_EQ(host.shownSettings->at(3), "1.1.0");
    EXPECT_EQ(ctx.state.ServerSettings[3], "1.1.0");
    EXPECT_EQ(host.events, (std::vector<std::string>{"window:off", "window:on", "finished"}));
    // The local copy must match the server's file byte for byte, including the odd bytes in the
    // headings.
    EXPECT_EQ(ReadFileBytes(ctx.state.DataDir / kServerSettingsFile), server.ReadFile(kServerSettingsFile));
  }
  // APPE is the FTP command for appending; a save has to replace the file, not add to its end.
  EXPECT_TRUE(ServerCommands(server, "APPE").empty());
}

TEST_F(ServerSettingsSaveTest, FieldsThisAdminDidNotChangeAreNotWritten) {
  // Another admin changed the status text; this one changes only the donation link.
  server.WriteFile(kServerSettingsFile, Lines(SettingsLines("1.0.0", "12", "Other admin's text")));
  // The window's status text is still "Welcome", the same as in loaded. It therefore counts as
  // unchanged and must not overwrite the other admin's text; only index 9 differs.
  ServerSettingValues current = loaded;
  current[9] = "http://127.0.0.1/new-donate";
  PressSaveServerSettings(ctx, host, current, loaded);
  LineList now;
  ASSERT_TRUE(now.Load(server.path(kServerSettingsFile)).ok());
  EXPECT_EQ(now[11], "Other admin's text");
  EXPECT_EQ(now[9], "http://127.0.0.1/new-donate");
}

TEST_F(ServerSettingsSaveTest, RefusedValuesAndShortFilesLeaveTheServerFileAsItWas) {
  const std::string before = server.ReadFile(kServerSettingsFile);
  // No column choice: an empty line 7 would stop every client's start-up.
  ServerSettingValues current = loaded;
  current[kColumnCountLine] = "";
  PressSaveServerSettings(ctx, host, current, loaded);
  ASSERT_EQ(prompter.informs().size(), 1u);
  EXPECT_NE(prompter.informs()[0].find("1 to 10"), std::string::npos) << prompter.informs()[0];
  EXPECT_EQ(host.events, std::vector<std::string>{"finished"});  // no worker, no disabled window
  EXPECT_EQ(server.ReadFile(kServerSettingsFile), before);

  // A file of 12 lines cannot take the values: an error box, nothing uploaded.
  auto shortFile = SettingsLines("1.0.0", "12", "x");
  // Indices 0 to 11 remain, so the status text edited below does exist in the file. The save is
  // refused for the line count, not for a missing target line.
  shortFile.resize(12);
  server.WriteFile(kServerSettingsFile, Lines(shortFile));
  current = loaded;
  current[11] = "new";
  PressSaveServerSettings(ctx, host, current, loaded);
  ASSERT_EQ(prompter.errors().size(), 1u);
  EXPECT_NE(prompter.errors()[0].find("has 12 lines"), std::string::npos) << prompter.errors()[0];
  EXPECT_EQ(server.ReadFile(kServerSettingsFile), Lines(shortFile));
  // Covers both presses: neither the refused value nor the short file led to an upload.
  EXPECT_TRUE(ServerCommands(server, "STOR").empty());
  EXPECT_TRUE(ui.Has("line:ERROR: Save Setting_Server.txt: " + prompter.errors()[0]));
}

TEST_F(ServerSettingsSaveTest, AServerThatCannotBeReachedIsReportedByTheConnectionAndNothingElse) {
  server.Stop();
  ServerSettingValues current = loaded;
  current[11] = "new";
  PressSaveServerSettings(ctx, host, current, loaded);
  EXPECT_TRUE(prompter.informs().empty());  // no "OK"
  EXPECT_TRUE(ui.Has("log:shown"));
  bool connectionLine = false;
  // rfind with position 0 tests whether the event starts with the prefix; the error text after it
  // is left open.
  for (const auto& e : ui.events()) connectionLine = connectionLine || e.rfind("line:Connection Error: ", 0) == 0;
  EXPECT_TRUE(connectionLine);
  EXPECT_EQ(host.events.back(), "finished");
  // Even when the connection fails, the window must be enabled again before the end is reported,
  // or the admin would be left with a dead window.
  EXPECT_EQ(host.events[host.events.size() - 2], "window:on");
}

TEST(NewServerSettingsTest, EighteenLinesWithHeadingsAndPresets) {
  const LineList lines = NewServerSettings("Pallax - 2.1.7 b", "http://127.0.0.1:8642/Chat.htm", 2);
  ASSERT_EQ(lines.size(), kServerSettingsLineCount);
  EXPECT_EQ(lines[1], "Pallax - 2.1.7 b");
  EXPECT_EQ(lines[3], "0.9.20.0");
  EXPECT_EQ(lines[5], "0");
  EXPECT_EQ(lines[7], "2");
  EXPECT_EQ(lines[15], "open Chat");
  EXPECT_EQ(lines[17], "http://127.0.0.1:8642/Chat.htm");
  for (const auto& entry : kServerSettingLines) {
    // Walks the value lines: each preset must pass the check applied to typed values, so that a
    // new server's settings can be saved unchanged. The heading belongs to the line just before.
    EXPECT_FALSE(CheckServerSetting(entry.line, lines[entry.line]).has_value()) << entry.line;
    EXPECT_FALSE(lines[entry.line - 1].empty()) << "heading of line " << entry.line;
  }
}

class ModSettingsTest : public AdminTest {};

TEST_F(ModSettingsTest, UploadCancelAndDeleteEachEndWithAFreshStatus) {
  // The length is given because the data starts with a zero byte, which would otherwise end the
  // string at once. The 13 bytes are the two leading ones, "settings", CR, LF and 0xFF.
  WriteFileBytes(tmp / "chosen" / "modsettings.dat", std::string("\x00\x01settings\r\n\xff", 13));
  host.chosenFile = tmp / "chosen" / "modsettings.dat";
  PressUploadModSettings(ctx, host, tmp / "game");
  EXPECT_EQ(server.ReadFile(kModSettingsFile), ReadFileBytes(tmp / "chosen" / "modsettings.dat"));
  ASSERT_EQ(host.statusLines.size(), 1u);
  EXPECT_EQ(host.statusLines[0].rfind("STATUS: modsetting.dat exists on Server - ", 0), 0u) << host.statusLines[0];
  ASSERT_EQ(host.dialogFolders.size(), 1u);
  EXPECT_EQ(host.dialogFolders[0].filename(), "Wargaming.net");

  host.chosenFile.reset();  // the dialog is cancelled: only the status
  PressUploadModSettings(ctx, host, tmp / "game");
  EXPECT_EQ(host.statusLines.size(), 2u);
  // Still the one STOR of the first upload; the cancelled dialog sent nothing.
  EXPECT_EQ(ServerCommands(server, "STOR").size(), 1u);

  PressDeleteModSettings(ctx, host);
  EXPECT_FALSE(server.Exists(kModSettingsFile));
  EXPECT_EQ(host.statusLines.back().rfind("STATUS: modsetting.dat NOT FOUND ! - ", 0), 0u) << host.statusLines.back();

  // Deleting what is not there is an error, and the status still follows.
  PressDeleteModSettings(ctx, host);
  EXPECT_EQ(prompter.errors().size(), 1u);
  // One status each for the upload, the cancelled dialog, the delete and the failed delete.
  EXPECT_EQ(host.statusLines.size(), 4u);
}

}  // namespace
}  // namespace pallax::test
