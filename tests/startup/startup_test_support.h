// Helpers shared by the start-up tests: a temporary folder, recording front
// ends and a prompt that answers like a user typing.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "core/ui_host.h"
#include "session/app_context.h"
#include "startup/password_prompt.h"
#include "startup/settings_file.h"

namespace pallax::test {

namespace fs = std::filesystem;

class TempDir {
 public:
  TempDir() {
    std::string pattern = (fs::temp_directory_path() / "pallax-startup-XXXXXX").string();
    if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~TempDir() {
    std::error_code ec;
    fs::remove_all(path_, ec);
  }
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

inline std::string ReadBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

inline void WriteBytes(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// Lines each followed by CR LF.
inline std::string Crlf(const std::vector<std::string>& lines) {
  std::string out;
  for (const auto& l : lines) out += l + "\r\n";
  return out;
}

class RecordingPrompter : public Prompter {
 public:
  void Inform(const std::string& text) override { informed.push_back(text); }
  void ShowError(const std::string& text) override { errors.push_back(text); }
  bool Confirm(const std::string& text) override {
    confirmed.push_back(text);
    return false;
  }
  std::vector<std::string> informed, errors, confirmed;
};

class RecordingUi : public UiHost {
 public:
  void ShowLogWindow() override { ++logShown; }
  void HideLogWindow() override { ++logHidden; }
  void CloseMainWindow() override { ++mainClosed; }
  void ShowSettingsOnFirstPage() override { ++settingsShown; }
  int logShown = 0, logHidden = 0, mainClosed = 0, settingsShown = 0;
};

// Hooks that record what the reader and writer asked for. The game folder
// check is the program's own unless gameDirAnswer overrides it.
class RecordingSettingsHooks : public SettingsHooks {
 public:
  bool CheckGameDir(AppContext& ctx) override {
    checkedGameDirs.push_back(ctx.state.GameDir.string());
    if (!logOnGameDirCheck.empty()) ctx.log.AddLogLine(logOnGameDirCheck);
    return gameDirAnswer ? *gameDirAnswer : SettingsHooks::CheckGameDir(ctx);
  }
  void ApplyXvmFontZoom(AppContext&, int size) override { zooms.push_back(size); }
  void StartConsistencyScan(AppContext&) override { ++scans; }

  std::optional<bool> gameDirAnswer;
  std::string logOnGameDirCheck;
  std::vector<std::string> checkedGameDirs;
  std::vector<int> zooms;
  int scans = 0;
};

// A user at the password prompt: types the given entries in turn (nullopt is
// a click on "X"). Like the window, the prompt is accepted the moment an
// entry equals the expected text.
class ScriptedPasswordPrompt : public PasswordPrompt {
 public:
  explicit ScriptedPasswordPrompt(std::vector<std::optional<std::string>> typed = {}) : typed_(std::move(typed)) {}
  PasswordOutcome Ask(const PasswordRequest& request) override {
    asked.push_back(request);
    while (next_ < typed_.size()) {
      const auto& entry = typed_[next_++];
      if (!entry) return PasswordOutcome::Cancelled;
      if (*entry == request.expected) return PasswordOutcome::Accepted;
    }
    ADD_FAILURE() << "the prompt was never accepted nor cancelled";
    return PasswordOutcome::Cancelled;
  }
  std::vector<PasswordRequest> asked;

 private:
  std::vector<std::optional<std::string>> typed_;
  std::size_t next_ = 0;
};

// An AppContext wired to recording front ends, with DataDir in a fresh
// temporary folder and the roaming folder redirected into it.
class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    roaming = tmp.path() / "roaming";
    fs::create_directories(roaming);
    setenv("XDG_DATA_HOME", roaming.c_str(), 1);
    ctx.prompter = &prompter;
    ctx.ui = &ui;
    ctx.state.DataDir = tmp.path() / "data";
    ctx.state.SettingsPath = ctx.state.DataDir / "Settings.txt";
    fs::create_directories(ctx.state.DataDir);
  }

  TempDir tmp;
  fs::path roaming;
  AppContext ctx;
  RecordingPrompter prompter;
  RecordingUi ui;
};

}  // namespace pallax::test
