// Program entry: dark style, the application title, all windows in their
// order, the main window shown; its first show runs the start-up.
#include <QApplication>
#include <QMessageBox>
#include <curl/curl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>

#include "session/app_context.h"
#include "ui/app_icon.h"
#include "ui/main_window.h"
#include "ui/window_set.h"

namespace {

// The windows' top level: an event handler that throws (the operations report
// errors as values, so only the unforeseen gets here) shows an error box and
// the program goes on, instead of Qt ending the process.
class PallaxApplication : public QApplication {
 public:
  using QApplication::QApplication;

  bool notify(QObject* receiver, QEvent* event) override {
    QString what;
    try {
      return QApplication::notify(receiver, event);
    } catch (const std::exception& e) {
      what = QString::fromLocal8Bit(e.what());
    } catch (...) {
      what = QStringLiteral("unknown error");
    }
    QMessageBox::critical(activeWindow(), QStringLiteral("Pallax"),
                          QStringLiteral("An unexpected error stopped the last action: ") + what);
    return false;
  }
};

}  // namespace

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
#ifdef PALLAX_HAVE_WEBENGINE
  // The chat window's web view shares its drawing context with the windows.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
#endif
  PallaxApplication app(argc, argv);
  // The application's name. No display name: X11 platforms append that to
  // every window title, and the titles are the windows' own.
  QApplication::setApplicationName("Pallax");
  // Desktops match the windows to the installed desktop entry by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral(PALLAX_APP_ID));
  QApplication::setWindowIcon(pallax::ui::AppIcon());
  QApplication::setQuitOnLastWindowClosed(false);
  pallax::ui::ApplyDarkStyle();

  // "--profile FILE": a server profile other than the one found beside the
  // program (as pallax-cli takes it).
  std::filesystem::path profile;
  const QStringList args = QApplication::arguments();
  for (qsizetype i = 1; i < args.size(); ++i) {
    if (args[i] != QLatin1String("--profile")) continue;
    if (i + 1 >= args.size()) {
      std::fputs("usage: pallax [--profile FILE]\n", stderr);
      return 2;
    }
    profile = args[++i].toStdString();
  }

  int rc = 0;
  {
    pallax::AppContext ctx;
    pallax::ui::WindowSet windows(ctx);
    windows.profilePath = profile;
    windows.MainForm->show();
    rc = QApplication::exec();
    // Closing the main window stopped the transfers and told the workers to
    // end. The process never outlives its windows by more than a moment: a
    // worker still busy after that (a long local copy) is not waited for.
    ctx.RequestStop();
    if (!windows.catalogueHost.workers().WaitAllFor(std::chrono::seconds(2))) {
      std::fputs("pallax: a worker was still running when the program closed\n", stderr);
      std::fflush(nullptr);
      std::_Exit(rc);
    }
  }
  curl_global_cleanup();
  return rc;
}
