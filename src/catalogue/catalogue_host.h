// What the catalogue operations ask of the windows.
//
// The catalogue operations (start message, server settings, consistency scan,
// database update, XVM restore) change what the user sees only through this
// interface. Every call has a harmless default, so the console front end and
// the tests implement only what they observe.
//
// Calls come from the user-interface thread and from worker threads. The
// window front end delivers each call to its user-interface thread and waits
// for it (that keeps log lines and window changes in order); the defaults run
// on the calling thread.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "core/line_list.h"
#include "core/shared_state.h"

namespace pallax {

class ScanReadAhead;

struct Rgb {
  std::uint8_t red = 0, green = 0, blue = 0;
  bool operator==(const Rgb&) const = default;
};

// Font colour of the database status label once the update has finished.
inline constexpr Rgb kUpToDateColour{190, 218, 252};

// Fields of the admin window's server settings page that the start-up fills.
enum class AdminField {
  ProgramVersion,  // line 1
  GameVersion,     // line 3
  IdCount,         // line 5
  DonationLink,    // line 9
  StatusText,      // line 11
  StatusLink,      // line 13
  ChatCaption,     // line 15
  ChatPage,        // line 17
};

class CatalogueHost {
 public:
  virtual ~CatalogueHost() = default;

  // --- Threads -------------------------------------------------------------

  // Runs work on the user-interface thread and waits for it. Changes of shared
  // lists that the windows read (LocalModList, ServerSettings, UpToDateText)
  // are made inside such a call. The default runs work at once.
  virtual void RunOnUiThread(const std::function<void()>& work) { work(); }
  // Starts a worker thread (name is the thread's name: "scanwotdir",
  // "ModUpdate", "xvmback"). The default runs work at once on the calling
  // thread; the window front end runs it on a std::thread of its own.
  virtual void StartWorker(const std::string& /*name*/, std::function<void()> work) { work(); }

  // --- Main window -----------------------------------------------------------

  virtual std::string MainWindowTitle() { return current_title_; }
  virtual void SetMainWindowTitle(const std::string& title) { current_title_ = title; }

  // Items of the category group (CategoryList) and its number of columns.
  virtual void SetCategories(const LineList& /*categories*/) {}
  virtual void SetCategoryColumns(int /*columns*/) {}
  // Selects the first category when none is selected, then fills the mod list
  // of the selected category.
  virtual void RefreshCategoryView() {}
  // Applies the language chosen in the settings (LanguagePending).
  virtual void ApplyLanguage() {}

  // Status bar text; an empty text hides the status bar.
  virtual void SetStatusBarText(const std::string& /*text*/) {}
  // Main menu chat entry (Chat1): caption, or hidden.
  virtual void SetChatEntry(const std::string& /*caption*/, bool /*visible*/) {}
  // Cleaning button's idle picture.
  virtual void SetCleaningButtonIdle() {}

  // "Start Game" (Button1), "Install Mods" (Button3) and the three
  // configuration entries "Load from File", "Load last used config", "Save to File".
  virtual void SetStartGameEnabled(bool /*enabled*/) {}
  virtual void SetInstallModsEnabled(bool /*enabled*/) {}
  virtual void SetConfigCommandsEnabled(bool /*enabled*/) {}

  // Database status label (Label7): text and font colour; the window lays it
  // out centred in its panel.
  virtual void SetDatabaseStatus(const std::string& /*text*/, Rgb /*colour*/) {}
  // Database progress bar (ProgressBar3). A position above the maximum shows full.
  virtual void SetDatabaseProgressMaximum(int /*maximum*/) {}
  virtual void SetDatabaseProgressPosition(int /*position*/) {}
  // Sets the position to whatever the maximum is.
  virtual void FillDatabaseProgress() {}
  // One step of the database update: the maximum becomes twice the line count
  // of state.LocalModList (read on the user-interface thread), the position
  // this one. A host may draw steps later and merge them, but draws each one
  // before anything it is asked to do after it.
  virtual void StepDatabaseProgress(const SharedState& state, int position) {
    RunOnUiThread([&] {
      SetDatabaseProgressMaximum(static_cast<int>(2 * state.LocalModList.size()));
      SetDatabaseProgressPosition(position);
    });
  }

  // Switches Timer2 on; when it fires the front end calls OnDatabaseUpdateTimer.
  virtual void ArmDatabaseUpdateTimer() {}
  // The database update could not bring mod id up to date (a download, the
  // unpack or the copy into the game failed); its log line says why.
  virtual void ModUpdateFailed(const std::string& /*id*/) {}
  // The database update is about to change mod id in the mirror or in the
  // game (a refresh, a removal, a pre-download), whether or not it succeeds.
  virtual void ModChangedByUpdate(const std::string& /*id*/) {}
  // A consistency scan ended (its file work; the closing calls follow).
  virtual void ConsistencyScanEnded(bool /*ok*/) {}
  // The read-ahead begun for the next consistency scan, handed over once;
  // none by default.
  virtual std::shared_ptr<ScanReadAhead> TakeScanReadAhead() { return nullptr; }

  // --- Settings dialog (read) ------------------------------------------------

  // Text of the settings dialog's game directory field; nullopt means GameDir.
  virtual std::optional<std::filesystem::path> GameDirField() { return std::nullopt; }
  // "PreDownload ALL Pictures by Startup".
  virtual bool PredownloadPicturesOnStartup() { return false; }
  // "PreDownload most used Mods by StartUp " (settings key "PreLoad Mods?").
  virtual bool PredownloadModsOnStartup() { return false; }
  // Starts the picture pre-download as its settings button does; it starts
  // the consistency scan when it ends.
  virtual void StartPicturePredownload() {}

  // --- Other windows -----------------------------------------------------------

  virtual void SetAdminField(AdminField /*field*/, const std::string& /*text*/) {}
  // Entry of the admin window's column choice for a column count.
  virtual void SelectAdminColumnChoice(int /*columns*/) {}
  // Lines of the server change log window (not shown).
  virtual void SetServerChangeLog(const LineList& /*lines*/) {}
  // The feedback vote window.
  virtual void ShowVoteWindow() {}
  // The program update prompt, run when the server's version line differs
  // from the window title. True when the update was started (the start-up ends
  // there); false when the user declined, after which ApplyServerSettings runs.
  virtual bool OfferProgramUpdate(const std::string& /*serverVersion*/) { return false; }

  // Start message window (TForm12).
  virtual void HideStartMessagePicture() {}
  // Shows the window with the picture (when given) and the text lines.
  virtual void ShowStartMessage(const std::optional<std::filesystem::path>& /*picture*/,
                                const LineList& /*lines*/) {}
  // Navigates the chat window's web view to a page.
  virtual void NavigateChatPage(const std::string& /*address*/) {}

 private:
  std::string current_title_ = kProgramTitle;
};

}  // namespace pallax
