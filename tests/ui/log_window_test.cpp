// The log window follows the log: lines from worker threads arrive in order,
// appending to the last line replaces it, the extended log stays out unless on.
#include <QAction>
#include <QStatusBar>
#include <QTest>

#include <stdexcept>
#include <thread>

#include "core/paths.h"
#include "session/app_context.h"
#include "support/temp_dir.h"
#include "ui/main_window.h"
#include "ui/window_set.h"

using namespace pallax;

class LogWindowTest : public QObject {
  Q_OBJECT
 private slots:
  // A worker whose work throws (the operations report errors as values, so
  // only the unforeseen does) ends with a log line, the log window shown and
  // the main window usable, instead of ending the program.
  void aWorkerThatThrowsIsReportedInTheLog() {
    AppContext ctx;
    ui::WindowSet windows(ctx);
    windows.LogForm->hide();
    windows.MainForm->setEnabled(false);
    windows.catalogueHost.StartWorker("ModUpdate", [] { throw std::runtime_error("out of range"); });
    windows.catalogueHost.workers().WaitAll();
    QVERIFY(ctx.log.Contains("ERROR: ModUpdate stopped by an unexpected error: out of range"));
    QVERIFY(windows.LogForm->isVisible());
    QVERIFY(windows.MainForm->isEnabled());
  }

  void linesFromWorkersArriveInLogOrder() {
    AppContext ctx;
    ui::WindowSet windows(ctx);
    ctx.log.AddLogLine("first");
    std::thread a([&] {
      for (int i = 0; i < 400; ++i) ctx.log.AddLogLine("a" + std::to_string(i));
    });
    std::thread b([&] {
      for (int i = 0; i < 400; ++i) ctx.log.AddLogLine("b" + std::to_string(i));
    });
    a.join();
    b.join();
    QTRY_COMPARE(windows.LogForm->Lines().size(), qsizetype{801});
    QStringList expected;
    for (const auto& l : ctx.log.Lines()) expected << QString::fromStdString(l);
    QCOMPARE(windows.LogForm->Lines(), expected);
    // Each thread's lines keep their own order.
    int lastA = -1, lastB = -1;
    for (const auto& l : expected.mid(1)) {
      int& last = l.startsWith('a') ? lastA : lastB;
      const int n = l.mid(1).toInt();
      QCOMPARE(n, last + 1);
      last = n;
    }
  }

  void appendingToTheLastLineAndTheExtendedLog() {
    AppContext ctx;
    ui::WindowSet windows(ctx);
    ctx.log.AddLogLine("Setting File doesnt exist. Create default...");
    ctx.log.AppendToLastLogLine("OK!");
    ctx.log.AddLogLine("");
    ctx.log.AppendToLastLogLine("FINISH");  // after a separator: the suffix alone
    ctx.SetExtendedLog(false);
    ctx.log.AddExtendedLogLine("hidden");
    ctx.log.AddExtendedLogLine("");
    ctx.SetExtendedLog(true);
    ctx.log.AddExtendedLogLine("INFO: WOT Path doesnt exists");
    const QStringList expected{"Setting File doesnt exist. Create default...OK!", "FINISH",
                               "INFO: WOT Path doesnt exists"};
    QTRY_COMPARE(windows.LogForm->Lines(), expected);
    QCOMPARE(QString::fromStdString(ctx.log.LastLogLine()), expected.last());
  }

  // The menu bar is hidden, so a closed log window is reopened from the
  // main window's status bar: its context menu holds "Pallax Log Window".
  void aClosedLogWindowIsReopenedFromTheStatusBar() {
    AppContext ctx;
    ui::WindowSet windows(ctx);
    windows.MainForm->show();
    windows.LogForm->show();
    windows.LogForm->close();
    QVERIFY(!windows.LogForm->isVisible());
    QCOMPARE(windows.MainForm->StatusBar1->contextMenuPolicy(), Qt::ActionsContextMenu);
    QAction* entry = nullptr;
    for (QAction* a : windows.MainForm->StatusBar1->actions()) {
      if (a->text() == "Pallax Log Window") entry = a;
    }
    QVERIFY(entry);
    QVERIFY(entry->isEnabled() && entry->isVisible());
    entry->trigger();
    QTRY_VERIFY(windows.LogForm->isVisible());
  }

  void pythonLogMissingNamesThePathWithoutABlank() {
    test::TempDir game;
    AppContext ctx;
    ctx.state.GameDir = game.path();
    ui::WindowSet windows(ctx);
    QStringList boxes;
    windows.frontEnd.SetBoxHandler([&](ui::QtFrontEnd::BoxKind, const QString& text) {
      boxes << text;
      return true;
    });
    windows.MainForm->Python1->trigger();
    QCOMPARE(boxes, QStringList{"not found!" + QString::fromStdString(PathText(game.path() / "python.log"))});
  }
};

QTEST_MAIN(LogWindowTest)
#include "log_window_test.moc"
