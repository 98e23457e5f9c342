/*
 * Reads and changes one key in a list of lines where a key's value is the line right after it.
 */
#include "i18n/language_setting.h"

#include "i18n/language_files.h"

namespace pallax {

// The last value other than "English" wins: German under a first key and English under a second
// give German, an empty second value gives English.
std::string EffectiveLanguageSetting(const LineList& settings) {
  std::string language = kEnglish;
  for (std::size_t i = 0; i + 1 < settings.size(); ++i) {
    if (settings[i] != kLanguageSettingKey) continue;
    const std::string& value = settings[i + 1];
    if (value == kEnglish) continue;
    language = value.empty() ? std::string(kEnglish) : value;
  }
  return language;
}

void SetLanguageSetting(LineList& settings, const std::string& name) {
  bool found = false;
  auto& lines = settings.lines();
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (lines[i] != kLanguageSettingKey) continue;
    found = true;
    if (i + 1 == lines.size()) {
      lines.push_back(name);
    } else {
      lines[i + 1] = name;
    }
    ++i;  // the value line is no key any more
  }
  if (!found) {
    lines.push_back(kLanguageSettingKey);
    lines.push_back(name);
  }
}

}  // namespace pallax
