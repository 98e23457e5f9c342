// Program entry: dark style, the application title, all windows in their
// order, the main window shown; its first show runs the start-up.
#include <QApplication>
#include <curl/curl.h>

#include "session/app_context.h"
#include "ui/app_icon.h"
#include "ui/main_window.h"
#include "ui/window_set.h"

int main(int argc, char** argv) {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  QApplication app(argc, argv);
  QApplication::setApplicationName("Pallax");
  QApplication::setApplicationDisplayName("Pallax 2");
  // Desktops match the windows to the installed desktop entry by this name.
  QGuiApplication::setDesktopFileName(QStringLiteral(PALLAX_APP_ID));
  QApplication::setWindowIcon(pallax::ui::AppIcon());
  QApplication::setQuitOnLastWindowClosed(false);
  pallax::ui::ApplyDarkStyle();

  int rc = 0;
  {
    pallax::AppContext ctx;
    pallax::ui::WindowSet windows(ctx);
    windows.MainForm->show();
    rc = QApplication::exec();
  }
  curl_global_cleanup();
  return rc;
}
