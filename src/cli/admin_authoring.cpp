/*
 * Carries out the admin commands that edit XVM option files, the XVM category list and language
 * files on the server, and the one that writes a language template to disk. Both entry points
 * check the arguments first and answer mistakes through usage; only then do they build an
 * AdminRun, open and connect it, and hand it to the function for that command. Commands that
 * change an option file load it, edit the loaded lines and upload that same object. Results print
 * after the front end is flushed, and the value of run.Done becomes the return value.
 */
#include "cli/admin_authoring.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <filesystem>
#include <optional>

#include "admin/language_publishing.h"
#include "admin/xvm_option_authoring.h"
#include "cli/admin_run.h"
#include "cli/console_front_end.h"
#include "core/file_checks.h"
#include "core/paths.h"
#include "i18n/language_files.h"
#include "i18n/language_setting.h"
#include "i18n/language_template.h"
#include "remote/server.h"
#include "remote/server_files.h"
#include "xvm/xvm_editor.h"

namespace pallax::cli {

namespace fs = std::filesystem;

namespace {

// Accepts exactly one digit from 1 up to kXvmCategoryCount: "3" gives 3, while "", "0", "03" and
// "12" give nullopt. The length test comes first, so text[0] is read only when it exists.
std::optional<int> Category(const std::string& text) {
  if (text.size() != 1 || text[0] < '1' || text[0] > '0' + kXvmCategoryCount) return std::nullopt;
  return text[0] - '0';
}

// Common failure ending: reports the message and returns the failing result, so callers can write
// "return Failed(...)".
int Failed(AdminRun& run, const std::string& message) {
  run.Error(ConsoleText(message));
  return run.Done(false);
}

// Prints number, tab, name. The numbers are positions in this listing, starting at 1; the delete
// command takes a name, not such a number.
void PrintOptions(const LineList& lines) {
  const auto names = XvmOptionNames(lines);
  for (std::size_t i = 0; i < names.size(); ++i) std::printf("%zu\t%s\n", i + 1, ConsoleText(names[i]).c_str());
}

int XvmList(AdminRun& run, int category) {
  auto file = LoadXvmOptionFile(run.s.ctx, category);
  if (!file.ok()) return Failed(run, file.error().message);
  run.s.fe.Flush();
  // A category without a file on the server is not a failure. The notice goes to stderr so that
  // stdout carries option lines only.
  if (!file->onServer) std::fprintf(stderr, "%s\n", kXvmNoOptionFile);
  PrintOptions(file->lines);
  return run.Done(true);
}

// Upload of the changed working text; prints the options afterwards.
int XvmUpload(AdminRun& run, const XvmWorkingFile& file) {
  // The file must be the object LoadXvmOptionFile returned, with only its lines edited, because
  // the upload goes through only while the server still holds what was read. The options printed
  // below come from the upload's result, not from the object passed in.
  auto uploaded = UploadXvmOptionFile(run.s.ctx, file);
  if (!uploaded.ok()) return Failed(run, uploaded.error().message);
  run.s.fe.Flush();
  std::printf("Uploaded %s:\n", XvmOptionFileName(file.category).c_str());
  PrintOptions(uploaded->lines);
  return run.Done(true);
}

// Appends one option in the order check pictures, load, plan, upload pictures, upload option file.
// Each step returns on failure, so the option file is written last and only after the picture
// transfer reported no failure.
int XvmAdd(AdminRun& run, int category, const XvmOptionForm& form, const std::vector<fs::path>& pictures) {
  // Two slots, filled from the front; a slot without a picture keeps its default choice. The
  // parser refuses a third --picture, which keeps choices[n] within the array.
  std::array<XvmPictureChoice, 2> choices{};
  for (std::size_t n = 0; n < pictures.size(); ++n) {
    // Local files are looked at before the first server access, so a mistyped path changes nothing
    // on the server.
    if (!IsFile(pictures[n])) return Failed(run, "no picture file " + pictures[n].string());
    choices[n] = XvmPictureChoice{pictures[n], XvmPictureMark::Upload};
  }
  auto file = LoadXvmOptionFile(run.s.ctx, category);
  if (!file.ok()) return Failed(run, file.error().message);
  // The nullopt says that no existing option is being edited, so the form becomes a new one. The
  // plan is only computed here; nothing is sent yet.
  auto plan = PlanXvmApply(file->lines, std::nullopt, form, choices);
  if (!plan.ok()) return Failed(run, plan.error().message);
  const auto failures = TransferXvmPictures(run.s.ctx, plan->pictures);
  // All reported failures are printed, not just the first. Pictures that did get through before a
  // failure are not taken back here.
  if (!failures.empty()) {
    for (const auto& f : failures) run.Error(ConsoleText(f));
    run.Error("the option file was not changed");
    return run.Done(false);
  }
  // Only the lines are replaced; the rest of the loaded object must reach the upload unchanged.
  file->lines = plan->lines;
  return XvmUpload(run, *file);
}

// Removes the named option from the loaded lines and uploads the result. An unknown name ends the
// command before anything is written.
int XvmDelete(AdminRun& run, int category, const std::string& name) {
  auto file = LoadXvmOptionFile(run.s.ctx, category);
  if (!file.ok()) return Failed(run, file.error().message);
  // The position belongs to these very lines, so the deletion must follow on the same object with
  // no edit in between.
  const auto first = FindXvmOption(file->lines, name);
  if (!first) return Failed(run, XvmOptionFileName(category) + " has no option named \"" + name + "\"");
  if (Status s = DeleteXvmOption(file->lines, *first); !s.ok()) return Failed(run, s.error().message);
  return XvmUpload(run, *file);
}

int XvmDeleteAll(AdminRun& run) {
  // Without a yes the command counts as failed, so a script can tell a refusal from a completed
  // deletion.
  if (!run.s.fe.Confirm(kXvmDeleteAllQuestion)) return Failed(run, "nothing was deleted");
  if (Status s = DeleteAllXvmOptionFiles(run.s.ctx); !s.ok()) return Failed(run, s.error().message);
  run.s.fe.Flush();
  std::printf("%s\n", kXvmDeletedAll);
  return run.Done(true);
}

// With names the list is written and the saved lines are printed; with nullopt the server's list
// is only shown.
int XvmCategories(AdminRun& run, const std::optional<std::vector<std::string>>& names) {
  if (names) {
    auto saved = SaveXvmCategoryList(run.s.ctx, *names, TextEncoding::Ansi1252);
    if (!saved.ok()) return Failed(run, saved.error().message);
    run.s.fe.Flush();
    std::printf("%s\n", kXvmCategoriesUploaded);
    for (const auto& l : *saved) std::printf("%s\n", ConsoleText(l).c_str());
    return run.Done(true);
  }
  auto list = LoadXvmCategoryList(run.s.ctx);
  if (!list.ok()) return Failed(run, list.error().message);
  run.s.fe.Flush();
  // Two outcomes are told apart: a failed load was handled above, and here the load worked but the
  // server has no such file. Unlike the option and language listings, this command treats the
  // missing file as a failure.
  if (!list->has_value()) return Failed(run, std::string("the server has no ") + kXvmCategoryFile);
  for (const auto& l : **list) std::printf("%s\n", ConsoleText(l).c_str());
  return run.Done(true);
}

// The template from the built-in texts with the language of Settings.txt
// applied, the server's categories and the XVM option captions as the
// settings window would show them.
int LanguageTemplate(AdminRun& run, const fs::path& output) {
  AppContext& ctx = run.s.ctx;
  if (!run.s.LoadSettings()) return run.Done(false);
  // The result of this load is dropped, so an unreadable settings file does not end the command;
  // EffectiveLanguageSetting then picks the language from whatever lines are there.
  LineList settings;
  (void)settings.Load(ctx.state.SettingsPath);
  const std::string current = EffectiveLanguageSetting(settings);
  LineList language;
  // For kEnglish nothing is downloaded and the language lines stay empty, which leaves the
  // built-in texts in force.
  if (current != kEnglish) {
    auto lines = DownloadLanguageFile(ctx, current);
    if (!lines.ok()) return Failed(run, lines.error().message);
    language = *lines;
  }
  const fs::path categoriesCopy = ctx.state.DataDir / "Admin" / kCategoryListFile;
  std::error_code ec;
  fs::create_directories(categoriesCopy.parent_path(), ec);
  LineList categories;
  // The download and the load share one status, so either failure ends the command here. The
  // categories are required, unlike the XVM captions below.
  Status got = DownloadFile(ctx.mainConn, kCategoryListFile, categoriesCopy);
  if (got.ok()) got = categories.Load(categoriesCopy);
  if (!got.ok()) return Failed(run, std::string(kCategoryListFile) + ": " + got.error().message);

  XvmEditor editor;
  XvmHost host;
  // The end state is kept and looked at only after the template has been saved: a failed XVM load
  // costs the captions, not the template.
  const XvmLoadEnd loaded = editor.Load(ctx, host, XvmLoadMode::ReadOnly);
  std::vector<std::string> captions;
  // Categories count from 1. The captions are collected into one flat list, by category and then
  // by slot, and passed on in that order.
  for (int c = 1; c <= kXvmSlotCategories; ++c) {
    for (const XvmSlot& slot : editor.CategorySlots(c)) captions.push_back(slot.caption);
  }
  LineList out =
      BuildLanguageTemplate(ConsoleTemplateTexts(language, categories.lines(), ctx.state.MessageTexts, captions));
  // The encoding depends on the finished lines, so it is chosen after the build and must be set
  // before Save.
  out.set_encoding(EncodingForLines(out.lines(), TextEncoding::Ansi1252));
  if (Status s = out.Save(output); !s.ok()) return Failed(run, s.error().message);
  run.s.fe.Flush();
  // Printed to stderr and without changing the result: the command still succeeds.
  if (loaded != XvmLoadEnd::Loaded) {
    std::fprintf(stderr, "note: the XVM option captions are empty (the XVM options could not be loaded)\n");
  }
  std::printf("Template of %s written to %s (%zu lines)\n", ConsoleText(current).c_str(), PathText(output).c_str(),
              out.size());
  return run.Done(true);
}

// Turns a missing list into an empty one, so callers can search and print without testing for it.
std::vector<std::string> ListedNames(const std::optional<LineList>& list) {
  return list ? list->lines() : std::vector<std::string>{};
}

}  // namespace

// Checks the whole command line before run is called, so a typing mistake is answered without
// asking for a password. Commands that need a category have it parsed once, ahead of the branches.
int ParseAndRunAdminXvmOption(const GlobalOptions& options, bool passwordStdin, const std::vector<std::string>& args,
                              const CommandUsage& usage) {
  if (args.empty()) return usage("xvm-option needs list, add, delete, delete-all or categories");
  const std::string& what = args[0];
  std::optional<int> category;
  if (what == "list" || what == "add" || what == "delete") {
    // The size test must stay first, because args[1] is read only when it passes. The assignment
    // inside the condition also fills category for the branches below, which dereference it
    // unchecked.
    if (args.size() < 2 || !(category = Category(args[1]))) return usage("xvm-option " + what + " needs CATEGORY 1-6");
  }
  // Opens the session, connects and runs the body; if either step fails, the body is not called.
  // The AdminRun lives only during this call, so a body must not keep a reference to it.
  auto run = [&](auto&& body) {
    AdminRun r(options, passwordStdin);
    if (!r.Open(false) || !r.Connect()) return r.Done(false);
    return body(r);
  };
  if (what == "list") {
    if (args.size() != 2) return usage("xvm-option list takes only CATEGORY");
    return run([&](AdminRun& r) { return XvmList(r, *category); });
  }
  if (what == "delete") {
    if (args.size() != 3) return usage("xvm-option delete takes CATEGORY NAME");
    return run([&](AdminRun& r) { return XvmDelete(r, *category, args[2]); });
  }
  if (what == "delete-all") {
    if (args.size() != 1) return usage("xvm-option delete-all takes no arguments");
    return run([&](AdminRun& r) { return XvmDeleteAll(r); });
  }
  if (what == "categories") {
    std::optional<std::vector<std::string>> names;
    // Each round takes one pair. For "categories --set A --set B", k is 1 at the first --set, ++k
    // takes A at 2, and the loop goes on to the second --set at 3. A trailing --set without a name
    // is refused.
    for (std::size_t k = 1; k < args.size(); ++k) {
      if (args[k] != "--set" || k + 1 >= args.size()) return usage("xvm-option categories takes --set NAME...");
      // The vector is created at the first --set. With no --set at all it stays nullopt, which
      // selects showing instead of writing.
      if (!names) names.emplace();
      names->push_back(args[++k]);
    }
    return run([&](AdminRun& r) { return XvmCategories(r, names); });
  }
  if (what == "add") {
    XvmOptionForm form;
    form.kindChosen = true;
    std::vector<fs::path> pictures;
    std::size_t values = 0;
    // Starts at 2, after the action word and the category. Every option here takes a value, so the
    // value is fetched before the option is recognised. A repeated --name, --file, --search or
    // --config overwrites the earlier one.
    for (std::size_t k = 2; k < args.size(); ++k) {
      const std::string& a = args[k];
      if (k + 1 >= args.size()) return usage(a + " needs a value");
      const std::string& v = args[++k];
      if (a == "--name") {
        form.name = v;
      } else if (a == "--file") {
        form.file = v;
      } else if (a == "--search") {
        form.search = v;
      } else if (a == "--config") {
        form.configSet = v;
      } else if (a == "--picture") {
        if (pictures.size() == 2) return usage("at most two --picture");
        pictures.emplace_back(v);
      } else if (a == "--value") {
        // Splits at the first equals sign, so LINE may hold more of them: "A=x=1" gives the label
        // "A" and the line "x=1".
        const auto eq = v.find('=');
        if (eq == std::string::npos) return usage("--value takes LABEL=LINE, not " + v);
        // Tested before the write, since values is also the index into the fixed-size labels and
        // replacements.
        if (values == form.labels.size()) return usage("at most ten --value");
        form.labels[values] = v.substr(0, eq);
        form.replacements[values] = v.substr(eq + 1);
        ++values;
      } else {
        return usage("xvm-option add: unexpected " + a);
      }
    }
    if (values == 0) return usage("xvm-option add needs at least one --value LABEL=LINE");
    // The window's checks before any password is asked.
    if (auto problem = CheckXvmOptionForm(form)) return usage(*problem);
    // Only the file name without its folder is checked here; whether the file exists is tested
    // later, in XvmAdd.
    for (const auto& p : pictures) {
      if (auto problem = CheckXvmPictureName(p.filename().string())) return usage(*problem);
    }
    return run([&](AdminRun& r) { return XvmAdd(r, *category, form, pictures); });
  }
  return usage("unknown xvm-option command " + what);
}

// Same shape as the XVM entry point: arguments, and for upload the local file too, are checked
// before the session is opened. The bodies run inside the call to run, so they may capture locals
// by reference.
int ParseAndRunAdminLanguage(const GlobalOptions& options, bool passwordStdin, const std::vector<std::string>& args,
                             const CommandUsage& usage) {
  if (args.empty()) return usage("language needs list, upload NAME FILE or delete NAME");
  const std::string& what = args[0];
  auto run = [&](auto&& body) {
    AdminRun r(options, passwordStdin);
    if (!r.Open(false) || !r.Connect()) return r.Done(false);
    return body(r);
  };
  if (what == "list") {
    if (args.size() != 1) return usage("language list takes no arguments");
    return run([&](AdminRun& r) {
      auto list = RefreshLanguageList(r.s.ctx);
      if (!list.ok()) return Failed(r, list.error().message);
      r.s.fe.Flush();
      // No list on the server is still a success: the notice goes to stderr and stdout stays
      // empty.
      if (!list->has_value()) std::fprintf(stderr, "%s\n", kNoLanguageList);
      for (const auto& name : ListedNames(*list)) std::printf("%s\n", ConsoleText(name).c_str());
      return r.Done(true);
    });
  }
  if (what == "upload") {
    if (args.size() != 3) return usage("language upload takes NAME FILE");
    const std::string name = args[1];
    const fs::path file = args[2];
    if (!IsPlainLanguageName(name)) return usage("\"" + name + "\" is not a plain language name");
    // The text is read before the admin session starts, so an unreadable file is a usage error and
    // asks for no password.
    LineList text;
    if (Status s = LoadConsoleInput(file, text); !s.ok())
      return usage("cannot read " + file.string() + ": " + s.error().message);
    return run([&](AdminRun& r) {
      auto list = RefreshLanguageList(r.s.ctx);
      if (!list.ok()) return Failed(r, list.error().message);
      const std::vector<std::string> listed = ListedNames(*list);
      // A listed name is the language selected in the window's list: its file is updated.
      const bool known = std::find(listed.begin(), listed.end(), name) != listed.end();
      // The listed names were fetched in this same session. A name counts as known only when it
      // matches exactly, including case; otherwise nullopt marks it as new and LanguageToPublish
      // decides whether it is acceptable. The target it returns, not the typed name, is used from
      // here on.
      auto target = LanguageToPublish(known ? std::optional<std::string>(name) : std::nullopt, name, listed);
      if (!target.ok()) return Failed(r, target.error().message);
      auto now = UploadLanguage(r.s.ctx, *target, text.lines(), text.encoding());
      if (!now.ok()) return Failed(r, now.error().message);
      r.s.fe.Flush();
      std::printf("%s (%s)\n", kLanguageUploaded, ConsoleText(LanguageFileName(*target)).c_str());
      for (const auto& n : now->lines()) std::printf("  %s\n", ConsoleText(n).c_str());
      return r.Done(true);
    });
  }
  if (what == "delete") {
    if (args.size() != 2) return usage("language delete takes NAME");
    const std::string name = args[1];
    return run([&](AdminRun& r) {
      auto list = RefreshLanguageList(r.s.ctx);
      if (!list.ok()) return Failed(r, list.error().message);
      const std::vector<std::string> listed = ListedNames(*list);
      // Deletion goes ahead only for a name in the list just fetched, again compared exactly;
      // otherwise the server is left as it is.
      if (std::find(listed.begin(), listed.end(), name) == listed.end()) {
        return Failed(r, "the language list does not name \"" + name + "\"; nothing was deleted");
      }
      auto now = DeleteLanguage(r.s.ctx, name);
      if (!now.ok()) return Failed(r, now.error().message);
      r.s.fe.Flush();
      std::printf("%s\n", kLanguageDeleted);
      for (const auto& n : now->lines()) std::printf("  %s\n", ConsoleText(n).c_str());
      return r.Done(true);
    });
  }
  if (what == "template") {
    if (args.size() != 2 || args[1].empty()) return usage("language template takes OUTPUT");
    const fs::path output = args[1];
    return run([&](AdminRun& r) { return LanguageTemplate(r, output); });
  }
  return usage("unknown language command " + what);
}

}  // namespace pallax::cli
