// The server profile (default.zcf) as the start-up reads it, on any bytes,
// and profiles written by the profile writer from fuzzed fields, which must
// read back as the same fields. The install folder a profile names may only
// ever become a folder directly under the roaming folder.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "core/encoding.h"
#include "core/line_list.h"
#include "fuzz_support.h"
#include "platform/platform.h"
#include "session/app_context.h"
#include "session/server_profile_format.h"
#include "startup/server_profile.h"

using namespace pallax;

namespace {

class AnswerPrompt : public PasswordPrompt {
 public:
  explicit AnswerPrompt(bool accept) : accept_(accept) {}
  PasswordOutcome Ask(const PasswordRequest&) override {
    return accept_ ? PasswordOutcome::Accepted : PasswordOutcome::Cancelled;
  }

 private:
  bool accept_;
};

// A field the writer can store unchanged: valid UTF-8 without line breaks.
bool Storable(const std::string& s) {
  return s.find_first_of("\r\n") == std::string::npos && ValidUtf8(s) == s;
}

void CheckLoaded(AppContext& ctx, const fs::path& roaming) {
  const auto& st = ctx.state;
  FUZZ_CHECK(st.DataDir.parent_path() == roaming);
  FUZZ_CHECK(IsPlainFolderName(st.DataDir.filename().string()));
  FUZZ_CHECK(st.SettingsPath == st.DataDir / "Settings.txt");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The roaming folder of the platform layer lies in the scratch folder.
  setenv("XDG_DATA_HOME", (pallax::fuzz::ScratchRoot() / "roaming").c_str(), 1);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const fs::path folder = pallax::fuzz::FreshFolder("profile");
  const fs::path roaming = platform::KnownFolderPath(platform::KnownFolder::RoamingAppData);
  const fs::path path = folder / kProfileFileName;
  const ProfileCipher cipher = BuildProfileCipher();

  FuzzedDataProvider in(data, size);
  const bool compose = in.ConsumeBool();
  const bool accept = in.ConsumeBool();
  std::vector<std::string> fields;
  std::string nickName;
  if (compose) {
    // Fields for the writer: the cipher must give back every storable text.
    const std::size_t count = in.ConsumeIntegralInRange<std::size_t>(0, 12);
    for (std::size_t i = 0; i < count; ++i) fields.push_back(in.ConsumeRandomLengthString(256));
    nickName = in.ConsumeRandomLengthString(256);
    for (const std::string& f : fields) {
      if (Storable(f)) FUZZ_CHECK(ProfileDecrypt(ProfileEncrypt(f, cipher), cipher) == f);
    }
    const LineList file = ComposeServerProfile(fields, nickName, cipher);
    if (!file.Save(path).ok()) return 0;
  } else {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << in.ConsumeRemainingBytesAsString();
  }

  AppContext ctx;
  if (LoadServerProfile(ctx, path) != StepResult::GoOn) return 0;
  CheckLoaded(ctx, roaming);
  if (compose && Storable(nickName)) FUZZ_CHECK(ctx.state.ServerNickName == nickName);
  bool allStorable = true;
  for (const std::string& f : fields) allStorable = allStorable && Storable(f);
  if (compose && allStorable) {
    FUZZ_CHECK(ctx.state.ProfileFields == fields);
  }

  AnswerPrompt prompt(accept);
  const StepResult applied = ApplyServerProfile(ctx, path, prompt);
  if (applied == StepResult::GoOn) {
    const auto& f = ctx.state.ProfileFields;
    FUZZ_CHECK(ctx.state.ServerProfileLoaded && f.size() >= 7);
    const FtpParams params = ctx.mainConn.Params();
    FUZZ_CHECK(params.host == f[0] && params.user == f[2] && params.password == f[3] && params.directory == f[4]);
    FUZZ_CHECK(params.port >= 0 && params.port <= 65535);
  }
  return 0;
}
