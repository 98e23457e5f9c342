#include "ui/admin_picture_zip_tab.h"

#include <QVBoxLayout>

#include "ui/window_set.h"

namespace pallax::ui {

AdminPictureZipTab::AdminPictureZipTab(WindowSet& windows, QWidget* parent) : QWidget(parent), windows_(windows) {
  setObjectName("PictureZipPage");
  Frame = new QGroupBox(kTitle, this);
  Frame->setObjectName("PictureZipPageFrame");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Frame);
}

}  // namespace pallax::ui
