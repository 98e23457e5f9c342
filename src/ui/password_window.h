// TForm2: the password prompt. No OK button: it is accepted the moment the
// entry equals the expected text; "X" gives up. Waits by running a local
// event loop, so other windows stay responsive.
#pragma once

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QWidget>

#include "startup/password_prompt.h"

namespace pallax::ui {

class PasswordLabel;

class TForm2 : public QWidget, public PasswordPrompt {
  Q_OBJECT
 public:
  explicit TForm2(QWidget* parent = nullptr);

  PasswordOutcome Ask(const PasswordRequest& request) override;

  // The window that Ask minimises first, when asked to.
  void SetMainWindow(QWidget* main) { main_ = main; }

  QLabel* Label1;
  QLineEdit* Edit1;
  QCheckBox* CheckBox1;
  QPushButton* Button1;

 signals:
  void finished();

 protected:
  void closeEvent(QCloseEvent* e) override;
  void hideEvent(QHideEvent* e) override;
  bool eventFilter(QObject* watched, QEvent* e) override;

 private:
  void CheckEntry();

  QWidget* main_ = nullptr;
  std::string expected_;
  bool waiting_ = false;
  bool cancelled_ = false;
  bool accepted_ = false;
  int labelClicks_ = 0;
};

}  // namespace pallax::ui
