// The server settings file Setting_Server.txt as the admin edits it: its value
// lines with the fields and labels of the "SERVER Settings" page, the checks
// a value must pass, and "Save".
//
// The file has at least 18 lines; only the odd lines 1 to 17 carry values, the
// even lines are headings that are kept byte for byte. "Save" never writes
// settings held since start-up: it downloads the file fresh and changes only
// the lines this admin changed (remote/server_write.h), so another admin's
// changes and a raised ID count survive. The ID count (line 5) is kept at the
// larger of the server's and the admin's value, since an ID once handed out
// must never be handed out again.
//
// SaveServerSettings runs on any thread (a worker in the window); the
// "press" form checks on the user-interface thread, then runs the save on a
// worker with the admin window disabled. A failure leaves the server's file as
// it was and is reported as an error box; success shows "OK".
#pragma once

#include <array>
#include <cstddef>
#include <map>
#include <optional>
#include <string>
#include <string_view>

#include "core/line_list.h"
#include "core/result.h"
#include "session/app_context.h"

namespace pallax {

class AdminHost;

// Line number -> value, for odd lines 1 to 17.
using ServerSettingValues = std::map<std::size_t, std::string>;

struct ServerSettingLine {
  std::size_t line;
  const char* control;  // the page's field
  const char* label;    // its label (the console shows the same)
  const char* preset;   // the field's text before anything was loaded; also a new server's value
};

inline constexpr std::size_t kServerSettingsLineCount = 18;
inline constexpr std::size_t kIdCountLine = 5;
inline constexpr std::size_t kColumnCountLine = 7;

// The value lines in file order. The preset of line 1 is filled in by
// NewServerSettings (the program's own title), that of line 17 is the build's
// chat page.
inline constexpr std::array<ServerSettingLine, 9> kServerSettingLines{{
    {1, "Edit8", "Pallax Version (Main.Caption) ", "Pallax Version"},
    {3, "Edit10", "World of Tanks Game Version", "0.9.20.0"},
    {5, "Edit11", "ID count", ""},
    {7, "ComboBox2", "Categories Colums", ""},
    {9, "Edit14", "Donation Link", ""},
    {11, "Edit21", "StatusBar Text", ""},
    {13, "Edit23", "StatusBar Link", ""},
    {15, "Edit24", "Link NAME for the MAIN MENU (Leave blank for remove the Chat TAB)", "open Chat"},
    {17, "Edit25", "Chat page address", ""},
}};

// Texts of the page.
inline constexpr const char* kVersionHelpText =
    "This Text must be exactly the same like the Mainform Caption. Change Only after a Pallax EXE Update!";
inline constexpr const char* kSettingsSavedText = "OK";

// The line's entry of kServerSettingLines; nullptr for a line that carries no value.
const ServerSettingLine* FindServerSettingLine(std::size_t line);

// "1" to "10" exactly.
bool IsValidColumnCount(std::string_view text);
// A whole number without sign, as the ID count is written.
std::optional<long long> ParseIdCount(std::string_view text);
// The larger of two ID counts; a text that is not a number loses.
std::string LargerIdCount(const std::string& server, const std::string& mine);

// Why a value cannot be stored on its line (the message to show); nullopt
// when it can. Refused: a line that carries no value, line breaks and other
// control characters, a column count other than "1" to "10", an ID count that
// is not a whole number.
std::optional<std::string> CheckServerSetting(std::size_t line, const std::string& value);

// The values of the odd lines of a settings list (missing lines are empty).
ServerSettingValues ServerSettingValuesOf(const LineList& settings);

// A new server's settings file: 18 lines, the headings on the even lines and
// the presets on the odd ones; the version line is programTitle, the column
// count columns, the ID count "0".
LineList NewServerSettings(const std::string& programTitle, const std::string& chatPage, int columns);

struct ServerSettingsSave {
  LineList lines;        // the file as the server holds it now
  bool written = false;  // false: the server already held these values
  // Set when the server's ID count was larger than the one given: it was kept.
  std::optional<std::string> idCountKept;
};

// Downloads Setting_Server.txt fresh into localCopy, replaces the given lines
// (line 5 by the larger ID count) and writes it back through the safe server
// write. Checks every value first (CheckServerSetting); a file of fewer than
// 18 lines is refused. The connection must be connected.
Result<ServerSettingsSave> SaveServerSettings(FtpConnection& conn, const std::filesystem::path& localCopy,
                                              const ServerSettingValues& changes);

// "Save" (Button4): current holds the page's fields, loaded what they held
// when they were last filled from the file. Only lines whose field differs
// from loaded are written, and the ID count always goes through the larger-
// count rule. Checks on the calling (user-interface) thread and shows what is
// wrong; then connects and saves on a worker with the admin window disabled,
// updates ServerSettings and the page with the server's values, and shows "OK"
// or the error.
void PressSaveServerSettings(AppContext& ctx, AdminHost& host, const ServerSettingValues& current,
                             const ServerSettingValues& loaded);

}  // namespace pallax
