// "XVM Options" against a real FTP server: loading, applying, uploading the
// option files, the pictures and the category list.
#include "admin/xvm_option_authoring.h"

#include "admin_test_env.h"
#include "remote/server_files.h"
#include "xvm/xvm_options.h"

namespace pallax::test {
namespace {

// Follows an XVM option from the server to the admin's working copy and back. Load() fetches a
// category's file, PlanXvmApply works out the new lines and the picture transfers without touching
// the server, and the test copies the planned lines into the working file before
// UploadXvmOptionFile sends it. Pictures go separately through TransferXvmPictures, and the
// category list has its own load and save. Records() makes option files of fixed-length records
// whose first line is the name, so an option's position is its number times the record length.
LineList Records(const std::vector<std::string>& names) {
  LineList lines;
  for (const auto& name : names) {
    lines.Add(name);
    for (int offset = 1; offset < kXvmRecordLines; ++offset) lines.Add(name + " line " + std::to_string(offset));
  }
  return lines;
}

// The smallest form the tests use that PlanXvmApply accepts; a test changes one field or adds
// pictures to it. An empty name gives the refused case.
XvmOptionForm Filled(const std::string& name) {
  XvmOptionForm form;
  form.kindChosen = true;
  form.name = name;
  form.file = "login.xc";
  form.search = "    \"saveLastServer\":";
  form.labels[0] = "on";
  form.replacements[0] = "    \"saveLastServer\": true,";
  return form;
}

class XvmAuthoringTest : public AdminTest {
 protected:
  void SetUp() override { ASSERT_TRUE(ctx.mainConn.Connect().ok()); }

  // A failed load is recorded but yields an empty working file, as a function that returns a value
  // cannot use ASSERT.
  XvmWorkingFile Load(int category) {
    auto file = LoadXvmOptionFile(ctx, category);
    EXPECT_TRUE(file.ok()) << file.error().message;
    return file.ok() ? *file : XvmWorkingFile{};
  }
};

TEST_F(XvmAuthoringTest, NewOptionAddsExactly34LinesEndingWithTheReserveLines) {
  const std::string before = Records({"A", "B"}).Text();
  server.WriteFile("xvmsettings2.txt", before);
  XvmWorkingFile file = Load(2);
  ASSERT_TRUE(file.onServer);
  EXPECT_EQ(XvmOptionNames(file.lines), (std::vector<std::string>{"A", "B"}));
  // Loading also leaves an exact local copy in the Admin folder; the upload must bring that copy
  // up to date, which is checked at the end.
  EXPECT_EQ(ReadFileBytes(ctx.state.DataDir / "Admin" / "tempxvm2.txt"), before);

  // std::nullopt adds a new record at the end; an index, as in the overwrite test, replaces the
  // record that starts there.
  auto plan = PlanXvmApply(file.lines, std::nullopt, Filled("New"), {});
  ASSERT_TRUE(plan.ok()) << plan.error().message;
  EXPECT_TRUE(plan->added);
  file.lines = plan->lines;
  auto uploaded = UploadXvmOptionFile(ctx, file);
  ASSERT_TRUE(uploaded.ok()) << uploaded.error().message;

  const std::string after = server.ReadFile("xvmsettings2.txt");
  // The old file must be an unchanged prefix of the new one, so what follows is exactly the added
  // record.
  ASSERT_EQ(after.substr(0, before.size()), before);
  LineList added = LineList::FromBytes(after.substr(before.size()));
  ASSERT_EQ(added.size(), 34u);
  EXPECT_EQ(added[0], "New");
  EXPECT_EQ(added[33], "RESERVE 10");
  // The number in a reserve text is its index less 23: index 27 gives 4 and index 33 gives 10.
  EXPECT_EQ(added[27], "RESERVE 4");
  EXPECT_EQ(ReadFileBytes(ctx.state.DataDir / "Admin" / "tempxvm2.txt"), after);
  // Users read the new option as any other.
  EXPECT_EQ(XvmOptionRecord(LineList::FromBytes(after), 3).Name(), "New");
}

TEST_F(XvmAuthoringTest, OverwriteKeepsTheOtherRecordsByteForByte) {
  // A label line of option B reads "C", and B's record ends without reserve texts.
  LineList lines = Records({"A", "B", "C"});
  lines[34 + 6] = "C";
  lines[34 + 33] = "B's own last line";
  const std::string before = lines.Text();
  server.WriteFile("xvmsettings.txt", before);
  // Category 1 uses the file name without a number; the others carry theirs, as in
  // xvmsettings2.txt.
  XvmWorkingFile file = Load(1);

  // Only name lines may match. A search through all lines would stop at index 40, the label of B
  // that was set to "C"; the records start at 0, 34 and 68, so C is found at 68.
  const auto first = FindXvmOption(file.lines, "C");
  ASSERT_EQ(first, std::optional<std::size_t>(68));
  auto plan = PlanXvmApply(file.lines, first, Filled("C edited"), {});
  ASSERT_TRUE(plan.ok());
  EXPECT_FALSE(plan->added);
  file.lines = plan->lines;
  ASSERT_TRUE(UploadXvmOptionFile(ctx, file).ok());

  const std::string after = server.ReadFile("xvmsettings.txt");
  // Turns the line index 68 into a byte offset by measuring the text of the 68 lines before it.
  // Everything up to there must come back unchanged.
  const std::size_t recordC = LineList(std::vector<std::string>(lines.begin(), lines.begin() + 68)).Text().size();
  EXPECT_EQ(after.substr(0, recordC), before.substr(0, recordC));
  const LineList now = LineList::FromBytes(after);
  ASSERT_EQ(now.size(), 102u);
  EXPECT_EQ(now[68], "C edited");
  EXPECT_EQ(now[68 + 30], "C line 30");  // the last four lines stay
  EXPECT_EQ(now[68 + 33], "C line 33");
}

TEST_F(XvmAuthoringTest, RefusedApplyWritesNothing) {
  struct Case {
    const char* what;
    XvmOptionForm form;
    std::array<XvmPictureChoice, 2> pictures;
    const char* message;
  };
  XvmOptionForm noName = Filled("");
  XvmOptionForm same = Filled("Same");
  // Index 6 is the seventh replacement, as the replacements count from 0.
  same.replacements[6] = same.search;
  const fs::path local = tmp / "pictures";
  fs::create_directories(local);
  const Case cases[] = {
      {"no name", noName, {}, kXvmMissingName},
      {"replacement 7 equals the text to edit", same, {}, kXvmSameReplacement},
      {"a picture named as the mod list",
       Filled("P"),
       {XvmPictureChoice{local / "Modlist_Server.txt", XvmPictureMark::Upload}, {}},
       "Modlist_Server.txt"},
      {"a picture named as a mod picture", Filled("P"),
       std::array<XvmPictureChoice, 2>{XvmPictureChoice{},
                                       XvmPictureChoice{local / "12-0.jpg", XvmPictureMark::Upload}},
       "12-0.jpg"},
      {"a picture to delete named as the start message picture",
       Filled("P"),
       {XvmPictureChoice{local / "startmessage.jpg", XvmPictureMark::Delete}, {}},
       "startmessage.jpg"},
  };
  server.WriteFile("xvmsettings.txt", Records({"A"}).Text());
  // These files exist on the server so that a wrong upload or delete under their names would show
  // in the tree comparison at the end.
  server.WriteFile("Modlist_Server.txt", Lines({"Tool,12,Tools,01.01.2026 10:00:00,Optional=NEIN"}));
  server.WriteFile("12-0.jpg", "mod picture");
  server.WriteFile("startmessage.jpg", "start picture");
  // The local pictures exist too, so a refusal cannot come from a missing file.
  for (const char* name : {"Modlist_Server.txt", "12-0.jpg", "startmessage.jpg"}) WriteFileBytes(local / name, "x");
  const auto serverBefore = Tree(server.dir());
  XvmWorkingFile file = Load(1);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto plan = PlanXvmApply(file.lines, std::nullopt, c.form, c.pictures);
    ASSERT_FALSE(plan.ok());
    EXPECT_NE(plan.error().message.find(c.message), std::string::npos) << plan.error().message;
  }
  EXPECT_EQ(Tree(server.dir()), serverBefore);
}

TEST_F(XvmAuthoringTest, PicturesAreUploadedAndDeletedUnderTheirNames) {
  const fs::path local = tmp / "pictures";
  fs::create_directories(local);
  WriteFileBytes(local / "minimap.jpg", "new picture bytes");
  // Differs from the server's old.jpg. A picture marked for deletion is removed from the server,
  // and its local bytes are not sent.
  WriteFileBytes(local / "old.jpg", "never uploaded");
  server.WriteFile("old.jpg", "old picture");
  auto plan = PlanXvmApply({}, std::nullopt, Filled("P"),
                           {XvmPictureChoice{local / "old.jpg", XvmPictureMark::Delete},
                            XvmPictureChoice{local / "minimap.jpg", XvmPictureMark::Upload}});
  ASSERT_TRUE(plan.ok()) << plan.error().message;
  EXPECT_EQ(plan->lines[25], "");  // picture 1 was removed
  EXPECT_EQ(plan->lines[26], "minimap.jpg");
  // The result lists the failed transfers, so empty means that both went through.
  EXPECT_TRUE(TransferXvmPictures(ctx, plan->pictures).empty());
  EXPECT_EQ(server.ReadFile("minimap.jpg"), "new picture bytes");
  EXPECT_FALSE(server.Exists("old.jpg"));
}

TEST_F(XvmAuthoringTest, PictureFailuresAreReported) {
  const fs::path local = tmp / "pictures";
  fs::create_directories(local);
  // The local picture vanished after it was chosen: its upload fails.
  auto plan =
      PlanXvmApply({}, std::nullopt, Filled("P"), {XvmPictureChoice{local / "gone.jpg", XvmPictureMark::Upload}, {}});
  // Planning succeeds although gone.jpg is not on the disk; the missing file is only noticed by
  // the transfer.
  ASSERT_TRUE(plan.ok());
  const auto failures = TransferXvmPictures(ctx, plan->pictures);
  ASSERT_EQ(failures.size(), 1u);
  EXPECT_NE(failures[0].find("gone.jpg"), std::string::npos);
  EXPECT_FALSE(server.Exists("gone.jpg"));
}

TEST_F(XvmAuthoringTest, UploadRefusesWhenAnotherAdminChangedTheFile) {
  server.WriteFile("xvmsettings3.txt", Records({"A"}).Text());
  XvmWorkingFile file = Load(3);
  server.WriteFile("xvmsettings3.txt", Records({"A", "Other admin"}).Text());
  // Both admins started from the file with A alone. Uploading these lines would drop the "Other
  // admin" record, so the upload must fail and leave the server's version in place.
  file.lines = Records({"A", "Mine"});
  auto uploaded = UploadXvmOptionFile(ctx, file);
  ASSERT_FALSE(uploaded.ok());
  EXPECT_EQ(uploaded.error().code, kXvmFileChanged);
  EXPECT_EQ(server.ReadFile("xvmsettings3.txt"), Records({"A", "Other admin"}).Text());
}

TEST_F(XvmAuthoringTest, MissingFileLoadsEmptyAndIsCreatedByTheUpload) {
  // Stands for a copy left by an earlier load. The server has no file for category 4, so loading
  // must delete this copy rather than leave it to pass for the server's.
  WriteFileBytes(ctx.state.DataDir / "Admin" / "tempxvm4.txt", "stale");
  XvmWorkingFile file = Load(4);
  EXPECT_FALSE(file.onServer);
  EXPECT_TRUE(file.lines.empty());
  EXPECT_FALSE(fs::exists(ctx.state.DataDir / "Admin" / "tempxvm4.txt"));
  file.lines = Records({"First"});
  ASSERT_TRUE(UploadXvmOptionFile(ctx, file).ok());
  EXPECT_EQ(XvmOptionNames(LineList::FromBytes(server.ReadFile("xvmsettings4.txt"))),
            std::vector<std::string>{"First"});
}

TEST_F(XvmAuthoringTest, LettersOutsideWindows1252AreUploadedAsUtf8WithMark) {
  XvmWorkingFile file = Load(5);
  auto plan = PlanXvmApply(file.lines, std::nullopt,
                           Filled("\xd0\x9c\xd0\xb8\xd0\xbd\xd0\xb8\xd0\xba\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0"), {});
  ASSERT_TRUE(plan.ok());
  file.lines = plan->lines;
  ASSERT_TRUE(UploadXvmOptionFile(ctx, file).ok());
  const std::string bytes = server.ReadFile("xvmsettings5.txt");
  EXPECT_EQ(bytes.substr(0, 3), "\xEF\xBB\xBF");
  // A letter lost in a conversion to the code page would show up as '?'; the rest of the record
  // holds none.
  EXPECT_EQ(bytes.find('?'), std::string::npos);
  // As the settings window reads it.
  LineList read;
  WriteFileBytes(tmp / "read.txt", bytes);
  ASSERT_TRUE(LoadXvmOptionText(tmp / "read.txt", read).ok());
  EXPECT_EQ(XvmOptionRecord(read, 1).Name(),
            "\xd0\x9c\xd0\xb8\xd0\xbd\xd0\xb8\xd0\xba\xd0\xb0\xd1\x80\xd1\x82\xd0\xb0");
}

TEST_F(XvmAuthoringTest, CategoryListOfTwoLinesIsSavedAsEightLines) {
  auto none = LoadXvmCategoryList(ctx);
  ASSERT_TRUE(none.ok());
  // A missing list is not an error: the result is ok but holds no list.
  EXPECT_FALSE(none->has_value());
  auto saved = SaveXvmCategoryList(ctx, {"Battle", "Hangar"}, TextEncoding::Ansi1252);
  ASSERT_TRUE(saved.ok()) << saved.error().message;
  // Two names are padded with empty lines up to eight.
  EXPECT_EQ(server.ReadFile("xvmcat.txt"), Lines({"Battle", "Hangar", "", "", "", "", "", ""}));
  auto loaded = LoadXvmCategoryList(ctx);
  ASSERT_TRUE(loaded.ok() && loaded->has_value());
  EXPECT_EQ((*loaded)->size(), 8u);
  // Saved back in the encoding it was read in: no byte order mark appears.
  ASSERT_TRUE(SaveXvmCategoryList(ctx, {"Battle", "Hangar"}, (*loaded)->encoding()).ok());
  EXPECT_EQ(server.ReadFile("xvmcat.txt"), Lines({"Battle", "Hangar", "", "", "", "", "", ""}));
  // Six lines or more stay as they are.
  ASSERT_TRUE(SaveXvmCategoryList(ctx, {"1", "2", "3", "4", "5", "6", "7"}, TextEncoding::Ansi1252).ok());
  EXPECT_EQ(server.ReadFile("xvmcat.txt"), Lines({"1", "2", "3", "4", "5", "6", "7"}));
}

TEST_F(XvmAuthoringTest, DeleteAllRemovesEveryOptionFileAndKeepsTheCategories) {
  server.WriteFile("xvmcat.txt", Lines({"Battle"}));
  server.WriteFile("xvmsettings.txt", Records({"A"}).Text());
  // Only categories 1 and 6 have a file. The other numbers are absent, and that must not make the
  // deletion fail.
  server.WriteFile("xvmsettings6.txt", Records({"F"}).Text());
  ASSERT_TRUE(DeleteAllXvmOptionFiles(ctx).ok());
  for (int n = 1; n <= kXvmCategoryCount; ++n) EXPECT_FALSE(server.Exists(XvmOptionFileName(n))) << n;
  EXPECT_TRUE(server.Exists("xvmcat.txt"));
}

}  // namespace
}  // namespace pallax::test
