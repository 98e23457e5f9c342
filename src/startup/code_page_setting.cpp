/*
 * Keeps the code page choice in a one-line file and makes it the process's code page. Reading
 * treats any unusable content as no setting, while writing reports an error. ChangeCodePageSetting
 * ties the steps together: store, apply, then save the loaded settings again if their bytes depend
 * on the code page.
 */
#include "startup/code_page_setting.h"

#include <system_error>

#include "core/encoding.h"
#include "core/line_list.h"
#include "session/app_context.h"
#include "startup/settings_file.h"

namespace pallax {

namespace fs = std::filesystem;

std::optional<int> ReadCodePageSetting(const fs::path& dataDir) {
  if (dataDir.empty()) return std::nullopt;  // no data folder yet
  LineList lines;
  if (!lines.Load(dataDir / kCodePageFileName).ok() || lines.empty()) return std::nullopt;
  const auto number = ParseSettingsInt(lines[0]);
  if (!number || !IsKnownCodePage(*number)) return std::nullopt;
  return number;
}

Status WriteCodePageSetting(const fs::path& dataDir, std::optional<int> codePage) {
  if (dataDir.empty()) return MakeError("No data folder for the code page setting");
  const fs::path file = dataDir / kCodePageFileName;
  if (!codePage) {
    std::error_code ec;
    // Removing a file that does not exist sets no error, so clearing an absent setting succeeds.
    fs::remove(file, ec);
    if (ec) return MakeError("Cannot remove " + file.string() + ": " + ec.message(), ec.value());
    return {};
  }
  if (!IsKnownCodePage(*codePage))
    return MakeError(std::to_string(*codePage) + " is not a code page from 1250 to 1258");
  return LineList{std::to_string(*codePage)}.Save(file);
}

int EffectiveCodePage(std::optional<int> setting) { return setting ? *setting : CodePageFromEnvironment(); }

int ApplyCodePageSetting(const fs::path& dataDir) {
  const int codePage = EffectiveCodePage(ReadCodePageSetting(dataDir));
  SetAnsiCodePage(codePage);
  return codePage;
}

Status ChangeCodePageSetting(AppContext& ctx, std::optional<int> codePage) {
  // Taken before ApplyCodePageSetting replaces it; a failed write returns with the old code page
  // still in use.
  const int before = AnsiCodePage();
  if (Status s = WriteCodePageSetting(ctx.state.DataDir, codePage); !s.ok()) return s;
  const int now = ApplyCodePageSetting(ctx.state.DataDir);
  LineList& settings = ctx.state.SettingsLines;
  // Choosing 1252 explicitly while the locale already gave 1252 changes no bytes, so nothing is
  // saved again.
  if (now == before || settings.encoding() != TextEncoding::AnsiCodePage || settings.empty()) return {};
  return settings.Save(ctx.state.SettingsPath);
}

}  // namespace pallax
