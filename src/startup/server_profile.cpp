#include "startup/server_profile.h"

#include <random>

#include <system_error>

#include "core/encoding.h"
#include "core/file_checks.h"
#include "core/line_list.h"
#include "pallax/build_settings.h"
#include "platform/platform.h"
#include "startup/settings_file.h"
#include "startup/startup_sequence.h"

namespace pallax {

namespace {

constexpr std::size_t kBlockLine = 11;
constexpr std::size_t kNickNameLine = 17;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

std::uint16_t NextKey(std::uint16_t k, std::uint8_t c, const ProfileCipher& cipher) {
  // Unsigned arithmetic modulo 65536.
  const std::uint32_t sum = (static_cast<std::uint32_t>(k) + c) & 0xFFFFu;
  return static_cast<std::uint16_t>((sum * cipher.multiplier + cipher.addend) & 0xFFFFu);
}

std::string IndexError(std::size_t index) { return "List index out of bounds (" + std::to_string(index) + ")"; }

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
  std::uniform_int_distribution<int> pick(0, 16);
  auto filler = [&] {
    std::string line(blockLine.size(), '0');
    for (auto& c : line) c = kFiller[pick(gen)];
    return line;
  };
  LineList out;
  for (int i = 0; i < 18; ++i) {
    if (i == 11)
      out.Add(blockLine);
    else if (i == 17)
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
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c == 0x7F || ch == '/' || ch == '\\' || ch == ':') return false;
    if (ch != '.' && ch != ' ') only_dots_and_blanks = false;
  }
  // ".", ".." and names Windows would trim to nothing.
  return !only_dots_and_blanks;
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
  if (file.size() <= kBlockLine) {
    ctx.ShowError(IndexError(kBlockLine));
    return StepResult::Ended;
  }
  const ProfileCipher cipher = BuildProfileCipher();
  st.ProfileFields = SplitProfileLines(ProfileDecrypt(file[kBlockLine], cipher));

  if (file.size() > kNickNameLine) {
    st.ServerNickName = ProfileDecrypt(file[kNickNameLine], cipher);
  } else {
    st.ServerNickName = "Unknow";
    ctx.log.AddExtendedLogLine("Fehler beim entschlüsseln des ServerNickName...wird ignoriert");
  }

  // The install folder becomes a folder directly under the roaming folder; a
  // name that would point anywhere else is not used.
  if (st.ProfileFields.size() > 8 && IsPlainFolderName(st.ProfileFields[8])) {
    st.DataDir = platform::KnownFolderPath(platform::KnownFolder::RoamingAppData) / st.ProfileFields[8];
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

  ctx.log.AddLogLine("INFO: Found serverconfig (default.zcf)");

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
