#include "catalogue/consistency_scan.h"

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <vector>

#include "catalogue/mirror.h"
#include "core/paths.h"
#include "platform/platform.h"

namespace pallax {

namespace {

std::mutex gMarkerFolderMutex;
std::atomic<int> gMarkerFolderWaiters{0};
// How often the marker folder lock was taken: a read-ahead is good only as
// long as nobody else had it since. Read and written under the lock.
std::uint64_t gMarkerGeneration = 0;

// The scan only reads the game folder, so one joiner serves all its records.
bool GameFileExists(std::optional<PathJoiner>& game, const std::string& rel) { return game && game->HoldsFile(rel); }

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

}  // namespace

// What the reading half of the scan found for one record.
struct RecordLook {
  Status read;              // the record could not be read
  std::size_t lines = 0;    // lines in the record
  std::size_t present = 0;  // of them, files the game folder holds
  std::string bytes;        // the marker's content, when every file is there
  bool markerSame = false;  // the marker already holds exactly that
};

// What the reading half of a scan found: the marker folder's names, the
// records in listing order and what each one's files are.
struct ScanFindings {
  std::map<std::string, bool> markers;
  std::vector<std::string> records;  // names in INF_FILES
  std::vector<RecordLook> looks;
};

namespace {

// Records per reading thread: below this a second thread costs more than
// it saves.
constexpr std::size_t kRecordsPerThread = 128;
constexpr std::size_t kMaxThreads = 4;
// Records a thread takes at a time.
constexpr std::size_t kBatch = 32;

// Reads the records and looks their files up in the game folder; it writes
// nothing, so the records are shared out among a few threads, each with
// its own joiner (the game folder is only read), taking batches in turn.
std::vector<RecordLook> LookAtRecords(const std::vector<std::string>& records, const fs::path& recordDir,
                                      const fs::path& gameDir, const fs::path& activeDir,
                                      const std::map<std::string, bool>& markers) {
  std::vector<RecordLook> looks(records.size());
  // The files are opened by their native paths: a path object for each
  // would cost more than reading most records.
  const std::string recordFolder = recordDir.native() + fs::path::preferred_separator;
  const std::string markerFolder = activeDir.native() + fs::path::preferred_separator;
  std::atomic<std::size_t> next{0};
  auto work = [&] {
    std::optional<PathJoiner> game;
    // The records' names are looked up in listings of the game's folders.
    if (!gameDir.empty()) game.emplace(gameDir, PathJoiner::Spelling::kAnyCase, PathJoiner::Lookup::kListings);
    for (;;) {
      const std::size_t first = next.fetch_add(kBatch);
      if (first >= records.size()) return;
      const std::size_t last = std::min(records.size(), first + kBatch);
      for (std::size_t i = first; i < last; ++i) {
        RecordLook& look = looks[i];
        LineList list;
        look.read = list.LoadNative(recordFolder + records[i]);
        if (!look.read.ok()) continue;
        look.lines = list.size();
        for (std::size_t n = 0; n < list.size(); ++n) {
          if (GameFileExists(game, list[n])) ++look.present;
        }
        if (look.lines == 0 || look.present != look.lines) continue;
        look.bytes = list.ToBytes();
        const std::string& markerName = records[i];
        auto known = markers.find(markerName);
        look.markerSame = known != markers.end() && known->second &&
                          ReadFileBytesNative(markerFolder + markerName, look.bytes.size()).value_or("") == look.bytes;
      }
    }
  };
  const std::size_t cores = std::max(1u, std::thread::hardware_concurrency());
  const std::size_t threads =
      std::clamp<std::size_t>(records.size() / kRecordsPerThread, 1, std::min(cores, kMaxThreads));
  std::vector<std::jthread> helpers;
  for (std::size_t t = 1; t < threads; ++t) {
    try {
      helpers.emplace_back(work);
    } catch (const std::system_error&) {
      break;  // no further thread now: the ones there share the records
    }
  }
  work();
  helpers.clear();  // joins: every record has been looked at
  return looks;
}

ScanFindings ReadFindings(const fs::path& dataDir, const fs::path& gameDir) {
  ScanFindings found;
  const fs::path activeDir = dataDir / "INF_ACTIVE";
  found.markers = MarkerNames(activeDir);
  const fs::path recordDir = dataDir / "INF_FILES";
  found.records = platform::ListFileNames(recordDir, "*.inf");
  found.looks = LookAtRecords(found.records, recordDir, gameDir, activeDir, found.markers);
  return found;
}

}  // namespace

struct ScanReadAhead::Work {
  Folders folders;
  std::uint64_t generation = 0;  // the marker folder lock's count when it read
  bool read = false;             // the thread ran to its end
  ScanFindings found;
  std::thread thread;
};

ScanReadAhead::ScanReadAhead(Folders folders) : work_(std::make_unique<Work>()) {
  work_->folders = std::move(folders);
  try {
    work_->thread = std::thread([w = work_.get()] {
      auto lock = LockMarkerFolder();
      w->generation = gMarkerGeneration;
      w->found = ReadFindings(w->folders.dataDir, w->folders.gameDir);
      w->read = true;
    });
  } catch (const std::system_error&) {
    // No thread now: the scan reads for itself.
  }
}

ScanReadAhead::~ScanReadAhead() { Wait(); }

void ScanReadAhead::Wait() {
  if (work_->thread.joinable()) work_->thread.join();
}

namespace {

// The file work of the scan, under the scan lock: the records are read and
// looked up first (or taken from a read-ahead of the same folders that
// nobody came between), then the markers are written and deleted in the
// records' order, as far as the first failure.
Status ScanRecords(AppContext& ctx, const fs::path& dataDir, const fs::path& gameDir, ScanReadAhead* ahead) {
  // The read-ahead holds the lock while it reads: it ends before this one takes it.
  if (ahead != nullptr) ahead->Wait();
  auto lock = LockMarkerFolder();
  const fs::path activeDir = dataDir / "INF_ACTIVE";
  ScanFindings found;
  if (ahead == nullptr || !ahead->TakeFindings(dataDir, gameDir, gMarkerGeneration, found)) {
    found = ReadFindings(dataDir, gameDir);
  }
  const std::map<std::string, bool>& markers = found.markers;
  const std::vector<std::string>& records = found.records;
  const std::vector<RecordLook>& looks = found.looks;

  std::size_t count = 0, lines = 0, index = 0;
  auto fail = [&](const Error& e) -> Status {
    ctx.log.AddLogLine("ERROR: Scanning failed! Count1: " + std::to_string(count) + "   Count2: " +
                       std::to_string(lines) + "    i2: " + std::to_string(index));
    return e;
  };

  for (std::size_t i = 0; i < records.size(); ++i) {
    const RecordLook& look = looks[i];
    count = lines = index = 0;
    if (!look.read.ok()) {
      ctx.log.AddLogLine("ERROR: " + look.read.error().message);
      return fail(look.read.error());
    }
    lines = look.lines;
    if (lines == 0) continue;
    count = look.present;
    index = lines - 1;
    const std::string& markerName = records[i];
    if (count == lines) {
      if (!look.markerSame) {
        if (auto st = WriteFileAtomically(activeDir / markerName, look.bytes); !st.ok()) return fail(st.error());
      }
    } else if (markers.contains(markerName)) {
      std::error_code ec;
      fs::remove(activeDir / markerName, ec);  // a failed delete is ignored
    }
  }
  return {};
}

}  // namespace

bool ScanReadAhead::TakeFindings(const fs::path& dataDir, const fs::path& gameDir, std::uint64_t generation,
                                 ScanFindings& out) {
  Wait();
  // The scan that asks took the lock once since the reading: nobody else may have.
  const bool good = work_->read && work_->generation + 1 == generation && work_->folders.dataDir == dataDir &&
                    work_->folders.gameDir == gameDir;
  if (good) out = std::move(work_->found);
  return good;
}

std::unique_lock<std::mutex> LockMarkerFolder() {
  ++gMarkerFolderWaiters;
  std::unique_lock lock(gMarkerFolderMutex);
  --gMarkerFolderWaiters;
  ++gMarkerGeneration;
  return lock;
}

std::unique_lock<std::mutex> TryLockMarkerFolder() {
  std::unique_lock lock(gMarkerFolderMutex, std::try_to_lock);
  if (lock.owns_lock()) ++gMarkerGeneration;
  return lock;
}

int MarkerFolderWaiters() { return gMarkerFolderWaiters.load(); }

Status ScanWotDir(AppContext& ctx, CatalogueHost& host) {
  const Folders folders = ctx.state.FoldersNow();
  const std::shared_ptr<ScanReadAhead> ahead = host.TakeScanReadAhead();
  Status result = ScanRecords(ctx, folders.dataDir, folders.gameDir, ahead.get());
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
