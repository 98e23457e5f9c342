// Settings.txt: the user's choices between runs.
//
// The file is a sequence of key lines, each followed by its value line(s). The
// reader looks only at key lines, never at line numbers; the writers always
// produce one of two fixed layouts (the 36-line default file and the 75-line
// file the settings dialog saves). In memory the file is SharedState::SettingsLines,
// whose LineList keeps the encoding the file was read in.
//
// The windows the settings touch are modelled by SettingsModel: the front end
// copies it into its controls after reading and from its controls before
// writing. Effects that belong to a window or another subsystem go through
// SettingsHooks.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include "core/line_list.h"
#include "core/result.h"
#include "maintenance/cleaning_options.h"
#include "session/app_context.h"

namespace pallax {

struct WindowPos {
  int left = 0;
  int top = 0;
  bool operator==(const WindowPos&) const = default;
};

struct WindowSize {
  int width = 0;
  int height = 0;
  bool operator==(const WindowSize&) const = default;
};

// Position and size of one window.
struct WindowGeometry {
  // Set by the settings file (the window then takes them) or by the front end
  // with the window's current values before writing. Unset: the window keeps
  // its design values, which the writer then stores.
  std::optional<WindowPos> pos;
  std::optional<WindowSize> size;
  WindowPos designPos;
  WindowSize designSize;

  WindowPos Pos() const { return pos.value_or(designPos); }
  WindowSize Size() const { return size.value_or(designSize); }
};

// One font group of the main window. Each part is set only by a non-empty
// "FontSettings" line (or by the front end with the current font before
// writing); an unset part keeps the design value and is written as an empty line.
struct FontGroup {
  std::optional<std::string> name;
  std::optional<int> size;
  std::optional<int> colour;  // the colour value as a signed 32-bit integer
  bool operator==(const FontGroup&) const = default;
};

// The settings dialog's language choice (ComboBox1, a drop-down list that
// starts with the single entry "English", selected).
struct LanguageChoice {
  std::vector<std::string> entries{"English"};
  int selected = 0;  // -1: nothing selected
  // The text of the choice: the selected entry, empty when none is.
  std::string Text() const;
};

struct SettingsModel {
  std::string gameDirField;      // the settings dialog's game directory field (Edit1)
  bool logByStartup = true;      // "Show Log Window by StartUp" (CheckBox2)
  bool preloadMods = true;       // "PreDownload most used Mods by StartUp " (CheckBox1)
  bool proLog = false;           // "Extended Log (Only for Development)" (CheckBox3)
  bool preloadPictures = false;  // "PreDownload ALL Pictures by Startup" (CheckBox4)

  WindowGeometry logWindow{{}, {}, {0, 0}, {600, 400}};
  WindowGeometry mainWindow{{}, {}, {0, 0}, {1024, 700}};
  WindowGeometry xvmWindow{{}, {}, {0, 0}, {800, 600}};
  // Font size of the XVM settings window's first option group; "XVM FONT zoom"
  // sets it for all option groups.
  int xvmFontSize = 8;

  CleaningOptions cleaning;
  LanguageChoice language;

  FontGroup categoryFont;     // RadioGroup1 of the main window
  FontGroup modListFont;      // CheckListBox1
  FontGroup descriptionFont;  // Label1 to Label5
};

// What the reader and writer need from windows and other subsystems.
class SettingsHooks {
 public:
  virtual ~SettingsHooks() = default;
  // "Game PATH": checks GameDir (CheckGameDir of the start-up); false ends the
  // start-up, and no later key is applied.
  virtual bool CheckGameDir(AppContext& ctx);
  // "Log by Startup?" is "no": close the log window.
  virtual void CloseLogWindow(AppContext& ctx) { ctx.Ui().HideLogWindow(); }
  // "XVM FONT zoom": give the size to the XVM settings window at once.
  virtual void ApplyXvmFontZoom(AppContext& /*ctx*/, int /*size*/) {}
  // After a successful WriteSettings: start the consistency scan thread.
  virtual void StartConsistencyScan(AppContext& ctx) = 0;
};

inline constexpr const char* kSettingsFileName = "Settings.txt";
// The key of the game folder, in every settings file this program writes.
inline constexpr const char* kGamePathKey = "Game PATH";

// Errors of ReadSettings; the front end shows the message in an error box.
enum SettingsErrorCode {
  kSettingsNotInteger = 1,  // a value that must be an integer is not one
  kSettingsValueMissing,    // the file ends before a key's last value line ("Language" excepted)
};

// How a walk over the settings ended without an error.
enum class SettingsReadEnd {
  Completed,     // every line was examined
  GameDirEnded,  // CheckGameDir failed: the start-up ends
};

// The default file, exactly 36 lines.
LineList DefaultSettingsLines();

// Replaces SettingsLines by the default file (the ANSI code page, no byte
// order mark) and saves it to SettingsPath.
Status WriteDefaultSettings(AppContext& ctx);

// Applies SettingsLines to the model and the shared state.
//
// Every line is examined as a possible key, value lines too, comparing the
// whole line with letter case against each key in the order of the key table;
// a key that occurs twice is applied twice (the later one wins). Values are
// applied as they are read, line by line, and nothing is rolled back:
//  - an error (kSettingsNotInteger, kSettingsValueMissing) stops the walk; all
//    keys on earlier lines are applied, and of the failing key the value lines
//    before the bad one: "Log Pos" with a bad top keeps the new left,
//    "FontSettings" keeps the lines before the bad size or colour. A bad
//    "XVM FONT zoom" changes nothing.
//  - "Game PATH" sets the field and GameDir before CheckGameDir runs; when it
//    fails the walk ends there (SettingsReadEnd::GameDirEnded).
//  - "Language" on the last line shows "ERROR: Exception Language Load" and
//    the walk goes on.
Result<SettingsReadEnd> ReadSettings(AppContext& ctx, SettingsModel& model, SettingsHooks& hooks);

// The 75-line layout from the model; empty font lines where a font default
// flag of the state is set.
std::vector<std::string> BuildSettingsLines(const SettingsModel& model, const SharedState& state);

// A yes/no option of the settings file: its key and its place in a model.
struct SettingsFlag {
  const char* key;
  bool* value;
};
// The yes/no options of model in the order of the file: the four check boxes
// of the first settings page, then the ten cleaning options.
std::vector<SettingsFlag> SettingsFlags(SettingsModel& model);

// Sets GameDir from the game directory field, rebuilds SettingsLines (keeping
// its encoding) and saves it to SettingsPath through a temporary file; then
// starts the consistency scan. On a write error SettingsLines holds the new
// content, the file keeps the old one, and no scan is started.
Status WriteSettings(AppContext& ctx, const SettingsModel& model, SettingsHooks& hooks);

// Start-up step 4.7: reads Settings.txt, creating it when it is missing and
// restoring it from the defaults when it cannot be read, and applies it.
// Returns whether the start-up goes on. Errors of ReadSettings are shown as an
// error box through the prompter.
bool LoadSettingsAtStartup(AppContext& ctx, SettingsModel& model, SettingsHooks& hooks);

// Decimal integer as the settings hold them: an optional sign and digits,
// within the range of int; nothing else (no blanks).
std::optional<int> ParseSettingsInt(const std::string& text);

}  // namespace pallax
