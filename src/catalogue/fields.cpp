/*
 * Cuts catalogue lines at unquoted commas; ParseModLine then reads the pieces by position,
 * OptionalFlagByName by prefix.
 */
#include "catalogue/fields.h"

namespace pallax {

std::vector<std::string> SplitFields(std::string_view line) {
  std::vector<std::string> fields;
  fields.reserve(6);  // a mod list line has five fields
  const std::size_t n = line.size();
  std::size_t i = 0;
  // i ends at n + 1; a trailing comma gives one more round at i == n, which adds nothing.
  while (i <= n) {
    while (i < n && (line[i] == '\r' || line[i] == '\n')) ++i;
    const std::size_t start = i;
    char quote = 0;
    for (; i < n; ++i) {
      const char c = line[i];
      if (quote != 0) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == ',') {
        break;
      }
    }
    if (i > start) fields.emplace_back(line.substr(start, i - start));
    ++i;  // past the comma (or past the end)
  }
  return fields;
}

std::optional<ModLine> ParseModLine(std::string_view line) {
  auto f = SplitFields(line);
  // Dropped empty fields count as missing: "A,7,,3,Optional=JA" yields four fields and is refused,
  // not read one place off.
  if (f.size() < 5) return std::nullopt;
  return ModLine{std::move(f[0]), std::move(f[1]), std::move(f[2]), std::move(f[3]), std::move(f[4])};
}

std::optional<std::string> OptionalFlagByName(const std::vector<std::string>& fields) {
  constexpr std::string_view kKey = "Optional=";
  for (const auto& f : fields) {
    if (f.starts_with(kKey)) return f.substr(kKey.size());
  }
  return std::nullopt;
}

}  // namespace pallax
