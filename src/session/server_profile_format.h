// The server profile file's format and cipher, shared by the reader (the
// start-up) and the writer (the admin window's profile page, pallax-cli admin
// profile).
//
// 18 lines of ASCII text, CR LF after each: line 11 is the enciphered profile
// block, line 17 the enciphered display name of the server, every other line
// is filler that is never read. The block is nine lines, each followed by
// CR LF (ProfileFields):
//   0 FTP host, 1 FTP port, 2 FTP user, 3 FTP password, 4 server directory,
//   5 user password or "FREE", 6 admin password, 7 transport word (unused),
//   8 install folder name (the data folder under the roaming folder).
//
// The cipher only hides the text from a casual look: anyone with the program
// can read a profile's passwords back. The key, multiplier and addend are
// build settings. Pure functions; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "core/line_list.h"

namespace pallax {

inline constexpr const char* kProfileFileName = "default.zcf";
inline constexpr std::size_t kProfileLineCount = 18;
inline constexpr std::size_t kProfileBlockLine = 11;
inline constexpr std::size_t kProfileNickNameLine = 17;

struct ProfileCipher {
  std::uint16_t key = 0;
  std::uint16_t multiplier = 0;
  std::uint16_t addend = 0;
};

// The constants of this build.
ProfileCipher BuildProfileCipher();

// UTF-8 bytes of text, each XOR the high byte of a running 16-bit value that
// starts at the key and becomes (value + cipher byte) * multiplier + addend;
// the cipher bytes as upper-case hexadecimal, two digits a byte.
std::string ProfileEncrypt(std::string_view text, const ProfileCipher& cipher);
// The reverse. Lower-case digits are accepted, a last single character is
// ignored, and any pair that is not hexadecimal gives the empty text. Byte
// sequences that are not UTF-8 become U+FFFD.
std::string ProfileDecrypt(std::string_view hex, const ProfileCipher& cipher);
// With the build's multiplier and addend.
std::string ProfileEncrypt(std::string_view text, std::uint16_t key);
std::string ProfileDecrypt(std::string_view hex, std::uint16_t key);

// A text split into lines as a line list takes it: CR LF, CR or LF end a
// line, a break at the very end adds no empty line, the empty text has none.
std::vector<std::string> SplitProfileLines(std::string_view text);

// True for a name that names one folder directly under another: not empty,
// not "." or "..", no '/', '\\', ':' or control characters.
bool IsPlainFolderName(std::string_view name);

// The 18 lines of a profile file: filler lines of random "0"-"9"/"A"-"G"
// characters as long as line 11, the enciphered block of the nine fields (each
// followed by CR LF) on line 11 and the enciphered display name on line 17.
LineList ComposeServerProfile(const std::vector<std::string>& fields, const std::string& nickName,
                              const ProfileCipher& cipher);

}  // namespace pallax
