/*
 * Publishes one mod to the server, or works out in a dry run what such an upload would write.
 * PublishRun takes the request through form checks, a fresh read of the server's settings,
 * category and mod lists, the choice of an ID, and a build in a local work tree; a run then ends
 * in PlanUploads or in Upload. Upload first stores the ID count, stages the mod's files under
 * temporary names, renames them, and then changes the mod list, so the list names a version whose
 * files are already in place. The lists can change while a run works, so name, ID and changed-line
 * conflicts are tested again before the rename and once more inside the list change. Every phase
 * returns a Status, and the PublishReport collects the step reached, the files written and the ID
 * reserved, from which PressUploadMod chooses the message for the admin.
 */
#include "admin/mod_publish.h"

#include <ctime>
#include <system_error>

#include "admin/admin_host.h"
#include "admin/mod_edit.h"
#include "admin/mod_template.h"
#include "admin/multi_use.h"
#include "admin/option_templates.h"
#include "admin/publish_build.h"
#include "admin/publish_checks.h"
#include "catalogue/fields.h"
#include "core/encoding.h"
#include "core/file_checks.h"
#include "core/paths.h"
#include "install/mod_options.h"
#include "platform/platform.h"
#include "remote/server.h"
#include "remote/server_files.h"
#include "remote/server_write.h"
#include "session/connections.h"

namespace pallax {

namespace {

inline std::string ModTemplateName(const std::string& id) { return id + ".amt"; }
inline std::string LineOptionName(const std::string& id) { return id + ".opt"; }
inline std::string FileOptionName(const std::string& id) { return id + ".opt2"; }

std::string Quoted(const std::string& s) { return "\"" + s + "\""; }

// The code matters as much as the text: PressUploadMod shows a kPublishRefused error as a plain
// message, without the step name and the exception heading that other failures get.
Error Refusal(std::string message) { return MakeError(std::move(message), kPublishRefused); }

// Text that ParseIdCount does not accept counts as the fallback, so an odd ID in a list line
// cannot stop the search for the highest ID in SettleId.
long long NumberOr(const std::string& text, long long fallback) { return ParseIdCount(text).value_or(fallback); }

// The fields of a mod list line that the pipeline compares (any line with
// at least two fields; a line with fewer is kept as it is).
struct ListedMod {
  // The category is empty when the line has just two fields. Such a line still counts for its ID,
  // both in the conflict tests and when its line is replaced.
  std::string name, id, category;
};
std::optional<ListedMod> ListedModOf(const std::string& line) {
  auto f = SplitFields(line);
  if (f.size() < 2) return std::nullopt;
  return ListedMod{f[0], f[1], f.size() > 2 ? f[2] : std::string()};
}

// Why the mod list cannot take this mod now: the name is used in the
// category by another ID, or (for a new ID) the ID is listed.
std::optional<Error> ModListConflict(const LineList& list, const std::string& name, const std::string& category,
                                     const std::string& id, bool newId) {
  // The mod's own line is no name conflict, so an update passes. Publishing ID 12 as "Big Map" in
  // "Maps" is refused when ID 15 is listed there as "big map", but passes when ID 15 is in
  // "Sounds". The category is compared exactly, the name without regard to letter case. The first
  // conflict in list order is the one reported.
  for (const auto& line : list) {
    auto listed = ListedModOf(line);
    if (!listed) continue;
    // Tested for new IDs only, since an update expects to find its ID listed. The separate code
    // kPublishIdTaken tells this race apart from a refusal the admin must fix in the form.
    if (newId && listed->id == id) {
      return MakeError(
          "ID " + id + " is listed on the server by " + Quoted(listed->name) + " meanwhile (another upload took it).",
          kPublishIdTaken);
    }
    // Letter case alone does not tell two mods apart for a user.
    if (listed->id != id && EqualsFoldCase(listed->name, name) && listed->category == category) {
      const std::string as = listed->name == name ? std::string() : " (as " + Quoted(listed->name) + ")";
      return MakeError("The name " + Quoted(name) + " is used in the category " + Quoted(category) + " by ID " +
                           listed->id + as + " already: users could not tell the two mods apart.",
                       kPublishRefused);
    }
  }
  return std::nullopt;
}

// A loaded mod whose line another admin changed since the load.
std::optional<Error> ChangedSinceLoad(const LineList& list, const std::string& id,
                                      const std::optional<std::string>& atLoad) {
  // Without a line from the load there is nothing to compare, and the publish goes on. An empty
  // string is different: it says that the ID was not listed at load time, and then a line that has
  // appeared since counts as a change.
  if (!atLoad) return std::nullopt;
  std::string now;
  // The whole line is compared, so a new upload time alone is a change. If the ID is listed more
  // than once, the last line counts; if it is not listed, now stays empty.
  for (const auto& line : list) {
    auto listed = ListedModOf(line);
    if (listed && listed->id == id) now = line;
  }
  if (now == *atLoad) return std::nullopt;
  return MakeError(
      "Mod " + id + " changed on the server since it was loaded" +
          (now.empty() ? std::string(" (it is no longer listed)") : " (now listed as " + Quoted(now) + ")") +
          ": another admin published or deleted it. Nothing was uploaded; load the mod again to "
          "start from the server's version.",
      kPublishChangedMeanwhile);
}

void ReplaceModListLine(LineList& list, const std::string& id, const std::string& line) {
  // Every line of the ID goes, so duplicates shrink to the one line added afterwards. An updated
  // mod therefore gives up its old place in the list. Lines that ListedModOf cannot read stay.
  std::erase_if(list.lines(), [&](const std::string& l) {
    auto listed = ListedModOf(l);
    return listed && listed->id == id;
  });
  list.Add(line);
}

// One run of the pipeline, made for a single call of Run. Later phases rely on members that
// earlier ones fill: ReadServer sets the lists, the ID and newId_, Build sets built_ and
// pictures_, and Upload reads them all. Calling the phases in another order would work with empty
// values.
class PublishRun {
 public:
  PublishRun(AppContext& ctx, AdminHost& host, PublishRequest request, PublishMode mode)
      : ctx_(ctx), host_(host), conn_(ctx.mainConn), req_(std::move(request)), mode_(mode) {
    report_.dryRun = mode == PublishMode::DryRun;
    dataDir_ = ctx.state.DataDir;
    adminDir_ = dataDir_ / "Admin";
  }

  PublishReport Run() {
    // The work tree is removed whether the steps succeeded or not, so nothing after this may use
    // the paths in built_ or pictures_. A failed removal is logged only after a successful run,
    // where it does not change the result.
    report_.status = Steps();
    if (Status s = platform::RemoveTree(UploadWorkTree(dataDir_)); !s.ok() && report_.status.ok()) {
      ctx_.log.AddLogLine("WARNING! Cannot delete the upload work folder: " + s.error().message);
    }
    if (!report_.status.ok()) {
      ctx_.log.AddLogLine("ERROR: Upload stopped at " + report_.step + ": " + report_.status.error().message);
    } else if (!report_.dryRun) {
      ctx_.log.AddLogLine("INFO: Uploaded " + report_.name + " [" + req_.category + "] as ID " + report_.id);
    }
    // Moves the report out of the object, which is why Run cannot be called a second time for a
    // useful result.
    return std::move(report_);
  }

 private:
  void Step(const std::string& label) {
    // The last label set stays in the report, so after a failure it names the step that failed.
    // Set it before the work it describes.
    report_.step = label;
    host_.SetPublishStep(label);
  }
  void Pause(const char* text) {
    if (req_.breakAfterStep) ctx_.Inform(text);
  }

  Status Steps() {
    if (Status s = Prepare(); !s.ok()) return s;
    if (Status s = ReadServer(); !s.ok()) return s;
    if (Status s = Build(); !s.ok()) return s;
    // Both modes share all checks and the complete build, so a dry run meets the same refusals up
    // to here. The work that changes the server lies in Upload.
    if (mode_ == PublishMode::DryRun) return PlanUploads();
    return Upload();
  }

  // ---- checks that need no server ------------------------------------------------

  Status Prepare() {
    Step("Step 1");
    if (mode_ == PublishMode::Upload) {
      // A dry run leaves the admin's saved multi-use list as it is; the run itself uses the list
      // in the request.
      if (Status s = SaveMultiUseList(dataDir_, req_.multiUse); !s.ok()) return s;
    }
    report_.name = CleanModName(req_.name);
    // The entry the form composed from the name as typed names the mod as
    // the list will: by its cleaned name.
    if (req_.logKind && report_.name != req_.name &&
        req_.logText == ServerLogEntryText(*req_.logKind, req_.name, req_.category)) {
      req_.logText = ServerLogEntryText(*req_.logKind, report_.name, req_.category);
    }
    Pause(kStepOnePause);
    // Must come before CheckTexts, which reads *req_.optional without a test; FormCheckMessage is
    // what ensures that the value is set.
    if (auto message = FormCheckMessage(req_)) return Refusal(*message);
    if (req_.developer.empty()) req_.developer = kUnknownDeveloper;
    // If either part is missing both are replaced, so that date and time come from the same
    // moment.
    if (req_.date.empty() || req_.time.empty()) std::tie(req_.date, req_.time) = UploadDateTime();
    return CheckTexts();
  }

  Status CheckTexts() {
    const std::string& name = report_.name;
    if (auto p = RecordTextProblem("The mod name", req_.name)) return Refusal(*p);
    if (name.find_first_not_of(' ') == std::string::npos) {
      return Refusal("The mod name is empty once ' ! ? _ , ; + . : are taken out: give the mod a name.");
    }
    // Cleaning takes commas and single quotes out of the name, but not the double quote, so that
    // one needs its own refusal.
    if (name.find('"') != std::string::npos) {
      return Refusal("The mod name " + Quoted(name) +
                     " holds a double quote: users' programs split the mod list at "
                     "quotes, so the line would be read wrongly.");
    }
    const std::pair<const char*, const std::string*> texts[] = {
        {"The category", &req_.category}, {"The uploader", &req_.uploader}, {"The developer", &req_.developer},
        {"The link", &req_.link},         {"The video link", &req_.video},  {"The server log text", &req_.logText},
    };
    for (const auto& [what, text] : texts) {
      if (auto p = RecordTextProblem(what, *text)) return Refusal(*p);
    }
    if (req_.category.find_first_of(",\"'") != std::string::npos) {
      return Refusal("The category " + Quoted(req_.category) +
                     " holds , \" or ': the mod list line would be split there.");
    }
    // Both parts can come from the caller instead of UploadDateTime, so they are checked like
    // typed text. RecordTextProblem serves here as a yes or no test; its own message gives way to
    // the one below.
    for (const std::string* part : {&req_.date, &req_.time}) {
      if (part->find_first_of(",\"'") != std::string::npos || RecordTextProblem("The date", *part)) {
        return Refusal(
            "The upload date " + Quoted(req_.date + " " + req_.time) +
            " holds , \" ' or a line break: it is a field of the mod list line, which would be split there.");
      }
    }
    if (req_.openXvm && req_.notXvmCompatible) {
      return Refusal(
          "Both XVM boxes are checked: a mod either opens the XVM settings window (the XVM package) or "
          "is not compatible with XVM. Uncheck one.");
    }
    // The list line has one field for normal or optional, and this rule keeps the optional choice
    // apart from option files and XVM flags before any of them is built.
    if (*req_.optional && (req_.withOptions || req_.openXvm || req_.notXvmCompatible)) {
      return Refusal("An optional mod has no options and no XVM flag: choose Normal Mod for options.");
    }
    // At least one of the two templates is enough. ChooseOptionFiles then publishes whichever are
    // present.
    if (req_.withOptions && !req_.lineOptions && !req_.fileOptions) {
      return Refusal(
          "Mod Options is \"with Options\", but this mod has no option templates: make them with "
          "\"Edit Options\", or choose \"NO Options\".");
    }
    for (std::size_t i = 0; i < req_.pictures.size(); ++i) {
      // Empty slots are allowed here because FormCheckMessage already insists on the first
      // picture; the second and third may be left out.
      if (req_.pictures[i].empty()) continue;
      if (auto p = PictureProblem(req_.pictures[i])) return Refusal(*p);
    }
    if (!req_.id.empty() && !IsValidModId(req_.id)) return Refusal("The ID " + Quoted(req_.id) + " is not a number.");
    if (req_.idMode == IdMode::Existing && req_.id.empty()) return Refusal("No ID to publish again.");
    return {};
  }

  // ---- what the server holds now ---------------------------------------------------

  Result<LineList> Fresh(const std::string& name, bool required) {
    const fs::path local = adminDir_ / name;
    LineList lines;
    if (Status got = DownloadFile(conn_, name, local); !got.ok()) {
      // A failed download counts as a missing file only when the size query also succeeds and
      // gives a negative size. Otherwise a broken connection could pass for an empty list, and the
      // run would go on as if the server held nothing.
      const Result<std::int64_t> size = ServerFileSize(conn_, name);
      if (got.error().code == kFtpFileMissing && size.ok() && *size < 0) {
        // An optional file that is missing gives an empty list, and the caller goes on. This is
        // used for the single-category list and the change log.
        if (!required) return lines;
        return Refusal("The server has no " + name +
                       ": it is not set up for mods yet (pallax-cli admin init-server makes a new server's files).");
      }
      return MakeError("Download " + name + ": " + got.error().message, kPublishFailed);
    }
    if (Status loaded = lines.Load(local); !loaded.ok()) return loaded.error();
    return lines;
  }

  Status ReadServer() {
    Step("Step 2a");
    if (!ConnectServer(ctx_)) return MakeError("Connection Error: the server cannot be reached.", kPublishFailed);
    std::error_code ec;
    // Fresh stores its downloads in this folder, so it must exist before the first call.
    fs::create_directories(adminDir_, ec);
    if (ec) return MakeError("Cannot create " + PathText(adminDir_) + ": " + ec.message());
    Step("Step 2b");
    auto settings = Fresh(kServerSettingsFile, true);
    if (!settings.ok()) return settings.error();
    // Later code reads settings lines by index, in SettleId and SettingsChanges, without checking
    // the size again. A file that is too short has to be refused here.
    if (settings->size() < kServerSettingsLineCount) {
      return Refusal(std::string(kServerSettingsFile) + " on the server has " + std::to_string(settings->size()) +
                     " lines; it needs " + std::to_string(kServerSettingsLineCount) + ".");
    }
    auto categories = Fresh(kCategoryListFile, true);
    if (!categories.ok()) return categories.error();
    auto single = Fresh(kSingleCategoriesFile, false);
    if (!single.ok()) return single.error();
    Step("Step 6");
    auto mods = Fresh(kServerModListFile, true);
    if (!mods.ok()) return mods.error();
    settings_ = *settings;
    modList_ = *mods;

    bool known = false;
    for (const auto& c : *categories) known = known || c == req_.category;
    // The category must match a server entry exactly, letter case included, while the
    // single-category list below is compared without regard to case.
    if (!known) {
      return Refusal("The category " + Quoted(req_.category) + " is not in the server's category list (" +
                     kCategoryListFile + "): choose one of its categories.");
    }
    for (const auto& s : *single) singleCategory_ = singleCategory_ || EqualsFoldCase(s, req_.category);
    // Must run before the conflict tests, which need the final ID and newId_. With newId_ unset, a
    // new mod would be taken for an update and an ID already listed would go unnoticed.
    if (Status s = SettleId(); !s.ok()) return s;
    if (auto conflict = ModListConflict(modList_, report_.name, req_.category, report_.id, newId_)) return *conflict;
    if (!newId_) {
      if (auto changed = ChangedSinceLoad(modList_, report_.id, req_.listedLineAtLoad)) return *changed;
    }
    return {};
  }

  Result<bool> AnyModFileOnServer(long long n) {
    const std::string id = std::to_string(n);
    // Looks for the files themselves because an ID can be in use without a list line, for instance
    // when an upload stopped after its files were renamed but before the list changed. One file
    // found is enough. A failed query ends the run, since an unknown answer must not count as
    // free.
    for (const std::string& name : {ModRecordName(id), ModArchiveName(id), ModTemplateName(id)}) {
      Result<std::int64_t> size = conn_.Size(name);
      if (!size.ok()) return MakeError("SIZE " + name + ": " + size.error().message, kPublishFailed);
      if (*size >= 0) return true;
    }
    return false;
  }

  Status SettleId() {
    // The search starts from the larger of the stored count and the highest listed ID, in case the
    // count lags behind. With a count of 120 and a listed ID 125, highest is 125 and the first
    // number tried below is 126.
    const long long count = NumberOr(settings_[kIdCountLine], 0);
    long long highest = count;
    for (const auto& line : modList_) {
      if (auto listed = ListedModOf(line)) highest = std::max(highest, NumberOr(listed->id, 0));
    }
    if (req_.idMode == IdMode::Existing) {
      // An ID above the highest was not given out by this server, and publishing under it could
      // collide with a later new mod. A listed ID above the stored count is accepted, because
      // highest covers the list too.
      if (NumberOr(req_.id, 0) > highest) {
        return Refusal("ID " + req_.id + " has not been handed out on this server (its ID count is " +
                       std::to_string(count) + "): leave the ID out to publish a new mod.");
      }
      report_.id = req_.id;
      return {};
    }
    newId_ = true;
    const auto candidate = ParseIdCount(req_.id);
    // The ID shown in the form is kept if it is still above the highest and has no files on the
    // server. Otherwise the search below picks another one and logs the change.
    if (candidate && *candidate > highest) {
      auto taken = AnyModFileOnServer(*candidate);
      if (!taken.ok()) return taken.error();
      if (!*taken) {
        report_.id = req_.id;
        return {};
      }
    }
    // Tries at most 999 numbers, each costing up to three size queries. With highest at 125 and
    // files present for 126, the mod gets 127.
    for (long long n = highest + 1; n < highest + 1000; ++n) {
      auto taken = AnyModFileOnServer(n);
      if (!taken.ok()) return taken.error();
      if (*taken) continue;
      report_.id = std::to_string(n);
      if (!req_.id.empty()) {
        ctx_.log.AddLogLine("INFO: ID " + req_.id + " is taken on the server; the mod gets ID " + report_.id);
      }
      return {};
    }
    return Refusal("No free ID found above " + std::to_string(highest) + ".");
  }

  // ---- the work tree ---------------------------------------------------------------

  Status Build() {
    const std::string& id = report_.id;
    Step("Step 2cc");
    // One stamp goes into both the description record and the mod list line, so the two carry the
    // same upload time.
    stamp_ = req_.date + " " + req_.time;
    Step("Step 2d");
    // The scan comes before the work tree is prepared, so a bad package folder is refused without
    // building anything. Its result must be in input.package before ChooseOptionFiles, which
    // checks the options against the package.
    auto scanned = ScanPackageFolders(req_.folder, req_.dualFolder, UploadWorkTree(dataDir_));
    if (!scanned.ok()) return Refusal(scanned.error().message);
    if (Status s = PrepareWorkTree(dataDir_); !s.ok()) return s;
    Step("Step 2e");
    BuildInput input;
    input.dataDir = dataDir_;
    input.id = id;
    input.package = std::move(scanned).value();
    if (!req_.dualFolder.empty()) Step("Step 3");

    Step("Step 4");
    input.description = LineList({req_.uploader, req_.developer, req_.link, req_.video, stamp_});
    input.description.set_encoding(RecordEncodingFor(input.description.lines()));
    Step("Step 9");
    report_.modListLine = ModListLine(report_.name, id, req_.category, stamp_, *req_.optional);

    if (Status s = ChooseOptionFiles(input); !s.ok()) return s;
    input.multiUse = req_.multiUse;
    input.singleCategory = singleCategory_;

    Step("Step 12 d");
    auto built = BuildModInWorkTree(input);
    if (!built.ok()) return built.error();
    built_ = std::move(built).value();
    report_.archiveEntries = built_.archiveEntries;
    report_.fileListRecord = built_.multiUse.record;
    report_.multiUse = built_.multiUse.list;
    report_.multiUseAdded = built_.multiUse.added;
    for (const auto& bare : built_.multiUse.added) ctx_.Inform(MultiUseFoundText(bare));
    // The build can find further multi-use files. The window shows the longer list in both modes,
    // but it is saved to disk only for a real upload.
    if (!built_.multiUse.added.empty()) {
      host_.ShowMultiUseList(built_.multiUse.list);
      if (mode_ == PublishMode::Upload) {
        if (Status s = SaveMultiUseList(dataDir_, built_.multiUse.list); !s.ok()) return s;
      }
    }
    if (Status s = CopyPictures(); !s.ok()) return s;
    Step("Step 12 e");
    if (Status s = VerifyBuiltArchive(built_, id); !s.ok()) return Refusal(s.error().message);
    return {};
  }

  // The option files to publish: the line options with line 100 as the XVM
  // boxes say, a flag-only file when a box is checked without line options,
  // the file options with "with Options".
  Status ChooseOptionFiles(BuildInput& input) {
    Step("Step 11");
    // CheckTexts has refused the case where both boxes are checked, so the order of the two tests
    // decides nothing.
    const std::string flag = req_.openXvm ? kXvmFlagOpen : req_.notXvmCompatible ? kXvmFlagNotCompatible : "";
    Pause(req_.lineOptions ? kTemplateExistsPause : kTemplateMissingPause);
    if (req_.withOptions && req_.lineOptions) {
      Step("Step 11b");
      // A copy, so that padding and flag do not alter the template held in the request.
      LineList opt = *req_.lineOptions;
      // A template too short for line 100 gets the editor's padding.
      if (opt.size() < 99) {
        // A template of 40 lines becomes 141 lines long. The loop after it covers templates of 99
        // lines or more that still do not reach the flag line, since writing to it needs the line
        // to exist.
        for (int i = 0; i < 101; ++i) opt.Add("");
      }
      while (opt.size() <= kOptionFlagLine) opt.Add("");
      // Written even when the flag is empty, which clears a flag that the template kept from an
      // earlier publish with a box checked.
      opt[kOptionFlagLine] = flag;
      if (auto p = LineOptionsProblem(opt, input.package)) return Refusal(*p);
      input.lineOptions = std::move(opt);
      // Tells SaveAdminFiles that this file came from the admin's template and may replace the
      // stored one, unlike the flag-only file built below.
      lineOptionsFromTemplate_ = true;
    } else if (!flag.empty()) {
      Step("Step 11j");
      LineList opt(std::vector<std::string>(102));
      opt[kOptionFlagLine] = flag;
      input.lineOptions = std::move(opt);
    }
    if (req_.withOptions && req_.fileOptions) {
      Step("Step 12");
      if (auto p = FileOptionsProblem(*req_.fileOptions, input.package)) return Refusal(*p);
      input.fileOptions = req_.fileOptions;
    }
    // These combinations are allowed and only logged, because the package is valid but users will
    // not see some of the choices the admin prepared.
    if (input.lineOptions && !LineOptionFile{*input.lineOptions}.Choices(0).empty()) {
      if (input.fileOptions) {
        ctx_.log.AddLogLine(
            "WARNING! The mod has line options and file options: users are offered the file options only");
      }
      if (req_.openXvm) {
        ctx_.log.AddLogLine("WARNING! The mod opens the XVM settings window: users are never asked its line options");
      }
    }
    return {};
  }

  Status CopyPictures() {
    const fs::path folder = UploadWorkTree(dataDir_) / "Pictures";
    std::error_code ec;
    fs::create_directories(folder, ec);
    // The slot number is part of the published name and is kept: with the first and third pictures
    // given, pictures_[1] stays empty. Staging, the template and RemoveDroppedPictures all read an
    // empty slot as no picture.
    for (int i = 0; i < 3; ++i) {
      if (req_.pictures[i].empty()) continue;
      const fs::path copy = folder / ModPictureName(report_.id, i);
      fs::copy_file(req_.pictures[i], copy, fs::copy_options::overwrite_existing, ec);
      if (ec) return MakeError("Cannot copy " + PathText(req_.pictures[i]) + ": " + ec.message());
      // The copy is what is published: it must still be a JPEG file.
      if (auto p = PictureProblem(copy)) return Refusal(*p);
      pictures_[i] = copy;
    }
    return {};
  }

  // ---- the server -------------------------------------------------------------------

  ServerSettingValues SettingsChanges() {
    ServerSettingValues changes{{kIdCountLine, report_.id}};
    if (auto it = req_.settingsEdits.find(3); it != req_.settingsEdits.end() && it->second != settings_[3]) {
      changes[3] = it->second;
    }
    if (auto it = req_.settingsEdits.find(1); it != req_.settingsEdits.end() && it->second != settings_[1]) {
      // A dry run counts the new version line without asking. In an upload, a refusal drops this
      // one change and the publish goes on.
      if (mode_ == PublishMode::DryRun ||
          ctx_.Confirm("The program version line (line 1 of Setting_Server.txt) changes from " + Quoted(settings_[1]) +
                       " to " + Quoted(it->second) +
                       ".\n\nEvery user's program whose title differs from it offers "
                       "a program update at its next start. Publish the new version line?")) {
        changes[1] = it->second;
      }
    }
    return changes;
  }

  // Measures the lines as the bytes they would be saved as, so a dry run can give sizes for files
  // it does not write.
  std::int64_t BytesOf(const LineList& lines) { return static_cast<std::int64_t>(lines.ToBytes().size()); }
  std::int64_t BytesOf(const fs::path& file) { return platform::LocalFileSize(file); }

  LineList TemplateLines() {
    ModTemplate t;
    t.name = report_.name;
    t.uploader = req_.uploader;
    t.developer = req_.developer;
    t.link = req_.link;
    t.video = req_.video;
    t.folder = req_.folder.string();
    t.dualFolder = req_.dualFolder.string();
    t.id = report_.id;
    t.category = req_.category;
    t.optional = *req_.optional;
    for (int i = 0; i < 3; ++i) {
      // Names the lasting copy that SaveAdminFiles makes, since the one in the work tree is
      // deleted when the run ends.
      if (!pictures_[i].empty()) t.pictures[i] = (adminDir_ / "TemplatesIMG" / ModPictureName(report_.id, i)).string();
    }
    t.openXvm = req_.openXvm;
    t.notXvmCompatible = req_.notXvmCompatible;
    return ModTemplateLines(t);
  }

  // Dry run: what Upload would write, with the sizes it would have.
  Status PlanUploads() {
    const std::string& id = report_.id;
    // Works on copies of the lists read earlier, and lists the files in the order in which Upload
    // writes them. The settings file is always listed here, while Upload reports it only if it was
    // written.
    LineList settings = settings_;
    for (const auto& [line, value] : SettingsChanges()) {
      settings[line] = line == kIdCountLine ? LargerIdCount(settings[line], value) : value;
    }
    auto& files = report_.files;
    files.push_back({kServerSettingsFile, BytesOf(settings)});
    files.push_back({ModRecordName(id), BytesOf(built_.description)});
    for (int i = 0; i < 3; ++i) {
      if (!pictures_[i].empty()) files.push_back({ModPictureName(id, i), BytesOf(pictures_[i])});
    }
    if (built_.lineOptions) files.push_back({LineOptionName(id), BytesOf(*built_.lineOptions)});
    if (built_.fileOptions) files.push_back({FileOptionName(id), BytesOf(*built_.fileOptions)});
    files.push_back({ModArchiveName(id), BytesOf(built_.zip)});
    LineList list = modList_;
    ReplaceModListLine(list, id, report_.modListLine);
    files.push_back({kServerModListFile, BytesOf(list)});
    auto log = Fresh(kServerChangeLogFile, false);
    if (!log.ok()) return log.error();
    // Adds the entry to the downloaded list in memory, so the size has to be taken after this
    // call.
    report_.logLines = AppendServerLogEntry(*log, req_.date, req_.logText);
    files.push_back({kServerChangeLogFile, BytesOf(*log)});
    files.push_back({ModTemplateName(id), BytesOf(TemplateLines())});
    Step("Step 12 e");
    return {};
  }

  Status Written(Status s, const std::string& name, const fs::path& local) {
    if (!s.ok()) return MakeError(name + ": " + s.error().message, kPublishFailed);
    report_.serverWritten = true;
    report_.files.push_back({name, BytesOf(local)});
    return {};
  }

  // A file of the mod waiting under its temporary name on the server.
  Status Stage(const fs::path& local, const std::string& name) {
    auto staged = StageServerFile(conn_, local, name);
    if (!staged.ok()) return MakeError(name + ": " + staged.error().message, kPublishFailed);
    // The order of the Stage calls is the order in which CommitStaged renames. Upload stages the
    // description record first, and the check for a taken ID depends on that.
    staged_.push_back(*staged);
    return {};
  }

  void DropStaged() {
    // Results are not looked at, since this follows a failure that is already being reported.
    // Clearing the list keeps the same names from being dropped twice.
    for (const auto& staged : staged_) DropStagedServerFile(conn_, staged);
    staged_.clear();
  }

  // Stops the run while the mod's files wait under their temporary names:
  // none of the mod's live files changed.
  Status StagingFailed(const Error& e) {
    DropStaged();
    // Keeps the original code, so a conflict found after staging still reaches the caller as a
    // taken ID or a changed mod. The sentence speaks of the mod's files because the server
    // settings may have been saved by then.
    return MakeError(e.message + " None of the mod's files on the server changed.", e.code);
  }

  // The staged files take their names, the description record first (for a
  // new ID it must not exist yet). A failure part way names exactly which
  // files are new and which are still the old version.
  Status CommitStaged() {
    Step("Step 13a");
    std::vector<std::string> done;
    for (std::size_t k = 0; k < staged_.size(); ++k) {
      const StagedServerFile& staged = staged_[k];
      const bool record = staged.name == ModRecordName(report_.id);
      // For a new ID, the record acts as the claim: if another upload has created it in the
      // meantime, the rename is refused instead of overwriting that mod. An update replaces its
      // own record.
      Status s = CommitStagedServerFile(conn_, staged, record && newId_ ? IfExists::Refuse : IfExists::Replace);
      if (s.ok()) {
        done.push_back(staged.name);
        report_.serverWritten = true;
        report_.files.push_back({staged.name, staged.bytes});
        continue;
      }
      std::vector<std::string> old;
      for (std::size_t j = k + 1; j < staged_.size(); ++j) DropStagedServerFile(conn_, staged_[j]);
      // Starts at k, so the file that failed is named as not new. With record, picture and archive
      // staged and the picture failing, done holds the record and old holds the picture and the
      // archive.
      for (std::size_t j = k; j < staged_.size(); ++j) old.push_back(staged_[j].name);
      staged_.clear();
      if (record && s.error().code == kServerWriteExists) {
        // The ID now belongs to the other upload. Were it left in the report, PressUploadMod would
        // tell the admin that it stays with this mod.
        report_.reservedId.clear();
        return MakeError(
            "ID " + report_.id +
                " was taken by another upload at the same moment (its description "
                "record appeared on the server). Nothing of this mod was stored: upload again for a new ID.",
            kPublishIdTaken);
      }
      std::string text = staged.name + ": " + s.error().message +
                         "\n\nNew on the server: " + (done.empty() ? std::string("none") : JoinNames(done)) +
                         ".\nStill the earlier version (or missing): " + JoinNames(old) + ", " + kServerModListFile +
                         " (the mod list does not name this upload yet).";
      return MakeError(text, kPublishFailed);
    }
    staged_.clear();
    return {};
  }

  static std::string JoinNames(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& n : names) text += (text.empty() ? "" : ", ") + n;
    return text;
  }

  // The pictures an earlier version had that this one has not; removed once
  // the new version is listed. A server that refuses the deletion keeps them
  // (reported, not a failure).
  void RemoveDroppedPictures() {
    for (int i = 0; i < 3; ++i) {
      if (!pictures_[i].empty()) continue;
      const std::string name = ModPictureName(report_.id, i);
      auto present = ServerFilePresent(conn_, name);
      // The mod is already listed here, so a query that fails just skips the picture and does not
      // turn a finished publish into an error.
      if (!present.ok() || !*present) continue;
      if (Status s = DeleteFile(conn_, name); s.ok()) {
        report_.removedFiles.push_back(name);
      } else {
        report_.leftovers.push_back(
            name + " (a picture of the earlier version; the server refused to delete it: " + s.error().message + ")");
      }
    }
  }

  Status Upload() {
    const std::string& id = report_.id;
    Step("Step 2c");
    // The ID count is stored before any file goes up, so another admin who starts later counts
    // from this ID. If a later step fails, the ID stays used, and reservedId lets the admin be
    // told to finish under it.
    auto saved = SaveServerSettings(conn_, dataDir_ / kServerSettingsFile, SettingsChanges());
    if (!saved.ok()) return MakeError(std::string(kServerSettingsFile) + ": " + saved.error().message, kPublishFailed);
    report_.serverSettings = saved->lines;
    report_.reservedId = id;
    if (saved->written) {
      report_.serverWritten = true;
      report_.files.push_back({kServerSettingsFile, BytesOf(saved->lines)});
    }

    // Every file of the new version goes up under a temporary name first.
    Step("Step 5");
    if (Status s = Stage(built_.description, ModRecordName(id)); !s.ok()) return StagingFailed(s.error());
    Step("Step 10b");
    for (int i = 0; i < 3; ++i) {
      if (pictures_[i].empty()) continue;
      if (Status s = Stage(pictures_[i], ModPictureName(id, i)); !s.ok()) return StagingFailed(s.error());
    }
    if (built_.lineOptions) {
      Step("Step 11e");
      if (Status s = Stage(*built_.lineOptions, LineOptionName(id)); !s.ok()) return StagingFailed(s.error());
    }
    if (built_.fileOptions) {
      Step("Step 12  c");
      if (Status s = Stage(*built_.fileOptions, FileOptionName(id)); !s.ok()) return StagingFailed(s.error());
    }
    Step("Step 13");
    if (Status s = Stage(built_.zip, ModArchiveName(id)); !s.ok()) return StagingFailed(s.error());

    // The list as it is now decides whether the new version may go live.
    auto listNow = Fresh(kServerModListFile, true);
    if (!listNow.ok()) return StagingFailed(MakeError(listNow.error().message, kPublishFailed));
    if (auto conflict = ModListConflict(*listNow, report_.name, req_.category, id, newId_)) {
      return StagingFailed(*conflict);
    }
    if (!newId_) {
      if (auto changed = ChangedSinceLoad(*listNow, id, req_.listedLineAtLoad)) return StagingFailed(*changed);
    }
    if (Status s = CommitStaged(); !s.ok()) return s;

    // The list line last: the mod's new version is live.
    Step("Step 14");
    auto listed = ChangeServerFile(
        conn_, kServerModListFile, dataDir_ / kServerModListFile, IfMissing::Fail, [&](LineList& list) -> Status {
          // The tests run once more on the very list that is about to be changed, because another
          // admin may have published during the renames. By now the files are already the new
          // version, which the error text below has to admit.
          if (auto conflict = ModListConflict(list, report_.name, req_.category, id, newId_)) {
            return *conflict;
          }
          if (!newId_) {
            if (auto changed = ChangedSinceLoad(list, id, req_.listedLineAtLoad)) {
              return *changed;
            }
          }
          ReplaceModListLine(list, id, report_.modListLine);
          return {};
        });
    if (!listed.ok()) {
      return MakeError(std::string(kServerModListFile) + ": " + listed.error().message +
                           "\n\nThe mod's files on the server are the new version; the mod list still names the "
                           "earlier one.",
                       listed.error().code == kPublishIdTaken || listed.error().code == kPublishChangedMeanwhile
                           ? listed.error().code
                           : kPublishFailed);
    }
    report_.serverModList = listed->lines;
    report_.files.push_back({kServerModListFile, listed->bytes});
    RemoveDroppedPictures();

    // The mod is live: the admin's own records of it follow.
    Step("Step 15");
    // Comes before the template upload further down, which sends the file saved here. A failure
    // from this point on is reported as an error although users can already get the mod.
    if (Status s = SaveAdminFiles(); !s.ok()) return MakeError(s.error().message, kPublishFailed);

    Step("Step 14a");
    auto logged = ChangeLogEntry();
    if (!logged.ok()) return logged;

    Step("Step 15");
    const fs::path amt = adminDir_ / "Templates" / ModTemplateName(id);
    if (Status s = Written(WriteWholeServerFile(conn_, amt, ModTemplateName(id)), ModTemplateName(id), amt); !s.ok())
      return s;
    ReportWriteLeftovers();
    Step("Step 16 Finish");
    return {};
  }

  // Old copies the safe write could not delete (a server that refuses DELE).
  void ReportWriteLeftovers() {
    std::vector<std::string> names;
    for (const auto& f : report_.files) names.push_back(f.name);
    auto left = ServerWriteLeftovers(conn_, names);
    // This is extra information after a complete publish, so a failed query is ignored.
    if (!left.ok()) return;
    for (const auto& name : *left) {
      report_.leftovers.push_back(name + " (an earlier copy the server refused to delete)");
    }
  }

  Status ChangeLogEntry() {
    Step("Step 14b");
    auto added = AddServerLogEntry(conn_, dataDir_ / kServerChangeLogFile, req_.date, req_.logText);
    if (!added.ok()) return MakeError(std::string(kServerChangeLogFile) + ": " + added.error().message, kPublishFailed);
    Step("Step 14c");
    report_.logLines = *added;
    report_.files.push_back({kServerChangeLogFile, BytesOf(dataDir_ / kServerChangeLogFile)});
    return {};
  }

  // The template and option templates, the picture copies, the multi-use
  // history and list.
  Status SaveAdminFiles() {
    const std::string& id = report_.id;
    const fs::path templates = adminDir_ / "Templates";
    const fs::path pictures = adminDir_ / "TemplatesIMG";
    std::error_code ec;
    fs::create_directories(templates, ec);
    fs::create_directories(pictures, ec);
    if (ec) return MakeError("Cannot create " + PathText(pictures) + ": " + ec.message());
    if (Status s = TemplateLines().Save(templates / ModTemplateName(id)); !s.ok()) return s;
    // A flag-only file never replaces a line-option template the admin made.
    const fs::path lineTemplate = LineOptionTemplatePath(dataDir_, id);
    // From here ec carries the first copy error: the later copies are skipped while it is set, and
    // it is reported once after the loop.
    if (built_.lineOptions && (lineOptionsFromTemplate_ || !PathExists(lineTemplate))) {
      fs::copy_file(*built_.lineOptions, lineTemplate, fs::copy_options::overwrite_existing, ec);
    }
    if (!ec && built_.fileOptions) {
      fs::copy_file(*built_.fileOptions, FileOptionTemplatePath(dataDir_, id), fs::copy_options::overwrite_existing,
                    ec);
    }
    for (int i = 0; i < 3 && !ec; ++i) {
      if (pictures_[i].empty()) continue;
      report_.pictureCopies[i] = pictures / ModPictureName(id, i);
      fs::copy_file(pictures_[i], report_.pictureCopies[i], fs::copy_options::overwrite_existing, ec);
    }
    if (ec) return MakeError("Cannot keep the mod's templates in " + PathText(adminDir_) + ": " + ec.message());
    // The line this template belongs to: a later load compares it with the server's.
    if (Status s = SaveModListedLine(dataDir_, id, report_.modListLine); !s.ok()) return s;
    if (Status s = SaveMultiUseHistory(dataDir_, id, built_.files); !s.ok()) return s;
    return SaveMultiUseList(dataDir_, built_.multiUse.list);
  }

  // References to the caller's objects. They must outlive the run, which in the window happens on
  // a worker thread.
  AppContext& ctx_;
  AdminHost& host_;
  FtpConnection& conn_;
  PublishRequest req_;
  PublishMode mode_;
  PublishReport report_;
  fs::path dataDir_, adminDir_;
  // The server's lists as ReadServer found them. They serve the ID choice and the dry run; Upload
  // fetches the mod list again and does not rely on this copy.
  LineList settings_, modList_;
  bool singleCategory_ = false;
  bool newId_ = false;
  bool lineOptionsFromTemplate_ = false;
  std::string stamp_;
  BuiltMod built_;
  std::array<fs::path, 3> pictures_;
  // Files waiting under temporary names, in commit order. Empty again after CommitStaged or
  // DropStaged.
  std::vector<StagedServerFile> staged_;
};

}  // namespace

std::pair<std::string, std::string> UploadDateTime() {
  const std::time_t now = std::time(nullptr);
  // Uses the computer's local time zone. localtime_r fills the caller's own buffer, which matters
  // because the publish runs on a worker thread. The formats contain no comma or quote, so the
  // result can be a field of the list line.
  std::tm local{};
  localtime_r(&now, &local);
  char date[32], time[32];
  std::strftime(date, sizeof date, "%d.%m.%Y", &local);
  std::strftime(time, sizeof time, "%H:%M:%S", &local);
  return {date, time};
}

std::optional<std::string> FormCheckMessage(const PublishRequest& r) {
  // The order decides which message the admin sees first. A nullopt result also promises that
  // logKind and optional are set, which Prepare and the steps after it rely on. An empty log text
  // is accepted for ServerLogKind::None.
  if (!r.logKind) return kNoServerLogCategoryText;
  if (*r.logKind != ServerLogKind::None && r.logText.empty()) return kNoServerLogText;
  if (r.pictures[0].empty()) return kNoPictureText;
  if (r.folder.empty()) return kNoModFolderText;
  if (r.category.empty()) return kNoCategoryText;
  if (!r.optional) return kNormalOrOptionalText;
  return std::nullopt;
}

std::string ModListLine(const std::string& name, const std::string& id, const std::string& category,
                        const std::string& stamp, bool optional) {
  // Fields are joined without quoting or escaping, so a comma in a value would shift the ones
  // after it; CheckTexts refuses such values beforehand. Name "Big Map", ID 126 and category
  // "Maps" give "Big Map,126,Maps," followed by stamp and flag, and ListedModOf reads the first
  // three back.
  return name + "," + id + "," + category + "," + stamp + "," + (optional ? kOptionalFlag : kNormalFlag);
}

std::string UploadedText(const PublishReport& report, const std::string& shownId) {
  std::string text = kUploadedText;
  // The ID note appears only if the form had an ID and the run settled on another one. With no ID
  // in the form there is nothing to correct.
  if (!shownId.empty() && report.id != shownId) {
    text += "\n\nThe mod was published as ID " + report.id + ": ID " + shownId + " was taken on the server meanwhile.";
  }
  if (!report.leftovers.empty()) {
    text += "\n\nThese files stayed on the server:";
    for (const auto& left : report.leftovers) text += "\n  " + left;
  }
  return text;
}

PublishReport PublishMod(AppContext& ctx, AdminHost& host, PublishRequest request, PublishMode mode) {
  // Runs on the calling thread until the publish has ended. The form is checked again inside, so
  // callers need not go through PressUploadMod.
  return PublishRun(ctx, host, std::move(request), mode).Run();
}

void PressUploadMod(AppContext& ctx, AdminHost& host, PublishRequest request) {
  // Catches an incomplete form before the window is disabled and a worker starts.
  // AdminWorkFinished is still called, so the host sees an end to every press of the button.
  if (auto message = FormCheckMessage(request)) {
    ctx.Inform(*message);
    host.AdminWorkFinished();
    return;
  }
  host.SetAdminWindowEnabled(false);
  // The request moves into the worker, and the lambda is mutable so that it can be moved on from
  // there. ctx and host are held by reference and must live until the worker is done.
  host.StartWorker("modupload", [&ctx, &host, request = std::move(request)]() mutable {
    // Copied before the request is moved away; UploadedText compares it with the ID the mod really
    // got.
    const std::string shownId = request.id;
    PublishReport report = PublishMod(ctx, host, std::move(request), PublishMode::Upload);
    // Borrows report by reference, so this has to have run before the worker leaves its scope. The
    // shared state is changed here, on the window's thread, and not by the worker.
    host.RunOnUiThread([&] {
      // The lists are empty if the run stopped before writing them; the program then keeps the
      // ones it has.
      if (!report.serverSettings.empty()) ctx.state.ServerSettings = report.serverSettings;
      if (!report.serverModList.empty()) ctx.state.ServerModList = report.serverModList;
      host.SetAdminWindowEnabled(true);
    });
    if (report.status.ok()) {
      ctx.Inform(UploadedText(report, shownId));
    } else if (report.status.error().code == kPublishRefused ||
               (report.status.error().code == kPublishChangedMeanwhile && !report.serverWritten)) {
      ctx.Inform(report.status.error().message);
    } else {
      std::string text = std::string(kExceptionErrorText) + "\n\n" + report.step + ": " + report.status.error().message;
      if (!report.reservedId.empty()) {
        text += "\n\nID " + report.reservedId + " stays with this mod: press Upload again to finish it.";
      }
      ctx.ShowError(text);
    }
    host.PublishEnded(report);
    host.AdminWorkFinished();
  });
}

}  // namespace pallax
