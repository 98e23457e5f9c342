/*
 * Builds the lines of a language file from texts the caller supplies, and can gather those texts
 * itself where there are no windows. One constant table fixes which keys are written, in which
 * order, and whether a value comes from a control or from the message list; BuildLanguageTemplate
 * walks it and asks a callback for control texts. A second table holds the English control texts,
 * and ConsoleTemplateTexts lays a language's own texts over them. Rows are matched by window,
 * control and slot, so both tables must spell a control alike.
 */
#include "i18n/language_template.h"

#include <algorithm>

#include "core/shared_state.h"

namespace pallax {

namespace {

constexpr std::string_view kMain = "TMainForm";
constexpr std::string_view kSettings = "TForm3";

using enum TextSlot;

// The message index -1 marks the entry as a control text; BuildLanguageTemplate tests for message
// >= 0 first.
constexpr TemplateEntry Control(std::string_view key, std::string_view window, std::string_view control,
                                TextSlot slot = Caption) {
  return TemplateEntry{key, window, control, slot, -1};
}
// Window and control stay empty and the slot is a mere filler: an entry with an index is written
// from messageTexts without a look at the slot.
constexpr TemplateEntry Message(std::string_view key, int index) { return TemplateEntry{key, {}, {}, Caption, index}; }

// Entries that share a key must stay next to each other: the builder compares a key only with its
// direct neighbours, so a separated entry would get a second key line of its own.
constexpr TemplateEntry kEntries[] = {
    Control("//InstallButton", kMain, "Button3"),
    Control("//StartButton", kMain, "Button1"),
    Message("//DownloadContent", kMsgContentToDownload),
    Control("//cleaningsettings", kMain, "Label8"),
    Control("//DownloadAllPreviewPicturesNOW", kMain, "Label9"),
    Control("//DownloadAllPreviewPicturesNOW", kMain, "Label10"),
    Control("//DownloadAllPreviewPicturesNOW", kMain, "Label11"),
    Control("//MyConfig", kMain, "Config1"),
    Control("//LoadFromFile", kMain, "LoadConfig1"),
    Control("//SaveToFile", kMain, "SaveConfig1"),
    Control("//LoadLastUsedConfigs", kMain, "Loadlastusedconfig1"),
    Control("//Settings", kMain, "Settings3"),
    Control("//StartCleaning", kMain, "startcleaning2"),
    Control("//CleaningSettingsMenu", kMain, "cleaningsettings1"),
    Control("//OpenXVMSettings", kMain, "EditXVM1"),
    Message("//SelectaOption", kMsgSelectOption),
    Message("//NotFound", kMsgNotFound),
    Message("//UploaderName", kMsgUploader),
    Message("//UploadDate", kMsgUploadDate),
    Message("//Developer", kMsgDeveloper),
    Message("//DeveloperSource", kMsgSource),
    Control("//CleaningHINT", kMain, "Image7", Hint),
    Control("//SettingsFormTitle", kSettings, "", WindowCaption),
    Control("//SettingTabTitle", kSettings, "TabSheet1", PageCaption),
    Control("//WotDirectory", kSettings, "Label1"),
    Control("//AutoDetect", kSettings, "Button4"),
    Control("//MostUsedModsbyStartup", kSettings, "CheckBox1"),
    Control("//ShowLogbyStartup", kSettings, "CheckBox2"),
    Control("//EditFontCategorys", kSettings, "Button6"),
    Control("//EditFontModlist", kSettings, "Button7"),
    Control("//EditFontInfo", kSettings, "Button8"),
    Control("//SetDefaultFont", kSettings, "Button9"),
    Control("//CleaningSettingsINFO", kSettings, "Memo1", WholeText),
    Control("//SettingsSaveButton", kSettings, "Button1"),
    Control("//SettingsCancelButton", kSettings, "Button2"),
    Control("//LanguageTabTitle", kSettings, "Language", PageCaption),
    Control("//LanguageDownload", kSettings, "Button12"),
    Control("//SelectLanguage", kSettings, "Label2"),
    Message("//DeleteQuestion", kMsgStartCleaning),
    Message("//NothingSelected", kMsgNothingForCleaning),
    Message("//cleaningend", kMsgFinished),
    Message("//xvmnotfoundmessage", kMsgXvmNotFound),
};

// A text as lines: a line break (CR LF, CR or LF) starts a new line.
void AddLinesOf(LineList& out, const std::string& text) {
  std::string line;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r' || text[i] == '\n') {
      out.Add(line);
      line.clear();
      if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    } else {
      line += text[i];
    }
  }
  // Added even when nothing follows the last break, so a text gives one line more than it has
  // breaks: "a\r\nb" gives two lines, and an empty text gives one empty line, which keeps a value
  // line under the key.
  out.Add(line);
}

}  // namespace

std::span<const TemplateEntry> LanguageTemplateEntries() { return kEntries; }

LineList BuildLanguageTemplate(const LanguageTemplateTexts& texts) {
  LineList out;
  const std::size_t categories = std::min<std::size_t>(texts.categories.size(), kCategoryKeyCount);
  for (std::size_t n = 1; n <= categories; ++n) {
    out.Add(std::string(kCategoryKeyPrefix) + std::to_string(n));
    out.Add(texts.categories[n - 1]);
  }
  out.Add(std::string(kCategoryKeyPrefix));
  out.Add(texts.categoryCaption);
  out.Add("");

  const auto entries = LanguageTemplateEntries();
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const TemplateEntry& e = entries[i];
    if (i == 0 || entries[i - 1].key != e.key) out.Add(std::string(e.key));
    if (e.message >= 0) {
      const auto index = static_cast<std::size_t>(e.message);
      // An index past the end of messageTexts gives an empty value line, so the key still has a
      // value line and the next lines keep their places.
      out.Add(index < texts.messageTexts.size() ? texts.messageTexts[index] : std::string());
    } else if (e.slot == WholeText) {
      // An unset controlText gives an empty text here and below; calling an empty std::function
      // would throw.
      AddLinesOf(out, texts.controlText ? texts.controlText(e) : std::string());
    } else {
      out.Add(texts.controlText ? texts.controlText(e) : std::string());
    }
    // The empty line closes a group after its last entry. The test for the end of the table comes
    // first because entries[i + 1] does not exist there.
    if (i + 1 == entries.size() || entries[i + 1].key != e.key) {
      out.Add("");
      if (e.key == "//Settings") out.Add("");
    }
  }

  for (int c = 1; c <= kXvmCaptionCategoryCount; ++c) {
    for (int k = 1; k <= kXvmOptionsPerCategory; ++k) {
      // Slots count from 1 through all categories: with 20 options each, category 2, option 3 is
      // slot 20 * 1 + 3 = 23, found at xvmCaptions[22].
      const auto slot = static_cast<std::size_t>(kXvmOptionsPerCategory * (c - 1) + k);
      out.Add("//XVM_CAT" + std::to_string(c) + "_OPT" + std::to_string(k));
      out.Add(slot - 1 < texts.xvmCaptions.size() ? texts.xvmCaptions[slot - 1] : std::string());
    }
    if (c < kXvmCaptionCategoryCount) {
      out.Add("");
      out.Add("");
    }
  }
  return out;
}

namespace {

// One row for each control entry of kEntries. The control name alone is not enough to find a row:
// Button1 exists in both windows with different texts.
struct BuiltInText {
  std::string_view window, control;
  TextSlot slot;
  std::string_view text;
};

// What the windows show before a language is applied.
constexpr BuiltInText kBuiltIn[] = {
    {kMain, "Button3", Caption, "Install Mods"},
    {kMain, "Button1", Caption, "Start Game"},
    {kMain, "Label8", Caption, "cleaning settings"},
    {kMain, "Label9", Caption, "Download ALL"},
    {kMain, "Label10", Caption, "preview"},
    {kMain, "Label11", Caption, "pictures now"},
    {kMain, "Config1", Caption, " My Config "},
    {kMain, "LoadConfig1", Caption, "Load from File"},
    {kMain, "SaveConfig1", Caption, "Save to File"},
    {kMain, "Loadlastusedconfig1", Caption, "Load last used config"},
    {kMain, "Settings3", Caption, "Settings"},
    {kMain, "startcleaning2", Caption, "start cleaning"},
    {kMain, "cleaningsettings1", Caption, "cleaning settings"},
    {kMain, "EditXVM1", Caption, "open xvm settings"},
    {kMain, "Image7", Hint, "Start cleaning !"},
    {kSettings, "", WindowCaption, "Settings"},
    {kSettings, "TabSheet1", PageCaption, "Settings"},
    {kSettings, "Label1", Caption, "World of Tanks Directory"},
    {kSettings, "Button4", Caption, "Auto Detect"},
    {kSettings, "CheckBox1", Caption, "PreDownload most used Mods by StartUp "},
    {kSettings, "CheckBox2", Caption, "Show Log Window by StartUp"},
    {kSettings, "Button6", Caption, "Edit Font of Categories"},
    {kSettings, "Button7", Caption, "Edit Font of Modlist"},
    {kSettings, "Button8", Caption, "Edit Font of Description"},
    {kSettings, "Button9", Caption, "Set default"},
    {kSettings, "Memo1", WholeText,
     "select which Files will be deleted if you use the CLEANING BUTTON on the \nMainform."},
    {kSettings, "Button1", Caption, "Ok, save"},
    {kSettings, "Button2", Caption, "No, cancel"},
    {kSettings, "Language", PageCaption, "Language"},
    {kSettings, "Button12", Caption, "Download all Languages"},
    {kSettings, "Label2", Caption, "Select Language"},
};

}  // namespace

std::string BuiltInControlText(const TemplateEntry& entry) {
  for (const BuiltInText& t : kBuiltIn) {
    if (t.window == entry.window && t.control == entry.control && t.slot == entry.slot) return std::string(t.text);
  }
  // No row matches, as for a message entry: the text is empty.
  return {};
}

LanguageTemplateTexts ConsoleTemplateTexts(const LineList& language, const std::vector<std::string>& serverCategories,
                                           const std::vector<std::string>& messageTexts,
                                           std::vector<std::string> xvmCaptions) {
  LanguageTemplateTexts texts;
  const InterfaceText applied = ReadInterfaceText(language, serverCategories.size());
  // A list with no lines counts as English; a language that has lines but no RadioGroup2 caption
  // keeps the built-in caption set below.
  const bool english = language.empty();
  texts.categories = english ? serverCategories : applied.categories;
  texts.categoryCaption = kBuiltInCategoryCaption;
  // The language's texts, later keys winning as they do on the windows.
  std::vector<ControlText> controls = applied.controls;
  for (const ControlText& c : controls) {
    if (c.window == kMain && c.control == "RadioGroup2" && !english) texts.categoryCaption = c.text;
  }
  // The list moves into the callback, which then owns it and stays usable after this function
  // returns; the loop above must therefore run first. A control the language does not name keeps
  // its built-in text.
  texts.controlText = [controls = std::move(controls)](const TemplateEntry& e) {
    std::string text = BuiltInControlText(e);
    for (const ControlText& c : controls) {
      if (c.window == e.window && c.control == e.control && c.slot == e.slot) text = c.text;
    }
    return text;
  };
  texts.messageTexts = messageTexts;
  for (const auto& [index, value] : applied.messages) {
    // Messages with an index outside messageTexts are dropped; the list does not grow.
    if (index >= 0 && static_cast<std::size_t>(index) < texts.messageTexts.size()) {
      texts.messageTexts[static_cast<std::size_t>(index)] = value;
    }
  }
  // Brings the list to 5 * 20 = 100 entries, adding empty ones or cutting a longer list, before
  // the loop writes by index. The slots from ReadXvmCaptions must lie in 1 to 100, because slot -
  // 1 is the index used.
  xvmCaptions.resize(static_cast<std::size_t>(kXvmCaptionCategoryCount * kXvmOptionsPerCategory));
  for (const XvmCaption& caption : ReadXvmCaptions(language)) {
    xvmCaptions[static_cast<std::size_t>(caption.slot - 1)] = caption.text;
  }
  texts.xvmCaptions = std::move(xvmCaptions);
  return texts;
}

}  // namespace pallax
