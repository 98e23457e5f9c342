// The "Language" key of Settings.txt on the file's own lines, for the
// console, which changes the language without the settings dialog: the rest
// of the file stays as it is, line for line and in its encoding.
#pragma once

#include <string>

#include "core/line_list.h"

namespace pallax {

inline constexpr const char* kLanguageSettingKey = "Language";

// The language the next start uses, as the settings reader walks the file:
// every "Language" key line with a value line counts in order; "English"
// changes nothing, an empty value means English, any other value is taken.
// "English" when no key sets one.
std::string EffectiveLanguageSetting(const LineList& settings);

// Gives every "Language" key line the value name (a key on the last line gets
// a value line); without a key line, appends the key and its value.
void SetLanguageSetting(LineList& settings, const std::string& name);

}  // namespace pallax
