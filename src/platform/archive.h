// Zip archives (libzip).
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "core/result.h"

namespace pallax::platform {

namespace fs = std::filesystem;

// Extracts every entry into folder, creating sub-folders and replacing files.
// Entry names may use '\' or '/'. The archive is checked completely before
// anything is written: an entry that would leave the folder (absolute, drive
// letter, "..", a link) or an unreadable archive fails the whole extraction
// with an error and nothing is written. Every file is decompressed beside its
// target first and replaces it only when all entries decompressed without
// error; a damaged entry removes what this call had written and created.
// A symbolic link inside folder is followed only when it stays inside folder.
Status ExtractArchive(const fs::path& zip_path, const fs::path& folder);

// Entry names of an archive, as stored (separators untouched; names without
// the UTF-8 flag that are not valid UTF-8 are read as code page 437).
Result<std::vector<std::string>> ArchiveEntries(const fs::path& zip_path);

// Writes an archive of the given files: (entry name, source file) pairs,
// compressed with Deflate; a source folder gives a folder entry. The archive
// replaces zip_path only when it was written completely.
Status CreateArchive(const fs::path& zip_path, const std::vector<std::pair<std::string, fs::path>>& entries);

}  // namespace pallax::platform
