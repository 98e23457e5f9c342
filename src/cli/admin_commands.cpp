/*
 * Turns the words after "admin" into a call of one sub-command and carries out server setup,
 * settings, category lists, profile writing and mod deletion; the other sub-commands are passed on
 * to their own parsers. ParseAndRunAdmin first takes out the general flags, then checks the
 * remaining words and fills a request structure, so mistakes found there end in usage before a
 * session exists. The Run functions build an AdminRun, open it, do the work, print the result and
 * return the value of run.Done. Where the server is needed at once, Connect follows Open in the
 * same condition.
 */
#include "cli/admin_commands.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <optional>

#include "admin/admin_host.h"
#include "admin/category_lists.h"
#include "admin/mod_delete.h"
#include "admin/profile_creation.h"
#include "admin/server_init.h"
#include "admin/server_messages.h"
#include "admin/server_settings_page.h"
#include "catalogue/server_settings.h"
#include "cli/admin_authoring.h"
#include "cli/admin_publish.h"
#include "cli/admin_run.h"
#include "cli/admin_server_files.h"
#include "cli/secret_input.h"
#include "cli/session.h"
#include "core/file_checks.h"
#include "core/temp_file.h"
#include "pallax/build_settings.h"
#include "remote/server.h"
#include "remote/server_files.h"
#include "session/connections.h"
#include "startup/admin_gate.h"

namespace pallax::cli {

const char* const kAdminSynopsis = "SUBCOMMAND [--password-stdin] ...";
const char* const kAdminSummary = "server administration (admin marker and password)";
// One string literal built by joining neighbours: PALLAX_ADMIN_AUTHORING_HELP stands between two
// of them without an operator, so it has to stay a literal itself. Limits named here, such as the
// odd lines of the settings, are enforced by the check functions and must be changed together with
// them.
const char* const kAdminHelp =
    "usage: pallax-cli admin init-server [--category NAME]...\n"
    "       pallax-cli admin settings [--line N=TEXT]...\n"
    "       pallax-cli admin categories [--add NAME] [--remove NAME] [--single NAME] [--not-single NAME]...\n"
    "       pallax-cli admin publish --folder PATH --name NAME --category CAT --picture FILE\n"
    "                                [--picture FILE]... [--id ID] [--optional] [--uploader TEXT]\n"
    "                                [--developer TEXT] [--link URL] [--video URL] [--dual-folder PATH]\n"
    "                                [--opt FILE] [--opt2 FILE] [--xvm open|incompatible]\n"
    "                                [--log new|update|fix|remove|none] [--log-text TEXT] [--dry-run]\n"
    "       pallax-cli admin delete ID [--log-text TEXT | --no-log] | ID --leftovers\n"
    "       pallax-cli admin message set FILE [--block PAGE-URL] | clear | show | picture FILE|--delete\n"
    "       pallax-cli admin map status | upload FILE | delete\n"
    "       pallax-cli admin donors [--set FILE]\n"
    "       pallax-cli admin server-log [--set FILE]\n"
    "       pallax-cli admin reports [--fetch NAME | --delete NAME]\n"
    "       pallax-cli admin votes FOLDER [--texts]\n"
    "       pallax-cli admin profile OUTPUT --host H --port P --user U --dir D --data-folder NAME\n"
    "                                --nickname TEXT [--user-password-stdin]\n"
    "       pallax-cli admin xvm-option list|add|delete|delete-all|categories ...\n"
    "       pallax-cli admin language list | upload NAME FILE | delete NAME | template OUTPUT\n"
    "  Each sub-command needs the admin marker file admin_PX2.txt in the data folder and\n"
    "  the server's admin password. Passwords are asked on the terminal; with\n"
    "  --password-stdin each is read as the next line of standard input instead, in\n"
    "  the order they are needed (a server profile's user password, the admin\n"
    "  password, then the ones a sub-command asks for). Never on the command line.\n"
    "\n"
    "  init-server   writes the files a client needs into an empty server directory:\n"
    "                Setting_Server.txt (18 lines, presets), an empty Modlist_Server.txt,\n"
    "                Categorys_Server.txt with the given categories, an empty SC.txt\n"
    "                and an empty ServerLog.log. Refuses when any of them exists.\n"
    "  settings      shows Setting_Server.txt's values with their labels; --line N=TEXT\n"
    "                changes odd line N (1-17) through a fresh download and a safe\n"
    "                write. Line 7 takes 1 to 10; line 5 (ID count) never goes down.\n"
    "  categories    shows the category lists; --add and --remove change the category\n"
    "                list (a removed category leaves the single list too), --single and\n"
    "                --not-single the single-category list. Names with , \" or ',\n"
    "                empty names and duplicates (ignoring case) are refused; mods left\n"
    "                without a listed category are named in a question (--yes/--no).\n"
    "  delete        deletes mod ID from the server after a question (--yes answers it):\n"
    "                its lines leave a fresh copy of the mod list, its archive, pictures\n"
    "                and option files are deleted, and \"Removed: NAME [CAT]\" (or --log-text)\n"
    "                is added to the change log (--no-log: nothing). Its description\n"
    "                record and template stay, so it can be published again. An ID the\n"
    "                mod list does not name deletes nothing and exits 1. A server that\n"
    "                refuses deletions keeps files: they are named and it exits 1;\n"
    "                --leftovers later deletes the files of an ID that is not listed.\n"
    "  message       the start message every user sees: set writes FILE's lines followed\n"
    "                by ALLOW, or with --block by BLOCK and the page (http or https) that\n"
    "                blocked users see; blocking asks first (--yes). clear deletes it,\n"
    "                show prints it. picture FILE uploads a JPEG shown above the message,\n"
    "                picture --delete removes it.\n"
    "  donors        prints the donor list Donation.txt; --set FILE replaces it by FILE's\n"
    "                lines (over a fresh download; a copy changed meanwhile asks first).\n"
    "  server-log    the same for the server change log ServerLog.log.\n"
    "  map           the picture archive MAP.zip that the users' picture download unpacks\n"
    "                first: status says whether the server has one, upload FILE checks\n"
    "                FILE as the users' programs do (only pictures, all below IMG/) and\n"
    "                uploads it, delete removes it (the users then fetch picture by picture).\n"
    "  reports       lists the support reports of pythoncat.txt; --fetch NAME downloads\n"
    "                NAME.log and prints where, --delete NAME deletes it (asks) and takes\n"
    "                one NAME line out of the index. Names that are not plain file names\n"
    "                are listed but never fetched or deleted.\n"
    "  votes         counts the feedback votes (*.fed) in FOLDER and its subfolders;\n"
    "                only each file's closing vote block counts. --texts prints the texts.\n"
    "  profile       writes a server profile to OUTPUT. Asks the FTP password and the\n"
    "                new server's admin password; --user-password-stdin reads a user\n"
    "                password from standard input after them (without it the server is\n"
    "                open to everyone). The install folder name is taken in lower case.\n"
    "                The file holds these passwords in a form anyone with Pallax can\n"
    "                read back: hand it only to the users of that server.\n"
    "  publish       publishes a mod as \"Upload\" of \"Mods Management\" does. --folder is the\n"
    "                mod's mods or res_mods folder, --dual-folder a second folder published as\n"
    "                mods; --picture (JPEG, one to three) the preview pictures. Without --id a\n"
    "                new ID is handed out; --id publishes that ID again. --opt and --opt2 are\n"
    "                option templates (line options, file options); the file options' files\n"
    "                are taken from the folders by their paths. --xvm sets line 100 of the\n"
    "                option file. --log chooses the server log entry (default: new, with --id\n"
    "                update), --log-text its text (default: \"New Mod: NAME [CAT]\" and so on).\n"
    "                Everything is built and checked, the archive unpacked again as a user's\n"
    "                program does, before the first server write. --dry-run stops there and\n"
    "                prints what would be uploaded. Prints the published ID.\n" PALLAX_ADMIN_AUTHORING_HELP
    "  Exit 1 when the gate refuses, the server cannot be reached or a write fails.\n";

namespace {

// Walks the table of known settings, not the file, so lines that the table does not name are not
// shown.
void PrintSettings(const LineList& lines) {
  std::printf("%s:\n", kServerSettingsFile);
  for (const auto& entry : kServerSettingLines) {
    // Works on a copy because trailing blanks are cut off. The column width below then does the
    // padding, so the values line up for labels of up to 40 characters.
    std::string label = entry.label;
    while (!label.empty() && label.back() == ' ') label.pop_back();
    // A file shorter than expected still prints in full: a line past its end shows a note instead
    // of being read out of range.
    const std::string value = entry.line < lines.size() ? lines[entry.line] : std::string("(missing line)");
    std::printf("  %2zu  %-40s  %s\n", entry.line, label.c_str(), ConsoleText(value).c_str());
  }
}

// Prints the categories in list order with the single ones marked, then the single names that no
// category matches. With categories A, B and singles B, C it prints A, then B with "(single)",
// then C as "single, not a category".
void PrintCategories(const CategoryLists& lists) {
  std::printf("%s:\n", kCategoryListFile);
  for (const auto& name : lists.categories) {
    const bool single = std::find(lists.single.begin(), lists.single.end(), name) != lists.single.end();
    std::printf("  %s%s\n", ConsoleText(name).c_str(), single ? "    (single)" : "");
  }
  // The second pass makes a mismatch between the two lists visible, as the first pass would leave
  // such names out.
  for (const auto& name : lists.single) {
    if (std::find(lists.categories.begin(), lists.categories.end(), name) == lists.categories.end())
      std::printf("  (single, not a category) %s\n", ConsoleText(name).c_str());
  }
}

// Writes the initial files of a new server directory and lists them. The category names go to
// InitServer as typed; this function does not check them.
int RunInitServer(const GlobalOptions& options, bool passwordStdin, const std::vector<std::string>& categories) {
  AdminRun run(options, passwordStdin);
  if (!run.Open(false) || !run.Connect()) return run.Done(false);
  ServerInitOptions init;
  init.categories = categories;
  init.programTitle = kProgramTitle;
  init.chatPage = BuiltinChatPage();
  // The Admin subfolder of the data folder is handed over as the local place to work in. The
  // result names the files written, or holds the error that ended the setup.
  auto written = InitServer(run.s.ctx.mainConn, run.s.ctx.state.DataDir / "Admin", init);
  if (!written.ok()) {
    run.Error(written.error().message);
    return run.Done(false);
  }
  run.s.fe.Flush();
  for (const auto& name : *written) std::printf("Written: %s\n", name.c_str());
  std::printf("The server directory %s is ready for clients.\n", ConsoleText(run.s.ctx.state.ServerDir).c_str());
  return run.Done(true);
}

// Serves two modes told apart by changes: empty shows the server's settings, anything else saves
// the changes. Both end with lines filled from the server's side and share the printing at the
// bottom.
int RunSettings(const GlobalOptions& options, bool passwordStdin, const ServerSettingValues& changes) {
  AdminRun run(options, passwordStdin);
  const bool show = changes.empty();
  // The way the data folder is used has to be fixed at Open, before the mode is acted on: showing
  // asks for kReads, saving for kChanges.
  if (!run.Open(false, show ? Session::DataDirUse::kReads : Session::DataDirUse::kChanges) || !run.Connect()) {
    return run.Done(false);
  }
  const std::filesystem::path local = run.s.ctx.state.DataDir / kServerSettingsFile;
  LineList lines;
  if (show) {
    // Only read: the data folder's copy (the windows' one) stays as it is.
    Result<TempFile> temp = CreateTempBeside(local);
    // got carries the first error through the steps below; each runs only while it is still ok, so
    // a later step cannot hide an earlier failure.
    Status got = temp.ok() ? Status{} : Status(temp.error());
    std::filesystem::path tempPath;
    if (got.ok()) {
      // The path is copied before the TempFile is moved into the download, because the load and
      // the removal still need it afterwards.
      tempPath = temp->path;
      got = DownloadFileInto(run.s.ctx.mainConn, kServerSettingsFile, std::move(*temp));
    }
    if (got.ok()) got = lines.Load(tempPath);
    std::error_code ec;
    // Runs whether the download and the load worked or not, so no temporary file is left after a
    // failure. An empty path means that none was created. The error code keeps a failed removal
    // from throwing, and it is ignored.
    if (!tempPath.empty()) std::filesystem::remove(tempPath, ec);
    if (!got.ok()) {
      run.Error(std::string(kServerSettingsFile) + ": " + got.error().message);
      return run.Done(false);
    }
  } else {
    // Here the data folder's own copy is the working file, in contrast to the show mode above.
    auto saved = SaveServerSettings(run.s.ctx.mainConn, local, changes);
    if (!saved.ok()) {
      run.Error(saved.error().message);
      return run.Done(false);
    }
    lines = saved->lines;
    run.s.fe.Flush();
    if (saved->idCountKept) std::printf("The server's ID count %s is larger: it stays.\n", saved->idCountKept->c_str());
    // A save that finds the same values on the server is a success too; written tells the two
    // cases apart.
    std::printf("%s\n", saved->written ? "Saved." : "The server holds these values already; nothing was written.");
  }
  run.s.fe.Flush();
  PrintSettings(lines);
  return run.Done(true);
}

struct CategoryOps {
  // One ordered list instead of one list per option, because a step can depend on the ones before
  // it.
  std::vector<std::pair<std::string, std::string>> steps;  // (option, name) in the order given
};

// Applies the steps to lists in place, each one seeing what the earlier ones left. It stops at the
// first refused step with the earlier changes still in lists, so the caller must not use lists
// after an error. Names are compared exactly here, including case.
Status ApplyCategoryOps(const CategoryOps& ops, CategoryLists& lists) {
  // Removes every copy of the name, so a list that holds it twice is cleared of it in one step. A
  // name that is absent changes nothing.
  auto erase = [](std::vector<std::string>& names, const std::string& name) {
    names.erase(std::remove(names.begin(), names.end(), name), names.end());
  };
  auto has = [](const std::vector<std::string>& names, const std::string& name) {
    return std::find(names.begin(), names.end(), name) != names.end();
  };
  for (const auto& [op, name] : ops.steps) {
    if (op == "--add") {
      // Adding a name that is already there does nothing and is not an error, unlike the other
      // three operations, which refuse a name that does not fit.
      if (!has(lists.categories, name)) lists.categories.push_back(name);
    } else if (op == "--remove") {
      if (!has(lists.categories, name)) return MakeError("\"" + name + "\" is not a category", kCategoryNameRefused);
      erase(lists.categories, name);
      // The name must leave both lists, or it would remain as a single category without a
      // category. From categories A, B and single B, "--remove B" leaves A and an empty single
      // list; a following "--not-single B" is then refused.
      erase(lists.single, name);
    } else if (op == "--single") {
      // Checked against the lists as they stand at this step, so "--add X --single X" already
      // finds X among the categories.
      if (auto problem = CheckNewSingleCategory(name, lists.single, lists.categories)) {
        return MakeError(*problem, kCategoryNameRefused);
      }
      lists.single.push_back(name);
    } else if (op == "--not-single") {
      if (!has(lists.single, name)) return MakeError("\"" + name + "\" is not a single category", kCategoryNameRefused);
      erase(lists.single, name);
    }
  }
  return {};
}

// Showing and changing take the same path: without options there are no steps, and the callback
// returns success with the lists as it got them.
int RunCategories(const GlobalOptions& options, bool passwordStdin, const CategoryOps& ops) {
  AdminRun run(options, passwordStdin);
  if (!run.Open(false) || !run.Connect()) return run.Done(false);
  // The edit is passed as a callback, so it works on the lists SaveCategoryLists supplies rather
  // than on a copy held here. ops is captured by reference and outlives the call.
  auto saved = SaveCategoryLists(run.s.ctx, [&ops](CategoryLists& lists) { return ApplyCategoryOps(ops, lists); });
  if (!saved.ok()) {
    run.Error(saved.error().message);
    return run.Done(false);
  }
  run.s.fe.Flush();
  PrintCategories(*saved);
  return run.Done(true);
}

// What the command line gives for a profile. The passwords are not part of it: RunProfile reads
// them and puts them into form.
struct ProfileArgs {
  std::filesystem::path output;
  ProfileForm form;
  bool userPassword = false;
};

// Checks the form, reads the passwords, checks again and then writes the file. args is taken by
// value because the form is completed in place.
int RunProfile(const GlobalOptions& options, bool passwordStdin, ProfileArgs args) {
  AdminRun run(options, passwordStdin);
  // No Connect follows: what this function produces is a local file.
  if (!run.Open(true)) return run.Done(false);
  ProfileForm& form = args.form;
  // Done before both checks, so they see the folder name in the form in which it is written.
  form.installFolder = LowerCaseFolderName(form.installFolder);
  // The checks that need no password first, so a mistyped option costs no typing.
  ProfileForm probe = form;
  // Set in the copy only, so that the early check does not stop at the password nobody has typed
  // yet. The real form keeps its empty field until the password is read.
  probe.adminPassword = "x";
  if (auto problem = CheckProfileForm(probe, build::kProfilePasswordPlaceholder)) {
    run.Error(*problem);
    return run.Done(false);
  }
  // The order of the Read calls is part of the interface: with --password-stdin each takes the
  // next input line, FTP password first, then admin password. Swapping them would put scripted
  // passwords into the wrong fields.
  auto ftp = run.secrets.Read("FTP Password");
  if (!ftp) return run.Done(false);
  auto admin = run.secrets.Read("Admin Password of the new server");
  if (!admin) return run.Done(false);
  form.ftpPassword = *ftp;
  form.adminPassword = *admin;
  if (args.userPassword) {
    // The user password comes from standard input even when the other two are typed on the
    // terminal. It is read last, after their lines.
    SecretInput fromStdin(true);
    auto user = fromStdin.Read("User Password of the new server");
    if (!user) return run.Done(false);
    form.userPassword = *user;
  }
  // The second check covers the real passwords, which the first one could not see.
  if (auto problem = CheckProfileForm(form, build::kProfilePasswordPlaceholder)) {
    run.Error(*problem);
    return run.Done(false);
  }
  // The question comes up only when the file exists, and as late as possible, after everything
  // else has been accepted. Any answer but yes leaves the old file as it is and ends as a failure.
  if (PathExists(args.output) && !run.s.fe.Confirm("Replace " + args.output.string() + "?")) {
    run.Error(args.output.string() + " exists; nothing was written");
    return run.Done(false);
  }
  if (Status written = WriteProfile(form, args.output); !written.ok()) {
    run.Error(written.error().message);
    return run.Done(false);
  }
  run.s.fe.Flush();
  std::printf("ok saved (%s)\n", std::filesystem::absolute(args.output).string().c_str());
  std::printf("Install folder: %s\n%s\n", form.installFolder.c_str(), kProfileReversibleNote);
  return run.Done(true);
}

// Asks, deletes and then reports. leftovers selects the variant for an ID that the mod list no
// longer names; it takes only the ID, since no change log entry is written for it.
int RunDelete(const GlobalOptions& options, bool passwordStdin, const DeleteRequest& request, bool leftovers) {
  AdminRun run(options, passwordStdin);
  if (!run.Open(false)) return run.Done(false);
  const std::string question =
      leftovers ? "Delete the files of the unlisted ID " + request.id + " that are still on the server?"
                : DeleteQuestion(request.id, std::string());
  // The default answer is no, and this is asked before any deletion is started. Not getting a yes
  // ends as a failure.
  if (!run.s.fe.ConfirmDefaultNo(question)) {
    run.Error("not deleted: the question was not answered with yes");
    return run.Done(false);
  }
  AdminHost host;
  const DeleteReport report =
      leftovers ? DeleteModLeftovers(run.s.ctx, request.id) : DeleteMod(run.s.ctx, host, request);
  run.s.fe.Flush();
  // The report is printed before its status is looked at, because a deletion can stop partway: the
  // user then still sees which lines and files are gone and which stayed.
  for (const auto& line : report.removedLines)
    std::printf("Removed from %s: %s\n", kServerModListFile, ConsoleText(line).c_str());
  for (const auto& name : report.deletedFiles) std::printf("Deleted: %s\n", ConsoleText(name).c_str());
  for (const auto& name : report.keptFiles) std::printf("Stayed on the server: %s\n", ConsoleText(name).c_str());
  for (const auto& line : report.logLines) std::printf("%s: %s\n", kServerChangeLogFile, ConsoleText(line).c_str());
  // Files that the server kept turn the result into a failure even though others were deleted, and
  // the error text is made from the whole report.
  if (!report.status.ok()) {
    run.Error(DeleteOutcomeText(report));
    return run.Done(false);
  }
  std::printf("%s\n", kDeletedText);
  return run.Done(true);
}

}  // namespace

// Splits the words into general flags and the rest, then picks the sub-command by its first
// remaining word. In each branch k starts at 1, after that word, and what the branch does not
// recognise is answered through usage.
int ParseAndRunAdmin(const GlobalOptions& options, const std::vector<std::string>& all, const CommandUsage& usage) {
  bool passwordStdin = false;
  std::vector<std::string> args;
  // --yes and --no may also follow the sub-command.
  GlobalOptions withAnswer = options;
  for (const auto& a : all) {
    // Taken out wherever it stands, so the parsers below do not meet it. If both are given, the
    // last one counts: "--yes --no" leaves No.
    if (a == "--yes" || a == "--no") {
      withAnswer.answer = a == "--yes" ? Answer::Yes : Answer::No;
    } else if (a == "--password-stdin") {
      passwordStdin = true;
    } else {
      args.push_back(a);
    }
  }
  if (args.empty()) return usage("no sub-command given");
  const std::string sub = args[0];
  // Returns the word after position k and moves k onto it, so the loop's own ++k then goes past
  // the value. For "init-server --category A", k is 1 at the option, 2 after the call and 3 at the
  // end of the loop. At the last word it returns nullopt and leaves k alone.
  auto value = [&](std::size_t& k) -> std::optional<std::string> {
    if (k + 1 >= args.size()) return std::nullopt;
    return args[++k];
  };

  if (sub == "init-server") {
    std::vector<std::string> categories;
    for (std::size_t k = 1; k < args.size(); ++k) {
      if (args[k] != "--category") return usage("init-server: unexpected " + args[k]);
      auto v = value(k);
      if (!v) return usage("--category needs a name");
      categories.push_back(*v);
    }
    return RunInitServer(options, passwordStdin, categories);
  }
  if (sub == "settings") {
    ServerSettingValues changes;
    for (std::size_t k = 1; k < args.size(); ++k) {
      if (args[k] != "--line") return usage("settings: unexpected " + args[k]);
      auto v = value(k);
      // With no value, eq becomes npos without touching v; the test below still looks at v first.
      const std::size_t eq = v ? v->find('=') : std::string::npos;
      // The equals sign has to be at position 1 or 2, so N has one or two characters: "7=5" gives
      // eq 1 and "17=x" gives eq 2, while "=x" and "100=x" are refused.
      if (!v || eq == std::string::npos || eq == 0 || eq > 2) return usage("--line takes N=TEXT");
      const std::string number = v->substr(0, eq);
      if (number.find_first_not_of("0123456789") != std::string::npos) return usage("--line takes N=TEXT");
      // The number is known to be one or two digits at this point, so stoul can neither throw nor
      // overflow.
      const std::size_t line = std::stoul(number);
      const std::string text = v->substr(eq + 1);
      // Line number and text are checked while parsing, so one bad --line stops the command before
      // any of them is applied. The text may be empty, as in "3=", and the check decides about
      // that.
      if (auto problem = CheckServerSetting(line, text)) return usage(*problem);
      // Naming the same line twice keeps the last text.
      changes[line] = text;
    }
    // Without any --line the changes are empty, which RunSettings takes as a request to show.
    return RunSettings(options, passwordStdin, changes);
  }
  if (sub == "categories") {
    CategoryOps ops;
    for (std::size_t k = 1; k < args.size(); ++k) {
      const std::string& op = args[k];
      // Only these four names get into ops; ApplyCategoryOps relies on that and has no branch for
      // others.
      if (op != "--add" && op != "--remove" && op != "--single" && op != "--not-single") {
        return usage("categories: unexpected " + op);
      }
      auto v = value(k);
      if (!v) return usage(op + " needs a name");
      ops.steps.emplace_back(op, *v);
    }
    return RunCategories(options, passwordStdin, ops);
  }
  if (sub == "xvm-option" || sub == "language") {
    // The sub-command's own name is dropped, so the called parser finds its action word at
    // args[0].
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    return sub == "xvm-option" ? ParseAndRunAdminXvmOption(options, passwordStdin, rest, usage)
                               : ParseAndRunAdminLanguage(options, passwordStdin, rest, usage);
  }
  if (sub == "publish") {
    return ParseAndRunAdminPublish(options, passwordStdin, std::vector<std::string>(args.begin() + 1, args.end()),
                                   usage);
  }
  if (sub == "donors" || sub == "server-log") {
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    // Both sub-commands do the same work on different server files, so only the file name differs
    // in the call.
    return ParseAndRunAdminServerText(withAnswer, passwordStdin, sub == "donors" ? kDonationFile : kServerChangeLogFile,
                                      rest, usage);
  }
  if (sub == "message" || sub == "map" || sub == "reports" || sub == "votes") {
    const std::vector<std::string> rest(args.begin() + 1, args.end());
    if (sub == "message") return ParseAndRunAdminMessage(withAnswer, passwordStdin, rest, usage);
    if (sub == "map") return ParseAndRunAdminMap(withAnswer, passwordStdin, rest, usage);
    if (sub == "reports") return ParseAndRunAdminReports(withAnswer, passwordStdin, rest, usage);
    return ParseAndRunAdminVotes(withAnswer, passwordStdin, rest, usage);
  }
  if (sub == "delete") {
    DeleteRequest request;
    bool leftovers = false;
    for (std::size_t k = 1; k < args.size(); ++k) {
      const std::string& a = args[k];
      if (a == "--log-text") {
        // An empty text is refused here, which lets the test further down take an empty logText as
        // "not given".
        auto v = value(k);
        if (!v || v->empty()) return usage("--log-text needs a text");
        request.logText = *v;
      } else if (a == "--no-log") {
        request.logKind = ServerLogKind::None;
      } else if (a == "--leftovers") {
        leftovers = true;
      } else if (!a.empty() && a[0] != '-' && request.id.empty()) {
        // The first word without a leading dash is the ID. A second one fails the empty test and
        // ends as unexpected, so "delete 12 13" is refused at 13 and one call deletes at most one
        // mod.
        request.id = a;
      } else {
        return usage("delete: unexpected " + a);
      }
    }
    if (request.id.empty()) return usage("delete: no ID given");
    if (!IsDecimalModId(request.id)) return usage("delete: the ID is a decimal number");
    // logKind counts as set once --no-log was given, even though its value is None, so this
    // catches both log options. Tested after the loop because the options may come in any order.
    if (leftovers && (request.logKind || !request.logText.empty())) {
      return usage("delete: --leftovers writes no change log entry (no --log-text or --no-log)");
    }
    return RunDelete(withAnswer, passwordStdin, request, leftovers);
  }
  if (sub == "profile") {
    ProfileArgs p;
    // Maps each option to the field it fills. The pointers lead into p, so p must stay where it is
    // until parsing is over; it is moved only in the final call.
    std::map<std::string, std::string*> fields{{"--host", &p.form.host},
                                               {"--port", &p.form.port},
                                               {"--user", &p.form.user},
                                               {"--dir", &p.form.serverDir},
                                               {"--data-folder", &p.form.installFolder},
                                               {"--nickname", &p.form.nickname}};
    std::map<std::string, bool> given;
    for (std::size_t k = 1; k < args.size(); ++k) {
      const std::string& a = args[k];
      if (a == "--user-password-stdin") {
        p.userPassword = true;
      } else if (auto f = fields.find(a); f != fields.end()) {
        auto v = value(k);
        if (!v) return usage(a + " needs a value");
        *f->second = *v;
        // Remembered apart from the value, so an option given with an empty text counts as given
        // and its content is left to CheckProfileForm.
        given[a] = true;
      } else if (!a.empty() && a[0] != '-' && p.output.empty()) {
        p.output = a;
      } else {
        return usage("profile: unexpected " + a);
      }
    }
    if (p.output.empty()) return usage("profile: no OUTPUT file given");
    // All six options are required. The map runs in alphabetical order, so with only --host and
    // --port given the message names --data-folder first, then --dir on the next try.
    for (const auto& [name, field] : fields) {
      if (!given[name]) return usage("profile: " + name + " is missing");
    }
    return RunProfile(options, passwordStdin, std::move(p));
  }
  // Reached only when no branch above matched, as each of them returns.
  return usage("unknown sub-command " + sub);
}

}  // namespace pallax::cli
