#include "ui/admin_chat_log_tab.h"

#include <QVBoxLayout>

#include "ui/window_set.h"

namespace pallax::ui {

AdminChatLogTab::AdminChatLogTab(WindowSet& windows, QWidget* parent) : QWidget(parent), windows_(windows) {
  setObjectName("ChatLogPage");
  Frame = new QGroupBox(kTitle, this);
  Frame->setObjectName("ChatLogPageFrame");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Frame);
}

}  // namespace pallax::ui
