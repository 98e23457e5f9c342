// TForm12 "Server Message": the server's start message, a picture above
// centred text; stays on top, centred on the screen, sized to its content.
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QWidget>

namespace pallax::ui {

class TForm12 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm12(QWidget* parent = nullptr);

  // Shows the message; an empty picture path shows text only.
  void ShowMessage(const QString& picturePath, const QStringList& lines);
  void HidePicture();

  QLabel* Image1;
  QLabel* Memo1;

 signals:
  void closed();

 protected:
  void closeEvent(QCloseEvent* e) override;
};

}  // namespace pallax::ui
