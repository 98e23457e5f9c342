/*
 * Matches a name, ignoring ASCII case, against a fixed table and then against the generated option
 * file names.
 */
#include "remote/server_files.h"

#include <array>

namespace pallax {

namespace {

bool SameNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    // Folds only A to Z, whatever the locale; other bytes must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

}  // namespace

bool IsServerIndexName(std::string_view name) {
  // The count must equal the entries: a larger one leaves empty views that match an empty name.
  static constexpr std::array<std::string_view, 17> kNames = {
      kServerSettingsFile, kCategoryListFile,        kSingleCategoriesFile, kServerModListFile,
      kStartMessageFile,   kStartMessagePictureFile, kServerChangeLogFile,  "Updater.exe",
      kLanguageListFile,   kXvmCategoryFile,         "modsettings.dat",     "MAP.zip",
      "Donation.txt",      "adminonline.txt",        "pythoncat.txt",       "Pallax_Support_Nvidia_2.0.2.4.exe",
      "General.json"};
  for (std::string_view known : kNames) {
    if (SameNoCase(name, known)) return true;
  }
  // Category 1 gives "xvmsettings.txt", so "xvmsettings1.txt" does not match.
  for (int n = 1; n <= kXvmCategoryCount; ++n) {
    if (SameNoCase(name, XvmOptionFileName(n))) return true;
  }
  return false;
}

}  // namespace pallax
