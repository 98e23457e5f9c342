#include "install/mod_options.h"

#include <charconv>
#include <cstdint>
#include <map>
#include <system_error>

#include "catalogue/fields.h"
#include "catalogue/mirror.h"
#include "catalogue/package_copy.h"
#include "core/file_checks.h"
#include "core/paths.h"
#include "install/mod_reset.h"
#include "install/option_answers.h"
#include "platform/platform.h"

namespace pallax {

namespace {

// Decimal integer with an optional sign, blanks around it allowed.
std::optional<long long> ParseInteger(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  if (text.empty()) return std::nullopt;
  long long value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

std::string NotAnInteger(const std::string& text) { return "'" + text + "' is not a valid integer value"; }

// A file of the package that cannot be read (missing, too large): a log line and the box.
void ShowLoadError(AppContext& ctx, const Error& error) {
  ctx.log.AddLogLine("ERROR: " + error.message);
  ctx.ShowError(error.message);
}

// An option path that is not a file below the package's mods\ or res_mods\ folder:
// the options of the mod are refused, with a log line and the box.
void RefuseOptionPath(AppContext& ctx, const std::string& id, const std::string& rel, const Error& why) {
  LogRefusedPath(ctx.log, rel, why);
  ctx.ShowError("The options of mod " + id + " are refused: " + why.message);
}

// Options change only files of the mod's package, below its mods\ and
// res_mods\ folders: every path line of a file-option file must name one.
// False after RefuseOptionPath for the first that does not.
bool FileOptionPathsInsidePackage(AppContext& ctx, const std::string& id, const FileOptionFile& opt2) {
  for (int k = 0; k < kFileOptionCount; ++k) {
    const std::string rel = opt2.Path(k);
    if (rel.empty()) continue;
    if (Status s = CheckPackageFilePath(rel); !s.ok()) {
      RefuseOptionPath(ctx, id, rel, s.error());
      return false;
    }
  }
  return true;
}

// Deletes a file (or a link) when one is there; anything else is left alone.
void DeleteIfFile(const fs::path& p) {
  std::error_code ec;
  const auto st = fs::symlink_status(p, ec);
  if (fs::is_regular_file(st) || fs::is_symlink(st)) fs::remove(p, ec);
}

// The display name of mod id in the local mod list (empty when it has none).
std::string ModName(const SharedState& state, const std::string& id) {
  for (const auto& line : state.LocalModList) {
    auto mod = ParseModLine(line);
    if (mod && mod->id == id) return mod->name;
  }
  return {};
}

// The file-option step: shows the file options of the mod when it has them.
// The handler keeps copies of what it needs: it runs when OK is pressed,
// after the step has returned. False when an option path lies outside the
// package's mods\ and res_mods\ folders: the mod is refused, nothing shown.
bool RunFileOptionStep(AppContext& ctx, OptionsPrompt& prompt, const ModPaths& paths, const fs::path& gameDir,
                       const std::string& name) {
  if (!IsFile(paths.opt2)) return true;
  auto opt2 = ReadFileOptionFile(paths.opt2);
  if (!opt2.ok()) {
    ShowLoadError(ctx, opt2.error());
    return true;
  }
  if (!FileOptionPathsInsidePackage(ctx, paths.id, opt2.value())) return false;
  OptionsDialogView view = FileOptionsView(opt2.value());
  view.modId = paths.id;
  view.modName = name;
  view.earlier[0] = EarlierFileChoice(ctx.state.DataDir, paths, opt2.value());
  const std::string caption = view.groups[0].caption;
  prompt.ShowOptions(view, [&ctx, id = paths.id, file = std::move(opt2).value(), gameDir,
                            caption](const OptionChoices& choices) {
    // Without a choice the option files would all leave the package: the
    // dialog asks again, as for line options.
    if (choices[0] < 0) {
      ctx.Inform(ctx.state.MessageText(kMsgSelectOption) + caption);
      return false;
    }
    return ApplyFileOptions(ctx, id, file, choices[0], gameDir);
  });
  return true;
}

}  // namespace

// ---- formats -------------------------------------------------------------------

std::vector<std::string> LineOptionFile::Choices(int group) const {
  std::vector<std::string> labels;
  for (int j = 0; j < kChoicesPerGroup; ++j) {
    std::string label = Line(3 + 14 * group + 2 * j);
    if (label.empty() || label == "Option" + std::to_string(j + 1)) continue;
    labels.push_back(std::move(label));
  }
  return labels;
}

std::optional<int> FileOptionFile::DefaultOption() const {
  auto n = ParseInteger(Line(0));
  if (!n || *n < INT32_MIN || *n > INT32_MAX) return std::nullopt;
  return static_cast<int>(*n);
}

std::vector<std::string> FileOptionFile::Names() const {
  std::vector<std::string> names;
  for (int k = 0; k < kFileOptionCount; ++k) {
    if (!Name(k).empty()) names.push_back(Name(k));
  }
  return names;
}

std::string BareFileName(const std::string& path) {
  const auto pos = path.find_last_of("\\/");
  return pos == std::string::npos ? path : path.substr(pos + 1);
}

Result<LineOptionFile> ReadLineOptionFile(const fs::path& path) {
  LineOptionFile file;
  if (auto s = file.lines.Load(path); !s.ok()) return s.error();
  return file;
}

Result<FileOptionFile> ReadFileOptionFile(const fs::path& path) {
  FileOptionFile file;
  if (auto s = file.lines.Load(path); !s.ok()) return s.error();
  return file;
}

bool XvmInstalled(const fs::path& gameDir) {
  if (gameDir.empty()) return false;
  auto marker = JoinUnderRootNoCase(gameDir, kXvmPackageMarker);
  return marker.ok() && PathExists(*marker);
}

OptionsDialogView LineOptionsView(const LineOptionFile& opt) {
  OptionsDialogView view;
  view.mode = OptionsDialogView::Mode::LineOptions;
  for (int g = 0; g < kOptionGroupCount; ++g) view.groups[g] = {opt.Caption(g), opt.Choices(g)};
  return view;
}

OptionsDialogView FileOptionsView(const FileOptionFile& opt2) {
  OptionsDialogView view;
  view.mode = OptionsDialogView::Mode::FileOptions;
  view.groups[0].items = opt2.Names();
  if (!view.groups[0].items.empty()) view.groups[0].caption = opt2.Name(0);
  const auto d = opt2.DefaultOption();
  if (d && *d >= 1 && *d <= static_cast<int>(view.groups[0].items.size())) view.preselected = *d - 1;
  return view;
}

// ---- Button1: line options -------------------------------------------------------

bool ApplyLineOptions(AppContext& ctx, const std::string& id, const LineOptionFile& opt, const LineList& config,
                      const OptionChoices& choices) {
  for (int g = 0; g < kOptionGroupCount; ++g) {
    if (opt.Choices(g).empty()) continue;  // hidden group
    if (choices[g] < 0) {
      ctx.Inform(ctx.state.MessageText(kMsgSelectOption) + opt.Caption(g));
      return false;
    }
  }
  LineList text = config;
  for (int g = 0; g < kOptionGroupCount; ++g) {
    if (opt.Choices(g).empty()) continue;
    const std::string numberText = opt.LineNumberText(g);
    const auto n = ParseInteger(numberText);
    if (!n) {
      ctx.ShowError(NotAnInteger(numberText));
      return false;
    }
    if (*n < 1 || static_cast<unsigned long long>(*n) > text.size()) {
      ctx.ShowError("List index out of bounds (" + std::to_string(*n - 1) + ")");
      return false;
    }
    text[static_cast<std::size_t>(*n - 1)] = opt.Replacement(g, choices[g]);
  }

  auto paths = MirrorPathsFor(ctx.state.DataDir, id);
  if (!paths.ok()) {
    LogRefusedId(ctx.log, id);
    ctx.ShowError(paths.error().message);
    return false;
  }
  if (Status inside = CheckPackageFilePath(opt.ConfigPath()); !inside.ok()) {
    RefuseOptionPath(ctx, id, opt.ConfigPath(), inside.error());
    return false;
  }
  auto target = JoinUnderRootNoCase(paths->package, opt.ConfigPath());
  if (!target.ok()) {
    LogRefusedPath(ctx.log, opt.ConfigPath(), target.error());
    ctx.ShowError(target.error().message);
    return false;
  }
  // The configuration file keeps the encoding it was read in (its byte order
  // mark, UTF-8 or the code page), so its other lines stay as they were.
  if (auto s = text.Save(*target); !s.ok()) {
    ctx.ShowError(s.error().message);
    return false;
  }
  return true;
}

// ---- Button2: file options --------------------------------------------------------

namespace {

// The chosen option's file: its source in Files\OPT2\ and its place in the package.
struct ChosenOptionFile {
  fs::path source, target;
  std::string targetRel;  // as the file list record names it
};

// Checks the chosen option's source and target before anything changes.
// False (after an error box) when it cannot be placed; chosen < 0 needs no file.
bool PlanChosenOptionFile(AppContext& ctx, const FileOptionFile& opt2, int chosen, int defaultOption,
                          const ModPaths& paths, std::optional<ChosenOptionFile>& planned) {
  if (chosen < 0) return true;
  std::string targetRel;
  if (opt2.Different()) {
    targetRel = opt2.Path(chosen);
  } else {
    if (defaultOption < 1 || defaultOption > kFileOptionCount) {
      ctx.ShowError("Default option out of range: " + opt2.Line(0));
      return false;
    }
    targetRel = opt2.Path(defaultOption - 1);
  }
  const std::string bare = BareFileName(opt2.Path(chosen));
  const std::string sourceRel = std::string("Files\\") + kOpt2FolderName + "\\" + bare;
  auto src = JoinUnderRoot(ctx.state.DataDir, sourceRel);
  if (!src.ok()) {
    LogRefusedPath(ctx.log, sourceRel, src.error());
    ctx.ShowError(src.error().message);
    return false;
  }
  if (!IsFile(*src)) {
    ctx.log.AddLogLine("ERROR: Option file missing: " + PathText(*src));
    ctx.ShowError(PathText(*src) + " " + ctx.state.MessageText(kMsgNotFound));
    return false;
  }
  auto dst = JoinUnderRootNoCase(paths.package, targetRel);
  if (!dst.ok()) {
    LogRefusedPath(ctx.log, targetRel, dst.error());
    ctx.ShowError(dst.error().message);
    return false;
  }
  planned = ChosenOptionFile{*src, *dst, targetRel};
  return true;
}

// Where an option path line's file lies in the package and in the game.
struct PlacedOptionFile {
  std::optional<fs::path> inPackage, inGame;
};

// Every option path line (by line index) with its files. Only the path lines
// are taken: a name or the mode word never names a file. Paths that would
// leave their folder are logged and left without a file. The game's file is
// taken only when it is the mod's own (OwnGameFiles): the installed mod put
// it there from its package, and no other installed mod uses it.
std::map<std::size_t, PlacedOptionFile> FindPlacedOptionFiles(AppContext& ctx, const FileOptionFile& opt2,
                                                              const ModPaths& paths, const fs::path& gameDir) {
  std::map<std::size_t, PlacedOptionFile> placed;
  OwnGameFiles own(Folders{ctx.state.DataDir, gameDir, {}}, paths);
  for (std::size_t i = 2; i < opt2.lines.size() && i <= 2 * kFileOptionCount; i += 2) {
    const std::string& rel = opt2.lines[i];
    if (rel.empty()) continue;
    PlacedOptionFile p;
    auto inPackage = JoinUnderRootNoCase(paths.package, rel);
    if (inPackage.ok()) {
      p.inPackage = *inPackage;
      if (!gameDir.empty()) {
        auto inGame = JoinUnderRootNoCase(gameDir, rel);
        if (!inGame.ok()) {
          LogRefusedPath(ctx.log, rel, inGame.error());
        } else if (IsFile(*inGame)) {
          auto verdict = own.Judge(rel);
          if (!verdict.ok()) {
            ctx.log.AddLogLine("ERROR: " + verdict.error().message + "; " + rel + " stays in the game");
          } else if (*verdict == OwnGameFiles::Verdict::kOwn) {
            p.inGame = *inGame;
          } else {
            ctx.log.AddExtendedLogLine("INFO: " + rel +
                                       " stays in the game: " + OwnGameFiles::Reason(*verdict, own.otherMod()));
          }
        }
      }
    } else {
      LogRefusedPath(ctx.log, rel, inPackage.error());
    }
    placed[i] = p;
  }
  return placed;
}

// Takes the previously placed option files out of the package, the game
// folder and the record.
void RemovePlacedOptionFiles(const FileOptionFile& opt2, const std::map<std::size_t, PlacedOptionFile>& placed,
                             LineList& record) {
  for (const auto& [i, p] : placed) {
    if (p.inPackage) DeleteIfFile(*p.inPackage);
    if (p.inGame) DeleteIfFile(*p.inGame);
    std::erase(record.lines(), opt2.lines[i]);
  }
}

// The folders of every option path inside the package.
void CreateOptionFolders(const std::map<std::size_t, PlacedOptionFile>& placed) {
  std::error_code ec;
  for (int k = 0; k < kFileOptionCount; ++k) {
    auto it = placed.find(static_cast<std::size_t>(2 + 2 * k));
    if (it == placed.end() || !it->second.inPackage) continue;
    fs::create_directories(it->second.inPackage->parent_path(), ec);
  }
}

// Copies the chosen option's file into the package and adds it to the record.
bool PlaceChosenOptionFile(AppContext& ctx, const ChosenOptionFile& chosen, LineList& record) {
  std::error_code ec;
  fs::create_directories(chosen.target.parent_path(), ec);
  fs::copy_file(chosen.source, chosen.target, fs::copy_options::overwrite_existing, ec);
  if (ec) {
    ctx.ShowError("Cannot copy " + PathText(chosen.source) + " to " + PathText(chosen.target) + ": " + ec.message());
    return false;
  }
  record.Add(chosen.targetRel);
  return true;
}

}  // namespace

bool ApplyFileOptions(AppContext& ctx, const std::string& id, const FileOptionFile& opt2, int chosen,
                      const fs::path& gameDir) {
  const auto defaultOption = opt2.DefaultOption();
  if (!defaultOption) {
    ctx.ShowError(NotAnInteger(opt2.Line(0)));
    return false;
  }
  auto pathsResult = MirrorPathsFor(ctx.state.DataDir, id);
  if (!pathsResult.ok()) {
    LogRefusedId(ctx.log, id);
    ctx.ShowError(pathsResult.error().message);
    return false;
  }
  const ModPaths& paths = pathsResult.value();
  if (!FileOptionPathsInsidePackage(ctx, id, opt2)) return false;
  const int listed = static_cast<int>(opt2.Names().size());
  if (chosen >= listed) chosen = -1;

  std::error_code ec;
  auto opt2Folder = JoinUnderRoot(ctx.state.DataDir, std::string("Files\\") + kOpt2FolderName);
  if (opt2Folder.ok()) fs::create_directories(*opt2Folder, ec);
  LineList record;
  if (auto s = record.Load(paths.infFiles); !s.ok()) {
    ShowLoadError(ctx, s.error());
    return false;
  }

  // Everything that will be read, written or deleted is checked first.
  std::optional<ChosenOptionFile> chosenFile;
  if (!PlanChosenOptionFile(ctx, opt2, chosen, *defaultOption, paths, chosenFile)) return false;
  const auto placed = FindPlacedOptionFiles(ctx, opt2, paths, gameDir);

  RemovePlacedOptionFiles(opt2, placed, record);
  CreateOptionFolders(placed);
  const bool ok = !chosenFile || PlaceChosenOptionFile(ctx, *chosenFile, record);
  if (auto s = record.Save(paths.infFiles); !s.ok()) {
    ctx.ShowError(s.error().message);
    return false;
  }
  return ok;
}

// ---- the options step --------------------------------------------------------------

OptionsStepResult RunOptionsStep(AppContext& ctx, OptionsPrompt& prompt, const std::string& id) {
  auto pathsResult = MirrorPathsFor(ctx.state.DataDir, id);
  if (!pathsResult.ok()) {
    LogRefusedId(ctx.log, id);
    return OptionsStepResult::Refused;
  }
  const ModPaths& paths = pathsResult.value();
  const fs::path gameDir = prompt.GameDirField().value_or(ctx.state.GameDir);
  const std::string name = ModName(ctx.state, id);

  if (IsFile(paths.opt)) {
    auto optResult = ReadLineOptionFile(paths.opt);
    if (!optResult.ok()) {
      ShowLoadError(ctx, optResult.error());
      return OptionsStepResult::Refused;
    }
    const LineOptionFile& opt = optResult.value();
    if (opt.XvmFlag() == kXvmFlagOpen) {
      for (const fs::path& other : platform::ListFiles(ctx.state.DataDir / "Files", "*.opt")) {
        LineOptionFile o;
        if (!o.lines.Load(other).ok() || o.lines.size() < 101) continue;
        if (o.XvmFlag() != kXvmFlagNotCompatible) continue;
        const std::string fileName = other.filename().string();
        const std::string otherId = fileName.substr(0, fileName.size() - 4);
        auto marker = JoinUnderRoot(ctx.state.DataDir, "INF_ACTIVE\\" + otherId + ".inf");
        if (marker.ok() && IsFile(*marker)) {
          ctx.Inform(kTextDisableNonCompatible);
          return OptionsStepResult::Refused;
        }
      }
      ctx.state.OpenXvmAfterInstall = true;
    } else {
      ctx.state.OpenXvmAfterInstall = false;
      if (opt.XvmFlag() == kXvmFlagNotCompatible && XvmInstalled(gameDir)) {
        ctx.Inform(kTextNotXvmCompatible);
        return OptionsStepResult::Refused;
      }
      // Line options. With a file-option file the dialog shows the file
      // options instead, so the line options are only offered without one.
      const bool firstGroupShown = !opt.Choices(0).empty();
      if (firstGroupShown && !IsFile(paths.opt2)) {
        // The configuration text is read for this mod only; when it cannot be
        // read the line options are skipped.
        // The configuration file must be one of the package's own files.
        if (Status inside = CheckPackageFilePath(opt.ConfigPath()); !inside.ok()) {
          RefuseOptionPath(ctx, id, opt.ConfigPath(), inside.error());
          return OptionsStepResult::Refused;
        }
        LineList config;
        Status read = MakeError("no configuration file");
        auto configPath = JoinUnderRootNoCase(paths.package, opt.ConfigPath());
        if (configPath.ok()) {
          read = config.Load(*configPath);
        } else {
          LogRefusedPath(ctx.log, opt.ConfigPath(), configPath.error());
        }
        if (!read.ok()) {
          ctx.log.AddLogLine("ERROR: Line options skipped, cannot read " + opt.ConfigPath() + " (" +
                             read.error().message + ")");
          prompt.LineOptionsSkipped(id, read.error().message);
        } else {
          // After an accepted OK the dialog closes and the file-option step
          // follows, as it does here when there are no line options to ask.
          OptionsDialogView view = LineOptionsView(opt);
          view.modId = id;
          view.modName = name;
          view.earlier = EarlierLineChoices(opt, config);
          prompt.ShowOptions(view, [&ctx, &prompt, id, opt, config = std::move(config), paths, gameDir,
                                    name](const OptionChoices& choices) {
            if (!ApplyLineOptions(ctx, id, opt, config, choices)) return false;
            // Line options are offered only without a file-option file.
            (void)RunFileOptionStep(ctx, prompt, paths, gameDir, name);
            return true;
          });
          return OptionsStepResult::Accepted;
        }
      }
    }
  }
  if (!RunFileOptionStep(ctx, prompt, paths, gameDir, name)) return OptionsStepResult::Refused;
  return OptionsStepResult::Accepted;
}

}  // namespace pallax
