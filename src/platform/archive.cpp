/*
 * Reads, extracts and writes zip archives through libzip. Extraction runs in two stages: a plan
 * that checks every entry and joins every target without touching the disk, then the writing,
 * which records its files and folders so that a failure can be undone. Reading an index goes
 * through the central directory twice, once by libzip and once by a parser of its own that yields
 * the names byte for byte; the two results are paired by position. Creating an archive only queues
 * entries, and the output appears when the archive is closed.
 */
#include "platform/archive.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <set>
#include <system_error>

#include "core/line_list.h"
#include "core/paths.h"
#include "core/temp_file.h"

namespace pallax::platform {

namespace {

// zip_discard closes without writing changes, so an error return while an archive is being built
// drops the queued entries instead of writing a partial archive.
struct ZipCloser {
  void operator()(zip_t* za) const {
    if (za != nullptr) zip_discard(za);
  }
};
using ZipPtr = std::unique_ptr<zip_t, ZipCloser>;

// The result of zip_fclose is lost here, which suits early error returns; the successful path in
// DecompressTo closes by hand to see it.
struct ZipFileCloser {
  void operator()(zip_file_t* zf) const {
    if (zf != nullptr) zip_fclose(zf);
  }
};
using ZipFilePtr = std::unique_ptr<zip_file_t, ZipFileCloser>;

// The text belongs to the error object, so it is copied into a string before zip_error_fini
// releases it.
std::string ZipOpenErrorText(int code) {
  zip_error_t error;
  zip_error_init_with_code(&error, code);
  std::string text = zip_error_strerror(&error);
  zip_error_fini(&error);
  return text;
}

Result<ZipPtr> OpenForReading(const fs::path& zip_path) {
  // libzip takes an empty file for an empty archive; here it is a failed download.
  std::error_code ec;
  const auto size = fs::file_size(zip_path, ec);
  // 22 bytes is the end record alone, the smallest possible zip file. When the size cannot be
  // read, the check is skipped and zip_open reports the reason.
  if (!ec && size < 22) return MakeError("Cannot open archive " + zip_path.string() + ": not a zip archive");
  int code = 0;
  zip_t* za = zip_open(zip_path.c_str(), ZIP_RDONLY, &code);
  if (za == nullptr) return MakeError("Cannot open archive " + zip_path.string() + ": " + ZipOpenErrorText(code));
  return ZipPtr(za);
}

// One entry as it will be written.
struct PlannedEntry {
  zip_uint64_t index = 0;
  std::string name;
  fs::path target;
  bool is_folder = false;
  // Meaningful only when size_known is set; DecompressTo enforces it as an upper limit.
  zip_uint64_t size = 0;  // declared; more is damage
  bool size_known = false;
};

// Reads `length` bytes at `offset` of an archive; false when they are not there.
using RangeReader = std::function<bool(std::uint64_t offset, std::size_t length, std::string& out)>;

// Decodes a little-endian number by starting at its highest byte: 50 4b 05 06 gives 0x06054b50.
// There is no bounds check, so callers must make sure that at + bytes lies within b.
std::uint64_t Little(const std::string& b, std::size_t at, int bytes) {
  std::uint64_t v = 0;
  for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

// The entry names exactly as the central directory stores them. libzip turns
// a NUL inside a name into a blank, which would hide a name that Windows
// tools cut short; so the names are read here once more. An archive whose
// central directory is not where its end record says is refused.
Result<std::vector<std::string>> StoredNames(std::uint64_t size, const RangeReader& read) {
  const Error bad = MakeError("Cannot read the archive's central directory");
  constexpr std::size_t kEndRecord = 22;
  // The end record may be followed by a comment of up to 65535 bytes, so it must start within the
  // last 65557 bytes; a smaller archive is read whole.
  const std::size_t tailSize = static_cast<std::size_t>(std::min<std::uint64_t>(size, kEndRecord + 65535));
  std::string tail;
  if (tailSize < kEndRecord || !read(size - tailSize, tailSize, tail)) return bad;
  std::size_t end = std::string::npos;
  // Searches backwards from the last position where 22 bytes still fit. The decrement happens in
  // the condition, so a tail of exactly 22 bytes is tested once, at position 0.
  for (std::size_t i = tail.size() - kEndRecord + 1; i-- > 0;) {
    // The signature could also occur by chance inside the comment, so the comment length must also
    // lead exactly to the end of the file.
    if (Little(tail, i, 4) == 0x06054b50 && i + kEndRecord + Little(tail, i + 20, 2) == tail.size()) {
      end = i;
      break;
    }
  }
  if (end == std::string::npos) return bad;
  std::uint64_t count = Little(tail, end + 10, 2);
  std::uint64_t dirSize = Little(tail, end + 12, 4);
  std::uint64_t dirOffset = Little(tail, end + 16, 4);
  // A field filled with ones means that the value did not fit and stands in the Zip64 record; one
  // such field is enough to take all three values from there.
  if (count == 0xffff || dirSize == 0xffffffff || dirOffset == 0xffffffff) {
    // Zip64: the locator right before the end record points at the real values.
    const std::uint64_t endAt = size - tailSize + end;
    std::string locator, record;
    // endAt turns the position in the tail into one in the file: with 100000 bytes the tail starts
    // at 34443, and an end record at tail position 65535 lies at 99978. The locator is the 20
    // bytes before it and holds the record's file offset.
    if (endAt < 20 || !read(endAt - 20, 20, locator) || Little(locator, 0, 4) != 0x07064b50) return bad;
    if (!read(Little(locator, 8, 8), 56, record) || Little(record, 0, 4) != 0x06064b50) return bad;
    count = Little(record, 32, 8);
    dirSize = Little(record, 40, 8);
    dirOffset = Little(record, 48, 8);
  }
  constexpr std::uint64_t kMaxDirectoryBytes = 256ULL << 20;  // far above 200,000 entries of long names
  // The order matters: dirOffset is compared first so that size - dirOffset cannot wrap. An entry
  // takes at least 46 bytes, so a directory of 460 bytes can hold at most 10; this keeps a false
  // count from driving the reserve below.
  if (dirOffset > size || dirSize > size - dirOffset || dirSize > kMaxDirectoryBytes || count > dirSize / 46) {
    return bad;
  }
  std::string dir;
  if (!read(dirOffset, static_cast<std::size_t>(dirSize), dir)) return bad;
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  std::size_t at = 0;
  for (std::uint64_t i = 0; i < count; ++i) {
    // at never passes dir.size(), because each step is checked before it is taken, so the
    // subtraction cannot wrap. Little needs the 46 bytes to be there.
    if (dir.size() - at < 46 || Little(dir, at, 4) != 0x02014b50) return bad;
    const std::size_t nameLength = static_cast<std::size_t>(Little(dir, at + 28, 2));
    // The name is followed by the extra field and the entry comment; all three lengths are needed
    // to find the next entry.
    const std::size_t rest = nameLength + static_cast<std::size_t>(Little(dir, at + 30, 2) + Little(dir, at + 32, 2));
    if (dir.size() - at - 46 < rest) return bad;
    names.push_back(dir.substr(at + 46, nameLength));
    at += 46 + rest;
  }
  return names;
}

// Combines libzip's view of each entry with the stored name at the same index. It only reports
// links, encryption and unsupported methods; refusing them is left to the caller.
Result<std::vector<ArchiveEntryInfo>> IndexOf(zip_t* za, const std::vector<std::string>& stored) {
  const zip_int64_t count = zip_get_num_entries(za, 0);
  if (count < 0) return MakeError("Cannot read the archive's entries");
  // Unequal counts would pair names with the wrong entries or read past the end of stored.
  if (static_cast<std::uint64_t>(count) != stored.size()) return MakeError("Cannot read the archive's central directory");
  std::vector<ArchiveEntryInfo> entries;
  entries.reserve(static_cast<std::size_t>(count));
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    ArchiveEntryInfo e;
    const char* guessed = zip_get_name(za, i, ZIP_FL_ENC_GUESS);
    const char* raw = zip_get_name(za, i, ZIP_FL_ENC_RAW);
    if (guessed == nullptr || raw == nullptr) {
      return MakeError(std::string("Cannot read an entry name: ") + zip_strerror(za));
    }
    e.name = guessed;
    e.rawName = stored[i];
    // Both separators mark a folder. The empty test comes first because back() on an empty string
    // is undefined.
    e.isFolder = !e.name.empty() && (e.name.back() == '/' || e.name.back() == '\\');
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // The upper 16 bits hold a Unix mode only when the entry was made on Unix. A link with mode
    // 0120777 has attributes 0xA1FF0000; shifted and masked this gives 0xA000, which is S_IFLNK.
    e.isLink = zip_file_get_external_attributes(za, i, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX &&
               ((attributes >> 16) & S_IFMT) == S_IFLNK;
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, i, 0, &st) != 0) {
      return MakeError("Cannot read archive entry \"" + e.name + "\": " + zip_strerror(za));
    }
    // A zip_stat field counts only when its bit in valid is set. Without a known method the entry
    // passes as supported, and without a size the field keeps its default.
    e.encrypted = (st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE;
    e.compressionSupported = !(st.valid & ZIP_STAT_COMP_METHOD) || zip_compression_method_supported(st.comp_method, 0);
    if (st.valid & ZIP_STAT_SIZE) e.size = st.size;
    if (st.valid & ZIP_STAT_COMP_SIZE) e.compressedSize = st.comp_size;
    entries.push_back(std::move(e));
  }
  return entries;
}

// write may take fewer bytes than asked: if 4096 of 65536 are accepted, the loop goes on with the
// remaining 61440. An interrupted call is repeated; on any other failure errno is left for the
// caller's message.
bool WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<std::size_t>(n);
  }
  return true;
}

// Checks every entry and builds the list of what the extraction writes.
Result<std::vector<PlannedEntry>> PlanExtraction(zip_t* za, const fs::path& folder, bool newFolder) {
  const zip_int64_t count = zip_get_num_entries(za, 0);
  if (count < 0) return MakeError("Cannot read the archive's entries");
  std::vector<PlannedEntry> plan;
  // Every target is joined before anything is written: one joiner serves all.
  PathJoiner destination(folder, PathJoiner::Spelling::kExact);
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    const char* raw = zip_get_name(za, i, ZIP_FL_ENC_GUESS);
    if (raw == nullptr) return MakeError(std::string("Cannot read an entry name: ") + zip_strerror(za));
    PlannedEntry entry;
    entry.index = i;
    entry.name = raw;
    if (entry.name.empty()) return MakeError("Refused archive entry with an empty name");
    // The guessed encoding turns control bytes into symbols (CP437), so they are
    // looked for in the name as stored.
    const char* stored = zip_get_name(za, i, ZIP_FL_ENC_RAW);
    if (stored == nullptr) return MakeError(std::string("Cannot read an entry name: ") + zip_strerror(za));
    if (std::any_of(stored, stored + std::strlen(stored),
                    [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
      return MakeError("Refused archive entry \"" + entry.name + "\": control character in the name");
    }
    entry.is_folder = entry.name.back() == '/' || entry.name.back() == '\\';

    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    // The same test as in IndexOf, but here a link ends the whole extraction.
    if (zip_file_get_external_attributes(za, i, 0, &opsys, &attributes) == 0 && opsys == ZIP_OPSYS_UNIX &&
        ((attributes >> 16) & S_IFMT) == S_IFLNK) {
      return MakeError("Refused archive entry \"" + entry.name + "\": a symbolic link");
    }
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za, i, 0, &st) != 0) {
      return MakeError("Cannot read archive entry \"" + entry.name + "\": " + zip_strerror(za));
    }
    entry.size_known = (st.valid & ZIP_STAT_SIZE) != 0;
    entry.size = st.size;
    // The content of a folder entry is never read, so its encryption and compression do not
    // matter.
    if (!entry.is_folder) {
      if ((st.valid & ZIP_STAT_ENCRYPTION_METHOD) && st.encryption_method != ZIP_EM_NONE) {
        return MakeError("Cannot extract archive entry \"" + entry.name + "\": encrypted");
      }
      if ((st.valid & ZIP_STAT_COMP_METHOD) && !zip_compression_method_supported(st.comp_method, 0)) {
        return MakeError("Cannot extract archive entry \"" + entry.name + "\": unsupported compression");
      }
    }

    auto target = destination.Join(entry.name);
    if (!target.ok()) {
      // A folder entry that names nothing ("./") has nothing to create.
      if (entry.is_folder && target.error().code == kPathEmpty) continue;
      return MakeError("Refused archive entry \"" + entry.name + "\": " + target.error().message);
    }
    entry.target = std::move(target).value();
    plan.push_back(std::move(entry));
  }

  // Files and folders must not collide, neither among the entries nor with
  // what is already on disk.
  std::set<fs::path> files;
  // Holds the folder entries and also every parent that a target implies.
  std::set<fs::path> folders;
  for (const auto& entry : plan) {
    (entry.is_folder ? folders : files).insert(entry.target);
    // For "a/b/c.txt" this adds a/b and a, then stops at the destination. has_relative_path ends
    // the climb at the root, whose parent is the root itself and would otherwise loop forever.
    for (fs::path p = entry.target.parent_path(); p != folder && p.has_relative_path(); p = p.parent_path()) {
      folders.insert(p);
    }
  }
  std::error_code ec;
  for (const auto& f : files) {
    // Catches, for example, a file entry "a" next to "a/b", where "a" would have to be both.
    if (folders.count(f) != 0) return MakeError("Archive entry " + f.string() + " is both a file and a folder");
    if (!newFolder && fs::is_directory(f, ec)) return MakeError("Cannot replace folder " + f.string() + " by a file");
  }
  if (newFolder) return plan;  // an empty folder holds nothing in the way
  for (const auto& d : folders) {
    // fs::status follows links, so a link to a folder counts as a folder and is not in the way.
    const auto status = fs::status(d, ec);
    if (fs::exists(status) && !fs::is_directory(status)) {
      return MakeError("Cannot create folder " + d.string() + ": a file is in the way");
    }
  }
  return plan;
}

// Removes what a failed extraction left: its temporary files and the folders
// it created (deepest first, only while empty).
void Undo(const std::vector<fs::path>& temps, const std::vector<fs::path>& created_folders) {
  // Errors are ignored, as the caller already has one to report. Parents were recorded before
  // their children, so the reverse order empties a folder before its own removal is tried.
  std::error_code ec;
  for (const auto& t : temps) fs::remove(t, ec);
  for (auto it = created_folders.rbegin(); it != created_folders.rend(); ++it) fs::remove(*it, ec);
}

// Climbs to the nearest existing folder and creates downwards from there. created receives only
// folders this call really made, so Undo leaves those that were there before.
Status CreateFolderTree(const fs::path& folder, std::vector<fs::path>& created) {
  if (folder.empty()) return Status::Ok();
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return Status::Ok();
  if (folder.has_relative_path() && folder.parent_path() != folder) {
    Status parent = CreateFolderTree(folder.parent_path(), created);
    if (!parent.ok()) return parent;
  }
  if (fs::create_directory(folder, ec)) created.push_back(folder);
  std::error_code check;
  // Success is judged by whether the folder exists now, so one that appeared in the meantime is
  // accepted. The separate error code keeps the reason of the failed creation for the message.
  if (!fs::is_directory(folder, check)) {
    return MakeError("Cannot create folder " + folder.string() + (ec ? ": " + ec.message() : std::string()));
  }
  return Status::Ok();
}

// Copies one entry to fd in pieces of 64 KiB. The caller keeps fd and closes it, also after an
// error.
Status DecompressTo(zip_t* za, const PlannedEntry& entry, int fd) {
  ZipFilePtr zf(zip_fopen_index(za, entry.index, 0));
  if (!zf) return MakeError("Cannot read archive entry \"" + entry.name + "\": " + zip_strerror(za));
  std::vector<char> buffer(64 * 1024);
  zip_uint64_t total = 0;
  for (;;) {
    const zip_int64_t n = zip_fread(zf.get(), buffer.data(), buffer.size());
    if (n < 0) {
      return MakeError("Cannot read archive entry \"" + entry.name + "\": " + zip_file_strerror(zf.get()));
    }
    if (n == 0) break;
    total += static_cast<zip_uint64_t>(n);
    // Tested before the piece is written, so the output never grows beyond the declared size.
    if (entry.size_known && total > entry.size) {
      return MakeError("Archive entry \"" + entry.name + "\" is damaged: longer than its declared " +
                       std::to_string(entry.size) + " bytes");
    }
    if (!WriteAll(fd, buffer.data(), static_cast<std::size_t>(n))) {
      return MakeError("Cannot write " + entry.target.string() + ": " + std::strerror(errno));
    }
  }
  // Closed by hand because the deleter would drop the error code; release() prevents a second
  // close.
  const int close_error = zip_fclose(zf.release());
  if (close_error != 0) {
    return MakeError("Cannot read archive entry \"" + entry.name + "\": " + ZipOpenErrorText(close_error));
  }
  return Status::Ok();
}

}  // namespace

// Makes folder and the missing folders between it and top, which exists and
// is new; made holds what this extraction made there already.
Status CreateInNewFolder(const fs::path& folder, const fs::path& top, std::set<fs::path>& made,
                         std::vector<fs::path>& created) {
  // made spares repeated work: after "a/b/c.txt", another file in a/b returns here at once.
  if (folder == top || made.count(folder) != 0) return Status::Ok();
  if (!folder.has_relative_path() || folder.parent_path() == folder) {
    return MakeError("Cannot create folder " + folder.string());
  }
  if (Status parent = CreateInNewFolder(folder.parent_path(), top, made, created); !parent.ok()) return parent;
  // Unlike CreateFolderTree, a folder that already exists is an error, since everything present in
  // the new folder must come from this call.
  if (::mkdir(folder.c_str(), 0777) != 0) {
    return MakeError("Cannot create folder " + folder.string() + ": " + std::strerror(errno));
  }
  made.insert(folder);
  created.push_back(folder);
  return Status::Ok();
}

Status ExtractArchive(const fs::path& zip_path, const fs::path& destination, ExtractInto into) {
  // "/x/mods/" and "/x/mods" differ as paths, so trailing separators are dropped; the comparisons
  // with the destination in PlanExtraction and CreateInNewFolder would otherwise never match.
  fs::path folder = destination;
  while (folder.filename().empty() && folder.has_relative_path()) folder = folder.parent_path();

  auto opened = OpenForReading(zip_path);
  if (!opened.ok()) return opened.error();
  // Borrowed from opened, which must live until the last entry is read.
  zip_t* za = opened.value().get();

  const bool newFolder = into == ExtractInto::kNewFolder;
  auto plan = PlanExtraction(za, folder, newFolder);
  if (!plan.ok()) return plan.error();

  std::vector<fs::path> created_folders;
  std::vector<fs::path> temps;
  std::vector<std::pair<fs::path, fs::path>> renames;  // temp -> target

  if (newFolder) {
    std::set<fs::path> made;
    Status status = Status::Ok();
    for (const auto& entry : plan.value()) {
      status = CreateInNewFolder(entry.is_folder ? entry.target : entry.target.parent_path(), folder, made,
                                 created_folders);
      if (!status.ok()) break;
      if (entry.is_folder) continue;
      // A second entry of the same name replaces the first, as it would in any folder.
      const int fd = ::open(entry.target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0666);
      if (fd < 0) {
        status = MakeError("Cannot write " + entry.target.string() + ": " + std::strerror(errno));
        break;
      }
      // Recorded before decompressing, so that Undo also removes a half-written file. In this mode
      // the list holds the targets themselves.
      temps.push_back(entry.target);
      status = DecompressTo(za, entry, fd);
      // Closing can still report a failed write; it counts only when no earlier error is waiting
      // to be reported.
      if (::close(fd) != 0 && status.ok()) {
        status = MakeError("Cannot write " + entry.target.string() + ": " + std::strerror(errno));
      }
      if (!status.ok()) break;
    }
    if (!status.ok()) Undo(temps, created_folders);
    return status;
  }

  // Every file is first decompressed beside its target; only when all of them
  // are complete do they replace the targets.
  Status status = CreateFolderTree(folder, created_folders);
  for (const auto& entry : plan.value()) {
    if (!status.ok()) break;
    status = CreateFolderTree(entry.is_folder ? entry.target : entry.target.parent_path(), created_folders);
    // After an error, continue leads to the check at the top of the loop, which ends it.
    if (!status.ok() || entry.is_folder) continue;
    auto temp = CreateTempBeside(entry.target);
    if (!temp.ok()) {
      status = MakeError("Cannot create a file in " + entry.target.parent_path().string() + ": " +
                         temp.error().message);
      break;
    }
    const auto [fd, temp_path] = temp.value();
    temps.push_back(temp_path);
    status = DecompressTo(za, entry, fd);
    if (::close(fd) != 0 && status.ok()) {
      status = MakeError("Cannot write " + entry.target.string() + ": " + std::strerror(errno));
    }
    // Added even when decompression failed; that does no harm, because the status is checked
    // before the first rename.
    renames.emplace_back(temp_path, entry.target);
  }
  if (!status.ok()) {
    Undo(temps, created_folders);
    return status;
  }

  // Renames follow the archive's order, so of two entries with the same target the later one wins.
  for (std::size_t i = 0; i < renames.size(); ++i) {
    std::error_code ec;
    fs::rename(renames[i].first, renames[i].second, ec);
    if (ec) {
      std::vector<fs::path> rest;
      // If the third of five renames fails, the temporary files of the third to fifth are removed;
      // the first two targets and the created folders stay.
      for (std::size_t k = i; k < renames.size(); ++k) rest.push_back(renames[k].first);
      Undo(rest, {});
      return MakeError("Cannot write " + renames[i].second.string() + ": " + ec.message());
    }
  }
  return Status::Ok();
}

Result<std::vector<ArchiveEntryInfo>> ReadArchiveIndex(const fs::path& zip_path) {
  auto opened = OpenForReading(zip_path);
  if (!opened.ok()) return opened.error();
  // The file is opened a second time because StoredNames needs the raw bytes, which libzip does
  // not hand out for the directory.
  const int fd = ::open(zip_path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return MakeError("Cannot open archive " + zip_path.string() + ": " + std::strerror(errno));
  struct stat info {};
  std::uint64_t size = 0;
  // If fstat fails the size stays 0, and StoredNames refuses it as too short for an end record.
  if (::fstat(fd, &info) == 0) size = static_cast<std::uint64_t>(info.st_size);
  auto stored = StoredNames(size, [fd](std::uint64_t offset, std::size_t length, std::string& out) {
    out.resize(length);
    std::size_t done = 0;
    while (done < length) {
      const ssize_t n = ::pread(fd, out.data() + done, length - done, static_cast<off_t>(offset + done));
      if (n < 0 && errno == EINTR) continue;
      // Zero means that the file ended before the requested range was complete, which counts as
      // unreadable.
      if (n <= 0) return false;
      done += static_cast<std::size_t>(n);
    }
    return true;
  });
  ::close(fd);
  if (!stored.ok()) return MakeError(stored.error().message + " (" + zip_path.string() + ")");
  auto index = IndexOf(opened.value().get(), stored.value());
  if (!index.ok()) return MakeError(index.error().message + " (" + zip_path.string() + ")");
  return index;
}

Result<std::vector<ArchiveEntryInfo>> ReadArchiveIndexFromMemory(std::string_view bytes) {
  if (bytes.size() < 22) return MakeError("Cannot open archive: not a zip archive");
  zip_error_t error;
  zip_error_init(&error);
  // The 0 tells libzip not to free the buffer; it reads from bytes directly, so they must stay
  // valid while the archive is open. The returned entries hold copies.
  zip_source_t* source = zip_source_buffer_create(bytes.data(), bytes.size(), 0, &error);
  if (source == nullptr) {
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return MakeError("Cannot open archive: " + text);
  }
  zip_t* za = zip_open_from_source(source, ZIP_RDONLY, &error);
  if (za == nullptr) {
    // The archive takes over the source only when opening succeeds, so after a failure it must be
    // freed here.
    zip_source_free(source);
    std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    return MakeError("Cannot open archive: " + text);
  }
  zip_error_fini(&error);
  ZipPtr owner(za);
  auto stored = StoredNames(bytes.size(), [bytes](std::uint64_t offset, std::size_t length, std::string& out) {
    // Comparing offset first keeps the subtraction from wrapping.
    if (offset > bytes.size() || length > bytes.size() - offset) return false;
    out.assign(bytes.substr(static_cast<std::size_t>(offset), length));
    return true;
  });
  if (!stored.ok()) return stored.error();
  return IndexOf(za, stored.value());
}

// Uses libzip's names alone, without the second reading by StoredNames; folder entries are
// included.
Result<std::vector<std::string>> ArchiveEntries(const fs::path& zip_path) {
  auto opened = OpenForReading(zip_path);
  if (!opened.ok()) return opened.error();
  zip_t* za = opened.value().get();
  const zip_int64_t count = zip_get_num_entries(za, 0);
  if (count < 0) return MakeError("Cannot read the entries of " + zip_path.string());
  std::vector<std::string> names;
  names.reserve(static_cast<std::size_t>(count));
  for (zip_uint64_t i = 0; i < static_cast<zip_uint64_t>(count); ++i) {
    const char* name = zip_get_name(za, i, ZIP_FL_ENC_GUESS);
    if (name == nullptr) return MakeError("Cannot read the entries of " + zip_path.string() + ": " + zip_strerror(za));
    names.emplace_back(name);
  }
  return names;
}

// An error return before the close leaves zip_path as it was, since ZipPtr discards the pending
// archive.
Status CreateArchive(const fs::path& zip_path, const std::vector<std::pair<std::string, fs::path>>& entries) {
  if (entries.empty()) {
    // libzip writes no file for an archive without entries; an empty archive is
    // just the end-of-central-directory record.
    return WriteFileAtomically(zip_path, std::string("PK\x05\x06", 4) + std::string(18, '\0'));
  }
  int code = 0;
  ZipPtr za(zip_open(zip_path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
  if (!za) return MakeError("Cannot create archive " + zip_path.string() + ": " + ZipOpenErrorText(code));

  for (const auto& [name, source] : entries) {
    std::error_code ec;
    if (fs::is_directory(source, ec)) {
      if (zip_dir_add(za.get(), name.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
        return MakeError("Cannot add " + name + " to " + zip_path.string() + ": " + zip_strerror(za.get()));
      }
      continue;
    }
    if (!fs::is_regular_file(source, ec)) {
      return MakeError("Cannot add " + source.string() + " to " + zip_path.string() + ": not a file");
    }
    // From offset 0 to the end of the file. libzip reads the source only in zip_close, so it must
    // still exist then.
    zip_source_t* src = zip_source_file(za.get(), source.c_str(), 0, -1);
    if (src == nullptr) {
      return MakeError("Cannot add " + source.string() + " to " + zip_path.string() + ": " + zip_strerror(za.get()));
    }
    // With the overwrite flag a repeated name replaces the earlier entry. After success the
    // archive owns src, so it is freed only on failure.
    const zip_int64_t index = zip_file_add(za.get(), name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (index < 0) {
      zip_source_free(src);
      return MakeError("Cannot add " + name + " to " + zip_path.string() + ": " + zip_strerror(za.get()));
    }
    if (zip_set_file_compression(za.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0) != 0) {
      return MakeError("Cannot compress " + name + ": " + zip_strerror(za.get()));
    }
  }
  // libzip writes to a temporary file and renames it over zip_path on close.
  if (zip_close(za.get()) != 0) {
    // A failed zip_close leaves the handle open, and ZipPtr then discards it.
    return MakeError("Cannot write archive " + zip_path.string() + ": " + zip_strerror(za.get()));
  }
  // A successful zip_close has already freed the handle, so the pointer must let go of it.
  za.release();
  return Status::Ok();
}

}  // namespace pallax::platform
