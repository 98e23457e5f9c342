// Fetching mods ahead of the step that uses them.
//
// The thread that holds the connection (Serve) downloads each planned mod's
// archive and preview pictures, in plan order, into temporary files beside
// their places in the mirror (names that IsTemporaryFileName knows, so a run
// that is cut off leaves nothing the next start keeps), at most `ahead`
// finished mods in front of the thread that uses them (Take). That thread
// takes the mods in its own order and moves the files into place when its
// step comes: the mirror, the log and the windows change in its order, only
// the transfers run earlier, while it unpacks the mod before. One thread per
// stage: one transfer and one unpack at a time.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <list>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "catalogue/mirror.h"
#include "core/result.h"
#include "remote/ftp_connection.h"

namespace pallax {

// Which preview pictures a fetch looks for.
enum class PictureRule {
  kSecondGatesThird,  // <id>-0; <id>-1, and <id>-2 only when <id>-1 is on the server
  kEach,              // <id>-0, <id>-1 and <id>-2, each on its own
};

struct FetchedPicture {
  enum class Outcome {
    kNotOnServer,  // its size is 0 or the server does not have it
    kSizeFailed,   // asking for its size failed (error says why)
    kFetched,      // held in `held`
    kFetchFailed,  // the transfer failed (error says why)
  };
  int index = 0;
  Outcome outcome = Outcome::kNotOnServer;
  std::string error;
  std::filesystem::path held;
};

struct FetchedMod {
  std::string id;
  Status archive;                        // the archive's transfer
  std::filesystem::path archiveHeld;     // its temporary file when the transfer succeeded
  std::vector<FetchedPicture> pictures;  // in the order they were asked for
};

// Moves a held file to its place in the mirror, replacing what is there.
Status PlaceHeldFile(const std::filesystem::path& held, const std::filesystem::path& target);
// Deletes the temporary files a fetch still holds.
void DiscardFetched(FetchedMod& fetched);

class ModFetchAhead {
 public:
  ModFetchAhead(FtpConnection& conn, PictureRule rule, std::size_t ahead = 2);
  ~ModFetchAhead();
  ModFetchAhead(const ModFetchAhead&) = delete;
  ModFetchAhead& operator=(const ModFetchAhead&) = delete;

  // The mods to fetch, in the order they will be taken.
  void Plan(std::vector<ModPaths> plan);
  // Fetches on the calling thread, which holds the connection throughout,
  // until Close(); then deletes whatever was fetched and not taken.
  void Serve();

  // From the thread that uses the mods: the first planned fetch of paths.id
  // that was not taken yet; planned fetches before it are dropped (the caller
  // went past them). A mod that is not planned is fetched next, before any
  // further planned one. Waits until the fetch is done.
  FetchedMod Take(const ModPaths& paths);
  // No more Take: Serve returns after its current transfer.
  void Close();

 private:
  struct Job {
    ModPaths paths;
    bool urgent = false;   // the caller waits for it: fetched next, whatever is ahead
    bool started = false;  // Serve took it
    bool done = false;     // result holds the fetch
    bool dropped = false;  // the caller went past it: its files go
    FetchedMod result;
  };
  FetchedMod Fetch(const ModPaths& paths);
  std::size_t FinishedNotTaken() const;

  FtpConnection& conn_;
  PictureRule rule_;
  std::size_t ahead_;
  std::mutex mu_;
  std::condition_variable changed_;
  std::list<Job> jobs_;  // plan order; an urgent job goes before those not started
  bool closed_ = false;
};

}  // namespace pallax
