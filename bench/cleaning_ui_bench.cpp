// The longest stall of the user-interface thread while the main window's
// "start cleaning" deletes a game folder of many files (offscreen).
//
//   bench_cleaning_ui [files] [rounds]   (default 50000 files, 3 rounds)
//
// A 1 ms timer on the user-interface thread records the longest gap between
// two of its ticks from the menu command until the cleaning's worker ended.
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "bench_util.h"
#include "catalogue/mirror.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/maintenance_host.h"
#include "ui/window_set.h"

namespace fs = std::filesystem;

// Each round builds a new game tree and window set, queues the menu command and runs a local event
// loop until the maintenance host signals the end. The tick timer shares that loop with whatever
// the cleaning does on this thread, so a handler that holds the thread shows up as one long gap.
// Figures from all rounds are reduced to medians at the end.
int main(int argc, char** argv) {
  qputenv("QT_QPA_PLATFORM", "offscreen");
  // Qt sees only the program name, not the benchmark's numbers; QApplication keeps a reference to
  // this variable, so it must outlive app.
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  const int files = argc > 1 ? std::atoi(argv[1]) : 50000;
  const int rounds = argc > 2 ? std::atoi(argv[2]) : 3;
  std::vector<double> stalls, totals;
  for (int r = 0; r < rounds; ++r) {
    pallax::test::TempDir tmp("pallax-bench-ui");
    const fs::path game = tmp / "game";
    for (int i = 0; i < files; ++i) {
      const fs::path folder = game / (i % 2 ? "mods" : "res_mods") / "1.0.0" / ("d" + std::to_string(i / 200));
      // Indexes 200 and 201 create d1 under res_mods and under mods; the other 198 files of the
      // block reuse them.
      if (i % 200 < 2) fs::create_directories(folder);
      pallax::test::WriteFileBytes(folder / ("f" + std::to_string(i)), "x");
    }
    pallax::AppContext ctx;
    ctx.state.DataDir = tmp / "data";
    ctx.state.GameDir = game;
    ctx.state.GameVersionDir = "1.0.0";
    (void)pallax::CreateMirrorFolders(ctx.state.DataDir);
    pallax::ui::WindowSet windows(ctx);
    // Answers every box with true, so no question waits for a user.
    windows.frontEnd.SetBoxHandler([](pallax::ui::QtFrontEnd::BoxKind, const QString&) { return true; });
    windows.MainForm->maintenanceHost().gameRunning = [] { return false; };

    QElapsedTimer clock, total;
    qint64 last = 0, longest = 0;
    QTimer tick;
    tick.setInterval(1);
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 now = clock.elapsed();
      longest = std::max(longest, now - last);
      last = now;
    });
    QEventLoop loop;
    QObject::connect(&windows.MainForm->maintenanceHost(), &pallax::ui::QtMaintenanceHost::cleaningEnded, &loop,
                     &QEventLoop::quit);
    clock.start();
    total.start();
    tick.start();
    // Runs only once loop.exec() is processing events, so a quit sent during the trigger still
    // ends the loop.
    QTimer::singleShot(0, [&] {
      for (QAction* a : windows.MainForm->PopupMenu4->actions())
        if (a->text() == "start cleaning") a->trigger();
    });
    loop.exec();
    tick.stop();
    stalls.push_back(static_cast<double>(longest));
    totals.push_back(static_cast<double>(total.elapsed()));
    // The total is already taken, so this wait isn't counted; it comes before the folder check and
    // before windows and ctx are destroyed.
    windows.catalogueHost.workers().WaitAll();
    if (fs::exists(game / "mods" / "1.0.0" / "d0")) {
      std::fprintf(stderr, "the cleaning did not delete the files\n");
      return 1;
    }
  }
  std::printf("cleaning %d files in the windows: %.0f ms (median of %d), longest user-interface stall %.0f ms "
              "(median; worst %.0f ms)\n",
              files, pallax::bench::Median(totals), rounds, pallax::bench::Median(stalls),
              *std::max_element(stalls.begin(), stalls.end()));
  return 0;
}
