#include "ui/window_placement.h"

#include <QScreen>
#include <QWidget>
#include <algorithm>

namespace pallax::ui {

void CentreOverParent(QWidget& window) {
  QWidget* parent = window.parentWidget();
  if (!parent || !parent->isVisible()) return;
  QRect frame = window.frameGeometry();
  frame.moveCenter(parent->frameGeometry().center());
  if (const QScreen* screen = parent->screen()) {
    const QRect available = screen->availableGeometry();
    frame.moveLeft(
        std::clamp(frame.left(), available.left(), std::max(available.left(), available.right() - frame.width())));
    frame.moveTop(
        std::clamp(frame.top(), available.top(), std::max(available.top(), available.bottom() - frame.height())));
  }
  window.move(frame.topLeft());
}

}  // namespace pallax::ui
