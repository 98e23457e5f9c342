/*
 * Works out which answers a player gave earlier by comparing the option files with what stands in
 * the package. EarlierLineChoices compares replacement texts with configuration lines,
 * EarlierFileChoice compares paths or file contents. Both give a choice counted from 0, or -1 when
 * nothing matches.
 */
#include "install/option_answers.h"

#include <algorithm>
#include <charconv>
#include <string>

#include "core/encoding.h"
#include "core/file_checks.h"
#include "core/paths.h"

namespace pallax {

namespace {

// The largest file compared: option files are small configuration files.
constexpr std::uint64_t kMaxComparedBytes = 16u << 20;

// Accepts a whole decimal number with spaces around it: " 12 " gives 12, while "", "12a" and a
// number too large for int give nothing. A minus sign is read, so the caller has to check the
// lower bound.
std::optional<int> LineNumber(const std::string& text) {
  std::string_view digits = text;
  while (!digits.empty() && digits.front() == ' ') digits.remove_prefix(1);
  while (!digits.empty() && digits.back() == ' ') digits.remove_suffix(1);
  int value = 0;
  const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
  if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) return std::nullopt;
  return value;
}

}  // namespace

OptionChoices EarlierLineChoices(const LineOptionFile& opt, const LineList& config) {
  OptionChoices earlier;
  earlier.fill(-1);
  for (int g = 0; g < kOptionGroupCount; ++g) {
    const std::size_t listed = opt.Choices(g).size();
    const auto n = LineNumber(opt.LineNumberText(g));
    // Line numbers count from 1: with 10 lines, 1 to 10 pass and 10 reads index 9. A group without
    // choices or with an unusable number keeps its -1.
    if (listed == 0 || !n || *n < 1 || static_cast<std::size_t>(*n) > config.size()) continue;
    const std::string& current = config[static_cast<std::size_t>(*n) - 1];
    for (std::size_t k = 0; k < listed; ++k) {
      if (opt.Replacement(g, static_cast<int>(k)) == current) {
        earlier[g] = static_cast<int>(k);
        break;
      }
    }
  }
  return earlier;
}

int EarlierFileChoice(const fs::path& dataDir, const ModPaths& paths, const FileOptionFile& opt2) {
  const int listed = static_cast<int>(opt2.Names().size());
  if (opt2.Different()) {
    LineList record;
    if (!IsFile(paths.infFiles) || !record.Load(paths.infFiles).ok()) return -1;
    for (int k = 0; k < listed; ++k) {
      const std::string rel = opt2.Path(k);
      if (rel.empty()) continue;
      const bool recorded =
          std::any_of(record.begin(), record.end(), [&](const std::string& line) { return EqualsNoCase(line, rel); });
      auto placed = JoinUnderRootNoCase(paths.package, rel);
      // Both signs are needed: a recorded path without a file in the package, or a file that is
      // not recorded, does not count as chosen.
      if (recorded && placed.ok() && IsFile(*placed)) return k;
    }
    return -1;
  }
  const auto d = opt2.DefaultOption();
  // The default option counts from 1, so 2 means Path(1).
  if (!d || *d < 1 || *d > kFileOptionCount) return -1;
  auto placed = JoinUnderRootNoCase(paths.package, opt2.Path(*d - 1));
  if (!placed.ok() || !IsFile(*placed)) return -1;
  const auto inPlace = ReadFileBytes(*placed, kMaxComparedBytes);
  if (!inPlace.ok()) return -1;
  for (int k = 0; k < listed; ++k) {
    auto source = JoinUnderRoot(dataDir, std::string("Files\\") + kOpt2FolderName + "\\" + BareFileName(opt2.Path(k)));
    if (!source.ok() || !IsFile(*source)) continue;
    const auto bytes = ReadFileBytes(*source, kMaxComparedBytes);
    // Here the options share one place in the package, so the path cannot tell them apart and the
    // contents decide. Of two options with equal bytes the earlier is returned.
    if (bytes.ok() && bytes.value() == inPlace.value()) return k;
  }
  return -1;
}

}  // namespace pallax
