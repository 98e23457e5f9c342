/*
 * Builds a window with a picture above text and fills it on each ShowMessage(). A picture that is
 * missing or does not load is hidden, so the text stands alone.
 */
#include "ui/start_message_window.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QPixmap>
#include <QScreen>
#include <QVBoxLayout>

namespace pallax::ui {

TForm12::TForm12(QWidget* parent) : QWidget(parent, Qt::Window | Qt::WindowStaysOnTopHint) {
  setObjectName("TForm12");
  setWindowTitle("Server Message");
  auto* v = new QVBoxLayout(this);
  v->setSizeConstraint(QLayout::SetFixedSize);
  Image1 = new QLabel(this);
  Image1->setObjectName("Image1");
  Image1->setAlignment(Qt::AlignCenter);
  Memo1 = new QLabel(this);
  Memo1->setObjectName("Memo1");
  Memo1->setAlignment(Qt::AlignCenter);
  Memo1->setTextInteractionFlags(Qt::TextSelectableByMouse);
  Memo1->setTextFormat(Qt::PlainText);
  v->addWidget(Image1, 0, Qt::AlignHCenter);
  v->addWidget(Memo1);
}

void TForm12::ShowMessage(const QString& picturePath, const QStringList& lines) {
  QPixmap picture;
  if (!picturePath.isEmpty()) picture.load(picturePath);
  if (!picture.isNull()) {
    // Only a picture that is too large is scaled, with its proportions kept: 1600 by 500 becomes
    // 800 by 250.
    const QSize limit(800, 500);
    if (picture.width() > limit.width() || picture.height() > limit.height())
      picture = picture.scaled(limit, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    Image1->setPixmap(picture);
    Image1->show();
  } else {
    Image1->clear();
    Image1->hide();
  }
  Memo1->setText(lines.join('\n'));
  // The size has to be settled before the move, because the centring below subtracts the middle of
  // the window's own rectangle.
  adjustSize();
  if (auto* screen = QGuiApplication::primaryScreen()) {
    move(screen->availableGeometry().center() - rect().center());
  }
  show();
  raise();
}

void TForm12::HidePicture() {
  Image1->clear();
  Image1->hide();
}

void TForm12::closeEvent(QCloseEvent* e) {
  QWidget::closeEvent(e);
  emit closed();
}

}  // namespace pallax::ui
