// Deletions that need not hold up the pass that makes them.
//
// Freeing a file's or a folder's blocks can take far longer than writing a
// new one (file systems that pass every freed range on to the disk wait for
// it). A pass that replaces many things in DataDir moves what it replaces
// out of the way at once, a rename into a folder of this object's own, and a
// thread of this object deletes it meanwhile. Finish waits for the deletions;
// a program stopped before that leaves a staging folder, which the next
// start removes (RemoveUnpackLeftovers).
#pragma once

#include <condition_variable>
#include <deque>
#include <filesystem>
#include <mutex>
#include <thread>

#include "core/result.h"

namespace pallax {

class DeferredRemoval {
 public:
  explicit DeferredRemoval(std::filesystem::path dataDir);
  ~DeferredRemoval();  // Finish()
  DeferredRemoval(const DeferredRemoval&) = delete;
  DeferredRemoval& operator=(const DeferredRemoval&) = delete;

  // Moves path (a file, a link or a folder below DataDir, not followed) out
  // of its place now and deletes it later. Nothing there is no error. An
  // error says it is still in its place: the caller deletes it itself.
  Status MoveAway(const std::filesystem::path& path);
  // Deletes later a folder that is already out of everybody's way: a staging
  // folder in DataDir that nothing else uses any more.
  void Take(std::filesystem::path folder);
  // Waits until everything moved away or taken is deleted.
  void Finish();

 private:
  Status MakeBin();
  void Work();

  std::filesystem::path dataDir_;
  std::filesystem::path bin_;  // empty until the first MoveAway
  unsigned long moved_ = 0;    // names in bin_
  std::mutex mu_;
  std::condition_variable changed_;
  std::deque<std::filesystem::path> queue_;
  bool finishing_ = false;
  std::thread worker_;
};

}  // namespace pallax
