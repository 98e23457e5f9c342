// The checks a mod must pass before anything of it is written to the server:
// the texts of its records, the source folders, the pictures and the option
// templates. Pure functions over the request and the local disk (read only);
// any thread. Each returns the message to show, or nothing when the input
// can be published.
//
// What is refused, and why:
//  - texts: a line break or another control character in any text that goes
//    into a line-based record (it would shift every later line); a display
//    name that is empty after cleaning or holds '"' (mod list lines are split
//    at quotes and commas); texts the record's encoding cannot hold;
//  - a source folder whose last name is not "mods" or "res_mods", links and
//    special files inside it, names a Windows game folder cannot hold, two
//    paths that are one file on Windows (they differ only in letter case),
//    the same file in both folders, a folder without files;
//  - a picture that is not a JPEG file;
//  - a line-option template whose configuration file is not in the package,
//    whose line numbers are no numbers or pass the end of that file, whose
//    choices leave gaps, or that holds a seventh block; a file-option template
//    whose default is not a filled row, whose rows leave gaps, whose paths are
//    not files of the package, or whose bare file names repeat.
#pragma once

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_list.h"
#include "core/result.h"

namespace pallax {

namespace fs = std::filesystem;

// Removes every ' ! ? _ , ; + . : from a display name; blanks stay.
std::string CleanModName(std::string_view typed);

// Why one file or folder name cannot exist in a Windows game folder: empty,
// not UTF-8, a control character, one of < > : " / \ | ? *, a trailing dot or
// blank, a reserved device name (CON, PRN, AUX, NUL, COM1-9, LPT1-9, also
// with an extension), longer than 255 bytes. nullopt when it can.
std::optional<std::string> WindowsNameProblem(std::string_view name);

// Why a text cannot be a line of a record: a line break or another control
// character. `what` names the field in the message.
std::optional<std::string> RecordTextProblem(std::string_view what, std::string_view text);

// The encoding a record built in memory is written in: the ANSI code page when it
// holds every line, otherwise UTF-8 with a byte order mark (which every
// reader of the program detects), so no character is lost.
TextEncoding RecordEncodingFor(const std::vector<std::string>& lines);

// A file that starts like a JPEG picture (FF D8 FF).
std::optional<std::string> PictureProblem(const fs::path& picture);

// The last name of a folder path, with trailing separators ignored
// ("C:/x/res_mods/" gives "res_mods").
std::string LastFolderName(const fs::path& folder);

// One file of the package that will be published.
struct PackageFile {
  std::string rel;  // below Files\<id>\, '\' separated, first name "mods" or "res_mods"
  fs::path source;  // the admin's file
};

// The package as the admin's folders give it, checked: folder is the mods or
// res_mods folder, dualFolder (may be empty) a second folder published under
// "mods". Files are in listing order: the files of a folder (by name), then
// its sub-folders (by name).
struct PackageScan {
  std::vector<PackageFile> files;
  // Folded path (FoldCase) -> index in files, for lookups as the game does them.
  std::map<std::string, std::size_t> byFoldedPath;
  const PackageFile* Find(std::string_view rel) const;
};

// Walks the folders without following links. workTree is the folder the
// pipeline builds in: a source folder inside it, or one that contains it, is
// refused (the pipeline deletes the work tree, and copying would recurse).
Result<PackageScan> ScanPackageFolders(const fs::path& folder, const fs::path& dualFolder, const fs::path& workTree);

// A line-option template checked against the package: configuration file,
// line numbers, choices from the first position, at most six blocks.
std::optional<std::string> LineOptionsProblem(const LineList& opt, const PackageScan& package);

// The rows of a file-option template that name a file: (row 0..9, path).
std::vector<std::pair<int, std::string>> FileOptionRows(const LineList& opt2);

// A file-option template checked against the package: 22 lines, a default
// row 1..10 that is filled, rows filled from the first on with a name and a
// path each, every path a file of the package, bare file names distinct
// (ignoring letter case: Files\OPT2\ holds them side by side).
std::optional<std::string> FileOptionsProblem(const LineList& opt2, const PackageScan& package);

}  // namespace pallax
