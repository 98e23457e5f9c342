// The XVM settings editor's work against the loopback test server:
//
//   first opening   the fetch of xvmcat.txt and five full option files (20
//                   options each), the five category loaders recognising and
//                   applying the values in force in five .xc files, and the
//                   pictures of every recognised option fetched into the cache
//   second opening  the same without the fetch (the run has fetched already)
//   choice          one value written into a large .xc file
//   sed -i          the same line replaced by sed in a copy of that file
//
//   bench_xvm [lines of the large .xc file] [rounds]   (default 200000 lines, 5 rounds)
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench_util.h"
#include "catalogue/mirror.h"
#include "session/app_context.h"
#include "support/file_tree.h"
#include "support/ftp_fixture.h"
#include "support/temp_dir.h"
#include "support/xvm_fixture.h"
#include "xvm/xvm_editor.h"

namespace {

namespace fs = std::filesystem;
using pallax::bench::Clock;
using pallax::bench::Median;
using pallax::bench::Seconds;
using pallax::test::XvmRecordFields;

// Category c, option k controls the line "  \"c<c>o<k>\": <value>," of cat<c>.xc.
std::string Key(int c, int k) { return "  \"c" + std::to_string(c) + "o" + std::to_string(k) + "\":"; }

std::vector<XvmRecordFields> Records(int c) {
  std::vector<XvmRecordFields> records;
  for (int k = 1; k <= 20; ++k) {
    XvmRecordFields r{"Option " + std::to_string(k), "cat" + std::to_string(c) + ".xc", Key(c, k), {}};
    for (int v = 1; v <= 4; ++v) r.values.push_back({"Value " + std::to_string(v), Key(c, k) + " " + std::to_string(v) + ","});
    r.picture1 = "p" + std::to_string(c) + "_" + std::to_string(k) + ".png";
    records.push_back(r);
  }
  return records;
}

std::string ConfigText(int c) {
  std::vector<std::string> lines{"{"};
  for (int k = 1; k <= 20; ++k) lines.push_back(Key(c, k) + " 2,");
  lines.push_back("}");
  return pallax::test::Lines(lines);
}

}  // namespace

int main(int argc, char** argv) {
  const int bigLines = argc > 1 ? std::atoi(argv[1]) : 200000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 5;
  std::vector<double> first, second, choice, sed;
  for (int round = 0; round < rounds; ++round) {
    pallax::test::TempDir tmp("pallax-bench-xvm");
    pallax::test::FtpTestServer server(pallax::test::FtpTestServer::Options{});
    server.WriteFile("xvmcat.txt", pallax::test::Lines({"One", "Two", "Three", "Four", "Five"}));
    for (int c = 1; c <= 5; ++c) {
      server.WriteFile(pallax::XvmOptionFileName(c), pallax::test::XvmOptionFileBytes(Records(c)));
      for (int k = 1; k <= 20; ++k) {
        server.WriteFile("p" + std::to_string(c) + "_" + std::to_string(k) + ".png", pallax::test::TinyPng());
      }
    }
    const fs::path data = tmp / "data";
    const fs::path game = tmp / "game";
    (void)pallax::CreateMirrorFolders(data);
    const fs::path folder = pallax::test::XvmDefaultFolder(game);
    pallax::test::WriteFileBytes(folder / "carousel.xc", "{}\r\n");
    for (int c = 1; c <= 5; ++c) pallax::test::WriteFileBytes(folder / ("cat" + std::to_string(c) + ".xc"), ConfigText(c));

    pallax::AppContext ctx;
    ctx.state.DataDir = data;
    ctx.state.GameDir = game;
    ctx.state.ServerDir = server.params().directory;
    ctx.mainConn.SetParams(server.params());
    pallax::XvmHost host;
    pallax::XvmEditor editor;

    auto start = Clock::now();
    if (editor.Load(ctx, host, pallax::XvmLoadMode::Window) != pallax::XvmLoadEnd::Loaded) {
      std::fprintf(stderr, "the first opening failed\n");
      return 1;
    }
    first.push_back(Seconds(Clock::now() - start));
    start = Clock::now();
    (void)editor.Load(ctx, host, pallax::XvmLoadMode::Window);
    second.push_back(Seconds(Clock::now() - start));

    // A large file whose controlled line sits in its middle.
    std::vector<std::string> big{"{"};
    for (int i = 0; i < bigLines; ++i) {
      if (i == bigLines / 2) big.push_back(Key(1, 1) + " 2,");
      big.push_back("  \"filler" + std::to_string(i) + "\": \"some text of an ordinary length\",");
    }
    big.push_back("}");
    const std::string bigText = pallax::test::Lines(big);
    pallax::test::WriteFileBytes(folder / "cat1.xc", bigText);
    pallax::test::WriteFileBytes(tmp / "sed.xc", bigText);
    start = Clock::now();
    auto edit = editor.ApplyChoice(1, 1, 2);
    choice.push_back(Seconds(Clock::now() - start));
    if (!edit.ok() || !edit->written) {
      std::fprintf(stderr, "the choice was not written\n");
      return 1;
    }
    const double s = pallax::bench::RunTimed(
        {"sed", "-i", "s/^  \"c1o1\": 2,/  \"c1o1\": 3,/", (tmp / "sed.xc").string()});
    if (s < 0) return 1;
    sed.push_back(s);
  }
  std::printf("rounds: %d, large file: %d lines\n", rounds, bigLines);
  std::printf("first opening (fetch, 5 x 20 options, 100 pictures): median %.3f s\n", Median(first));
  std::printf("second opening (no fetch):                          median %.3f s\n", Median(second));
  std::printf("choice written into the large file:                 median %.3f s\n", Median(choice));
  std::printf("sed -i on the same file:                            median %.3f s\n", Median(sed));
  return 0;
}
