// The admin side of the window tests: a loopback server with a small
// catalogue, a server profile pointing at it and a data folder with the admin
// marker, and typing into the password prompt.
#pragma once

#include <QObject>
#include <QString>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "pallax/build_settings.h"
#include "remote/server_files.h"
#include "startup/server_profile.h"
#include "support/file_tree.h"
#include "support/ftp_fixture.h"
#include "support/temp_dir.h"
#include "ui/password_window.h"
#include "ui/window_set.h"

namespace pallax::test {

inline std::vector<std::string> Settings(const std::string& idCount, const std::string& status) {
  return {
      "Version", "Pallax - 2.1.7 b", "Game", "1.0",  "IDs \xe9", idCount, "Columns", "2",    "Donation",
      "",        "Status",           status, "Link", "",         "Chat",  "Chat",    "Page", "http://127.0.0.1:1/c"};
}

// A server with a small catalogue, a profile pointing at it (admin password
// "admin-pw"), a data folder with the admin marker, and a game folder.
struct AdminSide {
  TempDir tmp{"pallax-ui-admin"};
  FtpTestServer server{FtpTestServer::Options{.log = true}};
  std::filesystem::path game = tmp / "game" / "World_of_Tanks";
  std::filesystem::path profile = tmp / "default.zcf";
  std::filesystem::path data = tmp / "xdg" / "admintest";

  AdminSide() {
    server.WriteFile(kServerModListFile, "Clean Crosshair,1,Crosshairs,12.12.2026 11:00:00,Optional=NEIN\r\n");
    server.WriteFile(kServerSettingsFile, Lines(Settings("12", "Welcome")));
    server.WriteFile(kCategoryListFile, Lines({"Crosshairs", "Hangars"}));
    server.WriteFile(kSingleCategoriesFile, Lines({"Hangars"}));
    std::filesystem::create_directories(game);
    setenv("XDG_DATA_HOME", (tmp / "xdg").c_str(), 1);
    WriteFileBytes(data / "Settings.txt", Lines({"Game PATH", game.string()}));
    WriteFileBytes(data / "admin_PX2.txt", Lines({build::kAdminMarkerWord}));
    const FtpParams p = server.params();
    const LineList lines = ComposeServerProfile(
        {p.host, std::to_string(p.port), p.user, p.password, p.directory, "FREE", "admin-pw", "NOSSL", "admintest"},
        "Admin Test Server", BuildProfileCipher());
    if (!lines.Save(profile).ok()) throw std::runtime_error("cannot write the profile");
  }
};

// Types `text` into the password prompt as soon as it shows.
inline void TypeIntoPrompt(ui::WindowSet& windows, QTimer& typist, const QString& text) {
  typist.setInterval(50);
  QObject::connect(&typist, &QTimer::timeout, [&windows, &typist, text] {
    if (!windows.Form2->isVisible()) return;
    QTest::keyClicks(windows.Form2->Edit1, text);
    typist.stop();
  });
  typist.start();
}

}  // namespace pallax::test
