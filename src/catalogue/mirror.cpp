/*
 * Turns mod ids and relative paths into places below a root folder, and creates, copies and
 * deletes files there. A path made from an id or a copied tree goes through a joiner that can
 * refuse it, so the caller gets a full set of paths or an error. No state is kept between calls.
 */
#include "catalogue/mirror.h"

#include <algorithm>
#include <system_error>
#include <vector>

#include "core/encoding.h"
#include "core/paths.h"

namespace pallax {

namespace {
// MirrorPathsFor spells out these same six names; change both together.
constexpr const char* kMirrorFolders[] = {"IMG", "Files", "ZIP", "INF_INFO", "INF_FILES", "INF_ACTIVE"};
}

Status CreateMirrorFolders(const fs::path& dataDir) {
  std::error_code ec;
  fs::create_directories(dataDir, ec);
  if (ec) return MakeError("Cannot create " + PathText(dataDir) + ": " + ec.message());
  // An existing folder is no error here, so this can run again on a filled mirror.
  for (const char* sub : kMirrorFolders) {
    fs::create_directories(dataDir / sub, ec);
    if (ec) return MakeError("Cannot create " + PathText(dataDir / sub) + ": " + ec.message());
  }
  return {};
}

Result<ModPaths> MirrorPathsFor(const fs::path& dataDir, std::string_view id) {
  PathJoiner joiner(dataDir, PathJoiner::Spelling::kExact);
  return MirrorPathsFor(joiner, id);
}

Result<ModPaths> MirrorPathsFor(PathJoiner& dataDir, std::string_view id) {
  // Checked before any name is built: a decimal number holds no separator and no "..", so an id
  // cannot pick another folder.
  if (!IsValidModId(id)) return MakeError("not a mod id: " + std::string(id), kPathBadName);
  const std::string sid(id);
  ModPaths p;
  p.id = sid;
  auto join = [&](const std::string& rel, fs::path& out) -> bool {
    auto r = dataDir.Join(rel);
    if (!r.ok()) return false;
    out = std::move(r).value();
    return true;
  };
  // The chain stops at the first refused name; the half-filled p is then dropped and one error
  // stands for every cause.
  bool ok = join("ZIP\\" + sid + ".zip", p.zip) && join("IMG\\" + sid + "-0.jpg", p.pictures[0]) &&
            join("IMG\\" + sid + "-1.jpg", p.pictures[1]) && join("IMG\\" + sid + "-2.jpg", p.pictures[2]) &&
            join("INF_INFO\\" + sid + ".inf", p.infInfo) && join("INF_FILES\\" + sid + ".inf", p.infFiles) &&
            join("INF_ACTIVE\\" + sid + ".inf", p.infActive) && join("Files\\" + sid, p.package) &&
            join("Files\\" + sid + ".opt", p.opt) && join("Files\\" + sid + ".opt2", p.opt2);
  if (!ok) {
    return MakeError("mirror folder of mod " + sid + " leads outside " + PathText(dataDir.root()), kPathEscapesViaLink);
  }
  return p;
}

void LogRefusedId(Log& log, std::string_view id) { log.AddLogLine("ERROR: Mod id refused: " + std::string(id)); }

void LogRefusedPath(Log& log, std::string_view rel, const Error& why) {
  log.AddLogLine("ERROR: Path refused: " + std::string(rel) + " (" + why.message + ")");
}

fs::path LocalModListPath(const fs::path& dataDir) {
  const fs::path canonical = dataDir / kLocalModListName;
  std::error_code ec;
  if (fs::is_regular_file(canonical, ec)) return canonical;
  std::vector<fs::path> matches;
  for (fs::directory_iterator it(dataDir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (EqualsNoCase(name, kLocalModListName) && it->is_regular_file(ec)) matches.push_back(it->path());
  }
  if (matches.empty()) return canonical;
  // Folder order is unspecified; sorting makes the choice repeatable when several spellings exist:
  // "MODLIST_LOCAL.TXT" comes before "Modlist_LOCAL.txt".
  std::sort(matches.begin(), matches.end());
  return matches.front();
}

Status CopyTreeUnderRoot(const fs::path& source, const fs::path& root, std::string_view destRel, bool noCase) {
  if (root.empty()) return MakeError("no target folder");
  std::error_code ec;
  fs::recursive_directory_iterator it(source, fs::directory_options::none, ec);
  if (ec) return MakeError("Cannot read " + PathText(source) + ": " + ec.message());
  for (fs::recursive_directory_iterator end; it != end; it.increment(ec)) {
    if (ec) return MakeError("Cannot read " + PathText(source) + ": " + ec.message());
    // Asks about the entry itself, not what it points to, so a link to a regular file fails the
    // next test.
    const auto status = it->symlink_status(ec);
    if (ec) return MakeError("Cannot read " + PathText(it->path()) + ": " + ec.message());
    if (!fs::is_regular_file(status)) continue;  // folders come with their files; links are skipped
    if (IsTemporaryFileName(it->path().filename().string())) continue;  // a write that was cut off
    std::string rel(destRel);
    // With destRel "Files\12" and a source file "a/b.txt", rel becomes "Files\12\a\b.txt"; an
    // empty destRel gives no leading separator.
    for (const auto& part : it->path().lexically_relative(source)) {
      if (!rel.empty()) rel += '\\';
      rel += part.string();
    }
    auto target = noCase ? JoinUnderRootNoCase(root, rel) : JoinUnderRoot(root, rel);
    // Hands on the join's own error code, so a caller can tell a refused path from a failed copy.
    // Files copied before it stay.
    if (!target.ok()) return MakeError("Refused " + rel + ": " + target.error().message, target.error().code);
    fs::create_directories(target->parent_path(), ec);
    if (ec) return MakeError("Cannot create " + PathText(target->parent_path()) + ": " + ec.message());
    fs::copy_file(it->path(), *target, fs::copy_options::overwrite_existing, ec);
    if (ec) return MakeError("Cannot copy " + PathText(it->path()) + " to " + PathText(*target) + ": " + ec.message());
  }
  return {};
}

Status DeleteFileIfExists(const fs::path& path) {
  std::error_code ec;
  // Does not follow links: a dangling link counts as existing, and the link goes, not its target.
  const auto st = fs::symlink_status(path, ec);
  if (!fs::exists(st)) return {};
  if (fs::is_directory(st)) return MakeError("Cannot delete " + PathText(path) + ": is a folder");
  // remove returns false without an error when the file vanished since the check; that counts as
  // deleted.
  if (!fs::remove(path, ec) && ec) return MakeError("Cannot delete " + PathText(path) + ": " + ec.message());
  return {};
}

}  // namespace pallax
