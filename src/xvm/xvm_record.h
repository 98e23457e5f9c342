// One XVM option record: 34 lines of an option file, addressed by position.
//
//   offset 0        option name (the slot's caption; empty hides the slot)
//   offset 1        kind ("Radiogroup" or "Edit"; only authoring reads it)
//   offset 2        the configuration file, relative to the config set folder
//   offset 3        search text of the controlled line
//   offset 2 + 2v   label of value v (v = 1 .. 10)
//   offset 3 + 2v   replacement line of value v
//   offset 24       config set the option was written for
//   offset 25, 26   picture names
//   offset 27       second search text (values 1 and 2 only)
//   offset 28, 29   second replacement lines of values 1 and 2
//   offset 30 .. 33 reserve
//
// Option k of a file starts at line 34 * (k - 1); a line past the end of the
// file counts as empty. Plain values, any thread.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_list.h"

namespace pallax {

inline constexpr int kXvmRecordLines = 34;
inline constexpr int kXvmValues = 10;
// The settings window has 20 option slots for each of the categories 1 to 5.
inline constexpr int kXvmSlotsPerCategory = 20;
inline constexpr int kXvmSlotCategories = 5;

// A choice as the settings window lists it: its label and the value whose
// replacement line it writes. Labels may have gaps, so the n-th listed choice
// need not be value n.
struct XvmChoice {
  std::string label;
  int value = 0;  // 1 .. 10
  bool operator==(const XvmChoice&) const = default;
};

class XvmOptionRecord {
 public:
  // Option `option` (from 1) of an option file's lines.
  XvmOptionRecord(const LineList& lines, int option);

  // The line at an offset of the record; empty past the end of the file.
  const std::string& Field(int offset) const;

  const std::string& Name() const { return Field(0); }
  const std::string& File() const { return Field(2); }
  const std::string& Search() const { return Field(3); }
  const std::string& Label(int value) const { return Field(2 + 2 * value); }
  const std::string& Replacement(int value) const { return Field(3 + 2 * value); }
  const std::string& Picture1() const { return Field(25); }
  const std::string& Picture2() const { return Field(26); }
  const std::string& SecondSearch() const { return Field(27); }
  // Value 1 or 2.
  const std::string& SecondReplacement(int value) const { return Field(27 + value); }

  // Every non-empty label in the order of its value.
  std::vector<XvmChoice> Choices() const;

 private:
  std::vector<std::string> fields_;
};

// Whole records in an option file: the line count divided by 34.
int XvmRecordCount(const LineList& lines);

// Line matching: true when line begins with search, compared without regard
// to letter case. An empty search text matches nothing.
bool XvmLineMatches(std::string_view line, std::string_view search);

// The first line that matches search; nullopt when none does.
std::optional<std::size_t> XvmFindLine(const std::vector<std::string>& lines, std::string_view search);

// The value whose replacement line equals the controlled line exactly (a
// later value wins when several do), among the values that have a choice;
// nullopt when the search text selects no line or nothing matches.
std::optional<int> XvmRecogniseValue(const std::vector<std::string>& fileLines, const XvmOptionRecord& record);

// Height in pixels of an option slot with this many choices (two per row):
// 50 for one or two, 75 for three or four, 90 for five or six, 95 for seven
// or eight, 100 for nine or ten; 0 without choices.
int XvmSlotHeight(int choices);

}  // namespace pallax
