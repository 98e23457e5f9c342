#include "catalogue/deferred_removal.h"

#include <string>
#include <system_error>
#include <utility>

#include "catalogue/archive_unpack.h"
#include "core/folder_names.h"
#include "core/paths.h"
#include "core/temp_file.h"

namespace pallax {

namespace fs = std::filesystem;

DeferredRemoval::DeferredRemoval(fs::path dataDir) : dataDir_(std::move(dataDir)) {}

DeferredRemoval::~DeferredRemoval() { Finish(); }

Status DeferredRemoval::MakeBin() {
  std::error_code ec;
  for (int attempt = 0; attempt < 16; ++attempt) {
    fs::path bin = dataDir_ / (kStagingPrefix + RandomHex());
    RememberTemporaryPath(bin);
    if (fs::create_directory(bin, ec)) {
      bin_ = std::move(bin);
      return {};
    }
    if (ec) break;  // a name that is taken is no error: another one is tried
  }
  return MakeError("Cannot create a folder in " + PathText(dataDir_) + (ec ? ": " + ec.message() : std::string()));
}

Status DeferredRemoval::MoveAway(const fs::path& path) {
  std::error_code ec;
  if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) return {};
  std::lock_guard lock(mu_);
  if (bin_.empty()) {
    if (Status s = MakeBin(); !s.ok()) return s;
    queue_.push_back(bin_);  // the bin itself goes last, with whatever is still in it
    if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
  }
  const fs::path aside = bin_ / std::to_string(moved_++);
  fs::rename(path, aside, ec);
  if (ec) return MakeError("Cannot move " + PathText(path) + ": " + ec.message());
  // Before the bin: the thread takes the newest entries first and the bin last.
  queue_.insert(queue_.end() - 1, aside);
  changed_.notify_all();
  return {};
}

void DeferredRemoval::Take(fs::path folder) {
  std::lock_guard lock(mu_);
  if (bin_.empty()) {
    queue_.push_back(std::move(folder));
  } else {
    queue_.insert(queue_.end() - 1, std::move(folder));
  }
  if (!worker_.joinable()) worker_ = std::thread([this] { Work(); });
  changed_.notify_all();
}

void DeferredRemoval::Work() {
  std::unique_lock lock(mu_);
  for (;;) {
    // The bin stays until the end: MoveAway keeps putting names into it.
    const bool onlyBin = !bin_.empty() && queue_.size() == 1;
    if (queue_.empty() || (onlyBin && !finishing_)) {
      if (finishing_) return;
      changed_.wait(lock);
      continue;
    }
    fs::path next = std::move(queue_.front());
    queue_.pop_front();
    if (next == bin_) bin_.clear();
    lock.unlock();
    std::error_code ignored;
    RemoveTree(next, ignored);
    lock.lock();
    changed_.notify_all();
  }
}

void DeferredRemoval::Finish() {
  std::unique_lock lock(mu_);
  if (!worker_.joinable()) return;
  finishing_ = true;
  changed_.notify_all();
  lock.unlock();
  worker_.join();
  lock.lock();
  worker_ = std::thread();
  finishing_ = false;
  moved_ = 0;
}

}  // namespace pallax
