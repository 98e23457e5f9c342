// Composing, checking and placing XVM option records in an option file's
// lines, as the admin window's "XVM Options" page and `pallax-cli admin
// xvm-option` do (record layout in xvm/xvm_record.h).
//
// Records are found by their name lines only: line 34 * i for whole records
// i = 0, 1, ...; a label or replacement line that happens to equal a name is
// never taken for a record. Overwriting and deleting check that the record
// lies wholly inside the lines first and change nothing otherwise.
//
// Picture names become names of files in the server's folder, so they are
// checked: a plain file name ending in ".jpg", neither a file the server
// holds for the program (remote/server_files.h) nor a mod picture
// "<digits>-<digits>.jpg" (both compared without regard to letter case).
//
// Plain functions over line lists: any thread.
#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "core/line_list.h"
#include "core/result.h"
#include "xvm/xvm_edit.h"
#include "xvm/xvm_record.h"

namespace pallax {

// Messages of "apply changes", in the order the checks run.
inline constexpr const char* kXvmMissingKind = "Missing: Edit or Radiogroup ?";
inline constexpr const char* kXvmMissingFile = "Missing: File to Edit ?";
inline constexpr const char* kXvmMissingSearch = "Missing: Text to Edit ?";
inline constexpr const char* kXvmMissingName = "Missing: Name of Option ?";
inline constexpr const char* kXvmMissingConfig = "Missing: XVM CONFIG ?";
inline constexpr const char* kXvmSameReplacement = "Not Possible: Text to edit is SAME = Text to replace";
inline constexpr const char* kXvmOptionAdded = "ADD NEW OPTION OK";
inline constexpr const char* kXvmOptionSaved = "SAVE CHANGES OK";

inline constexpr const char* kXvmKindRadiogroup = "Radiogroup";

enum XvmAuthoringErrorCode {
  kXvmRecordOutOfRange = 70,  // no whole record starts at that line
  kXvmPictureNameRefused,     // a picture name the server's folder cannot take
};

// The fields of the page, one per record line they fill.
struct XvmOptionForm {
  bool kindChosen = false;                           // RadioGroup6's one choice ("Radiogroup")
  std::string name;                                  // offset 0
  std::string file;                                  // offset 2
  std::string search;                                // offset 3
  std::array<std::string, kXvmValues> labels;        // offsets 4, 6, ... 22
  std::array<std::string, kXvmValues> replacements;  // offsets 5, 7, ... 23
  std::string configSet = kXvmDefaultConfigSet;      // offset 24
  std::string secondSearch;                          // offset 27
  std::string secondReplacement1;                    // offset 28
  std::string secondReplacement2;                    // offset 29
  bool operator==(const XvmOptionForm&) const = default;
};

// The first failed check's message; nullopt when the form can be applied.
std::optional<std::string> CheckXvmOptionForm(const XvmOptionForm& form);

// The names of the whole records (line 34 * i), in file order.
std::vector<std::string> XvmOptionNames(const LineList& lines);
// The first line of the last whole record whose name line equals name.
std::optional<std::size_t> FindXvmOption(const LineList& lines, const std::string& name);
// The first line of record `index` (from 0) when it is a whole record.
std::optional<std::size_t> XvmOptionStart(const LineList& lines, std::size_t index);

// The form filled from the record that starts at first (a line past the end
// counts as empty): a kind of "Radiogroup" or "Edit" selects the choice.
XvmOptionForm XvmOptionFormAt(const LineList& lines, std::size_t first);

// The form as a new record: 34 lines ending with "RESERVE 4" ... "RESERVE 10".
std::vector<std::string> NewXvmRecordLines(const XvmOptionForm& form, const std::string& picture1,
                                           const std::string& picture2);
void AppendXvmOption(LineList& lines, const XvmOptionForm& form, const std::string& picture1,
                     const std::string& picture2);
// Overwrites offsets 0 ... 29 of the record that starts at first (the kind
// line becomes "Radiogroup"); offsets 30 ... 33 stay.
Status OverwriteXvmOption(LineList& lines, std::size_t first, const XvmOptionForm& form, const std::string& picture1,
                          const std::string& picture2);
// Removes the 34 lines of the record that starts at first.
Status DeleteXvmOption(LineList& lines, std::size_t first);

// Why name cannot be an option picture's name on the server; nullopt when it can.
std::optional<std::string> CheckXvmPictureName(const std::string& name);

}  // namespace pallax
