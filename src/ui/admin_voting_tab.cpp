#include "ui/admin_voting_tab.h"

#include <QVBoxLayout>

#include "ui/window_set.h"

namespace pallax::ui {

AdminVotingTab::AdminVotingTab(WindowSet& windows, QWidget* parent) : QWidget(parent), windows_(windows) {
  setObjectName("VotingPage");
  Frame = new QGroupBox(kTitle, this);
  Frame->setObjectName("VotingPageFrame");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Frame);
}

}  // namespace pallax::ui
