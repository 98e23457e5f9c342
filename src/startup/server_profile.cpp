#include "startup/server_profile.h"

#include <algorithm>
#include <cstdint>
#include <system_error>

#include "core/encoding.h"
#include "core/file_checks.h"
#include "core/line_list.h"
#include "core/paths.h"
#include "pallax/build_settings.h"
#include "platform/platform.h"
#include "startup/admin_gate.h"
#include "startup/settings_file.h"
#include "startup/startup_sequence.h"

namespace pallax {

namespace {

std::string IndexError(std::size_t index) { return "List index out of bounds (" + std::to_string(index) + ")"; }

// Our settings file always holds the game folder's key; a Settings.txt of
// another program (a common name) has no such line.
bool HoldsOurSettings(const std::filesystem::path& settings) {
  Result<std::string> bytes = ReadFileBytes(settings, std::uint64_t{1} << 20);
  if (!bytes.ok()) return false;
  const LineList lines = LineList::FromBytes(*bytes);
  return std::find(lines.begin(), lines.end(), kGamePathKey) != lines.end();
}

}  // namespace

bool MayBeDataFolder(const std::filesystem::path& dir) {
  std::error_code ec;
  // A link to the folder is followed: what counts is the folder it names.
  const auto status = std::filesystem::status(dir, ec);
  if (status.type() == std::filesystem::file_type::not_found) return true;
  if (ec || status.type() != std::filesystem::file_type::directory) return false;
  std::filesystem::directory_iterator it(dir, ec);
  if (ec) return false;
  if (it == std::filesystem::directory_iterator()) return true;
  if (HoldsOurSettings(dir / kSettingsFileName)) return true;
  // A run that ended before it wrote the settings left its lock file; an
  // admin puts the marker file into a new data folder before the first start.
  for (const char* ours : {kDataDirLockFileName, kAdminMarkerFileName}) {
    if (std::filesystem::symlink_status(dir / ours, ec).type() == std::filesystem::file_type::regular) return true;
  }
  return false;
}

std::filesystem::path FindServerProfile(const std::filesystem::path& program_folder, bool program_folder_writable,
                                        const std::filesystem::path& user_config_folder) {
  const std::filesystem::path beside = program_folder / kProfileFileName;
  if (ExistsAndNotFolder(beside) || program_folder_writable || user_config_folder.empty()) return beside;
  const std::filesystem::path user = user_config_folder / kUserProfileFolderName / kProfileFileName;
  return ExistsAndNotFolder(user) ? user : beside;
}

std::filesystem::path DefaultProfilePath() {
  const std::filesystem::path program = platform::ProgramFolder();
  return FindServerProfile(program, platform::IsFolderWritable(program),
                           platform::KnownFolderPath(platform::KnownFolder::UserConfig));
}

StepResult LoadServerProfile(AppContext& ctx, const std::filesystem::path& profile_path) {
  auto& st = ctx.state;
  st.ServerNickName.clear();
  st.ProfileFields.clear();
  if (!ExistsAndNotFolder(profile_path)) {
    SetDefaultDataDir(ctx);
    return StepResult::GoOn;
  }

  LineList file;
  if (auto loaded = file.Load(profile_path); !loaded.ok()) {
    ctx.ShowError(loaded.error().message);
    return StepResult::Ended;
  }
  if (file.size() <= kProfileBlockLine) {
    ctx.ShowError(IndexError(kProfileBlockLine));
    return StepResult::Ended;
  }
  const ProfileCipher cipher = BuildProfileCipher();
  st.ProfileFields = SplitProfileLines(ProfileDecrypt(file[kProfileBlockLine], cipher));

  if (file.size() > kProfileNickNameLine) {
    st.ServerNickName = ProfileDecrypt(file[kProfileNickNameLine], cipher);
  } else {
    st.ServerNickName = "Unknow";
    ctx.log.AddExtendedLogLine("Fehler beim entschlüsseln des ServerNickName...wird ignoriert");
  }

  // The install folder becomes a folder directly under the roaming folder; a
  // name that would point anywhere else is not used.
  if (st.ProfileFields.size() > 8 && IsPlainFolderName(st.ProfileFields[8])) {
    const std::filesystem::path folder =
        platform::KnownFolderPath(platform::KnownFolder::RoamingAppData) / st.ProfileFields[8];
    if (!MayBeDataFolder(folder)) {
      ctx.ShowError("The server profile names the data folder " + PathText(folder) +
                    ", which holds files of another program (no Pallax Settings.txt). Pallax does not use it: ask "
                    "the server's admin for a profile with another install folder name.");
      return StepResult::Ended;
    }
    st.DataDir = folder;
    st.SettingsPath = st.DataDir / kSettingsFileName;
  } else {
    SetDefaultDataDir(ctx);
    ctx.log.AddExtendedLogLine("INFO: Loacal Directory Error. Use default Pallax Directory");
  }
  return StepResult::GoOn;
}

bool RunUserPasswordPrompt(AppContext& ctx, PasswordPrompt& prompt, const std::string& expected) {
  ctx.state.ServerProfileLoaded = true;
  ctx.state.PasswordCancelled = false;
  PasswordRequest request;
  request.expected = expected;
  if (prompt.Ask(request) == PasswordOutcome::Cancelled) {
    ctx.state.PasswordCancelled = true;
    return false;
  }
  return true;
}

StepResult ApplyServerProfile(AppContext& ctx, const std::filesystem::path& profile_path, PasswordPrompt& prompt) {
  auto& st = ctx.state;
  st.ServerProfileLoaded = false;
  if (!ExistsAndNotFolder(profile_path)) return StepResult::GoOn;

  // The file's own name: a profile given by path need not be default.zcf.
  ctx.log.AddLogLine("INFO: Found serverconfig (" + profile_path.filename().string() + ")");

  // Fields are applied one by one; a missing one ends the start-up with what
  // was applied before it left in place.
  FtpParams params = ctx.mainConn.Params();
  const auto& fields = st.ProfileFields;
  auto fail = [&](const std::string& text) {
    ctx.mainConn.SetParams(params);
    ctx.ShowError(text);
    return StepResult::Ended;
  };
  auto have = [&](std::size_t index) { return index < fields.size(); };

  if (!have(0)) return fail(IndexError(0));
  params.host = fields[0];
  if (!have(1)) return fail(IndexError(1));
  const auto port = ParseSettingsInt(fields[1]);
  if (!port) return fail("'" + fields[1] + "' is not a valid integer value");
  if (*port < 0 || *port > 65535) return fail("Port " + fields[1] + " is out of range");
  params.port = *port;
  if (!have(2)) return fail(IndexError(2));
  params.user = fields[2];
  if (!have(3)) return fail(IndexError(3));
  params.password = fields[3];
  if (!have(4)) return fail(IndexError(4));
  st.ServerDir = fields[4];
  params.directory = fields[4];
  ctx.mainConn.SetParams(params);
  if (!have(6)) return fail(IndexError(6));
  st.ProfileAdminPassword = fields[6];

  if (fields[5] != "FREE" && !RunUserPasswordPrompt(ctx, prompt, fields[5])) {
    ctx.Ui().CloseMainWindow();
    return StepResult::MainWindowClosed;
  }
  st.ServerProfileLoaded = true;
  ctx.log.AddLogLine("INFO: Load serverconfig successful");
  return StepResult::GoOn;
}

}  // namespace pallax
