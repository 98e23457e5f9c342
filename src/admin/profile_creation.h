// The "Create Pallax Server File" page: a server profile (default.zcf) written
// from a form, in exactly the format the start-up reads
// (session/server_profile_format.h).
//
// The form is checked without touching the disk: the install folder name must
// be a plain folder name that Windows accepts too (no \ / : * ? " < > |, no
// control character, no reserved device name such as CON or COM1, no trailing
// dot or blank); the port a number from 1 to 65535; the admin password set
// (not the build's placeholder, not empty); no field may hold a line break,
// which would shift the profile's fields. The file carries every password of
// the form in a reversible form: it is meant only for the users of that server.
//
// Pure functions and one file write (through a temporary file and a rename);
// any thread.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_list.h"
#include "core/result.h"

namespace pallax {

// Texts of the page.
inline constexpr const char* kProfileAdminPasswordMissing =
    "Enter a admin PASSWORD! This important to manage the Server in Future!";
inline constexpr const char* kProfileNoInstallFolder = "NO INSTALL FOLDER NAME!";
inline constexpr const char* kProfileBadInstallFolder = "INSTALL FOLDER NAME cant create! (remove special chars?)";
inline constexpr const char* kProfileBadPort = "FTP Port must be a number from 1 to 65535!";
inline constexpr const char* kProfileLineBreak = "A field of the server file must not hold a line break.";
inline constexpr const char* kProfileFreeWord = "FREE";
inline constexpr const char* kProfileUserPasswordMissing =
    "\"User need a Password\" needs the user PASSWORD: enter it, or choose \"Free 4 All\".";
inline constexpr const char* kProfileReversibleNote =
    "Keep this file among the users of this server: it holds the FTP, user and admin passwords in a form "
    "that anyone with Pallax can read back.";
inline constexpr const char* kInstallFolderHelpText =
    "The Name of the \"Folder\" for installing Pallax.\n\nEXAMPLE if you write \"abc123\"\n"
    "Pallax will installed in this Directory:\nc:\\users\\USERNAME\\AppData\\Roaming\\abc123";

enum class ProfileSecurity { None, ExplicitTls, ImplicitTls };

struct ProfileForm {
  std::string nickname;                              // Edit27, line 17
  std::string host;                                  // Edit15, field 0
  std::string port;                                  // Edit16, field 1
  std::string user;                                  // Edit17, field 2
  std::string ftpPassword;                           // Edit18, field 3
  std::string serverDir;                             // Edit19, field 4
  std::string userPassword = kProfileFreeWord;       // Edit22, field 5: "FREE" for a server open to everyone
  std::string adminPassword;                         // Edit20, field 6
  ProfileSecurity security = ProfileSecurity::None;  // RadioGroup3, field 7
  std::string installFolder;                         // Edit26, field 8
};

// "NOSSL", "ExpSSL" or "ImpSSL".
const char* SecurityWord(ProfileSecurity security);

// The page forces the install folder name into lower case (ASCII letters).
std::string LowerCaseFolderName(std::string_view name);
// True for a name Windows and Linux both accept as one folder directly under
// the roaming folder.
bool IsValidInstallFolderName(std::string_view name);

// CON, PRN, AUX, NUL, COM1-COM9, LPT1-LPT9, also with an extension ("con.txt"),
// ignoring letter case: names Windows keeps for devices.
bool IsReservedDeviceName(std::string_view name);

// The first message the page shows for this form (in the page's order:
// admin password, install folder, folder name, port, line breaks); nullopt
// when a profile can be written. placeholder is the admin field's preset.
std::optional<std::string> CheckProfileForm(const ProfileForm& form, std::string_view placeholder);

// The nine fields of the profile block.
std::vector<std::string> ProfileFieldsOf(const ProfileForm& form);
// The 18 lines of the file, with the build's cipher.
LineList ComposeProfile(const ProfileForm& form);
// Writes the file (the form must have passed CheckProfileForm).
Status WriteProfile(const ProfileForm& form, const std::filesystem::path& path);

}  // namespace pallax
