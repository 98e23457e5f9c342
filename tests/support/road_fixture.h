// One fixture for the whole road of a run, shared by the console and the
// window front ends: a loopback FTP server holding a small catalogue, a server
// profile pointing at it, a data folder and a game folder.
//
//   Category "Tools": mod 1 "Plain Tool" (one file), mod 2 "Marker Colours"
//   (a configuration file whose line 2 its first question sets: Red, Green,
//   Blue); category "Hangars" (single choice) is empty.
//
// The profile's install folder is "clitest", so with XDG_DATA_HOME = xdg() the
// data folder is dataDir().
#pragma once

#include <string>

#include "install/install_test_env.h"
#include "startup/server_profile.h"
#include "support/ftp_fixture.h"
#include "support/temp_dir.h"

namespace pallax::test {

class RoadFixture {
 public:
  // options: the FTP server's (a throttled server for slow transfers).
  explicit RoadFixture(FtpTestServer::Options options = {}) : server_(std::move(options)) {
    fs::create_directories(game_);
    fs::create_directories(data_);
    WriteFileBytes(data_ / "Settings.txt", Lines({"Game PATH", game_.string(), "", "PreLoad Mods?", "yes"}));
    const FtpParams p = server_.params();
    const LineList profile = ComposeServerProfile(
        {p.host, std::to_string(p.port), p.user, p.password, p.directory, "FREE", "admin-pw", "NOSSL", "clitest"},
        "Road Test Server", BuildProfileCipher());
    if (!profile.Save(profile_).ok()) throw std::runtime_error("cannot write the profile");

    server_.WriteFile("Setting_Server.txt",
                      Lines({"v", "Pallax - 2.1.7 b", "g", "1.0.0", "ids", "2", "cols", "2", "d", "", "s",
                             "Road test", "l", "", "c", "Chat", "p", "http://127.0.0.1:1/Chat.htm"}));
    server_.WriteFile("Categorys_Server.txt", Lines({"Tools", "Hangars"}));
    server_.WriteFile("SC.txt", Lines({"Hangars"}));
    PublishPlain("old contents\n");
    PublishConfigurable();
    WriteModList("01.01.2026 10:00:00");
  }

  // Mod 1: one plain file with the given contents.
  void PublishPlain(const std::string& content) {
    ModSpec mod;
    mod.id = "1";
    mod.files["res_mods\\1.0.0\\gui\\plain_1.txt"] = content;
    BuildModArchive(server_.path("1.zip"), tmp_ / "scratch", mod);
  }

  // Mod 2: its first question replaces line 2 of the configuration file.
  void PublishConfigurable() {
    ModSpec mod;
    mod.id = "2";
    mod.files["res_mods\\1.0.0\\configs\\marker.cfg"] = Lines({"[marker]", "colour=red", "size=1"});
    mod.opt = OptLines("res_mods/1.0.0/configs/marker.cfg",
                       {{"Marker colour", "2", {{"Red", "colour=red"}, {"Green", "colour=green"}, {"Blue", "colour=blue"}}}});
    BuildModArchive(server_.path("2.zip"), tmp_ / "scratch", mod);
  }

  void WriteModList(const std::string& stampOfMod1) {
    server_.WriteFile("Modlist_Server.txt", Lines({"Plain Tool,1,Tools," + stampOfMod1 + ",Optional=NEIN",
                                                   "Marker Colours,2,Tools,01.01.2026 11:00:00,Optional=NEIN"}));
  }

  // The game's configuration file of mod 2, and its text with a colour chosen.
  fs::path markerConfig() const { return game_ / "res_mods" / "1.0.0" / "configs" / "marker.cfg"; }
  static std::string MarkerConfigWith(const std::string& colour) {
    return Lines({"[marker]", "colour=" + colour, "size=1"});
  }
  fs::path plainFile() const { return game_ / "res_mods" / "1.0.0" / "gui" / "plain_1.txt"; }

  const fs::path& tmp() const { return tmp_.path(); }
  const fs::path& xdg() const { return xdg_; }
  const fs::path& dataDir() const { return data_; }
  const fs::path& gameDir() const { return game_; }
  const fs::path& profile() const { return profile_; }
  FtpTestServer& server() { return server_; }

 private:
  TempDir tmp_{"pallax-road"};
  FtpTestServer server_;
  fs::path xdg_ = tmp_ / "xdg";
  fs::path data_ = xdg_ / "clitest";
  fs::path game_ = tmp_ / "game" / "World_of_Tanks";
  fs::path profile_ = tmp_ / "road.zcf";
};

}  // namespace pallax::test
