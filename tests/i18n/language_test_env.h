// The environment of the language tests: a real FTP server on loopback, a
// data folder, a context wired to recording front ends, and a language host
// that records the window effects in order.
#pragma once

#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "i18n/language_host.h"
#include "session/app_context.h"
#include "support/file_tree.h"
#include "support/ftp_fixture.h"
#include "support/recording.h"
#include "support/temp_dir.h"

namespace pallax::test {

namespace fs = std::filesystem;

// Records each call as one event:
//   "settings:off", "settings:on"       SetSettingsWindowEnabled
//   "entries:a,b,c"                     SetLanguageEntries
//   "server-categories"                 ShowServerCategories
//   "text"                              ShowInterfaceText (the text is kept)
//   "save"                              SaveSettings (answers saveResult)
//   "downloaded:ok" / "downloaded:failed"
//   "applied:<name>:ok" / "applied:<name>:failed"
class RecordingLanguageHost : public LanguageHost {
 public:
  void SetSettingsWindowEnabled(bool enabled) override { Record(enabled ? "settings:on" : "settings:off"); }
  void SetLanguageEntries(const std::vector<std::string>& entries) override {
    std::string joined;
    for (const auto& e : entries) joined += (joined.empty() ? "" : ",") + e;
    Record("entries:" + joined);
  }
  std::size_t CategoryCount() override { return categoryCount; }
  void ShowServerCategories() override { Record("server-categories"); }
  void ShowInterfaceText(const InterfaceText& text) override {
    shown.push_back(text);
    Record("text");
  }
  bool SaveSettings() override {
    Record("save");
    return saveResult;
  }
  void LanguagesDownloaded(const Status& result) override {
    Record(result.ok() ? "downloaded:ok" : "downloaded:failed");
  }
  void LanguageApplied(const std::string& name, const Status& result) override {
    Record("applied:" + name + (result.ok() ? ":ok" : ":failed"));
  }

  std::vector<std::string> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }

  std::size_t categoryCount = 0;
  bool saveResult = true;
  std::vector<InterfaceText> shown;

 private:
  void Record(std::string event) {
    std::lock_guard lock(mu_);
    events_.push_back(std::move(event));
  }
  mutable std::mutex mu_;
  std::vector<std::string> events_;
};

struct LanguageEnv {
  LanguageEnv() {
    ctx.mainConn.SetParams(server.params());
    ctx.state.ServerDir = server.params().directory;
    ctx.state.DataDir = tmp / "data";
    ctx.state.SettingsPath = ctx.state.DataDir / "Settings.txt";
    fs::create_directories(ctx.state.DataDir);
    ctx.ui = &ui;
    ctx.prompter = &prompter;
    ui.Attach(ctx.log);
  }

  fs::path languageDir() const { return ctx.state.DataDir / "Language"; }

  TempDir tmp{"pallax-lang"};
  FtpTestServer server;
  AppContext ctx;
  RecordingUi ui;
  RecordingPrompter prompter;
  RecordingLanguageHost host;
};

}  // namespace pallax::test
