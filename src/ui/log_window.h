// TLogForm: the log window, a read-only list of lines without word wrap.
#pragma once

#include <QPlainTextEdit>
#include <QWidget>

#include "core/log.h"

namespace pallax::ui {

class TLogForm : public QWidget {
  Q_OBJECT
 public:
  explicit TLogForm(QWidget* parent = nullptr);

  // Shows the lines of log and follows it from now on. Changes made on other
  // threads arrive here in order through queued calls.
  void Attach(Log& log);

  QPlainTextEdit* memo() const { return memo_; }
  // Text of the widget's lines (for checks); reflects what has been delivered.
  QStringList Lines() const;

 private:
  void AppendLine(const QString& text);
  void ReplaceLastLine(const QString& text);

  QPlainTextEdit* memo_;
  int count_ = 0;
};

}  // namespace pallax::ui
