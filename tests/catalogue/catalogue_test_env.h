// Shared pieces of the catalogue tests and the database update benchmark:
// a CatalogueHost that records what the windows would show (optionally with a
// user-interface thread of its own), a test environment (loopback FTP server,
// DataDir, game folder, context) and builders for mod archives and lists.
#pragma once

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "catalogue/archive_unpack.h"
#include "catalogue/catalogue_host.h"
#include "catalogue/mirror.h"
#include "core/line_list.h"
#include "platform/archive.h"
#include "remote/server.h"
#include "session/app_context.h"
#include "session/connections.h"
#include "support/file_tree.h"
#include "support/ftp_fixture.h"
#include "support/recording.h"
#include "support/temp_dir.h"

namespace pallax::test {

namespace fs = std::filesystem;

// Records every window effect in order. With uiThread the host runs
// RunOnUiThread work on a thread of its own and StartWorker on new threads,
// as the window front end does; otherwise both run inline.
class RecordingHost : public CatalogueHost {
 public:
  explicit RecordingHost(bool uiThread = false) {
    if (uiThread) loop_ = std::thread([this] { Loop(); });
  }
  ~RecordingHost() override {
    JoinWorkers();
    if (loop_.joinable()) {
      {
        std::lock_guard lock(qmu_);
        stop_ = true;
      }
      qcv_.notify_all();
      loop_.join();
    }
  }

  // Settings the operations read.
  std::optional<fs::path> gameDirField;
  bool predownloadPictures = false;
  bool predownloadMods = false;
  bool acceptUpdate = false;

  void RunOnUiThread(const std::function<void()>& work) override {
    if (!loop_.joinable() || std::this_thread::get_id() == loop_.get_id()) {
      work();
      return;
    }
    bool done = false;
    std::unique_lock lock(qmu_);
    queue_.push_back([&] {
      work();
      std::lock_guard l(qmu_);
      done = true;
      qcv_.notify_all();
    });
    qcv_.notify_all();
    qcv_.wait(lock, [&] { return done; });
  }
  void StartWorker(const std::string& name, std::function<void()> work) override {
    Record("worker:" + name);
    if (!loop_.joinable()) {
      work();
      return;
    }
    std::lock_guard lock(mu_);
    workers_.emplace_back(std::move(work));
  }
  // Waits for every worker started so far (and for the ones they start).
  void JoinWorkers() {
    for (;;) {
      std::thread t;
      {
        std::lock_guard lock(mu_);
        if (workers_.empty()) return;
        t = std::move(workers_.front());
        workers_.erase(workers_.begin());
      }
      t.join();
    }
  }

  std::string MainWindowTitle() override {
    std::lock_guard lock(mu_);
    return title_;
  }
  void SetMainWindowTitle(const std::string& title) override {
    std::lock_guard lock(mu_);
    title_ = title;
  }
  void SetCategories(const LineList& categories) override {
    std::lock_guard lock(mu_);
    categories_ = categories.lines();
    events_.push_back("categories");
  }
  void SetCategoryColumns(int columns) override { Record("columns:" + std::to_string(columns)); }
  void RefreshCategoryView() override { Record("refresh"); }
  void ApplyLanguage() override { Record("language"); }
  void SetStatusBarText(const std::string& text) override { Record("statusbar:" + text); }
  void SetChatEntry(const std::string& caption, bool visible) override {
    Record("chat:" + caption + (visible ? ":shown" : ":hidden"));
  }
  void SetCleaningButtonIdle() override { Record("cleaning-idle"); }
  void SetStartGameEnabled(bool on) override { Record(std::string("start:") + (on ? "on" : "off")); }
  void SetInstallModsEnabled(bool on) override { Record(std::string("install:") + (on ? "on" : "off")); }
  void SetConfigCommandsEnabled(bool on) override { Record(std::string("config:") + (on ? "on" : "off")); }
  void SetDatabaseStatus(const std::string& text, Rgb colour) override {
    std::lock_guard lock(mu_);
    status_ = text;
    statusColour_ = colour;
    events_.push_back("dbstatus:" + text);
  }
  void SetDatabaseProgressMaximum(int maximum) override {
    std::lock_guard lock(mu_);
    progressMax_ = maximum;
  }
  void SetDatabaseProgressPosition(int position) override {
    std::lock_guard lock(mu_);
    progressPos_ = position;
    progress_.emplace_back(position, progressMax_);
  }
  void FillDatabaseProgress() override {
    std::lock_guard lock(mu_);
    progressPos_ = progressMax_;
    events_.push_back("progress-full");
  }
  void ArmDatabaseUpdateTimer() override { Record("timer2"); }
  std::optional<fs::path> GameDirField() override { return gameDirField; }
  bool PredownloadPicturesOnStartup() override { return predownloadPictures; }
  bool PredownloadModsOnStartup() override { return predownloadMods; }
  void StartPicturePredownload() override { Record("picture-predownload"); }
  void SetAdminField(AdminField field, const std::string& text) override {
    std::lock_guard lock(mu_);
    adminFields_[field] = text;
  }
  void SelectAdminColumnChoice(int columns) override { Record("admin-columns:" + std::to_string(columns)); }
  void SetServerChangeLog(const LineList& lines) override {
    std::lock_guard lock(mu_);
    changeLog_ = lines.lines();
    events_.push_back("changelog");
  }
  void ShowVoteWindow() override { Record("vote"); }
  bool OfferProgramUpdate(const std::string& version) override {
    Record("update-offer:" + version);
    return acceptUpdate;
  }
  void HideStartMessagePicture() override { Record("hide-picture"); }
  void ShowStartMessage(const std::optional<fs::path>& picture, const LineList& lines) override {
    std::lock_guard lock(mu_);
    messagePicture_ = picture;
    messageLines_ = lines.lines();
    events_.push_back("start-message");
  }
  void NavigateChatPage(const std::string& address) override { Record("navigate:" + address); }

  // What was recorded.
  std::vector<std::string> events() const {
    std::lock_guard lock(mu_);
    return events_;
  }
  bool Has(const std::string& event) const {
    auto e = events();
    return std::find(e.begin(), e.end(), event) != e.end();
  }
  std::vector<std::string> categories() const { std::lock_guard l(mu_); return categories_; }
  std::string status() const { std::lock_guard l(mu_); return status_; }
  Rgb statusColour() const { std::lock_guard l(mu_); return statusColour_; }
  // (position, maximum) after every position change.
  std::vector<std::pair<int, int>> progress() const { std::lock_guard l(mu_); return progress_; }
  std::pair<int, int> progressNow() const { std::lock_guard l(mu_); return {progressPos_, progressMax_}; }
  std::map<AdminField, std::string> adminFields() const { std::lock_guard l(mu_); return adminFields_; }
  std::vector<std::string> changeLog() const { std::lock_guard l(mu_); return changeLog_; }
  std::optional<fs::path> messagePicture() const { std::lock_guard l(mu_); return messagePicture_; }
  std::vector<std::string> messageLines() const { std::lock_guard l(mu_); return messageLines_; }

 private:
  void Record(std::string e) {
    std::lock_guard lock(mu_);
    events_.push_back(std::move(e));
  }
  void Loop() {
    std::unique_lock lock(qmu_);
    for (;;) {
      qcv_.wait(lock, [&] { return stop_ || !queue_.empty(); });
      if (queue_.empty()) return;
      auto work = std::move(queue_.front());
      queue_.pop_front();
      lock.unlock();
      work();
      lock.lock();
    }
  }

  mutable std::mutex mu_;
  std::vector<std::string> events_;
  std::string title_ = kProgramTitle;
  std::vector<std::string> categories_;
  std::string status_;
  Rgb statusColour_;
  std::vector<std::pair<int, int>> progress_;
  int progressPos_ = 0, progressMax_ = 100;
  std::map<AdminField, std::string> adminFields_;
  std::vector<std::string> changeLog_;
  std::optional<fs::path> messagePicture_;
  std::vector<std::string> messageLines_;
  std::vector<std::thread> workers_;

  std::thread loop_;
  std::mutex qmu_;
  std::condition_variable qcv_;
  std::deque<std::function<void()>> queue_;
  bool stop_ = false;
};

// A loopback server, a DataDir with its folders, a game folder and a context
// whose main connection points at the server.
struct CatalogueEnv {
  explicit CatalogueEnv(bool serverLog = false, bool uiThread = false)
      : CatalogueEnv(ServerOptions(serverLog), uiThread) {}
  // With a server of these options (a throttled one, for transfers a test cuts off).
  CatalogueEnv(FtpTestServer::Options options, bool uiThread) : server(std::move(options)), host(uiThread) {
    data = tmp / "data";
    game = tmp / "game";
    if (!CreateMirrorFolders(data).ok()) throw std::runtime_error("cannot create the mirror folders");
    fs::create_directories(game / "mods");
    fs::create_directories(game / "res_mods");
    ctx.state.DataDir = data;
    ctx.state.GameDir = game;
    ctx.state.ServerDir = server.params().directory;
    ctx.mainConn.SetParams(server.params());
    ctx.ui = &ui;
    // Start-up step 6 has connected the main connection.
    if (!ConnectServer(ctx)) throw std::runtime_error("main connection failed");
  }

  static FtpTestServer::Options ServerOptions(bool log) {
    FtpTestServer::Options o;
    o.log = log;
    return o;
  }

  TempDir tmp{"pallax-cat"};
  FtpTestServer server;
  AppContext ctx;
  RecordingHost host;
  RecordingUi ui;
  fs::path data, game;
};

// "name,id,category,version,Optional=NEIN" (or JA).
inline std::string ModLineText(const std::string& name, const std::string& id, const std::string& category,
                               const std::string& version, bool optional = false) {
  return name + "," + id + "," + category + "," + version + (optional ? ",Optional=JA" : ",Optional=NEIN");
}

// The game files of one mod version: path relative to the game folder
// (backslashes) -> content.
using ModFiles = std::map<std::string, std::string>;

// Writes a mod archive laid out as the server holds it: Files\<id>\<path>,
// INF_INFO\<id>.inf, INF_FILES\<id>.inf (the file list), and optionally the
// option file Files\<id>.opt. Returns the archive's path.
inline fs::path BuildModArchive(const fs::path& zipPath, const fs::path& staging, const std::string& id,
                                const ModFiles& files, const std::string& version, bool withOpt = false) {
  std::vector<std::pair<std::string, fs::path>> entries;
  int n = 0;
  auto stage = [&](const std::string& entry, const std::string& bytes) {
    const fs::path file = staging / ("s" + std::to_string(n++));
    WriteFileBytes(file, bytes);
    entries.emplace_back(entry, file);
  };
  std::string record;
  for (const auto& [rel, content] : files) {
    stage("Files\\" + id + "\\" + rel, content);
    record += rel + "\r\n";
  }
  stage("INF_INFO\\" + id + ".inf", "uploader\r\ndeveloper\r\n\r\n\r\n" + version + "\r\n");
  stage("INF_FILES\\" + id + ".inf", record);
  if (withOpt) stage("Files\\" + id + ".opt", "option\r\n");
  fs::create_directories(zipPath.parent_path());
  auto st = platform::CreateArchive(zipPath, entries);
  if (!st.ok()) throw std::runtime_error("CreateArchive: " + st.error().message);
  fs::remove_all(staging);
  return zipPath;
}

// Puts a mod on the server: <id>.zip and the pictures whose index is in pictures.
inline void PublishMod(const FtpTestServer& server, const fs::path& scratch, const std::string& id,
                       const ModFiles& files, const std::string& version, std::vector<int> pictures = {0, 1, 2},
                       bool withOpt = false) {
  BuildModArchive(server.path(id + ".zip"), scratch / ("stage-" + id), id, files, version, withOpt);
  for (int i : pictures) server.WriteFile(id + "-" + std::to_string(i) + ".jpg", "jpeg " + id + " " + version);
}

// The state after an install run: the archive in the mirror and extracted,
// the files copied into the game, the installed marker written.
inline void InstallLocally(const fs::path& data, const fs::path& game, const fs::path& scratch, const std::string& id,
                           const ModFiles& files, const std::string& version, bool installed = true,
                           bool withOpt = false) {
  const fs::path zip = BuildModArchive(data / "ZIP" / (id + ".zip"), scratch / ("local-" + id), id, files, version,
                                       withOpt);
  auto st = UnpackServerArchive(data, zip, ArchiveLayout::Mod(id));
  if (!st.ok()) throw std::runtime_error("UnpackServerArchive: " + st.error().message);
  for (int i = 0; i < 3; ++i) WriteFileBytes(data / "IMG" / (id + "-" + std::to_string(i) + ".jpg"), "old picture");
  if (!installed) return;
  for (const auto& [rel, content] : files) {
    std::string p = rel;
    std::replace(p.begin(), p.end(), '\\', '/');
    WriteFileBytes(game / p, content);
  }
  fs::copy_file(data / "INF_FILES" / (id + ".inf"), data / "INF_ACTIVE" / (id + ".inf"),
                fs::copy_options::overwrite_existing);
}

// A path relative to the game folder with backslashes, as a native path below root.
inline fs::path Native(const fs::path& root, std::string rel) {
  std::replace(rel.begin(), rel.end(), '\\', '/');
  return root / rel;
}


}  // namespace pallax::test
