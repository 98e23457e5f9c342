// Zip archives (libzip).
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.h"

namespace pallax::platform {

namespace fs = std::filesystem;

// What the central directory of an archive says about one entry; nothing
// is decompressed to learn it.
struct ArchiveEntryInfo {
  std::string name;     // as libzip reads it (UTF-8; names without the UTF-8 flag that are not valid UTF-8 as CP437)
  std::string rawName;  // the bytes as the central directory stores them (libzip's name hides a NUL)
  bool isFolder = false;           // the name ends with '/' or '\'
  bool isLink = false;             // a symbolic link (Unix attributes)
  bool encrypted = false;
  bool compressionSupported = true;
  std::uint64_t size = 0;            // declared size once decompressed
  std::uint64_t compressedSize = 0;  // bytes in the archive
};

// The entries of an archive in their stored order. Fails for a file that is
// not a readable zip archive (an empty file included).
Result<std::vector<ArchiveEntryInfo>> ReadArchiveIndex(const fs::path& zip_path);
// The same for an archive held in memory.
Result<std::vector<ArchiveEntryInfo>> ReadArchiveIndexFromMemory(std::string_view bytes);

// Extracts every entry into folder, creating sub-folders and replacing files.
// The program extracts server archives only through UnpackServerArchive
// (catalogue/archive_unpack.h), which checks them first and extracts into a
// staging folder of its own; nothing else extracts into DataDir.
// Entry names may use '\' or '/'. The archive is checked completely before
// anything is written: an entry that would leave the folder (absolute, drive
// letter, "..", a link) or an unreadable archive fails the whole extraction
// with an error and nothing is written. Every file is decompressed beside its
// target first and replaces it only when all entries decompressed without
// error; a damaged entry (also one that decompresses to more bytes than it
// declares) removes what this call had written and created.
// A symbolic link inside folder is followed only when it stays inside folder.
//
// kNewFolder: folder was just made by the caller and nobody else writes in it
// (a private staging folder); nothing the archive names is there yet. So
// nothing can be in the way: each file is written in its place at once, with
// no file beside it. A failure still removes what the call wrote and made.
enum class ExtractInto { kAnyFolder, kNewFolder };
Status ExtractArchive(const fs::path& zip_path, const fs::path& folder, ExtractInto into = ExtractInto::kAnyFolder);

// Entry names of an archive, as stored (separators untouched; names without
// the UTF-8 flag that are not valid UTF-8 are read as code page 437).
Result<std::vector<std::string>> ArchiveEntries(const fs::path& zip_path);

// Writes an archive of the given files: (entry name, source file) pairs,
// compressed with Deflate; a source folder gives a folder entry. The archive
// replaces zip_path only when it was written completely.
Status CreateArchive(const fs::path& zip_path, const std::vector<std::pair<std::string, fs::path>>& entries);

}  // namespace pallax::platform
