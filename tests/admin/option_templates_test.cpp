// The option templates the editor writes and the change log's day headers.
#include <gtest/gtest.h>

#include "admin/option_templates.h"
#include "admin/server_change_log.h"
#include "install/mod_options.h"
#include "support/file_tree.h"
#include "support/temp_dir.h"

namespace pallax::test {
namespace {

// Two real choices and four unused ones that keep a preset name, "Option3" to "Option6", with an
// empty value. Reading the block back must give only "yes" and "no".
OptionBlock Block(const std::string& question) {
  OptionBlock b{question, "2", {}};
  b.choices[0] = {"yes", "on"};
  b.choices[1] = {"no", "off"};
  for (int j = 2; j < 6; ++j) b.choices[j] = {"Option" + std::to_string(j + 1), ""};
  return b;
}

TEST(OptionTemplates, BlocksStayBeforeTheFlagLineAndTheFlagSurvivesASave) {
  std::vector<std::string> text;
  for (int i = 0; i < 2; ++i) {
    auto next = AppendOptionBlock(text, "res_mods\\x.json", Block("Q" + std::to_string(i + 1)));
    ASSERT_TRUE(next.ok());
    text = *next;
  }
  auto saved = LineOptionTemplateOfText(text, kXvmFlagNotCompatible);
  ASSERT_TRUE(saved.ok());
  // Two layers: the outer result tells whether the text is valid, the inner optional whether there
  // is a template at all.
  ASSERT_TRUE(saved->has_value());
  const LineList& opt = **saved;
  EXPECT_EQ(opt.size(), 29u + 102u);
  EXPECT_EQ(opt[100], kXvmFlagNotCompatible);
  // What the install side reads back.
  LineOptionFile file{opt};
  EXPECT_EQ(file.ConfigPath(), "res_mods\\x.json");
  EXPECT_EQ(file.Caption(1), "Q2");
  EXPECT_EQ(file.Choices(1), (std::vector<std::string>{"yes", "no"}));

  // Loaded again, the trailing empty lines stay out of the text: a new block
  // follows the last one instead of landing past line 100.
  const std::vector<std::string> loaded = OptionTextOfTemplate(opt);
  EXPECT_EQ(loaded, text);
  auto third = AppendOptionBlock(loaded, "ignored", Block("Q3"));
  ASSERT_TRUE(third.ok());
  // Index 29 is 1 + 2 * 14, directly behind the second block. Had the padding been loaded as text,
  // the block would have landed far behind it.
  EXPECT_EQ((*third)[29], "Q3");
  auto resaved = LineOptionTemplateOfText(*third, (*saved)->lines()[100]);
  ASSERT_TRUE(resaved.ok());
  EXPECT_EQ((**resaved)[100], kXvmFlagNotCompatible);
  EXPECT_EQ(LineOptionFile{**resaved}.Caption(2), "Q3");
}

TEST(OptionTemplates, MoreThanSixBlocksAndBrokenBlocksAreRefused) {
  std::vector<std::string> text;
  // Six blocks take 1 + 6 * 14 = 85 lines and so end before the flag at index 100.
  for (int i = 0; i < 6; ++i) text = *AppendOptionBlock(text, "c.json", Block("Q"));
  EXPECT_FALSE(AppendOptionBlock(text, "c.json", Block("Q7")).ok());
  std::vector<std::string> seven = text;
  // Exactly 14 lines make a complete seventh block, so the refusal is due to the number of blocks
  // and not to a broken one.
  for (int i = 0; i < 14; ++i) seven.push_back("x");
  EXPECT_FALSE(LineOptionTemplateOfText(seven, "").ok());
  std::vector<std::string> partial = text;
  // 20 lines are the path, one whole block up to index 14 and five lines of the next.
  partial.resize(20);
  EXPECT_FALSE(LineOptionTemplateOfText(partial, "").ok());
  // An empty text removes the template.
  auto removed = LineOptionTemplateOfText({"", ""}, "");
  ASSERT_TRUE(removed.ok());
  EXPECT_FALSE(removed->has_value());
}

TEST(OptionTemplates, XvmBoxesWriteLineOneHundredOfTheTemplate) {
  TempDir tmp{"pallax-opt"};
  const fs::path path = tmp / "Templates" / "5.opt";
  ASSERT_TRUE(WriteTemplateXvmFlag(path, "").ok());
  EXPECT_FALSE(fs::exists(path));  // unchecking creates nothing
  // Setting a flag creates the file along with its Templates folder, which did not exist before.
  ASSERT_TRUE(WriteTemplateXvmFlag(path, kXvmFlagOpen).ok());
  LineList opt;
  ASSERT_TRUE(opt.Load(path).ok());
  EXPECT_EQ(opt.size(), 102u);
  EXPECT_EQ(opt[100], kXvmFlagOpen);
  ASSERT_TRUE(WriteTemplateXvmFlag(path, "").ok());
  ASSERT_TRUE(opt.Load(path).ok());
  EXPECT_EQ(opt[100], "");
}

TEST(OptionTemplates, FileOptionFormRoundTrips) {
  FileOptionForm form;
  form.rows[0] = {"Red", "res_mods\\red.xml"};
  form.rows[1] = {"Green", "res_mods\\green.xml"};
  // Both the default row and the mode are missing here. The default is reported first, and the
  // mode only once a default is set.
  EXPECT_EQ(FileOptionTemplateOfForm(form).error().message, kNoDefaultSelectedText);
  form.defaultRow = 1;
  EXPECT_EQ(FileOptionTemplateOfForm(form).error().message, kNoFileModeSelectedText);
  form.mode = FileOptionForm::Mode::Different;
  auto lines = FileOptionTemplateOfForm(form);
  ASSERT_TRUE(lines.ok());
  EXPECT_EQ(lines->size(), 22u);
  // The form counts rows from 0 and the file from 1, so default row 1 is written as "2".
  EXPECT_EQ((*lines)[0], "2");
  EXPECT_EQ((*lines)[21], "DIFFERENT");
  FileOptionFile file{*lines};
  EXPECT_EQ(file.Names(), (std::vector<std::string>{"Red", "Green"}));
  const FileOptionForm back = FileOptionFormOfTemplate(*lines);
  EXPECT_EQ(back.rows, form.rows);
  EXPECT_EQ(back.defaultRow, 1);
  EXPECT_EQ(back.mode, FileOptionForm::Mode::Different);
  LineList other = *lines;
  // The number must match exactly: with a trailing blank it names no row, and the form comes back
  // with no default selected, which is -1.
  other[0] = "2 ";
  EXPECT_EQ(FileOptionFormOfTemplate(other).defaultRow, -1);
}

TEST(ServerChangeLog, DayHeadersAreAddedOncePerDay) {
  struct Case {
    const char* what;
    std::vector<std::string> before;
    std::string entry;
    // What the call returns: just the lines it appended, including the empty line and the date if
    // today's header was missing.
    std::vector<std::string> added;
  };
  // With headers for 01.03. and 02.03. present, an entry for 02.03. adds only itself. An empty
  // entry adds no line of its own, but the header is still written.
  const Case cases[] = {
      {"an empty log", {}, "New Mod: A [Tools]", {"", " 02.03.2026", "New Mod: A [Tools]"}},
      {"today's header present", {"", " 01.03.2026", "x", "", " 02.03.2026", "y"}, "z", {"z"}},
      {"header in other letter case", {"", " 02.03.2026"}, "z", {"z"}},
      {"header only as the first line", {" 02.03.2026", "y"}, "z", {"z"}},
      {"no entry text still adds the header", {"", " 01.03.2026"}, "", {"", " 02.03.2026"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    LineList log(c.before);
    EXPECT_EQ(AppendServerLogEntry(log, "02.03.2026", c.entry), c.added);
    // The log must be the old lines followed by the returned ones, so nothing before them was
    // changed or moved.
    std::vector<std::string> all = c.before;
    all.insert(all.end(), c.added.begin(), c.added.end());
    EXPECT_EQ(log.lines(), all);
  }
  EXPECT_EQ(ServerLogEntryText(ServerLogKind::Fix, "A", "Tools"), "Fixed: A [Tools]");
  EXPECT_EQ(ServerLogEntryText(ServerLogKind::None, "A", "Tools"), "");
}

}  // namespace
}  // namespace pallax::test
