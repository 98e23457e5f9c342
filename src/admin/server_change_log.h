// The server change log ServerLog.log: lines grouped by day, newest at the
// end. A day starts with an empty line and its header, a blank followed by
// the date; entry lines follow ("New Mod: <name> [<category>]", ...).
//
// Appending is a change of a server file like any other: the file is
// downloaded fresh, the lines are added in memory and it is written back
// through the safe server write (remote/server_write.h), keeping the encoding
// it was read in. A missing file is an empty log. Any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_list.h"
#include "core/result.h"
#include "remote/ftp_connection.h"

namespace pallax {

// The kinds of entry of the "User Server Log:" group, in its order.
enum class ServerLogKind { Update, Remove, NewMod, Fix, None };

// The group's item texts: "update", "remove", "new mod", "fix", "none".
const char* ServerLogKindText(ServerLogKind kind);
std::optional<ServerLogKind> ServerLogKindFromText(std::string_view text);

// The entry the group composes for a mod: "Updated: " / "Removed: " /
// "New Mod: " / "Fixed: " + name + " [" + category + "]"; empty for None.
std::string ServerLogEntryText(ServerLogKind kind, const std::string& name, const std::string& category);

// " " + date: the header of the day whose short date is `date`.
std::string ServerLogDayHeader(const std::string& date);

// Appends to log: an empty line and the day header when no line equals it
// (ignoring letter case), then the entry when it is not empty. Returns the
// lines appended.
std::vector<std::string> AppendServerLogEntry(LineList& log, const std::string& date, const std::string& entry);

// Downloads ServerLog.log fresh into localCopy (missing: empty), appends as
// above and writes it back. Returns the lines appended.
Result<std::vector<std::string>> AddServerLogEntry(FtpConnection& conn, const std::filesystem::path& localCopy,
                                                   const std::string& date, const std::string& entry);

}  // namespace pallax
