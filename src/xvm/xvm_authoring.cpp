/*
 * Turns the fields of the admin form into 34-line option records and back, inside the LineList
 * passed in; storing that list is left to the caller. CheckXvmOptionForm and CheckXvmPictureName
 * return the reason for refusing input, but the functions that write records do not call them, so
 * running them first is up to the caller. FindXvmOption and XvmOptionStart yield the first line of
 * a record, which is the position that XvmOptionFormAt, OverwriteXvmOption and DeleteXvmOption
 * work from.
 */
#include "xvm/xvm_authoring.h"

#include "remote/server_files.h"

namespace pallax {

namespace {

constexpr std::size_t kRecord = static_cast<std::size_t>(kXvmRecordLines);

// In a list of 70 lines, 0 and 34 pass, while 68 fails because only 2 lines follow from there.
bool IsWholeRecordStart(const LineList& lines, std::size_t first) {
  return first % kRecord == 0 && first + kRecord <= lines.size();
}

Status OutOfRange(std::size_t first, std::size_t size) {
  return MakeError("No whole option starts at line " + std::to_string(first) + " of an option file of " +
                       std::to_string(size) + " lines; nothing was changed.",
                   kXvmRecordOutOfRange);
}

// Folds A to Z only, so the bytes of other UTF-8 letters pass unchanged and the locale plays no
// part.
char Lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool EndsWithNoCase(const std::string& s, std::string_view suffix) {
  // Must come first: for an s shorter than suffix the index in the loop would wrap around.
  if (s.size() < suffix.size()) return false;
  for (std::size_t i = 0; i < suffix.size(); ++i) {
    if (Lower(s[s.size() - suffix.size() + i]) != Lower(suffix[i])) return false;
  }
  return true;
}

// "<digits>-<digits>.jpg": the pattern of the mod pictures.
bool IsModPictureName(const std::string& name) {
  // Cuts four characters unseen, so the name must already be known to end in ".jpg" with something
  // before it; CheckXvmPictureName tests that earlier.
  const std::string stem = name.substr(0, name.size() - 4);
  const std::size_t dash = stem.find('-');
  // Both sides of the first dash need a digit, so "-5" and "12-" fail here. A second dash, as in
  // "12-3-4", fails in the loop because it is no digit.
  if (dash == std::string::npos || dash == 0 || dash + 1 == stem.size()) return false;
  for (std::size_t i = 0; i < stem.size(); ++i) {
    if (i != dash && (stem[i] < '0' || stem[i] > '9')) return false;
  }
  return true;
}

}  // namespace

std::optional<std::string> CheckXvmOptionForm(const XvmOptionForm& form) {
  if (!form.kindChosen) return std::string(kXvmMissingKind);
  if (form.file.empty()) return std::string(kXvmMissingFile);
  if (form.search.empty()) return std::string(kXvmMissingSearch);
  if (form.name.empty()) return std::string(kXvmMissingName);
  if (form.configSet.empty()) return std::string(kXvmMissingConfig);
  // search is known to be non-empty by now, so replacements left empty never count as the same
  // text.
  for (const std::string& replacement : form.replacements) {
    if (replacement == form.search) return std::string(kXvmSameReplacement);
  }
  return std::nullopt;
}

std::vector<std::string> XvmOptionNames(const LineList& lines) {
  std::vector<std::string> names;
  for (std::size_t first = 0; first + kRecord <= lines.size(); first += kRecord) names.push_back(lines[first]);
  return names;
}

std::optional<std::size_t> FindXvmOption(const LineList& lines, const std::string& name) {
  std::optional<std::size_t> found;
  for (std::size_t first = 0; first + kRecord <= lines.size(); first += kRecord) {
    if (lines[first] == name) found = first;
  }
  return found;
}

std::optional<std::size_t> XvmOptionStart(const LineList& lines, std::size_t index) {
  if (index >= lines.size() / kRecord) return std::nullopt;
  return index * kRecord;
}

XvmOptionForm XvmOptionFormAt(const LineList& lines, std::size_t first) {
  auto at = [&](std::size_t offset) -> std::string {
    return first + offset < lines.size() ? lines[first + offset] : std::string();
  };
  XvmOptionForm form;
  form.kindChosen = at(1) == kXvmKindRadiogroup || at(1) == "Edit";
  form.name = at(0);
  form.file = at(2);
  form.search = at(3);
  for (std::size_t v = 0; v < form.labels.size(); ++v) {
    // Labels and replacements alternate: v = 0 reads offsets 4 and 5, v = 9 reads 22 and 23.
    form.labels[v] = at(4 + 2 * v);
    form.replacements[v] = at(5 + 2 * v);
  }
  // Replaces the form's default too, so an empty line here leaves an empty config set, which
  // CheckXvmOptionForm refuses.
  form.configSet = at(24);
  form.secondSearch = at(27);
  form.secondReplacement1 = at(28);
  form.secondReplacement2 = at(29);
  return form;
}

std::vector<std::string> NewXvmRecordLines(const XvmOptionForm& form, const std::string& picture1,
                                           const std::string& picture2) {
  std::vector<std::string> record{form.name, kXvmKindRadiogroup, form.file, form.search};
  for (std::size_t v = 0; v < form.labels.size(); ++v) {
    record.push_back(form.labels[v]);
    record.push_back(form.replacements[v]);
  }
  record.push_back(form.configSet);
  record.push_back(picture1);
  record.push_back(picture2);
  // The 27 lines so far (4, then 20 labels and replacements, then 3) and these 7 make 34. Any
  // other count would shift records appended later off their multiples of 34.
  for (int reserve = 4; reserve <= 10; ++reserve) record.push_back("RESERVE " + std::to_string(reserve));
  return record;
}

void AppendXvmOption(LineList& lines, const XvmOptionForm& form, const std::string& picture1,
                     const std::string& picture2) {
  // A trailing partial record is no option: the new one starts at the next whole record.
  for (std::string& line : NewXvmRecordLines(form, picture1, picture2)) lines.Add(std::move(line));
}

Status OverwriteXvmOption(LineList& lines, std::size_t first, const XvmOptionForm& form, const std::string& picture1,
                          const std::string& picture2) {
  // Tested before the first assignment, so a refused call changes nothing and offset 29, the
  // highest one written, exists.
  if (!IsWholeRecordStart(lines, first)) return OutOfRange(first, lines.size());
  lines[first + 1] = kXvmKindRadiogroup;
  lines[first] = form.name;
  lines[first + 2] = form.file;
  lines[first + 3] = form.search;
  for (std::size_t v = 0; v < form.labels.size(); ++v) {
    lines[first + 4 + 2 * v] = form.labels[v];
    lines[first + 5 + 2 * v] = form.replacements[v];
  }
  lines[first + 24] = form.configSet;
  lines[first + 25] = picture1;
  lines[first + 26] = picture2;
  lines[first + 27] = form.secondSearch;
  lines[first + 28] = form.secondReplacement1;
  lines[first + 29] = form.secondReplacement2;
  return {};
}

Status DeleteXvmOption(LineList& lines, std::size_t first) {
  if (!IsWholeRecordStart(lines, first)) return OutOfRange(first, lines.size());
  auto& v = lines.lines();
  // Taking out exactly 34 lines keeps the later records on multiples of 34, but each now starts 34
  // lines earlier, so positions found before the call must be looked up again.
  v.erase(v.begin() + static_cast<std::ptrdiff_t>(first), v.begin() + static_cast<std::ptrdiff_t>(first + kRecord));
  return {};
}

std::optional<std::string> CheckXvmPictureName(const std::string& name) {
  const std::string quoted = "\"" + name + "\"";
  // The size test refuses ".jpg" alone, which has no name before the ending.
  if (!EndsWithNoCase(name, ".jpg") || name.size() == 4) {
    return "The picture " + quoted + " is not a .jpg file: only JPEG pictures (*.jpg) can be uploaded.";
  }
  bool onlyDotsAndBlanks = true;
  for (const char c : name) {
    // Where char is signed, bytes from 0x80 up are negative; without the cast they would count as
    // control characters and names with non-ASCII letters would be refused.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7f) {
      return "The picture name " + quoted + " is not a plain file name.";
    }
    if (c != '.' && c != ' ') onlyDotsAndBlanks = false;
  }
  if (onlyDotsAndBlanks) return "The picture name " + quoted + " is not a plain file name.";
  if (IsServerIndexName(name)) {
    return "The picture name " + quoted + " is the name of a file the server holds for Pallax; rename the picture.";
  }
  if (IsModPictureName(name)) {
    return "The picture name " + quoted +
           " has the form of a mod's preview picture (<id>-<n>.jpg); rename the picture so it cannot replace one.";
  }
  return std::nullopt;
}

}  // namespace pallax
