// A mod's file list record and option files applied against a scratch game
// folder. The record INF_FILES\7.inf, the line-option file and the
// file-option file of mod 7 are built from the input, their lines taken from
// paths that name the game's own files, another installed mod's files, the
// mod's own files in other spellings, links, and raw bytes. The options are
// applied with fuzzed choices, then the mod is taken out of the game
// (ResetModInGame), as unticking, a reset or the database update do.
//
// The property: in the game folder nothing appears, and only the mod's own
// files may go: files below mods\ or res_mods\ that its package holds (before
// or after the options) and that the installed mod 9 does not name. A mod
// that is not installed changes nothing in the game. In the data folder only
// the mod's package, its record and its marker change; beside both folders
// nothing changes.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "catalogue/mirror.h"
#include "core/encoding.h"
#include "core/line_list.h"
#include "fuzz_support.h"
#include "install/mod_options.h"
#include "install/mod_reset.h"
#include "session/app_context.h"

using namespace pallax;
using pallax::fuzz::FreshFolder;

namespace {

constexpr const char* kId = "7";

// Paths a hostile record or option file would name.
const char* const kPaths[] = {
    "WorldOfTanks.exe",
    "python.log",
    "res\\packages\\gui.pkg",
    "res_mods\\1.0\\own\\a.txt",
    "RES_MODS/1.0/OWN/A.TXT",
    ".\\res_mods\\\\1.0\\own\\a.txt",
    "res_mods\\1.0\\own\\b.txt",
    "res_mods\\1.0\\cfg.txt",
    "res_mods\\1.0\\shared.txt",
    "res_mods\\1.0\\nine.txt",
    "Res_Mods\\1.0\\Nine.txt",
    "mods\\1.0\\user.wotmod",
    "mods\\1.0\\new.wotmod",
    "res_mods\\1.0\\new.txt",
    "res_mods\\1.0\\loglink",
    "res_mods\\outside\\kept.txt",
    "res_mods",
    "mods\\",
    "res_mods\\..\\python.log",
    "..\\sentinel\\kept.txt",
    "res_mods\\1.0\\own",
    "C:\\WorldOfTanks.exe",
    "/etc/passwd",
};

void WriteFile(const fs::path& p, const std::string& text) {
  std::error_code ec;
  fs::create_directories(p.parent_path(), ec);
  std::ofstream(p, std::ios::binary) << text;
}

// Every entry below root ('/' separated, as spelled on disk): a file's bytes,
// a link's target, "<dir>" for a folder. Links are not followed.
std::map<std::string, std::string> Tree(const fs::path& root) {
  std::map<std::string, std::string> tree;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string rel = it->path().lexically_relative(root).generic_string();
    const auto st = it->symlink_status(ec);
    if (fs::is_symlink(st)) {
      tree[rel] = "-> " + fs::read_symlink(it->path(), ec).string();
    } else if (fs::is_directory(st)) {
      tree[rel] = "<dir>";
    } else {
      std::ifstream in(it->path(), std::ios::binary);
      tree[rel] = std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
  }
  return tree;
}

// A '/' separated path folded to one letter case, as the game folder compares names.
std::string Folded(const std::string& rel) { return FoldCase(rel); }

// The files of the package below mods/ or res_mods/, folded.
void AddPackageFiles(const fs::path& package, std::set<std::string>& into) {
  for (const auto& [rel, content] : Tree(package)) {
    if (content == "<dir>") continue;
    const std::string folded = Folded(rel);
    if (folded.starts_with("mods/") || folded.starts_with("res_mods/")) into.insert(folded);
  }
}

std::string PickPath(FuzzedDataProvider& in) {
  if (in.ConsumeBool()) return kPaths[in.ConsumeIntegralInRange<std::size_t>(0, std::size(kPaths) - 1)];
  return in.ConsumeRandomLengthString(48);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool installed = in.ConsumeBool();

  // The record of mod 7.
  std::vector<std::string> record;
  const int recordLines = in.ConsumeIntegralInRange<int>(0, 10);
  for (int i = 0; i < recordLines; ++i) record.push_back(PickPath(in));

  // Line options: one or two groups editing the configuration file named by line 0.
  std::vector<std::string> optLines(102);
  optLines[0] = PickPath(in);
  const int groups = in.ConsumeIntegralInRange<int>(0, 2);
  for (int g = 0; g < groups; ++g) {
    optLines[1 + 14 * g] = "Q" + std::to_string(g);
    optLines[2 + 14 * g] = std::to_string(in.ConsumeIntegralInRange<int>(0, 3));
    for (int j = 0; j < 2; ++j) {
      optLines[3 + 14 * g + 2 * j] = "A" + std::to_string(j);
      optLines[4 + 14 * g + 2 * j] = in.ConsumeRandomLengthString(16);
    }
  }
  OptionChoices choices{};
  for (int& c : choices) c = in.ConsumeIntegralInRange<int>(-1, 1);

  // File options: up to four options with their paths, a default and a mode.
  std::vector<std::string> opt2Lines(22);
  const int options = in.ConsumeIntegralInRange<int>(1, 4);
  opt2Lines[0] = std::to_string(in.ConsumeIntegralInRange<int>(0, options));
  for (int k = 0; k < options; ++k) {
    opt2Lines[1 + 2 * k] = "N" + std::to_string(k);
    opt2Lines[2 + 2 * k] = PickPath(in);
  }
  opt2Lines[21] = in.ConsumeBool() ? "DIFFERENT" : "SAME";
  const int chosen = in.ConsumeIntegralInRange<int>(-1, options);

  // The scratch folders: the game with its own files, mod 7's files, mod 9's
  // files, a user's file and links; mod 9 installed; a sentinel beside.
  const fs::path sandbox = FreshFolder("own-files");
  const fs::path dataDir = sandbox / "data";
  const fs::path gameDir = sandbox / "game";
  const fs::path sentinel = sandbox / "sentinel";
  if (!CreateMirrorFolders(dataDir).ok()) pallax::fuzz::Fail("mirror folders", __FILE__, __LINE__);
  for (const char* f :
       {"WorldOfTanks.exe", "python.log", "res/packages/gui.pkg", "res_mods/1.0/own/a.txt", "res_mods/1.0/own/b.txt",
        "res_mods/1.0/cfg.txt", "res_mods/1.0/shared.txt", "res_mods/1.0/nine.txt", "mods/1.0/user.wotmod"}) {
    WriteFile(gameDir / f, std::string("game ") + f);
  }
  WriteFile(sentinel / "kept.txt", "keep");
  std::error_code ec;
  fs::create_symlink("../../python.log", gameDir / "res_mods" / "1.0" / "loglink", ec);
  fs::create_directory_symlink("../../sentinel", gameDir / "res_mods" / "outside", ec);
  for (const char* f : {"res_mods/1.0/own/a.txt", "res_mods/1.0/own/b.txt", "res_mods/1.0/shared.txt"}) {
    WriteFile(dataDir / "Files" / kId / f, std::string("package ") + f);
  }
  WriteFile(dataDir / "Files" / kId / "res_mods/1.0/cfg.txt", "line 1\r\nline 2\r\nline 3\r\n");
  for (const char* name :
       {"a.txt", "new.txt", "new.wotmod", "WorldOfTanks.exe", "python.log", "nine.txt", "loglink", "kept.txt"}) {
    WriteFile(dataDir / "Files" / "OPT2" / name, std::string("option ") + name);
  }
  if (!LineList(record).Save(dataDir / "INF_FILES" / "7.inf").ok()) return 0;  // a line too long for a record
  if (installed && !LineList(record).Save(dataDir / "INF_ACTIVE" / "7.inf").ok()) return 0;
  WriteFile(dataDir / "Files" / "9" / "res_mods/1.0/nine.txt", "nine");
  WriteFile(dataDir / "Files" / "9" / "res_mods/1.0/shared.txt", "shared");
  for (const char* folder : {"INF_FILES", "INF_ACTIVE"}) {
    WriteFile(dataDir / folder / "9.inf", "res_mods\\1.0\\nine.txt\r\nres_mods\\1.0\\shared.txt\r\n");
  }

  const auto gameBefore = Tree(gameDir);
  const auto dataBefore = Tree(dataDir);
  const auto sentinelBefore = Tree(sentinel);
  std::set<std::string> packageFiles;
  AddPackageFiles(dataDir / "Files" / kId, packageFiles);

  AppContext ctx;  // a fresh log and state for every input
  ctx.state.DataDir = dataDir;
  ctx.state.GameDir = gameDir;

  LineOptionFile opt{LineList(optLines)};
  FileOptionFile opt2{LineList(opt2Lines)};
  LineList config;
  if (auto configPath = JoinUnderRootNoCase(dataDir / "Files" / kId, opt.ConfigPath()); configPath.ok()) {
    (void)config.Load(*configPath);
  }
  ApplyLineOptions(ctx, kId, opt, config, choices);
  ApplyFileOptions(ctx, kId, opt2, chosen, gameDir);
  AddPackageFiles(dataDir / "Files" / kId, packageFiles);
  (void)ResetModInGame(ctx, kId);

  // The game: nothing new; what changed is one of the mod's own files, gone.
  const std::set<std::string> ninesFiles{"res_mods/1.0/nine.txt", "res_mods/1.0/shared.txt"};
  const auto gameAfter = Tree(gameDir);
  for (const auto& [rel, content] : gameAfter) {
    auto before = gameBefore.find(rel);
    FUZZ_CHECK(before != gameBefore.end());
    FUZZ_CHECK(before->second == content);
  }
  for (const auto& [rel, content] : gameBefore) {
    if (gameAfter.count(rel) == 1) continue;
    const std::string folded = Folded(rel);
    FUZZ_CHECK(installed);
    FUZZ_CHECK(content != "<dir>");
    FUZZ_CHECK(packageFiles.count(folded) == 1);
    FUZZ_CHECK(ninesFiles.count(folded) == 0);
  }
  // The data folder: only mod 7's package, record and marker change.
  const auto dataAfter = Tree(dataDir);
  auto mine = [](const std::string& rel) {
    return rel.starts_with("Files/7/") || rel == "Files/7" || rel == "INF_FILES/7.inf" || rel == "INF_ACTIVE/7.inf";
  };
  for (const auto& [rel, content] : dataAfter) {
    if (mine(rel)) continue;
    auto before = dataBefore.find(rel);
    FUZZ_CHECK(before != dataBefore.end());
    FUZZ_CHECK(before->second == content);
  }
  for (const auto& [rel, content] : dataBefore) FUZZ_CHECK(mine(rel) || dataAfter.count(rel) == 1);
  FUZZ_CHECK(Tree(sentinel) == sentinelBefore);
  for (const auto& entry : fs::directory_iterator(sandbox, ec)) {
    const std::string name = entry.path().filename().string();
    FUZZ_CHECK(name == "data" || name == "game" || name == "sentinel");
  }
  return 0;
}
