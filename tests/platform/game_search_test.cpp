// Finding the game in fake home folders built by the tests: each kind of
// install, links that lead out of a root, a link loop, an unreadable folder,
// Steam's library list, the deadline and the caller's stop; and what a chosen
// game folder says about its prefix and its start.
#include "platform/game_search.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/platform.h"
#include "platform/program_start.h"
#include "platform/steam_vdf.h"
#include "support/game_homes.h"
#include "support/temp_dir.h"

namespace pallax::platform {
namespace {

using test::HomeEnvironment;
using test::MakePrefixGame;
using test::MakeSteamGame;
using test::TempDir;
using test::WriteFileBytes;
using test::WriteLibraryFolders;

// canonical throws when the path does not exist, so Real may be applied only after the folder has
// been built. Where a Steam prefix is expected but not yet made, the tests resolve the library
// alone and append the rest of the path as text.
fs::path Real(const fs::path& p) { return fs::canonical(p); }

// Home in tmp/home; tmp/outside is a place outside it.
struct Homes {
  // Must stay the first member: home and outside are initialised from tmp, and members are
  // initialised in the order of their declaration.
  TempDir tmp{"pallax-search"};
  fs::path home = tmp / "home";
  fs::path outside = tmp / "outside";
  // Only home is made here. A test that needs outside creates it by building something in it.
  Homes() { fs::create_directories(home); }
  // The roots are handed over as values, so the search tests need no change to the process
  // environment. A nullopt winePrefix stands for a $WINEPREFIX that is not set.
  GameSearchRoots Roots(std::optional<fs::path> winePrefix = std::nullopt) const {
    return {home, home / ".local" / "share", winePrefix};
  }
};

// Turns a list of installs into text with one line each, in list order, so that one EXPECT_EQ
// checks number, order and all details, and a failure shows both lists readably. An empty list
// gives an empty string. The flatpak mark appears only when the flag is set.
std::string Describe(const std::vector<GameInstall>& found) {
  std::string text;
  for (const auto& f : found) {
    text += std::string(GameInstallKindText(f.kind)) + " " + f.gameDir.string() + " prefix=" + f.prefix.string() +
            " app=" + f.steamAppId + (f.flatpakSteam ? " flatpak" : "") + "\n";
  }
  return text;
}

// Each case gets its own Homes, so an install built for one row cannot be found by another. The
// expected list has a single entry, which means that a second report of the same game fails the
// case as surely as a missing one.
TEST(GameSearch, FindsEachKindOfInstallWithItsPrefix) {
  struct Case {
    const char* name;
    // Builds the install in h and returns what the search must report.
    std::function<GameInstall(Homes& h)> build;
    // When true, the prefix that build returned is also passed as the $WINEPREFIX root. The row
    // that sets it keeps its prefix under ~/prefixes, away from the usual places of the other
    // rows.
    bool winePrefixVariable = false;
  };
  const Case cases[] = {
      {"~/.wine",
       [](Homes& h) {
         const fs::path game = MakePrefixGame(h.home / ".wine");
         return GameInstall{Real(game), GameInstallKind::WinePrefix, Real(h.home / ".wine")};
       }},
      {"$WINEPREFIX, game in Program Files",
       [](Homes& h) {
         const fs::path game =
             MakePrefixGame(h.home / "prefixes" / "wot", "drive_c/Program Files (x86)/Wargaming.net/World_of_Tanks");
         return GameInstall{Real(game), GameInstallKind::WinePrefix, Real(h.home / "prefixes" / "wot")};
       },
       true},
      {"Lutris prefix in ~/Games",
       [](Homes& h) {
         // The game folder has a suffix here, so a search that compared the whole name with
         // World_of_Tanks would miss it.
         const fs::path game = MakePrefixGame(h.home / "Games" / "world-of-tanks", "drive_c/Games/World_of_Tanks_EU");
         return GameInstall{Real(game), GameInstallKind::Lutris, Real(h.home / "Games" / "world-of-tanks")};
       }},
      {"Lutris prefix one folder further down",
       [](Homes& h) {
         // The prefix is the inner folder. Reporting ~/Games/wot, which merely contains it, would
         // make Wine start in the wrong place.
         const fs::path game = MakePrefixGame(h.home / "Games" / "wot" / "prefix");
         return GameInstall{Real(game), GameInstallKind::Lutris, Real(h.home / "Games" / "wot" / "prefix")};
       }},
      {"Bottles bottle",
       [](Homes& h) {
         const fs::path bottle = h.home / ".local/share/bottles/bottles/WoT";
         return GameInstall{Real(MakePrefixGame(bottle)), GameInstallKind::Bottles, Real(bottle)};
       }},
      {"Flatpak Bottles bottle",
       [](Homes& h) {
         // The expected entry has no flatpak flag although the bottle belongs to a Flatpak
         // program: the flag speaks of Steam alone, where it changes the start command.
         const fs::path bottle = h.home / ".var/app/com.usebottles.bottles/data/bottles/bottles/Games";
         return GameInstall{Real(MakePrefixGame(bottle)), GameInstallKind::Bottles, Real(bottle)};
       }},
      {"native Steam, reached through ~/.steam/steam",
       [](Homes& h) {
         const fs::path steam = h.home / ".local/share/Steam";
         const fs::path game = MakeSteamGame(steam, "1407200");
         fs::create_directories(h.home / ".steam");
         // The library can now be reached by two paths, its real one in the data folder and this
         // link. Both have to resolve to the same folder and give one entry.
         fs::create_directory_symlink(steam, h.home / ".steam" / "steam");
         // The pfx folder need not exist at this point, so only the library goes through Real. The
         // app id in the prefix path is the same one that the manifest gives.
         return GameInstall{Real(game), GameInstallKind::SteamProton, Real(steam) / "steamapps/compatdata/1407200/pfx",
                            "1407200"};
       }},
      {"Flatpak Steam",
       [](Homes& h) {
         const fs::path steam = h.home / ".var/app/com.valvesoftware.Steam/.local/share/Steam";
         const fs::path game = MakeSteamGame(steam, "1407200");
         return GameInstall{Real(game), GameInstallKind::SteamProton, Real(steam) / "steamapps/compatdata/1407200/pfx",
                            "1407200", true};
       }},
      {"a game added to Steam, in its Proton prefix",
       [](Homes& h) {
         // The game lies inside a numbered Proton prefix and not in steamapps/common, so there is
         // no app id to report: steamAppId stays empty while the kind is still SteamProton.
         // GameProgramStart later depends on that difference.
         const fs::path pfx = h.home / ".local/share/Steam/steamapps/compatdata/3000000001/pfx";
         return GameInstall{Real(MakePrefixGame(pfx)), GameInstallKind::SteamProton, Real(pfx)};
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Homes h;
    const GameInstall expected = c.build(h);
    // build has to run before this line, because the $WINEPREFIX root is taken from the prefix it
    // returned.
    const auto roots = h.Roots(c.winePrefixVariable ? std::optional<fs::path>(expected.prefix) : std::nullopt);
    const auto result = FindGameInstalls(roots);
    EXPECT_TRUE(result.complete);
    EXPECT_EQ(Describe(result.found), Describe({expected}));
  }
}

// The main library holds only another game, and the two libraries with the game are known solely
// through its list. Finding both therefore proves that the list is read to its end, past the entry
// whose folder is missing.
TEST(GameSearch, ReadsEveryLibraryOfLibraryfoldersVdf) {
  Homes h;
  const fs::path steam = h.home / ".local/share/Steam";
  const fs::path second = h.home / "SteamLibrary";
  const fs::path third = h.home / "disks" / "games" / "Steam";
  const fs::path missing = h.home / "unplugged";
  MakeSteamGame(second, "1407200");
  MakeSteamGame(third, "1407200", "World of Tanks EU");
  fs::create_directories(steam / "steamapps" / "common" / "Half-Life");
  // Steam lists itself, the libraries on other disks, and one that is not mounted.
  WriteLibraryFolders(steam, {steam, second, missing, third});
  // The missing library must not make the result incomplete: complete speaks of the deadline and
  // the caller's stop, not of places that are absent. The entries are expected in the order of the
  // library list, second before third.
  const auto result = FindGameInstalls(h.Roots());
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(Describe(result.found),
            Describe({{Real(second / "steamapps/common/World of Tanks"), GameInstallKind::SteamProton,
                       Real(second) / "steamapps/compatdata/1407200/pfx", "1407200"},
                      {Real(third / "steamapps/common/World of Tanks EU"), GameInstallKind::SteamProton,
                       Real(third) / "steamapps/compatdata/1407200/pfx", "1407200"}}));
}

TEST(GameSearch, FindsEveryInstallOfOneHomeOnce) {
  Homes h;
  const fs::path wine = MakePrefixGame(h.home / ".wine");
  const fs::path lutris = MakePrefixGame(h.home / "Games" / "wot");
  const fs::path steam = MakeSteamGame(h.home / ".local/share/Steam", "1407200");
  fs::create_directories(h.home / ".steam");
  fs::create_directory_symlink(h.home / ".local/share/Steam", h.home / ".steam" / "root");
  // $WINEPREFIX naming ~/.wine does not make it a second place.
  const auto result = FindGameInstalls(h.Roots(h.home / ".wine"));
  std::vector<fs::path> folders;
  for (const auto& f : result.found) folders.push_back(f.gameDir);
  // The comparison also fixes the order: ~/.wine first, then ~/Games, then Steam. Three entries
  // are right although five paths lead to them, since $WINEPREFIX repeats ~/.wine and
  // ~/.steam/root repeats the Steam folder.
  EXPECT_EQ(folders, (std::vector<fs::path>{Real(wine), Real(lutris), Real(steam)}));
}

// Each link below ends at a real WorldOfTanks.exe or at a whole prefix with the game. An empty
// result can thus come only from refusing the links, not from having nothing to find.
TEST(GameSearch, NeverFollowsALinkOutOfItsRoot) {
  Homes h;
  // Games outside the home, reachable only through links from inside the roots.
  const fs::path outsidePrefix = h.outside / "prefix";
  MakePrefixGame(outsidePrefix);
  WriteFileBytes(h.outside / "loose" / "WorldOfTanks.exe", "MZ");
  MakePrefixGame(h.home / ".wine", "drive_c/Games/Other");  // a prefix without the game
  // Taking the program away leaves a valid prefix with an empty game folder, so the links added
  // next are the only way to a game from ~/.wine.
  fs::remove(h.home / ".wine/drive_c/Games/Other/WorldOfTanks.exe");
  fs::create_directory_symlink(h.outside / "loose", h.home / ".wine/drive_c/Games/World_of_Tanks");
  fs::create_directories(h.home / ".wine/drive_c/Games/Linked");
  // Here the folder is real and lies inside the prefix, and only the program file is a link.
  // Checking folders alone would accept it, so the file's own target has to be checked too.
  fs::create_symlink(h.outside / "loose" / "WorldOfTanks.exe", h.home / ".wine/drive_c/Games/Linked/WorldOfTanks.exe");
  fs::create_directories(h.home / "Games");
  // A whole prefix is borrowed this time: its system.reg and drive_c look right once the link is
  // followed, yet all of it lies outside ~/Games.
  fs::create_directory_symlink(outsidePrefix, h.home / "Games" / "borrowed");
  // A relative link that climbs out of a bottle.
  fs::create_directories(h.home / ".local/share/bottles/bottles");
  WriteFileBytes(h.home / ".local/share/bottles/bottles/b1/system.reg", "WINE REGISTRY Version 2\n");
  fs::create_directories(h.home / ".local/share/bottles/bottles/b1/drive_c");
  // A relative target counts from the folder that holds the link. Seven steps up from drive_c pass
  // b1, bottles, bottles, share, .local and home and end in tmp, where outside lies.
  fs::create_directory_symlink("../../../../../../../outside/loose",
                               h.home / ".local/share/bottles/bottles/b1/drive_c/up");
  // Without this check a miscounted number of steps would leave a dangling link, and the test
  // would pass without testing anything.
  ASSERT_TRUE(fs::exists(h.home / ".local/share/bottles/bottles/b1/drive_c/up/WorldOfTanks.exe"));

  const auto result = FindGameInstalls(h.Roots());
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(Describe(result.found), "");
}

// The links stay inside the prefix, so they may be followed, but each real folder has to be
// visited once only. The game is then reachable as Games, as "Games again" and through any number
// of turns over up and here, and still gives one entry under its resolved path.
TEST(GameSearch, ALinkInsideItsRootCountsOnceAndALoopEnds) {
  Homes h;
  const fs::path game = MakePrefixGame(h.home / ".wine");
  const fs::path driveC = h.home / ".wine" / "drive_c";
  fs::create_directory_symlink("Games", driveC / "Games again");
  fs::create_directory_symlink("..", driveC / "Games" / "up");   // back to drive_c
  fs::create_directory_symlink(".", driveC / "Games" / "here");  // to itself
  fs::create_directories(driveC / "a");
  // The target counts from a, so ../a is a itself and a/b/b/b never runs out. That complete is
  // true below shows that the search ended by itself and not at the deadline.
  fs::create_directory_symlink("../a", driveC / "a" / "b");  // a loop a/b/b/b...
  const auto result = FindGameInstalls(h.Roots());
  EXPECT_TRUE(result.complete);
  EXPECT_EQ(Describe(result.found), Describe({{Real(game), GameInstallKind::WinePrefix, Real(h.home / ".wine")}}));
}

TEST(GameSearch, SkipsWhatItCannotReadAndWhatLiesTooDeep) {
  Homes h;
  const fs::path game = MakePrefixGame(h.home / "Games" / "wot");
  const fs::path locked = h.home / ".wine" / "drive_c" / "locked";
  MakePrefixGame(h.home / ".wine", "drive_c/locked/World_of_Tanks");
  // This game is readable and whole, and is still not expected in any run: it lies beyond the
  // depth to which drive_c is searched.
  MakePrefixGame(h.home / ".wine", "drive_c/a/b/c/d/World_of_Tanks");  // five folders below drive_c
  fs::permissions(locked, fs::perms::none);
  // Mode bits do not stop root, so the test asks whether the lock really works for the current
  // user and chooses its expectation by the answer.
  const bool lockHolds = ::access(locked.c_str(), R_OK) != 0;  // not for root
  const auto result = FindGameInstalls(h.Roots());
  // The rights come back before anything is checked. Real(locked / ...) below could not pass
  // through a locked folder, and neither could the removal of the temporary folder by an ordinary
  // user.
  fs::permissions(locked, fs::perms::owner_all);
  // An unreadable folder is skipped without marking the search as incomplete.
  EXPECT_TRUE(result.complete);
  std::vector<fs::path> folders;
  for (const auto& f : result.found) folders.push_back(f.gameDir);
  std::vector<fs::path> expected;
  // For root the locked game counts as found, and it comes first because ~/.wine is searched
  // before ~/Games.
  if (!lockHolds) expected.push_back(Real(locked / "World_of_Tanks"));
  expected.push_back(Real(game));
  EXPECT_EQ(folders, expected);
}

TEST(GameSearch, ReportsProgressAndStopsAtTheDeadlineOrWhenTold) {
  Homes h;
  const fs::path wine = MakePrefixGame(h.home / ".wine");
  const fs::path lutris = MakePrefixGame(h.home / "Games" / "wot");

  std::vector<std::pair<int, int>> steps;
  std::vector<fs::path> places;
  GameSearchOptions options;
  // Returning true lets the search go on; false makes it stop.
  options.progress = [&](const GameSearchProgress& p) {
    steps.emplace_back(p.done, p.total);
    places.push_back(p.place);
    return true;
  };
  auto result = FindGameInstalls(h.Roots(), options);
  EXPECT_TRUE(result.complete);
  // The callback runs before each place with the number already done, and once more at the end.
  // With two places that gives 0 of 2, 1 of 2 and 2 of 2, and the last call has an empty place
  // because nothing follows it.
  EXPECT_EQ(steps, (std::vector<std::pair<int, int>>{{0, 2}, {1, 2}, {2, 2}}));
  EXPECT_EQ(places, (std::vector<fs::path>{Real(h.home / ".wine"), Real(h.home / "Games" / "wot"), fs::path()}));

  // Told to stop after the first place: what was found so far, marked incomplete.
  options.progress = [](const GameSearchProgress& p) { return p.done < 1; };
  result = FindGameInstalls(h.Roots(), options);
  // The callback answered true at done = 0, so ~/.wine was searched, and false at done = 1, before
  // ~/Games was begun. The first find is kept.
  EXPECT_FALSE(result.complete);
  ASSERT_EQ(result.found.size(), 1u);
  EXPECT_EQ(result.found[0].gameDir, Real(wine));

  // No time at all: nothing searched.
  options.progress = nullptr;
  // With the callback cleared, the budget is the only thing left that can end the search early.
  // Zero has to mean no time, not a search without limit.
  options.budget = std::chrono::milliseconds(0);
  result = FindGameInstalls(h.Roots(), options);
  EXPECT_FALSE(result.complete);
  EXPECT_TRUE(result.found.empty());
}

// Not even .local/share exists here. Missing roots are no error: the search still counts as
// complete, which tells "no game" apart from "stopped early".
TEST(GameSearch, AnEmptyHomeFindsNothing) {
  Homes h;
  const auto result = FindGameInstalls(h.Roots());
  EXPECT_TRUE(result.complete);
  EXPECT_TRUE(result.found.empty());
}

// Runs each text through ParseVdf and, if it was accepted, through SteamLibraryPaths. An empty
// list and nullopt mean different things: the AppState text is well formed and merely names no
// libraries, while broken text is refused as a whole, even when a path in it could be read.
TEST(SteamVdf, ParsesLibraryListsAndRefusesBrokenText) {
  struct Case {
    const char* name;
    std::string text;
    std::optional<std::vector<fs::path>> libraries;  // nullopt: the text is refused
  };
  // Both layouts must give the paths in file order. In the older one TimeNextStatsReport stands
  // beside the numbered libraries and must not be taken for one, and in the current one the apps
  // block inside a library adds no path.
  const Case cases[] = {
      {"current layout",
       "\"libraryfolders\"\n{\n\t\"0\"\n\t{\n\t\t\"path\"\t\t\"/home/a/.local/share/Steam\"\n\t}\n"
       "\t\"1\"\n\t{\n\t\t\"path\"\t\t\"/mnt/games/Steam Library\"\n\t\t\"apps\"\t{ \"1\" \"2\" }\n\t}\n}\n",
       std::vector<fs::path>{"/home/a/.local/share/Steam", "/mnt/games/Steam Library"}},
      {"older layout with numbered paths",
       "\"LibraryFolders\"\n{\n\t\"TimeNextStatsReport\"\t\"1\"\n\t\"1\"\t\"/mnt/lib1\"\n\t\"2\"\t\"/mnt/lib2\"\n}\n",
       std::vector<fs::path>{"/mnt/lib1", "/mnt/lib2"}},
      {"comments, bare words, escapes, byte order mark",
       "\xEF\xBB\xBF// written by Steam\nlibraryfolders { 0 { path \"/mnt/a \\\"quoted\\\"\" } // end\n}",
       std::vector<fs::path>{"/mnt/a \"quoted\""}},
      {"relative and empty paths are left out",
       "\"libraryfolders\" { \"0\" { \"path\" \"relative/lib\" } \"1\" { \"path\" \"\" } \"2\" { \"path\" \"/ok\" } }",
       std::vector<fs::path>{"/ok"}},
      {"another file", "\"AppState\" { \"appid\" \"1\" }", std::vector<fs::path>{}},
      {"unterminated string", "\"libraryfolders\" { \"0\" { \"path\" \"/mnt", std::nullopt},
      {"missing closing brace", "\"libraryfolders\" { \"0\" { \"path\" \"/mnt\" }", std::nullopt},
      {"stray closing brace", "\"a\" \"b\" }", std::nullopt},
      {"key without value", "\"libraryfolders\"", std::nullopt},
      {"nested too deep", std::string(kVdfMaxDepth + 1, '{'), std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string text = c.text;
    // The text for this row is built here, with a key before each brace and every brace closed, so
    // that depth is the only reason to refuse it. The loops run from 0 to kVdfMaxDepth inclusive,
    // which is one level more than allowed.
    if (std::string(c.name) == "nested too deep") {
      text.clear();
      for (int k = 0; k <= kVdfMaxDepth; ++k) text += "\"k\" { ";
      for (int k = 0; k <= kVdfMaxDepth; ++k) text += "} ";
    }
    const auto parsed = ParseVdf(text);
    // An assertion, because the comparison below reads *c.libraries and may do so only when both
    // sides agree that there is a value.
    ASSERT_EQ(parsed.has_value(), c.libraries.has_value());
    if (parsed) {
      EXPECT_EQ(SteamLibraryPaths(*parsed), *c.libraries);
    }
  }
  // The same nesting one level less is read.
  std::string text;
  // Exactly kVdfMaxDepth levels this time, so together with the row above the limit is pinned from
  // both sides.
  for (int k = 0; k < kVdfMaxDepth; ++k) text += "\"k\" { ";
  for (int k = 0; k < kVdfMaxDepth; ++k) text += "} ";
  EXPECT_TRUE(ParseVdf(text).has_value());
  EXPECT_FALSE(ParseVdf(std::string(kVdfMaxBytes + 1, ' ')).has_value());
}

// A manifest is usable only with a numeric app id and an install folder that is one plain name.
// Otherwise the whole manifest is dropped, not just the bad field.
TEST(SteamVdf, ManifestGivesAppIdAndOneFolderName) {
  struct Case {
    const char* text;
    std::optional<std::string> appId;
    std::string installDir;
  };
  // The folder name is joined to steamapps/common, so "../../outside" or ".." would lead out of
  // it. "14x" fails as an app id, and the last row has no installdir at all.
  const Case cases[] = {
      {"\"AppState\" { \"appid\" \"1407200\" \"installdir\" \"World of Tanks\" }", "1407200", "World of Tanks"},
      {"\"AppState\" { \"appid\" \"1407200\" \"installdir\" \"../../outside\" }", std::nullopt, ""},
      {"\"AppState\" { \"appid\" \"1407200\" \"installdir\" \"..\" }", std::nullopt, ""},
      {"\"AppState\" { \"appid\" \"14x\" \"installdir\" \"WoT\" }", std::nullopt, ""},
      {"\"AppState\" { \"appid\" \"1\" }", std::nullopt, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    const auto parsed = ParseVdf(c.text);
    // Every text in the table is well-formed VDF, so a refusal can come only from SteamManifestOf.
    ASSERT_TRUE(parsed);
    const auto manifest = SteamManifestOf(*parsed);
    ASSERT_EQ(manifest.has_value(), c.appId.has_value());
    if (manifest) {
      EXPECT_EQ(manifest->appId, *c.appId);
      EXPECT_EQ(manifest->installDir, c.installDir);
    }
  }
}

// Goes the opposite way to the search: a game folder is given, and the prefix and app id are
// worked out from where it lies. The expected gameDir is the path as passed in, while the prefix
// is the resolved one.
TEST(GameInstallAt, TellsThePrefixAndTheSteamAppOfAGameFolder) {
  Homes h;
  // GameInstallAt takes no roots, unlike FindGameInstalls, so the fake home is set up through this
  // object, which has to live until the last call.
  HomeEnvironment env(h.home);
  const fs::path wine = MakePrefixGame(h.home / ".wine");
  const fs::path lutris = MakePrefixGame(h.home / "Games" / "wot");
  const fs::path bottle = MakePrefixGame(h.home / ".local/share/bottles/bottles/b");
  const fs::path steamLib = h.home / ".local/share/Steam";
  const fs::path steam = MakeSteamGame(steamLib, "1407200");
  const fs::path flatpakLib = h.home / ".var/app/com.valvesoftware.Steam/.local/share/Steam";
  const fs::path flatpak = MakeSteamGame(flatpakLib, "1407200");
  const fs::path added = MakePrefixGame(steamLib / "steamapps/compatdata/3000000001/pfx");
  // This library does have a manifest, but it names the other game folder. Lying in
  // steamapps/common is not enough: without a manifest of its own there is no app id and so no
  // prefix to name.
  const fs::path noManifest = steamLib / "steamapps/common/Unknown";
  WriteFileBytes(noManifest / "WorldOfTanks.exe", "MZ");
  const fs::path plain = h.home / "WoT";
  WriteFileBytes(plain / "WorldOfTanks.exe", "MZ");

  struct Case {
    fs::path gameDir;
    std::optional<GameInstall> expected;
  };
  // steam / "bin" shows that a folder inside the game gives the same prefix and app id as the game
  // folder itself. An empty path gives nullopt like any folder outside a prefix or library.
  const Case cases[] = {
      {wine, GameInstall{wine, GameInstallKind::WinePrefix, Real(h.home / ".wine")}},
      {lutris, GameInstall{lutris, GameInstallKind::Lutris, Real(h.home / "Games" / "wot")}},
      {bottle, GameInstall{bottle, GameInstallKind::Bottles, Real(h.home / ".local/share/bottles/bottles/b")}},
      {steam, GameInstall{steam, GameInstallKind::SteamProton, Real(steamLib) / "steamapps/compatdata/1407200/pfx",
                          "1407200"}},
      {steam / "bin", GameInstall{steam / "bin", GameInstallKind::SteamProton,
                                  Real(steamLib) / "steamapps/compatdata/1407200/pfx", "1407200"}},
      {flatpak, GameInstall{flatpak, GameInstallKind::SteamProton,
                            Real(flatpakLib) / "steamapps/compatdata/1407200/pfx", "1407200", true}},
      {added, GameInstall{added, GameInstallKind::SteamProton, Real(steamLib / "steamapps/compatdata/3000000001/pfx")}},
      {noManifest, std::nullopt},
      {plain, std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gameDir.string());
    EXPECT_EQ(GameInstallAt(c.gameDir), c.expected);
  }
}

// The app id decides the start. With one, Steam is told to launch it and finds the prefix by
// itself, so no environment is set. Without one, Wine gets the full path of the program and
// WINEPREFIX, or it would use its default prefix.
TEST(GameProgramStart, SteamGamesStartThroughSteamOthersThroughWine) {
  Homes h;
  HomeEnvironment env(h.home);
  const fs::path wine = MakePrefixGame(h.home / "Games" / "wot");
  const fs::path steam = MakeSteamGame(h.home / ".local/share/Steam", "1407200");
  const fs::path flatpak = MakeSteamGame(h.home / ".var/app/com.valvesoftware.Steam/.local/share/Steam", "1407200");
  const fs::path added = MakePrefixGame(h.home / ".local/share/Steam/steamapps/compatdata/3000000001/pfx");

  struct Case {
    fs::path gameDir;
    ProgramStart expected;
  };
  // The Flatpak row has the same Steam arguments as the native one, put behind "run" and the
  // Flatpak name of Steam.
  const Case cases[] = {
      {steam, {"steam", {"-applaunch", "1407200"}, steam}},
      {flatpak, {"flatpak", {"run", "com.valvesoftware.Steam", "-applaunch", "1407200"}, flatpak}},
      {wine,
       {"wine", {(wine / "WorldOfTanks.exe").string()}, wine, {{"WINEPREFIX", (h.home / "Games" / "wot").string()}}}},
      // A prefix of a game Steam does not know by an app id: wine in that prefix.
      {added,
       {"wine",
        {(added / "WorldOfTanks.exe").string()},
        added,
        {{"WINEPREFIX", (h.home / ".local/share/Steam/steamapps/compatdata/3000000001/pfx").string()}}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.gameDir.string());
    EXPECT_EQ(GameProgramStart(c.gameDir / "WorldOfTanks.exe", c.gameDir), c.expected);
  }
}

TEST(GameUserSettingsFolder, ASteamGameUsesItsProtonPrefix) {
  Homes h;
  HomeEnvironment env(h.home);
  const fs::path lib = h.home / ".local/share/Steam";
  const fs::path game = MakeSteamGame(lib, "1407200");
  // The prefix does not exist yet, so the library is resolved and the rest appended; Real on the
  // whole path would throw.
  const fs::path pfx = Real(lib) / "steamapps/compatdata/1407200/pfx";
  // Before the first start Steam has not made the prefix yet: its user is steamuser.
  EXPECT_EQ(GameUserSettingsFolder(game), pfx / "drive_c/users/steamuser/AppData/Roaming/Wargaming.net/WorldOfTanks");
  fs::create_directories(pfx / "drive_c/users/steamuser/AppData/Roaming/Wargaming.net/WorldOfTanks");
  WriteFileBytes(pfx / "user.reg", "WINE REGISTRY Version 2\n");
  // Same answer as before the prefix existed. If it differed, settings written before the first
  // start would be lost from sight afterwards.
  EXPECT_EQ(GameUserSettingsFolder(game), pfx / "drive_c/users/steamuser/AppData/Roaming/Wargaming.net/WorldOfTanks");
}

}  // namespace
}  // namespace pallax::platform
