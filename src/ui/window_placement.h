// Placing a window that belongs to another one. User-interface thread.
#pragma once

class QWidget;

namespace pallax::ui {

// Moves a window so that it is centred over its parent window, kept inside
// the parent's screen; a window without a visible parent stays where it is.
void CentreOverParent(QWidget& window);

}  // namespace pallax::ui
