#include "ui/change_log_windows.h"

#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>
#include <QWindow>

#include "community/release_history.h"
#include "ui/qt_text.h"

namespace pallax::ui {

TChangeLog::TChangeLog(QWidget* parent) : QWidget(parent, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName("TChangeLog");
  setWindowTitle("Change Log");
  setFixedSize(637, 500);

  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setPlainText(ToQt(ProgramReleaseHistory()).join('\n'));
  // No title bar: pressing the mouse on the text drags the window.
  Memo1->viewport()->installEventFilter(this);

  Button1 = new QPushButton("Close", this);
  Button1->setObjectName("Button1");
  connect(Button1, &QPushButton::clicked, this, &QWidget::close);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo1, 1);
  layout->addWidget(Button1);
}

bool TChangeLog::eventFilter(QObject* watched, QEvent* e) {
  if (watched == Memo1->viewport() && e->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(e);
    if (me->button() == Qt::LeftButton && windowHandle()) windowHandle()->startSystemMove();
  }
  return QWidget::eventFilter(watched, e);
}

void TChangeLog::showEvent(QShowEvent* e) {
  // Centred on the screen each time it is shown.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  QWidget::showEvent(e);
}

TForm10::TForm10(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("TForm10");
  setWindowTitle("Server Changes");
  resize(520, 384);

  Memo1 = new QTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setReadOnly(true);
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setAcceptRichText(false);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  // Text selectable but no caret.
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse);
  SetChangeLog({"", "Not available..."});

  Button1 = new QPushButton("close", this);
  Button1->setObjectName("Button1");
  connect(Button1, &QPushButton::clicked, this, &QWidget::close);

  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Memo1, 1);
  layout->addWidget(Button1);
}

void TForm10::SetChangeLog(const QStringList& lines) {
  Memo1->setPlainText(lines.join('\n'));
  QTextCursor cursor(Memo1->document());
  cursor.select(QTextCursor::Document);
  QTextBlockFormat centred;
  centred.setAlignment(Qt::AlignHCenter);
  cursor.mergeBlockFormat(centred);
  Memo1->moveCursor(QTextCursor::Start);
}

}  // namespace pallax::ui
