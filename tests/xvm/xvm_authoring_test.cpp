// Composing and placing XVM option records, and the picture names the
// server's folder may take.
#include "xvm/xvm_authoring.h"

#include <gtest/gtest.h>

namespace pallax {
namespace {

XvmOptionForm Filled(const std::string& name) {
  XvmOptionForm form;
  form.kindChosen = true;
  form.name = name;
  form.file = "login.xc";
  form.search = "    \"saveLastServer\":";
  form.labels[0] = "on";
  form.replacements[0] = "    \"saveLastServer\": true,";
  form.labels[1] = "off";
  form.replacements[1] = "    \"saveLastServer\": false,";
  return form;
}

// Records whose label and replacement lines are numbered, so each line is unique.
LineList Records(const std::vector<std::string>& names) {
  LineList lines;
  for (const auto& name : names) {
    lines.Add(name);
    // The name takes offset 0, so the loop adds offsets 1 to 33 and the next name lands on a
    // multiple of 34.
    for (int offset = 1; offset < kXvmRecordLines; ++offset) lines.Add(name + " line " + std::to_string(offset));
  }
  return lines;
}

// Rows that break two fields at once pin the order: the kind is reported before the file, and the
// text to edit before the name.
TEST(XvmOptionFormTest, ChecksRunInOrderWithTheirMessages) {
  struct Case {
    const char* what;
    void (*change)(XvmOptionForm&);
    const char* message;  // nullptr: accepted
  };
  const Case cases[] = {
      {"complete", [](XvmOptionForm&) {}, nullptr},
      {"no kind", [](XvmOptionForm& f) { f.kindChosen = false; }, kXvmMissingKind},
      {"no kind and no file: the kind first",
       [](XvmOptionForm& f) {
         f.kindChosen = false;
         f.file.clear();
       },
       kXvmMissingKind},
      {"no file", [](XvmOptionForm& f) { f.file.clear(); }, kXvmMissingFile},
      {"no text to edit, no name: the text first",
       [](XvmOptionForm& f) {
         f.search.clear();
         f.name.clear();
       },
       kXvmMissingSearch},
      {"no name", [](XvmOptionForm& f) { f.name.clear(); }, kXvmMissingName},
      {"no config set", [](XvmOptionForm& f) { f.configSet.clear(); }, kXvmMissingConfig},
      {"replacement 7 equals the text to edit, label 7 empty", [](XvmOptionForm& f) { f.replacements[6] = f.search; },
       kXvmSameReplacement},
      {"replacement 10 equals the text to edit", [](XvmOptionForm& f) { f.replacements[9] = f.search; },
       kXvmSameReplacement},
      {"a replacement differing only in case is fine",
       [](XvmOptionForm& f) { f.replacements[2] = "    \"SAVELASTSERVER\":"; }, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XvmOptionForm form = Filled("Save last server");
    c.change(form);
    const auto problem = CheckXvmOptionForm(form);
    if (c.message == nullptr) {
      // The dereference after << runs just when the expectation fails, which is when problem holds
      // a text.
      EXPECT_FALSE(problem.has_value()) << *problem;
    } else {
      EXPECT_EQ(problem, std::optional<std::string>(c.message));
    }
  }
}

TEST(XvmOptionRecordsTest, NewRecordIs34LinesEndingWithTheReserveLines) {
  XvmOptionForm form = Filled("Save last server");
  form.secondSearch = "not written for a new option";
  const auto record = NewXvmRecordLines(form, "a.jpg", "");
  ASSERT_EQ(record.size(), 34u);
  EXPECT_EQ(record[0], "Save last server");
  EXPECT_EQ(record[1], "Radiogroup");
  EXPECT_EQ(record[2], "login.xc");
  EXPECT_EQ(record[3], form.search);
  EXPECT_EQ(record[4], "on");
  EXPECT_EQ(record[5], "    \"saveLastServer\": true,");
  EXPECT_EQ(record[7], "    \"saveLastServer\": false,");
  EXPECT_EQ(record[24], "default");
  EXPECT_EQ(record[25], "a.jpg");
  EXPECT_EQ(record[26], "");
  const std::vector<std::string> reserve(record.begin() + 27, record.end());
  EXPECT_EQ(reserve, (std::vector<std::string>{"RESERVE 4", "RESERVE 5", "RESERVE 6", "RESERVE 7", "RESERVE 8",
                                               "RESERVE 9", "RESERVE 10"}));
}

TEST(XvmOptionRecordsTest, RecordsAreFoundByTheirNameLinesOnly) {
  // Record B's label line equals the name "A": the record to edit is still the real A.
  LineList lines = Records({"A", "B", "C"});
  lines[34 + 4] = "A";
  EXPECT_EQ(FindXvmOption(lines, "A"), std::optional<std::size_t>(0));
  EXPECT_EQ(FindXvmOption(lines, "C"), std::optional<std::size_t>(68));
  EXPECT_EQ(FindXvmOption(lines, "A line 3"), std::nullopt);
  // Two options of one name: the later one.
  LineList twice = Records({"Same", "Other", "Same"});
  EXPECT_EQ(FindXvmOption(twice, "Same"), std::optional<std::size_t>(68));
  // 100 lines hold two whole records; the rest is no option.
  LineList hundred = Records({"One", "Two", "Three"});
  hundred.lines().resize(100);
  EXPECT_EQ(XvmOptionNames(hundred), (std::vector<std::string>{"One", "Two"}));
  EXPECT_EQ(FindXvmOption(hundred, "Three"), std::nullopt);
  EXPECT_EQ(XvmOptionStart(hundred, 1), std::optional<std::size_t>(34));
  EXPECT_EQ(XvmOptionStart(hundred, 2), std::nullopt);
}

TEST(XvmOptionRecordsTest, OverwriteChangesOnlyItsRecordAndKeepsTheLastFourLines) {
  const LineList before = Records({"A", "B", "C"});
  LineList lines = before;
  XvmOptionForm form = Filled("B renamed");
  form.secondSearch = "second";
  form.secondReplacement1 = "second 1";
  form.secondReplacement2 = "second 2";
  ASSERT_TRUE(OverwriteXvmOption(lines, 34, form, "", "p2.jpg").ok());
  ASSERT_EQ(lines.size(), before.size());
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i >= 34 && i < 64) continue;
    EXPECT_EQ(lines[i], before[i]) << "line " << i;
  }
  EXPECT_EQ(lines[34], "B renamed");
  EXPECT_EQ(lines[35], "Radiogroup");
  EXPECT_EQ(lines[34 + 25], "");
  EXPECT_EQ(lines[34 + 26], "p2.jpg");
  EXPECT_EQ(lines[34 + 27], "second");
  EXPECT_EQ(lines[34 + 29], "second 2");
  // Writer and reader have to agree on the line offsets; moving a field in one of them breaks this
  // round trip.
  EXPECT_EQ(XvmOptionFormAt(lines, 34), form);
}

TEST(XvmOptionRecordsTest, OverwriteAndDeleteRefuseWhatIsNoWholeRecord) {
  const LineList before = Records({"A", "B"});
  struct Case {
    const char* what;
    std::size_t first;
    std::size_t size;
  };
  const Case cases[] = {
      {"a label line", 4, 68},
      {"the line after the last record", 68, 68},
      {"far past the end", 340, 68},
      {"a partial record at the end", 68, 90},
      {"one line short of a record", 34, 67},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LineList lines = Records({"A", "B", "C"});
    lines.lines().resize(c.size);
    const LineList kept = lines;
    EXPECT_EQ(OverwriteXvmOption(lines, c.first, Filled("X"), "", "").error().code, kXvmRecordOutOfRange);
    EXPECT_EQ(DeleteXvmOption(lines, c.first).error().code, kXvmRecordOutOfRange);
    EXPECT_EQ(lines, kept);
  }
  LineList lines = before;
  ASSERT_TRUE(DeleteXvmOption(lines, 0).ok());
  EXPECT_EQ(lines, Records({"B"}));
}

// The table pins these rules: the ending is .jpg in either letter case, number-number names such
// as 7-15.jpg are refused, and so are separators, a drive colon and a tab. 12-x.jpg and
// 1-0.jpg.jpg pass because the part before the final .jpg is more than two numbers and a dash.
TEST(XvmPictureNameTest, OnlyJpegNamesThatReplaceNothingOfTheProgram) {
  struct Case {
    const char* name;
    bool accepted;
  };
  const Case cases[] = {
      {"minimap.jpg", true},
      {"Mini Map 2.JPG", true},
      {"1-0.jpg.jpg", true},
      {"12-x.jpg", true},
      {"Modlist_Server.txt", false},
      {"Setting_Server.txt", false},
      {"xvmsettings3.txt", false},
      {"startmessage.jpg", false},
      {"StartMessage.JPG", false},
      {"12-0.jpg", false},
      {"12-2.JPG", false},
      {"7-15.jpg", false},
      {"12.zip", false},
      {"12.inf", false},
      {"picture.png", false},
      {".jpg", false},
      {"..\\evil.jpg", false},
      {"sub/evil.jpg", false},
      {"C:evil.jpg", false},
      {"tab\tname.jpg", false},
      {"", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(!CheckXvmPictureName(c.name).has_value(), c.accepted);
  }
}

}  // namespace
}  // namespace pallax
