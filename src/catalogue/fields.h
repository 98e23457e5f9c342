// Splitting catalogue lines into fields, and the fields of a mod list line.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace pallax {

// Splits a catalogue line:
//  1. commas separate fields;
//  2. a double quote or an apostrophe opens a quoted stretch that runs to the
//     next occurrence of the same character; commas inside it do not separate,
//     and the quote characters stay part of the field;
//  3. empty fields are dropped (later fields shift left);
//  4. blanks stay part of the field; CR and LF at the start of a field are skipped;
//  5. fields are returned as they stand (no trimming).
std::vector<std::string> SplitFields(std::string_view line);

// A mod list line: display name, id, category, version stamp, optional flag.
struct ModLine {
  std::string name;      // field 0
  std::string id;        // field 1
  std::string category;  // field 2
  std::string version;   // field 3
  std::string optional;  // field 4, "Optional=NEIN" or "Optional=JA"

  // Field 4 is exactly "Optional=NEIN".
  bool IsNormal() const { return optional == "Optional=NEIN"; }
};

inline constexpr const char* kNormalModFlag = "Optional=NEIN";

// The fields of a mod list line; nullopt when it has fewer than five fields.
std::optional<ModLine> ParseModLine(std::string_view line);

// The value after "Optional=" of the first field that starts with "Optional=";
// nullopt when no field does.
std::optional<std::string> OptionalFlagByName(const std::vector<std::string>& fields);

}  // namespace pallax
