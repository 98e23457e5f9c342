#include "ui/qt_front_end.h"

#include <QApplication>
#include <QMessageBox>

#include "ui/main_window.h"
#include "ui/ui_thread.h"
#include "ui/window_set.h"

namespace pallax::ui {

QtFrontEnd::QtFrontEnd(WindowSet& windows) : windows_(windows) { setObjectName("QtFrontEnd"); }

QWidget* QtFrontEnd::BoxParent() const {
  // A visible window that stays on top covers every box that does not belong
  // to it, whichever window has the focus: such a window owns the box. Else
  // the window the user works in (the admin window's messages over the admin
  // window), else the main window.
  QWidget* active = QApplication::activeWindow();
  if (active && active->isVisible() && (active->windowFlags() & Qt::WindowStaysOnTopHint)) return active;
  for (QWidget* w : {static_cast<QWidget*>(windows_.Form2), static_cast<QWidget*>(windows_.Form3),
                     static_cast<QWidget*>(windows_.Form12)}) {
    if (w && w->isVisible() && (w->windowFlags() & Qt::WindowStaysOnTopHint)) return w;
  }
  if (active && active->isVisible()) return active;
  return windows_.MainForm;
}

bool QtFrontEnd::Box(BoxKind kind, const QString& text) {
  // A program that is closing asks and shows nothing more: the answer is No.
  if (windows_.ctx.Stopping()) return false;
  return RunOnUiThread(this, [&]() -> bool {
    if (boxHandler_) return boxHandler_(kind, text);
    // Owned by the window that asked, so the box is above it.
    QWidget* parent = BoxParent();
    auto box = MakeMessageBox(kind, text, parent);
    const bool question = kind == BoxKind::Question || kind == BoxKind::QuestionDefaultNo;
    return box->exec() == QMessageBox::Yes || !question;
  });
}

std::unique_ptr<QMessageBox> QtFrontEnd::MakeMessageBox(BoxKind kind, const QString& text, QWidget* parent) {
  auto box = std::make_unique<QMessageBox>(parent);
  // Message texts come from language files and the server: never rich text.
  box->setTextFormat(Qt::PlainText);
  box->setText(text);
  switch (kind) {
    case BoxKind::Information:
      box->setIcon(QMessageBox::Information);
      box->setStandardButtons(QMessageBox::Ok);
      break;
    case BoxKind::Error:
      box->setIcon(QMessageBox::Critical);
      box->setStandardButtons(QMessageBox::Ok);
      break;
    case BoxKind::Question:
      box->setIcon(QMessageBox::Question);
      box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box->setDefaultButton(QMessageBox::Yes);
      break;
    case BoxKind::QuestionDefaultNo:
      box->setIcon(QMessageBox::Warning);
      box->setStandardButtons(QMessageBox::Yes | QMessageBox::No);
      box->setDefaultButton(QMessageBox::No);
      box->setEscapeButton(QMessageBox::No);
      break;
  }
  return box;
}

void QtFrontEnd::Inform(const std::string& text) { Box(BoxKind::Information, QString::fromStdString(text)); }
void QtFrontEnd::ShowError(const std::string& text) { Box(BoxKind::Error, QString::fromStdString(text)); }
bool QtFrontEnd::Confirm(const std::string& text) { return Box(BoxKind::Question, QString::fromStdString(text)); }
bool QtFrontEnd::ConfirmDefaultNo(const std::string& text) {
  return Box(BoxKind::QuestionDefaultNo, QString::fromStdString(text));
}

void QtFrontEnd::SetMainWindowEnabled(bool enabled) {
  RunOnUiThread(this, [&] { windows_.MainForm->setEnabled(enabled); });
}

void QtFrontEnd::ShowLogWindow() {
  RunOnUiThread(this, [&] { windows_.LogForm->show(); });
}

void QtFrontEnd::HideLogWindow() {
  RunOnUiThread(this, [&] { windows_.LogForm->hide(); });
}

void QtFrontEnd::CloseMainWindow() {
  RunOnUiThread(this, [&] { windows_.MainForm->close(); });
}

void QtFrontEnd::ShowSettingsOnFirstPage() {
  RunOnUiThread(this, [&] {
    windows_.MainForm->showNormal();
    windows_.Form3->ShowPage(TForm3::kSettingsPage);
  });
}

void QtFrontEnd::SetTransferMax(std::int64_t bytes) {
  RunOnUiThread(this, [&] { windows_.MainForm->ProgressBar1->setMaximum(static_cast<int>(bytes & 0x7fffffff)); });
}

void QtFrontEnd::SetTransferPosition(std::int64_t bytes) {
  // The bar takes the lower 32 bits of the running count.
  const int pos = static_cast<int>(static_cast<std::uint32_t>(bytes) & 0x7fffffff);
  PostToUiThread(this, [this, pos] { windows_.MainForm->ProgressBar1->setValue(pos); });
}

}  // namespace pallax::ui
