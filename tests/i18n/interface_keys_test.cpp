// Reading language files: the key tables against the edge cases of the
// format, from the file's bytes (encodings, line ends) to the texts set.
#include "i18n/interface_keys.h"

#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/encoding.h"
#include "core/shared_state.h"

namespace pallax {
namespace {

// Ends the last line too, so a key given last has no line after it, while a key followed by "" has
// an empty one. Cases that need an unfinished last line write their bytes out.
std::string Crlf(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& l : lines) text += l + "\r\n";
  return text;
}

// Puts the byte order mark for little-endian in front; the flag of Utf8ToUtf16 selects big-endian,
// as the next function uses it.
std::string Utf16Le(const std::string& utf8) { return "\xFF\xFE" + Utf8ToUtf16(utf8, false); }
std::string Utf16Be(const std::string& utf8) { return "\xFE\xFF" + Utf8ToUtf16(utf8, true); }

ControlText Main(const char* control, const std::string& text, TextSlot slot = TextSlot::Caption) {
  return {"TMainForm", control, slot, text};
}
ControlText Settings(const char* control, const std::string& text, TextSlot slot = TextSlot::Caption) {
  return {"TForm3", control, slot, text};
}
ControlText Donation(const char* control, const std::string& text, TextSlot slot) {
  return {"TForm11", control, slot, text};
}

// Makes a failed comparison readable. The slot is not printed, so two lists that differ only there
// look the same.
std::string Describe(const std::vector<ControlText>& controls) {
  std::string out;
  for (const auto& c : controls) out += c.window + "." + c.control + "=" + c.text + " | ";
  return out;
}

struct Case {
  const char* name;
  std::string bytes;  // the whole file
  // How many categories the reader is told there are; the result has this many entries whatever
  // the file contains.
  std::size_t categories;
  // Expected in the order of the file, duplicates included, because the comparison is of whole
  // vectors.
  std::vector<ControlText> controls;
  std::vector<std::pair<int, std::string>> messages;
  std::optional<std::string> upToDate;
  std::vector<std::string> categoryEntries;  // empty: categories × ""
};

TEST(InterfaceKeys, EdgeCasesOfTheFormat) {
  const std::string polish = "Zainstaluj mody \xC5\x82\xC4\x85\xC5\xBC";  // ł ą ż: outside Windows-1252
  // A key is a whole line, exact to the letter and the blank, and its value is the line after it.
  // The scan does not jump over values: from "//InstallButton", "//StartButton", "Go" the first
  // key takes "//StartButton" as its text and the second line then acts as a key with the value
  // "Go". A key with no line after it sets nothing, whereas one followed by an empty line sets an
  // empty text. Rows that leave out their last members expect no messages, no up-to-date text and
  // empty categories.
  const Case cases[] = {
      {"one key changes only its control",
       Crlf({"//InstallButton", "Installieren"}),
       2,
       {Main("Button3", "Installieren")}},
      {"a blank after the key name is no key", Crlf({"//InstallButton ", "X"}), 0, {}},
      {"a blank before the key name is no key", Crlf({" //InstallButton", "X"}), 0, {}},
      {"letter case counts", Crlf({"//installbutton", "X", "//INSTALLBUTTON", "Y"}), 0, {}},
      {"a key on the last line sets nothing",
       Crlf({"//StartButton", "Los", "//InstallButton"}),
       0,
       {Main("Button1", "Los")}},
      {"the last line without a line end is a value",
       "//InstallButton\r\nInstallieren",
       0,
       {Main("Button3", "Installieren")}},
      {"an empty value empties the caption", Crlf({"//InstallButton", ""}), 0, {Main("Button3", "")}},
      {"trailing blanks stay in the value", Crlf({"//InstallButton", "Install  "}), 0, {Main("Button3", "Install  ")}},
      {"a duplicate key is applied twice, the later last",
       Crlf({"//InstallButton", "A", "x", "//InstallButton", "B"}),
       0,
       {Main("Button3", "A"), Main("Button3", "B")}},
      {"a value line that is a key is also a key",
       Crlf({"//InstallButton", "//StartButton", "Go"}),
       0,
       {Main("Button3", "//StartButton"), Main("Button1", "Go")}},
      {"HTML in a value is kept as it stands",
       Crlf({"//InstallButton", "<b>Install</b> &amp; <img src=x>"}),
       0,
       {Main("Button3", "<b>Install</b> &amp; <img src=x>")}},
      {"unknown keys and comments are passed over",
       Crlf({"# comment", "//LoadLastUsedConfigs", "X", "//CleaningHINT", "Y", "", "//StartButton", "Start!"}),
       0,
       {Main("Button1", "Start!")}},
      {"the XVM keys are not applied with the others", Crlf({"//XVM_CAT1_OPT1", "Zoom"}), 0, {}},
      {"three value lines for the picture links",
       Crlf({"//DownloadAllPreviewPicturesNOW", "Alle", "Vorschau", "jetzt"}),
       0,
       {Main("Label9", "Alle"), Main("Label10", "Vorschau"), Main("Label11", "jetzt")}},
      {"picture links with one value line left set only the first",
       Crlf({"//DownloadAllPreviewPicturesNOW", "Alle"}),
       0,
       {Main("Label9", "Alle")}},
      {"one value for three font buttons",
       Crlf({"//SetDefaultFont", "Standard"}),
       0,
       {Settings("Button9", "Standard"), Settings("Button10", "Standard"), Settings("Button11", "Standard")}},
      {"window and page captions",
       Crlf({"//SettingsFormTitle", "Einstellungen", "//LanguageTabTitle", "Sprache"}),
       0,
       {Settings("", "Einstellungen", TextSlot::WindowCaption),
        Settings("Language", "Sprache", TextSlot::PageCaption)}},
      {"hint and whole text",
       Crlf({"//DonationTab", "Spenden", "//CleaningSettingsINFO", "Was geloescht wird"}),
       0,
       {Main("Image13", "Spenden", TextSlot::Hint), Settings("Memo1", "Was geloescht wird", TextSlot::WholeText)}},
      {"the donation lines in file order, not by number",
       Crlf({"//DonationTEXT03", "drei", "//DonationTEXT01", "eins", "//DonationTEXT02", "zwei"}),
       0,
       {Donation("MI", "drei", TextSlot::AppendedLine), Donation("MI", "eins", TextSlot::WholeText),
        Donation("MI", "zwei", TextSlot::AppendedLine)}},
      {"a caption and its message text from one key",
       Crlf({"//DownloadContent", "Zu laden: "}),
       0,
       {Main("Label5", "Zu laden: ")},
       {{kMsgContentToDownload, "Zu laden: "}}},
      {"message-only keys",
       Crlf({"//NotFound", "fehlt!", "//DeleteQuestion", "Jetzt putzen ?"}),
       0,
       {},
       {{kMsgNotFound, "fehlt!"}, {kMsgStartCleaning, "Jetzt putzen ?"}}},
      {"the up-to-date text",
       Crlf({"//FirstCaptionofProgressbar", "Datenbank aktuell"}),
       0,
       {},
       {},
       std::string("Datenbank aktuell")},
      {"categories: the caption and the entries set",
       Crlf({"//MainCat", "Kategorien", "//MainCat1", "Visiere"}),
       3,
       {Main("RadioGroup2", "Kategorien")},
       {},
       std::nullopt,
       {"Visiere", "", ""}},
      {"a category number beyond the categories sets nothing",
       Crlf({"//MainCat2", "Zwei", "//MainCat1", "Eins"}),
       1,
       {},
       {},
       std::nullopt,
       {"Eins"}},
      {"leading zeros make no key",
       Crlf({"//MainCat01", "Null-Eins", "//MainCat1", "Eins", "//XVM_CAT01_OPT1", "x"}),
       2,
       {},
       {},
       std::nullopt,
       {"Eins", ""}},
      {"no category keys beyond 30, even with more categories",
       Crlf({"//MainCat31", "X", "//MainCat30", "Y"}),
       31,
       {},
       {},
       std::nullopt,
       [] {
         // There are 31 entries, so number 31 would have a place at index 30, but it is no key.
         // Number 30 lands at index 29, since the numbers count from 1.
         std::vector<std::string> v(31);
         v[29] = "Y";
         return v;
       }()},
      {"no category key 0", Crlf({"//MainCat0", "X"}), 2, {}, {}, std::nullopt, {"", ""}},
      {"LF and CR line ends",
       "//InstallButton\nEins\r//StartButton\rZwei\n",
       0,
       {Main("Button3", "Eins"), Main("Button1", "Zwei")}},
      {"Windows-1252 without a byte order mark",
       Crlf({"//InstallButton",
             "Installiere M\xF6"
             "ds"}),
       0,
       {Main("Button3",
             "Installiere M\xC3\xB6"
             "ds")}},
      {"UTF-8 with a byte order mark: the first line is still a key",
       "\xEF\xBB\xBF" + Crlf({"//InstallButton", polish}),
       0,
       {Main("Button3", polish)}},
      {"UTF-16 LE with a byte order mark",
       Utf16Le(Crlf({"//InstallButton", polish, "//MainCat1", "\xD0\x9F"})),
       1,
       {Main("Button3", polish)},
       {},
       std::nullopt,
       {"\xD0\x9F"}},
      {"UTF-16 BE with a byte order mark", Utf16Be(Crlf({"//StartButton", polish})), 0, {Main("Button1", polish)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // FromBytes deals with encoding and line ends, and the reader sees only lines, so the rows on
    // byte order marks and on LF and CR test the two together.
    const InterfaceText text = ReadInterfaceText(LineList::FromBytes(c.bytes), c.categories);
    EXPECT_EQ(text.controls, c.controls) << Describe(text.controls);
    EXPECT_EQ(text.messages, c.messages);
    EXPECT_EQ(text.upToDateText, c.upToDate);
    // Rows that don't care about categories leave the list out; with categories at 2 this then
    // expects two empty strings.
    const std::vector<std::string> categories =
        c.categoryEntries.empty() ? std::vector<std::string>(c.categories) : c.categoryEntries;
    EXPECT_EQ(text.categories, categories);
  }
}

TEST(InterfaceKeys, EveryKeyOfTheTablesIsReadAndNamesItsWindow) {
  // Each key with a value sets exactly its rows; this catches a key typed
  // twice with different targets or a row that the reader never reaches.
  std::set<std::string> keys;
  // Gathers the keys of both tables in one set, so that a key with several rows, or one in both
  // tables, is tried once and its rows are checked together.
  for (const ControlKey& k : ControlKeys()) keys.insert(std::string(k.key));
  for (const MessageKey& k : MessageKeys()) keys.insert(std::string(k.key));
  for (const std::string& key : keys) {
    SCOPED_TRACE(key);
    // Three values follow the key because a row may take its text from a later line: a row whose
    // valueLine is 2 must come out as "v2".
    const InterfaceText text = ReadInterfaceText(LineList{key, "v1", "v2", "v3"}, 0);
    std::size_t rows = 0;
    for (const ControlKey& k : ControlKeys()) {
      // Counts the rows of this key as it goes, so the controls must come in the order of the
      // table.
      if (k.key != key) continue;
      // Stops before the index below would run past the end when the reader gave fewer controls
      // than the table has rows.
      ASSERT_LT(rows, text.controls.size());
      EXPECT_EQ(text.controls[rows].window, k.window);
      EXPECT_EQ(text.controls[rows].control, k.control);
      EXPECT_EQ(text.controls[rows].text, "v" + std::to_string(k.valueLine));
      EXPECT_TRUE(k.window == "TMainForm" || k.window == "TForm3" || k.window == "TForm11");
      ++rows;
    }
    // Catches the opposite case, controls that no row of the table accounts for.
    EXPECT_EQ(text.controls.size(), rows);
    std::size_t messages = 0;
    for (const MessageKey& k : MessageKeys()) messages += k.key == key ? 1 : 0;
    EXPECT_EQ(text.messages.size(), messages);
  }
  // All eleven messages have a key.
  std::set<int> indices;
  for (const MessageKey& k : MessageKeys()) indices.insert(k.index);
  // The set counts an index once, so two keys for one message can't hide another message that has
  // none.
  EXPECT_EQ(indices.size(), static_cast<std::size_t>(kMessageTextCount));
}

TEST(InterfaceKeys, MessageTextsTakeOnlyTheEntriesAFileSets) {
  SharedState state;
  state.UpToDateText = "old";
  // The first key appears twice, so the expected "Waehle: " also shows that the later value
  // replaces the earlier one.
  const InterfaceText text = ReadInterfaceText(
      LineList{"//SelectaOption", "Bitte waehlen: ", "//SelectaOption", "Waehle: ", "//UploaderName", "Hochlader: "},
      0);
  ApplyMessageTexts(state, text);
  // Starts from the defaults and changes two entries, so the comparison also proves that the other
  // messages keep their default text.
  std::vector<std::string> expected = DefaultMessageTexts();
  expected[kMsgSelectOption] = "Waehle: ";
  expected[kMsgUploader] = "Hochlader: ";
  EXPECT_EQ(state.MessageTexts, expected);
  EXPECT_EQ(state.UpToDateText, "old");  // no //FirstCaptionofProgressbar in the file

  // Setting an empty text and not setting one are different things here: the optional holds "" in
  // this case and is unset in the one above, where "old" had to survive.
  ApplyMessageTexts(state, ReadInterfaceText(LineList{"//FirstCaptionofProgressbar", ""}, 0));
  EXPECT_EQ(state.UpToDateText, "");  // an empty value is a value
}

TEST(InterfaceKeys, XvmCaptions) {
  struct XvmCase {
    const char* name;
    LineList lines;
    std::vector<XvmCaption> expected;
  };
  // The slot number runs through five categories of twenty options, (category - 1) * 20 + option:
  // CAT2_OPT3 gives 20 + 3 = 23 and CAT5_OPT20 gives 80 + 20 = 100. Numbers outside 1 to 5 and 1
  // to 20 make no key. Unlike the interface texts, an empty value yields no caption at all, so
  // nothing is overwritten.
  const XvmCase cases[] = {
      {"first, last and a middle slot",
       {"//XVM_CAT1_OPT1", "Eins", "//XVM_CAT5_OPT20", "Hundert", "//XVM_CAT2_OPT3", "x"},
       {{1, "Eins"}, {100, "Hundert"}, {23, "x"}}},
      {"an empty value keeps the option file's caption",
       {"//XVM_CAT1_OPT1", "", "//XVM_CAT1_OPT2", "Zwei"},
       {{2, "Zwei"}}},
      {"out of range and leading zeros are no keys",
       {"//XVM_CAT0_OPT1", "a", "//XVM_CAT6_OPT1", "b", "//XVM_CAT1_OPT21", "c", "//XVM_CAT1_OPT01", "d",
        "//XVM_CAT01_OPT1", "e", "//XVM_CAT1_OPT0", "f"},
       {}},
      {"a key on the last line ends the scan", {"//XVM_CAT1_OPT1", "Eins", "//XVM_CAT1_OPT2"}, {{1, "Eins"}}},
      {"a duplicate: both, in file order", {"//XVM_CAT3_OPT4", "A", "//XVM_CAT3_OPT4", "B"}, {{44, "A"}, {44, "B"}}},
      {"the other keys are no XVM keys", {"//InstallButton", "X", "//MainCat1", "Y"}, {}},
  };
  for (const XvmCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ReadXvmCaptions(c.lines), c.expected);
  }
  EXPECT_EQ(XvmSlotControl(100), "RadioGroup100");
}

TEST(InterfaceKeys, AHundredThousandLineFile) {
  // Keys, values and junk: every line is looked at, the result stays exact.
  LineList lines;
  // Four kinds of line take turns: a key, its value, then a category key or a run of slashes, then
  // a text. Every second line of the third kind is "//MainCat30"; the others are 0 to 48 slashes,
  // which resemble the start of a key but name none.
  for (int k = 0; k < 100000; ++k) {
    switch (k % 4) {
      case 0:
        lines.Add("//InstallButton");
        break;
      case 1:
        lines.Add("value " + std::to_string(k));
        break;
      case 2:
        lines.Add(k % 8 == 2 ? "//MainCat30" : std::string(k % 50, '/'));
        break;
      default:
        lines.Add("C" + std::to_string(k));
        break;
    }
  }
  lines.Add("//InstallButton");  // the last line: no value
  const InterfaceText text = ReadInterfaceText(lines, 30);
  // One key in every four of the 100000 lines makes 25000; the key added after the loop has no
  // value and must not add another.
  ASSERT_EQ(text.controls.size(), 25000u);
  EXPECT_EQ(text.controls.back().text, "value 99997");
  // The last "//MainCat30" is at 99994, the highest number below 100000 that leaves 2 when divided
  // by 8. The text after it replaces the earlier ones.
  EXPECT_EQ(text.categories[29], "C99995");
  EXPECT_TRUE(ReadXvmCaptions(lines).empty());
}

}  // namespace
}  // namespace pallax
