/*
 * Builds a mod's upload archive in a work tree on disk and then proves that unpacking gives the
 * same files back. PrepareWorkTree has to run first, because BuildModInWorkTree packs whatever
 * lies in the tree's three archived folders. The build copies the package and the option files,
 * writes the templates, description and file record, and packs the result last. VerifyBuiltArchive
 * takes the returned BuiltMod, unpacks its zip into a separate folder and compares both sides byte
 * by byte.
 */
#include "admin/publish_build.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <system_error>

#include "core/encoding.h"
#include "core/paths.h"
#include "catalogue/archive_unpack.h"
#include "install/mod_options.h"
#include "platform/archive.h"
#include "platform/platform.h"

namespace pallax {

namespace {

// Lies inside the work tree but beside the three archived folders, so neither the packing nor the
// list of expected files picks it up.
constexpr const char* kCheckFolder = "Check";

// Joins a relative path to root and, when JoinUnderRoot refuses it, names the path in the error.
// The copies and saves into the work tree take their targets from here.
Result<fs::path> Under(const fs::path& root, const std::string& rel) {
  auto p = JoinUnderRoot(root, rel);
  if (!p.ok()) return MakeError("Refused path " + rel + ": " + p.error().message);
  return p;
}

Status CopyInto(const fs::path& source, const fs::path& target) {
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return MakeError("Cannot create " + PathText(target.parent_path()) + ": " + ec.message());
  fs::copy_file(source, target, fs::copy_options::overwrite_existing, ec);
  if (ec) return MakeError("Cannot copy " + PathText(source) + " to " + PathText(target) + ": " + ec.message());
  return {};
}

Status SaveUnder(const fs::path& root, const std::string& rel, const LineList& lines) {
  auto target = Under(root, rel);
  if (!target.ok()) return target.error();
  std::error_code ec;
  fs::create_directories(target->parent_path(), ec);
  if (ec) return MakeError("Cannot create " + PathText(target->parent_path()) + ": " + ec.message());
  return lines.Save(*target);
}

// The files below folder as (name below base with '\', path): a folder's files
// by name, then its sub-folders by name.
void ListTree(const fs::path& base, const fs::path& folder, std::vector<std::pair<std::string, fs::path>>& out) {
  std::error_code ec;
  std::vector<fs::path> files, folders;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    // symlink_status does not follow links, so a link is neither listed as a file nor entered as a
    // folder. A link back to a parent folder therefore cannot cause endless recursion.
    const auto status = it->symlink_status(ec);
    if (fs::is_directory(status)) folders.push_back(it->path());
    if (fs::is_regular_file(status)) files.push_back(it->path());
  }
  // A directory iterator has no defined order; sorting gives the same tree the same entry order in
  // each archive.
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  for (const fs::path& f : files) {
    std::string rel;
    // The name is joined from its parts so that it has '\' on every platform: the file x.txt in
    // Files/ab becomes Files\ab\x.txt.
    for (const auto& part : f.lexically_relative(base)) rel += (rel.empty() ? "" : "\\") + part.string();
    out.emplace_back(rel, f);
  }
  for (const fs::path& d : folders) ListTree(base, d, out);
}

// Every file below root's three archived folders, by name below root.
std::map<std::string, fs::path> ArchivedFiles(const fs::path& root) {
  std::vector<std::pair<std::string, fs::path>> listed;
  for (const char* folder : {"Files", "INF_INFO", "INF_FILES"}) ListTree(root, root / folder, listed);
  return {listed.begin(), listed.end()};
}

// Anything below root that is not a folder of the layout's files (what an
// extraction must not have produced).
std::vector<std::string> StrayEntries(const fs::path& root) {
  std::vector<std::string> stray;
  std::error_code ec;
  // Looks at the top level only. Unexpected files inside the three folders are found by the last
  // comparison in VerifyBuiltArchive.
  for (fs::directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (name != "Files" && name != "INF_INFO" && name != "INF_FILES") stray.push_back(name);
  }
  return stray;
}

bool SameBytes(const fs::path& a, const fs::path& b) {
  std::error_code ec;
  // When neither size can be read, both calls return the same error value; ec then still makes the
  // files count as different.
  if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
  std::FILE* fa = std::fopen(a.c_str(), "rb");
  std::FILE* fb = std::fopen(b.c_str(), "rb");
  bool same = fa != nullptr && fb != nullptr;
  std::vector<char> ba(1 << 16), bb(1 << 16);
  while (same) {
    const std::size_t na = std::fread(ba.data(), 1, ba.size(), fa);
    const std::size_t nb = std::fread(bb.data(), 1, bb.size(), fb);
    // Blocks are up to 65536 bytes: a file of 100000 bytes is compared as 65536, then 34464, and
    // the next read of 0 ends the loop.
    if (na != nb || !std::equal(ba.begin(), ba.begin() + static_cast<std::ptrdiff_t>(na), bb.begin())) same = false;
    if (na == 0) break;
  }
  if (fa) std::fclose(fa);
  if (fb) std::fclose(fb);
  return same;
}

// The client's way from a downloaded archive to the files in DataDir: the one
// checked unpack path, on a copy (a refused archive is deleted by it).
Status UnpackAsClient(const fs::path& dataDir, const fs::path& zip, const std::string& id) {
  const fs::path copy = dataDir / zip.filename();
  std::error_code ec;
  fs::copy_file(zip, copy, fs::copy_options::overwrite_existing, ec);
  if (ec) return MakeError("Cannot copy " + PathText(zip) + ": " + ec.message());
  if (Status s = UnpackServerArchive(dataDir, copy, ArchiveLayout::Mod(id)); !s.ok()) return s;
  // The copy lies at the top of the folder that VerifyBuiltArchive searches for stray entries, so
  // leaving it there would fail the verification. Removing a file that is already gone is no
  // error.
  fs::remove(copy, ec);
  if (ec) return MakeError("Cannot remove " + PathText(copy) + ": " + ec.message());
  return {};
}

}  // namespace

fs::path UploadWorkTree(const fs::path& dataDir) { return dataDir / "Admin" / "Upload"; }

Status PrepareWorkTree(const fs::path& dataDir) {
  const fs::path tree = UploadWorkTree(dataDir);
  // Files left from an earlier build would otherwise be packed into the next mod's archive.
  if (Status s = platform::RemoveTree(tree); !s.ok()) return s;
  std::error_code ec;
  for (const char* sub : {"INF_INFO", "INF_FILES", "Files"}) {
    fs::create_directories(tree / sub, ec);
    if (ec) return MakeError("Cannot create " + PathText(tree / sub) + ": " + ec.message());
  }
  return {};
}

Result<BuiltMod> BuildModInWorkTree(const BuildInput& input) {
  BuiltMod built;
  built.workTree = UploadWorkTree(input.dataDir);
  const fs::path& tree = built.workTree;
  const std::string& id = input.id;
  // The id becomes part of folder and file names below, so it is tested before any path is built
  // from it.
  if (!IsValidModId(id)) return MakeError("not a mod id: " + id);

  // The file options' alternatives: which package files leave the package.
  std::set<std::string> movedOut;  // folded package paths
  std::vector<std::pair<std::string, fs::path>> optionFiles;  // (bare name, source)
  if (input.fileOptions) {
    const FileOptionFile opt2{*input.fileOptions};
    // Converts the template's row number, counted from 1, to the row index used below. Row 3 gives
    // 2; without a default the result is -1, which matches no row, so all alternatives leave the
    // package.
    const int defaultRow = opt2.DefaultOption().value_or(0) - 1;
    for (const auto& [row, path] : FileOptionRows(*input.fileOptions)) {
      const PackageFile* file = input.package.Find(path);
      if (file == nullptr) return MakeError("File option " + std::to_string(row + 1) + ": " + path + " is missing");
      // Each listed row goes to the shared option folder, the default one included. Only the other
      // rows are also taken out of the mod's own folder, which therefore holds the default choice.
      optionFiles.emplace_back(BareFileName(path), file->source);
      if (row != defaultRow) movedOut.insert(FoldCase(file->rel));
    }
  }

  for (const PackageFile& file : input.package.files) {
    // Both sides are folded, so a template path that differs from the package in letter case still
    // takes the right file out.
    if (movedOut.count(FoldCase(file.rel)) != 0) continue;
    auto target = Under(tree, "Files\\" + id + "\\" + file.rel);
    if (!target.ok()) return target.error();
    if (Status s = CopyInto(file.source, *target); !s.ok()) return s.error();
    // Only files that stay in the mod's own folder are listed. Alternatives that were moved out
    // thus reach neither the multi-use check nor the file record.
    built.files.push_back(file.rel);
  }
  for (const auto& [bare, source] : optionFiles) {
    auto target = Under(tree, std::string("Files\\") + kOpt2FolderName + "\\" + bare);
    if (!target.ok()) return target.error();
    if (Status s = CopyInto(source, *target); !s.ok()) return s.error();
  }
  if (input.lineOptions) {
    if (Status s = SaveUnder(tree, "Files\\" + id + ".opt", *input.lineOptions); !s.ok()) return s.error();
    built.lineOptions = tree / "Files" / (id + ".opt");
  }
  if (input.fileOptions) {
    if (Status s = SaveUnder(tree, "Files\\" + id + ".opt2", *input.fileOptions); !s.ok()) return s.error();
    built.fileOptions = tree / "Files" / (id + ".opt2");
  }
  if (Status s = SaveUnder(tree, "INF_INFO\\" + id + ".inf", input.description); !s.ok()) return s.error();
  built.description = tree / "INF_INFO" / (id + ".inf");

  // Needs the complete built.files, so it follows the copying, and it precedes the packing because
  // the record it yields is itself an archived file.
  built.multiUse = CheckMultiUse(input.dataDir, id, built.files, input.multiUse, input.singleCategory);
  LineList record(built.multiUse.record);
  record.set_encoding(RecordEncodingFor(record.lines()));
  if (Status s = SaveUnder(tree, "INF_FILES\\" + id + ".inf", record); !s.ok()) return s.error();

  std::vector<std::pair<std::string, fs::path>> entries;
  for (const char* folder : {"Files", "INF_INFO", "INF_FILES"}) ListTree(tree, tree / folder, entries);
  // The zip is placed at the top of the tree, outside the listed folders, so it cannot become one
  // of its own entries.
  built.zip = tree / (id + ".zip");
  if (Status s = platform::CreateArchive(built.zip, entries); !s.ok()) return s.error();
  for (const auto& entry : entries) built.archiveEntries.push_back(entry.first);
  return built;
}

Status VerifyBuiltArchive(const BuiltMod& built, const std::string& id) {
  const fs::path check = built.workTree / kCheckFolder;
  // The folder is removed at the end only after a successful run, so one left by a failed run is
  // cleared here; its files would otherwise be taken for unpacked ones.
  if (Status s = platform::RemoveTree(check); !s.ok()) return s;
  std::error_code ec;
  fs::create_directories(check, ec);
  if (ec) return MakeError("Cannot create " + PathText(check) + ": " + ec.message());
  if (Status s = UnpackAsClient(check, built.zip, id); !s.ok()) {
    return MakeError("A user's program would refuse this archive: " + s.error().message);
  }
  const auto stray = StrayEntries(check);
  if (!stray.empty()) return MakeError("The archive unpacks " + stray.front() + ", which is not part of a mod.");
  // Expected files are read from the work tree again instead of from built.archiveEntries, because
  // their paths are needed to compare the contents.
  const auto expected = ArchivedFiles(built.workTree);
  const auto unpacked = ArchivedFiles(check);
  for (const auto& [name, path] : expected) {
    auto it = unpacked.find(name);
    if (it == unpacked.end()) return MakeError("The archive does not give back " + name + ".");
    if (!SameBytes(path, it->second)) return MakeError("The archive gives back " + name + " changed.");
  }
  // The loop above finds files that are lost or changed; this opposite direction finds files that
  // appear only after unpacking.
  for (const auto& [name, path] : unpacked) {
    if (expected.count(name) == 0) return MakeError("The archive gives back " + name + ", which was not packed.");
  }
  return platform::RemoveTree(check);
}

}  // namespace pallax
