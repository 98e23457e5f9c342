#include "ui/admin_message_tab.h"

#include <QVBoxLayout>

#include "ui/window_set.h"

namespace pallax::ui {

AdminMessageTab::AdminMessageTab(WindowSet& windows, QWidget* parent) : QWidget(parent), windows_(windows) {
  setObjectName("ServerMessagePage");
  Frame = new QGroupBox(kTitle, this);
  Frame->setObjectName("ServerMessagePageFrame");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Frame);
}

}  // namespace pallax::ui
