// The program's windows from start to "Database is up to date", offscreen:
// the same window set as the program, the start-up of the main window's first
// show, the database update on its worker. Run by bench/catalogue_bench.py
// under /usr/bin/time -v for the whole-process time and peak memory.
//
//   bench_window_sync --profile FILE [--timeout SECONDS]
//
// The data folder is the one the profile names (XDG_DATA_HOME decides where).
// A 10 ms timer on the user-interface thread records how late each of its
// ticks came; the program prints the time to the up-to-date label and the
// longest lateness, then closes its windows. Exit 1 when the label did not
// read "Database is up to date ..." before the timeout.
#include <curl/curl.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "core/shared_state.h"
#include "session/app_context.h"
#include "ui/main_window.h"
#include "ui/window_set.h"

int main(int argc, char** argv) {
  // From the start of main: the windows' creation counts too.
  QElapsedTimer clock;
  clock.start();
  qputenv("QT_QPA_PLATFORM", "offscreen");
  std::filesystem::path profile;
  int timeoutSeconds = 120;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--profile") {
      profile = argv[i + 1];
    } else if (a == "--timeout") {
      timeoutSeconds = std::atoi(argv[i + 1]);
    } else {
      std::fprintf(stderr, "usage: bench_window_sync --profile FILE [--timeout SECONDS]\n");
      return 2;
    }
  }
  curl_global_init(CURL_GLOBAL_DEFAULT);
  int qtArgc = 1;
  QApplication app(qtArgc, argv);
  QApplication::setQuitOnLastWindowClosed(false);
  pallax::ui::ApplyDarkStyle();

  int rc = 1;
  {
    pallax::AppContext ctx;
    pallax::ui::WindowSet windows(ctx);
    windows.profilePath = profile;

    const QString upToDate = QString::fromUtf8(pallax::kBuiltinUpToDateText);
    constexpr qint64 kInterval = 10;
    qint64 expected = clock.elapsed() + kInterval, latest = 0, worstAt = 0;
    QTimer tick;
    tick.setTimerType(Qt::PreciseTimer);
    tick.setInterval(static_cast<int>(kInterval));
    QObject::connect(&tick, &QTimer::timeout, [&] {
      const qint64 now = clock.elapsed();
      if (now - expected > latest) {
        latest = now - expected;
        worstAt = now;
      }
      expected = now + kInterval;
      if (windows.MainForm->Label7->text() == upToDate) {
        std::printf("up to date after %.3f s; longest lateness of a 10 ms timer %lld ms (at %.3f s)\n",
                    static_cast<double>(now) / 1000.0, static_cast<long long>(latest),
                    static_cast<double>(worstAt) / 1000.0);
        rc = 0;
        QApplication::quit();
      } else if (now > timeoutSeconds * 1000LL) {
        std::fprintf(stderr, "the label still reads \"%s\" after %d s\n", windows.MainForm->Label7->text().toUtf8().constData(),
                     timeoutSeconds);
        QApplication::quit();
      }
    });
    tick.start();
    windows.MainForm->show();
    QApplication::exec();
    tick.stop();
    ctx.RequestStop();
    if (!windows.catalogueHost.workers().WaitAllFor(std::chrono::seconds(5))) {
      std::fputs("bench_window_sync: a worker was still running at the end\n", stderr);
      std::fflush(nullptr);
      std::_Exit(1);
    }
  }
  curl_global_cleanup();
  return rc;
}
