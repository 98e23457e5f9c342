// Choosing and applying the interface language: "Download all Languages" of
// the settings window, the language selector's choice, and the application
// at start-up once the consistency scan has ended.
//
// The press functions are called on the user-interface thread. They disable
// the settings window and download on a worker ("languagedownload"); the
// texts are put on the windows, MessageTexts, UpToDateText and LanguageLines
// are changed, and the settings window is enabled again on the
// user-interface thread. A failed download changes no text, tells what failed
// in an error box and shows the server's category names again.
#pragma once

#include <string>

#include "i18n/language_host.h"
#include "session/app_context.h"

namespace pallax {

inline constexpr const char* kNoLanguageFile = "No language File found on Server";
inline constexpr const char* kRestartPallax = "Restart Pallax";

enum class LanguageApplyOrigin {
  Chosen,   // the user picked the language in the selector
  Startup,  // LanguagePending after the consistency scan: never saves or closes
};

// "Download all Languages" (Button12): the server's Langcat.txt and every
// listed language file into DataDir\Language, then the selector holds the
// listed names, sorted. No list on the server: "No language File found on
// Server" and the selector keeps its entries. A listed language whose file
// fails ends the download there; the names so far stay, unsorted.
void PressDownloadAllLanguages(AppContext& ctx, LanguageHost& host);

// Applies the language name (the selector's choice; empty: none chosen, so
// nothing is done).
//  - "English" (chosen only): saves the settings, shows "Restart Pallax" and
//    closes the main window. When the settings could not be saved the program
//    stays open, so the choice is not lost silently.
//  - any other name: downloads "<name>.lang" afresh, keeps its lines in
//    LanguageLines and applies its keys to MessageTexts, UpToDateText and the
//    windows (host.ShowInterfaceText). A name that is no plain file name is
//    refused with a log line.
// The transfer bar is reset at the end.
void PressApplyLanguage(AppContext& ctx, LanguageHost& host, const std::string& name, LanguageApplyOrigin origin);

}  // namespace pallax
