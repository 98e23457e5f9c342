/*
 * Runs downloads on one thread while another uses the results, both working on one job list under
 * mu_. Serve picks the first job neither started nor dropped, fetches it with the lock released
 * and marks it done; Take waits for that mark, moves the result out and erases the job. changed_
 * signals in both directions. Whoever takes a result owns its temporary files and has to place or
 * discard them.
 */
#include "catalogue/mod_fetch_ahead.h"

#include <unistd.h>

#include <system_error>
#include <utility>

#include "core/temp_file.h"
#include "remote/server.h"
#include "remote/server_files.h"

namespace pallax {

namespace {

void RemoveQuietly(const fs::path& p) {
  if (p.empty()) return;
  std::error_code ec;
  fs::remove(p, ec);
}

}  // namespace

Status PlaceHeldFile(const fs::path& held, const fs::path& target) {
  std::error_code ec;
  fs::rename(held, target, ec);
  if (ec) {
    // RemoveQuietly has an error code of its own, so ec still holds the rename's reason. After a
    // failure the held file cannot be placed again.
    RemoveQuietly(held);
    return MakeError("Cannot move " + PathText(held) + " to " + PathText(target) + ": " + ec.message());
  }
  return {};
}

void DiscardFetched(FetchedMod& fetched) {
  RemoveQuietly(fetched.archiveHeld);
  // Cleared so that a second call does nothing: a job dropped during its fetch may be discarded by
  // Serve both then and at Close.
  fetched.archiveHeld.clear();
  for (auto& picture : fetched.pictures) {
    RemoveQuietly(picture.held);
    picture.held.clear();
  }
}

// An ahead of 0 becomes 1: otherwise 0 finished >= 0 would keep Serve from starting any planned
// mod.
ModFetchAhead::ModFetchAhead(FtpConnection& conn, PictureRule rule, std::size_t ahead)
    : conn_(conn), rule_(rule), ahead_(ahead == 0 ? 1 : ahead) {}

// Takes no lock: Serve and Take must have returned.
ModFetchAhead::~ModFetchAhead() {
  for (Job& job : jobs_) DiscardFetched(job.result);
}

void ModFetchAhead::Plan(std::vector<ModPaths> plan) {
  std::lock_guard lock(mu_);
  for (auto& paths : plan) jobs_.push_back(Job{std::move(paths), false, false, false, false, {}});
}

std::size_t ModFetchAhead::FinishedNotTaken() const {
  std::size_t n = 0;
  for (const Job& job : jobs_) n += job.done && !job.dropped ? 1 : 0;
  return n;
}

void ModFetchAhead::Serve() {
  std::unique_lock lock(mu_);
  for (;;) {
    if (closed_) break;
    Job* next = nullptr;
    for (Job& job : jobs_) {
      if (!job.started && !job.dropped) {
        next = &job;
        break;
      }
    }
    // With ahead_ at 2, two finished mods not yet taken put Serve to sleep until Take removes or
    // drops one, or Close ends it.
    if (next == nullptr || (!next->urgent && FinishedNotTaken() >= ahead_)) {
      changed_.wait(lock);
      continue;
    }
    next->started = true;
    const ModPaths paths = next->paths;
    // Take can queue and drop jobs during the transfer. next stays valid: list nodes do not move,
    // and Take erases only jobs that are done.
    lock.unlock();
    FetchedMod result = Fetch(paths);
    lock.lock();
    next->result = std::move(result);
    next->done = true;
    // Dropped while it was being fetched: Take saw done still false and left the files to this
    // thread.
    if (next->dropped) DiscardFetched(next->result);
    changed_.notify_all();
  }
  for (Job& job : jobs_) DiscardFetched(job.result);
  jobs_.clear();
}

FetchedMod ModFetchAhead::Take(const ModPaths& paths) {
  std::unique_lock lock(mu_);
  auto it = jobs_.begin();
  while (it != jobs_.end() && (it->dropped || it->paths.id != paths.id)) ++it;
  if (it == jobs_.end()) {
    // Not planned: fetched before any planned mod that has not started yet.
    auto at = jobs_.begin();
    while (at != jobs_.end() && (at->started || at->dropped)) ++at;
    it = jobs_.insert(at, Job{paths, false, false, false, false, {}});
    it->urgent = true;
  }
  // The caller went past the planned fetches before this one.
  for (auto before = jobs_.begin(); before != it; ++before) {
    if (before->dropped) continue;
    before->dropped = true;
    if (before->done) DiscardFetched(before->result);
  }
  changed_.notify_all();
  // Needs Serve running on another thread: only it sets done.
  changed_.wait(lock, [&] { return it->done; });
  FetchedMod result = std::move(it->result);
  jobs_.erase(it);
  // Dropped jobs that are done hold nothing any more.
  std::erase_if(jobs_, [](const Job& job) { return job.dropped && job.done; });
  // Erasing lowered the count of finished mods, so Serve may start the next.
  changed_.notify_all();
  return result;
}

void ModFetchAhead::Close() {
  {
    std::lock_guard lock(mu_);
    closed_ = true;
  }
  changed_.notify_all();
}

FetchedMod ModFetchAhead::Fetch(const ModPaths& paths) {
  auto hold = conn_.Lock();
  auto fetchHeld = [&](const std::string& remote, const fs::path& target, fs::path& held) -> Status {
    std::error_code ec;
    fs::create_directories(target.parent_path(), ec);
    auto temp = CreateTempBeside(target);
    if (!temp.ok()) return temp.error();
    // Straight into the held file: a download renamed over it would make
    // the file system write the whole file out at once (it does so when a
    // rename replaces a file that is still being written back).
    const fs::path path = temp->path;
    if (Status s = DownloadFileInto(conn_, remote, std::move(temp).value()); !s.ok()) return s;
    // Set only after a full transfer; an empty held means there is no file to place.
    held = path;
    return {};
  };

  FetchedMod m;
  m.id = paths.id;
  m.archive = fetchHeld(ModArchiveName(paths.id), paths.zip, m.archiveHeld);
  // Whether the picture is on the server (a failed question counts as no).
  auto picture = [&](int index) -> bool {
    FetchedPicture p;
    p.index = index;
    const std::string remote = ModPictureName(paths.id, index);
    Result<bool> present = ServerFilePresent(conn_, remote);
    if (!present.ok()) {
      p.outcome = FetchedPicture::Outcome::kSizeFailed;
      p.error = present.error().message;
    } else if (present.value()) {
      Status s = fetchHeld(remote, paths.pictures[index], p.held);
      p.outcome = s.ok() ? FetchedPicture::Outcome::kFetched : FetchedPicture::Outcome::kFetchFailed;
      if (!s.ok()) p.error = s.error().message;
    }
    m.pictures.push_back(std::move(p));
    // True even when the transfer failed: under kSecondGatesThird it counts that the server has
    // picture 1, so picture 2 is still asked for.
    return present.ok() && present.value();
  };
  if (rule_ == PictureRule::kSecondGatesThird) {
    picture(0);
    if (picture(1)) picture(2);
  } else {
    for (int i = 0; i < 3; ++i) picture(i);
  }
  return m;
}

}  // namespace pallax
