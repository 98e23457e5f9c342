// Building a mod for the server in the work tree DataDir\Admin\Upload\, and
// checking the archive the way a user's program will read it.
//
// Work tree (deleted and made anew at every upload):
//   Files\<id>\mods\..., Files\<id>\res_mods\...  the package
//   Files\<id>.opt, Files\<id>.opt2               the option files (when published)
//   Files\OPT2\<bare name>                        the file options' files
//   INF_INFO\<id>.inf                             the description record
//   INF_FILES\<id>.inf                            the file list record
//   <id>.zip                                      the archive of the three folders
//   Check\                                        the archive extracted again
//
// The file options' alternatives live only in Files\OPT2\; the default one
// stays in the package too. The file list record lists the package's files
// (paths below the game folder) without the multi-use files.
//
// The archive holds every file of Files\, INF_INFO\ and INF_FILES\, in this
// order, named by its path below the work tree with backslashes, compressed
// with Deflate; a folder's files come before its sub-folders, each by name;
// folders have no entries of their own.
//
// Any thread; only local files. Source files are read, never locked or
// changed.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "admin/multi_use.h"
#include "admin/publish_checks.h"
#include "core/line_list.h"
#include "core/result.h"

namespace pallax {

namespace fs = std::filesystem;

fs::path UploadWorkTree(const fs::path& dataDir);

// What goes into the work tree.
struct BuildInput {
  fs::path dataDir;
  std::string id;
  PackageScan package;
  LineList description;               // INF_INFO\<id>.inf
  std::optional<LineList> lineOptions;  // Files\<id>.opt, as published
  std::optional<LineList> fileOptions;  // Files\<id>.opt2, as published (checked by FileOptionsProblem)
  std::vector<std::string> multiUse;  // the multi-use list
  bool singleCategory = false;        // skips the multi-use check
};

struct BuiltMod {
  fs::path workTree;
  fs::path zip;
  fs::path description;                  // INF_INFO\<id>.inf
  std::optional<fs::path> lineOptions;   // Files\<id>.opt
  std::optional<fs::path> fileOptions;   // Files\<id>.opt2
  std::vector<std::string> files;        // the package's files below the game folder
  MultiUseCheck multiUse;                // record = the file list record
  std::vector<std::string> archiveEntries;
};

// Deletes the work tree and makes its folders anew (no wait: nothing holds
// the files open).
Status PrepareWorkTree(const fs::path& dataDir);

// Fills the work tree, runs the multi-use check and builds the archive.
Result<BuiltMod> BuildModInWorkTree(const BuildInput& input);

// Extracts the archive with the client's own checked unpack path into
// workTree\Check\ and compares every file with the work tree: the same files,
// byte for byte, and nothing else.
Status VerifyBuiltArchive(const BuiltMod& built, const std::string& id);

}  // namespace pallax
