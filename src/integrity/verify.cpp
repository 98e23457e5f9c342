/*
 * Compares the files that mods' records name with the copies in their packages and collects the
 * differences as findings. VerifyInstalledMods settles which ids to check, then hands each to one
 * ModVerifier, which reads the record through InstalledRecord and calls CompareFile for each line.
 * The verifier writes into a report and a digest index that the caller owns, and the index is
 * saved once all mods are done. The path and record helpers are also used on their own by the
 * conflict search, so both agree on what counts as the same file.
 */
#include "integrity/verify.h"

#include <algorithm>
#include <map>
#include <set>
#include <system_error>

#include "catalogue/mirror.h"
#include "core/file_checks.h"
#include "core/line_list.h"
#include "core/paths.h"
#include "install/saved_config.h"
#include "integrity/verify_index.h"
#include "platform/platform.h"

namespace pallax {

namespace {


bool StartsWith(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && text.substr(0, prefix.size()) == prefix;
}

// Keeps references to the request, index and report, which must outlive it. Findings pile up in
// the report across calls of Verify.
class ModVerifier {
 public:
  ModVerifier(const VerifyRequest& request, VerifyIndex& index, VerifyReport& report, std::int64_t startNs)
      : request_(request), index_(index), report_(report), startNs_(startNs) {}

  void Verify(const std::string& id) {
    // Listed before the checks, so a mod that is refused or has no readable record still counts as
    // verified.
    report_.mods.push_back(id);
    auto paths = MirrorPathsFor(request_.dataDir, id);
    if (!paths.ok()) {
      Add(id, FindingKind::Refused, "", paths.error().message);
      return;
    }
    auto record = InstalledRecord(request_.dataDir, id);
    if (!record.ok()) {
      Add(id, FindingKind::Unreadable, "", record.error().message);
      return;
    }
    std::error_code ec;
    const bool packageThere = fs::is_directory(paths->package, ec);
    // The loop still runs without a package: CompareFile then gets a null pointer and can only
    // report refused and missing game files.
    if (!packageThere) Add(id, FindingKind::PackageMissing, "", "");
    for (const std::string& rel : record.value()) {
      ++report_.files;
      CompareFile(id, rel, packageThere ? &paths->package : nullptr);
    }
  }

 private:
  void Add(const std::string& id, FindingKind kind, const std::string& rel, std::string detail) {
    // A finding for the whole mod has an empty rel and so is never marked as configuration.
    report_.findings.push_back(Finding{id, kind, rel, std::move(detail), !rel.empty() && IsConfigPath(rel)});
  }

  // Goes from cheap to costly tests: path, existence, size, then digest. One line can give two
  // findings, NotInPackage and Missing, when the file is in neither place; the other results end
  // the comparison.
  void CompareFile(const std::string& id, const std::string& rel, const fs::path* package) {
    auto game = JoinUnderRootNoCase(request_.gameDir, rel);
    if (!game.ok()) {
      Add(id, FindingKind::Refused, rel, game.error().message);
      return;
    }
    fs::path source;
    bool inPackage = false;
    if (package) {
      auto packaged = JoinUnderRootNoCase(*package, rel);
      if (!packaged.ok()) {
        Add(id, FindingKind::Refused, rel, packaged.error().message);
        return;
      }
      source = std::move(packaged).value();
      inPackage = IsFile(source);
      if (!inPackage) Add(id, FindingKind::NotInPackage, rel, "");
    }
    if (!IsFile(*game)) {
      Add(id, FindingKind::Missing, rel, "");
      return;
    }
    if (!inPackage) return;
    std::error_code ec;
    const std::uintmax_t gameSize = fs::file_size(*game, ec);
    std::error_code ec2;
    const std::uintmax_t packageSize = fs::file_size(source, ec2);
    // Must come before the sizes are compared, because file_size returns the same error value for
    // each failure and two failures would look like equal sizes.
    if (ec || ec2) {
      Add(id, FindingKind::Unreadable, rel, (ec ? ec : ec2).message());
      return;
    }
    // Different sizes prove a change, so neither file has to be read. Sizes 12 and 14 give "size
    // 12, package 14".
    if (gameSize != packageSize) {
      Add(id, FindingKind::Changed, rel,
          "size " + std::to_string(gameSize) + ", package " + std::to_string(packageSize));
      return;
    }
    Result<std::string> gameDigest = index_.Digest(*game, startNs_);
    // A failed game digest is passed on as the package result, which spares the second read and
    // leaves one check for both errors.
    Result<std::string> packageDigest =
        gameDigest.ok() ? index_.Digest(source, startNs_) : Result<std::string>(gameDigest.error());
    if (!packageDigest.ok()) {
      Add(id, FindingKind::Unreadable, rel, packageDigest.error().message);
      return;
    }
    if (gameDigest.value() != packageDigest.value()) Add(id, FindingKind::Changed, rel, "contents differ");
  }

  const VerifyRequest& request_;
  VerifyIndex& index_;
  VerifyReport& report_;
  std::int64_t startNs_;
};

}  // namespace

// Maps Res_Mods/GUI/a.swf to res_mods\gui\a.swf. Bytes outside A to Z and the slash stay as they
// are, so the length never changes. The result is a key for comparing; callers keep the original
// spelling for output.
std::string FoldedGamePath(std::string_view rel) {
  std::string text(rel);
  for (char& c : text) {
    if (c == '/') c = '\\';
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

// Leading ".\" and "\" are stripped repeatedly, so ./Res_Mods/Configs/a.xml is recognised. The
// prefixes end in a backslash, so the folder name alone, or a neighbour such as
// mods\configs2\a.xml, does not match.
bool IsConfigPath(std::string_view rel) {
  std::string folded = FoldedGamePath(rel);
  while (StartsWith(folded, ".\\") || StartsWith(folded, "\\")) folded.erase(0, folded[0] == '.' ? 2 : 1);
  return StartsWith(folded, "res_mods\\configs\\") || StartsWith(folded, "mods\\configs\\");
}

const char* FindingKindText(FindingKind kind) {
  switch (kind) {
    case FindingKind::Missing: return "missing";
    case FindingKind::Changed: return "changed";
    case FindingKind::NotInPackage: return "not in package";
    case FindingKind::PackageMissing: return "package missing";
    case FindingKind::Refused: return "refused";
    case FindingKind::NotInstalled: return "not installed";
    case FindingKind::Unreadable: return "unreadable";
  }
  return "unknown";
}

std::string FindingLine(const Finding& finding) {
  std::string line = finding.id + ": " + FindingKindText(finding.kind);
  if (!finding.rel.empty()) line += ": " + finding.rel;
  if (!finding.detail.empty()) line += " (" + finding.detail + ")";
  return line;
}

Result<std::vector<std::string>> InstalledRecord(const fs::path& dataDir, const std::string& id) {
  auto paths = MirrorPathsFor(dataDir, id);
  if (!paths.ok()) return paths.error();
  LineList list;
  const fs::path& file = IsFile(paths->infFiles) ? paths->infFiles : paths->infActive;
  if (Status s = list.Load(file); !s.ok()) return s.error();
  std::vector<std::string> lines;
  std::set<std::string> seen;
  for (const std::string& line : list.lines()) {
    if (line.empty()) continue;
    // Keeps the first spelling and the order of the record. Of Gui/a.xml and gui\a.xml only the
    // first remains, which lets callers count one line as one file.
    if (seen.insert(FoldedGamePath(line)).second) lines.push_back(line);
  }
  return lines;
}

std::vector<std::string> ModsToVerify(const fs::path& dataDir, const fs::path& gameDir) {
  const std::vector<std::string> marked = InstalledModIds(dataDir);
  std::set<std::string> ids(marked.begin(), marked.end());
  // Which records name each file, for the mods without a marker.
  std::map<std::string, int> writers;
  std::vector<std::pair<std::string, std::vector<std::string>>> unmarked;
  // All records are counted before any unmarked mod is judged, since a later record may name the
  // same file. Mods with a marker are counted too, so their files cannot vouch for another mod.
  for (const auto& file : platform::ListFiles(dataDir / "INF_FILES", "*.inf")) {
    const std::string id = file.stem().string();
    if (!IsValidModId(id)) continue;
    auto record = InstalledRecord(dataDir, id);
    if (!record.ok()) continue;
    for (const std::string& rel : record.value()) ++writers[FoldedGamePath(rel)];
    if (!ids.contains(id)) unmarked.emplace_back(id, std::move(record).value());
  }
  for (const auto& [id, record] : unmarked) {
    for (const std::string& rel : record) {
      // If unmarked mods 7 and 9 both list a.xml and only 9 lists b.xml, a.xml has count 2 and
      // proves nothing, while b.xml in the game folder adds 9. One such file is enough.
      if (writers[FoldedGamePath(rel)] != 1) continue;
      auto game = JoinUnderRootNoCase(gameDir, rel);
      if (game.ok() && IsFile(*game)) {
        ids.insert(id);
        break;
      }
    }
  }
  std::vector<std::string> ordered(ids.begin(), ids.end());
  // Shorter ids come first, so 9 precedes 10, where plain text order would put 10 first.
  // FindConflicts takes its installed mods in this order.
  std::sort(ordered.begin(), ordered.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return ordered;
}

Result<VerifyReport> VerifyInstalledMods(const VerifyRequest& request) {
  std::error_code ec;
  if (request.gameDir.empty() || !fs::is_directory(request.gameDir, ec)) {
    return MakeError("No game folder: " + PathText(request.gameDir));
  }
  // Taken once before the file checks start and passed to every Digest call, so the whole run
  // shares one reference time.
  const std::int64_t startNs = FileClockNowNs();
  const std::vector<std::string> installed = ModsToVerify(request.dataDir, request.gameDir);
  VerifyReport report;
  std::vector<std::string> ids;
  for (const std::string& id : request.ids.empty() ? installed : request.ids) {
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) continue;
    // The installed list is worked out even when ids were requested, because it decides which of
    // them may be verified. An id outside it gets a finding and is not counted in the progress
    // total.
    if (std::find(installed.begin(), installed.end(), id) == installed.end()) {
      report.findings.push_back(Finding{id, FindingKind::NotInstalled, "", "", false});
      continue;
    }
    ids.push_back(id);
  }

  VerifyIndex index = VerifyIndex::Load(request.dataDir);
  ModVerifier verifier(request, index, report, startNs);
  for (std::size_t k = 0; k < ids.size(); ++k) {
    verifier.Verify(ids[k]);
    if (request.progress) request.progress(k + 1, ids.size());
  }
  report.hashed = index.hashed();
  // The flag tells Save whether the caller asked for particular mods rather than all of them. A
  // failed save leaves the verify successful and is reported only through indexError.
  if (Status s = index.Save(request.dataDir, !request.ids.empty()); !s.ok()) report.indexError = s.error().message;
  return report;
}

}  // namespace pallax
