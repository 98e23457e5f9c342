// The language template: a language file that reproduces the texts in force
// ("Create a new Language (Loading used Language)" of the admin window's
// "Language" page, `pallax-cli admin language template`).
//
// The template lists, in this order:
//  1. the category selector's entries as //MainCat1 ... //MainCat<n> (at
//     most 30) with their texts, then //MainCat with the selector's caption
//     and one empty line;
//  2. the keys of LanguageTemplateEntries(), each key line followed by its
//     value line(s) and one empty line (two after //Settings);
//  3. for the XVM categories 1 to 5 the 20 keys //XVM_CAT<c>_OPT<k> with the
//     captions of the settings window's option slots, two empty lines after
//     each category but the last.
// Where the texts come from is the caller's: the windows read their
// controls, the console takes the built-in texts with the language in force
// applied. Plain functions: any thread.
#pragma once

#include <array>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_list.h"
#include "i18n/interface_keys.h"

namespace pallax {

// One value line (or, for a whole text, several) of a template key: a text of
// a control, or an entry of MessageTexts (message >= 0).
struct TemplateEntry {
  std::string_view key;
  std::string_view window;   // class name; empty for a message
  std::string_view control;  // object name; empty for the window itself
  TextSlot slot = TextSlot::Caption;
  int message = -1;
};

// The template's keys in order; a key with several value lines (the three
// captions of //DownloadAllPreviewPicturesNOW) has one entry per line.
std::span<const TemplateEntry> LanguageTemplateEntries();

struct LanguageTemplateTexts {
  std::vector<std::string> categories;  // the category selector in force, in order
  std::string categoryCaption;          // its caption
  // The text of a control entry (a whole text may hold line breaks: one line each).
  std::function<std::string(const TemplateEntry&)> controlText;
  std::vector<std::string> messageTexts;  // MessageTexts
  // The XVM settings window's option slot captions, slot 1 ... 100 (missing: empty).
  std::vector<std::string> xvmCaptions;
};

LineList BuildLanguageTemplate(const LanguageTemplateTexts& texts);

// The windows' built-in (English) text of a template entry's control, as the
// windows show it before any language is applied; the console builds its
// template from these. "Categories" is the category selectors' caption.
std::string BuiltInControlText(const TemplateEntry& entry);
inline constexpr const char* kBuiltInCategoryCaption = "Categories";

// The texts of a template without windows: the built-in texts with the
// language file `language` applied (empty: English), the category selector
// as the main window shows it (the server's categories in English, the
// language's //MainCat entries otherwise), MessageTexts as given, and the XVM
// option captions (option names, then the language's XVM keys).
LanguageTemplateTexts ConsoleTemplateTexts(const LineList& language, const std::vector<std::string>& serverCategories,
                                           const std::vector<std::string>& messageTexts,
                                           std::vector<std::string> xvmCaptions);

}  // namespace pallax
