#include "xvm/xvm_record.h"

#include <algorithm>

#include "core/encoding.h"

namespace pallax {

XvmOptionRecord::XvmOptionRecord(const LineList& lines, int option) : fields_(kXvmRecordLines) {
  if (option < 1) return;
  const std::size_t base = static_cast<std::size_t>(kXvmRecordLines) * static_cast<std::size_t>(option - 1);
  for (std::size_t i = 0; i < fields_.size() && base + i < lines.size(); ++i) fields_[i] = lines[base + i];
}

const std::string& XvmOptionRecord::Field(int offset) const {
  static const std::string kEmpty;
  return offset >= 0 && offset < kXvmRecordLines ? fields_[static_cast<std::size_t>(offset)] : kEmpty;
}

std::vector<XvmChoice> XvmOptionRecord::Choices() const {
  std::vector<XvmChoice> choices;
  for (int v = 1; v <= kXvmValues; ++v) {
    if (!Label(v).empty()) choices.push_back({Label(v), v});
  }
  return choices;
}

int XvmRecordCount(const LineList& lines) { return static_cast<int>(lines.size() / kXvmRecordLines); }

namespace {

// Whether line begins with a search text already folded. Folding maps one code
// point to one, and no code point takes more than four bytes, so only the
// line's first 4 * (search bytes) bytes need folding.
bool BeginsWithFolded(std::string_view line, const std::u32string& folded) {
  // Configuration lines are nearly always ASCII: compare those bytes directly
  // and fold only from the first other byte on.
  std::size_t i = 0;
  for (; i < folded.size() && i < line.size(); ++i) {
    const auto b = static_cast<unsigned char>(line[i]);
    if (b >= 0x80 || folded[i] >= 0x80) break;
    const char32_t lower = b >= 'A' && b <= 'Z' ? b + 0x20 : b;
    if (lower != folded[i]) return false;
  }
  if (i == folded.size()) return true;
  if (i == line.size()) return false;
  const std::u32string head = FoldCaseToCodePoints(line.substr(0, std::min(line.size(), 4 * folded.size())));
  return head.size() >= folded.size() && head.compare(0, folded.size(), folded) == 0;
}

}  // namespace

bool XvmLineMatches(std::string_view line, std::string_view search) {
  if (search.empty()) return false;
  return BeginsWithFolded(line, FoldCaseToCodePoints(search));
}

std::optional<std::size_t> XvmFindLine(const std::vector<std::string>& lines, std::string_view search) {
  if (search.empty()) return std::nullopt;
  const std::u32string folded = FoldCaseToCodePoints(search);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (BeginsWithFolded(lines[i], folded)) return i;
  }
  return std::nullopt;
}

std::optional<int> XvmRecogniseValue(const std::vector<std::string>& fileLines, const XvmOptionRecord& record) {
  const auto index = XvmFindLine(fileLines, record.Search());
  if (!index) return std::nullopt;
  std::optional<int> found;
  for (const XvmChoice& choice : record.Choices()) {
    if (fileLines[*index] == record.Replacement(choice.value)) found = choice.value;
  }
  return found;
}

int XvmSlotHeight(int choices) {
  if (choices <= 0) return 0;
  if (choices <= 2) return 50;
  if (choices <= 4) return 75;
  if (choices <= 6) return 90;
  if (choices <= 8) return 95;
  return 100;
}

}  // namespace pallax
