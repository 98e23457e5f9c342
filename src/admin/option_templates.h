// The option templates of a mod, as the admin edits them before an upload:
// DataDir\Admin\Templates\<id>.opt (line options) and <id>.opt2 (file
// options), in the formats the install side reads (install/mod_options.h).
//
// The editor window (TForm13) shows the line-option template as text: line 0
// the configuration file, then blocks of 14 lines (question, line number, six
// pairs of choice label and replacement line). Saved, the text is followed by
// 102 empty lines, and line 100 carries the XVM flag that the check boxes of
// "Mods Management" write. These functions keep that flag where it is, never
// let blocks reach line 100, and refuse a seventh block (users are shown six
// questions).
//
// The file-option template is 22 lines: the default row (1..10), name and
// path of rows 1 to 10, and the mode word "SAME" or "DIFFERENT".
//
// Pure functions and small file operations; any thread.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "core/line_list.h"
#include "core/result.h"

namespace pallax {

namespace fs = std::filesystem;

inline constexpr int kMaxOptionBlocks = 6;
inline constexpr std::size_t kOptionFlagLine = 100;

fs::path LineOptionTemplatePath(const fs::path& dataDir, const std::string& id);
fs::path FileOptionTemplatePath(const fs::path& dataDir, const std::string& id);

// One block of the form ("Add this Option to Option File").
struct OptionBlock {
  std::string question;    // Edit2
  std::string lineNumber;  // Edit12
  std::array<std::pair<std::string, std::string>, 6> choices;  // (label, replacement line)
};

// The text lines without the padding: trailing empty lines dropped.
std::vector<std::string> TrimmedOptionText(std::vector<std::string> lines);

// The editor's text of a saved line-option template: lines 0 to 99 without
// the trailing empty lines (line 100 and the padding stay out of the text;
// text that an earlier save pushed past the padding is brought back after the
// blocks, where users see it).
std::vector<std::string> OptionTextOfTemplate(const LineList& opt);

// Appends a block to the editor's text (the configuration file first when the
// text is empty). Refuses a seventh block.
Result<std::vector<std::string>> AppendOptionBlock(const std::vector<std::string>& text, const std::string& configFile,
                                                   const OptionBlock& block);

// The template to save for the editor's text, with flag on line 100 (empty for
// none). nullopt when the text is empty (the template is removed). Refuses
// text whose blocks are not whole 14-line blocks, or more than six.
Result<std::optional<LineList>> LineOptionTemplateOfText(const std::vector<std::string>& text,
                                                        const std::string& flag);

// The XVM flag on line 100 of the template at path: a flag-only template (102
// empty lines, the flag on line 100) when there is none; an empty flag empties
// line 100 of an existing template and creates none. The folder is created.
Status WriteTemplateXvmFlag(const fs::path& path, const std::string& flag);

// The file-option form.
struct FileOptionForm {
  std::array<std::pair<std::string, std::string>, 10> rows;  // (name, path)
  int defaultRow = -1;                                        // 0..9, -1 none checked
  enum class Mode { None, Same, Different } mode = Mode::None;
};

inline constexpr const char* kNoDefaultSelectedText = "no default selected";
inline constexpr const char* kNoFileModeSelectedText = "no filemode selected";

// The 22 lines of a form; refused with the editor's messages when no default
// row or no mode is chosen.
Result<LineList> FileOptionTemplateOfForm(const FileOptionForm& form);
// A saved template in the form: the row whose number is line 0 exactly is the
// default, the last line "SAME" chooses the first mode, anything else the second.
FileOptionForm FileOptionFormOfTemplate(const LineList& opt2);

}  // namespace pallax
