/*
 * Builds a plain top-level window, 400 by 300 at first, and emits closed() after handling a close
 * event.
 */
#include "ui/shell_windows.h"

#include <QCloseEvent>

namespace pallax::ui {

ShellWindow::ShellWindow(const QString& className, const QString& title, QWidget* parent)
    : QWidget(parent, Qt::Window) {
  setObjectName(className);
  setWindowTitle(title);
  resize(400, 300);
}

void ShellWindow::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  emit closed();
}

}  // namespace pallax::ui
