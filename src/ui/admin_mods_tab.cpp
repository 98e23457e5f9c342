#include "ui/admin_mods_tab.h"

#include <QVBoxLayout>

#include "ui/window_set.h"

namespace pallax::ui {

AdminModsTab::AdminModsTab(WindowSet& windows, QWidget* parent) : QWidget(parent), windows_(windows) {
  setObjectName("ModsManagementPage");
  Frame = new QGroupBox(kTitle, this);
  Frame->setObjectName("ModsManagementPageFrame");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Frame);
}

}  // namespace pallax::ui
