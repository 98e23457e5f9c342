// Hostile archives from the server through every caller of the one unpack
// path: the install run, the database update's refresh of a changed mod, its
// pre-download of normal mods, and the picture bundle MAP.zip. Each row must
// be refused with its reason, the archive deleted, nothing changed outside the
// data and game folders (a sentinel folder beside them is compared before and
// after), nothing from the archive in the data or game folder, and no staging
// folder or temporary file left anywhere.
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "catalogue/archive_unpack.h"
#include "catalogue/browser.h"
#include "catalogue/mod_update.h"
#include "core/paths.h"
#include "install/install_run.h"
#include "install/mod_reset.h"
#include "install_test_env.h"

namespace pallax {
namespace {

using test::InstallEnv;
using test::Lines;
using test::ModSpec;
using test::ReadFileBytes;
using test::Tree;
using test::WriteFileBytes;

struct RawEntry {
  std::string name;
  std::string content;
  bool folder = false;
};

// An archive with libzip directly, so entry names can be anything.
std::string ZipBytes(const fs::path& path, const std::vector<RawEntry>& entries) {
  int code = 0;
  zip_t* za = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (za == nullptr) throw std::runtime_error("zip_open");
  for (const auto& e : entries) {
    zip_int64_t index;
    if (e.folder) {
      index = zip_dir_add(za, e.name.c_str(), ZIP_FL_ENC_RAW);
    } else {
      zip_source_t* src = zip_source_buffer(za, e.content.data(), e.content.size(), 0);
      index = zip_file_add(za, e.name.c_str(), src, ZIP_FL_ENC_RAW);
    }
    if (index < 0) throw std::runtime_error(std::string("zip add: ") + zip_strerror(za));
  }
  if (zip_close(za) != 0) throw std::runtime_error("zip_close");
  return ReadFileBytes(path);
}

std::uint32_t Read32(const std::string& b, std::size_t at) {
  std::uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<unsigned char>(b[at + static_cast<std::size_t>(i)]);
  return v;
}

void Put(std::string& out, std::uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>(i < 8 ? (value >> (8 * i)) & 0xff : 0);
}

// An archive of many empty folder entries, written directly (libzip takes
// seconds for as many): stored entries, a Zip64 end record for the count.
std::string FolderZip(const std::vector<std::string>& names) {
  std::string data, dir;
  for (const std::string& name : names) {
    const std::uint64_t offset = data.size();
    Put(data, 0x04034b50, 4);
    Put(data, 20, 2);  // version needed
    Put(data, 0, 2 + 2 + 2 + 2 + 4 + 4 + 4);  // flags, method, time, date, crc, sizes
    Put(data, name.size(), 2);
    Put(data, 0, 2);
    data += name;
    Put(dir, 0x02014b50, 4);
    Put(dir, 20, 2);
    Put(dir, 20, 2);
    Put(dir, 0, 2 + 2 + 2 + 2 + 4 + 4 + 4);
    Put(dir, name.size(), 2);
    Put(dir, 0, 2 + 2 + 2 + 2);  // extra, comment, disk, internal attributes
    Put(dir, 0x10, 4);           // a folder
    Put(dir, offset, 4);
    dir += name;
  }
  std::string zip = data + dir;
  const std::uint64_t zip64End = zip.size();
  Put(zip, 0x06064b50, 4);
  Put(zip, 44, 8);
  Put(zip, 45, 2);
  Put(zip, 45, 2);
  Put(zip, 0, 4 + 4);
  Put(zip, names.size(), 8);
  Put(zip, names.size(), 8);
  Put(zip, dir.size(), 8);
  Put(zip, data.size(), 8);
  Put(zip, 0x07064b50, 4);
  Put(zip, 0, 4);
  Put(zip, zip64End, 8);
  Put(zip, 1, 4);
  Put(zip, 0x06054b50, 4);
  Put(zip, 0, 2 + 2);
  Put(zip, 0xffff, 2);
  Put(zip, 0xffff, 2);
  Put(zip, 0xffffffff, 4);
  Put(zip, 0xffffffff, 4);
  Put(zip, 0, 2);
  return zip;
}

// Sets the size the central directory declares for an entry (the data stays).
void DeclareSize(std::string& zip, const std::string& name, std::uint32_t size) {
  bool found = false;
  for (std::size_t at = zip.find("PK\x01\x02"); at != std::string::npos; at = zip.find("PK\x01\x02", at + 4)) {
    const std::size_t length = static_cast<unsigned char>(zip[at + 28]) | static_cast<unsigned char>(zip[at + 29]) << 8;
    if (zip.compare(at + 46, length, name) != 0) continue;
    for (int i = 0; i < 4; ++i) zip[at + 24 + static_cast<std::size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xff);
    found = true;
  }
  if (!found || Read32(zip, zip.find("PK\x05\x06") + 16) == 0) throw std::runtime_error("no entry " + name);
}

// Replaces text of the same length everywhere in the archive (names stand in
// the local headers and in the central directory).
void Patch(std::string& zip, const std::string& from, const std::string& to) {
  if (from.size() != to.size()) throw std::runtime_error("Patch needs equal lengths");
  int n = 0;
  for (std::size_t at = zip.find(from); at != std::string::npos; at = zip.find(from, at + 1), ++n) {
    zip.replace(at, from.size(), to);
  }
  if (n == 0) throw std::runtime_error("nothing to patch: " + from);
}

const std::string kPackageFile = "Files\\7\\res_mods\\0.9.20.0\\gui\\m7.swf";

// A sound archive of mod 7 (the new version) and what a row adds to it.
std::vector<RawEntry> Mod7(std::vector<RawEntry> extra = {}) {
  std::vector<RawEntry> entries = {
      {kPackageFile, "NEW VERSION swf"},
      {"INF_INFO\\7.inf", Lines({"uploader", "developer", "", "", "02.02.2026 10:00:00"})},
      {"INF_FILES\\7.inf", Lines({"res_mods\\0.9.20.0\\gui\\m7.swf"})},
  };
  entries.insert(entries.end(), extra.begin(), extra.end());
  return entries;
}

struct HostileCase {
  const char* name;
  std::function<std::string(const fs::path& scratch)> archive;  // the bytes the server holds
  const char* reason;                                          // the log line holds this
};

std::vector<HostileCase> HostileCases() {
  auto adding = [](std::vector<RawEntry> extra) {
    return [extra](const fs::path& scratch) { return ZipBytes(scratch / "a.zip", Mod7(extra)); };
  };
  const std::string longName(300, 'n');
  std::string deepPath = "Files\\7\\res_mods";
  while (deepPath.size() < 5000) deepPath += "\\deeper";
  return {
      // Files of the data folder that are not the mod's own.
      {"Settings.txt naming another game folder", adding({{"Settings.txt", Lines({"Game PATH", "/tmp"})}}),
       "Refused archive entry \"Settings.txt\": not part of mod 7"},
      {"admin marker", adding({{"admin_PX2.txt", "admin"}}), "\"admin_PX2.txt\": not part of mod 7"},
      {"another mod's package", adding({{"Files\\8\\res_mods\\x.txt", "x"}}), "\"Files\\8\\res_mods\\x.txt\": not part"},
      {"another mod's file list record", adding({{"INF_FILES\\8.inf", "mods\\x"}}), "\"INF_FILES\\8.inf\": not part"},
      {"the XVM backup", adding({{"XVMconfigREINSTALL\\@xvm.xc", "{}"}}), "\"XVMconfigREINSTALL\\@xvm.xc\": not part"},
      {"a package file outside mods and res_mods", adding({{"Files\\7\\WorldOfTanks.exe", "MZ"}}),
       "may hold only mods\\ and res_mods\\"},
      // Names that would break a half-done promotion or the process.
      {"a name over 255 bytes", adding({{"Files\\7\\res_mods\\" + longName + ".txt", "x"}}),
       "a name longer than 255 bytes"},
      {"an entry path over 4096 bytes", adding({{deepPath + "\\x.txt", "x"}}), "a path longer than 1024 bytes"},
      // Limits.
      {"more than 200,000 entries",
       [](const fs::path&) {
         std::vector<std::string> names;
         for (int i = 0; i <= 200000; ++i) names.push_back("Files\\7\\res_mods\\" + std::to_string(i) + "\\");
         return FolderZip(names);
       },
       "200001 entries, more than 200000"},
      {"declared to unpack to more than 4 GiB",
       [](const fs::path& scratch) {
         std::string zip = ZipBytes(scratch / "a.zip", Mod7({{"Files\\7\\res_mods\\b1", "b"}, {"Files\\7\\res_mods\\b2", "b"}}));
         DeclareSize(zip, "Files\\7\\res_mods\\b1", 0xF0000000u);
         DeclareSize(zip, "Files\\7\\res_mods\\b2", 0xF0000000u);
         return zip;
       },
       "it unpacks to more than 4096 MB"},
      {"declared to expand more than 1000 times",
       [](const fs::path& scratch) {
         std::string zip = ZipBytes(scratch / "a.zip", Mod7({{"Files\\7\\res_mods\\bomb", "b"}}));
         DeclareSize(zip, "Files\\7\\res_mods\\bomb", 512u << 20);
         return zip;
       },
       "more than 1000 times its size"},
      {"a 20 MB file list record",
       [](const fs::path& scratch) {
         std::string zip = ZipBytes(scratch / "a.zip", Mod7());
         DeclareSize(zip, "INF_FILES\\7.inf", 20u << 20);
         return zip;
       },
       "\"INF_FILES\\7.inf\": a record or option file larger than 8 MB"},
      // Names the game cannot hold.
      {"NUL in a name",
       [](const fs::path& scratch) {
         std::string zip = ZipBytes(scratch / "a.zip", Mod7({{"Files\\7\\res_mods\\aZb.txt", "x"}}));
         Patch(zip, "res_mods\\aZb.txt", std::string("res_mods\\a\0b.txt", 16));
         return zip;
       },
       "control character in the name"},
      {"an escape character in a name", adding({{"Files\\7\\res_mods\\a\x1b[2Jb.txt", "x"}}), "control character"},
      {"CON", adding({{"Files\\7\\res_mods\\CON", "x"}}), "a name Windows reserves for a device"},
      {"aux.txt", adding({{"Files\\7\\res_mods\\aux.txt", "x"}}), "a name Windows reserves for a device"},
      {"nul.txt in a folder", adding({{"Files\\7\\res_mods\\nul.txt\\x.txt", "x"}}), "reserves for a device"},
      {"COM1", adding({{"Files\\7\\mods\\COM1", "x"}}), "a name Windows reserves for a device"},
      {"a name ending in a dot", adding({{"Files\\7\\res_mods\\gui.\\x.txt", "x"}}), "ending in a dot or a blank"},
      {"a name ending in a blank", adding({{"Files\\7\\res_mods\\x.txt ", "x"}}), "ending in a dot or a blank"},
      {"two entries that differ only in letter case",
       adding({{"Files\\7\\res_mods\\Readme.TXT", "a"}, {"Files\\7\\res_mods\\README.txt", "b"}}),
       "only in letter case"},
      {"a duplicate entry",
       [](const fs::path& scratch) {
         std::string zip = ZipBytes(scratch / "a.zip", Mod7({{"Files\\7\\res_mods\\a.txt", "first"},
                                                             {"Files\\7\\res_mods\\b.txt", "second"}}));
         Patch(zip, "res_mods\\b.txt", "res_mods\\a.txt");
         return zip;
       },
       "a duplicate entry"},
  };
}

// Every path below root that is one of the program's temporary names.
std::vector<std::string> TemporaryLeftovers(const fs::path& root) {
  std::vector<std::string> found;
  for (const auto& [rel, content] : Tree(root)) {
    std::string name = rel;
    if (!name.empty() && name.back() == '/') name.pop_back();
    name = name.substr(name.find_last_of('/') + 1);
    if (IsTemporaryFileName(name)) found.push_back(rel);
  }
  return found;
}

// Nothing in `after` that `before` did not hold with the same content.
std::vector<std::string> NewOrChanged(const std::map<std::string, std::string>& before,
                                      const std::map<std::string, std::string>& after,
                                      const std::vector<std::string>& allowed = {}) {
  std::vector<std::string> out;
  for (const auto& [rel, content] : after) {
    if (std::find(allowed.begin(), allowed.end(), rel) != allowed.end()) continue;
    auto it = before.find(rel);
    if (it == before.end() || it->second != content) out.push_back(rel);
  }
  return out;
}

enum class Caller { Install, Refresh, PreDownload };
const char* CallerName(Caller c) {
  return c == Caller::Install ? "install" : c == Caller::Refresh ? "refresh" : "pre-download";
}

const ModSpec kOld{.id = "7", .files = {{"res_mods\\0.9.20.0\\gui\\m7.swf", "old swf"}}};

class UpdateHost : public CatalogueHost {
 public:
  explicit UpdateHost(bool predownload) : predownload_(predownload) {}
  bool PredownloadModsOnStartup() override { return predownload_; }
  void ModUpdateFailed(const std::string& id) override { failed.push_back(id); }
  std::vector<std::string> failed;

 private:
  bool predownload_;
};

// Empties the data and game folders (as InstallEnv makes them) and the queues
// for the next case; the server and the connections stay.
void Reset(InstallEnv& env) {
  for (const fs::path& p : {env.data, env.game, env.zone / "sentinel"}) fs::remove_all(p);
  for (const char* sub : {"IMG", "Files", "ZIP", "INF_INFO", "INF_FILES", "INF_ACTIVE"}) {
    fs::create_directories(env.data / sub);
  }
  fs::create_directories(env.game / "mods");
  fs::create_directories(env.game / "res_mods");
  env.ctx.state.DownloadQueue.clear();
  env.ctx.state.CopyQueue.clear();
}

TEST(HostileArchive, RefusedThroughEveryCallerAndNothingOutsideTheRootsChanges) {
  const auto cases = HostileCases();
  InstallEnv env;  // one server for every case; the folders are made afresh for each
  for (const auto& c : cases) {
    const std::string bytes = c.archive(env.tmp.path());
    fs::remove(env.tmp / "a.zip");
    for (Caller caller : {Caller::Install, Caller::Refresh, Caller::PreDownload}) {
      SCOPED_TRACE(std::string(c.name) + " via " + CallerName(caller));
      Reset(env);
      const std::size_t logStart = env.ctx.log.Count();
      // The sentinel beside the data and game folders, where a path leaving them would land.
      WriteFileBytes(env.zone / "sentinel" / "keep.txt", "sentinel");
      WriteFileBytes(env.zone / "Settings.txt", "outside");
      const std::string line7v1 = "Seven,7,Tools,01.01.2026 10:00:00,Optional=NEIN";
      const std::string line7v2 = "Seven,7,Tools,02.02.2026 10:00:00,Optional=NEIN";
      if (caller != Caller::PreDownload) {
        env.PutLocally(kOld);  // the old version in the mirror and in the game
        for (const auto& [rel, content] : kOld.files) WriteFileBytes(env.GamePath(rel), content);
        ASSERT_TRUE(fs::copy_file(env.DataPath("INF_FILES/7.inf"), env.DataPath("INF_ACTIVE/7.inf")));
      }
      env.server.WriteFile("7.zip", bytes);

      const auto outsideBefore = Tree(env.tmp.path(), {env.data, env.game});
      const auto dataBefore = Tree(env.data);
      const auto gameBefore = Tree(env.game);

      std::string linePrefix;
      UpdateHost updateHost(caller == Caller::PreDownload);
      if (caller == Caller::Install) {
        env.ctx.state.DownloadQueue = {"7"};
        EXPECT_FALSE(DownloadAndInstallMods(env.ctx, env.host).ok());
        linePrefix = "ERROR: Extract 7.zip: ";
      } else {
        const std::string local = caller == Caller::Refresh ? line7v1 : line7v2;
        env.ctx.state.LocalModList = LineList({local});
        env.ctx.state.ServerModList = LineList({line7v2});
        WriteFileBytes(env.DataPath("Modlist_Local.txt"), Lines({local}));
        EXPECT_TRUE(ModUpdate(env.ctx, updateHost, ModResetSteps()).ok());
        EXPECT_EQ(updateHost.failed, std::vector<std::string>{"7"});
        linePrefix = "ERROR: Extract FileSeven: ";
      }

      const auto all = env.ctx.log.Lines();
      const std::vector<std::string> log(all.begin() + static_cast<long>(logStart), all.end());
      const bool logged = std::any_of(log.begin(), log.end(), [&](const std::string& l) {
        return l.rfind(linePrefix, 0) == 0 && l.find(c.reason) != std::string::npos;
      });
      EXPECT_TRUE(logged) << ::testing::PrintToString(log);
      EXPECT_EQ(Tree(env.tmp.path(), {env.data, env.game}), outsideBefore);
      EXPECT_EQ(TemporaryLeftovers(env.zone), std::vector<std::string>{});
      // Nothing of the new version anywhere; a refused refresh leaves the
      // version before it whole, with its line in the local list.
      const auto dataAfter = Tree(env.data);
      if (caller == Caller::Refresh) {
        auto withoutList = dataAfter;
        EXPECT_EQ(withoutList["Modlist_Local.txt"], Lines({line7v1}));
        withoutList.erase("Modlist_Local.txt");
        EXPECT_EQ(withoutList, dataBefore);
        EXPECT_EQ(Tree(env.game), gameBefore);
      } else {
        EXPECT_FALSE(fs::exists(env.DataPath("ZIP/7.zip")));
      }
      EXPECT_EQ(NewOrChanged(dataBefore, dataAfter, {"Modlist_Local.txt"}), std::vector<std::string>{});
      EXPECT_EQ(NewOrChanged(gameBefore, Tree(env.game)), std::vector<std::string>{});
      if (caller == Caller::Install) {
        auto withoutArchive = dataBefore;
        withoutArchive.erase("ZIP/7.zip");
        EXPECT_EQ(dataAfter, withoutArchive);
        EXPECT_EQ(Tree(env.game), gameBefore);
      }
    }
  }
}

// MAP.zip holds pictures only; the same rules, through the picture pre-download.
TEST(HostileArchive, PictureBundlesAreRefusedAndDeleted) {
  struct Case {
    const char* name;
    std::vector<RawEntry> entries;
    std::function<void(std::string&)> patch;
    const char* reason;
  };
  const RawEntry picture{"IMG\\7-0.jpg", "picture"};
  const Case cases[] = {
      {"a forged installed marker", {picture, {"INF_ACTIVE\\7.inf", "x"}}, {}, "\"INF_ACTIVE\\7.inf\": not below IMG\\"},
      {"a mod's package", {picture, {"Files\\7\\res_mods\\x", "x"}}, {}, "not below IMG\\"},
      {"a file named like the folder", {{"IMG", "x"}}, {}, "not below IMG\\"},
      {"a reserved name", {picture, {"IMG\\XVM\\PRN.png", "x"}}, {}, "reserves for a device"},
      {"letter case twins", {picture, {"IMG\\7-0.JPG", "x"}}, {}, "only in letter case"},
      {"expands more than 1000 times",
       {picture, {"IMG\\big.jpg", "x"}},
       [](std::string& zip) { DeclareSize(zip, "IMG\\big.jpg", 64u << 20); },
       "more than 1000 times its size"},
  };
  InstallEnv env;
  ASSERT_TRUE(ConnectSecondary(env.ctx, env.ctx.pictureConn, 2));
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Reset(env);
    const std::size_t logStart = env.ctx.log.Count();
    std::string bytes = ZipBytes(env.tmp / "map.zip", c.entries);
    if (c.patch) c.patch(bytes);
    env.server.WriteFile("MAP.zip", bytes);
    WriteFileBytes(env.zone / "sentinel" / "keep.txt", "sentinel");
    WriteFileBytes(env.DataPath("IMG/old.jpg"), "old picture");
    const auto outsideBefore = Tree(env.tmp.path(), {env.data});
    const auto dataBefore = Tree(env.data);
    PredownloadHost host;
    ASSERT_TRUE(PredownloadALLpictures(env.ctx, host, LineList()).ok());

    const auto all = env.ctx.log.Lines();
    const std::vector<std::string> log(all.begin() + static_cast<long>(logStart), all.end());
    const bool logged = std::any_of(log.begin(), log.end(), [&](const std::string& l) {
      return l.rfind(std::string(kLogMapFailed) + ": ", 0) == 0 && l.find(c.reason) != std::string::npos;
    });
    EXPECT_TRUE(logged) << ::testing::PrintToString(log);
    EXPECT_FALSE(fs::exists(env.DataPath("MAP.zip")));
    EXPECT_EQ(Tree(env.data), dataBefore);
    EXPECT_EQ(Tree(env.tmp.path(), {env.data}), outsideBefore);
  }
}

}  // namespace
}  // namespace pallax
