/*
 * Turns the admin page's fields into a minimal change of the settings file. The press handler
 * picks the lines to write, checks them on the calling thread and hands them to a worker, which
 * connects and saves. The save runs its edit on a freshly downloaded list, and the resulting lines
 * go back to the shared settings and the page. The table of value lines drives checking, reading
 * and creating the file alike, so its line numbers must match the file's order.
 */
#include "admin/server_settings_page.h"

#include <charconv>

#include "admin/admin_host.h"
#include "remote/server_files.h"
#include "remote/server_write.h"
#include "session/connections.h"

namespace pallax {

namespace {

// The loop variable must be unsigned: with a signed char, bytes from 0x80 up would be negative,
// count as below 0x20, and refuse accented text.
bool HasControlCharacter(const std::string& text) {
  for (unsigned char c : text) {
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

// Some labels in the table end in a blank, which would show in messages and in the headings of a
// new file.
std::string Trimmed(std::string text) {
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return text;
}

// The values of `current` whose field differs from `loaded`, and the ID count
// whenever it is a number (it only ever goes up through the larger-count rule).
ServerSettingValues ChangedValues(const ServerSettingValues& current, const ServerSettingValues& loaded) {
  ServerSettingValues changes;
  for (const auto& [line, value] : current) {
    auto before = loaded.find(line);
    const bool changed = before == loaded.end() || before->second != value;
    if (line == kIdCountLine) {
      // An unchanged count is sent too: with "120" loaded and still in the field while the server
      // has reached 125, the save keeps 125 and can report it. An unchanged empty count is left
      // out, so it does not block saving other lines.
      if (changed || ParseIdCount(value)) changes[line] = value;
    } else if (changed) {
      changes[line] = value;
    }
  }
  return changes;
}

}  // namespace

// The result points into the constant table, so it stays valid for the whole run.
const ServerSettingLine* FindServerSettingLine(std::size_t line) {
  for (const auto& entry : kServerSettingLines) {
    if (entry.line == line) return &entry;
  }
  return nullptr;
}

// Compares text, not numbers, so "07" or "7 " is refused.
bool IsValidColumnCount(std::string_view text) {
  static constexpr std::array<std::string_view, 10> kCounts{"1", "2", "3", "4", "5", "6", "7", "8", "9", "10"};
  for (std::string_view count : kCounts) {
    if (text == count) return true;
  }
  return false;
}

std::optional<long long> ParseIdCount(std::string_view text) {
  // Eighteen digits fit a long long, so the conversion cannot overflow.
  if (text.empty() || text.size() > 18) return std::nullopt;
  long long value = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The end pointer check refuses trailing text such as "12a"; the test for a leading minus
  // catches "-0", whose value is not negative.
  if (ec != std::errc() || ptr != text.data() + text.size() || value < 0 || text.front() == '-') return std::nullopt;
  return value;
}

// Returns one of the texts unaltered. On a tie the admin's text wins, so "7" against "007" is not
// reported as a larger server count.
std::string LargerIdCount(const std::string& server, const std::string& mine) {
  const auto s = ParseIdCount(server);
  const auto m = ParseIdCount(mine);
  if (!m) return server;
  if (!s) return mine;
  return *s > *m ? server : mine;
}

std::optional<std::string> CheckServerSetting(std::size_t line, const std::string& value) {
  const ServerSettingLine* entry = FindServerSettingLine(line);
  if (entry == nullptr) {
    return "Line " + std::to_string(line) + " of " + kServerSettingsFile +
           " carries no value: only the odd lines 1 to 17 can be changed.";
  }
  const std::string label = Trimmed(entry->label);
  if (HasControlCharacter(value)) return label + ": line breaks and control characters cannot be stored.";
  if (line == kColumnCountLine && !IsValidColumnCount(value)) {
    return label + " must be a number from 1 to 10: the category group of every user is laid out with it.";
  }
  if (line == kIdCountLine && !ParseIdCount(value)) return label + " must be a whole number.";
  return std::nullopt;
}

ServerSettingValues ServerSettingValuesOf(const LineList& settings) {
  ServerSettingValues values;
  for (const auto& entry : kServerSettingLines) {
    values[entry.line] = entry.line < settings.size() ? settings[entry.line] : std::string();
  }
  return values;
}

LineList NewServerSettings(const std::string& programTitle, const std::string& chatPage, int columns) {
  LineList lines;
  for (const auto& entry : kServerSettingLines) {
    lines.Add("[" + Trimmed(entry.label) + "]");
    std::string value = entry.preset;
    if (entry.line == 1) value = programTitle;
    if (entry.line == kIdCountLine) value = "0";
    if (entry.line == kColumnCountLine) value = std::to_string(columns);
    if (entry.line == 17) value = chatPage;
    // One heading and one value per entry put each value at the index its entry names: the third
    // entry fills 4 and 5.
    lines.Add(value);
  }
  return lines;
}

Result<ServerSettingsSave> SaveServerSettings(FtpConnection& conn, const std::filesystem::path& localCopy,
                                              const ServerSettingValues& changes) {
  // All values are checked before any transfer, so one bad value stops the whole save.
  for (const auto& [line, value] : changes) {
    if (auto problem = CheckServerSetting(line, value)) return MakeError(*problem);
  }
  ServerSettingsSave save;
  auto edit = [&](LineList& lines) -> Status {
    // Cleared at the start so that a repeated run of the edit cannot keep an earlier result.
    save.idCountKept.reset();
    // Checked values lie on lines up to 17, so 18 lines make every index below valid.
    if (lines.size() < kServerSettingsLineCount) {
      return MakeError(std::string(kServerSettingsFile) + " on the server has " + std::to_string(lines.size()) +
                       " lines; it needs " + std::to_string(kServerSettingsLineCount) + ". Nothing was changed.");
    }
    for (const auto& [line, value] : changes) {
      if (line == kIdCountLine) {
        const std::string larger = LargerIdCount(lines[line], value);
        if (larger != value) save.idCountKept = larger;
        lines[line] = larger;
      } else {
        lines[line] = value;
      }
    }
    return {};
  };
  auto changed = ChangeServerFile(conn, kServerSettingsFile, localCopy, IfMissing::Fail, edit);
  if (!changed.ok()) return changed.error();
  save.lines = changed->lines;
  save.written = changed->written;
  return save;
}

void PressSaveServerSettings(AppContext& ctx, AdminHost& host, const ServerSettingValues& current,
                             const ServerSettingValues& loaded) {
  const ServerSettingValues changes = ChangedValues(current, loaded);
  for (const auto& [line, value] : changes) {
    if (auto problem = CheckServerSetting(line, value)) {
      ctx.Inform(*problem);
      host.AdminWorkFinished();
      return;
    }
  }
  host.SetAdminWindowEnabled(false);
  // The changes are copied into the worker; ctx and host are only referenced and must outlive it.
  host.StartWorker("adminsettings", [&ctx, &host, changes] {
    Result<ServerSettingsSave> saved = MakeError("not connected");
    const bool connected = ConnectServer(ctx);
    if (connected) saved = SaveServerSettings(ctx.mainConn, ctx.state.DataDir / kServerSettingsFile, changes);
    // The callback uses the worker's locals by reference, so it must have finished before this
    // lambda goes on.
    host.RunOnUiThread([&] {
      if (saved.ok()) {
        ctx.state.ServerSettings = saved->lines;
        host.ShowServerSettings(ServerSettingValuesOf(saved->lines));
      }
      host.SetAdminWindowEnabled(true);
    });
    if (saved.ok()) {
      if (saved->idCountKept) {
        ctx.log.AddLogLine("INFO: ID count on the server is " + *saved->idCountKept + "; kept the larger count");
      }
      ctx.Inform(kSettingsSavedText);
    } else if (connected) {
      ctx.log.AddLogLine("ERROR: Save " + std::string(kServerSettingsFile) + ": " + saved.error().message);
      ctx.ShowError(saved.error().message);
    }
    host.AdminWorkFinished();
  });
}

}  // namespace pallax
