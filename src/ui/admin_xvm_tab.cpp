#include "ui/admin_xvm_tab.h"

#include <QVBoxLayout>

#include "ui/window_set.h"

namespace pallax::ui {

AdminXvmTab::AdminXvmTab(WindowSet& windows, QWidget* parent) : QWidget(parent), windows_(windows) {
  setObjectName("XvmOptionsPage");
  Frame = new QGroupBox(kTitle, this);
  Frame->setObjectName("XvmOptionsPageFrame");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Frame);
}

}  // namespace pallax::ui
