// The server profile file default.zcf beside the program (or, for an
// installed program, in the user's configuration folder).
//
// 18 lines of ASCII text: line 11 is the enciphered profile block, line 17 the
// enciphered display name of the server, every other line is filler that is
// never read. The block deciphers to nine lines (ProfileFields):
//   0 FTP host, 1 FTP port, 2 FTP user, 3 FTP password, 4 server directory,
//   5 user password or "FREE", 6 admin password, 7 transport word (unused),
//   8 install folder name (the data folder under the roaming folder).
//
// The file format and the cipher are in session/server_profile_format.h,
// shared with the profile writer. Nothing deciphered from a profile is ever
// written to the log.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_list.h"
#include "session/app_context.h"
#include "session/server_profile_format.h"
#include "startup/password_prompt.h"
#include "startup/step_result.h"

namespace pallax {

// The folder below the user's configuration folder where an installed
// program looks for its profile.
inline constexpr const char* kUserProfileFolderName = "Pallax";

// Where the profile is looked for: default.zcf in the program's folder. When
// that file is missing and the program's folder is not writable (an installed
// program), <user_config_folder>/Pallax/default.zcf is taken if it exists.
// Otherwise the path beside the program, which then names a missing file.
std::filesystem::path FindServerProfile(const std::filesystem::path& program_folder, bool program_folder_writable,
                                        const std::filesystem::path& user_config_folder);

// FindServerProfile for the running program and the user's configuration
// folder ($XDG_CONFIG_HOME, default ~/.config).
std::filesystem::path DefaultProfilePath();

// Whether dir may become the data folder: it does not exist yet, is empty,
// or was made by this program (it holds our Settings.txt, with the game
// folder's key, the data folder's lock file or the admin marker file). Any other folder belongs to
// someone else; mirror folders and downloads must not land among its files.
bool MayBeDataFolder(const std::filesystem::path& dir);

// Start-up step 4.4. Clears ServerNickName and ProfileFields; when the
// profile exists reads ProfileFields and ServerNickName ("Unknow" without a
// line 17) and sets DataDir and SettingsPath from the install folder name.
// Without a profile, and when the block has no usable install folder name,
// DataDir is the default one. A profile that cannot be read, has no line
// 11, or names a data folder that MayBeDataFolder refuses, ends the start-up
// with an error box (StepResult::Ended).
StepResult LoadServerProfile(AppContext& ctx, const std::filesystem::path& profile_path);

// Start-up step 4.6, after DataDir was created. Clears ServerProfileLoaded;
// when the profile exists applies ProfileFields to the main connection,
// ServerDir and ProfileAdminPassword and asks the user password unless field
// 5 is "FREE". A missing field or a bad port ends the start-up with an error
// box; a cancelled prompt closes the main window.
StepResult ApplyServerProfile(AppContext& ctx, const std::filesystem::path& profile_path, PasswordPrompt& prompt);

// The user password prompt with the design title and label; sets
// ServerProfileLoaded and PasswordCancelled. True when the password was given.
bool RunUserPasswordPrompt(AppContext& ctx, PasswordPrompt& prompt, const std::string& expected);

}  // namespace pallax
