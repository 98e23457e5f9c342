// Loading a published mod back into "Mods Management" from its template
// (DataDir\Admin\Templates\<id>.amt, or the server's <id>.amt when the local
// one is missing), so it can be changed and published again under its ID.
//
// What comes from the server is checked before it is used: the ID must be a
// decimal number before it names a file, and a downloaded template must read
// as a template whose ID line is that ID, else it is refused and not kept.
// Picture lines are used only when they name existing regular files here (a
// template written on another computer loads without pictures).
//
// A local template can be older than the mod on the server: another admin
// may have published the mod again since. Beside each template the server's
// mod list line of its ID is kept as it was when the template was written or
// loaded (Admin\Templates\<id>.listed). CheckTemplateAgainstServer compares
// that line with the server's current one and, when they differ, the local
// template with the server's <id>.amt: a different server template is the
// newer one and replaces the local one (which is kept as <id>.amt.old). The
// line it saw goes into the publish request, and publishing refuses when the
// server's line changed after that (admin/mod_publish.h).
//
// Threads: FetchModTemplate uses the main connection (a worker in the
// window, connected when needed); the rest reads local files, any thread.
#pragma once

#include <array>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "admin/mod_publish.h"
#include "admin/mod_template.h"
#include "core/result.h"
#include "session/app_context.h"

namespace pallax {

inline constexpr const char* kNoIdText = "No ID";
inline constexpr const char* kTemplateNotFoundText = "Template not found, trying downloading from Server...";
inline constexpr const char* kTemplateMissingOnServerText = "Template File doesnt exists on Sevrer!!!";
inline constexpr const char* kTemplateDownloadErrorText = "Template DOWNLOAD ERROR!!!";
inline constexpr const char* kTemplateDownloadedText = "Download OK, try again.";

enum ModEditErrorCode {
  kTemplateBadId = 170,  // the ID is not a decimal number
  kTemplateMissing,      // neither here nor on the server
  kTemplateRefused,      // the server's copy is not this mod's template
  kTemplateTransfer,     // the download failed
  kTemplateUnreadable,   // the local template cannot be read as one
};

// The server's mod list line of `id` as the local template saw it; empty
// when the ID was not listed.
fs::path ModListedLinePath(const fs::path& dataDir, const std::string& id);
Status SaveModListedLine(const fs::path& dataDir, const std::string& id, const std::string& line);

struct TemplateCheck {
  bool serverNewer = false;  // the server's template replaced the local one
  std::string listedLine;    // the server's mod list line of the ID now ("": not listed)
  std::string message;       // what to tell the admin; empty: nothing
};

// Compares the local template of id (it must exist) with the server's mod
// list line and template as described above; replaces the local template by
// the server's when that is newer. Uses the main connection (connected when
// needed); the checks of FetchModTemplate apply to the server's template.
Result<TemplateCheck> CheckTemplateAgainstServer(AppContext& ctx, const std::string& id);

fs::path ModTemplatePath(const fs::path& dataDir, const std::string& id);

// The IDs of the templates in Admin\Templates ("*.amt" with a decimal name),
// sorted as text (ComboBox3 "Load Template").
std::vector<std::string> TemplateIds(const fs::path& dataDir);

enum class TemplateFetch { Local, Downloaded };

// Local when Admin\Templates\<id>.amt exists; otherwise the server's <id>.amt
// is downloaded, checked and stored there (Downloaded). Errors carry the
// codes above.
Result<TemplateFetch> FetchModTemplate(AppContext& ctx, const std::string& id);

struct LoadedMod {
  ModTemplate tmpl;
  // The server's mod list line of the ID when the template was checked
  // (CheckTemplateAgainstServer); nullopt: not checked.
  std::optional<std::string> listedLine;
  std::array<fs::path, 3> pictures;  // only those that exist as regular files
  bool lineOptions = false;          // Admin\Templates\<id>.opt exists
  bool fileOptions = false;          // Admin\Templates\<id>.opt2 exists
};

// Reads the local template of id; its ID line must be id.
Result<LoadedMod> ReadModTemplate(const fs::path& dataDir, const std::string& id);

// The form a loaded mod gives (publishing it again under its ID, "update" as
// the change log entry); the option templates are read from Admin\Templates.
PublishRequest RequestFromTemplate(const fs::path& dataDir, const LoadedMod& mod);

}  // namespace pallax
