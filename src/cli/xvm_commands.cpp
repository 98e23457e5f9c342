/*
 * Lists or changes XVM settings through an XvmEditor that is loaded anew for each command.
 * CommandXvm prepares the session and hands its context to RunXvmList or RunXvmSet. Categories,
 * options and choices count from 1 for the user, and one is subtracted where they index a
 * container. Setting takes two passes, first checking everything and then writing one by one, so a
 * wrong number changes nothing, while a failed edit does not hold up the ones after it.
 */
#include "cli/xvm_commands.h"

#include <cstdio>
#include <string>

#include "cli/session.h"
#include "core/paths.h"
#include "startup/startup_sequence.h"
#include "xvm/xvm_editor.h"

namespace pallax::cli {

namespace {

// Loads the options and the values in force, reading only. Messages of the
// load ("NO XVM Options available", XVM not installed) were shown already.
bool LoadXvm(AppContext& ctx, XvmEditor& editor) {
  XvmHost host;
  return editor.Load(ctx, host, XvmLoadMode::ReadOnly) == XvmLoadEnd::Loaded;
}

// Category 2, option 3, choice 1 gives "2:3=1".
std::string SettingText(const XvmSetting& s) {
  return std::to_string(s.category) + ":" + std::to_string(s.option) + "=" + std::to_string(s.choice);
}

// Why a setting names nothing the window shows; empty when it is fine.
std::string Unknown(const XvmEditor& editor, const XvmSetting& s) {
  // The range is tested first because category - 1 is used as an index right after; category 0
  // would reach outside the container.
  if (s.category < 1 || s.category > kXvmCategoryCount ||
      !editor.options().categories[static_cast<std::size_t>(s.category - 1)].visible) {
    return "there is no category " + std::to_string(s.category);
  }
  // A category above kXvmSlotCategories can be visible and still have no slots, so it must be
  // turned away before CategorySlots is called.
  if (s.category > kXvmSlotCategories || s.option < 1 || s.option > kXvmSlotsPerCategory) {
    return "category " + std::to_string(s.category) + " has no option " + std::to_string(s.option);
  }
  const XvmSlot& slot = editor.CategorySlots(s.category)[static_cast<std::size_t>(s.option - 1)];
  if (!slot.visible()) return "category " + std::to_string(s.category) + " has no option " + std::to_string(s.option);
  // With three choices, 1 to 3 pass, and 0 and 4 are refused.
  if (s.choice < 1 || static_cast<std::size_t>(s.choice) > slot.choices.size()) {
    return "option " + std::to_string(s.category) + ":" + std::to_string(s.option) + " has no choice " +
           std::to_string(s.choice);
  }
  return {};
}

}  // namespace

int RunXvmList(AppContext& ctx, ConsoleFrontEnd& fe) {
  XvmEditor editor;
  if (!LoadXvm(ctx, editor)) return kExitFailed;
  // Brings out the front end's pending messages before this function prints directly, so they do
  // not land in the middle of the list.
  fe.Flush();
  std::printf("XVM configuration: %s\n", PathText(editor.configDir()).c_str());
  for (int c = 1; c <= kXvmCategoryCount; ++c) {
    const XvmCategory& category = editor.options().categories[static_cast<std::size_t>(c - 1)];
    if (!category.visible) continue;
    std::printf("%d %s%s\n", c, ConsoleText(category.caption).c_str(),
                c > kXvmSlotCategories ? "  (no option slots in the settings window)" : "");
    if (c > kXvmSlotCategories) continue;
    for (int k = 1; k <= kXvmSlotsPerCategory; ++k) {
      const XvmSlot& slot = editor.CategorySlots(c)[static_cast<std::size_t>(k - 1)];
      if (!slot.visible()) continue;
      std::printf("  %d:%d %s\n", c, k, ConsoleText(slot.caption).c_str());
      // Counts from 0, unlike the number printed: a selected index of 1 puts the "*" before choice
      // 2. An index that matches no choice leaves every line unmarked.
      const int selected = slot.SelectedIndex();
      for (std::size_t i = 0; i < slot.choices.size(); ++i) {
        std::printf("    %s %zu %s\n", static_cast<int>(i) == selected ? "*" : " ", i + 1,
                    ConsoleText(slot.choices[i].label).c_str());
      }
    }
  }
  return kExitOk;
}

int RunXvmSet(AppContext& ctx, ConsoleFrontEnd& fe, const std::vector<XvmSetting>& settings) {
  XvmEditor editor;
  if (!LoadXvm(ctx, editor)) return kExitFailed;
  fe.Flush();
  // Nothing is written unless every setting names something the window shows.
  for (const XvmSetting& s : settings) {
    // Stops at the first setting that fails the check, so only that one is reported. RunXvmSet's
    // second loop relies on this check, as it indexes slots and choices without testing them
    // again.
    if (const std::string why = Unknown(editor, s); !why.empty()) {
      std::fprintf(stderr, "pallax-cli xvm: %s: %s (pallax-cli xvm list shows them)\n", SettingText(s).c_str(),
                   why.c_str());
      return kExitUsage;
    }
  }
  int failures = 0;
  // Settings are applied in the order given, so an option named twice is edited twice.
  for (const XvmSetting& s : settings) {
    const XvmSlot& slot = editor.CategorySlots(s.category)[static_cast<std::size_t>(s.option - 1)];
    const std::string what = std::to_string(s.category) + ":" + std::to_string(s.option) + " " + ConsoleText(slot.caption) +
                             " = " + ConsoleText(slot.choices[static_cast<std::size_t>(s.choice - 1)].label);
    // Only the choice is turned into an index: 2:3=1 calls ApplyChoice(2, 3, 0).
    auto edit = editor.ApplyChoice(s.category, s.option, s.choice - 1);
    if (!edit.ok()) {
      ctx.log.AddLogLine("ERROR: " + edit.error().message);
      fe.Flush();
      std::fprintf(stderr, "error: %s: %s\n", what.c_str(), ConsoleText(edit.error().message).c_str());
      ++failures;
      continue;
    }
    std::printf("%s  (%s %s)\n", what.c_str(), PathText(edit->file.filename()).c_str(),
                edit->written ? "written" : "unchanged");
  }
  // Done even when some edits failed, since others may have been written. A failed refresh alone
  // is enough for kExitFailed.
  if (!editor.RefreshBackup(ctx).ok()) ++failures;
  fe.Flush();
  return failures ? kExitFailed : kExitOk;
}

int CommandXvm(const GlobalOptions& options, const std::vector<XvmSetting>& settings, bool set) {
  Session s(options);
  // Setting needs the data folder to itself and is refused while another run holds it; listing
  // goes on beside that run.
  if (!s.PrepareLocal(set ? Session::DataDirUse::kChanges : Session::DataDirUse::kReads) || !s.ApplyProfile() ||
      !s.LoadSettings())
    return Finish(s, kExitFailed);
  if (!CheckGameDir(s.ctx)) return Finish(s, kExitFailed);
  return Finish(s, set ? RunXvmSet(s.ctx, s.fe, settings) : RunXvmList(s.ctx, s.fe));
}

}  // namespace pallax::cli
