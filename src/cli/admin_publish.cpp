/*
 * Builds one PublishRequest from the arguments after "publish", passes it to PublishMod and prints
 * the report. The arguments are parsed and cross-checked first, so a usage error returns before a
 * session is opened or a password read. Run then opens the AdminRun, loads the option templates,
 * fills in the fields derived from other values and moves the request into PublishMod. After that
 * call the output comes from the report and a saved copy of the category, because the request has
 * been moved from.
 */
#include "cli/admin_publish.h"

#include <cstdio>
#include <map>
#include <optional>

#include "admin/admin_host.h"
#include "admin/mod_publish.h"
#include "admin/multi_use.h"
#include "admin/publish_checks.h"
#include "cli/admin_run.h"
#include "core/paths.h"

namespace pallax::cli {

namespace {

struct PublishArgs {
  PublishRequest request;
  // Paths only: Run reads the files, opt into request.lineOptions and opt2 into
  // request.fileOptions.
  std::optional<std::filesystem::path> opt, opt2;
  // Unset means that the text is composed from log kind, name and category; an empty text that was
  // given still counts as given.
  std::optional<std::string> logText;
  bool dryRun = false;
};

// The cast makes the size match %lld whatever integer type bytes has. A name longer than 28
// characters is not cut; it pushes its size to the right.
void PrintFiles(const char* heading, const std::vector<PublishedFile>& files) {
  std::printf("%s\n", heading);
  for (const auto& f : files) std::printf("  %-28s %12lld bytes\n", f.name.c_str(), static_cast<long long>(f.bytes));
}

int Run(const GlobalOptions& options, bool passwordStdin, PublishArgs args) {
  AdminRun run(options, passwordStdin);
  if (!run.Open(false)) return run.Done(false);
  PublishRequest& request = args.request;
  // Pairs each path with the request field it fills, so both templates share the same loading and
  // error handling. A path that was not given leaves its field untouched.
  for (const auto& [file, target] : {std::pair{&args.opt, &request.lineOptions}, {&args.opt2, &request.fileOptions}}) {
    if (!*file) continue;
    LineList lines;
    // An unreadable template ends the run while PublishMod has not been called yet.
    if (Status s = LoadConsoleInput(**file, lines); !s.ok()) {
      run.Error("cannot read the option template " + (*file)->string() + ": " + s.error().message);
      return run.Done(false);
    }
    *target = std::move(lines);
  }
  request.withOptions = request.lineOptions || request.fileOptions;
  request.multiUse = LoadMultiUseList(run.s.ctx.state.DataDir);
  const std::string cleanName = CleanModName(request.name);
  // Without --log the ID decides: no ID is logged as a new mod, --id 123 as an update.
  if (!request.logKind) request.logKind = request.id.empty() ? ServerLogKind::NewMod : ServerLogKind::Update;
  request.logText = args.logText.value_or(ServerLogEntryText(*request.logKind, cleanName, request.category));

  // Copied because request is moved into PublishMod below, and the last line of the output still
  // needs the category.
  const std::string category = request.category;
  AdminHost host;
  const PublishReport report =
      PublishMod(run.s.ctx, host, std::move(request), args.dryRun ? PublishMode::DryRun : PublishMode::Upload);
  run.s.fe.Flush();
  if (!report.status.ok()) {
    run.Error(report.status.error().message);
    std::fprintf(stderr, "Stopped at \"%s\". %s\n", report.step.c_str(),
                 report.serverWritten ? "Files written before the failure stay on the server."
                                      : "Nothing was written on the server.");
    if (!report.files.empty()) PrintFiles("Written before it:", report.files);
    // The retry suggested here passes --id, which makes Update the default log kind; --log chooses
    // another.
    if (!report.reservedId.empty()) {
      std::fprintf(stderr, "ID %s is reserved for this mod: publish again with --id %s.\n", report.reservedId.c_str(),
                   report.reservedId.c_str());
    }
    return run.Done(false);
  }
  std::printf("Mod list line: %s\n", ConsoleText(report.modListLine).c_str());
  std::printf("Archive: %zu entries; file list record: %zu files\n", report.archiveEntries.size(),
              report.fileListRecord.size());
  for (const auto& line : report.logLines) std::printf("Server log: %s\n", ConsoleText(line).c_str());
  if (report.dryRun) {
    PrintFiles("Would upload, in this order (dry run: nothing was written on the server):", report.files);
    for (const auto& entry : report.archiveEntries) std::printf("  archive: %s\n", entry.c_str());
    std::printf("ID %s would be published.\n", report.id.c_str());
  } else {
    PrintFiles("Uploaded, in this order:", report.files);
    for (const auto& name : report.removedFiles) {
      std::printf("Removed (not in this version): %s\n", ConsoleText(name).c_str());
    }
    if (!report.leftovers.empty()) {
      std::printf("These files stayed on the server:\n");
      for (const auto& left : report.leftovers) std::printf("  %s\n", ConsoleText(left).c_str());
    }
    std::printf("Published ID %s: %s [%s]\n", report.id.c_str(), ConsoleText(report.name).c_str(),
                ConsoleText(category).c_str());
  }
  return run.Done(true);
}

}  // namespace

// Apart from --optional and --dry-run, an option takes the next argument as its value whatever it
// looks like: "--name --dry-run" names the mod "--dry-run". A repeated option overwrites the
// earlier value, except --picture, which adds one, and --xvm, which refuses a different value.
int ParseAndRunAdminPublish(const GlobalOptions& options, bool passwordStdin, const std::vector<std::string>& args,
                            const CommandUsage& usage) {
  PublishArgs p;
  PublishRequest& r = p.request;
  // Gives the field a value even without --optional, because it is dereferenced in the checks
  // below.
  r.optional = false;
  int pictures = 0;
  // The pointers lead into p.request, so the map must not be used after p is moved into Run.
  std::map<std::string, std::string*> texts{{"--name", &r.name},         {"--category", &r.category},
                                            {"--uploader", &r.uploader}, {"--developer", &r.developer},
                                            {"--link", &r.link},         {"--video", &r.video}};
  std::optional<std::string> xvm;
  for (std::size_t k = 0; k < args.size(); ++k) {
    const std::string& a = args[k];
    if (a == "--optional") {
      r.optional = true;
      continue;
    }
    if (a == "--dry-run") {
      p.dryRun = true;
      continue;
    }
    if (k + 1 >= args.size())
      return usage("publish: " + a + (a.rfind("--", 0) == 0 ? " needs a value" : ": unexpected"));
    const std::string& v = args[++k];
    if (auto t = texts.find(a); t != texts.end()) {
      *t->second = v;
    } else if (a == "--folder") {
      r.folder = v;
    } else if (a == "--dual-folder") {
      r.dualFolder = v;
    } else if (a == "--picture") {
      // pictures is both the count and the next free slot; the check keeps a fourth picture from
      // being written at index 3.
      if (pictures == 3) return usage("publish: at most three --picture");
      r.pictures[pictures++] = v;
    } else if (a == "--id") {
      if (!IsValidModId(v)) return usage("publish: --id takes a number, not " + v);
      r.id = v;
      r.idMode = IdMode::Existing;
    } else if (a == "--opt") {
      p.opt = v;
    } else if (a == "--opt2") {
      p.opt2 = v;
    } else if (a == "--xvm") {
      if (v != "open" && v != "incompatible") return usage("publish: --xvm takes open or incompatible");
      if (xvm && *xvm != v) {
        return usage(
            "publish: --xvm open and --xvm incompatible exclude each other (a mod either opens the XVM "
            "settings window or is not compatible with XVM)");
      }
      xvm = v;
    } else if (a == "--log") {
      // "new" is translated to the "new mod" that ServerLogKindFromText is given; typing "new mod"
      // itself is refused, so that the accepted words match the usage text.
      const std::string kind = v == "new" ? "new mod" : v;
      auto parsed = ServerLogKindFromText(kind);
      if (!parsed || v == "new mod") return usage("publish: --log takes new, update, fix, remove or none");
      r.logKind = parsed;
    } else if (a == "--log-text") {
      p.logText = v;
    } else {
      return usage("publish: unexpected " + a);
    }
  }
  for (const char* required : {"--folder", "--name", "--category"}) {
    // A name added to this list needs an entry in texts or its own case like --folder: operator[]
    // would insert a null pointer for it, which is then dereferenced.
    const bool given = std::string(required) == "--folder" ? !r.folder.empty() : !texts[required]->empty();
    if (!given) return usage(std::string("publish: ") + required + " is missing");
  }
  if (pictures == 0) return usage("publish: --picture is missing (at least one JPEG picture)");
  if (*r.optional && (p.opt || p.opt2 || xvm)) {
    return usage("publish: an --optional mod has no --opt, --opt2 or --xvm (only normal mods have options)");
  }
  // An unset optional compares unequal to a text, so without --xvm both flags are false.
  r.openXvm = xvm == "open";
  r.notXvmCompatible = xvm == "incompatible";
  return Run(options, passwordStdin, std::move(p));
}

}  // namespace pallax::cli
