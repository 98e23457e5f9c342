#include "ui/radio_group.h"

#include <algorithm>

namespace pallax::ui {

RadioGroup::RadioGroup(const QString& title, QWidget* parent) : QGroupBox(title, parent) {
  group_ = new QButtonGroup(this);
  group_->setExclusive(true);
  grid_ = new QGridLayout(this);
  grid_->setContentsMargins(6, 4, 6, 4);
  grid_->setSpacing(2);
  connect(group_, &QButtonGroup::idClicked, this, [this](int id) {
    index_ = id;
    emit Clicked(id);
  });
}

void RadioGroup::SetItems(const QStringList& items) {
  // The old buttons leave the group at once: a deferred delete alone would
  // leave them drawn under the new ones until control returns to the event
  // loop that posted it. Deleted later, since one of them may be the sender
  // of the click being handled.
  for (auto* b : buttons_) {
    group_->removeButton(b);
    grid_->removeWidget(b);
    b->hide();
    b->setParent(nullptr);
    b->deleteLater();
  }
  buttons_.clear();
  items_ = items;
  index_ = -1;
  for (int i = 0; i < items.size(); ++i) {
    // Items are data (category names, translations): '&' is shown, not a shortcut.
    auto* b = new QRadioButton(QString(items[i]).replace('&', "&&"), this);
    b->setObjectName(QString("%1_item%2").arg(objectName()).arg(i));
    group_->addButton(b, i);
    buttons_.push_back(b);
  }
  Relayout();
  // Shown now rather than when the layout gets to it, so old and new never
  // mix on screen.
  for (auto* b : buttons_) b->show();
}

void RadioGroup::SetItemIndex(int index) {
  if (index < -1 || index >= Count()) return;
  if (index == index_) return;
  index_ = index;
  if (index >= 0) {
    buttons_[index]->setChecked(true);
  } else {
    group_->setExclusive(false);
    for (auto* b : buttons_) b->setChecked(false);
    group_->setExclusive(true);
  }
  emit Clicked(index);
}

void RadioGroup::SetColumns(int columns) {
  // No more columns than a group can show: a huge count would overflow the
  // row arithmetic of the layout.
  columns_ = std::clamp(columns, 1, kMaxColumns);
  Relayout();
}

QRadioButton* RadioGroup::Button(int index) const {
  return index >= 0 && index < buttons_.size() ? buttons_[index] : nullptr;
}

void RadioGroup::Relayout() {
  for (auto* b : buttons_) grid_->removeWidget(b);
  const int n = static_cast<int>(buttons_.size());
  const int rows = n / columns_ + (n % columns_ ? 1 : 0);
  // Column-major like the classic control: fill a column, then the next.
  for (int i = 0; i < n; ++i) grid_->addWidget(buttons_[i], rows ? i % rows : 0, rows ? i / rows : 0);
}

}  // namespace pallax::ui
