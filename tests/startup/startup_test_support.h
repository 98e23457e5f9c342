// Helpers shared by the start-up tests: settings hooks that record, a prompt
// that answers like a user typing, and a fixture with a context wired to the
// shared recording front ends (support/recording.h).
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
#include "support/file_tree.h"
#include "support/recording.h"
#include "support/temp_dir.h"

namespace pallax::test {

namespace fs = std::filesystem;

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

  TempDir tmp{"pallax-startup"};
  fs::path roaming;
  AppContext ctx;
  RecordingPrompter prompter;
  RecordingUi ui;
};

}  // namespace pallax::test
