// Mod options: the line-option file <id>.opt, the file-option file <id>.opt2,
// the XVM rules, and the options step that runs when the user checks a mod.
//
// The user's answers are applied at once to the mod's package copy
// DataDir\Files\<id>\ and to its file list record INF_FILES\<id>.inf; the next
// install run copies the package into the game. Options change only files of
// the package below its mods\ and res_mods\ folders (CheckPackageFilePath,
// catalogue/package_copy.h): an option file that names any other path
// refuses the mod. In the game they delete only the mod's own files
// (OwnGameFiles, install/mod_reset.h).
//
// The options dialog (TForm14) is reached through OptionsPrompt. The step does
// not wait for the dialog: it shows it and returns, so the mod goes on the
// pending selection while the dialog is still open. Each later press of its OK
// button is handed to the step's handler, which applies the answers or says
// what is missing while the dialog stays open.
#pragma once

#include <array>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/line_list.h"
#include "core/result.h"
#include "session/app_context.h"

namespace pallax {

namespace fs = std::filesystem;

inline constexpr int kOptionGroupCount = 6;
inline constexpr int kChoicesPerGroup = 6;
inline constexpr int kFileOptionCount = 10;

inline constexpr const char* kXvmFlagOpen = "OPEN_XVM";
inline constexpr const char* kXvmFlagNotCompatible = "NOT_XVM_COMP";
// Present in the game folder when XVM is installed.
inline constexpr const char* kXvmPackageMarker = "res_mods\\mods\\xfw_packages\\xvm_main\\xfw_package.json";
// Folder of the alternative files of file options, below DataDir\Files.
inline constexpr const char* kOpt2FolderName = "OPT2";

inline constexpr const char* kTextNotXvmCompatible = "This Mod is not XVM compatible!";
inline constexpr const char* kTextDisableNonCompatible =
    "Please disable first all \"NON Compatible\" XVM Mods. Marked with * ";

// A line-option file: line 0 the configuration file (relative to the package
// folder), then per group g the caption (1 + 14g), the configuration line
// number counted from 1 (2 + 14g), and six label/replacement pairs
// (3 + 14g + 2j, 4 + 14g + 2j); line 100 the XVM flag.
struct LineOptionFile {
  LineList lines;

  std::string Line(std::size_t index) const { return index < lines.size() ? lines[index] : std::string(); }
  std::string ConfigPath() const { return Line(0); }
  // Line 100; empty when the file is shorter.
  std::string XvmFlag() const { return Line(100); }
  std::string Caption(int group) const { return Line(1 + 14 * group); }
  std::string LineNumberText(int group) const { return Line(2 + 14 * group); }
  // The labels the dialog lists for a group: every label that is neither empty
  // nor the placeholder "Option<j+1>" of its own position, in position order.
  std::vector<std::string> Choices(int group) const;
  // Replacement text for the listed choice at position choice (the k-th listed
  // choice takes the text of position k).
  std::string Replacement(int group, int choice) const { return Line(4 + 14 * group + 2 * choice); }
};

// A file-option file: line 0 the default option (1 .. 10), per option k the
// name (1 + 2k) and the file's path relative to the game folder (2 + 2k),
// line 21 the mode ("DIFFERENT", anything else means "SAME").
struct FileOptionFile {
  LineList lines;

  std::string Line(std::size_t index) const { return index < lines.size() ? lines[index] : std::string(); }
  // Line 0 as a number; nullopt when it is not one.
  std::optional<int> DefaultOption() const;
  std::string Name(int option) const { return Line(1 + 2 * option); }
  std::string Path(int option) const { return Line(2 + 2 * option); }
  bool Different() const { return Line(21) == "DIFFERENT"; }
  // Names of the options whose name line is not empty, in order.
  std::vector<std::string> Names() const;
};

// The name part of a relative path that uses '\' or '/'.
std::string BareFileName(const std::string& path);

// What the options dialog shows.
struct OptionGroupView {
  std::string caption;
  std::vector<std::string> items;  // a group is shown only when it has items
};

struct OptionsDialogView {
  // Which OK button is visible: Button1 applies line options, Button2 file options.
  enum class Mode { LineOptions, FileOptions };
  Mode mode = Mode::LineOptions;
  // The mod the options are for: its id and display name (empty when the
  // local mod list does not name it).
  std::string modId;
  std::string modName;
  std::array<OptionGroupView, kOptionGroupCount> groups;
  // Entry of the first group selected when the dialog opens; -1 for none.
  int preselected = -1;
  // The player's answers in place now (option_answers.h), selected when the
  // dialog opens and taking the place of preselected; -1 where none is known.
  std::array<int, kOptionGroupCount> earlier{-1, -1, -1, -1, -1, -1};
};

// The chosen position of each group, -1 where nothing is chosen.
using OptionChoices = std::array<int, kOptionGroupCount>;

class OptionsPrompt {
 public:
  virtual ~OptionsPrompt() = default;

  // Shows the dialog with view and disables the main window; returns without
  // waiting. Every later press of the visible OK button calls onOk with the
  // current choices; when onOk returns true the dialog closes, unless onOk
  // showed the dialog again with new content. Closing it in any way enables
  // the main window again and drops onOk. A front end without a dialog (the
  // console) answers at once by calling onOk before it returns.
  virtual void ShowOptions(const OptionsDialogView& view, std::function<bool(const OptionChoices&)> onOk) = 0;

  // Text of the settings dialog's game folder field; nullopt means GameDir.
  virtual std::optional<fs::path> GameDirField() { return std::nullopt; }

  // The line options of mod id cannot be offered (why: the configuration
  // file they change cannot be read or its path is refused; the log says
  // so). The step goes on with the file options and the package's defaults;
  // a front end that holds answers for those line options fails the mod.
  virtual void LineOptionsSkipped(const std::string& /*id*/, const std::string& /*why*/) {}
};

enum class OptionsStepResult {
  Accepted,  // the check handling goes on (the mod goes on the pending selection)
  Refused,   // an XVM rule or an option path outside the package's folders refused the
             // mod: uncheck it and end the check handling
};

// The options step for mod id (SelectedMod), run after the user checked it.
// Returns as soon as the dialog is shown (or when there is nothing to ask);
// the answers are applied when the dialog's OK button is pressed. prompt and
// ctx must outlive the dialog.
OptionsStepResult RunOptionsStep(AppContext& ctx, OptionsPrompt& prompt, const std::string& id);

// ---- the pieces of the step, also used on their own --------------------------

// Reads a line-option or file-option file (a missing file is an error).
Result<LineOptionFile> ReadLineOptionFile(const fs::path& path);
Result<FileOptionFile> ReadFileOptionFile(const fs::path& path);

// True when the game folder holds the XVM package marker file.
bool XvmInstalled(const fs::path& gameDir);

// The dialog content for line options (Button1) and file options (Button2).
OptionsDialogView LineOptionsView(const LineOptionFile& opt);
OptionsDialogView FileOptionsView(const FileOptionFile& opt2);

// Button1: checks that every shown group has a choice (otherwise shows
// "Please select a option: " + the group's caption and returns false), then
// replaces the configuration lines and writes the configuration file (ANSI,
// CR LF) below the package folder. A bad line number, a configuration path
// that is not a file below the package's mods\ or res_mods\ folder or an
// unwritable file shows the error and returns false; nothing is written then.
bool ApplyLineOptions(AppContext& ctx, const std::string& id, const LineOptionFile& opt, const LineList& config,
                      const OptionChoices& choices);

// Button2: places the file of option chosen (-1 for none) in the package and
// keeps the file list record in step (the files at the option paths, lines
// 2, 4 .. 20, are removed from the package and the record first, and from
// the game folder gameDir where they are the installed mod's own files).
// Checks everything before it changes anything: every option path names a
// file below the package's mods\ or res_mods\ folder (otherwise the options
// are refused), the default option number, the record, the chosen option's
// file in Files\OPT2\; a path that would leave the game folder through a
// link is logged and left alone. Returns false after showing the error when
// it changed nothing.
bool ApplyFileOptions(AppContext& ctx, const std::string& id, const FileOptionFile& opt2, int chosen,
                      const fs::path& gameDir);

}  // namespace pallax
