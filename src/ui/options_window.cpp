#include "ui/options_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QVBoxLayout>

#include "ui/ui_thread.h"

namespace pallax::ui {

TForm14::TForm14(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("TForm14");
  setWindowTitle("Options");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(8, 8, 8, 8);
  v->setSpacing(6);
  RadioGroup** fields[kOptionGroupCount] = {&RadioGroup1, &RadioGroup2, &RadioGroup3,
                                            &RadioGroup4, &RadioGroup5, &RadioGroup6};
  for (int g = 0; g < kOptionGroupCount; ++g) {
    auto* group = new RadioGroup(QString(), this);
    group->setObjectName(QString("RadioGroup%1").arg(g + 1));
    group->SetColumns(2);
    group->hide();
    v->addWidget(group);
    *fields[g] = group;
    groups_[g] = group;
  }
  // Both buttons sit at the same place; only one is visible.
  buttonRow_ = new QWidget(this);
  buttonRow_->setObjectName("ButtonRow");
  auto* row = new QHBoxLayout(buttonRow_);
  row->setContentsMargins(0, 0, 0, 0);
  Button1 = new QPushButton("OK", buttonRow_);
  Button1->setObjectName("Button1");
  Button2 = new QPushButton("OK", buttonRow_);
  Button2->setObjectName("Button2");
  row->addStretch(1);
  row->addWidget(Button1);
  row->addWidget(Button2);
  row->addStretch(1);
  v->addWidget(buttonRow_);
  v->addStretch(1);
  connect(Button1, &QPushButton::clicked, this, &TForm14::PressOk);
  connect(Button2, &QPushButton::clicked, this, &TForm14::PressOk);
  resize(520, 300);
}

std::optional<std::filesystem::path> TForm14::GameDirField() {
  if (!gameDirField_) return std::nullopt;
  return RunOnUiThread(this, [&] { return gameDirField_(); });
}

bool TForm14::ShowOptions(const OptionsDialogView& view, const std::function<bool(const OptionChoices&)>& onOk) {
  return RunOnUiThread(this, [&] { return ShowOnUiThread(view, onOk); });
}

bool TForm14::ShowOnUiThread(const OptionsDialogView& view, const std::function<bool(const OptionChoices&)>& onOk) {
  if (loop_) return false;  // already waiting for an answer
  for (int g = 0; g < kOptionGroupCount; ++g) {
    QStringList items;
    for (const auto& item : view.groups[g].items) items << QString::fromStdString(item);
    groups_[g]->SetItems(items);
    if (!items.isEmpty()) groups_[g]->setTitle(QString::fromStdString(view.groups[g].caption));
    groups_[g]->setVisible(!items.isEmpty());
  }
  if (view.preselected >= 0) RadioGroup1->SetItemIndex(view.preselected);
  const bool lineOptions = view.mode == OptionsDialogView::Mode::LineOptions;
  Button1->setVisible(lineOptions);
  Button2->setVisible(!lineOptions);

  show();
  layout()->activate();
  // Height: the top of Button1 plus 100.
  const int buttonTop = buttonRow_->geometry().top();
  resize(width(), buttonTop + 100);
  if (main_) main_->setEnabled(false);

  QEventLoop loop;
  onOk_ = &onOk;
  loop_ = &loop;
  accepted_ = false;
  loop.exec();
  loop_ = nullptr;
  onOk_ = nullptr;
  return accepted_;
}

void TForm14::PressOk() {
  if (!onOk_) return;
  OptionChoices choices;
  for (int g = 0; g < kOptionGroupCount; ++g) choices[g] = groups_[g]->ItemIndex();
  if ((*onOk_)(choices)) {
    accepted_ = true;
    close();
  }
}

void TForm14::Closed() {
  if (main_) main_->setEnabled(true);
  if (loop_) loop_->quit();
}

void TForm14::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  Closed();
}

void TForm14::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  if (!e->spontaneous()) Closed();
}

}  // namespace pallax::ui
