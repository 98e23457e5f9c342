// One run of a pallax-cli command: the context, the console front end and the
// settings, set up the way the program sets itself up (server profile, data
// folder, Settings.txt, the start-up's steps). Main thread only.
#pragma once

#include <filesystem>
#include <vector>

#include "cli/commands.h"
#include "cli/console_front_end.h"
#include "session/app_context.h"
#include "startup/password_prompt.h"
#include "startup/settings_file.h"
#include "startup/startup_sequence.h"

namespace pallax::cli {

class ConsoleSettingsHooks : public SettingsHooks {
 public:
  explicit ConsoleSettingsHooks(ConsoleFrontEnd& fe) : fe_(fe) {}
  void StartConsistencyScan(AppContext& ctx) override;
  // The start-up's check of the settings' game folder, unless switched off.
  bool CheckGameDir(AppContext& ctx) override { return !checkGameDir || SettingsHooks::CheckGameDir(ctx); }

  bool checkGameDir = true;

 private:
  ConsoleFrontEnd& fe_;
};

class Session : public StartupDelegate {
  GlobalOptions options_;

 public:
  explicit Session(const GlobalOptions& options);

  AppContext ctx;
  ConsoleFrontEnd fe;
  SettingsModel model;

  std::filesystem::path ProfilePath() override;
  void AfterProfileRead(AppContext& c) override;
  PasswordPrompt& Prompt() override { return fe; }
  SettingsModel& Settings() override { return model; }
  SettingsHooks& SettingsEffects() override { return hooks_; }
  Status ShowStartMessage(AppContext& c) override;
  void ShowBlockedState(AppContext& c) override;
  void StartServerSettingsFetch(AppContext& c) override;
  // The scan that ends the start-up reads its records while the server talks.
  bool ConnectMainServer(AppContext& c) override;
  // What the server settings fetch of the start-up gave.
  Status settingsFetch = MakeError("the server settings were not fetched");

  // What a command does with the data folder.
  enum class DataDirUse {
    kReads,    // goes on beside a run that holds the folder, leaving its files alone
    kChanges,  // mods, mirror, settings or admin copies: needs the folder to itself
  };
  // Profile, data folder and settings, without the server. A command that
  // changes the data folder holds it for the run and refuses (false, with a
  // message) while another run holds it: the windows, a sync or another
  // such command.
  bool PrepareLocal(DataDirUse use, bool quietLog = false);
  // The profile files of this run, which "config save" never writes over.
  std::vector<std::filesystem::path> ProfileFiles();
  // Applies the profile to the main connection (may ask the user password,
  // on the terminal or through prompt).
  bool ApplyProfile();
  bool ApplyProfile(PasswordPrompt& prompt);
  bool LoadSettings();
  // The same for a command that replaces the game folder: a folder that is
  // gone does not stop the reading.
  bool LoadSettingsToReplaceGameDir();
  // The catalogue files as the last sync left them in DataDir.
  void LoadLocalCatalogue();
  // For a command that reaches the server outside the start-up: connects the
  // main connection and reads the start message as the start-up does. A
  // server that blocks ordinary users lets only an admin on (the admin gate
  // asks its password); anyone else is told and refused (false).
  bool ServerLetsIn();

 private:
  ConsoleSettingsHooks hooks_;
};

// The exit code of a command: a question that nobody could answer turns
// success into failure. Prints what is still open.
int Finish(Session& s, int code);

}  // namespace pallax::cli
