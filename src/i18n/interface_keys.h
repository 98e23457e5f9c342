// The interface text keys of language files, as data, and the reading of a
// language file's lines into the texts it sets.
//
// A language file is a list of lines. A key line is exactly "//" followed by
// the key name (compared whole, with letter case); the line after it is the
// value (three lines for //DownloadAllPreviewPicturesNOW). Every line is
// tested, value lines too; lines that are no key are passed over. A key that
// occurs twice is applied twice, so the later value wins, and the appended
// donation lines stand in file order. A key whose value line is missing (the
// key is the last line) and a category number beyond the category selector
// set nothing.
//
// Each key sets a text of a control, named by its window's class and its own
// object name, and/or an entry of MessageTexts, or UpToDateText. The windows
// find their controls by these names, so a window that gains its controls
// later is translated without a change here.
//
// Pure functions over line lists: any thread, nothing changes on a failure.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_list.h"
#include "core/shared_state.h"

namespace pallax {

// What text of a control a key sets.
enum class TextSlot {
  Caption,        // of a label, button, check box, menu item, menu or group box
  WindowCaption,  // the window's title; the key names no control
  Hint,           // the tool tip
  PageCaption,    // the caption of the tab that shows this page
  WholeText,      // the whole text of a text box
  AppendedLine,   // one more line at the end of a text box
};

struct ControlKey {
  std::string_view key;      // the whole key line, e.g. "//InstallButton"
  std::string_view window;   // class name of the window, e.g. "TMainForm"
  std::string_view control;  // object name of the control; empty for the window itself
  TextSlot slot;
  int valueLine = 1;  // the value stands this many lines after the key line
};

struct MessageKey {
  std::string_view key;
  int index;  // entry of MessageTexts
};

// Sets UpToDateText.
inline constexpr std::string_view kUpToDateKey = "//FirstCaptionofProgressbar";
// "//MainCat1" ... "//MainCat30": entry n-1 of the translated category selector.
inline constexpr std::string_view kCategoryKeyPrefix = "//MainCat";
inline constexpr int kCategoryKeyCount = 30;
// "//XVM_CAT<c>_OPT<k>": the caption of slot 20*(c-1)+k of the XVM settings window.
inline constexpr int kXvmCaptionCategoryCount = 5;
inline constexpr int kXvmOptionsPerCategory = 20;
inline constexpr std::string_view kXvmWindow = "TForm6";

// Every key that sets a control, window by window (main window, settings
// window, donation window), in the order a key's targets are set.
std::span<const ControlKey> ControlKeys();
// Every key that sets an entry of MessageTexts.
std::span<const MessageKey> MessageKeys();

// One text for one control.
struct ControlText {
  std::string window;
  std::string control;
  TextSlot slot = TextSlot::Caption;
  std::string text;
  bool operator==(const ControlText&) const = default;
};

// What a language file sets, in file order.
struct InterfaceText {
  std::vector<ControlText> controls;
  // (index of MessageTexts, text)
  std::vector<std::pair<int, std::string>> messages;
  std::optional<std::string> upToDateText;
  // The translated category selector: one entry per category, empty unless a
  // //MainCat<n> key set it.
  std::vector<std::string> categories;
};

// Reads the keys of the main, settings and donation windows and of the
// messages from lines; categoryCount is the number of categories the
// category selector shows. The XVM keys are not read here.
InterfaceText ReadInterfaceText(const LineList& lines, std::size_t categoryCount);

// MessageTexts and UpToDateText from text (the entries it does not set keep
// their texts).
void ApplyMessageTexts(SharedState& state, const InterfaceText& text);

// One caption of the XVM settings window.
struct XvmCaption {
  int slot = 0;  // 1 ... 100
  std::string text;
  bool operator==(const XvmCaption&) const = default;
};

// Object name of an XVM option slot: "RadioGroup" + slot.
std::string XvmSlotControl(int slot);

// The captions the XVM keys of lines set, in file order: only keys whose
// value line is not empty. A key on the last line ends the reading.
std::vector<XvmCaption> ReadXvmCaptions(const LineList& lines);

}  // namespace pallax
