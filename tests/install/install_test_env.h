// Shared pieces of the install tests: front ends that record what the user
// would see (messages, the options dialog, the main window's effects), a mod
// builder that writes archives laid out as the server holds them, and an
// environment with a loopback FTP server, DataDir and a game folder inside a
// Wine prefix (so the game's user-settings folder lies in the test's folder).
#pragma once

#include <algorithm>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "catalogue/archive_unpack.h"
#include "catalogue/catalogue_host.h"
#include "catalogue/consistency_scan.h"
#include "catalogue/mirror.h"
#include "core/ui_host.h"
#include "install/install_run.h"
#include "install/mod_options.h"
#include "platform/archive.h"
#include "platform/platform.h"
#include "remote/server.h"
#include "session/app_context.h"
#include "session/connections.h"
#include "support/file_tree.h"
#include "support/ftp_fixture.h"
#include "support/recording.h"
#include "support/temp_dir.h"

namespace pallax::test {

namespace fs = std::filesystem;

// A relative path with backslashes as a native path below root.
inline fs::path Native(const fs::path& root, std::string rel) {
  std::replace(rel.begin(), rel.end(), '\\', '/');
  return root / rel;
}

// The options dialog as a script: each ShowOptions call takes the next session,
// a list of OK presses (the choices at each press), and presses them before it
// returns. When a press is accepted the dialog closes; when the presses run
// out the dialog stays open without an answer, as a user who never presses OK.
class ScriptedOptionsPrompt : public OptionsPrompt {
 public:
  using Session = std::vector<OptionChoices>;
  void Add(Session s) { sessions_.push_back(std::move(s)); }
  // A press that chooses entry c of the first group only.
  static OptionChoices First(int c) {
    OptionChoices ch;
    ch.fill(-1);
    ch[0] = c;
    return ch;
  }

  void ShowOptions(const OptionsDialogView& view, std::function<bool(const OptionChoices&)> onOk) override {
    views.push_back(view);
    Session presses;
    if (!sessions_.empty()) {
      presses = std::move(sessions_.front());
      sessions_.pop_front();
    }
    for (const auto& choices : presses) {
      const bool closed = onOk(choices);
      okResults.push_back(closed);
      if (closed) return;
    }
  }
  std::optional<fs::path> GameDirField() override { return gameDirField; }

  std::vector<OptionsDialogView> views;  // every dialog shown, in order
  std::vector<bool> okResults;           // what each OK press returned
  std::optional<fs::path> gameDirField;

 private:
  std::deque<Session> sessions_;
};

// The install host: records every effect; the consistency scan runs for real.
class RecordingInstallHost : public InstallHost {
 public:
  explicit RecordingInstallHost(AppContext& ctx) : ctx_(ctx) {}

  void SetInstallStatus(const std::string& text) override { Record("status:" + text); }
  void SetInstallProgressMaximum(int m) override { Record("progress-max:" + std::to_string(m)); }
  void SetInstallProgressPosition(int p) override { Record("progress:" + std::to_string(p)); }
  void SetContentLabel(const std::string& text) override { Record("label5:" + text); }
  void CopyProgress(const std::string& id, std::size_t done, std::size_t total) override {
    std::lock_guard l(mu_);
    copyProgress_[id].emplace_back(done, total);
  }
  std::optional<fs::path> GameDirField() override { return gameDirField; }
  void StartConsistencyScan() override {
    Record("scan");
    CatalogueHost quiet;
    (void)ScanWotDir(ctx_, quiet);
  }
  Status RestoreLoadedConfiguration() override {
    Record("restore-config");
    return restoreResult;
  }
  void ShowConfigurationLoadEnd() override { Record("config-load-end"); }
  void OpenXvmSettings() override { Record("xvm-settings"); }
  void StartGame(const fs::path& exe, const fs::path& dir) override {
    Record("start-game:" + exe.string() + "|" + dir.string());
  }
  void CloseMainWindowSoon() override { Record("close-main"); }

  std::vector<std::string> events() const {
    std::lock_guard l(mu_);
    return events_;
  }
  bool Has(const std::string& e) const {
    auto v = events();
    return std::find(v.begin(), v.end(), e) != v.end();
  }
  int CountOf(const std::string& e) const {
    auto v = events();
    return static_cast<int>(std::count(v.begin(), v.end(), e));
  }
  std::vector<std::pair<std::size_t, std::size_t>> copyProgress(const std::string& id) const {
    std::lock_guard l(mu_);
    auto it = copyProgress_.find(id);
    return it == copyProgress_.end() ? std::vector<std::pair<std::size_t, std::size_t>>{} : it->second;
  }

  std::optional<fs::path> gameDirField;
  Status restoreResult;

 private:
  void Record(std::string e) {
    std::lock_guard l(mu_);
    events_.push_back(std::move(e));
  }
  AppContext& ctx_;
  mutable std::mutex mu_;
  std::vector<std::string> events_;
  std::map<std::string, std::vector<std::pair<std::size_t, std::size_t>>> copyProgress_;
};

// A mod as the publishing side packs it.
struct ModSpec {
  std::string id;
  std::map<std::string, std::string> files;          // game-relative path (backslashes) -> content
  std::optional<std::vector<std::string>> record;    // file list record; default: the paths of files
  std::optional<std::vector<std::string>> opt;       // Files\<id>.opt lines
  std::optional<std::vector<std::string>> opt2;      // Files\<id>.opt2 lines
  std::map<std::string, std::string> opt2Files;      // Files\OPT2\<name> -> content
  std::vector<std::pair<std::string, std::string>> extraEntries;  // raw (entry name, content)
};

// An .opt of 102 lines: line 0 the configuration path, the groups given as
// (caption, line number, [(label, replacement) x6]), line 100 the flag.
struct OptGroup {
  std::string caption;
  std::string lineNumber;
  std::vector<std::pair<std::string, std::string>> choices;  // up to six (label, replacement)
};
inline std::vector<std::string> OptLines(const std::string& configPath, const std::vector<OptGroup>& groups,
                                         const std::string& flag = "") {
  std::vector<std::string> lines(102);
  lines[0] = configPath;
  for (std::size_t g = 0; g < groups.size(); ++g) {
    lines[1 + 14 * g] = groups[g].caption;
    lines[2 + 14 * g] = groups[g].lineNumber;
    for (std::size_t j = 0; j < 6; ++j) {
      if (j < groups[g].choices.size()) {
        lines[3 + 14 * g + 2 * j] = groups[g].choices[j].first;
        lines[4 + 14 * g + 2 * j] = groups[g].choices[j].second;
      } else {
        lines[3 + 14 * g + 2 * j] = "Option" + std::to_string(j + 1);
      }
    }
  }
  lines[100] = flag;
  return lines;
}

// An .opt2 of 22 lines: default, (name, path) x up to ten, mode.
inline std::vector<std::string> Opt2Lines(const std::string& def,
                                          const std::vector<std::pair<std::string, std::string>>& options,
                                          const std::string& mode) {
  std::vector<std::string> lines(22);
  lines[0] = def;
  for (std::size_t k = 0; k < options.size() && k < 10; ++k) {
    lines[1 + 2 * k] = options[k].first;
    lines[2 + 2 * k] = options[k].second;
  }
  lines[21] = mode;
  return lines;
}

// Writes the archive of a mod (entry names with backslashes, Deflate).
inline void BuildModArchive(const fs::path& zipPath, const fs::path& scratch, const ModSpec& mod) {
  std::vector<std::pair<std::string, fs::path>> entries;
  int n = 0;
  const fs::path staging = scratch / ("stage-" + mod.id + "-" + std::to_string(std::rand()));
  auto stage = [&](const std::string& entry, const std::string& bytes) {
    const fs::path file = staging / ("s" + std::to_string(n++));
    WriteFileBytes(file, bytes);
    entries.emplace_back(entry, file);
  };
  std::vector<std::string> record;
  for (const auto& [rel, content] : mod.files) {
    stage("Files\\" + mod.id + "\\" + rel, content);
    record.push_back(rel);
  }
  if (mod.opt) stage("Files\\" + mod.id + ".opt", Lines(*mod.opt));
  if (mod.opt2) stage("Files\\" + mod.id + ".opt2", Lines(*mod.opt2));
  for (const auto& [name, content] : mod.opt2Files) stage("Files\\OPT2\\" + name, content);
  stage("INF_INFO\\" + mod.id + ".inf", Lines({"uploader", "developer", "", "", "01.01.2026 10:00:00"}));
  stage("INF_FILES\\" + mod.id + ".inf", Lines(mod.record.value_or(record)));
  for (const auto& [name, content] : mod.extraEntries) stage(name, content);
  fs::create_directories(zipPath.parent_path());
  auto st = platform::CreateArchive(zipPath, entries);
  fs::remove_all(staging);
  if (!st.ok()) throw std::runtime_error("CreateArchive: " + st.error().message);
}

// The mod's archive in DataDir\ZIP\ and extracted into DataDir, as a past run left it.
inline void PutModLocally(const fs::path& data, const fs::path& scratch, const ModSpec& mod) {
  const fs::path zip = data / "ZIP" / (mod.id + ".zip");
  BuildModArchive(zip, scratch, mod);
  auto st = UnpackServerArchive(data, zip, ArchiveLayout::Mod(mod.id));
  if (!st.ok()) throw std::runtime_error("UnpackServerArchive: " + st.error().message);
}

// A loopback server, DataDir with its folders, a game folder inside a Wine
// prefix, and a context whose main connection is connected to the server.
struct InstallEnv {
  explicit InstallEnv(bool serverLog = false) : server(Options(serverLog)), host(ctx) {
    zone = tmp / "zone";
    data = zone / "data";
    prefix = zone / "prefix";
    game = prefix / "drive_c" / "Games" / "World_of_Tanks";
    if (!CreateMirrorFolders(data).ok()) throw std::runtime_error("cannot create the mirror folders");
    fs::create_directories(game / "mods");
    fs::create_directories(game / "res_mods");
    WriteFileBytes(prefix / "system.reg", "WINE REGISTRY Version 2\n");
    fs::create_directories(prefix / "drive_c" / "users" / "pallax-test" / "AppData" / "Roaming");
    settingsFolder = platform::GameUserSettingsFolder(game);
    if (settingsFolder.string().rfind(tmp.path().string(), 0) != 0) {
      throw std::runtime_error("the game's settings folder is outside the test folder: " + settingsFolder.string());
    }
    ctx.state.DataDir = data;
    ctx.state.GameDir = game;
    ctx.state.ServerDir = server.params().directory;
    ctx.mainConn.SetParams(server.params());
    ctx.SetExtendedLog(true);
    ctx.ui = &ui;
    ctx.prompter = &prompter;
    if (!ConnectServer(ctx)) throw std::runtime_error("main connection failed");
  }

  static FtpTestServer::Options Options(bool log) {
    FtpTestServer::Options o;
    o.log = log;
    return o;
  }

  // The mod's archive on the server, with pictures 0 and 1.
  void Publish(const ModSpec& mod, bool pictures = true) const {
    BuildModArchive(server.path(mod.id + ".zip"), tmp / "scratch", mod);
    if (pictures) {
      server.WriteFile(mod.id + "-0.jpg", "jpeg 0 of " + mod.id);
      server.WriteFile(mod.id + "-1.jpg", "jpeg 1 of " + mod.id);
    }
  }
  // The mod's archive in ZIP\ and extracted into DataDir, as a past run left it.
  void PutLocally(const ModSpec& mod) const { PutModLocally(data, tmp / "scratch", mod); }

  // A data-notation path (backslashes) below DataDir and below the game folder.
  fs::path DataPath(const std::string& rel) const { return Native(data, rel); }
  fs::path GamePath(const std::string& rel) const { return Native(game, rel); }

  TempDir tmp{"pallax-inst"};
  FtpTestServer server;
  AppContext ctx;
  RecordingUi ui;
  RecordingPrompter prompter;
  RecordingInstallHost host;
  fs::path zone, data, prefix, game, settingsFolder;
};


}  // namespace pallax::test
