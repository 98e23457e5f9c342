#include "catalogue/consistency_scan.h"

#include <atomic>
#include <mutex>
#include <optional>
#include <map>
#include <system_error>

#include "catalogue/mirror.h"
#include "core/file_checks.h"
#include "core/paths.h"
#include "platform/platform.h"

namespace pallax {

namespace {

std::mutex gMarkerFolderMutex;
std::atomic<int> gMarkerFolderWaiters{0};

// The scan only reads the game folder, so one joiner serves all its records.
bool GameFileExists(std::optional<PathJoiner>& game, const std::string& rel) {
  if (!game) return false;
  PathJoiner::Seen seen;
  auto p = game->Join(rel, seen);
  if (!p.ok()) return false;
  if (seen == PathJoiner::Seen::kNothing) return false;
  return seen == PathJoiner::Seen::kRegularFile || IsFile(*p);
}

// The names in the marker folder, read once per scan: a marker that is not
// there needs no delete, and one that already holds the record's lines is
// left as it is.
// Name -> whether it is a regular file (no link): only such a marker is
// left in place.
std::map<std::string, bool> MarkerNames(const fs::path& activeDir) {
  std::map<std::string, bool> names;
  std::error_code ec;
  for (fs::directory_iterator it(activeDir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code typeEc;
    const bool regular = !it->is_symlink(typeEc) && it->is_regular_file(typeEc) && !typeEc;
    names.emplace(it->path().filename().string(), regular);
  }
  return names;
}

// The file work of the scan, under the scan lock.
Status ScanRecords(AppContext& ctx, const fs::path& dataDir, const fs::path& gameDir) {
  auto lock = LockMarkerFolder();
  const fs::path activeDir = dataDir / "INF_ACTIVE";
  std::optional<PathJoiner> game;
  // The scan only reads the game folder: its folders are listed once and the
  // records' names looked up in the listings.
  if (!gameDir.empty()) game.emplace(gameDir, PathJoiner::Spelling::kAnyCase, PathJoiner::Lookup::kListings);
  std::map<std::string, bool> markers = MarkerNames(activeDir);

  std::size_t count = 0, lines = 0, index = 0;
  auto fail = [&](const Error& e) -> Status {
    ctx.log.AddLogLine("ERROR: Scanning failed! Count1: " + std::to_string(count) + "   Count2: " +
                       std::to_string(lines) + "    i2: " + std::to_string(index));
    return e;
  };

  for (const auto& record : platform::ListFiles(dataDir / "INF_FILES", "*.inf")) {
    count = lines = index = 0;
    LineList list;
    if (auto st = list.Load(record); !st.ok()) {
      ctx.log.AddLogLine("ERROR: " + st.error().message);
      return fail(st.error());
    }
    lines = list.size();
    if (list.empty()) continue;
    for (index = 0; index < list.size(); ++index) {
      if (GameFileExists(game, list[index])) ++count;
    }
    index = list.size() - 1;
    const std::string markerName = record.filename().string();
    const fs::path marker = activeDir / markerName;
    if (count == list.size()) {
      const std::string bytes = list.ToBytes();
      auto known = markers.find(markerName);
      const bool same = known != markers.end() && known->second &&
                        ReadFileBytes(marker, bytes.size()).value_or("") == bytes;
      if (!same) {
        if (auto st = WriteFileAtomically(marker, bytes); !st.ok()) return fail(st.error());
        markers[markerName] = true;
      }
    } else if (markers.contains(markerName)) {
      std::error_code ec;
      fs::remove(marker, ec);  // a failed delete is ignored
      markers.erase(markerName);
    }
  }
  return {};
}

}  // namespace

std::unique_lock<std::mutex> LockMarkerFolder() {
  ++gMarkerFolderWaiters;
  std::unique_lock lock(gMarkerFolderMutex);
  --gMarkerFolderWaiters;
  return lock;
}

std::unique_lock<std::mutex> TryLockMarkerFolder() { return std::unique_lock(gMarkerFolderMutex, std::try_to_lock); }

int MarkerFolderWaiters() { return gMarkerFolderWaiters.load(); }

Status ScanWotDir(AppContext& ctx, CatalogueHost& host) {
  const Folders folders = ctx.state.FoldersNow();
  Status result = ScanRecords(ctx, folders.dataDir, folders.gameDir);
  host.ConsistencyScanEnded(result.ok());
  host.RunOnUiThread([&] { host.RefreshCategoryView(); });
  host.RunOnUiThread([&] {
    ctx.state.UpToDateText.clear();
    if (ctx.state.LanguagePending) {
      host.ApplyLanguage();
      ctx.state.LanguagePending = false;
    }
  });
  return result;
}

std::thread StartScanWotDir(AppContext& ctx, CatalogueHost& host) {
  return std::thread([&ctx, &host] { (void)ScanWotDir(ctx, host); });
}

}  // namespace pallax
