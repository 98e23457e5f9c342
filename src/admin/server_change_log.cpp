/*
 * Adds entries, grouped by day, to a log kept on the server and turns entry kinds into texts and
 * back. A line composed by ServerLogEntryText can be passed to AddServerLogEntry, which leaves the
 * transfer to ChangeServerFile and the change in memory to AppendServerLogEntry.
 */
#include "admin/server_change_log.h"

#include "core/encoding.h"
#include "remote/server_files.h"
#include "remote/server_write.h"

namespace pallax {

const char* ServerLogKindText(ServerLogKind kind) {
  switch (kind) {
    case ServerLogKind::Update:
      return "update";
    case ServerLogKind::Remove:
      return "remove";
    case ServerLogKind::NewMod:
      return "new mod";
    case ServerLogKind::Fix:
      return "fix";
    case ServerLogKind::None:
      break;
  }
  return "none";
}

std::optional<ServerLogKind> ServerLogKindFromText(std::string_view text) {
  // Compares with ServerLogKindText, so each text is spelled once; a new kind must be added to
  // this list too. The match is exact, letter case included.
  for (ServerLogKind kind : {ServerLogKind::Update, ServerLogKind::Remove, ServerLogKind::NewMod, ServerLogKind::Fix,
                             ServerLogKind::None}) {
    if (text == ServerLogKindText(kind)) return kind;
  }
  return std::nullopt;
}

std::string ServerLogEntryText(ServerLogKind kind, const std::string& name, const std::string& category) {
  const char* verb = nullptr;
  switch (kind) {
    case ServerLogKind::Update:
      verb = "Updated: ";
      break;
    case ServerLogKind::Remove:
      verb = "Removed: ";
      break;
    case ServerLogKind::NewMod:
      verb = "New Mod: ";
      break;
    case ServerLogKind::Fix:
      verb = "Fixed: ";
      break;
    case ServerLogKind::None:
      return {};
  }
  return verb + name + " [" + category + "]";
}

std::string ServerLogDayHeader(const std::string& date) { return " " + date; }

std::vector<std::string> AppendServerLogEntry(LineList& log, const std::string& date, const std::string& entry) {
  const std::string header = ServerLogDayHeader(date);
  std::optional<std::size_t> first;
  for (std::size_t i = 0; i < log.size(); ++i) {
    if (EqualsFoldCase(log[i], header)) {
      first = i;
      break;
    }
  }
  std::vector<std::string> added;
  // One header a day, also when today's is the file's very first line.
  if (!first) added = {"", header};
  // For a day's second entry the header is found and this line alone is added; an empty entry then
  // adds nothing.
  if (!entry.empty()) added.push_back(entry);
  for (const auto& line : added) log.Add(line);
  return added;
}

Result<std::vector<std::string>> AddServerLogEntry(FtpConnection& conn, const std::filesystem::path& localCopy,
                                                   const std::string& date, const std::string& entry) {
  std::vector<std::string> added;
  auto changed = ChangeServerFile(conn, kServerChangeLogFile, localCopy, IfMissing::StartEmpty, [&](LineList& log) {
    // Kept outside the lambda so that the lines can be returned; after a failed write the error
    // goes back instead.
    added = AppendServerLogEntry(log, date, entry);
    return Status();
  });
  if (!changed.ok()) return changed.error();
  return added;
}

}  // namespace pallax
