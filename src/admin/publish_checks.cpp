/*
 * Decides whether a mod's folders, texts, pictures and option templates can be published.
 * ScanPackageFolders walks one or two source folders and returns a PackageScan, the files found
 * plus an index by folded path. LineOptionsProblem and FileOptionsProblem look up in that scan,
 * through Find, the paths their templates name, so a scan must have succeeded before them. The
 * text, name and picture checks need no scan. A check stops at the first problem and returns its
 * message.
 */
#include "admin/publish_checks.h"

#include <algorithm>
#include <charconv>
#include <cstdio>
#include <set>
#include <system_error>

#include "admin/profile_creation.h"
#include "core/encoding.h"
#include "core/paths.h"
#include "install/mod_options.h"

namespace pallax {

namespace {

constexpr std::string_view kRemovedFromNames = "'!?_,;+.:";
constexpr std::size_t kMaxNameBytes = 255;
// Line 0 and six blocks of 14 lines: what users are shown.
constexpr std::size_t kShownOptionLines = 1 + 14 * kOptionGroupCount;

std::string Quoted(std::string_view s) { return "\"" + std::string(s) + "\""; }

std::string RelOf(const fs::path& p, const fs::path& base) {
  std::string rel;
  for (const auto& part : p.lexically_relative(base)) {
    if (!rel.empty()) rel += '\\';
    rel += part.string();
  }
  return rel;
}

// True when inner is outer or lies below it (after resolving what exists).
bool IsSameOrInside(const fs::path& inner, const fs::path& outer) {
  std::error_code ec;
  const fs::path a = fs::weakly_canonical(inner, ec);
  if (ec) return false;
  const fs::path b = fs::weakly_canonical(outer, ec);
  if (ec) return false;
  // Compares whole names, not characters: /w/mods2 is not inside /w/mods, though its text starts
  // the same.
  auto ai = a.begin();
  for (auto bi = b.begin(); bi != b.end(); ++bi, ++ai) {
    if (bi->empty()) continue;  // a trailing separator
    if (ai == a.end() || *ai != *bi) return false;
  }
  return true;
}

// Reads a whole number with blanks around it: " +12 " gives 12. The plus is taken off by hand
// because from_chars does not accept one. Text left over, as in 12a, or a value too large for long
// long gives nullopt.
std::optional<long long> Integer(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  if (!text.empty() && text.front() == '+') text.remove_prefix(1);
  long long value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// Brings a path from a template into the form of the byFoldedPath keys: /mods/A.xml becomes
// mods\A.xml and is then folded. ScanTree folds its keys with the same FoldCase; changing one side
// alone would make lookups miss.
std::string FoldedRel(std::string rel) {
  std::replace(rel.begin(), rel.end(), '/', '\\');
  while (!rel.empty() && rel.front() == '\\') rel.erase(rel.begin());
  return FoldCase(rel);
}

// Adds the files below root (published as prefix\...) to the scan, files of a
// folder before its sub-folders, each group by name.
Status ScanTree(const fs::path& root, const std::string& prefix, const fs::path& folder, PackageScan& scan,
                std::map<std::string, std::pair<std::string, bool>>& spellings) {
  std::error_code ec;
  std::vector<fs::path> files, folders;
  // A failed open or step ends the loop through ec. The test after the loop tells this from a
  // normal end, so a folder read in part does not pass for a complete one.
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    const fs::path& p = it->path();
    const std::string name = p.filename().string();
    const std::string rel = prefix + "\\" + RelOf(p, root);
    if (auto problem = WindowsNameProblem(name)) {
      return MakeError("The mod folder holds " + Quoted(rel) + ": " + *problem);
    }
    // symlink_status looks at the entry itself, not at what it points to, so a link to a folder is
    // seen as a link and not walked into.
    const auto status = it->symlink_status(ec);
    if (ec) return MakeError("Cannot read " + PathText(p) + ": " + ec.message());
    if (fs::is_symlink(status)) {
      return MakeError("The mod folder holds a link: " + PathText(p) +
                       ". Links are not published; put the file itself there.");
    }
    if (fs::is_directory(status)) {
      folders.push_back(p);
    } else if (fs::is_regular_file(status)) {
      files.push_back(p);
    } else {
      return MakeError("The mod folder holds a special file (not a file, not a folder): " + PathText(p));
    }
    // Two names that Windows takes for one: the published archive would
    // overwrite one with the other in every game folder.
    const bool isFolder = fs::is_directory(status);
    // spellings maps each folded path to the first spelling met and whether that was a folder.
    // mods\Gun and mods\gun share a key but differ in spelling, so they are refused, folders too.
    auto [at, fresh] = spellings.emplace(FoldCase(rel), std::make_pair(rel, isFolder));
    if (!fresh && at->second.first != rel) {
      return MakeError("The mod folder holds " + Quoted(at->second.first) + " and " + Quoted(rel) +
                       ": Windows sees one name, so one would overwrite the other.");
    }
    // The same spelling can come up again only from the second source folder. Two folders of one
    // name are merged; a file against a file or against a folder is refused.
    if (!fresh && (!isFolder || !at->second.second)) {
      return MakeError("Both folders hold " + Quoted(rel) + ": only one of them can be published.");
    }
  }
  if (ec) return MakeError("Cannot read " + PathText(folder) + ": " + ec.message());
  // directory_iterator gives no fixed order, so the listing order has to be made here.
  std::sort(files.begin(), files.end());
  std::sort(folders.begin(), folders.end());
  for (const fs::path& f : files) {
    PackageFile file{prefix + "\\" + RelOf(f, root), f};
    scan.byFoldedPath[FoldCase(file.rel)] = scan.files.size();
    scan.files.push_back(std::move(file));
  }
  // root and prefix stay the same on the way down, so each path is still built from the top of the
  // source folder.
  for (const fs::path& d : folders) {
    if (Status s = ScanTree(root, prefix, d, scan, spellings); !s.ok()) return s;
  }
  return {};
}

Status CheckSourceFolder(const fs::path& folder, const fs::path& workTree, const char* what) {
  std::error_code ec;
  // status follows links, so the source folder itself may be a link, unlike what lies inside it.
  if (!fs::is_directory(fs::status(folder, ec))) {
    return MakeError(std::string(what) + " " + PathText(folder) + " is not a folder.");
  }
  if (IsSameOrInside(folder, workTree) || IsSameOrInside(workTree, folder)) {
    return MakeError(std::string(what) + " " + PathText(folder) + " overlaps the upload work folder " +
                     PathText(workTree) + ", which is deleted at every upload. Choose the mod's own folder.");
  }
  return {};
}

}  // namespace

// The removed characters are ASCII, so going byte by byte never cuts a longer UTF-8 character.
// "Bob's Mod v1.2!" becomes "Bobs Mod v12"; a name of removed characters alone comes out empty.
std::string CleanModName(std::string_view typed) {
  std::string clean;
  for (char c : typed) {
    if (kRemovedFromNames.find(c) == std::string_view::npos) clean += c;
  }
  return clean;
}

std::optional<std::string> WindowsNameProblem(std::string_view name) {
  if (name.empty()) return "an empty name";
  if (!IsValidUtf8(name)) return "the name is not UTF-8 text";
  if (name.size() > kMaxNameBytes) return "the name is longer than 255 bytes";
  // As plain char, bytes from 0x80 up could be negative and count as control characters; unsigned
  // keeps UTF-8 letters valid.
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F) return "a control character in the name";
    if (std::string_view("<>:\"/\\|?*").find(static_cast<char>(c)) != std::string_view::npos) {
      return std::string("the character ") + static_cast<char>(c) + " cannot be in a Windows file name";
    }
  }
  if (name.back() == '.' || name.back() == ' ') return "Windows drops a dot or blank at the end of a name";
  if (IsReservedDeviceName(name)) return "Windows reserves this name for a device";
  return std::nullopt;
}

std::optional<std::string> RecordTextProblem(std::string_view what, std::string_view text) {
  for (unsigned char c : text) {
    if (c == '\r' || c == '\n') return std::string(what) + " must be one line: it holds a line break.";
    if (c < 0x20 || c == 0x7F) return std::string(what) + " holds a control character.";
  }
  if (!IsValidUtf8(text)) return std::string(what) + " is not valid text.";
  return std::nullopt;
}

// A record has one encoding, so a single line outside the code page moves all its lines to UTF-8.
// An empty list gives the ANSI code page.
TextEncoding RecordEncodingFor(const std::vector<std::string>& lines) {
  for (const auto& line : lines) {
    if (!FitsAnsiCodePage(line)) return TextEncoding::Utf8Bom;
  }
  return TextEncoding::AnsiCodePage;
}

std::optional<std::string> PictureProblem(const fs::path& picture) {
  std::error_code ec;
  if (!fs::is_regular_file(picture, ec)) return "The picture " + PathText(picture) + " is not a file.";
  std::FILE* f = std::fopen(picture.c_str(), "rb");
  if (f == nullptr) return "The picture " + PathText(picture) + " cannot be read.";
  unsigned char head[3] = {0, 0, 0};
  // Only the start is read. A file shorter than three bytes gives a smaller n and is refused like
  // a wrong signature.
  const std::size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  if (n != 3 || head[0] != 0xFF || head[1] != 0xD8 || head[2] != 0xFF) {
    return "The picture " + PathText(picture) + " is not a JPEG file: users' programs show JPEG pictures only.";
  }
  return std::nullopt;
}

// A path that ends in a separator has an empty filename, and parent_path takes the separator off.
// has_relative_path ends the loop at a bare root, which is its own parent; the result is then
// empty.
std::string LastFolderName(const fs::path& folder) {
  fs::path p = folder;
  while (p.has_relative_path() && p.filename().empty()) p = p.parent_path();
  return p.filename().string();
}

// The pointer goes into files, so it holds only while the scan lives and files is not changed.
const PackageFile* PackageScan::Find(std::string_view rel) const {
  auto it = byFoldedPath.find(FoldedRel(std::string(rel)));
  return it == byFoldedPath.end() ? nullptr : &files[it->second];
}

Result<PackageScan> ScanPackageFolders(const fs::path& folder, const fs::path& dualFolder, const fs::path& workTree) {
  const std::string top = LastFolderName(folder);
  // Letter case must match, so Mods is refused: this name becomes the first part of the published
  // paths.
  if (top != "mods" && top != "res_mods") {
    return MakeError("The mod folder must be a folder named mods or res_mods (the game folder's names); " +
                     PathText(folder) + " is named " + Quoted(top) + ".");
  }
  if (Status s = CheckSourceFolder(folder, workTree, "The mod folder"); !s.ok()) return s.error();
  if (!dualFolder.empty()) {
    if (Status s = CheckSourceFolder(dualFolder, workTree, "The second (mods) folder"); !s.ok()) return s.error();
    if (IsSameOrInside(dualFolder, folder) || IsSameOrInside(folder, dualFolder)) {
      return MakeError("The second (mods) folder " + PathText(dualFolder) + " and the mod folder " +
                       PathText(folder) + " lie inside each other: their files would be published twice.");
    }
  }
  PackageScan scan;
  // One map for both walks is what finds a path held by both folders. That can happen only when
  // the first folder is itself named mods; below res_mods the paths differ from the first name on.
  std::map<std::string, std::pair<std::string, bool>> spellings;
  if (Status s = ScanTree(folder, top, folder, scan, spellings); !s.ok()) return s.error();
  if (!dualFolder.empty()) {
    if (Status s = ScanTree(dualFolder, "mods", dualFolder, scan, spellings); !s.ok()) return s.error();
  }
  // Folders are not listed, so a tree of empty folders counts as no files.
  if (scan.files.empty()) return MakeError("The mod folder " + PathText(folder) + " holds no files.");
  return scan;
}

std::optional<std::string> LineOptionsProblem(const LineList& opt, const PackageScan& package) {
  LineOptionFile file{opt};
  for (std::size_t i = kShownOptionLines; i < 100 && i < opt.size(); ++i) {
    if (!opt[i].empty()) {
      return "The option template holds text on line " + std::to_string(i) +
             ", after the sixth option block: users are shown six questions at most. Remove the seventh block.";
    }
  }
  bool anyQuestion = false;
  for (int g = 0; g < kOptionGroupCount; ++g) {
    const std::string question = "Question " + std::to_string(g + 1) + " (" + Quoted(file.Caption(g)) + ")";
    bool gap = false;
    int used = 0;
    for (int j = 0; j < kChoicesPerGroup; ++j) {
      const std::string label = file.Line(3 + 14 * g + 2 * j);
      // A label that is just Option and its own number counts as empty: Option2 is unused as the
      // second choice but a real label as the first.
      const bool present = !label.empty() && label != "Option" + std::to_string(j + 1);
      if (present && gap) {
        return question + " has choice " + std::to_string(j + 1) +
               " after an empty one: users are offered the choices from the first on, so fill them in order.";
      }
      if (present) ++used; else gap = true;
    }
    // The line number of an unused block is not checked. Unused blocks may stand between used
    // ones; only the first block must be used if any is.
    if (used == 0) continue;
    if (!anyQuestion && g > 0) {
      return "Question 1 of the option template has no choices: users are then shown no question at all.";
    }
    anyQuestion = true;
    const PackageFile* config = package.Find(file.ConfigPath());
    if (file.ConfigPath().empty() || config == nullptr) {
      return "The option template's first line names the configuration file " + Quoted(file.ConfigPath()) +
             ", which is not a file of the mod folder.";
    }
    LineList configLines;
    if (Status s = configLines.Load(config->source); !s.ok()) {
      return "Cannot read the configuration file " + PathText(config->source) + ": " + s.error().message;
    }
    const auto n = Integer(file.LineNumberText(g));
    if (!n) return question + " names the line " + Quoted(file.LineNumberText(g)) + ", which is not a number.";
    // Line numbers count from 1: in a file of 200 lines, 1 and 200 pass, 0 and 201 do not. The
    // lower bound is tested first, so the cast sees positive values only.
    if (*n < 1 || static_cast<unsigned long long>(*n) > configLines.size()) {
      return question + " changes line " + std::to_string(*n) + " of " + file.ConfigPath() + ", which has " +
             std::to_string(configLines.size()) + " lines.";
    }
  }
  return std::nullopt;
}

// A row is taken when its name is filled, so a named row without a file would come out with an
// empty path. FileOptionsProblem refuses such rows and should have passed the template first.
std::vector<std::pair<int, std::string>> FileOptionRows(const LineList& opt2) {
  FileOptionFile file{opt2};
  std::vector<std::pair<int, std::string>> rows;
  for (int k = 0; k < kFileOptionCount; ++k) {
    if (!file.Name(k).empty()) rows.emplace_back(k, file.Path(k));
  }
  return rows;
}

std::optional<std::string> FileOptionsProblem(const LineList& opt2, const PackageScan& package) {
  // Empty lines past the 22nd are ignored: 25 lines with the last three empty count as 22, but 21
  // lines stay too few.
  std::size_t size = opt2.size();
  while (size > 22 && opt2[size - 1].empty()) --size;
  if (size != 22) {
    return "The file-option template has " + std::to_string(size) + " lines; it must have 22.";
  }
  FileOptionFile file{opt2};
  const auto d = file.DefaultOption();
  // The default counts from 1 and Name from 0, so default 3 is Name(2). The range tests come first
  // to give Name a valid row.
  if (!d || *d < 1 || *d > kFileOptionCount || file.Name(*d - 1).empty()) {
    return "The file-option template's default (line 0: " + Quoted(file.Line(0)) +
           ") must be the number of a filled row, 1 to 10.";
  }
  std::map<std::string, int> bareNames;
  bool gap = false;
  for (int k = 0; k < kFileOptionCount; ++k) {
    const std::string row = "File option " + std::to_string(k + 1);
    const bool named = !file.Name(k).empty();
    if (!named) {
      if (!file.Path(k).empty()) return row + " has a file but no name.";
      gap = true;
      continue;
    }
    if (gap) return row + " follows an empty row: users are offered the options from the first on, so fill them in order.";
    const std::string& path = file.Path(k);
    if (path.empty()) return row + " (" + Quoted(file.Name(k)) + ") has no file.";
    if (package.Find(path) == nullptr) {
      return row + " (" + Quoted(file.Name(k)) + ") names " + Quoted(path) +
             ", which is not a file of the mod folder (the path below the game folder, as mods\\... or res_mods\\...).";
    }
    const std::string bare = BareFileName(path);
    // Keeps the first row that used each folded name. mods\a\Gun.xml and res_mods\b\gun.xml clash
    // here, and so does one file named by two rows.
    auto [at, fresh] = bareNames.emplace(FoldCase(bare), k);
    if (!fresh) {
      return row + " and file option " + std::to_string(at->second + 1) + " both have a file named " + Quoted(bare) +
             ": the alternatives are stored side by side under their bare names, so the names must differ.";
    }
  }
  return std::nullopt;
}

}  // namespace pallax
