/*
 * Turns the lines of a language file into texts for controls, messages and categories. Constant
 * rows tie key lines to their targets; at first use they are gathered into a hash map from the
 * whole key line to a list of actions. ReadInterfaceText walks the lines once and carries out the
 * actions of each line found in that map. Its result is a plain value: ApplyMessageTexts copies
 * the message part into the shared state, and the control and category texts are left to the
 * caller. The XVM captions have a map and a reader of their own.
 */
#include "i18n/interface_keys.h"

#include <array>
#include <unordered_map>

namespace pallax {

namespace {

constexpr std::string_view kMain = "TMainForm";
constexpr std::string_view kSettings = "TForm3";
constexpr std::string_view kDonation = "TForm11";

using enum TextSlot;

// The window keys. A key with several targets has one row per target, in the
// order they are set; a value line that is missing ends the key's rows.
constexpr ControlKey kControlKeys[] = {
    // Main window.
    {"//MainCat", kMain, "RadioGroup2", Caption},
    {"//InstallButton", kMain, "Button3", Caption},
    {"//StartButton", kMain, "Button1", Caption},
    {"//DownloadContent", kMain, "Label5", Caption},
    {"//cleaningsettings", kMain, "Label8", Caption},
    {"//DownloadAllPreviewPicturesNOW", kMain, "Label9", Caption, 1},
    {"//DownloadAllPreviewPicturesNOW", kMain, "Label10", Caption, 2},
    {"//DownloadAllPreviewPicturesNOW", kMain, "Label11", Caption, 3},
    {"//MyConfig", kMain, "Config1", Caption},
    {"//LoadFromFile", kMain, "LoadConfig1", Caption},
    {"//SaveToFile", kMain, "SaveConfig1", Caption},
    {"//Settings", kMain, "Settings3", Caption},
    {"//StartCleaning", kMain, "startcleaning2", Caption},
    {"//CleaningSettingsMenu", kMain, "cleaningsettings1", Caption},
    {"//OpenXVMSettings", kMain, "EditXVM1", Caption},
    {"//DonationTab", kMain, "Image13", Hint},
    {"//DonationWithPayPal", kMain, "DonatewithPayPal1", Caption},
    {"//DonationWithMining", kMain, "DonatewithMining1", Caption},
    {"//ZeroCaptionofProgressbar", kMain, "Label7", Caption},
    {"//DeveloperSource", kMain, "Label4", Caption},
    {"//Developer", kMain, "Label3", Caption},
    {"//UploadDate", kMain, "Label1", Caption},

    // Settings window.
    {"//SettingsFormTitle", kSettings, "", WindowCaption},
    {"//SettingTabTitle", kSettings, "TabSheet1", PageCaption},
    {"//WotDirectory", kSettings, "Label1", Caption},
    {"//AutoDetect", kSettings, "Button4", Caption},
    {"//MostUsedModsbyStartup", kSettings, "CheckBox1", Caption},
    {"//ShowLogbyStartup", kSettings, "CheckBox2", Caption},
    {"//SaveWindowsPOSSettings", kSettings, "CheckBox15", Caption},
    {"//EditFontCategorys", kSettings, "Button6", Caption},
    {"//EditFontModlist", kSettings, "Button7", Caption},
    {"//EditFontInfo", kSettings, "Button8", Caption},
    {"//SetDefaultFont", kSettings, "Button9", Caption},
    {"//SetDefaultFont", kSettings, "Button10", Caption},
    {"//SetDefaultFont", kSettings, "Button11", Caption},
    {"//CleaningSettingsINFO", kSettings, "Memo1", WholeText},
    {"//modsfolder", kSettings, "CheckBox5", Caption},
    {"//resmodsfolder", kSettings, "CheckBox6", Caption},
    {"//replays", kSettings, "CheckBox10", Caption},
    {"//screenshots", kSettings, "CheckBox9", Caption},
    {"//dlcontentreset", kSettings, "CheckBox8", Caption},
    {"//userconfigs", kSettings, "CheckBox14", Caption},
    {"//prevpictures", kSettings, "CheckBox13", Caption},
    {"//LanguageTabTitle", kSettings, "Language", PageCaption},
    {"//LanguageDownload", kSettings, "Button12", Caption},
    {"//SelectLanguage", kSettings, "Label2", Caption},
    {"//SettingsSaveButton", kSettings, "Button1", Caption},
    {"//SettingsCancelButton", kSettings, "Button2", Caption},

    // Donation window: //DonationTEXT01 replaces the information box's text,
    // 02 ... 20 append a line each, in the order they stand in the file.
    {"//DonationWindowsTitle", kDonation, "", WindowCaption},
    {"//DonationUsername", kDonation, "Label1", Caption},
    {"//InstallDonation", kDonation, "Button1", Caption},
    {"//StartDonation", kDonation, "Button2", Caption},
    {"//UninstallDonation", kDonation, "Button3", Caption},
    {"//DonationTEXT01", kDonation, "MI", WholeText},
    {"//DonationTEXT02", kDonation, "MI", AppendedLine},
    {"//DonationTEXT03", kDonation, "MI", AppendedLine},
    {"//DonationTEXT04", kDonation, "MI", AppendedLine},
    {"//DonationTEXT05", kDonation, "MI", AppendedLine},
    {"//DonationTEXT06", kDonation, "MI", AppendedLine},
    {"//DonationTEXT07", kDonation, "MI", AppendedLine},
    {"//DonationTEXT08", kDonation, "MI", AppendedLine},
    {"//DonationTEXT09", kDonation, "MI", AppendedLine},
    {"//DonationTEXT10", kDonation, "MI", AppendedLine},
    {"//DonationTEXT11", kDonation, "MI", AppendedLine},
    {"//DonationTEXT12", kDonation, "MI", AppendedLine},
    {"//DonationTEXT13", kDonation, "MI", AppendedLine},
    {"//DonationTEXT14", kDonation, "MI", AppendedLine},
    {"//DonationTEXT15", kDonation, "MI", AppendedLine},
    {"//DonationTEXT16", kDonation, "MI", AppendedLine},
    {"//DonationTEXT17", kDonation, "MI", AppendedLine},
    {"//DonationTEXT18", kDonation, "MI", AppendedLine},
    {"//DonationTEXT19", kDonation, "MI", AppendedLine},
    {"//DonationTEXT20", kDonation, "MI", AppendedLine},
};

// The first four keys also stand in kControlKeys, so their one value line sets a label on the main
// window and a message text as well. The lookup map joins the rows of both tables under the same
// key.
constexpr MessageKey kMessageKeys[] = {
    {"//DownloadContent", kMsgContentToDownload},
    {"//DeveloperSource", kMsgSource},
    {"//Developer", kMsgDeveloper},
    {"//UploadDate", kMsgUploadDate},
    {"//UploaderName", kMsgUploader},
    {"//DeleteQuestion", kMsgStartCleaning},
    {"//NothingSelected", kMsgNothingForCleaning},
    {"//cleaningend", kMsgFinished},
    {"//xvmnotfoundmessage", kMsgXvmNotFound},
    {"//SelectaOption", kMsgSelectOption},
    {"//NotFound", kMsgNotFound},
};

// What one key line does: set a control, a message text, UpToDateText or a
// category entry.
struct KeyAction {
  // Decides which other field counts: control for Control, index for Message and Category, neither
  // for UpToDate.
  enum class Kind { Control, Message, UpToDate, Category } kind;
  // Points into kControlKeys, whose static storage keeps it valid as long as the map lives; null
  // for the other kinds.
  const ControlKey* control = nullptr;
  int index = 0;  // message index, or the category number (1-based)
};

using KeyMap = std::unordered_map<std::string, std::vector<KeyAction>>;

// Every key line, looked up whole: "//MainCat01" or "//InstallButton " is no
// key because no such entry exists.
const KeyMap& InterfaceKeyMap() {
  // C++ runs this initialisation once even when several threads arrive together, and afterwards
  // the map is only read, so lookups need no lock.
  static const KeyMap map = [] {
    KeyMap m;
    for (const ControlKey& key : kControlKeys) {
      // Appending keeps the table order, so //SetDefaultFont sets Button9, then Button10, then
      // Button11 from one value line.
      m[std::string(key.key)].push_back({KeyAction::Kind::Control, &key, 0});
    }
    for (const MessageKey& key : kMessageKeys) {
      m[std::string(key.key)].push_back({KeyAction::Kind::Message, nullptr, key.index});
    }
    m[std::string(kUpToDateKey)].push_back({KeyAction::Kind::UpToDate, nullptr, 0});
    // The bare "//MainCat" is a control row of its own; since lines are looked up whole, it does
    // not clash with the numbered keys added here.
    for (int n = 1; n <= kCategoryKeyCount; ++n) {
      m[std::string(kCategoryKeyPrefix) + std::to_string(n)].push_back({KeyAction::Kind::Category, nullptr, n});
    }
    return m;
  }();
  return map;
}

// Kept apart from InterfaceKeyMap, so ReadInterfaceText passes over XVM keys as ordinary lines. It
// is built once, like the other map, and holds 5 * 20 = 100 entries.
const std::unordered_map<std::string, int>& XvmKeyMap() {
  static const std::unordered_map<std::string, int> map = [] {
    std::unordered_map<std::string, int> m;
    for (int c = 1; c <= kXvmCaptionCategoryCount; ++c) {
      for (int k = 1; k <= kXvmOptionsPerCategory; ++k) {
        // Slots run on from category to category: CAT1_OPT1 is 1, CAT2_OPT1 is 21, CAT3_OPT7 is 20
        // * 2 + 7 = 47 and CAT5_OPT20 is 100.
        m["//XVM_CAT" + std::to_string(c) + "_OPT" + std::to_string(k)] = kXvmOptionsPerCategory * (c - 1) + k;
      }
    }
    return m;
  }();
  return map;
}

}  // namespace

// The spans look at static arrays, so a caller may keep them for the life of the program.
std::span<const ControlKey> ControlKeys() { return kControlKeys; }
std::span<const MessageKey> MessageKeys() { return kMessageKeys; }

// Works on the lines alone and changes no state, so a caller may read on one thread and apply the
// result on another. The scan moves on by one line after a key, not past its value, which is why a
// value that is itself a key line also acts as one.
InterfaceText ReadInterfaceText(const LineList& lines, std::size_t categoryCount) {
  InterfaceText out;
  // Sized up front so that a category key can write its entry by index, in whatever order the keys
  // come. An entry that stays empty may mean no key or an empty value; the two look the same.
  out.categories.assign(categoryCount, std::string());
  const KeyMap& keys = InterfaceKeyMap();
  const std::size_t count = lines.size();
  for (std::size_t i = 0; i < count; ++i) {
    const auto found = keys.find(lines[i]);
    if (found == keys.end()) continue;
    for (const KeyAction& action : found->second) {
      const std::size_t valueLine =
          i + static_cast<std::size_t>(action.kind == KeyAction::Kind::Control ? action.control->valueLine : 1);
      // A missing value line ends this key; the scan goes on with the next line.
      if (valueLine >= count) break;
      const std::string& value = lines[valueLine];
      switch (action.kind) {
        case KeyAction::Kind::Control:
          // A key met twice adds two entries. Whoever applies the controls has to go from front to
          // back, so that the later caption wins and the appended lines keep their order.
          out.controls.push_back(ControlText{std::string(action.control->window), std::string(action.control->control),
                                             action.control->slot, value});
          break;
        case KeyAction::Kind::Message:
          out.messages.emplace_back(action.index, value);
          break;
        case KeyAction::Kind::UpToDate:
          // An empty value still counts as set here, and ApplyMessageTexts will then clear the old
          // text.
          out.upToDateText = value;
          break;
        case KeyAction::Kind::Category:
          // A number beyond the categories the selector shows sets nothing.
          if (static_cast<std::size_t>(action.index) <= categoryCount) {
            // Category numbers start at 1 and entries at 0: //MainCat1 fills entry 0. The check
            // above also keeps this index inside the vector when categoryCount is smaller than the
            // 30 known keys.
            out.categories[static_cast<std::size_t>(action.index) - 1] = value;
          }
          break;
      }
    }
  }
  return out;
}

void ApplyMessageTexts(SharedState& state, const InterfaceText& text) {
  // Only grows the list: texts already there keep their places, and a longer list is not cut.
  // Without this the assignment below could write past the end.
  if (state.MessageTexts.size() < static_cast<std::size_t>(kMessageTextCount)) {
    state.MessageTexts.resize(kMessageTextCount);
  }
  // Runs in file order, so for a repeated key the last value stays.
  for (const auto& [index, value] : text.messages) {
    if (index >= 0 && index < kMessageTextCount) state.MessageTexts[static_cast<std::size_t>(index)] = value;
  }
  if (text.upToDateText) state.UpToDateText = *text.upToDateText;
}

// The name is unique only within its window: slot 2 gives "RadioGroup2", which is also the name of
// a control on the main window. Use it together with kXvmWindow.
std::string XvmSlotControl(int slot) { return "RadioGroup" + std::to_string(slot); }

// A key that occurs twice yields two captions for the same slot, the later one last, so they have
// to be applied in order.
std::vector<XvmCaption> ReadXvmCaptions(const LineList& lines) {
  std::vector<XvmCaption> out;
  const auto& keys = XvmKeyMap();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const auto found = keys.find(lines[i]);
    if (found == keys.end()) continue;
    // Only the last line can lack a successor, so leaving the loop here loses no other key.
    if (i + 1 >= lines.size()) break;
    // An empty value keeps the caption the option file gave the slot.
    if (!lines[i + 1].empty()) out.push_back(XvmCaption{found->second, lines[i + 1]});
  }
  return out;
}

}  // namespace pallax
