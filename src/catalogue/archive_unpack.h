// The one way an archive from the server reaches DataDir: UnpackServerArchive.
//
// The install run, the database update (refresh and pre-download) and the
// picture pre-download (MAP.zip) all unpack through it. It works in three
// steps and leaves DataDir either with the whole archive or as it was:
//
//  1. check: every entry of the central directory is checked before anything
//     is written: the layout of its kind of archive (a mod archive may write
//     only its own files, a picture bundle only below IMG\), names a Windows
//     game folder can hold, and the limits below;
//  2. stage: the whole archive is extracted into one new folder
//     DataDir\.pallax-unpack-<random>\;
//  3. promote: only when every entry was written, each file is renamed into
//     its place (a replaced file is kept aside until all are in place, so a
//     failed rename puts everything back).
//
// On any failure the staging folder is removed and the archive itself is
// deleted, so the next choice of the mod downloads it again. A process killed
// while unpacking leaves a staging folder; RemoveUnpackLeftovers, part of the
// start-up's DataDir preparation, removes it and the archive it came from.
//
// Any thread; two unpacks may run at once (each has its own staging folder).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"
#include "platform/archive.h"

namespace pallax {

namespace fs = std::filesystem;

class DeferredRemoval;

// Limits far above any real mod; an archive past one is refused before
// anything is extracted. A record or option file of a mod archive may also
// not be larger than kMaxTextFileBytes (core/line_list.h).
inline constexpr std::uint64_t kMaxArchiveUnpackedBytes = 4ULL << 30;  // declared total, 4 GiB
inline constexpr std::uint64_t kMaxArchiveEntries = 200000;
// Declared total size / archive size; checked once the total passes kCompressionRatioFloor.
inline constexpr std::uint64_t kMaxCompressionRatio = 1000;
inline constexpr std::uint64_t kCompressionRatioFloor = 1ULL << 20;
// One name (between separators) and a whole entry path, in bytes.
inline constexpr std::size_t kMaxEntryNameBytes = 255;
inline constexpr std::size_t kMaxEntryPathBytes = 1024;

// Prefix of the staging folders in DataDir.
inline constexpr const char* kStagingPrefix = ".pallax-unpack-";

enum ArchiveErrorCode {
  kArchiveUnreadable = 1,  // not a zip archive, truncated, damaged entry
  kArchiveRefused,         // an entry breaks the layout, a name rule or a limit
  kArchiveWriteFailed,     // staging or promoting failed on the local disk
};

// What an archive may hold.
struct ArchiveLayout {
  enum class Kind { Mod, PictureBundle };
  Kind kind = Kind::Mod;
  std::string modId;  // Kind::Mod

  // A mod archive: Files\<id>\mods\... or Files\<id>\res_mods\... (the
  // package), Files\<id>.opt, Files\<id>.opt2, Files\OPT2\<name>,
  // INF_INFO\<id>.inf, INF_FILES\<id>.inf, and folder entries on the way.
  static ArchiveLayout Mod(std::string id) { return {Kind::Mod, std::move(id)}; }
  // MAP.zip: every entry below IMG\.
  static ArchiveLayout PictureBundle() { return {Kind::PictureBundle, {}}; }
};

// One entry as it will reach DataDir. The fixed folder names of the layout
// take their canonical spelling ("files\7\..." lands in Files\7\...).
struct UnpackEntry {
  std::size_t index = 0;  // position in the archive
  std::string rel;        // canonical path below DataDir, '\' separated
  bool isFolder = false;
};

// Step 1 without the disk: checks the entries of an archive of archiveBytes
// bytes against layout, the name rules and the limits. Fails with
// kArchiveRefused naming the entry and the rule.
Result<std::vector<UnpackEntry>> CheckArchive(const std::vector<platform::ArchiveEntryInfo>& entries,
                                              std::uint64_t archiveBytes, const ArchiveLayout& layout);

// Whether one name (no separators) can exist in a Windows game folder: not
// empty, at most kMaxEntryNameBytes bytes, no control character, none of
// < > : " / \ | ? *, not ending in a dot or a blank, not a reserved device
// name (CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, with or without an
// extension). Fails with kArchiveRefused and the reason.
Status CheckPortableName(std::string_view name);

// Check, stage, promote (see above). zip must lie inside dataDir; it is
// deleted when the unpack fails for any reason. The error says why, naming
// the entry where there is one. With later, the emptied staging folder is
// deleted there instead of before the return.
Status UnpackServerArchive(const fs::path& dataDir, const fs::path& zip, const ArchiveLayout& layout,
                           DeferredRemoval* later = nullptr);

// Steps 1 and 2 alone: an archive that passed the check and lies whole in its
// staging folder, not yet in place. Whatever is not promoted is discarded:
// the staging folder and the archive are deleted.
class StagedArchive {
 public:
  struct Move {
    fs::path staged;
    fs::path target;      // below DataDir, the layout's folders in their canonical spelling
    bool folder = false;  // a folder entry: the target folder is made
  };

  StagedArchive() = default;
  StagedArchive(StagedArchive&& other) noexcept;
  StagedArchive& operator=(StagedArchive&& other) noexcept;
  StagedArchive(const StagedArchive&) = delete;
  StagedArchive& operator=(const StagedArchive&) = delete;
  ~StagedArchive();

  // Every file and folder the promotion places.
  const std::vector<Move>& moves() const { return moves_; }
  // The archive it came from.
  const fs::path& zip() const { return zip_; }
  // Deletes the staging folder and the archive (nothing once promoted).
  void Discard();

 private:
  friend Result<StagedArchive> StageServerArchive(const fs::path&, const fs::path&, const ArchiveLayout&,
                                                  const std::vector<fs::path>&);
  friend Status PromoteStagedArchive(StagedArchive&, DeferredRemoval*);
  fs::path dataDir_, zip_, staging_;
  std::vector<Move> moves_;
};

// Check and stage (see above). Targets below a path of goingAway are not
// looked at: the caller moves those paths away before it promotes. On
// failure the archive is deleted and nothing is left in DataDir.
Result<StagedArchive> StageServerArchive(const fs::path& dataDir, const fs::path& zip, const ArchiveLayout& layout,
                                         const std::vector<fs::path>& goingAway = {});
// Promote (see above); on failure every step is undone and the staged
// archive discarded. With later, the emptied staging folder is deleted there.
Status PromoteStagedArchive(StagedArchive& staged, DeferredRemoval* later = nullptr);

// Start-up: removes the staging folders an interrupted unpack left in
// dataDir, with the archive each was unpacking, and the temporary files a
// cut-off download or save left in dataDir and its flat mirror folders (ZIP,
// IMG, INF_INFO, INF_FILES, INF_ACTIVE). Returns the paths removed; with
// complete, whether every folder was read and everything found removed.
std::vector<fs::path> RemoveUnpackLeftovers(const fs::path& dataDir, bool* complete = nullptr);

}  // namespace pallax
