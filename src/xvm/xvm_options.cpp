/*
 * Fetches the server's option files into an XvmOptionSet and its pictures into a local cache. The
 * size of a file is asked before its transfer, so a missing or empty file is told apart from a
 * broken connection. FetchXvmOptions needs the names file before the option files, since its lines
 * become their captions. Pictures come singly and on demand through XvmPictureCache, over the same
 * main connection and with the same size and download helpers.
 */
#include "xvm/xvm_options.h"

#include "catalogue/mirror.h"
#include "core/encoding.h"
#include "core/file_checks.h"
#include "core/paths.h"
#include "remote/server.h"
#include "session/connections.h"
#include "xvm/xvm_host.h"

namespace pallax {

namespace {

constexpr const char* kDownloadError = "ERROR: Download ";

// The size of a server file: nullopt when asking failed (a broken
// connection), otherwise the size, -1 for a missing file.
std::optional<std::int64_t> AskSize(AppContext& ctx, const std::string& name) {
  Result<std::int64_t> size = ctx.mainConn.Size(name);
  if (!size.ok()) {
    ctx.log.AddLogLine(kDownloadError + name);
    return std::nullopt;
  }
  return size.value();
}

// Logs the name on the server, not the local one; the two differ for the option files.
bool Download(AppContext& ctx, const std::string& name, const fs::path& local) {
  if (DownloadFile(ctx.mainConn, name, local).ok()) return true;
  ctx.log.AddLogLine(kDownloadError + name);
  return false;
}

// Separators have to be caught here: a name such as "sub\a.png" would still lie below the data
// folder, so a check against the root alone would not object to it.
bool IsPlainFileName(const std::string& name) {
  if (name.empty()) return false;
  for (char c : name) {
    if (c == '/' || c == '\\') return false;
  }
  return true;
}

}  // namespace

// A file without a byte order mark whose bytes are valid UTF-8 is UTF-8, as
// the configuration files the options are written into are read: its letters
// then reach the .xc files as the admin wrote them.
Status LoadXvmOptionText(const fs::path& file, LineList& into) {
  auto bytes = ReadFileBytes(file);
  if (!bytes.ok()) return bytes.error();
  const std::string_view b = bytes.value();
  // A pure ASCII file is valid UTF-8 too and so gets the mark as well. A lone 0xE9 before an "m"
  // is not valid, and such a file goes to FromBytes unchanged.
  const bool marked = b.starts_with("\xEF\xBB\xBF") || b.starts_with("\xFF\xFE") || b.starts_with("\xFE\xFF");
  into = !marked && ValidUtf8(b) == b ? LineList::FromBytes("\xEF\xBB\xBF" + bytes.value())
                                      : LineList::FromBytes(bytes.value());
  return {};
}

std::string XvmLocalOptionFileName(int category) {
  return category <= 1 ? std::string("xvm_usr.txt") : "xvm_usr" + std::to_string(category) + ".txt";
}

std::string XvmStatusText(int step) { return "Update XVM settings from Server " + std::to_string(step) + " / 20"; }

XvmFetchEnd FetchXvmOptions(AppContext& ctx, XvmHost& host, XvmOptionSet& into) {
  const fs::path dataDir = ctx.state.DataDir;
  if (!ConnectServer(ctx)) return XvmFetchEnd::Failed;

  const auto catalogueSize = AskSize(ctx, kXvmCategoryFile);
  if (!catalogueSize) return XvmFetchEnd::Failed;
  // Size 0 and -1 end alike, before any local file or `into` is touched.
  if (*catalogueSize <= 0) return XvmFetchEnd::NoOptions;
  const fs::path namesFile = dataDir / kXvmCategoryFile;
  if (!Download(ctx, kXvmCategoryFile, namesFile)) return XvmFetchEnd::Failed;
  // A names file that cannot be read does not end the fetch: `into.names` stays as it was and the
  // option files are still loaded.
  if (IsFile(namesFile)) (void)LoadXvmOptionText(namesFile, into.names);

  for (int n = 1; n <= kXvmCategoryCount; ++n) {
    XvmCategory& category = into.categories[static_cast<std::size_t>(n - 1)];
    const std::string name = XvmOptionFileName(n);
    const fs::path local = dataDir / XvmLocalOptionFileName(n);
    const auto size = AskSize(ctx, name);
    if (!size) return XvmFetchEnd::Failed;
    if (*size > 0) {
      if (!Download(ctx, name, local)) return XvmFetchEnd::Failed;
      if (Status loaded = LoadXvmOptionText(local, category.lines); !loaded.ok()) {
        ctx.log.AddLogLine("ERROR: " + loaded.error().message);
        return XvmFetchEnd::Failed;
      }
      category.caption = SharedState::LineOr(into.names, static_cast<std::size_t>(n - 1));
      category.visible = true;
    } else {
      // Resets the whole entry, so a set filled by an earlier fetch keeps no caption or lines of a
      // category that is gone.
      category = XvmCategory{};
      // No outdated options survive a category the server dropped.
      if (Status deleted = DeleteFileIfExists(local); !deleted.ok()) {
        ctx.log.AddLogLine("ERROR: " + deleted.error().message);
        return XvmFetchEnd::Failed;
      }
    }
    if (n <= 5) host.SetXvmStatus(XvmStatusText(n + 1));
  }
  return XvmFetchEnd::Complete;
}

Result<fs::path> XvmPicturePath(const fs::path& dataDir, const std::string& name) {
  if (!IsPlainFileName(name)) return MakeError("Refused path \"" + name + "\": not a plain file name", kPathBadName);
  return JoinUnderRoot(dataDir, std::string(kXvmPictureFolder) + "\\" + name);
}

std::optional<fs::path> XvmPictureCache::Fetch(AppContext& ctx, const std::string& name) {
  if (name.empty()) return std::nullopt;
  auto path = XvmPicturePath(ctx.state.DataDir, name);
  if (!path.ok()) {
    LogRefusedPath(ctx.log, name, path.error());
    return std::nullopt;
  }
  // A cached file is returned without connecting. A picture replaced on the server under the same
  // name is therefore not fetched again while the local file exists.
  if (IsFile(*path)) return *path;
  {
    // The lock covers only the set, not the network calls below, so a slow transfer does not hold
    // up another thread's lookup.
    std::lock_guard lock(mu_);
    if (missing_.count(name) != 0) return std::nullopt;
  }
  if (!ConnectServer(ctx)) return std::nullopt;
  const auto size = AskSize(ctx, name);
  if (!size) return std::nullopt;
  // Only a definite answer is remembered. A failed size query or transfer leaves no entry, so the
  // next call for that name tries again.
  if (*size <= 0) {
    std::lock_guard lock(mu_);
    missing_.insert(name);
    return std::nullopt;
  }
  std::error_code ec;
  fs::create_directories(path->parent_path(), ec);
  if (!Download(ctx, name, *path)) return std::nullopt;
  return *path;
}

}  // namespace pallax
