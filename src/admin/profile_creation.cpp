/*
 * Checks the form of a server profile and turns it into the lines of the profile file.
 * CheckProfileForm returns the first message that applies, using the helpers for ports, folder
 * names and control characters. WriteProfile composes the lines through ComposeProfile and
 * ProfileFieldsOf without checking anything, so the check has to come first.
 */
#include "admin/profile_creation.h"

#include <array>
#include <charconv>

#include "session/server_profile_format.h"

namespace pallax {

namespace {

bool HasControlCharacter(std::string_view text) {
  for (char ch : text) {
    // Where char is signed, bytes from 0x80 up are negative; without the cast they would compare
    // below 0x20 and accented letters in UTF-8 would be refused.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F) return true;
  }
  return false;
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

bool IsValidPort(const std::string& text) {
  int port = 0;
  auto [ptr, ec] = std::from_chars(text.data(), text.data() + text.size(), port);
  // from_chars stops at the first character that is not a digit, so ptr must have reached the end:
  // "21x" fails here. A number too large for int is reported in ec.
  return !text.empty() && ec == std::errc() && ptr == text.data() + text.size() && port >= 1 && port <= 65535;
}

}  // namespace

bool IsReservedDeviceName(std::string_view name) {
  // Only the part before the first dot counts, without its trailing blanks, so "con .txt" is
  // compared as "CON".
  std::string base = UpperAscii(name.substr(0, name.find('.')));
  while (!base.empty() && base.back() == ' ') base.pop_back();
  static constexpr std::array<std::string_view, 4> kPlain{"CON", "PRN", "AUX", "NUL"};
  for (std::string_view r : kPlain) {
    if (base == r) return true;
  }
  // Exactly four characters, so "COM10" is not reserved, and neither is "COM0" because the digit
  // must be 1 to 9.
  if (base.size() == 4 && (base.rfind("COM", 0) == 0 || base.rfind("LPT", 0) == 0)) {
    return base[3] >= '1' && base[3] <= '9';
  }
  return false;
}

const char* SecurityWord(ProfileSecurity security) {
  switch (security) {
    case ProfileSecurity::ExplicitTls:
      return "ExpSSL";
    case ProfileSecurity::ImplicitTls:
      return "ImpSSL";
    case ProfileSecurity::None:
      break;
  }
  return "NOSSL";
}

std::string LowerCaseFolderName(std::string_view name) {
  std::string out(name);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

bool IsValidInstallFolderName(std::string_view name) {
  // The test for an empty name must stay first: back() and front() below need at least one
  // character.
  if (name.empty() || name.size() > 200) return false;
  for (char c : name) {
    if (std::string_view("\\/:*?\"<>|").find(c) != std::string_view::npos) return false;
  }
  if (HasControlCharacter(name)) return false;
  // Windows drops a trailing dot or blank, so "abc." would be another folder
  // than the one named; "." and ".." are no folder names at all.
  if (name.back() == '.' || name.back() == ' ') return false;
  if (name.front() == ' ') return false;
  return !IsReservedDeviceName(name);
}

std::optional<std::string> CheckProfileForm(const ProfileForm& form, std::string_view placeholder) {
  // The order of these tests decides which message appears when several fields are wrong.
  if (form.adminPassword.empty() || form.adminPassword == placeholder) return std::string(kProfileAdminPasswordMissing);
  // An empty user password would be a server no user can enter; "Free 4 All" is the word FREE.
  if (form.userPassword.empty()) return std::string(kProfileUserPasswordMissing);
  if (form.installFolder.empty()) return std::string(kProfileNoInstallFolder);
  if (!IsValidInstallFolderName(form.installFolder)) return std::string(kProfileBadInstallFolder);
  if (!IsValidPort(form.port)) return std::string(kProfileBadPort);
  // Port and install folder are not in this list because the tests above already exclude control
  // characters in them.
  for (const std::string* field : {&form.nickname, &form.host, &form.user, &form.ftpPassword, &form.serverDir,
                                   &form.userPassword, &form.adminPassword}) {
    if (HasControlCharacter(*field)) return std::string(kProfileLineBreak);
  }
  return std::nullopt;
}

std::vector<std::string> ProfileFieldsOf(const ProfileForm& form) {
  // The position is the field number in the file, so reordering this list would put values into
  // the wrong fields. The nickname is not among them; ComposeProfile passes it separately.
  return {form.host,         form.port,         form.user,          form.ftpPassword,
          form.serverDir,    form.userPassword, form.adminPassword, SecurityWord(form.security),
          form.installFolder};
}

LineList ComposeProfile(const ProfileForm& form) {
  return ComposeServerProfile(ProfileFieldsOf(form), form.nickname, BuildProfileCipher());
}

Status WriteProfile(const ProfileForm& form, const std::filesystem::path& path) {
  return ComposeProfile(form).Save(path);
}

}  // namespace pallax
