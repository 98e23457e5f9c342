// The option files of a mod as the server delivers them: the line-option
// file <id>.opt, the file-option file <id>.opt2 and the configuration text
// the line options edit. Each is decoded by LineList, shown as the options
// dialog would show it, and applied with fuzzed choices in a scratch data
// folder and game folder. Nothing may be written outside the mod's package
// and record, and nothing may appear in the game folder or beside the roots.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <set>
#include <string>

#include "catalogue/mirror.h"
#include "core/line_list.h"
#include "fuzz_support.h"
#include "install/mod_options.h"
#include "session/app_context.h"

using namespace pallax;
using pallax::fuzz::FreshFolder;

namespace {

constexpr const char* kId = "7";

void WriteFile(const fs::path& p, const std::string& text) {
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  std::ofstream(p, std::ios::binary) << text;
}

// Every file and folder below root, as paths relative to it.
std::set<std::string> Tree(const fs::path& root) {
  std::set<std::string> names;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    names.insert(it->path().lexically_relative(root).generic_string());
  }
  return names;
}

// Decoding is stable once a text went through it: what is saved reads back
// as the same lines in the same encoding.
void CheckRoundTrip(const LineList& decoded) {
  const LineList again = LineList::FromBytes(decoded.ToBytes());
  const LineList third = LineList::FromBytes(again.ToBytes());
  FUZZ_CHECK(again.encoding() == decoded.encoding());
  FUZZ_CHECK(third == again);
  for (const std::string& line : again) FUZZ_CHECK(line.find_first_of("\r\n") == std::string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  OptionChoices choices{};
  for (int& c : choices) c = in.ConsumeIntegralInRange<int>(-1, kChoicesPerGroup - 1);
  const int chosen = in.ConsumeIntegralInRange<int>(-1, kFileOptionCount);
  const std::string optBytes = in.ConsumeRandomLengthString(4096);
  const std::string opt2Bytes = in.ConsumeRandomLengthString(4096);
  const std::string configBytes = in.ConsumeRemainingBytesAsString();

  // A data folder with the mod's folders and record, a game folder with one
  // file of an earlier install, and a sentinel beside them.
  const fs::path sandbox = FreshFolder("sandbox");
  const fs::path dataDir = sandbox / "data";
  const fs::path gameDir = sandbox / "game";
  if (!CreateMirrorFolders(dataDir).ok()) pallax::fuzz::Fail("mirror folders", __FILE__, __LINE__);
  WriteFile(dataDir / "INF_FILES" / "7.inf", "res_mods\\a.txt\r\n");
  WriteFile(dataDir / "Files" / "7" / "res_mods" / "a.txt", "package");
  WriteFile(dataDir / "Files" / "OPT2" / "a.txt", "option");
  WriteFile(gameDir / "res_mods" / "a.txt", "installed");
  WriteFile(sandbox / "sentinel" / "keep.txt", "keep");
  const std::set<std::string> gameBefore = Tree(gameDir);
  const std::set<std::string> dataBefore = Tree(dataDir);

  AppContext ctx;  // a fresh log and state for every input
  ctx.state.DataDir = dataDir;
  ctx.state.GameDir = gameDir;

  LineOptionFile opt{LineList::FromBytes(optBytes)};
  FileOptionFile opt2{LineList::FromBytes(opt2Bytes)};
  const LineList config = LineList::FromBytes(configBytes);
  CheckRoundTrip(opt.lines);
  CheckRoundTrip(opt2.lines);

  const OptionsDialogView lineView = LineOptionsView(opt);
  for (int g = 0; g < kOptionGroupCount; ++g) FUZZ_CHECK(lineView.groups[g].items == opt.Choices(g));
  const OptionsDialogView fileView = FileOptionsView(opt2);
  FUZZ_CHECK(fileView.preselected < static_cast<int>(fileView.groups[0].items.size()));
  FUZZ_CHECK(fileView.groups[0].items.size() <= static_cast<std::size_t>(kFileOptionCount));

  ApplyLineOptions(ctx, kId, opt, config, choices);
  ApplyFileOptions(ctx, kId, opt2, chosen, gameDir);

  // Only the package, the record and Files\OPT2 may change.
  for (const std::string& name : Tree(sandbox)) {
    const bool allowed = name == "data" || name == "game" || name == "sentinel" || name == "sentinel/keep.txt" ||
                         name.starts_with("data/") || name.starts_with("game/");
    FUZZ_CHECK(allowed);
  }
  for (const std::string& name : Tree(dataDir)) {
    const bool allowed = dataBefore.count(name) == 1 || name.starts_with("Files/7/") ||
                         name.starts_with("Files/OPT2/");
    FUZZ_CHECK(allowed);
  }
  for (const std::string& name : Tree(gameDir)) FUZZ_CHECK(gameBefore.count(name) == 1);
  return 0;
}
