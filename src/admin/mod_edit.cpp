/*
 * Gets a published mod's template ready for editing: fetches it, checks it against the server,
 * reads it with its pictures and option files, and turns it into a publish request.
 * FetchModTemplate makes sure that a local template exists, CheckTemplateAgainstServer replaces it
 * when the server's differs, and ReadModTemplate and RequestFromTemplate work from local files
 * only. Server templates are first stored beside the real name and take it only after they were
 * parsed and their ID matched. The mod list line saved per ID links these steps across sessions,
 * as it tells whether the mod was published again since.
 */
#include "admin/mod_edit.h"

#include <algorithm>
#include <system_error>

#include "admin/mod_delete.h"
#include "admin/multi_use.h"
#include "admin/option_templates.h"
#include "admin/publish_checks.h"
#include "catalogue/fields.h"
#include "core/paths.h"
#include "install/mod_options.h"
#include "remote/server.h"
#include "remote/server_files.h"
#include "session/connections.h"

namespace pallax {

namespace {

// An empty path or a failing query counts as "no file", so callers need no error handling of their
// own.
bool IsRegularFile(const fs::path& p) {
  std::error_code ec;
  return !p.empty() && fs::is_regular_file(p, ec);
}

// Two kinds of failure are kept apart by code: a file that cannot be loaded or parsed is
// unreadable, while one that names another mod is refused. A file 12.amt whose ID line says "13"
// is refused, so one mod's data is not edited under another's ID.
Result<ModTemplate> ReadTemplateFile(const fs::path& file, const std::string& id) {
  LineList lines;
  if (Status s = lines.Load(file); !s.ok()) return MakeError(s.error().message, kTemplateUnreadable);
  auto parsed = ParseModTemplate(lines);
  if (!parsed.ok()) return MakeError(parsed.error().message, kTemplateUnreadable);
  if (parsed->id != id) {
    return MakeError("The template of ID " + id + " names ID \"" + parsed->id + "\" on its ID line.", kTemplateRefused);
  }
  return parsed;
}

// The last line of the mod list that names id, "" when none does.
std::string ListedLineOf(const LineList& list, const std::string& id) {
  std::string found;
  for (const auto& line : list) {
    const auto fields = SplitFields(line);
    if (fields.size() >= 2 && fields[1] == id) found = line;
  }
  return found;
}

// The upload time field of a mod list line, or "" when it has none.
std::string UploadTimeOf(const std::string& line) {
  const auto fields = SplitFields(line);
  return fields.size() > 3 ? fields[3] : std::string();
}

}  // namespace

fs::path ModListedLinePath(const fs::path& dataDir, const std::string& id) {
  return dataDir / "Admin" / "Templates" / (id + ".listed");
}

Status SaveModListedLine(const fs::path& dataDir, const std::string& id, const std::string& line) {
  LineList lines({line});
  // The line may hold characters from any mod name, so the encoding is chosen from its content
  // before saving.
  lines.set_encoding(RecordEncodingFor(lines.lines()));
  return lines.Save(ModListedLinePath(dataDir, id));
}

// Compares the mod's current list line with the one recorded for the local template, and looks at
// the templates themselves only if the two differ or no record can be read. It expects a local
// template to be there: without one that can be read, the server's is not installed.
Result<TemplateCheck> CheckTemplateAgainstServer(AppContext& ctx, const std::string& id) {
  if (!IsDecimalModId(id)) return MakeError("\"" + id + "\" is not a mod ID (a decimal number).", kTemplateBadId);
  const fs::path& dataDir = ctx.state.DataDir;
  const fs::path local = ModTemplatePath(dataDir, id);
  if (!ConnectServer(ctx)) return MakeError("Connection Error: the server cannot be reached.", kTemplateTransfer);
  std::error_code ec;
  fs::create_directories(local.parent_path(), ec);

  const fs::path listCopy = local.parent_path() / (std::string(kServerModListFile) + ".check");
  Status gotList = DownloadFile(ctx.mainConn, kServerModListFile, listCopy);
  LineList list;
  if (gotList.ok()) gotList = list.Load(listCopy);
  fs::remove(listCopy, ec);
  if (!gotList.ok()) {
    return MakeError("Cannot read the server's " + std::string(kServerModListFile) +
                         " to compare the template with: " + gotList.error().message,
                     kTemplateTransfer);
  }
  TemplateCheck check;
  check.listedLine = ListedLineOf(list, id);

  // The line the local template was written or loaded with; unchanged: the
  // local template is the server's version.
  LineList recorded;
  const bool haveRecord = IsRegularFile(ModListedLinePath(dataDir, id)) &&
                          recorded.Load(ModListedLinePath(dataDir, id)).ok() && !recorded.empty();
  // An unchanged line saves the template download. A changed one proves nothing yet, so the files
  // are compared below.
  if (haveRecord && recorded[0] == check.listedLine) return check;

  const std::string name = id + ".amt";
  auto size = ServerFileSize(ctx.mainConn, name);
  if (!size.ok()) return MakeError(size.error().message, kTemplateTransfer);
  // A template that is absent or empty on the server gives nothing to compare, so the local one
  // stays.
  if (*size >= 1) {
    const fs::path part = local.parent_path() / (name + ".download");
    if (Status s = DownloadFile(ctx.mainConn, name, part); !s.ok()) {
      fs::remove(part, ec);
      return MakeError(s.error().message, kTemplateTransfer);
    }
    auto serverBytes = ReadFileBytes(part);
    auto localBytes = ReadFileBytes(local);
    if (serverBytes.ok() && localBytes.ok() && *serverBytes != *localBytes) {
      // The server's file is checked before any rename, so a damaged or foreign template leaves
      // the local one in place.
      auto checked = ReadTemplateFile(part, id);
      if (!checked.ok()) {
        fs::remove(part, ec);
        return MakeError("The server's " + name + " is refused: " + checked.error().message, kTemplateRefused);
      }
      // The local template is kept beside, never simply overwritten.
      const fs::path kept = local.parent_path() / (name + ".old");
      // The local file has to move away before the download can take its name. An .old file from
      // an earlier check is replaced by this one.
      fs::rename(local, kept, ec);
      if (!ec) fs::rename(part, local, ec);
      if (ec) {
        fs::remove(part, ec);
        return MakeError("Cannot store the server's template as " + local.string(), kTemplateTransfer);
      }
      check.serverNewer = true;
      const std::string time = UploadTimeOf(check.listedLine);
      check.message = "The server holds a newer version of mod " + id + " than your local template" +
                      (time.empty() ? std::string() : " (uploaded " + time + ")") +
                      ": another admin published it since. The server's template is loaded; your old one is kept "
                      "as Admin\\Templates\\" +
                      name + ".old.";
    } else {
      fs::remove(part, ec);
    }
  }
  // Recorded only after the comparison has finished: an error return above leaves the old record,
  // and the next check compares again. Failing to save it costs no more than such a repeat, hence
  // only a warning.
  if (Status s = SaveModListedLine(dataDir, id, check.listedLine); !s.ok()) {
    ctx.log.AddLogLine("WARNING! Cannot keep the mod list line of template " + id + ": " + s.error().message);
  }
  return check;
}

fs::path ModTemplatePath(const fs::path& dataDir, const std::string& id) {
  return dataDir / "Admin" / "Templates" / (id + ".amt");
}

std::vector<std::string> TemplateIds(const fs::path& dataDir) {
  std::vector<std::string> ids;
  std::error_code ec;
  for (fs::directory_iterator it(dataDir / "Admin" / "Templates", ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    // Looks at the last extension only, so "12.amt.old" and "12.amt.download" are passed over.
    if (p.extension() != ".amt" || !it->is_regular_file(ec)) continue;
    const std::string stem = p.stem().string();
    if (IsDecimalModId(stem)) ids.push_back(stem);
  }
  // The order is that of text, not of numbers: "10" comes before "9". A folder that is missing
  // gives an empty list.
  std::sort(ids.begin(), ids.end());
  return ids;
}

// A local template is returned without connecting and without comparing it; that is left to
// CheckTemplateAgainstServer.
Result<TemplateFetch> FetchModTemplate(AppContext& ctx, const std::string& id) {
  if (id.empty()) return MakeError(kNoIdText, kTemplateBadId);
  if (!IsDecimalModId(id)) return MakeError("\"" + id + "\" is not a mod ID (a decimal number).", kTemplateBadId);
  const fs::path local = ModTemplatePath(ctx.state.DataDir, id);
  if (IsRegularFile(local)) return TemplateFetch::Local;
  if (!ConnectServer(ctx)) return MakeError("Connection Error: the server cannot be reached.", kTemplateTransfer);
  const std::string name = id + ".amt";
  auto size = ServerFileSize(ctx.mainConn, name);
  if (!size.ok()) return MakeError(size.error().message, kTemplateTransfer);
  // Covers both an absent file, reported as a negative size, and an empty one, which could not be
  // a template.
  if (*size < 1) return MakeError(kTemplateMissingOnServerText, kTemplateMissing);
  std::error_code ec;
  fs::create_directories(local.parent_path(), ec);
  // Downloaded beside the real name and kept only once it is this mod's template.
  const fs::path part = local.parent_path() / (name + ".download");
  if (Status s = DownloadFile(ctx.mainConn, name, part); !s.ok()) {
    fs::remove(part, ec);
    return MakeError(s.error().message, kTemplateTransfer);
  }
  auto checked = ReadTemplateFile(part, id);
  if (!checked.ok()) {
    fs::remove(part, ec);
    return MakeError("The server's " + name + " is refused: " + checked.error().message, kTemplateRefused);
  }
  // The last step, so a file under the real name has passed the check. FetchModTemplate would
  // otherwise accept a bad download as local the next time.
  fs::rename(part, local, ec);
  if (ec) {
    fs::remove(part, ec);
    return MakeError("Cannot store the template as " + local.string(), kTemplateTransfer);
  }
  return TemplateFetch::Downloaded;
}

// Reads local files only and leaves listedLine unset, so a caller that wants RequestFromTemplate
// to pass it on has to fill it in between.
Result<LoadedMod> ReadModTemplate(const fs::path& dataDir, const std::string& id) {
  if (!IsDecimalModId(id)) return MakeError("\"" + id + "\" is not a mod ID (a decimal number).", kTemplateBadId);
  auto t = ReadTemplateFile(ModTemplatePath(dataDir, id), id);
  if (!t.ok()) return t.error();
  LoadedMod mod;
  mod.tmpl = *t;
  for (std::size_t i = 0; i < 3; ++i) {
    const fs::path p = mod.tmpl.pictures[i];
    // A picture that is gone from this computer leaves its place empty, and the others keep their
    // positions.
    if (IsRegularFile(p)) mod.pictures[i] = p;
  }
  mod.lineOptions = IsRegularFile(LineOptionTemplatePath(dataDir, id));
  mod.fileOptions = IsRegularFile(FileOptionTemplatePath(dataDir, id));
  return mod;
}

// Option files that cannot be loaded are left out without an error. The multi-use list comes from
// the data folder, not from the template.
PublishRequest RequestFromTemplate(const fs::path& dataDir, const LoadedMod& mod) {
  const ModTemplate& t = mod.tmpl;
  PublishRequest r;
  r.name = t.name;
  r.category = t.category;
  r.id = t.id;
  r.idMode = IdMode::Existing;
  r.uploader = t.uploader;
  // The placeholder for an unknown developer becomes an empty field again, so it is not taken for
  // a name.
  r.developer = t.developer == kUnknownDeveloper ? std::string() : t.developer;
  r.link = t.link;
  r.video = t.video;
  r.optional = t.optional;
  r.openXvm = t.openXvm;
  r.notXvmCompatible = t.notXvmCompatible;
  r.folder = t.folder;
  r.dualFolder = t.dualFolder;
  r.pictures = mod.pictures;
  r.multiUse = LoadMultiUseList(dataDir);
  LineList lines;
  // A file that holds only the XVM flag (written by the boxes) has no options.
  if (mod.lineOptions && lines.Load(LineOptionTemplatePath(dataDir, t.id)).ok() &&
      !LineOptionFile{lines}.Choices(0).empty()) {
    r.lineOptions = lines;
  }
  LineList opt2;
  if (mod.fileOptions && opt2.Load(FileOptionTemplatePath(dataDir, t.id)).ok()) r.fileOptions = opt2;
  // Needs at least one option file that was really loaded, and stays false for an optional mod
  // even when there is one.
  r.withOptions = !t.optional && (r.lineOptions || r.fileOptions);
  // Carries the list line seen at loading into the request, which gives publishing something to
  // compare the current line with.
  r.listedLineAtLoad = mod.listedLine;
  r.logKind = ServerLogKind::Update;
  r.logText = ServerLogEntryText(ServerLogKind::Update, t.name, t.category);
  return r;
}

}  // namespace pallax
