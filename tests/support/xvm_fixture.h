// XVM option files and an XVM configuration for tests, shared by the core,
// console and window tests so that all of them meet the same files.
//
//   XvmRecordLines(fields)            the 34 lines of one option record
//   PublishXvmCatalogue(server)     xvmcat.txt "Carousel", "Battle"; two option
//                                   files and three pictures (below)
//   InstallXvmConfig(gameDir)       res_mods\configs\xvm\default\carousel.xc and
//                                   battle.xc as the catalogue expects them, and a
//                                   second config set "other"
//
// Category 1 "Carousel":
//   1 "Carousel rows"    carousel.xc  "    \"rows\":"     One / Two / Three row(s),
//                        pictures rows1.png and rows2.png; in force: Two
//   2 "Carousel enabled" carousel.xc  "    \"enabled\":"  On / Off; second line
//                        "    \"zoom\":" 1.0 (On) or 0.8 (Off); in force: On
//   3 "Vehicle names"    battle.xc    "  \"names\":"      labels with a gap: value 1
//                        "Short", value 2 empty, value 3 "Long"; in force: Short
// Category 2 "Battle":
//   1 "Clock"            battle.xc    "  \"clock\":"      24h / 12h, picture
//                        clock.png; in force: none (the line matches no value)
#pragma once

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "support/file_tree.h"
#include "support/ftp_fixture.h"
#include "support/temp_dir.h"

namespace pallax::test {

struct XvmRecordFields {
  std::string name;
  std::string file;
  std::string search;
  // (label, replacement line) of values 1, 2, ...; an empty label is a gap.
  std::vector<std::pair<std::string, std::string>> values;
  std::string picture1, picture2;
  std::string secondSearch = "RESERVE 4", second1 = "RESERVE 5", second2 = "RESERVE 6";
};

inline std::vector<std::string> XvmRecordLines(const XvmRecordFields& fields) {
  std::vector<std::string> lines(34);
  lines[0] = fields.name;
  lines[1] = "Radiogroup";
  lines[2] = fields.file;
  lines[3] = fields.search;
  for (std::size_t v = 1; v <= fields.values.size() && v <= 10; ++v) {
    lines[2 + 2 * v] = fields.values[v - 1].first;
    lines[3 + 2 * v] = fields.values[v - 1].second;
  }
  lines[24] = "default";
  lines[25] = fields.picture1;
  lines[26] = fields.picture2;
  lines[27] = fields.secondSearch;
  lines[28] = fields.second1;
  lines[29] = fields.second2;
  for (int r = 0; r < 4; ++r) lines[30 + static_cast<std::size_t>(r)] = "RESERVE " + std::to_string(7 + r);
  return lines;
}

// The bytes of an option file holding the records in order.
inline std::string XvmOptionFileBytes(const std::vector<XvmRecordFields>& records) {
  std::vector<std::string> lines;
  for (const auto& r : records) {
    const auto rec = XvmRecordLines(r);
    lines.insert(lines.end(), rec.begin(), rec.end());
  }
  return Lines(lines);
}

// A 1 x 1 PNG picture.
inline std::string TinyPng() {
  static const unsigned char bytes[] = {
      0x89, 0x50, 0x4E, 0x47, 0x0D, 0x0A, 0x1A, 0x0A, 0x00, 0x00, 0x00, 0x0D, 0x49, 0x48, 0x44, 0x52, 0x00, 0x00,
      0x00, 0x01, 0x00, 0x00, 0x00, 0x01, 0x08, 0x02, 0x00, 0x00, 0x00, 0x90, 0x77, 0x53, 0xDE, 0x00, 0x00, 0x00,
      0x0C, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9C, 0x63, 0xF8, 0xCF, 0xC0, 0x00, 0x00, 0x03, 0x01, 0x01, 0x00, 0xC9,
      0xFE, 0x92, 0xEF, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4E, 0x44, 0xAE, 0x42, 0x60, 0x82};
  return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}

inline std::vector<XvmRecordFields> XvmCarouselRecords() {
  return {
      {"Carousel rows", "carousel.xc", "    \"rows\":",
       {{"One row", "    \"rows\": 1,"}, {"Two rows", "    \"rows\": 2,"}, {"Three rows", "    \"rows\": 3,"}},
       "rows1.png", "rows2.png"},
      {"Carousel enabled", "carousel.xc", "    \"enabled\":",
       {{"On", "    \"enabled\": true,"}, {"Off", "    \"enabled\": false,"}}, "", "", "    \"zoom\":",
       "    \"zoom\": 1.0,", "    \"zoom\": 0.8,"},
      {"Vehicle names", "battle.xc", "  \"names\":",
       {{"Short", "  \"names\": \"short\","}, {"", "  \"names\": \"medium\","}, {"Long", "  \"names\": \"long\","}}},
  };
}

inline std::vector<XvmRecordFields> XvmBattleRecords() {
  return {{"Clock", "battle.xc", "  \"clock\":", {{"24h", "  \"clock\": \"H:i\","}, {"12h", "  \"clock\": \"h:i A\","}},
           "clock.png"}};
}

inline void PublishXvmCatalogue(const FtpTestServer& server) {
  server.WriteFile("xvmcat.txt", Lines({"Carousel", "Battle"}));
  server.WriteFile("xvmsettings.txt", XvmOptionFileBytes(XvmCarouselRecords()));
  server.WriteFile("xvmsettings2.txt", XvmOptionFileBytes(XvmBattleRecords()));
  for (const char* picture : {"rows1.png", "rows2.png", "clock.png"}) server.WriteFile(picture, TinyPng());
}

inline std::string XvmCarouselText(const std::string& rows, const std::string& enabled, const std::string& zoom) {
  return Lines({"{", "  \"carousel\": {", "    \"enabled\": " + enabled + ",", "    \"rows\": " + rows + ",",
                "    \"zoom\": " + zoom + ",", "  }", "}"});
}

inline std::string XvmBattleText(const std::string& names, const std::string& clock) {
  return Lines({"{", "  \"names\": \"" + names + "\",", "  \"clock\": \"" + clock + "\",", "}"});
}

inline std::filesystem::path XvmDefaultFolder(const std::filesystem::path& gameDir) {
  return gameDir / "res_mods" / "configs" / "xvm" / "default";
}

inline void InstallXvmConfig(const std::filesystem::path& gameDir) {
  const auto folder = XvmDefaultFolder(gameDir);
  WriteFileBytes(folder / "carousel.xc", XvmCarouselText("2", "true", "0.8"));
  WriteFileBytes(folder / "battle.xc", XvmBattleText("short", "HH"));
  WriteFileBytes(gameDir / "res_mods" / "configs" / "xvm" / "other" / "other.xc", "other set\r\n");
}

}  // namespace pallax::test
