// TForm8: the picture pop-up of the XVM settings editor. A frameless tool
// window attached to the editor window (it stays above the editor, not above
// every window, and works where a window cannot place itself, as on Wayland):
// yellow background, picture 1 (Image1) on top, picture 2 (Image2) below it
// when there is one, and a small "X" (Button1) that closes it. Pressing the
// mouse on picture 1 lets the user drag the pop-up.
#pragma once

#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QWidget>

namespace pallax::ui {

class TForm8 : public QWidget {
  Q_OBJECT
 public:
  // editor: the window the pop-up belongs to (TForm6).
  explicit TForm8(QWidget* editor);

  QLabel* Image1;
  QLabel* Image2;
  QPushButton* Button1;

  // Shows the pictures (picture2 null: the lower one hidden), sized to them,
  // with its top left corner at `at` (kept on the screen where it can be).
  void ShowPictures(const QPixmap& picture1, const QPixmap& picture2, const QPoint& at);

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
};

}  // namespace pallax::ui
