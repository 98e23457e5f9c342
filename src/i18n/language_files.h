// The language list Langcat.txt and the language files "<name>.lang": their
// names, their local copies in DataDir\Language\, and their downloads from
// the server's folder.
//
// Language names come from the server's list and from the settings file and
// become file names here and on the server. Only plain names are used: not
// empty, no path separator, no ':' or control character, not made of dots and
// blanks only. Every other name is skipped with a log line, so no name can
// lead outside the Language folder.
//
// The downloads run on the calling thread (a worker of the windows) and use
// the main connection; they report only through the log and their results.
// A failed download leaves the earlier local copy of that file in place.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_list.h"
#include "core/log.h"
#include "core/result.h"
#include "session/app_context.h"

namespace pallax {

namespace fs = std::filesystem;

// The built-in language: it needs no file.
inline constexpr const char* kEnglish = "English";
inline constexpr const char* kLanguageFolderName = "Language";

enum LanguageErrorCode {
  kLanguageBadName = 1,   // a name that is not a plain file name
  kLanguageNoConnection,  // the main connection could not be made
  kLanguageDownload,      // a download failed (the message names the file)
  kLanguageLocalFile,     // the local folder or copy could not be made or read
};

bool IsPlainLanguageName(std::string_view name);

// DataDir\Language
fs::path LanguageFolder(const fs::path& dataDir);
// DataDir\Language\<name>.lang for a plain name; kLanguageBadName otherwise.
Result<fs::path> LanguageFilePath(const fs::path& dataDir, const std::string& name);
// DataDir\Language\Langcat.txt
fs::path LocalLanguageListPath(const fs::path& dataDir);

// The plain names of a language list in their order; each other line is
// skipped with the log line "WARNING! Language name skipped (not a plain file
// name): <line>".
std::vector<std::string> PlainLanguageNames(const LineList& list, Log& log);
// The local language list's plain names; nullopt when the list is missing or
// cannot be read.
std::optional<std::vector<std::string>> ReadLocalLanguageList(const fs::path& dataDir, Log& log);

// What "Download all Languages" did.
struct LanguageListDownload {
  // The language selector's entries afterwards: all names of the list, sorted
  // alphabetically, or, after a failed language file, the names up to and
  // including that one in list order. nullopt: the selector keeps its entries
  // (no list on the server, or the list itself could not be fetched).
  std::optional<std::vector<std::string>> entries;
  bool listFound = false;  // the server's Langcat.txt exists and is not empty
  Status status;           // the first failure
};

// Creates DataDir\Language, downloads the server's Langcat.txt and every
// listed language's file into it, in list order, stopping at the first
// failure. A missing or empty Langcat.txt is no error: listFound is false.
LanguageListDownload DownloadAllLanguages(AppContext& ctx);

// Downloads the language file of name into its local copy (replacing it) and
// reads it. Errors: kLanguageBadName, kLanguageNoConnection, kLanguageDownload,
// kLanguageLocalFile.
Result<LineList> DownloadLanguageFile(AppContext& ctx, const std::string& name);

// Letter case blind alphabetical order of language names (ties by bytes).
void SortLanguageNames(std::vector<std::string>& names);

}  // namespace pallax
