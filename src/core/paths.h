// Joining relative paths that come from data (records, archives, option
// files, the server) to a root folder.
//
// Relative paths inside data use backslashes. JoinUnderRoot is the one way such
// a path reaches the file system: it turns it into a native path below root and
// refuses anything that would leave the root: an absolute path, a drive letter,
// a UNC path, a ".." component, or a component that resolves through a link to
// a place outside the root.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace pallax {

namespace fs = std::filesystem;

enum PathErrorCode { kPathEmpty = 1, kPathAbsolute, kPathDrive, kPathDotDot, kPathEscapesViaLink, kPathBadName };

// rel may use '\' or '/'. Empty components and "." are skipped; a path that
// names nothing else is refused (kPathEmpty). Also refused: a name with ':'
// or a control character (kPathBadName), "X:" anywhere (kPathDrive), and a
// name made only of dots and blanks (kPathDotDot: Windows reads it as "..").
// Every link met on the way, the last name included, must resolve inside root.
Result<fs::path> JoinUnderRoot(const fs::path& root, std::string_view rel);

// The names of rel as JoinUnderRoot reads them (empty names and "." left
// out), with its refusals; the file system is not looked at.
Result<std::vector<std::string>> SplitRelativePath(std::string_view rel);

// As JoinUnderRoot, and then, for every component that does not exist with the
// exact spelling, takes an existing entry whose name differs only in letter
// case (the game folder is case-insensitive on Windows and under Wine).
Result<fs::path> JoinUnderRootNoCase(const fs::path& root, std::string_view rel);

// As JoinUnderRootNoCase for a path that is about to be deleted: the folders
// on the way must stay inside root, but the last name may be a link leading
// anywhere, since deleting removes the link itself and never its target.
Result<fs::path> JoinUnderRootForRemoval(const fs::path& root, std::string_view rel);

// Joins many paths from data below one root for one operation, with the
// results and refusals of JoinUnderRoot (Spelling::kExact) or
// JoinUnderRootNoCase (Spelling::kAnyCase). The root is resolved once, and
// each folder on the way is looked up and checked once per joiner (a folder's
// listing, for names in another letter case, is read once as well); of each
// path only the last name is looked at anew, without following it: a link
// there gets the full check. So a joiner serves one operation on one thread
// whose own work does not replace the folders it joins into (files inside
// them may come and go); anything else uses the functions above or a new
// joiner.
class PathJoiner {
 public:
  enum class Spelling { kExact, kAnyCase };
  // How a name is looked up in its folder. kEachName looks at each name on
  // disk when it is joined. kListings is for an operation that only reads the
  // tree (a scan): a folder that is looked into more than a few times has its
  // entries read once, and later names in it are looked up there, with the
  // entry type the listing gives (a link is still checked in full, and a name
  // whose type the listing does not tell is looked at on disk). Results and
  // refusals are those of kEachName as long as the tree does not change;
  // names created after a folder was listed are not seen.
  enum class Lookup { kEachName, kListings };
  PathJoiner(fs::path root, Spelling spelling, Lookup lookup = Lookup::kEachName);
  ~PathJoiner();
  PathJoiner(const PathJoiner&) = delete;
  PathJoiner& operator=(const PathJoiner&) = delete;
  PathJoiner(PathJoiner&&) noexcept;
  PathJoiner& operator=(PathJoiner&&) noexcept;

  Result<fs::path> Join(std::string_view rel);

  // What Join saw at the path's last name (without following it).
  enum class Seen {
    kNothing,      // nothing is there (the name or a folder on the way is missing)
    kRegularFile,  // a regular file, no link
    kOther,        // a folder, a link (inside the root), anything else
  };
  // As Join, and what is there: for kNothing and kRegularFile no further
  // look at the path is needed.
  Result<fs::path> Join(std::string_view rel, Seen& seen);
  // Whether rel names a regular file, a link inside the root to one
  // included; false for a refused path. Makes no path unless a link is met.
  bool HoldsFile(std::string_view rel);

  const fs::path& root() const;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// The mod id rule: a decimal number text (digits only, at least one, no sign).
bool IsValidModId(std::string_view id);

// Whether a file name is one of the program's own temporary names: a file
// being written beside its target (".<name>.part-<16 hex digits>", made by
// CreateTempBeside) or a staging folder (".pallax-unpack-<hex>"). Such a name
// is never part of a package; one left behind was cut off.
bool IsTemporaryFileName(std::string_view name);

// A native path as text for log lines and messages.
std::string PathText(const fs::path& p);

}  // namespace pallax
