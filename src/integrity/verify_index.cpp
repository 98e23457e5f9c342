/*
 * Keeps SHA-256 digests between verify runs so that unchanged files need no second reading. Load
 * fills entries_ from the text file, Digest answers from that map or hashes the file and replaces
 * its entry, and Save writes the map back. The flags of an entry join the three: Digest sets used
 * and store, and Save picks its lines by them. The start time passed to Digest has to come from
 * FileClockNowNs, because it is compared with time stamps of that same clock.
 */
#include "integrity/verify_index.h"

#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>
#include <vector>

#include "core/paths.h"
#include "core/sha256.h"
#include "core/temp_file.h"

namespace pallax {

namespace {

constexpr const char* kHeader = "PallaxVerifyIndex 1";
// Far above 20,000 files; a larger file is not ours and is ignored.
constexpr std::uintmax_t kMaxIndexBytes = 64ULL << 20;

std::int64_t TimeNs(fs::file_time_type t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

template <class T>
bool ParseNumber(std::string_view text, T& out) {
  // from_chars skips no blanks and takes a minus sign only for the signed time stamp. The end
  // check refuses trailing characters: "12x" fails although 12 was parsed.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  return ec == std::errc() && end == text.data() + text.size();
}

bool IsHexDigest(std::string_view text) {
  if (text.size() != 64) return false;
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

std::int64_t FileClockNowNs() { return TimeNs(fs::file_time_type::clock::now()); }

VerifyIndex VerifyIndex::Load(const fs::path& dataDir) {
  VerifyIndex index;
  const fs::path file = dataDir / kVerifyIndexName;
  std::error_code ec;
  const auto bytes = fs::file_size(file, ec);
  if (ec || bytes > kMaxIndexBytes) return index;
  std::ifstream in(file, std::ios::binary);
  std::string line;
  if (!std::getline(in, line) || line != kHeader) return index;
  while (std::getline(in, line)) {
    // size, time, digest, path; the path may hold anything but a line end.
    std::string_view rest(line);
    std::string_view parts[3];
    bool ok = true;
    for (auto& part : parts) {
      const auto tab = rest.find('\t');
      if (tab == std::string_view::npos) {
        ok = false;
        break;
      }
      part = rest.substr(0, tab);
      // Cutting at the first three tabs leaves the remainder as the path, so a path with tabs of
      // its own comes back whole.
      rest.remove_prefix(tab + 1);
    }
    Entry entry;
    if (!ok || rest.empty() || !ParseNumber(parts[0], entry.size) || !ParseNumber(parts[1], entry.mtimeNs) ||
        !IsHexDigest(parts[2])) {
      continue;
    }
    entry.digest = std::string(parts[2]);
    // A path listed twice keeps its last line. A loaded entry starts with used false, so Save
    // drops it unless Digest asks for it or keepUnused is set.
    index.entries_[std::string(rest)] = std::move(entry);
  }
  return index;
}

Status VerifyIndex::Save(const fs::path& dataDir, bool keepUnused) const {
  std::string text = std::string(kHeader) + "\n";
  for (const auto& [path, entry] : entries_) {
    if (!entry.store || (!entry.used && !keepUnused)) continue;
    text += std::to_string(entry.size) + '\t' + std::to_string(entry.mtimeNs) + '\t' + entry.digest + '\t' + path +
            '\n';
  }
  const fs::path target = dataDir / kVerifyIndexName;
  Result<TempFile> temp = CreateTempBeside(target);
  if (!temp.ok()) return MakeError("Cannot write " + PathText(target) + ": " + temp.error().message);
  const char* data = text.data();
  std::size_t left = text.size();
  int err = 0;
  while (left > 0) {
    const ssize_t put = ::write(temp->fd, data, left);
    if (put < 0 && errno == EINTR) continue;
    if (put <= 0) {
      err = put < 0 ? errno : EIO;
      break;
    }
    data += put;
    left -= static_cast<std::size_t>(put);
  }
  // close can report a write error late; an earlier error is kept, as it names the first cause.
  if (::close(temp->fd) != 0 && err == 0) err = errno;
  std::error_code ec;
  // The old index stays in place unless the new text was written completely.
  if (err == 0) fs::rename(temp->path, target, ec);
  if (err != 0 || ec) {
    std::error_code ignored;
    fs::remove(temp->path, ignored);
    return MakeError("Cannot write " + PathText(target) + ": " + (err ? std::strerror(err) : ec.message()));
  }
  return {};
}

Result<std::string> VerifyIndex::Digest(const fs::path& file, std::int64_t startNs) {
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(file, ec);
  if (ec) return MakeError("Cannot read " + PathText(file) + ": " + ec.message());
  // Taken before hashing, so a change made during the read leaves a newer stamp than the recorded
  // one and the next verify hashes again.
  const std::int64_t mtime = TimeNs(fs::last_write_time(file, ec));
  if (ec) return MakeError("Cannot read " + PathText(file) + ": " + ec.message());
  const std::string key = file.string();
  auto it = entries_.find(key);
  if (it != entries_.end() && it->second.size == size && it->second.mtimeNs == mtime && it->second.store) {
    it->second.used = true;
    return it->second.digest;
  }
  Result<std::string> digest = Sha256OfFile(file);
  if (!digest.ok()) return digest;
  ++hashed_;
  Entry& entry = entries_[key];
  entry.size = size;
  entry.mtimeNs = mtime;
  entry.digest = digest.value();
  entry.used = true;
  // With startNs at 10 s, a stamp of 7.9 s is stored and one of 8 s is not; the latter is also
  // hashed again if asked for twice.
  entry.store = mtime < startNs - kRacyWindowNs;
  return digest;
}

}  // namespace pallax
