/*
 * Turns profile fields into enciphered hexadecimal lines and back. Both directions run through the
 * same key sequence because NextKey is fed the cipher byte, which each side has at hand. Every
 * call starts again from cipher.key, so one line of a file can be deciphered without the others.
 * ComposeServerProfile ends each field with CR LF and SplitProfileLines takes the deciphered block
 * apart again, so a field is known by its position alone.
 */
#include "session/server_profile_format.h"

#include <random>

#include "core/encoding.h"
#include "pallax/build_settings.h"

namespace pallax {

namespace {

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::uint16_t NextKey(std::uint16_t k, std::uint8_t c, const ProfileCipher& cipher) {
  // Unsigned arithmetic modulo 65536.
  const std::uint32_t sum = (static_cast<std::uint32_t>(k) + c) & 0xFFFFu;
  // sum and multiplier are at most 65535, so the product plus addend still fits in 32 bits. With k
  // 65535 and c 2, sum has wrapped to 1 and the result is multiplier + addend, modulo 65536.
  return static_cast<std::uint16_t>((sum * cipher.multiplier + cipher.addend) & 0xFFFFu);
}

}  // namespace

ProfileCipher BuildProfileCipher() {
  return ProfileCipher{static_cast<std::uint16_t>(build::kProfileKey),
                       static_cast<std::uint16_t>(build::kProfileMultiplier),
                       static_cast<std::uint16_t>(build::kProfileAddend)};
}

std::string ProfileEncrypt(std::string_view text, const ProfileCipher& cipher) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size() * 2);
  std::uint16_t k = cipher.key;
  for (char ch : text) {
    const auto b = static_cast<std::uint8_t>(ch);
    // With k 0x1234 and the letter A (0x41), c is 0x41 ^ 0x12 = 0x53, written as "53".
    const auto c = static_cast<std::uint8_t>(b ^ (k >> 8));
    k = NextKey(k, c, cipher);
    out += kHex[c >> 4];
    out += kHex[c & 0x0F];
  }
  return out;
}

std::string ProfileDecrypt(std::string_view hex, const ProfileCipher& cipher) {
  std::string bytes;
  bytes.reserve(hex.size() / 2);
  std::uint16_t k = cipher.key;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    const int hi = HexDigit(hex[i]);
    const int lo = HexDigit(hex[i + 1]);
    if (hi < 0 || lo < 0) return {};
    const auto c = static_cast<std::uint8_t>(hi * 16 + lo);
    bytes += static_cast<char>(c ^ (k >> 8));
    k = NextKey(k, c, cipher);
  }
  // Done once for the whole text, since a UTF-8 character can span several digit pairs.
  return ValidUtf8(bytes);
}

std::string ProfileEncrypt(std::string_view text, std::uint16_t key) {
  ProfileCipher cipher = BuildProfileCipher();
  cipher.key = key;
  return ProfileEncrypt(text, cipher);
}

std::string ProfileDecrypt(std::string_view hex, std::uint16_t key) {
  ProfileCipher cipher = BuildProfileCipher();
  cipher.key = key;
  return ProfileDecrypt(hex, cipher);
}

LineList ComposeServerProfile(const std::vector<std::string>& fields, const std::string& nickName,
                              const ProfileCipher& cipher) {
  std::string block;
  for (const auto& f : fields) block += f + "\r\n";
  const std::string blockLine = ProfileEncrypt(block, cipher);
  static const char kFiller[] = "0123456789ABCDEFG";
  std::random_device rd;
  std::mt19937 gen(rd());
  // Both ends are included: 0 to 16 covers the 17 filler characters and leaves out the closing
  // null.
  std::uniform_int_distribution<int> pick(0, 16);
  auto filler = [&] {
    std::string line(blockLine.size(), '0');
    for (auto& c : line) c = kFiller[pick(gen)];
    return line;
  };
  LineList out;
  for (std::size_t i = 0; i < kProfileLineCount; ++i) {
    if (i == kProfileBlockLine)
      out.Add(blockLine);
    else if (i == kProfileNickNameLine)
      out.Add(ProfileEncrypt(nickName, cipher));
    else
      out.Add(filler());
  }
  return out;
}

std::vector<std::string> SplitProfileLines(std::string_view text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] != '\r' && text[i] != '\n') continue;
    // Empty lines in between are kept so that later fields keep their index: "a", CR LF, CR LF,
    // "b" gives "a", "" and "b".
    lines.emplace_back(text.substr(start, i - start));
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
    start = i + 1;
  }
  if (start < text.size()) lines.emplace_back(text.substr(start));
  return lines;
}

bool IsPlainFolderName(std::string_view name) {
  if (name.empty()) return false;
  bool only_dots_and_blanks = true;
  for (char ch : name) {
    // Unsigned, so that the bytes of non-ASCII UTF-8 letters (0x80 and up) do not count as control
    // characters where char is signed.
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || ch == '/' || ch == '\\' || ch == ':') return false;
    if (ch != '.' && ch != ' ') only_dots_and_blanks = false;
  }
  // ".", ".." and names Windows would trim to nothing.
  return !only_dots_and_blanks;
}

}  // namespace pallax
