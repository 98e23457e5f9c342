// TForm11 "Donation with BTC Mining": the instructions MI, the nickname
// Edit1, the status Label3 that blinks while getdonation downloads, and the
// buttons INSTALL MINER / Run the Miner / Uninstall MINER
// (community/mining_donation.h). User-interface thread; the download runs on
// the worker getdonation and hands back to this window when it ends.
#pragma once

#include <QLabel>
#include <filesystem>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <QWidget>

#include "core/result.h"

namespace pallax::ui {

class WindowSet;

class TForm11 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm11(WindowSet& windows, QWidget* parent = nullptr);

  // The built-in instructions (a language file replaces them).
  static QString BuiltInInstructions();

  QPlainTextEdit* MI;
  QLabel* Label1;
  QLineEdit* Edit1;
  QLabel* Label3;
  QPushButton* Button1;
  QPushButton* Button2;
  QPushButton* Button3;
  QTimer* Timer1;

 signals:
  // INSTALL MINER has ended; ok when the installer was started.
  void installFinished(bool ok);

 private:
  void PressInstall();
  void FinishInstall(const Status& downloaded);
  void SetLabel3Colour(const QColor& colour);
  std::filesystem::path GameDir() const;

  WindowSet& windows_;
  bool label3Red_ = false;
};

}  // namespace pallax::ui
