/*
 * Collects candidate folders (Wine, Lutris, Bottles and Proton prefixes, and the common folders of
 * Steam libraries), then walks them breadth first for the game's executable. Search holds the
 * state of one run: the list of places is complete before the first walk, so progress has a total,
 * and the deadline and the caller both stop the run by clearing the result's complete flag.
 * GameInstallAt works the other way, from a chosen folder up its path to the prefix or library,
 * with the same manifest and library helpers.
 */
#include "platform/game_search.h"

#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <map>
#include <set>
#include <system_error>

#include "core/encoding.h"
#include "platform/program_start.h"
#include "platform/steam_vdf.h"

namespace pallax::platform {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* kGameExecutable = "WorldOfTanks.exe";
constexpr const char* kFlatpakSteam = ".var/app/com.valvesoftware.Steam";
// How many folders below a prefix's drive_c, and below a library's
// steamapps/common, the game may lie (drive_c/Program Files (x86)/Wargaming.net/World_of_Tanks is 3).
constexpr int kPrefixDepth = 4;
// Depth 0 is common itself, so the game may lie in the app's folder (1) or up to two folders below
// it.
constexpr int kCommonDepth = 3;
// At most this many appmanifest files are read per library.
constexpr std::size_t kMaxManifests = 4000;

// True when path lies in folder or is folder (both lexically normal).
bool IsWithin(const fs::path& path, const fs::path& folder) {
  // Whole path components are compared, so /a/bc does not lie in /a/b, as a plain text prefix test
  // would claim.
  auto p = path.begin();
  for (auto f = folder.begin(); f != folder.end(); ++f, ++p) {
    // A path written /a/b/ ends with an empty component; comparing it with the "c" of /a/b/c would
    // wrongly fail.
    if (f->empty() && std::next(f) == folder.end()) return true;  // folder ends with a separator
    if (p == path.end() || *p != *f) return false;
  }
  return true;
}

// Works on the text alone and resolves no links. A trailing separator is dropped, so /games/wot/
// becomes /games/wot and its filename is usable; "/" stays as it is.
fs::path Normal(const fs::path& p) {
  std::error_code ec;
  fs::path n = fs::absolute(p, ec).lexically_normal();
  if (n.has_relative_path() && n.filename().empty()) n = n.parent_path();
  return n;
}

// Resolves every link, which needs the path to exist: a missing or unreachable one gives nullopt.
std::optional<fs::path> Canonical(const fs::path& p) {
  std::error_code ec;
  fs::path c = fs::canonical(p, ec);
  if (ec) return std::nullopt;
  return c;
}

bool IsDir(const fs::path& p) {
  std::error_code ec;
  return fs::is_directory(p, ec);
}

// Where entry (met inside a folder of root) really lies, when that is inside
// root; nullopt otherwise. A link is judged by its target's text first, so a
// link that names a place outside root is never looked at.
std::optional<fs::path> InsideRoot(const fs::directory_entry& entry, const fs::path& root) {
  std::error_code ec;
  if (entry.is_symlink(ec)) {
    const fs::path target = fs::read_symlink(entry.path(), ec);
    if (ec) return std::nullopt;
    // A relative target counts from the link's own folder: /p/drive_c/x pointing to ../y names
    // /p/y.
    const fs::path named = (target.is_absolute() ? target : entry.path().parent_path() / target).lexically_normal();
    if (!IsWithin(named, root)) return std::nullopt;
  }
  // The text test above cannot see further links along the way, so the resolved place is tested
  // too. Root must be canonical itself for this comparison to hold.
  auto real = Canonical(entry.path());
  if (!real || !IsWithin(*real, root)) return std::nullopt;
  return real;
}

// The entries of folder, sorted by name; empty when it cannot be read.
std::vector<fs::directory_entry> Entries(const fs::path& folder) {
  std::vector<fs::directory_entry> out;
  std::error_code ec;
  // An error in the middle of reading ends the loop and keeps the entries met so far.
  for (fs::directory_iterator it(folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    out.push_back(*it);
  }
  // Directory order is unspecified; sorting keeps the order of places and finds, and the choice
  // between duplicates, the same from run to run.
  std::sort(out.begin(), out.end(), [](const auto& a, const auto& b) { return a.path() < b.path(); });
  return out;
}

// The exact spelling is tried first, which spares listing the folder. Otherwise the first match in
// sorted order wins. The child may be a file as well as a folder.
std::optional<fs::path> ChildNoCase(const fs::path& folder, std::string_view name) {
  std::error_code ec;
  if (fs::exists(folder / name, ec)) return folder / name;
  for (const auto& e : Entries(folder))
    if (EqualsNoCase(e.path().filename().string(), name)) return e.path();
  return std::nullopt;
}

bool AllDigits(std::string_view s) {
  return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

fs::path HomeFromEnvironment() {
  if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') return home;
  if (const passwd* pw = getpwuid(getuid()); pw != nullptr && pw->pw_dir != nullptr) return pw->pw_dir;
  return "/";
}

// With the default data home the first two are the same folder; AddPlace drops the repeated
// prefixes.
std::vector<fs::path> BottlesFolders(const GameSearchRoots& roots) {
  return {roots.dataHome / "bottles" / "bottles", roots.home / ".local/share/bottles/bottles",
          roots.home / ".var/app/com.usebottles.bottles/data/bottles/bottles"};
}

// Steam's own folders, each with whether it is the Flatpak Steam's.
std::vector<std::pair<fs::path, bool>> SteamFolders(const GameSearchRoots& roots) {
  const fs::path flatpak = roots.home / kFlatpakSteam;
  return {{roots.home / ".steam/steam", false},   {roots.home / ".steam/root", false},
          {roots.dataHome / "Steam", false},      {roots.home / ".local/share/Steam", false},
          {flatpak / ".local/share/Steam", true}, {flatpak / "data/Steam", true}};
}

// A Steam library: its folder and whether the Flatpak Steam lists it.
struct Library {
  fs::path folder;  // canonical
  bool flatpak = false;
};

// Every library of every Steam folder, the Steam folders themselves first, each once.
std::vector<Library> SteamLibraries(const GameSearchRoots& roots) {
  std::vector<Library> libraries;
  auto add = [&](const fs::path& folder, bool flatpak) {
    auto real = Canonical(folder);
    if (!real || !IsDir(*real)) return;
    // The first Steam folder to list a library settles its flatpak flag. SteamFolders names the
    // native ones first, so a library listed by both counts as native.
    for (auto& l : libraries)
      if (l.folder == *real) return;
    libraries.push_back({*real, flatpak});
  };
  for (const auto& [steam, flatpak] : SteamFolders(roots)) {
    if (!IsDir(steam)) continue;
    add(steam, flatpak);
    for (const char* vdf : {"steamapps/libraryfolders.vdf", "config/libraryfolders.vdf"}) {
      if (auto file = ReadVdfFile(steam / vdf)) {
        for (const auto& lib : SteamLibraryPaths(*file)) add(lib, flatpak);
      }
    }
  }
  return libraries;
}

// installdir -> app id of the manifests in library/steamapps.
std::map<std::string, std::string> ManifestsOf(const fs::path& library) {
  std::map<std::string, std::string> byDir;
  std::size_t read = 0;
  for (const auto& e : Entries(library / "steamapps")) {
    const std::string name = e.path().filename().string();
    if (!name.starts_with("appmanifest_") || !name.ends_with(".acf")) continue;
    // Counted by name, before the link test, so skipped links use up the limit too.
    if (++read > kMaxManifests) break;
    std::error_code ec;
    if (e.is_symlink(ec)) continue;  // Steam writes these itself; a link is not one of them
    if (auto file = ReadVdfFile(e.path())) {
      // emplace keeps the earlier entry: when two manifests name one folder, the first by file
      // name wins.
      if (auto m = SteamManifestOf(*file)) byDir.emplace(m->installDir, m->appId);
    }
  }
  return byDir;
}

// The exact spelling goes first because folders differing only in letter case can coexist on
// Linux. The manifests are read anew on each call.
std::optional<std::string> AppIdFor(const fs::path& library, const std::string& installDir) {
  const auto manifests = ManifestsOf(library);
  if (auto it = manifests.find(installDir); it != manifests.end()) return it->second;
  for (const auto& [dir, id] : manifests)
    if (EqualsNoCase(dir, installDir)) return id;
  return std::nullopt;
}

// Looks only for the file's presence and does not read it.
bool HasManifest(const fs::path& library, const std::string& appId) {
  std::error_code ec;
  return fs::is_regular_file(library / "steamapps" / ("appmanifest_" + appId + ".acf"), ec);
}

GameInstall Install(const fs::path& gameDir, GameInstallKind kind, const fs::path& prefix,
                    const std::string& steamAppId = {}, bool flatpak = false) {
  GameInstall install;
  install.gameDir = gameDir;
  install.kind = kind;
  install.prefix = prefix;
  install.steamAppId = steamAppId;
  install.flatpakSteam = flatpak;
  return install;
}

// One place to search.
struct Place {
  enum class Type { Prefix, SteamCommon } type = Type::Prefix;
  fs::path folder;  // canonical: a prefix, or a library's steamapps/common
  GameInstallKind kind = GameInstallKind::WinePrefix;
  fs::path library;        // Steam: the library
  std::string steamAppId;  // Steam prefix: the compatdata folder's app, when the library has it
  bool flatpak = false;
};

// One run of the search. Run is for a single call, since it moves the result out. Roots and
// options are held by reference and must outlive the object.
class Search {
 public:
  // The deadline is fixed here, so the time spent collecting places counts against the budget too.
  // The steady clock keeps changes of the system time from moving it.
  Search(const GameSearchRoots& roots, const GameSearchOptions& options)
      : roots_(roots), options_(options), deadline_(Clock::now() + options.budget) {}

  GameSearchResult Run() {
    CollectPlaces();
    const int total = static_cast<int>(places_.size());
    for (int k = 0; k < total && result_.complete; ++k) {
      // With two places the callback sees {0, 2} and {1, 2} here, then {2, 2} below. Games found
      // before a stop stay in the result.
      if (!Report({k, total, places_[k].folder})) break;
      SearchPlace(places_[k]);
    }
    // Everything was searched: the end is reported even when the time ran out just now.
    if (result_.complete && options_.progress) (void)options_.progress({total, total, {}});
    return std::move(result_);
  }

 private:
  // More than a test: running out of time also clears complete, which is what ends the loop in Run
  // after Walk returns early.
  bool Expired() {
    if (Clock::now() < deadline_) return false;
    result_.complete = false;
    return true;
  }

  bool Report(const GameSearchProgress& p) {
    if (Expired()) return false;
    if (options_.progress && !options_.progress(p)) {
      result_.complete = false;
      return false;
    }
    return true;
  }

  // Callers may pass guesses: a folder that does not exist is dropped. Places are compared by
  // their real path, and the first to name a folder keeps its kind and Steam details.
  void AddPlace(Place place) {
    auto real = Canonical(place.folder);
    if (!real || !IsDir(*real)) return;
    for (const auto& p : places_)
      if (p.folder == *real) return;
    place.folder = *real;
    places_.push_back(std::move(place));
  }

  void AddPrefix(const fs::path& prefix, GameInstallKind kind) {
    Place place;
    place.folder = prefix;
    place.kind = kind;
    AddPlace(std::move(place));
  }

  // The prefixes directly in base, or one level further down (Lutris puts
  // some prefixes in a folder of their own), never through a link out of base.
  void AddPrefixesIn(const fs::path& base, GameInstallKind kind, bool oneLevelMore) {
    auto root = Canonical(base);
    if (!root || !IsDir(*root)) return;
    for (const auto& e : Entries(*root)) {
      auto real = InsideRoot(e, *root);
      if (!real || !IsDir(*real)) continue;
      // A folder with a drive_c is taken as a prefix itself, and its subfolders are not tried as
      // further prefixes.
      if (ChildNoCase(*real, "drive_c")) {
        AddPrefix(*real, kind);
      } else if (oneLevelMore) {
        for (const auto& inner : Entries(*real)) {
          // Judged against base, not the middle folder, so a link from one group to a neighbour
          // within base is still accepted.
          auto innerReal = InsideRoot(inner, *root);
          if (innerReal && IsDir(*innerReal) && ChildNoCase(*innerReal, "drive_c")) AddPrefix(*innerReal, kind);
        }
      }
    }
  }

  void CollectPlaces() {
    // The order matters because the first entry for a folder stays: a WINEPREFIX pointing to
    // ~/Games/wot is reported as a Wine prefix, not as Lutris.
    if (roots_.winePrefix) AddPrefix(*roots_.winePrefix, GameInstallKind::WinePrefix);
    AddPrefix(roots_.home / ".wine", GameInstallKind::WinePrefix);
    AddPrefixesIn(roots_.home / "Games", GameInstallKind::Lutris, true);
    for (const auto& base : BottlesFolders(roots_)) AddPrefixesIn(base, GameInstallKind::Bottles, false);
    for (const auto& lib : SteamLibraries(roots_)) {
      Place common;
      common.type = Place::Type::SteamCommon;
      common.folder = lib.folder / "steamapps" / "common";
      common.kind = GameInstallKind::SteamProton;
      common.library = lib.folder;
      common.flatpak = lib.flatpak;
      AddPlace(common);
      // Games added to Steam from elsewhere run in a Proton prefix of their own.
      const fs::path compat = lib.folder / "steamapps" / "compatdata";
      auto root = Canonical(compat);
      if (!root) continue;
      for (const auto& e : Entries(*root)) {
        const std::string app = e.path().filename().string();
        auto real = InsideRoot(e, *root);
        if (!AllDigits(app) || !real || !IsDir(*real / "pfx")) continue;
        Place pfx;
        pfx.folder = *real / "pfx";
        pfx.kind = GameInstallKind::SteamProton;
        pfx.library = lib.folder;
        // Without a manifest the id stays empty, yet the prefix is searched all the same.
        if (HasManifest(lib.folder, app)) pfx.steamAppId = app;
        pfx.flatpak = lib.flatpak;
        AddPlace(pfx);
      }
    }
  }

  void SearchPlace(const Place& place) {
    if (place.type == Place::Type::Prefix) {
      auto driveC = ChildNoCase(place.folder, "drive_c");
      if (!driveC) return;
      // The walk begins at drive_c but is bounded by the whole prefix, so a link from drive_c to
      // another folder of the same prefix is followed.
      Walk(place, *driveC, kPrefixDepth, [&](const fs::path& gameDir) {
        Add(Install(gameDir, place.kind, place.folder, place.steamAppId, place.flatpak));
      });
      return;
    }
    Walk(place, place.folder, kCommonDepth, [&](const fs::path& gameDir) {
      // The first folder below common is the app's install folder.
      if (gameDir == place.folder) return;
      // Skips as many components as common has. For /s/steamapps/common those are four ("/", "s",
      // "steamapps", "common"), so /s/steamapps/common/WoT/bin gives "WoT".
      const fs::path installDir = *std::next(gameDir.begin(), std::distance(place.folder.begin(), place.folder.end()));
      GameInstall found = Install(gameDir, GameInstallKind::SteamProton, {}, {}, place.flatpak);
      // A game whose folder no manifest names is still reported, but with neither app id nor
      // prefix.
      if (auto app = AppIdFor(place.library, installDir.string())) {
        found.steamAppId = *app;
        found.prefix = place.library / "steamapps" / "compatdata" / *app / "pfx";
      }
      Add(std::move(found));
    });
  }

  // Places can lie inside one another, so a folder may be found twice; the first find stays.
  void Add(GameInstall install) {
    for (const auto& f : result_.found)
      if (f.gameDir == install.gameDir) return;
    result_.found.push_back(std::move(install));
  }

  // Breadth first below start, at most maxDepth folders down, inside the
  // place's folder only, each real folder once. A folder that holds the game
  // is reported and not entered.
  template <class OnGame>
  void Walk(const Place& place, const fs::path& start, int maxDepth, OnGame onGame) {
    const fs::path& root = place.folder;
    std::set<fs::path> visited;
    std::deque<std::pair<fs::path, int>> queue;
    // The start is checked as well: a drive_c that is a link out of the prefix leaves the queue
    // empty, and nothing is searched.
    if (auto real = Canonical(start); real && IsWithin(*real, root)) queue.emplace_back(*real, 0);
    while (!queue.empty()) {
      if (Expired()) return;
      auto [folder, depth] = std::move(queue.front());
      queue.pop_front();
      // Two links can queue the same folder before it is visited, so the deciding test is here;
      // the one below merely keeps the queue short. Breadth first order means the first visit
      // comes by the shortest way, so a detour cannot use up the depth limit.
      if (!visited.insert(folder).second) continue;
      std::vector<fs::path> below;
      bool game = false;
      for (const auto& e : Entries(folder)) {
        const std::string name = e.path().filename().string();
        std::error_code ec;
        if (EqualsNoCase(name, kGameExecutable)) {
          auto real = InsideRoot(e, root);
          // The name alone is not enough: it must resolve to a regular file inside the place.
          // Later entries cannot undo a hit.
          game = game || (real && fs::is_regular_file(*real, ec));
          continue;
        }
        // Placed after the executable test, so a folder at the limit is still checked for the game
        // and only its subfolders are left out. In a prefix, drive_c is 0 and drive_c/Games/WoT is
        // 2.
        if (depth >= maxDepth) continue;
        // The system folder of a prefix is large and never holds the game.
        if (place.type == Place::Type::Prefix && depth == 0 && EqualsNoCase(name, "windows")) continue;
        if (!e.is_directory(ec)) continue;
        if (auto real = InsideRoot(e, root); real && !visited.count(*real)) below.push_back(*real);
      }
      if (game) {
        onGame(folder);
        continue;
      }
      for (auto& b : below) queue.emplace_back(std::move(b), depth + 1);
    }
  }

  const GameSearchRoots& roots_;
  const GameSearchOptions& options_;
  const Clock::time_point deadline_;
  std::vector<Place> places_;
  GameSearchResult result_;
};

// kind of a prefix that is not a Steam one, by where it lies.
GameInstallKind KindOfPrefix(const fs::path& prefix, const GameSearchRoots& roots) {
  // The base is tried both resolved and as written, because the prefix is canonical only when it
  // could be resolved. If ~/Games is a link to /mnt/g, the prefix /mnt/g/wot matches the resolved
  // form alone.
  auto within = [&](const fs::path& base) {
    auto real = Canonical(base);
    return (real && IsWithin(prefix, *real)) || IsWithin(prefix, Normal(base));
  };
  for (const auto& base : BottlesFolders(roots))
    if (within(base)) return GameInstallKind::Bottles;
  if (within(roots.home / "Games")) return GameInstallKind::Lutris;
  return GameInstallKind::WinePrefix;
}

// Steam's own lists decide first, since a library on another drive does not show by its path whose
// it is. The path is the fallback for a library that no list names.
bool IsFlatpakLibrary(const fs::path& library, const GameSearchRoots& roots) {
  for (const auto& lib : SteamLibraries(roots))
    if (lib.folder == library) return lib.flatpak;
  auto flatpak = Canonical(roots.home / kFlatpakSteam);
  return flatpak && IsWithin(library, *flatpak);
}

}  // namespace

const char* GameInstallKindText(GameInstallKind kind) {
  switch (kind) {
    case GameInstallKind::WinePrefix:
      return "wine prefix";
    case GameInstallKind::Lutris:
      return "Lutris";
    case GameInstallKind::SteamProton:
      return "Steam/Proton";
    case GameInstallKind::Bottles:
      return "Bottles";
  }
  // Reached only by a value outside the enumeration. The switch has no default, so compilers can
  // warn when a new kind is not handled.
  return "wine prefix";
}

GameSearchRoots GameSearchRootsFromEnvironment() {
  GameSearchRoots roots;
  roots.home = HomeFromEnvironment();
  const char* data = std::getenv("XDG_DATA_HOME");
  // A relative or empty value is ignored in favour of the default, so the search does not depend
  // on the current folder.
  roots.dataHome = data != nullptr && data[0] == '/' ? fs::path(data) : roots.home / ".local/share";
  if (const char* prefix = std::getenv("WINEPREFIX"); prefix != nullptr && prefix[0] == '/') roots.winePrefix = prefix;
  return roots;
}

GameSearchResult FindGameInstalls(const GameSearchRoots& roots, const GameSearchOptions& options) {
  // Search keeps references to both arguments, which is fine because it ends within this
  // expression.
  return Search(roots, options).Run();
}

GameSearchResult FindGameInstalls(const GameSearchOptions& options) {
  return FindGameInstalls(GameSearchRootsFromEnvironment(), options);
}

std::optional<GameInstall> GameInstallAt(const fs::path& gameDir, const GameSearchRoots& roots) {
  if (gameDir.empty()) return std::nullopt;
  // The result keeps the folder as the caller named it, links unresolved. The resolved path serves
  // the library test further down, so a link into a Steam library is recognised.
  const fs::path given = Normal(gameDir);
  const fs::path real = Canonical(given).value_or(given);

  if (auto prefix = WinePrefixHolding(given)) {
    const fs::path pfx = Canonical(*prefix).value_or(Normal(*prefix));
    GameInstall install = Install(given, KindOfPrefix(pfx, roots), pfx);
    // <library>/steamapps/compatdata/<app>/pfx
    const fs::path app = pfx.parent_path();
    // For /s/steamapps/compatdata/123/pfx, app is /s/steamapps/compatdata/123 and library is /s.
    // Taking the parents before the names are checked does no harm on a short path, since the
    // parent of "/" is "/".
    const fs::path library = app.parent_path().parent_path().parent_path();
    if (pfx.filename() == "pfx" && app.parent_path().filename() == "compatdata" &&
        app.parent_path().parent_path().filename() == "steamapps" && AllDigits(app.filename().string())) {
      install.kind = GameInstallKind::SteamProton;
      install.flatpakSteam = IsFlatpakLibrary(library, roots);
      // The kind is Steam's by location alone; the app id is filled in only when the library has
      // its manifest.
      if (HasManifest(library, app.filename().string())) install.steamAppId = app.filename().string();
    }
    return install;
  }

  // <library>/steamapps/common/<installdir>[/...]
  for (fs::path p = real; p.has_relative_path() && p != p.parent_path(); p = p.parent_path()) {
    const fs::path common = p.parent_path();
    if (common.filename() != "common" || common.parent_path().filename() != "steamapps") continue;
    const fs::path library = common.parent_path().parent_path();
    auto app = AppIdFor(library, p.filename().string());
    // Without a manifest neither app nor prefix can be named, so there is no answer, whereas the
    // search still lists such a game.
    if (!app) return std::nullopt;
    // The prefix path is put together from the app id and not checked, so it may not exist yet.
    return Install(given, GameInstallKind::SteamProton, library / "steamapps" / "compatdata" / *app / "pfx", *app,
                   IsFlatpakLibrary(library, roots));
  }
  return std::nullopt;
}

std::optional<GameInstall> GameInstallAt(const fs::path& gameDir) {
  return GameInstallAt(gameDir, GameSearchRootsFromEnvironment());
}

}  // namespace pallax::platform
