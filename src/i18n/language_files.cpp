/*
 * Fetches language files from the server into the language folder and reads them back from there
 * as lines. Names come from a downloaded list or from the caller, and each is checked before it
 * becomes part of a path. Both download functions prepare the folder first, then connect, then
 * download and load; the first step that fails ends the work, and its error code tells which kind
 * of step it was.
 */
#include "i18n/language_files.h"

#include <algorithm>
#include <system_error>

#include "core/encoding.h"
#include "core/paths.h"
#include "remote/server.h"
#include "remote/server_files.h"
#include "session/connections.h"

namespace pallax {

namespace {

// A folder that already exists is no error, so this can run before every download.
Status MakeLanguageFolder(const fs::path& dataDir) {
  std::error_code ec;
  fs::create_directories(LanguageFolder(dataDir), ec);
  if (ec) {
    return MakeError("cannot create " + PathText(LanguageFolder(dataDir)) + ": " + ec.message(), kLanguageLocalFile);
  }
  return {};
}

Status DownloadInto(AppContext& ctx, const std::string& remoteName, const fs::path& local) {
  if (Status s = DownloadFile(ctx.mainConn, remoteName, local); !s.ok()) {
    return MakeError("Download of " + remoteName + " failed: " + s.error().message, kLanguageDownload);
  }
  return {};
}

}  // namespace

bool IsPlainLanguageName(std::string_view name) {
  if (name.empty()) return false;
  bool onlyDotsAndBlanks = true;
  for (const char c : name) {
    // char may be signed; without the cast a UTF-8 byte such as 0xC3 would be negative, count as
    // below 0x20 and be refused.
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7f) return false;
    if (c != '.' && c != ' ') onlyDotsAndBlanks = false;
  }
  // "..", "." and the like: Windows reads a name of dots and blanks as a folder step.
  return !onlyDotsAndBlanks;
}

fs::path LanguageFolder(const fs::path& dataDir) { return dataDir / kLanguageFolderName; }

fs::path LocalLanguageListPath(const fs::path& dataDir) { return LanguageFolder(dataDir) / kLanguageListFile; }

// The name is checked by itself first, then JoinUnderRoot has its say on the joined path; a
// refusal by either gives kLanguageBadName.
Result<fs::path> LanguageFilePath(const fs::path& dataDir, const std::string& name) {
  if (!IsPlainLanguageName(name)) {
    return MakeError("not a plain language name: \"" + name + "\"", kLanguageBadName);
  }
  auto path = JoinUnderRoot(LanguageFolder(dataDir), LanguageFileName(name));
  if (!path.ok()) return MakeError(path.error().message, kLanguageBadName);
  return *path;
}

std::vector<std::string> PlainLanguageNames(const LineList& list, Log& log) {
  std::vector<std::string> names;
  for (const std::string& line : list) {
    if (IsPlainLanguageName(line)) {
      names.push_back(line);
    } else {
      log.AddLogLine("WARNING! Language name skipped (not a plain file name): " + line);
    }
  }
  return names;
}

// No value means the list could not be loaded; an empty vector means it was loaded but held no
// usable name.
std::optional<std::vector<std::string>> ReadLocalLanguageList(const fs::path& dataDir, Log& log) {
  LineList list;
  if (!list.Load(LocalLanguageListPath(dataDir)).ok()) return std::nullopt;
  return PlainLanguageNames(list, log);
}

void SortLanguageNames(std::vector<std::string>& names) {
  std::stable_sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) {
    // Compares the folded names first and the raw bytes only on a tie, so names that differ just
    // in case still get a fixed order.
    const std::string fa = FoldCase(a), fb = FoldCase(b);
    return fa != fb ? fa < fb : a < b;
  });
}

LanguageListDownload DownloadAllLanguages(AppContext& ctx) {
  LanguageListDownload out;
  const fs::path dataDir = ctx.state.DataDir;
  if (Status s = MakeLanguageFolder(dataDir); !s.ok()) {
    out.status = s;
    return out;
  }
  if (!ConnectServer(ctx)) {
    out.status = MakeError("no connection to the server", kLanguageNoConnection);
    return out;
  }
  const Result<std::int64_t> listSize = ServerFileSize(ctx.mainConn, kLanguageListFile);
  if (!listSize.ok()) {
    out.status = listSize.error();
    return out;
  }
  // An empty list file counts as no list: listFound is not set and no error is stored, which lets
  // the caller tell this from a failure.
  if (*listSize <= 0) return out;
  out.listFound = true;

  const fs::path listPath = LocalLanguageListPath(dataDir);
  if (Status s = DownloadInto(ctx, kLanguageListFile, listPath); !s.ok()) {
    out.status = s;
    return out;
  }
  LineList list;
  if (Status s = list.Load(listPath); !s.ok()) {
    out.status = MakeError("cannot read " + PathText(listPath) + ": " + s.error().message, kLanguageLocalFile);
    return out;
  }

  std::vector<std::string> entries;
  for (const std::string& name : PlainLanguageNames(list, ctx.log)) {
    // Added before its download, so a failing name is in the result as well: with A, B, C and a
    // failure at B, the entries are A and B, and C is not tried.
    entries.push_back(name);
    auto local = LanguageFilePath(dataDir, name);
    Status s = local.ok() ? DownloadInto(ctx, LanguageFileName(name), *local) : Status(local.error());
    if (!s.ok()) {
      // The names so far stay, in list order.
      out.entries = std::move(entries);
      out.status = s;
      return out;
    }
  }
  SortLanguageNames(entries);
  out.entries = std::move(entries);
  return out;
}

Result<LineList> DownloadLanguageFile(AppContext& ctx, const std::string& name) {
  // The name is checked before the folder is made or the server is asked, so a refused name
  // touches neither disk nor network.
  auto local = LanguageFilePath(ctx.state.DataDir, name);
  if (!local.ok()) {
    ctx.log.AddLogLine("WARNING! Language name skipped (not a plain file name): " + name);
    return local.error();
  }
  if (Status s = MakeLanguageFolder(ctx.state.DataDir); !s.ok()) return s.error();
  if (!ConnectServer(ctx)) return MakeError("no connection to the server", kLanguageNoConnection);
  if (Status s = DownloadInto(ctx, LanguageFileName(name), *local); !s.ok()) return s.error();
  LineList lines;
  if (Status s = lines.Load(*local); !s.ok()) {
    return MakeError("cannot read " + PathText(*local) + ": " + s.error().message, kLanguageLocalFile);
  }
  return lines;
}

}  // namespace pallax
