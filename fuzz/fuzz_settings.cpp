// The settings reader (Settings.txt) on any bytes. When a file reads without
// an error, the settings it gave are saved and read back through the disk the
// way the next start reads them: the second reading must succeed and give the
// same settings.
#include <cstddef>
#include <cstdint>
#include <set>
#include <string>

#include "core/line_list.h"
#include "fuzz_support.h"
#include "session/app_context.h"
#include "startup/settings_file.h"

using namespace pallax;

namespace {

// Accepts every game folder without looking at the disk, and starts no scan.
class QuietHooks : public SettingsHooks {
 public:
  bool CheckGameDir(AppContext&) override { return true; }
  void StartConsistencyScan(AppContext&) override {}
};

// Every line the writer's layout holds by itself (keys and default values).
const std::set<std::string>& LayoutLines() {
  static const std::set<std::string> lines = [] {
    std::set<std::string> s;
    for (const std::string& l : DefaultSettingsLines()) s.insert(l);
    for (const std::string& l : BuildSettingsLines(SettingsModel{}, SharedState{})) s.insert(l);
    s.erase("");
    return s;
  }();
  return lines;
}

// A text the user typed that is itself a key would be read as that key: such
// a file is not expected to read back the same.
bool HasKeyLikeText(const SettingsModel& m) {
  const auto& layout = LayoutLines();
  for (const auto* font : {&m.categoryFont, &m.modListFont, &m.descriptionFont}) {
    if (font->name && layout.count(*font->name)) return true;
  }
  return layout.count(m.gameDirField) > 0 || layout.count(m.language.Text()) > 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path dataDir = pallax::fuzz::FreshFolder("data");
  QuietHooks hooks;
  AppContext ctx;
  ctx.state.DataDir = dataDir;
  ctx.state.SettingsPath = dataDir / kSettingsFileName;
  ctx.state.SettingsLines = LineList::FromBytes(std::string(reinterpret_cast<const char*>(data), size));

  SettingsModel model;
  auto read = ReadSettings(ctx, model, hooks);
  if (!read.ok() || *read != SettingsReadEnd::Completed || HasKeyLikeText(model)) return 0;

  const auto written = BuildSettingsLines(model, ctx.state);
  FUZZ_CHECK(WriteSettings(ctx, model, hooks).ok());

  AppContext next;
  next.state.DataDir = dataDir;
  next.state.SettingsPath = ctx.state.SettingsPath;
  SettingsModel again;
  FUZZ_CHECK(LoadSettingsAtStartup(next, again, hooks));
  FUZZ_CHECK(next.state.SettingsLines.encoding() == ctx.state.SettingsLines.encoding());
  FUZZ_CHECK(BuildSettingsLines(again, next.state) == written);
  return 0;
}
