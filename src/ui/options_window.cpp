/*
 * Shows a mod's options and hands the chosen indexes to a handler when OK is pressed. ShowOptions
 * moves to the UI thread, fills the groups, stores the handler and disables the main window.
 * PressOk runs the handler, which may refuse, accept or refill the dialog for another round. Close
 * and hide events both end in Closed, which enables the main window and emits finished once per
 * opening.
 */
#include "ui/options_window.h"

#include <QCloseEvent>
#include <QHBoxLayout>
#include <QHideEvent>
#include <QVBoxLayout>
#include <QWindow>

#include "ui/ui_thread.h"

namespace pallax::ui {

TForm14::TForm14(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("TForm14");
  setWindowTitle("Options");
  auto* v = new QVBoxLayout(this);
  v->setContentsMargins(8, 8, 8, 8);
  v->setSpacing(6);
  ModLabel = new QLabel(this);
  ModLabel->setObjectName("ModLabel");
  QFont bold = ModLabel->font();
  bold.setBold(true);
  bold.setPointSizeF(bold.pointSizeF() * 1.15);
  ModLabel->setFont(bold);
  v->addWidget(ModLabel);
  // Lets the loop fill the public members and groups_ together: groups_[0] is RadioGroup1,
  // groups_[5] is RadioGroup6.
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
  // Takes up spare height below the buttons, so the row's top marks where the groups end;
  // ShowOnUiThread sizes the window from it.
  v->addStretch(1);
  connect(Button1, &QPushButton::clicked, this, &TForm14::PressOk);
  connect(Button2, &QPushButton::clicked, this, &TForm14::PressOk);
  resize(520, 300);
}

std::optional<std::filesystem::path> TForm14::GameDirField() {
  if (!gameDirField_) return std::nullopt;
  return RunOnUiThread(this, [&] { return gameDirField_(); });
}

void TForm14::ShowOptions(const OptionsDialogView& view, std::function<bool(const OptionChoices&)> onOk) {
  // Capturing by reference relies on RunOnUiThread returning only after the lambda has run.
  RunOnUiThread(this, [&] { ShowOnUiThread(view, std::move(onOk)); });
}

void TForm14::ShowOnUiThread(const OptionsDialogView& view, std::function<bool(const OptionChoices&)> onOk) {
  // Lets PressOk notice that its handler filled the dialog again.
  ++shownCount_;
  // An empty name with ID 42 shows as "Mod 42".
  const std::string name = view.modName.empty() ? "Mod " + view.modId : view.modName;
  ModLabel->setText(QString::fromStdString(name));
  for (int g = 0; g < kOptionGroupCount; ++g) {
    QStringList items;
    for (const auto& item : view.groups[g].items) items << QString::fromStdString(item);
    groups_[g]->SetItems(items);
    if (!items.isEmpty()) groups_[g]->setTitle(QString::fromStdString(view.groups[g].caption));
    groups_[g]->setVisible(!items.isEmpty());
  }
  // Set before the earlier choices so that those win in the first group.
  if (view.preselected >= 0) RadioGroup1->SetItemIndex(view.preselected);
  for (int g = 0; g < kOptionGroupCount; ++g) {
    // An earlier choice may not fit the current items: index 2 is restored among three items but
    // skipped among two.
    if (view.earlier[g] >= 0 && view.earlier[g] < groups_[g]->Count()) groups_[g]->SetItemIndex(view.earlier[g]);
  }
  const bool lineOptions = view.mode == OptionsDialogView::Mode::LineOptions;
  Button1->setVisible(lineOptions);
  Button2->setVisible(!lineOptions);
  onOk_ = std::move(onOk);
  accepted_ = false;
  open_ = true;

  // Kept above the main window by the window manager: the dialog belongs to it.
  if (main_) {
    (void)winId();
    (void)main_->winId();
    // The winId calls force the native windows into being; until then windowHandle() can be null
    // and no transient parent could be set.
    if (windowHandle() && main_->windowHandle()) windowHandle()->setTransientParent(main_->windowHandle());
  }
  // Showing or hiding groups leaves the old geometry in place until the layout runs, and the
  // height below is read from it.
  layout()->activate();
  // Height: the top of Button1 plus 100.
  resize(width(), buttonRow_->geometry().top() + 100);
  // Follows the resize because centring depends on the final size.
  PlaceOverMainWindow();
  show();
  raise();
  activateWindow();
  if (main_) main_->setEnabled(false);
}

void TForm14::PlaceOverMainWindow() {
  if (!main_) return;
  const QRect over = main_->frameGeometry();
  QRect mine = frameGeometry();
  mine.moveCenter(over.center());
  move(mine.topLeft());
}

void TForm14::PressOk() {
  // Closed drops the handler, so a press after that does nothing.
  if (!onOk_) return;
  OptionChoices choices;
  for (int g = 0; g < kOptionGroupCount; ++g) choices[g] = groups_[g]->ItemIndex();
  // The handler may fill the dialog again (and so replace itself): it runs
  // from a copy, and the dialog closes only when it was not filled again.
  const auto handler = onOk_;
  const unsigned shown = shownCount_;
  // If the handler calls ShowOptions, the count goes from, say, 1 to 2 and the dialog stays open
  // for the new options, even when the handler returns true. A false result also keeps it open.
  if (handler(choices) && shown == shownCount_) {
    // Must precede close(), which emits finished with this value.
    accepted_ = true;
    close();
  }
}

void TForm14::Closed() {
  // Closing a visible window brings a close event and then a hide event; the flag lets only the
  // first through.
  if (!open_) return;
  open_ = false;
  onOk_ = nullptr;
  // Enabled before the signal, so receivers of finished find the main window usable.
  if (main_) main_->setEnabled(true);
  emit finished(accepted_);
}

void TForm14::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  Closed();
}

void TForm14::hideEvent(QHideEvent* e) {
  QWidget::hideEvent(e);
  // Spontaneous hides come from the window system, such as minimising, and leave the dialog open;
  // a hide() by the program ends it.
  if (!e->spontaneous()) Closed();
}

}  // namespace pallax::ui
