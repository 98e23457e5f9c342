/*
 * Turns a flat list of text lines into settings values and back. At start-up LoadSettingsAtStartup
 * makes sure a readable file exists, loads it into SettingsLines, and ReadSettings then walks
 * those lines, sending each recognised key to a handler that fills the model, the shared state or
 * a hook. When saving, WriteSettings rebuilds the same list from the model, stores it and starts
 * the scan. SettingsLines is the shared buffer between disk and model, so it must be loaded before
 * ReadSettings is called. One key table for the cleaning options serves reader, writers and
 * SettingsFlags alike.
 */
#include "startup/settings_file.h"

#include <charconv>
#include <system_error>

#include "core/paths.h"
#include "i18n/language_files.h"
#include "startup/startup_sequence.h"

namespace pallax {

namespace {

constexpr const char* kGamePath = kGamePathKey;
// The key texts are compared as whole lines with those in existing files. Changing one makes the
// reader pass over that setting in files already saved, and the model then keeps the value it had.
constexpr const char* kLogByStartup = "Log by Startup?";
constexpr const char* kPreloadMods = "PreLoad Mods?";
constexpr const char* kProLog = "ProLog?";
constexpr const char* kPreloadPictures = "PreLoad Pictures?";
constexpr const char* kLogPos = "Log Pos";
constexpr const char* kMainPos = "Main Pos";
constexpr const char* kXvmPos = "XVMSETTING Pos";
constexpr const char* kXvmFontZoom = "XVM FONT zoom";
constexpr const char* kLogSize = "Log size";
constexpr const char* kXvmSize = "XVMSETTING size";
constexpr const char* kMainSize = "Main size";
constexpr const char* kLanguage = "Language";
constexpr const char* kFontSettings = "FontSettings";

constexpr const char* kLanguageLoadError = "ERROR: Exception Language Load";
constexpr const char* kDefaultGamePath = "C:\\Games\\World_of_Tanks";

// Pairs a key with a pointer to a CleaningOptions member, so a new cleaning option needs only a
// new row here to be read, written, given a default and listed. The line counts of both file
// layouts then grow by two.
struct CleaningKey {
  const char* key;
  bool CleaningOptions::*flag;
};

// In the order of the settings file.
constexpr std::array<CleaningKey, 10> kCleaningKeys{{
    {"CleanMODS", &CleaningOptions::mods},
    {"CleanRES_MODS", &CleaningOptions::resMods},
    {"CleanXVMLog", &CleaningOptions::xvmLog},
    {"CleanPythonLog", &CleaningOptions::pythonLog},
    {"CleanPallaxDLContent", &CleaningOptions::pallaxDownloadContent},
    {"CleanWOTCache", &CleaningOptions::gameCaches},
    {"CleanScreenshots", &CleaningOptions::screenshots},
    {"CleanReplays", &CleaningOptions::replays},
    {"CleanPictures", &CleaningOptions::pictures},
    {"CleanPallaxConfigs", &CleaningOptions::pallaxConfigs},
}};

// The reader takes only the exact text "no" as false, so this spelling must stay in step with
// FlagValue and LogByStartup.
const char* YesNo(bool on) { return on ? "yes" : "no"; }

// One walk of ReadSettings over SettingsLines.
class SettingsReader {
 public:
  // lines_ refers to the live SettingsLines, not to a copy. A hook called during the walk must
  // therefore not replace or resize that list.
  SettingsReader(AppContext& ctx, SettingsModel& model, SettingsHooks& hooks)
      : ctx_(ctx), model_(model), hooks_(hooks), lines_(ctx.state.SettingsLines) {}

  Result<SettingsReadEnd> Run();

 private:
  // EndStartup is an orderly stop and not an error. Errors travel in the Result around the Step,
  // so a handler has three outcomes.
  enum class Step { Next, EndStartup };
  using Apply = Result<Step> (SettingsReader::*)(std::size_t key_line);
  struct Key {
    const char* name;
    Apply apply;
  };

  // Handlers ask for lines past their key without checking the length themselves; a key too close
  // to the end of the list becomes kSettingsValueMissing here.
  Result<std::string> Value(std::size_t index) const {
    if (index >= lines_.size())
      return MakeError("List index out of bounds (" + std::to_string(index) + ")", kSettingsValueMissing);
    return lines_[index];
  }
  // Passes on the missing-line error unchanged, so callers can tell a file that is too short from
  // a value that is not a number.
  Result<int> IntValue(std::size_t index) const {
    auto v = Value(index);
    if (!v) return v.error();
    auto n = ParseSettingsInt(*v);
    if (!n) return MakeError("'" + *v + "' is not a valid integer value", kSettingsNotInteger);
    return *n;
  }
  // A flag is cleared by exactly "no" and set by anything else.
  Result<bool> FlagValue(std::size_t index) const {
    // An empty line or "No" with a capital therefore counts as set.
    auto v = Value(index);
    if (!v) return v.error();
    return *v != "no";
  }

  Result<Step> GamePath(std::size_t i);
  Result<Step> LogByStartup(std::size_t i);
  Result<Step> PreloadMods(std::size_t i) { return SetFlag(i, model_.preloadMods); }
  Result<Step> ProLog(std::size_t i);
  Result<Step> PreloadPictures(std::size_t i) { return SetFlag(i, model_.preloadPictures); }
  Result<Step> LogPos(std::size_t i) { return SetPos(i, model_.logWindow); }
  Result<Step> MainPos(std::size_t i) { return SetPos(i, model_.mainWindow); }
  Result<Step> XvmPos(std::size_t i) { return SetPos(i, model_.xvmWindow); }
  Result<Step> XvmFontZoom(std::size_t i);
  Result<Step> LogSize(std::size_t i) { return SetSize(i, model_.logWindow); }
  Result<Step> XvmSize(std::size_t i) { return SetSize(i, model_.xvmWindow); }
  Result<Step> MainSize(std::size_t i) { return SetSize(i, model_.mainWindow); }
  Result<Step> Language(std::size_t i);
  Result<Step> FontSettings(std::size_t i);

  Result<Step> SetFlag(std::size_t i, bool& flag);
  Result<Step> SetPos(std::size_t i, WindowGeometry& window);
  Result<Step> SetSize(std::size_t i, WindowGeometry& window);
  Status ApplyFontLine(std::size_t index, FontGroup& group, int part);

  AppContext& ctx_;
  SettingsModel& model_;
  SettingsHooks& hooks_;
  const LineList& lines_;
};

Result<SettingsReadEnd> SettingsReader::Run() {
  // The key table, in the order the keys are compared.
  static const Key kKeys[] = {
      {kGamePath, &SettingsReader::GamePath},
      {kLogByStartup, &SettingsReader::LogByStartup},
      {kPreloadMods, &SettingsReader::PreloadMods},
      {kProLog, &SettingsReader::ProLog},
      {kPreloadPictures, &SettingsReader::PreloadPictures},
      {kLogPos, &SettingsReader::LogPos},
      {kMainPos, &SettingsReader::MainPos},
      {kXvmPos, &SettingsReader::XvmPos},
      {kXvmFontZoom, &SettingsReader::XvmFontZoom},
      {kLogSize, &SettingsReader::LogSize},
      {kXvmSize, &SettingsReader::XvmSize},
      {kMainSize, &SettingsReader::MainSize},
  };
  // These keys are compared last. Their handlers return only Next or an error, which is why the
  // loop over them does not test for EndStartup.
  static const Key kLateKeys[] = {
      {kLanguage, &SettingsReader::Language},
      {kFontSettings, &SettingsReader::FontSettings},
  };

  // The index moves by one line even after a match, so handlers need not report how many value
  // lines they used. Numbers, yes/no words and blanks match no key and fall through.
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    const std::string& line = lines_[i];
    auto apply = [&](Apply fn) -> Result<Step> { return (this->*fn)(i); };
    for (const Key& key : kKeys) {
      if (line != key.name) continue;
      auto step = apply(key.apply);
      if (!step) return step.error();
      if (*step == Step::EndStartup) return SettingsReadEnd::GameDirEnded;
    }
    for (const CleaningKey& key : kCleaningKeys) {
      if (line != key.key) continue;
      // Cleaning keys need no handler of their own: the member pointer picks the flag inside
      // model_.cleaning and SetFlag does the rest.
      auto step = SetFlag(i, model_.cleaning.*key.flag);
      if (!step) return step.error();
    }
    for (const Key& key : kLateKeys) {
      if (line != key.name) continue;
      auto step = apply(key.apply);
      if (!step) return step.error();
    }
  }
  return SettingsReadEnd::Completed;
}

Result<SettingsReader::Step> SettingsReader::GamePath(std::size_t i) {
  auto v = Value(i + 1);
  if (!v) return v.error();
  model_.gameDirField = *v;
  // GameDir has to be set before the hook runs, because the hook receives only the context and not
  // the value just read.
  ctx_.state.SetGameDir(fs::path(*v));
  return hooks_.CheckGameDir(ctx_) ? Step::Next : Step::EndStartup;
}

Result<SettingsReader::Step> SettingsReader::LogByStartup(std::size_t i) {
  auto v = Value(i + 1);
  if (!v) return v.error();
  // Only "no" has an effect. With any other value the flag keeps what the model held before,
  // unlike the flags that go through SetFlag.
  if (*v == "no") {
    hooks_.CloseLogWindow(ctx_);
    model_.logByStartup = false;
  }
  return Step::Next;
}

Result<SettingsReader::Step> SettingsReader::ProLog(std::size_t i) {
  auto on = FlagValue(i + 1);
  if (!on) return on.error();
  model_.proLog = *on;
  // The context gets the switch at once, so the extended log setting already applies while the
  // remaining keys are read.
  ctx_.SetExtendedLog(*on);
  return Step::Next;
}

Result<SettingsReader::Step> SettingsReader::SetFlag(std::size_t i, bool& flag) {
  auto on = FlagValue(i + 1);
  if (!on) return on.error();
  flag = *on;
  return Step::Next;
}

Result<SettingsReader::Step> SettingsReader::SetPos(std::size_t i, WindowGeometry& window) {
  auto left = IntValue(i + 1);
  if (!left) return left.error();
  // Storing left first fills the optional, which makes the later access through window.pos valid.
  // With the lines "Log Pos", "120", "x" the position ends as left 120 and the earlier or design
  // top, and the error is returned.
  window.pos = WindowPos{*left, window.Pos().top};
  auto top = IntValue(i + 2);
  if (!top) return top.error();
  window.pos->top = *top;
  return Step::Next;
}

Result<SettingsReader::Step> SettingsReader::SetSize(std::size_t i, WindowGeometry& window) {
  auto width = IntValue(i + 1);
  if (!width) return width.error();
  // Same scheme as SetPos: "Log size", "800", "x" on an unset log window leaves 800 by 400, the
  // height coming from the design size.
  window.size = WindowSize{*width, window.Size().height};
  auto height = IntValue(i + 2);
  if (!height) return height.error();
  window.size->height = *height;
  return Step::Next;
}

Result<SettingsReader::Step> SettingsReader::XvmFontZoom(std::size_t i) {
  auto size = IntValue(i + 1);
  if (!size) return size.error();
  // The size goes to the shared state, the model and the window hook together. The number is
  // parsed before any of them changes, so a bad value leaves all three alone.
  ctx_.state.XvmFontZoom = *size;
  model_.xvmFontSize = *size;
  hooks_.ApplyXvmFontZoom(ctx_, *size);
  return Step::Next;
}

Result<SettingsReader::Step> SettingsReader::Language(std::size_t i) {
  auto v = Value(i + 1);
  if (!v) {
    // The key is the last line: a message box, and the walk goes on.
    ctx_.Inform(kLanguageLoadError);
    return Step::Next;
  }
  const std::string& name = *v;
  // kEnglish needs no catalogue, so neither LanguagePending nor the model's choice is touched.
  if (name == kEnglish) return Step::Next;
  if (name.empty()) {
    ctx_.state.LanguagePending = false;
    return Step::Next;
  }
  // The name becomes a file name: anything but a plain name is never applied.
  if (!IsPlainLanguageName(name)) {
    ctx_.log.AddLogLine("WARNING! Language name skipped (not a plain file name): " + name);
    return Step::Next;
  }
  // Set before the catalogue is read, so the language stays pending even if the catalogue is
  // missing or does not list the name.
  ctx_.state.LanguagePending = true;

  // Fill the choice from the local catalogue's plain names; a missing
  // catalogue leaves the choice as it was and ends the search silently.
  auto catalogue = ReadLocalLanguageList(ctx_.state.DataDir, ctx_.log);
  if (!catalogue) return Step::Next;
  model_.language.entries = std::move(*catalogue);
  // Replacing the entries makes the old index meaningless. If the name is not found the choice
  // stays at -1, Text() is then empty, and saving that model writes an empty language line, which
  // clears LanguagePending on the next read.
  model_.language.selected = -1;
  // Only the first ten entries are searched; a shorter catalogue ends the
  // search at its end.
  for (std::size_t k = 0; k < 10 && k < model_.language.entries.size(); ++k) {
    if (model_.language.entries[k] == name) {
      model_.language.selected = static_cast<int>(k);
      break;
    }
  }
  return Step::Next;
}

// Part 0 is the name, 1 the size, 2 the colour. An empty line is accepted and leaves that part as
// it was, while a line beyond the end of the list is an error.
Status SettingsReader::ApplyFontLine(std::size_t index, FontGroup& group, int part) {
  auto v = Value(index);
  if (!v) return v.error();
  if (v->empty()) return {};
  if (part == 0) {
    group.name = *v;
    return {};
  }
  auto n = IntValue(index);
  if (!n) return n.error();
  (part == 1 ? group.size : group.colour) = *n;
  return {};
}

Result<SettingsReader::Step> SettingsReader::FontSettings(std::size_t i) {
  FontGroup* groups[] = {&model_.categoryFont, &model_.modListFont, &model_.descriptionFont};
  // Nine lines follow the key, three per group. For k = 5 the line is i + 6, the group is 5 / 3 =
  // 1 (modListFont) and the part is 5 % 3 = 2 (colour). All nine lines must exist, even if they
  // are empty.
  for (int k = 0; k < 9; ++k) {
    if (auto st = ApplyFontLine(i + 1 + k, *groups[k / 3], k % 3); !st.ok()) return st.error();
  }
  return Step::Next;
}

// Writes four lines: key, left, top and a blank separator. Left must come before top, as SetPos
// reads them by offset from the key.
void AddPos(std::vector<std::string>& out, const char* key, const WindowGeometry& w) {
  out.emplace_back(key);
  out.push_back(std::to_string(w.Pos().left));
  out.push_back(std::to_string(w.Pos().top));
  out.emplace_back();
}

void AddSize(std::vector<std::string>& out, const char* key, const WindowGeometry& w) {
  out.emplace_back(key);
  out.push_back(std::to_string(w.Size().width));
  out.push_back(std::to_string(w.Size().height));
  out.emplace_back();
}

// Adds exactly three lines in each case, with blanks for unset parts; fewer would shift the
// following groups against the offsets FontSettings uses.
void AddFont(std::vector<std::string>& out, const FontGroup& font, bool use_default) {
  if (use_default) {
    out.insert(out.end(), 3, std::string());
    return;
  }
  out.push_back(font.name.value_or(""));
  out.push_back(font.size ? std::to_string(*font.size) : std::string());
  out.push_back(font.colour ? std::to_string(*font.colour) : std::string());
}

Status ReadSettingsFile(AppContext& ctx) {
  // The error code overload keeps a file system failure from throwing; it simply counts as not
  // being a plain file. Symbolic links are followed, so a link to a regular file is accepted.
  std::error_code ec;
  // A folder (or anything else that is not a plain file) cannot be read as the settings.
  if (!fs::is_regular_file(ctx.state.SettingsPath, ec))
    return MakeError(PathText(ctx.state.SettingsPath) + " is not a readable file");
  return ctx.state.SettingsLines.Load(ctx.state.SettingsPath);
}

}  // namespace

// An index outside the list, including -1, gives an empty string instead of an invalid access.
std::string LanguageChoice::Text() const {
  if (selected < 0 || static_cast<std::size_t>(selected) >= entries.size()) return {};
  return entries[static_cast<std::size_t>(selected)];
}

// The qualification is needed: inside the class the plain name would find this member and call
// itself without end.
bool SettingsHooks::CheckGameDir(AppContext& ctx) { return pallax::CheckGameDir(ctx); }

// The returned pointers lead into the caller's model, so the list may be used only while that
// model exists. Writing through them changes the model directly.
std::vector<SettingsFlag> SettingsFlags(SettingsModel& model) {
  std::vector<SettingsFlag> flags{{kLogByStartup, &model.logByStartup},
                                  {kPreloadMods, &model.preloadMods},
                                  {kProLog, &model.proLog},
                                  {kPreloadPictures, &model.preloadPictures}};
  for (const CleaningKey& key : kCleaningKeys) flags.push_back({key.key, &(model.cleaning.*key.flag)});
  return flags;
}

std::optional<int> ParseSettingsInt(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const std::size_t digits_from = (text[0] == '+' || text[0] == '-') ? 1 : 0;
  if (digits_from == text.size()) return std::nullopt;
  // Checking the digits first also rejects a second sign: without it "+-5" would lose its plus and
  // from_chars would accept "-5".
  for (std::size_t k = digits_from; k < text.size(); ++k) {
    if (text[k] < '0' || text[k] > '9') return std::nullopt;
  }
  // from_chars takes a '-' but not a '+'.
  const char* first = text.data() + (text[0] == '+' ? 1 : 0);
  const char* last = text.data() + text.size();
  int value = 0;
  // Handles the range: "2147483648" consists of digits only but does not fit a 32-bit int, so
  // from_chars reports an error and the result is empty.
  auto [end, ec] = std::from_chars(first, last, value, 10);
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}

// 14 lines for the path and the first four flags, 20 for the ten cleaning keys and 2 for the
// language make 36. Windows and fonts are left out, so reading this file leaves them at the
// model's values.
LineList DefaultSettingsLines() {
  LineList lines{kGamePath, kDefaultGamePath, "",  kLogByStartup, "no", "", kPreloadMods, "yes", "", kProLog, "no",
                 "",        kPreloadPictures, "no"};
  for (const CleaningKey& key : kCleaningKeys) {
    lines.Add(key.key);
    // Default values come from a fresh CleaningOptions, so the defaults in that type are the
    // single source for this file too.
    lines.Add(YesNo(CleaningOptions{}.*key.flag));
  }
  lines.Add(kLanguage);
  lines.Add("English");
  lines.set_encoding(TextEncoding::AnsiCodePage);
  return lines;
}

Status WriteDefaultSettings(AppContext& ctx) {
  ctx.state.SettingsLines = DefaultSettingsLines();
  return ctx.state.SettingsLines.Save(ctx.state.SettingsPath);
}

Result<SettingsReadEnd> ReadSettings(AppContext& ctx, SettingsModel& model, SettingsHooks& hooks) {
  return SettingsReader(ctx, model, hooks).Run();
}

std::vector<std::string> BuildSettingsLines(const SettingsModel& m, const SharedState& state) {
  std::vector<std::string> out;
  // 3 for the path, 12 for four flags, 24 for six positions and sizes, 3 for the zoom, 20 for
  // cleaning, 3 for the language and 10 for the fonts.
  out.reserve(75);
  auto add_flag = [&](const char* key, bool on) {
    out.emplace_back(key);
    out.emplace_back(YesNo(on));
    out.emplace_back();
  };
  out.emplace_back(kGamePath);
  out.push_back(m.gameDirField);
  out.emplace_back();
  add_flag(kLogByStartup, m.logByStartup);
  add_flag(kPreloadMods, m.preloadMods);
  add_flag(kProLog, m.proLog);
  add_flag(kPreloadPictures, m.preloadPictures);
  AddPos(out, kLogPos, m.logWindow);
  AddPos(out, kMainPos, m.mainWindow);
  AddSize(out, kLogSize, m.logWindow);
  AddPos(out, kXvmPos, m.xvmWindow);
  AddSize(out, kXvmSize, m.xvmWindow);
  AddSize(out, kMainSize, m.mainWindow);
  out.emplace_back(kXvmFontZoom);
  out.push_back(std::to_string(m.xvmFontSize));
  // The pictures flag once more, without a key; the reader passes over it.
  out.emplace_back(YesNo(m.preloadPictures));
  for (const CleaningKey& key : kCleaningKeys) {
    out.emplace_back(key.key);
    out.emplace_back(YesNo(m.cleaning.*key.flag));
  }
  out.emplace_back(kLanguage);
  out.push_back(m.language.Text());
  out.emplace_back();
  out.emplace_back(kFontSettings);
  // A set default flag in the state overrides whatever font the model holds, so the saved lines
  // are blank and the next read changes nothing in that group.
  AddFont(out, m.categoryFont, state.CategoryFontDefault);
  AddFont(out, m.modListFont, state.ModListFontDefault);
  AddFont(out, m.descriptionFont, state.DescriptionFontDefault);
  return out;
}

Status WriteSettings(AppContext& ctx, const SettingsModel& model, SettingsHooks& hooks) {
  ctx.state.SetGameDir(fs::path(model.gameDirField));
  // Only the lines inside the existing LineList are exchanged, whereas WriteDefaultSettings
  // replaces the whole object and with it the encoding.
  ctx.state.SettingsLines.lines() = BuildSettingsLines(model, ctx.state);
  if (auto st = ctx.state.SettingsLines.Save(ctx.state.SettingsPath); !st.ok()) return st;
  hooks.StartConsistencyScan(ctx);
  return {};
}

bool LoadSettingsAtStartup(AppContext& ctx, SettingsModel& model, SettingsHooks& hooks) {
  auto& st = ctx.state;
  std::error_code ec;
  // exists follows links and is false for a link whose target is gone. The is_symlink test sends
  // such a link to the restore branch, where it is removed, instead of treating the file as
  // missing.
  const bool existed = fs::exists(st.SettingsPath, ec) || fs::is_symlink(st.SettingsPath, ec);

  if (!existed) {
    ctx.log.AddLogLine("Setting File doesnt exist. Create default...");
    Status made = WriteDefaultSettings(ctx);
    // Reading the file back makes SettingsLines come from disk in this case as well, and shows at
    // once if the new file cannot be read.
    if (made.ok()) made = ReadSettingsFile(ctx);
    if (!made.ok()) {
      ctx.ShowError(made.error().message);
      return false;
    }
  } else if (!ReadSettingsFile(ctx).ok()) {
    ctx.log.AddLogLine("ERROR: Loading Setting File --> Restoring now...");
    // Only a file or an empty folder is removed; a folder with content stays
    // and the restore fails.
    bool restored = true;
    if (fs::exists(st.SettingsPath, ec) || fs::is_symlink(st.SettingsPath, ec)) {
      // Removes a link itself and not its target. A folder with content sets ec, which stops the
      // restore before anything is written.
      fs::remove(st.SettingsPath, ec);
      restored = !ec;
    }
    if (restored) restored = WriteDefaultSettings(ctx).ok();
    if (restored) restored = ReadSettingsFile(ctx).ok();
    if (!restored) {
      ctx.log.AddLogLine("ERROR: Restore Setting File FAIL...");
      // A failed restore is only logged, while a failed first creation above shows an error box.
      return false;
    }
  }

  auto read = ReadSettings(ctx, model, hooks);
  if (!read) {
    ctx.ShowError(read.error().message);
    return false;
  }
  // The walk ended in CheckGameDir without an error, so there is no message to show here; the
  // start-up just stops.
  if (*read == SettingsReadEnd::GameDirEnded) return false;
  if (existed)
    ctx.log.AddLogLine("INFO: Load settings successful");
  else
    ctx.log.AppendToLastLogLine("OK!");
  return true;
}

}  // namespace pallax
