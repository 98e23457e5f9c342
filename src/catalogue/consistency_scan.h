// The consistency scan (thread scanwotdir): re-derives from the game folder
// which mods are installed.
//
// For every file list record INF_FILES\*.inf: when every listed file exists in
// the game folder the record is copied to INF_ACTIVE as the installed marker;
// when one is missing the marker is deleted; a record without lines leaves the
// marker as it is. Then, on the user-interface thread, the category view is
// refreshed, UpToDateText cleared and a pending language applied.
//
// Only one scan works on the marker folder at a time: a scan started while
// another one runs waits until the other has finished its file work.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>

#include "catalogue/catalogue_host.h"
#include "core/result.h"
#include "session/app_context.h"

namespace pallax {

struct ScanFindings;

// The reading half of a scan (the records read, their files looked up in the
// game folder, the markers compared), begun early on a thread of its own for
// a scan that comes shortly after: the start-up begins it before it talks to
// the server, and its scan takes the findings from the host
// (TakeScanReadAhead). Nothing may change the records, the markers or the
// game folder in between but through the marker folder lock: the scan uses
// the findings only when they are of the same folders and nobody else took
// that lock since; otherwise it reads anew. Writes nothing.
class ScanReadAhead {
 public:
  explicit ScanReadAhead(Folders folders);
  ~ScanReadAhead();  // waits for the reading to end
  ScanReadAhead(const ScanReadAhead&) = delete;
  ScanReadAhead& operator=(const ScanReadAhead&) = delete;

  // Waits until the reading has ended.
  void Wait();
  // Moves the findings into out when they can stand for a scan of these
  // folders now (generation: the marker folder lock's count, read under the
  // lock); false when the scan must read for itself.
  bool TakeFindings(const fs::path& dataDir, const fs::path& gameDir, std::uint64_t generation, ScanFindings& out);

 private:
  struct Work;
  std::unique_ptr<Work> work_;
};

// Runs the scan on the calling thread. Fails (after logging "ERROR: Scanning
// failed! ...") when a record cannot be read or a marker cannot be written;
// the closing calls run in every case.
Status ScanWotDir(AppContext& ctx, CatalogueHost& host);

// Runs ScanWotDir on a new thread.
std::thread StartScanWotDir(AppContext& ctx, CatalogueHost& host);

// The lock a scan holds while it works on the marker folder. Other writers of
// installed markers take it too.
std::unique_lock<std::mutex> LockMarkerFolder();
// The same without waiting: owns nothing while a scan works.
std::unique_lock<std::mutex> TryLockMarkerFolder();
// How many threads are waiting in LockMarkerFolder right now.
int MarkerFolderWaiters();

}  // namespace pallax
