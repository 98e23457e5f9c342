#include "ui/admin_language_tab.h"

#include <QVBoxLayout>

#include "ui/window_set.h"

namespace pallax::ui {

AdminLanguageTab::AdminLanguageTab(WindowSet& windows, QWidget* parent) : QWidget(parent), windows_(windows) {
  setObjectName("LanguagePage");
  Frame = new QGroupBox(kTitle, this);
  Frame->setObjectName("LanguagePageFrame");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Frame);
}

}  // namespace pallax::ui
