// The admin command tests' world: an empty server directory on a real FTP
// server on loopback, a profile pointing at it (admin password "admin-pw"),
// an admin's data folder with the marker file, and a client's; pallax-cli is
// run as a child process with standard input from a file.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "console_run.h"
#include "pallax/build_settings.h"
#include "remote/server_files.h"
#include "session/app_context.h"
#include "startup/server_profile.h"
#include "support/file_tree.h"
#include "support/ftp_fixture.h"
#include "support/temp_dir.h"

namespace pallax::test {

namespace fs = std::filesystem;

inline bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// An empty server directory, a profile pointing at it (admin password
// "admin-pw"), two admins' data folders with the marker file, and a client's.
class AdminCli : public ::testing::Test {
 protected:
  AdminCli() : AdminCli(FtpTestServer::Options{}) {}
  // A server with these options (commands it refuses, how it renames).
  explicit AdminCli(FtpTestServer::Options options) : server(std::move(options)) {
    const FtpParams p = server.params();
    const LineList profileLines = ComposeServerProfile(
        {p.host, std::to_string(p.port), p.user, p.password, p.directory, "FREE", "admin-pw", "NOSSL", "admintest"},
        "Admin Test Server", BuildProfileCipher());
    EXPECT_TRUE(profileLines.Save(profile).ok());
    for (const fs::path& dir : {adminData, otherAdminData, clientData}) {
      WriteFileBytes(dir / "Settings.txt", Lines({"Game PATH", game.string()}));
    }
    fs::create_directories(game);
    WriteFileBytes(adminData / "admin_PX2.txt", Lines({build::kAdminMarkerWord}));
    WriteFileBytes(otherAdminData / "admin_PX2.txt", Lines({build::kAdminMarkerWord}));
  }

  // pallax-cli --data-dir DATA --profile PROFILE args..., standard input from `input`.
  // env: further environment variables of the run (the locale).
  CliRun Run(const fs::path& data, const std::vector<std::string>& args, const std::string& input = "",
             const fs::path& profilePath = {}, const std::vector<std::pair<std::string, std::string>>& env = {}) {
    std::vector<std::string> full{PALLAX_CLI_BINARY, "--data-dir", data.string(), "--profile",
                                  (profilePath.empty() ? profile : profilePath).string()};
    full.insert(full.end(), args.begin(), args.end());
    const fs::path inFile = tmp / "cli-input.txt";
    const fs::path outFile = tmp / "cli-output.txt";
    WriteFileBytes(inFile, input);
    return RunConsole(full, inFile, outFile, tmp / "xdg", env);
  }
  CliRun Admin(const std::vector<std::string>& args, const std::string& input = "admin-pw\n") {
    return AdminIn(adminData, args, input);
  }
  // The same in another admin's data folder.
  CliRun AdminIn(const fs::path& data, const std::vector<std::string>& args, const std::string& input = "admin-pw\n") {
    std::vector<std::string> full{"admin"};
    full.insert(full.end(), args.begin(), args.end());
    full.push_back("--password-stdin");
    return Run(data, full, input);
  }
  // A context of the admin's program on this server with data folder `data`.
  void PointAt(AppContext& ctx, const fs::path& data) {
    ctx.mainConn.SetParams(server.params());
    ctx.state.ServerDir = server.params().directory;
    ctx.state.DataDir = data;
  }
  CliRun InitServer() { return Admin({"init-server", "--category", "Tools", "--category", "Hangars"}); }

  TempDir tmp{"pallax-admin-cli"};
  FtpTestServer server;
  fs::path profile = tmp / "admin.zcf";
  fs::path adminData = tmp / "admin-data";
  fs::path otherAdminData = tmp / "other-admin-data";  // a second admin of the same server
  fs::path clientData = tmp / "client-data";
  fs::path game = tmp / "game" / "World_of_Tanks";
};

}  // namespace pallax::test
