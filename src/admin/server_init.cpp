/*
 * Puts the starting files of a new server in place. InitServer checks the categories, then asks
 * for the size of every file, and starts writing only if none exists. ServerInitFiles gives both
 * loops their names and order, so a file added there is also looked for beforehand.
 */
#include "admin/server_init.h"

#include <system_error>

#include "admin/category_lists.h"
#include "admin/server_settings_page.h"
#include "remote/server_files.h"
#include "remote/server_write.h"

namespace pallax {

namespace fs = std::filesystem;

std::vector<std::string> ServerInitFiles() {
  return {kServerModListFile, kCategoryListFile, kSingleCategoriesFile, kServerChangeLogFile, kServerSettingsFile};
}

Result<std::vector<std::string>> InitServer(FtpConnection& conn, const fs::path& workDir,
                                            const ServerInitOptions& options) {
  if (auto problem = CheckCategoryLists(CategoryLists{options.categories, {}})) {
    return MakeError(*problem, kServerInitRefused);
  }
  std::string present;
  for (const std::string& name : ServerInitFiles()) {
    Result<std::int64_t> size = conn.Size(name);
    if (!size.ok()) return size.error();
    // A negative size means the file is not there; an empty file has size 0 and counts as present.
    // The loop goes on so that the message names all files found.
    if (*size >= 0) present += (present.empty() ? "" : ", ") + name;
  }
  if (!present.empty()) {
    return MakeError("The server directory holds " + present + " already; nothing was written.", kServerInitExists);
  }

  std::error_code ec;
  fs::create_directories(workDir, ec);
  if (ec) return MakeError("Cannot create " + workDir.string() + ": " + ec.message());

  const LineList settings = NewServerSettings(options.programTitle, options.chatPage, options.columns);
  std::vector<std::string> written;
  for (const std::string& name : ServerInitFiles()) {
    // A file without a case below is written empty.
    LineList lines;
    if (name == kCategoryListFile) lines = LineList(options.categories);
    if (name == kServerSettingsFile) lines = settings;
    if (Status s = WriteServerLines(conn, lines, name, workDir / name, IfExists::Refuse); !s.ok()) {
      // Files already written stay on the server, and a second run would then be refused because
      // of them.
      std::string done;
      for (const auto& w : written) done += (done.empty() ? "" : ", ") + w;
      return MakeError(
          name + ": " + s.error().message +
              (done.empty() ? std::string(" (nothing was written)") : " (written before it: " + done + ")"),
          s.error().code);
    }
    written.push_back(name);
  }
  return written;
}

}  // namespace pallax
