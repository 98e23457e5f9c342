#include "ui/shell_windows.h"

namespace pallax::ui {

ShellWindow::ShellWindow(const QString& className, const QString& title, QWidget* parent)
    : QWidget(parent, Qt::Window) {
  setObjectName(className);
  setWindowTitle(title);
  resize(400, 300);
}

}  // namespace pallax::ui
