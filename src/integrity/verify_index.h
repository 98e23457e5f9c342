// The verify index (DataDir\VerifyIndex.txt): the content digest of every
// file the last verify hashed, with the size and time stamp the file had then.
// A file whose size and time stamp are unchanged is not read again, so a
// verify after the first one reads only what changed.
//
// The index is a cache of the program's own: a missing, damaged or foreign
// file only costs hashing again. One line per file, UTF-8, LF:
//   "<size>\t<modification time in ns>\t<sha-256 hex>\t<native path>"
// after the first line "PallaxVerifyIndex 1". Written through a temporary
// file beside it and renamed over it.
//
// Not shared between threads: each verify loads its own and saves it at its end.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <unordered_map>

#include "core/result.h"

namespace pallax {

namespace fs = std::filesystem;

inline constexpr const char* kVerifyIndexName = "VerifyIndex.txt";

// A digest is not stored for a file changed this short a time before the
// verify began: a later change within the same time-stamp tick (some file
// systems count whole seconds) would keep size and time stamp and go unseen.
inline constexpr std::int64_t kRacyWindowNs = 2'000'000'000;

class VerifyIndex {
 public:
  // Reads dataDir\VerifyIndex.txt; a missing or unreadable index is empty.
  static VerifyIndex Load(const fs::path& dataDir);
  // Writes the entries used since Load, plus the old ones when keepUnused.
  Status Save(const fs::path& dataDir, bool keepUnused) const;

  // The digest of file: from the index when its size and time stamp are
  // those recorded, else read and hashed (hashed() counts these). startNs is
  // when the verify began (see kRacyWindowNs).
  Result<std::string> Digest(const fs::path& file, std::int64_t startNs);

  std::size_t hashed() const { return hashed_; }
  std::size_t size() const { return entries_.size(); }

 private:
  struct Entry {
    std::uint64_t size = 0;
    std::int64_t mtimeNs = 0;
    std::string digest;
    bool used = false;
    bool store = true;
  };
  std::unordered_map<std::string, Entry> entries_;
  std::size_t hashed_ = 0;
};

// Nanoseconds since the epoch of the file system clock, now.
std::int64_t FileClockNowNs();

}  // namespace pallax
