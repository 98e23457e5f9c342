/*
 * Tests how a cleaning of the game, data and settings folders is planned, confirmed and carried
 * out. PlanCleaning turns the checked options into paths without changing the disk,
 * PressStartCleaning checks the folders, asks the user and starts the work, and RunCleaning is
 * called directly where the question does not matter. Each test fills a MaintenanceEnv, queues the
 * prompter's answer before the start, and then compares file trees, log lines, prompts and host
 * events. The safety tests put links and unusable game folders in the way and check that nothing
 * outside is changed. The last two cover a file that cannot be deleted and the locks a cleaning
 * waits for.
 */
#include "maintenance/cleaning.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <thread>

#include "catalogue/consistency_scan.h"
#include "maintenance_test_env.h"

namespace pallax {
namespace {

using test::Lines;
using test::MaintenanceEnv;
using test::Tree;
using test::WriteFileBytes;

// The folder test comes first because fs::is_empty throws for a path that does not exist. Both
// calls follow links, so a link to an empty folder passes too; tests that care also check
// is_symlink.
bool IsEmptyFolder(const fs::path& p) { return fs::is_directory(p) && fs::is_empty(p); }

// A default CleaningOptions already has several options on. This one has all of them off, so that
// a test can switch on exactly what it is about.
CleaningOptions NoOptions() {
  return CleaningOptions{.mods = false, .resMods = false, .xvmLog = false, .pythonLog = false,
                         .pallaxDownloadContent = false, .gameCaches = false, .screenshots = false,
                         .replays = false, .pictures = false, .pallaxConfigs = false};
}

// What a plan deletes, as "<root>:<path below it>" in plan order.
std::vector<std::string> Deletions(const CleaningPlan& plan, const MaintenanceEnv& env) {
  std::vector<std::string> out;
  auto add = [&](const fs::path& p) {
    // The comparison is on path text alone, so it also works for paths that do not exist and does
    // not resolve links.
    for (const auto& [name, root] : {std::pair{"game", env.game}, {"data", env.data}, {"settings", env.settings}}) {
      const auto rel = p.lexically_relative(root);
      // Below game, game/mods becomes "mods" and is noted as "game:mods". A path of the data
      // folder measured from game begins with "..", so the loop goes on to the next root.
      if (!rel.empty() && *rel.begin() != "..") {
        out.push_back(std::string(name) + ":" + rel.generic_string());
        return;
      }
    }
    // A path under none of the three roots is still listed, so a plan that strays outside fails
    // the comparison instead of going unnoticed.
    out.push_back("elsewhere:" + p.string());
  };
  // These targets are optional and are skipped when not planned. They come first, in this fixed
  // order, and the lists follow, so the expected values below have to keep the same order.
  for (const auto* p : {&plan.mods, &plan.resMods, &plan.pythonLog, &plan.xvmLog, &plan.screenshots, &plan.replays}) {
    if (*p) add(**p);
  }
  for (const auto& p : plan.pallaxConfigs) add(p);
  for (const auto& p : plan.caches) add(p);
  for (const auto& p : plan.pictures) add(p);
  for (const auto& p : plan.resetDeletions) add(p);
  return out;
}

// Switches on one option at a time and compares the complete plan, so an option that also plans
// another one's targets fails.
TEST(PlanCleaning, EachOptionPlansItsOwnTargetsAndNothingIsTouched) {
  MaintenanceEnv env;
  env.GameFile("mods/1.0.0/a.wotmod");
  const auto before = Tree(env.tmp.path());
  struct Case {
    const char* name;
    // A pointer to member lets each row name the switch it turns on, and the loop sets it with
    // options.*c.option.
    bool CleaningOptions::*option;
    std::vector<std::string> expected;
  };
  const std::vector<std::string> caches = {
      "settings:dossier_cache", "settings:account_caches", "settings:battle_results",
      "settings:veh_cmp_cache", "settings:profile",        "settings:clan_cache",
      "settings:custom_data",   "settings:messenger_cache", "settings:tutorial_cache"};
  const Case cases[] = {
      {"mods Folder", &CleaningOptions::mods, {"game:mods"}},
      {"res_mods Folder", &CleaningOptions::resMods, {"game:res_mods"}},
      {"Python.Log", &CleaningOptions::pythonLog, {"game:python.log"}},
      {"XVM.log", &CleaningOptions::xvmLog, {"game:xvm.log"}},
      {"Game Screenshots", &CleaningOptions::screenshots, {"game:screenshots"}},
      {"Game Replays", &CleaningOptions::replays, {"game:replays"}},
      {"Pallax / user Configs", &CleaningOptions::pallaxConfigs, {"data:XVMconfigREINSTALL", "data:configs"}},
      {"Game Caches", &CleaningOptions::gameCaches, caches},
      {"Pallax Preview Pictures", &CleaningOptions::pictures, {"data:IMG", "data:MAP.zip"}},
      {"Pallax Download Content (Reset)", &CleaningOptions::pallaxDownloadContent,
       {"data:ZIP", "data:INF_INFO", "data:INF_FILES", "data:INF_ACTIVE", "data:Files", "data:Modlist_Local.txt",
        "data:Modlist_Server.txt", "data:Categorys_Server.txt", "data:Setting_Server.txt"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CleaningOptions options = NoOptions();
    options.*c.option = true;
    auto plan = PlanCleaning(env.game, env.data, env.settings, "1.0.0", options);
    ASSERT_TRUE(plan.ok()) << plan.error().message;
    EXPECT_EQ(Deletions(*plan, env), c.expected);
    // Only the download content option turns a cleaning into a reset.
    EXPECT_EQ(plan->reset, c.option == &CleaningOptions::pallaxDownloadContent);
    // The picture folder is filled in for each plan, even when no pictures are to be deleted.
    EXPECT_EQ(plan->imageFolder, env.data / "IMG");
  }
  // Compared after all the plans were made: planning must neither create nor delete anything.
  EXPECT_EQ(Tree(env.tmp.path()), before);
}

TEST(PlanCleaning, FindsTheGameFoldersWithoutRegardToCase) {
  MaintenanceEnv env;
  // With the lower-case folder gone, MODS is the only match. The plan has to return the spelling
  // found on disk, since a path built from "mods" would not exist on a case-sensitive file system.
  fs::remove_all(env.game / "mods");
  fs::create_directories(env.game / "MODS");
  WriteFileBytes(env.game / "Python.LOG", "log");
  CleaningOptions options = NoOptions();
  options.mods = options.pythonLog = true;
  auto plan = PlanCleaning(env.game, env.data, env.settings, "1.0.0", options);
  ASSERT_TRUE(plan.ok());
  EXPECT_EQ(plan->mods, env.game / "MODS");
  EXPECT_EQ(plan->pythonLog, env.game / "Python.LOG");
}

// Follows a cleaning with the default options from the question to the final scan, and fixes the
// order of its log lines, messages and host events.
TEST(Cleaning, DefaultOptionsEmptyTheModFoldersLogsAndCachesThenScan) {
  MaintenanceEnv env;
  env.GameFile("mods/1.0.0/a.wotmod");
  env.GameFile("res_mods/1.0.0/gui/b.swf");
  env.GameFile("res_mods/configs/xvm/xvm.xc");
  env.GameFile("python.log");
  env.GameFile("xvm.log");
  env.GameFile("screenshots/shot.png");
  env.GameFile("replays/r.wotreplay");
  for (const char* cache : kGameCacheFolders) {
    if (std::string(cache) == "custom_data") continue;  // a missing cache folder is not made
    WriteFileBytes(env.settings / cache / "entry.dat", "cache");
  }
  env.DataFile("IMG/5-0.jpg");
  // Mod 5 is installed: its marker goes once the scan finds its file gone.
  env.DataFile("INF_FILES/5.inf", Lines({"mods\\1.0.0\\a.wotmod"}));
  env.DataFile("INF_ACTIVE/5.inf", Lines({"mods\\1.0.0\\a.wotmod"}));
  // The answer has to be queued before the start, because the question is asked during the call
  // below.
  env.prompter.Answer({true});

  ASSERT_TRUE(PressStartCleaning(env.ctx, env.host, CleaningOptions{}));

  ASSERT_TRUE(env.host.cleaningResult && env.host.cleaningResult->ok());
  // The mods folder is not just emptied: an empty folder for the current game version stands in it
  // afterwards, and the same goes for res_mods.
  EXPECT_TRUE(IsEmptyFolder(env.game / "mods" / "1.0.0"));
  EXPECT_TRUE(IsEmptyFolder(env.game / "res_mods" / "1.0.0"));
  // Deleting res_mods takes the XVM configuration in it along; the option for Pallax and user
  // configurations does not protect it.
  EXPECT_FALSE(fs::exists(env.game / "res_mods" / "configs"));
  EXPECT_FALSE(fs::exists(env.game / "python.log"));
  EXPECT_FALSE(fs::exists(env.game / "xvm.log"));
  // Screenshots, replays and preview pictures are off by default, so their files have to survive.
  EXPECT_TRUE(fs::exists(env.game / "screenshots" / "shot.png"));
  EXPECT_TRUE(fs::exists(env.game / "replays" / "r.wotreplay"));
  for (const char* cache : kGameCacheFolders) {
    SCOPED_TRACE(cache);
    if (std::string(cache) == "custom_data") {
      // Caches that existed are made again empty. One that was not there before must not appear.
      EXPECT_FALSE(fs::exists(env.settings / cache));
    } else {
      EXPECT_TRUE(IsEmptyFolder(env.settings / cache));
    }
  }
  EXPECT_TRUE(fs::exists(env.data / "IMG" / "5-0.jpg"));
  // The scan runs after the deletion, finds the mod's only file gone and removes its marker.
  EXPECT_FALSE(fs::exists(env.data / "INF_ACTIVE" / "5.inf"));

  EXPECT_EQ(env.ctx.log.Lines(),
            (std::vector<std::string>{"INFO: Cleaning begin for Directory: " + env.game.string(),
                                      "INFO: \\Mods deleted", "INFO: \\res_mods deleted", "INFO: Caches deleted",
                                      "INFO: Pallax DLC, NOT DELETED! (Check the cleaning Options)",
                                      "INFO: Cleaning finished"}));
  EXPECT_EQ(env.prompter.shown(), (std::vector<std::string>{"confirm:Start cleaning now ?", "inform:Finished !"}));
  // The scan comes between steps 3 and 4, so the bar reaches its maximum only when the scan is
  // done too.
  EXPECT_EQ(env.host.events(),
            (std::vector<std::string>{"status:Cleaning....", "progress:0", "progress-max:4", "worker:cleaning",
                                      "progress:1", "progress:2", "progress:3", "scan", "progress:4",
                                      "status:Cleaning finished"}));
  EXPECT_EQ(env.ui.events().front(), "line:INFO: Cleaning begin for Directory: " + env.game.string());
  EXPECT_TRUE(env.ui.Has("main:off"));
  // The main window is switched off during the work, and switching it on again has to be the very
  // last event.
  EXPECT_EQ(env.ui.events().back(), "main:on");
}

// With nothing checked the start returns false without a yes/no question and leads the user to the
// cleaning settings.
TEST(Cleaning, NothingCheckedAsksNothingAndShowsTheCleaningTab) {
  MaintenanceEnv env;
  env.GameFile("mods/1.0.0/a.wotmod");
  EXPECT_FALSE(PressStartCleaning(env.ctx, env.host, NoOptions()));
  EXPECT_EQ(env.prompter.shown(),
            std::vector<std::string>{"inform:Noting selected for cleaning!!! Please select min. 1 \"File Category\" "});
  EXPECT_EQ(env.host.events(), std::vector<std::string>{"cleaning-settings"});
  EXPECT_TRUE(fs::exists(env.game / "mods" / "1.0.0" / "a.wotmod"));
}

TEST(Cleaning, AnsweredNoAbortsWithoutDeleting) {
  MaintenanceEnv env;
  env.GameFile("mods/1.0.0/a.wotmod");
  const auto before = Tree(env.tmp.path());
  // No answer is queued here, which the recording prompter treats as a no.
  EXPECT_FALSE(PressStartCleaning(env.ctx, env.host, CleaningOptions{}));
  EXPECT_EQ(env.ctx.log.Lines(), std::vector<std::string>{"INFO: Cleaning aborted"});
  // The progress goes back to 0, and no worker event appears: the work never started.
  EXPECT_EQ(env.host.events(), (std::vector<std::string>{"progress:0", "status:Cleaning aborted"}));
  EXPECT_EQ(Tree(env.tmp.path()), before);
}

TEST(Cleaning, ModsFolderUncheckedIsToldAndTheRestGoesOn) {
  MaintenanceEnv env;
  env.GameFile("mods/1.0.0/a.wotmod");
  env.GameFile("res_mods/1.0.0/b.swf");
  env.prompter.Answer({true});
  CleaningOptions options;
  options.mods = false;
  ASSERT_TRUE(PressStartCleaning(env.ctx, env.host, options));
  EXPECT_TRUE(fs::exists(env.game / "mods" / "1.0.0" / "a.wotmod"));
  EXPECT_TRUE(IsEmptyFolder(env.game / "res_mods" / "1.0.0"));
  // An unchecked mods folder gets a message of its own, but the cleaning goes on and ends with the
  // usual "Finished !".
  EXPECT_EQ(env.prompter.informs(), (std::vector<std::string>{
                                        "MODS Folder, WAS NOT BE DELETED! (Check the cleaning Options)", "Finished !"}));
  const auto lines = env.ctx.log.Lines();
  EXPECT_EQ(lines[1], "INFO: \\Mods was not deleted, because User Settings.");
  EXPECT_EQ(lines[2], "INFO: \\res_mods deleted");
}

TEST(Cleaning, ResetEmptiesTheMirrorKeepsPicturesAndConfigsAndCloses) {
  MaintenanceEnv env;
  // Creates the files a reset deletes together with those it must keep, so both sides can be
  // checked after one run.
  for (const char* f : {"ZIP/5.zip", "INF_INFO/5.inf", "INF_FILES/5.inf", "INF_ACTIVE/5.inf", "Files/5/x.txt",
                        "Modlist_Local.txt", "Modlist_Server.txt", "Categorys_Server.txt", "Setting_Server.txt",
                        "IMG/5-0.jpg", "configs/a.zcf/res_mods/configs/x", "XVMconfigREINSTALL/x.xc", "Settings.txt"}) {
    env.DataFile(f);
  }
  env.prompter.Answer({true});
  CleaningOptions options = NoOptions();
  options.pallaxDownloadContent = true;
  ASSERT_TRUE(PressStartCleaning(env.ctx, env.host, options));
  for (const char* folder : {"ZIP", "INF_INFO", "INF_FILES", "INF_ACTIVE", "Files"}) {
    // The mirror folders are emptied but have to exist afterwards, while the four list files go
    // altogether.
    EXPECT_TRUE(IsEmptyFolder(env.data / folder)) << folder;
  }
  for (const char* file : {"Modlist_Local.txt", "Modlist_Server.txt", "Categorys_Server.txt", "Setting_Server.txt"}) {
    EXPECT_FALSE(fs::exists(env.data / file)) << file;
  }
  for (const char* kept : {"IMG/5-0.jpg", "configs/a.zcf/res_mods/configs/x", "XVMconfigREINSTALL/x.xc", "Settings.txt"}) {
    EXPECT_TRUE(fs::exists(env.data / kept)) << kept;
  }
  // Two messages for the two unchecked mod folders, then the request to restart, which takes the
  // place of "Finished !".
  EXPECT_EQ(env.prompter.informs(), (std::vector<std::string>{"MODS Folder, WAS NOT BE DELETED! (Check the cleaning Options)",
                                                              "RES_MODS Folder, WAS NOT BE DELETED! (Check the cleaning Options)",
                                                              "Click OK and restart Pallax."}));
  EXPECT_TRUE(env.ctx.log.Contains("INFO: Pallax DLC deleted"));
  EXPECT_TRUE(env.host.Has("close-main"));
  // After a reset the main window closes, so no consistency scan is started.
  EXPECT_FALSE(env.host.Has("scan"));
}

// Hostile game and data folders: links out of the folders, unsafe game
// folders, a version folder from the server that leaves the game folder.
TEST(CleaningSafety, LinksAreRemovedNeverFollowedAndUnsafeRootsAreRefused) {
  // prepare bends a normal environment into the case. check looks at the result of a run that went
  // through and stays empty where the start is refused, since those cases share the same checks.
  struct Case {
    const char* name;
    std::function<void(MaintenanceEnv&)> prepare;
    CleaningOptions options;
    bool refused;
    std::function<void(const MaintenanceEnv&)> check;
  };
  // All options except the reset, which would end with the restart message and a closing window
  // instead of the normal finish.
  CleaningOptions everything{.mods = true, .resMods = true, .xvmLog = true, .pythonLog = true,
                             .pallaxDownloadContent = false, .gameCaches = true, .screenshots = true,
                             .replays = true, .pictures = true, .pallaxConfigs = true};
  const Case cases[] = {
      {"mods is a link to a folder outside",
       [](MaintenanceEnv& e) {
         fs::remove_all(e.game / "mods");
         fs::create_directory_symlink(e.sentinel(), e.game / "mods");
       },
       everything, false,
       [](const MaintenanceEnv& e) {
         // The link has been replaced by a real folder. IsEmptyFolder alone would not prove that,
         // as it follows links.
         EXPECT_FALSE(fs::is_symlink(e.game / "mods"));
         EXPECT_TRUE(IsEmptyFolder(e.game / "mods" / "1.0.0"));
       }},
      {"a link inside replays points outside",
       [](MaintenanceEnv& e) {
         e.GameFile("replays/own.wotreplay");
         // One link to a folder and one to a file. A recursive deletion that entered the first
         // would empty the folder outside; it has to remove the link and leave the target alone.
         fs::create_directory_symlink(e.sentinel(), e.game / "replays" / "elsewhere");
         fs::create_symlink(e.sentinel() / "keep.txt", e.game / "replays" / "file-link");
       },
       everything, false, [](const MaintenanceEnv& e) { EXPECT_FALSE(fs::exists(fs::symlink_status(e.game / "replays"))); }},
      {"python.log is a link to a file outside",
       [](MaintenanceEnv& e) { fs::create_symlink(e.sentinel() / "keep.txt", e.game / "python.log"); }, everything,
       false, [](const MaintenanceEnv& e) { EXPECT_FALSE(fs::exists(fs::symlink_status(e.game / "python.log"))); }},
      {"a cache folder is a link outside",
       [](MaintenanceEnv& e) {
         // The parent folders have to exist before a link can be made in them.
         fs::create_directories(e.settings);
         fs::create_directory_symlink(e.sentinel(), e.settings / "profile");
       },
       everything, false,
       [](const MaintenanceEnv& e) {
         EXPECT_FALSE(fs::is_symlink(e.settings / "profile"));
         EXPECT_TRUE(IsEmptyFolder(e.settings / "profile"));
       }},
      {"DataDir configs is a link outside",
       [](MaintenanceEnv& e) { fs::create_directory_symlink(e.sentinel(), e.data / "configs"); }, everything, false,
       [](const MaintenanceEnv& e) { EXPECT_FALSE(fs::exists(fs::symlink_status(e.data / "configs"))); }},
      {"the version folder from the server leaves the game folder",
       [](MaintenanceEnv& e) { e.ctx.state.GameVersionDir = "..\\..\\..\\..\\..\\outside\\made"; }, everything, false,
       [](const MaintenanceEnv& e) {
         // The version folder is joined to mods, so its ".." parts would lead out of the game
         // folder. That path is refused and logged, and the rest of the cleaning still ends well.
         EXPECT_FALSE(fs::exists(e.outside / "made"));
         EXPECT_TRUE(e.ctx.log.Contains("ERROR: Path refused: mods\\..\\..\\..\\..\\..\\outside\\made (Refused path "
                                        "\"mods\\..\\..\\..\\..\\..\\outside\\made\": \"..\" component)"));
       }},
      {"GameDir empty", [](MaintenanceEnv& e) { e.ctx.state.GameDir.clear(); }, everything, true, {}},
      {"GameDir /", [](MaintenanceEnv& e) { e.ctx.state.GameDir = "/"; }, everything, true, {}},
      {"GameDir /. (the root through a dot)", [](MaintenanceEnv& e) { e.ctx.state.GameDir = "/."; }, everything, true,
       {}},
      {"GameDir is the home folder",
       [](MaintenanceEnv& e) { e.ctx.state.GameDir = platform::ExpandEnvironment("%USERPROFILE%"); }, everything, true,
       {}},
      {"GameDir is a link to the home folder",
       [](MaintenanceEnv& e) {
         // The text of this path says nothing about the home folder. Only resolving the link shows
         // where it leads, so a check that compares the paths as written would let it through.
         fs::create_directory_symlink(platform::ExpandEnvironment("%USERPROFILE%"), e.tmp / "home-link");
         e.ctx.state.GameDir = e.tmp / "home-link";
       },
       everything, true, {}},
      {"GameDir relative", [](MaintenanceEnv& e) { e.ctx.state.GameDir = "Games/World_of_Tanks"; }, everything, true,
       {}},
      {"GameDir missing", [](MaintenanceEnv& e) { e.ctx.state.GameDir = e.tmp / "no-such-game"; }, everything, true,
       {}},
      {"the game runs", [](MaintenanceEnv& e) { e.host.gameRunning = true; }, everything, true, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MaintenanceEnv env;
    env.GameFile("mods/1.0.0/a.wotmod");
    c.prepare(env);
    // Both snapshots are taken after prepare, so the links it made belong to the expected state.
    const auto sentinel = Tree(env.sentinel());
    const auto game = Tree(env.game);
    // A yes is ready in the refused cases too, so it cannot be a missing answer that stops them.
    env.prompter.Answer({true});
    const bool started = PressStartCleaning(env.ctx, env.host, c.options);
    EXPECT_EQ(Tree(env.sentinel()), sentinel);
    if (c.refused) {
      EXPECT_FALSE(started);
      // A refusal comes before the question: the user is not asked to confirm something that will
      // not happen.
      EXPECT_TRUE(env.prompter.confirms().empty());
      // env.game is the real test folder even where GameDir was pointed elsewhere, so its mod file
      // has to survive in each refused case.
      EXPECT_EQ(Tree(env.game), game);
      ASSERT_FALSE(env.ctx.log.Lines().empty());
      // rfind with position 0 can match only at the start, so this checks that the first log line
      // begins with the refusal.
      EXPECT_EQ(env.ctx.log.Lines().front().rfind("ERROR: Cleaning refused: ", 0), 0u) << env.ctx.log.Lines().front();
      EXPECT_EQ(env.prompter.shown().size(), 1u);
    } else {
      EXPECT_TRUE(started);
      // The result is optional, so it has to be there before the next line reads it.
      ASSERT_TRUE(env.host.cleaningResult);
      EXPECT_TRUE(env.host.cleaningResult->ok()) << env.host.cleaningResult->error().message;
      if (c.check) c.check(env);
    }
  }
}

// Moves a folder of the test's game or settings tree out to a place of its
// own outside every root and leaves a link to it where it was.
void LinkOut(const MaintenanceEnv& env, const fs::path& folder) {
  // For example, game/mods moves to outside/linked/mods with its contents. The parent is made
  // first because rename does not create it, and the link comes last because its name is free only
  // after the move.
  const fs::path target = env.outside / "linked" / folder.filename();
  fs::create_directories(target.parent_path());
  fs::rename(folder, target);
  fs::create_directory_symlink(target, folder);
}

// A link at each level of the way to what a cleaning deletes: the folders
// above the game's caches are left alone (with a warning), a cache, mods or
// res_mods that is a link is unlinked and made again empty, a link inside a
// deleted folder goes itself. Whatever a link points to is byte for byte as
// before.
TEST(CleaningSafety, ALinkOnTheWayIsNeverEntered) {
  // kUnlinked means a real, empty folder stands where the link was. kSkipped means the link is
  // still there and a warning was given. kRemoved means that nothing is left at that path.
  enum class Expect { kUnlinked, kSkipped, kRemoved };
  struct Case {
    const char* name;
    std::function<fs::path(const MaintenanceEnv&)> link;  // makes the link, gives its path
    Expect expect;
  };
  // The settings path ends in Roaming/Wargaming.net/WorldOfTanks, so two steps up is Roaming and
  // one more is AppData. The cases below put a link at each of these levels.
  auto roaming = [](const MaintenanceEnv& e) { return e.settings.parent_path().parent_path(); };
  const Case cases[] = {
      {"a cache folder",
       [](const MaintenanceEnv& e) {
         LinkOut(e, e.settings / "dossier_cache");
         return e.settings / "dossier_cache";
       },
       Expect::kUnlinked},
      {"WorldOfTanks",
       [](const MaintenanceEnv& e) {
         LinkOut(e, e.settings);
         return e.settings;
       },
       Expect::kSkipped},
      {"Wargaming.net",
       [](const MaintenanceEnv& e) {
         LinkOut(e, e.settings.parent_path());
         return e.settings.parent_path();
       },
       Expect::kSkipped},
      {"Roaming",
       [&](const MaintenanceEnv& e) {
         LinkOut(e, roaming(e));
         return roaming(e);
       },
       Expect::kSkipped},
      {"AppData",
       [&](const MaintenanceEnv& e) {
         LinkOut(e, roaming(e).parent_path());
         return roaming(e).parent_path();
       },
       Expect::kSkipped},
      {"Wargaming.net to a folder inside the roaming folder",
       [&](const MaintenanceEnv& e) {
         // Here the link leads to a folder that is still inside Roaming. Checking that the
         // resolved path stays below Roaming would not notice it; the link itself has to be
         // recognised.
         const fs::path wargaming = e.settings.parent_path();
         fs::rename(wargaming, roaming(e) / "Elsewhere");
         fs::create_directory_symlink(roaming(e) / "Elsewhere", wargaming);
         return wargaming;
       },
       Expect::kSkipped},
      {"a file in a cache folder",
       [](const MaintenanceEnv& e) {
         // The profile folder is real in this case, so it is emptied as usual, and the link goes
         // as one of its entries.
         fs::create_symlink(e.sentinel() / "keep.txt", e.settings / "profile" / "file-link");
         return e.settings / "profile" / "file-link";
       },
       Expect::kRemoved},
      {"a folder in a cache folder",
       [](const MaintenanceEnv& e) {
         fs::create_directory_symlink(e.sentinel() / "folder", e.settings / "profile" / "folder-link");
         return e.settings / "profile" / "folder-link";
       },
       Expect::kRemoved},
      {"mods",
       [](const MaintenanceEnv& e) {
         LinkOut(e, e.game / "mods");
         return e.game / "mods";
       },
       Expect::kUnlinked},
      {"res_mods",
       [](const MaintenanceEnv& e) {
         LinkOut(e, e.game / "res_mods");
         return e.game / "res_mods";
       },
       Expect::kUnlinked},
      {"a folder in res_mods",
       [](const MaintenanceEnv& e) {
         // This link sits two levels down, which shows that the deletion looks for links at depth
         // and not just at the top of res_mods.
         fs::create_directory_symlink(e.sentinel() / "folder", e.game / "res_mods" / "1.0.0" / "gui");
         return e.game / "res_mods" / "1.0.0" / "gui";
       },
       Expect::kRemoved},
  };
  CleaningOptions everything{.mods = true,
                             .resMods = true,
                             .xvmLog = true,
                             .pythonLog = true,
                             .pallaxDownloadContent = false,
                             .gameCaches = true,
                             .screenshots = true,
                             .replays = true,
                             .pictures = true,
                             .pallaxConfigs = true};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MaintenanceEnv env;
    env.GameFile("mods/1.0.0/a.wotmod", "mod a");
    env.GameFile("res_mods/1.0.0/b.swf", "mod b");
    // Fills all the caches, which also creates the folders above them. It has to run before
    // c.link, because LinkOut moves folders that already exist.
    for (const char* cache : kGameCacheFolders) WriteFileBytes(env.settings / cache / "entry.dat", cache);
    const fs::path link = c.link(env);
    ASSERT_TRUE(fs::is_symlink(link));
    // Taken after the link is made, because LinkOut has just moved files into this folder. They
    // are the ones a deletion through the link would destroy.
    const auto outside = Tree(env.outside);
    env.prompter.Answer({true});

    ASSERT_TRUE(PressStartCleaning(env.ctx, env.host, everything));
    ASSERT_TRUE(env.host.cleaningResult);
    EXPECT_TRUE(env.host.cleaningResult->ok()) << env.host.cleaningResult->error().message;
    EXPECT_EQ(Tree(env.outside), outside);
    // The warning names the link itself, so each case also checks that the right level was found.
    const bool warned = env.ctx.log.Contains("WARNING! Game caches not deleted: " + link.string() + " is a link");
    switch (c.expect) {
      case Expect::kUnlinked:
        EXPECT_FALSE(fs::is_symlink(link));
        EXPECT_TRUE(fs::is_directory(link));
        EXPECT_FALSE(warned);
        break;
      case Expect::kSkipped:
        EXPECT_TRUE(fs::is_symlink(link));
        EXPECT_TRUE(warned) << testing::PrintToString(env.ctx.log.Lines());
        // Skipping the caches is told to the user but is not a failure: the run still ends with
        // "Finished !".
        EXPECT_EQ(env.prompter.informs(),
                  (std::vector<std::string>{"Game caches not deleted: " + link.string() + " is a link", "Finished !"}));
        break;
      case Expect::kRemoved:
        // symlink_status looks at the link itself. fs::exists on the plain path would follow it
        // and call a link with no target gone.
        EXPECT_FALSE(fs::exists(fs::symlink_status(link)));
        EXPECT_FALSE(warned);
        break;
    }
    // When the caches are skipped they keep their entry.dat, which can still be seen through the
    // link, so they are not expected to be empty.
    if (c.expect != Expect::kSkipped) {
      for (const char* cache : kGameCacheFolders) EXPECT_TRUE(IsEmptyFolder(env.settings / cache)) << cache;
    }
    // Holds for the skipped cases as well: a link above the caches must not keep the mod folders
    // from being cleaned.
    EXPECT_TRUE(IsEmptyFolder(env.game / "mods" / "1.0.0"));
    EXPECT_TRUE(IsEmptyFolder(env.game / "res_mods" / "1.0.0"));
  }
}

TEST(Cleaning, AFileThatCannotBeDeletedEndsItWithTheReasonAndNoScan) {
  MaintenanceEnv env;
  env.GameFile("mods/1.0.0/a.wotmod");
  env.GameFile("res_mods/1.0.0/b.swf");
  // xvm.log is a folder whose content cannot go: a file inside a folder
  // that this process may not change. As root nothing is refused, so the
  // deletion runs in a child process without root's rights.
  env.GameFile("xvm.log/inner/locked.txt");
  // The child works on the same files but on its own copy of env, so its log, prompts and result
  // never reach the parent. Only the exit code and the disk do.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::error_code ec;
    // Opens up the whole tree, so that after the change of user the locked folder is the only
    // thing that can refuse. The iterator does not visit the top folder itself, which is why it
    // gets its own call below.
    for (auto it = fs::recursive_directory_iterator(env.tmp.path()); it != fs::recursive_directory_iterator(); ++it) {
      fs::permissions(it->path(), fs::perms::all, fs::perm_options::add, ec);
    }
    fs::permissions(env.tmp.path(), fs::perms::all, fs::perm_options::add, ec);
    // Deleting a file needs write permission on the folder that holds it, so taking that from
    // inner protects locked.txt. This has to follow the loop, which would otherwise grant the
    // permission again.
    fs::permissions(env.game / "xvm.log" / "inner", fs::perms::owner_read | fs::perms::owner_exec |
                                                        fs::perms::group_read | fs::perms::group_exec |
                                                        fs::perms::others_read | fs::perms::others_exec,
                    fs::perm_options::replace, ec);
    // The group is changed first, because after giving up root the process may no longer change
    // it. Exit code 3 tells a failed change apart from a failed check.
    if (geteuid() == 0 && (setgid(65534) != 0 || setuid(65534) != 0)) _exit(3);
    env.prompter.Answer({true});
    const bool started = PressStartCleaning(env.ctx, env.host, CleaningOptions{});
    // The start itself succeeds; the error shows up in the result of the work.
    const bool failed = started && env.host.cleaningResult && !env.host.cleaningResult->ok();
    const auto errors = env.prompter.errors();
    // The one error box has to say both what could not be done and the system's reason for it.
    const bool reason = errors.size() == 1 && errors[0].find("Cannot delete") != std::string::npos &&
                        errors[0].find("Permission denied") != std::string::npos;
    // _exit ends the child at once, without running destructors or the remaining tests. The
    // temporary folder therefore stays for the parent, which still has to look at it.
    _exit(failed && reason && !env.host.Has("scan") && !env.host.Has("status:Cleaning finished") &&
                  env.ui.events().back() == "main:on"
              ? 0
              : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  // Gives the permission back before the checks that follow, so the temporary folder can be
  // removed even if one of them fails.
  fs::permissions(env.game / "xvm.log" / "inner", fs::perms::owner_all, fs::perm_options::add);
  // The exit code means something only if the child ended by itself and not through a signal.
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // What was deleted before stays deleted; the failing file is still there.
  EXPECT_TRUE(IsEmptyFolder(env.game / "mods" / "1.0.0"));
  EXPECT_TRUE(fs::exists(env.game / "xvm.log" / "inner" / "locked.txt"));
}

TEST(Cleaning, WaitsForARunningDatabaseUpdateAndScan) {
  MaintenanceEnv env;
  env.GameFile("mods/1.0.0/a.wotmod");
  // Both locks are taken before the thread starts, so the cleaning cannot get ahead of the test.
  auto database = env.ctx.databaseConn.Lock();  // as the database update holds it
  auto markers = LockMarkerFolder();             // as a consistency scan holds it
  // The thread uses env by reference, so it has to be joined before env goes out of scope.
  std::thread cleaning([&] { (void)RunCleaning(env.ctx, env.host, CleaningOptions{}); });
  // Looks every 5 ms, at most 1000 times, so a cleaning that never logs the line fails the test
  // after about 5 seconds instead of hanging in this loop.
  auto waitForLine = [&](const std::string& line) {
    for (int i = 0; i < 1000 && !env.ctx.log.Contains(line); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    return env.ctx.log.Contains(line);
  };
  // EXPECT and not ASSERT while the thread runs: an ASSERT would leave the function, and
  // destroying a thread that was not joined ends the whole process.
  EXPECT_TRUE(waitForLine("INFO: Cleaning waits for the database update"));
  EXPECT_TRUE(fs::exists(env.game / "mods" / "1.0.0" / "a.wotmod"));
  // Released in the order the cleaning asks for them. The line about the scan can appear only
  // after this lock is free, and the mod file has to be there until both are.
  database.unlock();
  EXPECT_TRUE(waitForLine("INFO: Cleaning waits for the consistency scan"));
  EXPECT_TRUE(fs::exists(env.game / "mods" / "1.0.0" / "a.wotmod"));
  markers.unlock();
  // Joined before the last checks, so they see the finished result and not a deletion in progress.
  cleaning.join();
  EXPECT_FALSE(fs::exists(env.game / "mods" / "1.0.0" / "a.wotmod"));
  EXPECT_TRUE(env.ctx.log.Contains("INFO: Cleaning finished"));
}

}  // namespace
}  // namespace pallax
