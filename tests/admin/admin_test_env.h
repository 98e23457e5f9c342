// The admin tests' world: a context whose main connection points at a real
// FTP server on loopback, a data folder, the recording front ends, and an
// admin host that records what the admin window would show.
#pragma once

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "admin/admin_host.h"
#include "catalogue/catalogue_host.h"
#include "session/app_context.h"
#include "support/file_tree.h"
#include "support/ftp_fixture.h"
#include "support/recording.h"
#include "support/temp_dir.h"

namespace pallax::test {

namespace fs = std::filesystem;

// Records the admin window's effects; runs everything on the calling thread.
class RecordingAdminHost : public AdminHost {
 public:
  void SetAdminWindowEnabled(bool enabled) override { events.push_back(enabled ? "window:on" : "window:off"); }
  void AdminWorkFinished() override { events.push_back("finished"); }
  void ShowServerSettings(const ServerSettingValues& values) override { shownSettings = values; }
  void SetModSettingsStatus(const std::string& text) override { statusLines.push_back(text); }
  std::optional<fs::path> ChooseModSettingsFile(const fs::path& startFolder) override {
    dialogFolders.push_back(startFolder);
    return chosenFile;
  }
  void ShowSavedCategoryLists(const CategoryLists& lists) override { pageLists = lists; }

  std::vector<std::string> events;
  std::optional<ServerSettingValues> shownSettings;
  std::vector<std::string> statusLines;
  std::vector<fs::path> dialogFolders;
  std::optional<fs::path> chosenFile;
  std::optional<CategoryLists> pageLists;
};

class RecordingCatalogueHost : public CatalogueHost {
 public:
  void SetCategories(const LineList& categories) override { shownCategories = categories; }
  std::optional<LineList> shownCategories;
};

class AdminTest : public ::testing::Test {
 protected:
  explicit AdminTest(FtpTestServer::Options options = FtpTestServer::Options{.log = true})
      : server(std::move(options)) {
    ctx.mainConn.SetParams(server.params());
    ctx.state.ServerDir = server.params().directory;
    ctx.state.DataDir = tmp / "data";
    fs::create_directories(ctx.state.DataDir);
    ctx.prompter = &prompter;
    ctx.ui = &ui;
    ui.Attach(ctx.log);
  }

  TempDir tmp{"pallax-admin"};
  FtpTestServer server;
  AppContext ctx;
  RecordingPrompter prompter;
  RecordingUi ui;
  RecordingAdminHost host;
  RecordingCatalogueHost catalogue;
};

}  // namespace pallax::test
