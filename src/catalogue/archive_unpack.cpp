#include "catalogue/archive_unpack.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <random>
#include <set>
#include <system_error>

#include "catalogue/deferred_removal.h"
#include "core/encoding.h"
#include "core/folder_names.h"
#include "core/line_list.h"
#include "core/paths.h"
#include "core/temp_file.h"

namespace pallax {

namespace {

constexpr const char* kStagingMarker = ".archive";    // names the archive being unpacked
constexpr const char* kReplacedFolder = ".replaced";  // files the promotion replaced, until it is done

Error Refused(const std::string& entry, const std::string& why) {
  return MakeError("Refused archive entry \"" + entry + "\": " + why, kArchiveRefused);
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

bool HasControlCharacter(std::string_view s) {
  return std::any_of(s.begin(), s.end(), [](char c) {
    const auto b = static_cast<unsigned char>(c);
    return b < 0x20 || b == 0x7f;
  });
}

// The names between separators, without empty ones and ".".
std::vector<std::string> Components(std::string_view name) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  while (start <= name.size()) {
    std::size_t end = start;
    while (end < name.size() && !IsSeparator(name[end])) ++end;
    std::string_view part = name.substr(start, end - start);
    if (!part.empty() && part != ".") parts.emplace_back(part);
    start = end + 1;
  }
  return parts;
}

std::string Join(const std::vector<std::string>& parts, char separator, std::size_t count) {
  std::string out;
  for (std::size_t i = 0; i < count && i < parts.size(); ++i) {
    if (i > 0) out += separator;
    out += parts[i];
  }
  return out;
}

bool IsPackageTop(std::string_view name) { return EqualsNoCase(name, "mods") || EqualsNoCase(name, "res_mods"); }

// Checks parts against the given layout and gives the fixed folder names
// their canonical spelling. Returns the reason for a refusal, "" when allowed.
std::string ApplyLayout(std::vector<std::string>& parts, bool folder, const ArchiveLayout& layout) {
  const std::size_t n = parts.size();
  std::string& first = parts[0];
  if (layout.kind == ArchiveLayout::Kind::PictureBundle) {
    if (!EqualsNoCase(first, "IMG")) return "not below IMG\\";
    first = "IMG";
    return n >= 2 || folder ? "" : "not below IMG\\";
  }
  const std::string& id = layout.modId;
  const std::string notPart = "not part of mod " + id;
  if (EqualsNoCase(first, "Files")) {
    first = "Files";
    if (n == 1) return folder ? "" : notPart;
    std::string& second = parts[1];
    if (second == id) {
      if (n == 2) return folder ? "" : notPart;
      if (!IsPackageTop(parts[2])) return "the package of mod " + id + " may hold only mods\\ and res_mods\\";
      return n >= 4 || folder ? "" : notPart;
    }
    for (const std::string& option : {id + ".opt", id + ".opt2"}) {
      if (EqualsNoCase(second, option)) {
        second = option;
        return n == 2 && !folder ? "" : notPart;
      }
    }
    if (EqualsNoCase(second, "OPT2")) {
      second = "OPT2";
      return (n == 2 && folder) || (n == 3 && !folder) ? "" : notPart;
    }
    return notPart;
  }
  for (const char* records : {"INF_INFO", "INF_FILES"}) {
    if (!EqualsNoCase(first, records)) continue;
    first = records;
    if (n == 1) return folder ? "" : notPart;
    if (n == 2 && !folder && EqualsNoCase(parts[1], id + ".inf")) {
      parts[1] = id + ".inf";
      return "";
    }
    return notPart;
  }
  return notPart;
}

// Paths met so far, folded, with their spelling and kind.
struct Seen {
  std::string spelling;
  bool folder = false;
};

// A new, empty staging folder in dataDir that names the archive it unpacks.
Result<fs::path> MakeStagingFolder(const fs::path& dataDir, const fs::path& zip) {
  std::error_code ec;
  for (int attempt = 0; attempt < 16; ++attempt) {
    const fs::path staging = dataDir / (kStagingPrefix + RandomHex());
    RememberTemporaryPath(staging);
    if (!fs::create_directory(staging, ec)) {
      if (ec) return MakeError("Cannot create " + PathText(staging) + ": " + ec.message(), kArchiveWriteFailed);
      continue;  // taken
    }
    const std::string rel = zip.lexically_relative(dataDir).generic_string();
    if (Status s = WriteFileAtomically(staging / kStagingMarker, rel); !s.ok()) {
      fs::remove_all(staging, ec);
      return MakeError(s.error().message, kArchiveWriteFailed);
    }
    return staging;
  }
  return MakeError("Cannot create a staging folder in " + PathText(dataDir), kArchiveWriteFailed);
}

// Creates folder and its missing parents (not above root), noting each one made.
Status CreateFolders(const fs::path& folder, const fs::path& root, std::vector<fs::path>& created) {
  std::error_code ec;
  if (fs::is_directory(folder, ec)) return {};
  if (folder == root || !folder.has_relative_path()) {
    return MakeError("Cannot create " + PathText(folder), kArchiveWriteFailed);
  }
  if (Status s = CreateFolders(folder.parent_path(), root, created); !s.ok()) return s;
  if (fs::create_directory(folder, ec)) {
    created.push_back(folder);
    return {};
  }
  std::error_code check;
  if (fs::is_directory(folder, check)) return {};
  return MakeError("Cannot create " + PathText(folder) + (ec ? ": " + ec.message() : std::string()),
                   kArchiveWriteFailed);
}

using Move = StagedArchive::Move;

// A staged folder that takes the place of a missing folder in one rename:
// everything below it is staged, and all of it maps there as it lies.
struct FolderMove {
  fs::path staged;
  fs::path target;
};

// The highest folders that do not exist yet and whose whole staged content
// lands in them unchanged; the moves that go with them are marked in
// `covered`. Anything that does not fit that picture is promoted name by
// name.
std::vector<FolderMove> PlanFolderMoves(const std::vector<Move>& moves, const fs::path& dataDir,
                                        const fs::path& staging, std::vector<bool>& covered) {
  covered.assign(moves.size(), false);
  std::map<fs::path, bool> missing;  // path -> nothing is there (not even a link)
  auto isMissing = [&](const fs::path& p) {
    auto [it, added] = missing.try_emplace(p, false);
    if (added) {
      std::error_code ec;
      it->second = fs::symlink_status(p, ec).type() == fs::file_type::not_found;
    }
    return it->second;
  };
  auto below = [](const fs::path& p, const fs::path& folder) {
    auto pi = p.begin();
    for (auto fi = folder.begin(); fi != folder.end(); ++fi, ++pi) {
      if (pi == p.end() || *pi != *fi) return false;
    }
    return pi != p.end();
  };
  struct Group {
    fs::path staged;
    bool fits = true;
    std::vector<std::size_t> members;
  };
  std::map<fs::path, Group> groups;  // by target folder
  for (std::size_t i = 0; i < moves.size(); ++i) {
    const Move& m = moves[i];
    fs::path top;
    for (fs::path p = m.folder ? m.target : m.target.parent_path(); below(p, dataDir) && isMissing(p);
         p = p.parent_path()) {
      top = p;
    }
    if (top.empty()) continue;
    // The staged path must end in the same names as the target below top.
    fs::path staged = m.staged;
    bool same = true;
    for (fs::path t = m.target; t != top && same; t = t.parent_path()) {
      same = staged.filename() == t.filename();
      staged = staged.parent_path();
    }
    Group& g = groups[top];
    if (!same || !below(staged, staging) || (!g.members.empty() && g.staged != staged)) g.fits = false;
    g.staged = staged;
    g.members.push_back(i);
  }
  std::vector<FolderMove> plan;
  for (auto& [target, g] : groups) {
    if (!g.fits) continue;
    // Nothing else may be staged in that folder.
    bool alone = true;
    for (std::size_t i = 0; i < moves.size() && alone; ++i) {
      if (below(moves[i].staged, g.staged) || moves[i].staged == g.staged) {
        alone = std::find(g.members.begin(), g.members.end(), i) != g.members.end();
      }
    }
    if (!alone) continue;
    for (std::size_t i : g.members) covered[i] = true;
    plan.push_back({g.staged, target});
  }
  return plan;
}

// Renames every staged file over its target; a folder that does not exist
// yet is taken over whole where its staged content fits it. A replaced file
// waits in replacedDir until all are in place; on a failure every step is
// undone.
Status Promote(const std::vector<Move>& moves, const fs::path& dataDir, const fs::path& staging,
               const fs::path& replacedDir) {
  struct Done {
    fs::path target;
    fs::path replaced;  // empty: nothing was replaced
  };
  std::vector<Done> done;
  std::vector<FolderMove> foldersMoved;
  std::vector<fs::path> created;
  std::error_code ec;

  auto undo = [&](Error why) -> Status {
    std::error_code ignored;
    for (auto it = done.rbegin(); it != done.rend(); ++it) {
      if (it->replaced.empty()) {
        fs::remove(it->target, ignored);
      } else {
        fs::rename(it->replaced, it->target, ignored);
      }
    }
    for (auto it = foldersMoved.rbegin(); it != foldersMoved.rend(); ++it) fs::rename(it->target, it->staged, ignored);
    for (auto it = created.rbegin(); it != created.rend(); ++it) fs::remove(*it, ignored);
    return why;
  };

  std::vector<bool> covered;
  for (const FolderMove& f : PlanFolderMoves(moves, dataDir, staging, covered)) {
    if (Status s = CreateFolders(f.target.parent_path(), dataDir, created); !s.ok()) return undo(s.error());
    fs::rename(f.staged, f.target, ec);
    if (ec) return undo(MakeError("Cannot write " + PathText(f.target) + ": " + ec.message(), kArchiveWriteFailed));
    foldersMoved.push_back(f);
  }
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (covered[i] || !moves[i].folder) continue;
    if (Status s = CreateFolders(moves[i].target, dataDir, created); !s.ok()) return undo(s.error());
  }
  bool replacedDirMade = false;
  for (std::size_t i = 0; i < moves.size(); ++i) {
    if (covered[i] || moves[i].folder) continue;
    const Move& m = moves[i];
    if (Status s = CreateFolders(m.target.parent_path(), dataDir, created); !s.ok()) return undo(s.error());
    Done step{m.target, {}};
    const auto status = fs::symlink_status(m.target, ec);
    if (fs::is_directory(status)) {
      return undo(MakeError("Cannot replace folder " + PathText(m.target) + " by a file", kArchiveWriteFailed));
    }
    if (fs::exists(status)) {
      if (!replacedDirMade) {
        fs::create_directory(replacedDir, ec);
        replacedDirMade = true;
      }
      step.replaced = replacedDir / std::to_string(i);
      fs::rename(m.target, step.replaced, ec);
      if (ec) return undo(MakeError("Cannot replace " + PathText(m.target) + ": " + ec.message(), kArchiveWriteFailed));
    }
    fs::rename(m.staged, m.target, ec);
    if (ec) {
      std::error_code ignored;
      if (!step.replaced.empty()) fs::rename(step.replaced, m.target, ignored);
      return undo(MakeError("Cannot write " + PathText(m.target) + ": " + ec.message(), kArchiveWriteFailed));
    }
    done.push_back(std::move(step));
  }
  return {};
}

// Whether rel, read from a staging marker, names an archive the program
// unpacks: ZIP/<id>.zip or MAP.zip.
bool IsUnpackedArchiveName(const std::string& rel) {
  if (rel == "MAP.zip") return true;
  if (rel.size() <= 8 || rel.compare(0, 4, "ZIP/") != 0 || rel.compare(rel.size() - 4, 4, ".zip") != 0) return false;
  return IsValidModId(std::string_view(rel).substr(4, rel.size() - 8));
}

}  // namespace

Status CheckPortableName(std::string_view name) {
  auto refuse = [](std::string why) -> Status { return MakeError(std::move(why), kArchiveRefused); };
  if (name.empty()) return refuse("an empty name");
  if (name.size() > kMaxEntryNameBytes) {
    return refuse("a name longer than " + std::to_string(kMaxEntryNameBytes) + " bytes");
  }
  if (HasControlCharacter(name)) return refuse("a control character in a name");
  if (name.find_first_of("<>:\"/\\|?*") != std::string_view::npos) {
    return refuse("a character Windows does not allow in a name");
  }
  if (name.back() == '.' || name.back() == ' ') return refuse("a name ending in a dot or a blank");
  // Device names are reserved with any extension, and blanks before the dot do not help.
  std::string_view base = name.substr(0, name.find('.'));
  while (!base.empty() && base.back() == ' ') base.remove_suffix(1);
  static constexpr std::array<const char*, 4> kDevices = {"CON", "PRN", "AUX", "NUL"};
  bool reserved = std::any_of(kDevices.begin(), kDevices.end(), [&](const char* d) { return EqualsNoCase(base, d); });
  if (!reserved && base.size() == 4 && base[3] >= '1' && base[3] <= '9') {
    reserved = EqualsNoCase(base.substr(0, 3), "COM") || EqualsNoCase(base.substr(0, 3), "LPT");
  }
  if (reserved) return refuse("a name Windows reserves for a device");
  return {};
}

Result<std::vector<UnpackEntry>> CheckArchive(const std::vector<platform::ArchiveEntryInfo>& entries,
                                              std::uint64_t archiveBytes, const ArchiveLayout& layout) {
  if (entries.size() > kMaxArchiveEntries) {
    return MakeError("Refused archive: " + std::to_string(entries.size()) + " entries, more than " +
                         std::to_string(kMaxArchiveEntries),
                     kArchiveRefused);
  }
  std::vector<UnpackEntry> plan;
  plan.reserve(entries.size());
  std::map<std::string, Seen> seen;  // folded path -> first spelling
  for (std::size_t i = 0; i < entries.size(); ++i) {
    const auto& e = entries[i];
    if (e.name.empty()) return Refused(e.name, "an empty name");
    if (HasControlCharacter(e.rawName) || HasControlCharacter(e.name)) {
      return Refused(e.name, "control character in the name");
    }
    if (e.isLink) return Refused(e.name, "a symbolic link");
    if (!e.isFolder && e.encrypted) return Refused(e.name, "encrypted");
    if (!e.isFolder && !e.compressionSupported) return Refused(e.name, "unsupported compression");
    if (IsSeparator(e.name.front())) return Refused(e.name, "an absolute path");
    if (e.name.size() > kMaxEntryPathBytes) {
      return Refused(e.name.substr(0, 64) + "...",
                     "a path longer than " + std::to_string(kMaxEntryPathBytes) + " bytes");
    }
    std::vector<std::string> parts = Components(e.name);
    if (parts.empty()) {
      if (e.isFolder) continue;  // "./" names nothing to create
      return Refused(e.name, "names nothing");
    }
    for (const std::string& part : parts) {
      if (part == "..") return Refused(e.name, "a \"..\" component");
      if (Status s = CheckPortableName(part); !s.ok()) return Refused(e.name, s.error().message);
    }
    if (std::string why = ApplyLayout(parts, e.isFolder, layout); !why.empty()) return Refused(e.name, why);

    // Every folder on the way and the entry itself, compared without regard
    // to case: Windows would merge what differs only in case.
    for (std::size_t depth = 1; depth <= parts.size(); ++depth) {
      const bool isFolder = depth < parts.size() || e.isFolder;
      const std::string spelling = Join(parts, '\\', depth);
      auto [it, added] = seen.try_emplace(FoldCase(spelling), Seen{spelling, isFolder});
      if (added) continue;
      if (it->second.folder != isFolder) return Refused(e.name, "a file and a folder of the same name");
      if (isFolder) continue;  // folders may be named by several entries, in any letter case
      return Refused(e.name, it->second.spelling == spelling
                                 ? "a duplicate entry"
                                 : "differs from \"" + it->second.spelling + "\" only in letter case");
    }
    // Records and option files are read whole as text later.
    const bool textFile = parts[0] != "Files" || (parts.size() == 2 && parts[1] != "OPT2");
    if (!e.isFolder && layout.kind == ArchiveLayout::Kind::Mod && textFile && e.size > kMaxTextFileBytes) {
      return Refused(e.name, "a record or option file larger than " + std::to_string(kMaxTextFileBytes >> 20) + " MB");
    }
    plan.push_back({i, Join(parts, '\\', parts.size()), e.isFolder});
  }

  std::uint64_t total = 0;
  for (const auto& e : entries) {
    if (e.isFolder) continue;
    if (e.size > kMaxArchiveUnpackedBytes - total) {
      return MakeError(
          "Refused archive: it unpacks to more than " + std::to_string(kMaxArchiveUnpackedBytes >> 20) + " MB",
          kArchiveRefused);
    }
    total += e.size;
  }
  if (total > kCompressionRatioFloor && total / kMaxCompressionRatio > archiveBytes) {
    return MakeError("Refused archive: it unpacks to " + std::to_string(total) + " bytes from " +
                         std::to_string(archiveBytes) + ", more than " + std::to_string(kMaxCompressionRatio) +
                         " times its size",
                     kArchiveRefused);
  }

  return plan;
}

StagedArchive::StagedArchive(StagedArchive&& other) noexcept
    : dataDir_(std::move(other.dataDir_)),
      zip_(std::move(other.zip_)),
      staging_(std::move(other.staging_)),
      moves_(std::move(other.moves_)) {
  other.staging_.clear();
}

StagedArchive& StagedArchive::operator=(StagedArchive&& other) noexcept {
  if (this != &other) {
    Discard();
    dataDir_ = std::move(other.dataDir_);
    zip_ = std::move(other.zip_);
    staging_ = std::move(other.staging_);
    moves_ = std::move(other.moves_);
    other.staging_.clear();
  }
  return *this;
}

StagedArchive::~StagedArchive() { Discard(); }

void StagedArchive::Discard() {
  if (staging_.empty()) return;
  std::error_code ignored;
  RemoveTree(staging_, ignored);
  fs::remove(zip_, ignored);
  staging_.clear();
  moves_.clear();
}

Result<StagedArchive> StageServerArchive(const fs::path& dataDir, const fs::path& zip, const ArchiveLayout& layout,
                                         const std::vector<fs::path>& goingAway) {
  std::error_code ec;
  auto fail = [&](Error why) -> Error {
    // A refused or damaged archive is not kept: choosing the mod again downloads it again.
    std::error_code ignored;
    fs::remove(zip, ignored);
    return why;
  };
  const std::uint64_t zipBytes = fs::file_size(zip, ec);
  if (ec) return fail(MakeError("Cannot read archive " + PathText(zip) + ": " + ec.message(), kArchiveUnreadable));
  auto index = platform::ReadArchiveIndex(zip);
  if (!index.ok()) return fail(MakeError(index.error().message, kArchiveUnreadable));
  auto checked = CheckArchive(index.value(), zipBytes, layout);
  if (!checked.ok()) return fail(checked.error());

  // What lies below a path that leaves before the promotion is never in the way.
  auto leaving = [&](const fs::path& p) {
    return std::any_of(goingAway.begin(), goingAway.end(), [&](const fs::path& away) {
      auto [end, rest] = std::mismatch(away.begin(), away.end(), p.begin(), p.end());
      return end == away.end();
    });
  };
  // Targets in DataDir: no link out of it, nothing in the way.
  std::vector<std::pair<std::size_t, fs::path>> targets;  // (entry, target)
  std::vector<std::pair<std::size_t, fs::path>> folders;  // (entry, target)
  std::set<fs::path> foldersChecked;
  // Every target is joined before anything is written: one joiner serves all.
  PathJoiner data(dataDir, PathJoiner::Spelling::kExact);
  for (const UnpackEntry& entry : checked.value()) {
    const std::string& name = index.value()[entry.index].name;
    auto target = data.Join(entry.rel);
    if (!target.ok()) return fail(Refused(name, target.error().message));
    for (fs::path p = entry.isFolder ? *target : target->parent_path(); p != dataDir && p.has_relative_path();
         p = p.parent_path()) {
      if (!foldersChecked.insert(p).second) break;  // this folder and the ones above it are known
      if (leaving(p)) continue;
      const auto status = fs::status(p, ec);
      if (fs::exists(status) && !fs::is_directory(status)) return fail(Refused(name, "a file is in the way"));
    }
    if (entry.isFolder) {
      folders.emplace_back(entry.index, std::move(target).value());
    } else {
      if (!leaving(*target) && fs::is_directory(*target, ec)) return fail(Refused(name, "a folder is in the way"));
      targets.emplace_back(entry.index, std::move(target).value());
    }
  }

  auto staging = MakeStagingFolder(dataDir, zip);
  if (!staging.ok()) return fail(staging.error());
  StagedArchive staged;
  staged.dataDir_ = dataDir;
  staged.zip_ = zip;
  staged.staging_ = *staging;
  if (Status s = platform::ExtractArchive(zip, *staging, platform::ExtractInto::kNewFolder); !s.ok()) {
    staged.Discard();
    const std::string& text = s.error().message;
    const bool local = text.rfind("Cannot write", 0) == 0 || text.rfind("Cannot create", 0) == 0;
    return MakeError(text, local ? kArchiveWriteFailed : kArchiveUnreadable);
  }
  staged.moves_.reserve(folders.size() + targets.size());
  auto stagedPath = [&](std::size_t entryIndex) {
    fs::path path = *staging;
    for (const std::string& part : Components(index.value()[entryIndex].name)) path /= part;
    return path;
  };
  for (const auto& [entryIndex, target] : folders) staged.moves_.push_back({stagedPath(entryIndex), target, true});
  for (const auto& [entryIndex, target] : targets) staged.moves_.push_back({stagedPath(entryIndex), target, false});
  return staged;
}

Status PromoteStagedArchive(StagedArchive& staged, DeferredRemoval* later) {
  if (staged.staging_.empty()) return MakeError("nothing staged", kArchiveWriteFailed);
  Status promoted = Promote(staged.moves_, staged.dataDir_, staged.staging_, staged.staging_ / kReplacedFolder);
  if (!promoted.ok()) {
    staged.Discard();
    return promoted;
  }
  // What is left is the folders the files came out of and the files they
  // replaced. Without its marker the staging folder no longer names the
  // archive, so a start after a crash leaves the archive alone.
  std::error_code markerEc;
  if (later != nullptr && fs::remove(staged.staging_ / kStagingMarker, markerEc)) {
    later->Take(staged.staging_);
  } else {
    std::error_code ignored;
    RemoveTree(staged.staging_, ignored);
  }
  staged.staging_.clear();
  staged.moves_.clear();
  return {};
}

Status UnpackServerArchive(const fs::path& dataDir, const fs::path& zip, const ArchiveLayout& layout,
                           DeferredRemoval* later) {
  auto staged = StageServerArchive(dataDir, zip, layout);
  if (!staged.ok()) return staged.error();
  return PromoteStagedArchive(staged.value(), later);
}

std::vector<fs::path> RemoveUnpackLeftovers(const fs::path& dataDir, bool* complete) {
  std::vector<fs::path> removed;
  bool all = true;
  auto removeTemporaryFiles = [&](const fs::path& folder) {
    // The names first: most entries are not temporary and need no look.
    std::vector<fs::path> temporary;
    std::error_code existsEc;
    const bool listed = ForEachFolderName(folder, [&](std::string_view name, fs::file_type) {
      if (IsTemporaryFileName(name)) temporary.push_back(folder / name);
    });
    if (!listed && fs::exists(fs::symlink_status(folder, existsEc))) all = false;
    for (const fs::path& p : temporary) {
      std::error_code statEc;
      if (!fs::is_regular_file(fs::symlink_status(p, statEc))) continue;
      std::error_code removeEc;
      if (fs::remove(p, removeEc)) {
        removed.push_back(p);
      } else {
        all = false;
      }
    }
  };

  std::vector<fs::path> stagingFolders;
  if (!ForEachFolderName(dataDir, [&](std::string_view name, fs::file_type) {
        std::error_code statEc;
        if (name.starts_with(kStagingPrefix) && fs::is_directory(fs::symlink_status(dataDir / name, statEc))) {
          stagingFolders.push_back(dataDir / name);
        }
      })) {
    all = false;
  }
  for (const fs::path& staging : stagingFolders) {
    // The archive whose unpack was cut off goes too: the next choice fetches it again.
    auto marker = ReadFileBytes(staging / kStagingMarker);
    if (marker.ok() && IsUnpackedArchiveName(marker.value())) {
      if (auto zip = JoinUnderRoot(dataDir, marker.value()); zip.ok()) {
        std::error_code removeEc;
        if (fs::remove(*zip, removeEc)) removed.push_back(*zip);
      }
    }
    std::error_code removeEc;
    fs::remove_all(staging, removeEc);
    if (removeEc) all = false;
    removed.push_back(staging);
  }
  removeTemporaryFiles(dataDir);
  for (const char* sub : {"ZIP", "IMG", "INF_INFO", "INF_FILES", "INF_ACTIVE"}) removeTemporaryFiles(dataDir / sub);
  if (complete != nullptr) *complete = all;
  return removed;
}

}  // namespace pallax
