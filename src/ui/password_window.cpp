#include "ui/password_window.h"

#include <QCloseEvent>
#include <QHideEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

namespace pallax::ui {

TForm2::TForm2(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName("TForm2");
  setWindowTitle(kPasswordPromptTitle);
  auto* v = new QVBoxLayout(this);
  Label1 = new QLabel(kPasswordPromptLabel, this);
  Label1->setObjectName("Label1");
  QFont bold = Label1->font();
  bold.setBold(true);
  Label1->setFont(bold);
  Label1->installEventFilter(this);
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  Edit1->setEchoMode(QLineEdit::Password);
  CheckBox1 = new QCheckBox("show", this);
  CheckBox1->setObjectName("CheckBox1");
  Button1 = new QPushButton("X", this);
  Button1->setObjectName("Button1");
  Button1->setFixedWidth(32);
  auto* row = new QHBoxLayout();
  row->addWidget(Edit1, 1);
  row->addWidget(CheckBox1);
  row->addWidget(Button1);
  v->addWidget(Label1);
  v->addLayout(row);
  resize(360, 90);

  connect(CheckBox1, &QCheckBox::toggled, this,
          [this](bool on) { Edit1->setEchoMode(on ? QLineEdit::Normal : QLineEdit::Password); });
  connect(Edit1, &QLineEdit::textChanged, this, &TForm2::CheckEntry);
  connect(Button1, &QPushButton::clicked, this, [this] {
    cancelled_ = true;
    emit finished();
  });
}

PasswordOutcome TForm2::Ask(const PasswordRequest& request) {
  expected_ = request.expected;
  cancelled_ = false;
  accepted_ = false;
  labelClicks_ = 0;
  setWindowTitle(QString::fromStdString(request.title));
  Label1->setText(QString::fromStdString(request.label));
  Edit1->clear();
  Edit1->setEnabled(true);
  Edit1->setVisible(!request.entryHidden);
  CheckBox1->setChecked(false);
  if (request.minimiseMainWindow && main_) main_->showMinimized();

  if (auto* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  show();
  raise();
  activateWindow();

  QEventLoop loop;
  connect(this, &TForm2::finished, &loop, &QEventLoop::quit);
  waiting_ = true;
  CheckEntry();  // an empty expected text is accepted at once
  if (waiting_) loop.exec();
  waiting_ = false;
  // Only the right password accepts. The loop also ends when the program
  // quits (closing the main window ends every event loop): that is a cancel.
  if (!accepted_) cancelled_ = true;
  if (cancelled_) {
    // A given-up prompt shows the expected text in the disabled entry.
    Edit1->setText(QString::fromStdString(expected_));
    Edit1->setEnabled(false);
  }
  hide();
  return accepted_ ? PasswordOutcome::Accepted : PasswordOutcome::Cancelled;
}

void TForm2::CheckEntry() {
  if (!waiting_) return;
  if (Edit1->text().toStdString() == expected_) {
    waiting_ = false;
    accepted_ = true;
    emit finished();
  }
}

void TForm2::closeEvent(QCloseEvent* e) {
  if (waiting_) {
    cancelled_ = true;
    waiting_ = false;
    emit finished();
  }
  QWidget::closeEvent(e);
}

void TForm2::hideEvent(QHideEvent* e) {
  // Hidden by the program while waiting (the main window closed and hid
  // every window): a cancel. Minimising is not.
  if (waiting_ && !e->spontaneous()) {
    cancelled_ = true;
    waiting_ = false;
    emit finished();
  }
  QWidget::hideEvent(e);
}

bool TForm2::eventFilter(QObject* watched, QEvent* e) {
  if (watched == Label1 && e->type() == QEvent::MouseButtonPress) {
    if (++labelClicks_ >= 3) Edit1->setVisible(true);
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace pallax::ui
