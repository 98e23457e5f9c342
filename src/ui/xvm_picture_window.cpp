/*
 * Builds the picture pop-up once and reuses it for each pair of pictures. ShowPictures scales them
 * to the editor's screen, lets the layout settle the window's size and only then places the
 * window, because the placing depends on that size. Dragging starts in eventFilter, which watches
 * the upper picture.
 */
#include "ui/xvm_picture_window.h"

#include <QGridLayout>
#include <algorithm>
#include <QMouseEvent>
#include <QScreen>
#include <QWindow>

namespace pallax::ui {

namespace {

// Pictures larger than this are scaled down to fit; with two pictures each
// gets at most half of the screen's height, so the pop-up fits on the screen.
constexpr int kMaxPictureWidth = 640;
constexpr int kMaxPictureHeight = 480;

// Only shrinks, never enlarges: 1280 x 720 within 640 x 480 becomes 640 x 360, while 200 x 100
// stays as it is.
QPixmap Fitted(const QPixmap& picture, const QSize& limit) {
  if (picture.width() <= limit.width() && picture.height() <= limit.height()) return picture;
  return picture.scaled(limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

TForm8::TForm8(QWidget* editor) : QWidget(editor, Qt::Tool | Qt::FramelessWindowHint) {
  setObjectName("TForm8");
  // Closing only hides the pop-up, so ShowPictures can show the same object again.
  setAttribute(Qt::WA_DeleteOnClose, false);
  // Yellow with dark text, whatever the program's theme.
  QPalette p = palette();
  p.setColor(QPalette::Window, QColor(255, 236, 100));
  p.setColor(QPalette::WindowText, Qt::black);
  p.setColor(QPalette::Button, QColor(240, 210, 60));
  p.setColor(QPalette::ButtonText, Qt::black);
  setPalette(p);
  setAutoFillBackground(true);

  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setCursor(Qt::SizeAllCursor);
  Image1->installEventFilter(this);
  Image2 = new QLabel(this);
  Image2->setObjectName("Image2");
  Button1 = new QPushButton("X", this);
  Button1->setObjectName("Button1");
  Button1->setFixedSize(22, 22);
  Button1->setPalette(p);
  connect(Button1, &QPushButton::clicked, this, &QWidget::close);

  auto* grid = new QGridLayout(this);
  grid->setContentsMargins(4, 4, 4, 4);
  grid->setSpacing(4);
  grid->addWidget(Image1, 0, 0);
  grid->addWidget(Button1, 0, 1, Qt::AlignTop | Qt::AlignRight);
  grid->addWidget(Image2, 1, 0);
  grid->setSizeConstraint(QLayout::SetFixedSize);
}

void TForm8::ShowPictures(const QPixmap& picture1, const QPixmap& picture2, const QPoint& at) {
  const QScreen* screen = parentWidget() ? parentWidget()->screen() : this->screen();
  QSize limit(kMaxPictureWidth, kMaxPictureHeight);
  if (screen) {
    const QRect area = screen->availableGeometry();
    const int pictures = picture2.isNull() ? 1 : 2;
    // With two pictures and 760 pixels of available height each gets (760 - 40) / 2 = 360, below
    // the usual 480.
    limit = limit.boundedTo(QSize(area.width() / 2, (area.height() - 40) / pictures));
  }
  Image1->setPixmap(Fitted(picture1, limit));
  Image2->setPixmap(picture2.isNull() ? QPixmap() : Fitted(picture2, limit));
  Image2->setVisible(!picture2.isNull());
  // Must come before the placing, which reads width() and height(); they would still be those of
  // the previous pictures.
  adjustSize();
  QPoint place = at;
  if (screen) {
    const QRect area = screen->availableGeometry();
    // The left edge is applied last, so a pop-up wider than the screen keeps its left side
    // visible; the next line does the same for the top.
    place.setX(std::max(area.left(), std::min(place.x(), area.right() - width())));
    place.setY(std::max(area.top(), std::min(place.y(), area.bottom() - height())));
  }
  move(place);
  show();
  raise();
}

bool TForm8::eventFilter(QObject* watched, QEvent* e) {
  if (watched == Image1 && e->type() == QEvent::MouseButtonPress) {
    auto* me = static_cast<QMouseEvent*>(e);
    if (me->button() == Qt::LeftButton && windowHandle()) {
      // The window system carries out the move from here on, so the press is consumed.
      windowHandle()->startSystemMove();
      return true;
    }
  }
  return QWidget::eventFilter(watched, e);
}

}  // namespace pallax::ui
