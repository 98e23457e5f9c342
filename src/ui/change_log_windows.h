// The two read-only change histories: TChangeLog "Change Log" (the program's
// own release history, borderless, dragged by its text) and TForm10 "Server
// Changes" (the server's ServerLog.log, centred line by line). Both live for
// the whole run; user-interface thread only.
#pragma once

#include <QPlainTextEdit>
#include <QPushButton>
#include <QTextEdit>
#include <QWidget>

namespace pallax::ui {

class TChangeLog : public QWidget {
  Q_OBJECT
 public:
  explicit TChangeLog(QWidget* parent = nullptr);

  QPlainTextEdit* Memo1;
  QPushButton* Button1;

 protected:
  bool eventFilter(QObject* watched, QEvent* e) override;
  void showEvent(QShowEvent* e) override;
};

class TForm10 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm10(QWidget* parent = nullptr);

  // The server change log, shown unchanged, each line centred.
  void SetChangeLog(const QStringList& lines);

  QTextEdit* Memo1;
  QPushButton* Button1;
};

}  // namespace pallax::ui
