// Every kind of text the program writes, with letters outside the code page:
// no writer turns a character into '?'. A list is written in the code page
// when its text fits, else as UTF-8 with byte order mark, and reads back
// exactly; an XVM file that keeps its bytes refuses text its encoding cannot
// hold instead.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>

#include "admin/mod_template.h"
#include "admin/option_templates.h"
#include "admin/server_messages.h"
#include "admin/server_settings_page.h"
#include "community/feedback_vote.h"
#include "core/encoding.h"
#include "core/line_list.h"
#include "startup/settings_file.h"
#include "xvm/xc_file.h"

namespace pallax {
namespace {

// "Прицелы", outside Windows-1252; "Dźwięk", outside Windows-1251 and -1252.
const std::string kCyrillic = "\xD0\x9F\xD1\x80\xD0\xB8\xD1\x86\xD0\xB5\xD0\xBB\xD1\x8B";
const std::string kPolish = "D\xC5\xBAwi\xC4\x99k";

class CodePageScope {
 public:
  explicit CodePageScope(int codePage) : saved_(AnsiCodePage()) { SetAnsiCodePage(codePage); }
  ~CodePageScope() { SetAnsiCodePage(saved_); }

 private:
  int saved_;
};

TEST(TextWriters, NoWriterTurnsACharacterIntoAQuestionMark) {
  struct Case {
    const char* name;
    std::function<LineList()> build;
  };
  const Case cases[] = {
      {"a list built in memory",
       [] {
         return LineList{kCyrillic, kPolish};
       }},
      {"start message (startmessage.txt)",
       [] {
         return ComposeStartMessage({kCyrillic, kPolish}, false, "").value();
       }},
      {"server settings (Setting_Server.txt)", [] { return NewServerSettings(kCyrillic, "http://x/" + kPolish, 2); }},
      {"mod template (.amt)",
       [] {
         ModTemplate t;
         t.name = kCyrillic;
         t.uploader = kPolish;
         t.folder = "res_mods\\" + kCyrillic;
         t.id = "7";
         t.category = kPolish;
         return ModTemplateLines(t);
       }},
      {"file option template (.opt2)",
       [] {
         FileOptionForm form;
         form.rows[0] = {kCyrillic, "res_mods\\" + kPolish + ".xml"};
         form.rows[1] = {kPolish, "res_mods\\" + kCyrillic + ".xml"};
         form.defaultRow = 0;
         form.mode = FileOptionForm::Mode::Same;
         return FileOptionTemplateOfForm(form).value();
       }},
      {"vote file",
       [] {
         VoteRequest r;
         r.text = LineList{kCyrillic, kPolish};
         r.name = "Voter";
         r.ticked[0] = true;
         return BuildVoteFile(r);
       }},
      {"settings file (Settings.txt)",
       [] {
         SettingsModel model;
         model.gameDirField = "/home/" + kCyrillic + "/World_of_Tanks";
         model.language = LanguageChoice{{"English", kPolish}, 1};
         return LineList(BuildSettingsLines(model, SharedState{}));
       }},
  };
  for (int codePage : {1250, 1251, 1252}) {
    CodePageScope scope(codePage);
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + " in " + std::to_string(codePage));
      const LineList built = c.build();
      const std::string bytes = built.ToBytes();
      // Only the question marks of the text itself ("Log by Startup?").
      const std::string text = built.Text();
      EXPECT_EQ(std::count(bytes.begin(), bytes.end(), '?'), std::count(text.begin(), text.end(), '?')) << bytes;
      EXPECT_EQ(LineList::FromBytes(bytes).lines(), built.lines());
      // Text that does not fit is UTF-8 with byte order mark; text that fits stays in the code page.
      bool fits = true;
      for (const auto& line : built.lines()) fits = fits && FitsCodePage(line, codePage);
      EXPECT_EQ(bytes.starts_with("\xEF\xBB\xBF"), !fits);
    }
  }
}

TEST(TextWriters, AnXvmFileInTheCodePageRefusesTextItCannotHold) {
  CodePageScope scope(1251);
  XcFile file = XcFile::FromBytes("// \xCF\xF0\xE8\r\n\"name\": \"x\",\r\n");
  ASSERT_EQ(file.encoding(), XcEncoding::AnsiCodePage);
  EXPECT_EQ(file.lines()[0], "// " + kCyrillic.substr(0, 6));
  const std::string before = file.ToBytes();
  EXPECT_EQ(file.ReplaceLine(1, "\"name\": \"" + kPolish + "\",").error().code, kXcLossyText);
  EXPECT_EQ(file.ToBytes(), before);
  ASSERT_TRUE(file.ReplaceLine(1, "\"name\": \"" + kCyrillic + "\",").ok());
  EXPECT_EQ(file.ToBytes(), "// \xCF\xF0\xE8\r\n\"name\": \"\xCF\xF0\xE8\xF6\xE5\xEB\xFB\",\r\n");
}

}  // namespace
}  // namespace pallax
