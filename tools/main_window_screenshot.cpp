// Renders the main window against a running server into a PNG (for the
// documentation): start-up, database update, the language the settings
// choose (when not English), first category, first mod.
//
//   QT_QPA_PLATFORM=offscreen main_window_screenshot OUT.png [ROW]
#include <QApplication>
#include <QComboBox>
#include <QElapsedTimer>
#include <QListWidget>
#include <QPixmap>
#include <QThread>
#include <cstdio>

#include "session/app_context.h"
#include "ui/catalogue_view.h"
#include "ui/language_host.h"
#include "ui/main_window.h"
#include "ui/window_set.h"

namespace {
template <class Pred>
bool WaitFor(Pred pred, int ms) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > ms) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    QThread::msleep(5);
  }
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  if (argc < 2) {
    std::fprintf(stderr, "usage: %s OUT.png [ROW]\n", argv[0]);
    return 2;
  }
  pallax::ui::ApplyDarkStyle();
  pallax::AppContext ctx;
  pallax::ui::WindowSet windows(ctx);
  windows.frontEnd.SetBoxHandler([](auto, const QString& text) {
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
    return false;
  });
  auto& form = *windows.MainForm;
  bool languageApplied = false;
  QObject::connect(&windows.languageHost(), &pallax::ui::QtLanguageHost::languageApplied,
                   [&](const QString&, bool) { languageApplied = true; });
  form.show();
  windows.Form12->hide();
  // "Start Game" is enabled at the end of the database update.
  if (!WaitFor([&] { return form.startupOutcome().has_value() && form.Button1->isEnabled(); }, 60000)) {
    std::fprintf(stderr, "the database update did not finish\n");
    return 1;
  }
  const QComboBox* language = windows.Form3->Language->ComboBox1;
  if (language->currentIndex() >= 0 && language->currentText() != "English" &&
      !WaitFor([&] { return languageApplied; }, 30000)) {
    std::fprintf(stderr, "the language was not applied\n");
    return 1;
  }
  windows.Form12->close();
  form.RadioGroup1->SetItemIndex(0);
  WaitFor([&] { return form.CheckListBox1->count() > 0 && !windows.catalogueView->DetailsLoading(); }, 20000);
  const int row = argc > 2 ? std::atoi(argv[2]) : 0;
  form.CheckListBox1->setCurrentRow(row);
  windows.catalogueView->ShowDetails();
  WaitFor([&] { return !windows.catalogueView->DetailsLoading(); }, 20000);
  // Pictures fetched on this first showing appear on the next one.
  windows.catalogueView->ShowDetails();
  WaitFor([&] { return !windows.catalogueView->DetailsLoading(); }, 20000);
  for (int i = 0; i < 20; ++i) QCoreApplication::processEvents();
  const bool ok = form.grab().save(QString::fromLocal8Bit(argv[1]));
  std::fprintf(stderr, "%s %s\n", ok ? "wrote" : "could not write", argv[1]);
  return ok ? 0 : 1;
}
