/*
 * Mirrors a log into a read-only text box. Attach first replays the stored lines, then its
 * listener turns each later change into an append or a rewrite of the last line. Both paths rely
 * on count_, because an empty text document still holds one empty block.
 */
#include "ui/log_window.h"

#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QVBoxLayout>

#include "ui/ui_thread.h"

namespace pallax::ui {

TLogForm::TLogForm(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("TLogForm");
  setWindowTitle("Log");
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  memo_ = new QPlainTextEdit(this);
  memo_->setObjectName("Memo1");
  memo_->setReadOnly(true);
  memo_->setLineWrapMode(QPlainTextEdit::NoWrap);
  memo_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  memo_->setFont(QFont("Monospace", 9));
  layout->addWidget(memo_);
  resize(394, 297);
}

void TLogForm::Attach(Log& log) {
  memo_->clear();
  count_ = 0;
  for (const auto& line : log.Lines()) AppendLine(QString::fromStdString(line));
  log.SetListener([this](Log::Change change, std::size_t, const std::string& text) {
    // Copied here because the posted work may run after the listener's text reference has ended.
    QString qtext = QString::fromStdString(text);
    PostToUiThread(this, [this, change, qtext] {
      if (change == Log::Change::Appended)
        AppendLine(qtext);
      else
        ReplaceLastLine(qtext);
    });
  });
}

void TLogForm::AppendLine(const QString& text) {
  // appendPlainText adds one block without re-laying out the document.
  memo_->appendPlainText(text);
  ++count_;
  memo_->verticalScrollBar()->setValue(memo_->verticalScrollBar()->maximum());
}

void TLogForm::ReplaceLastLine(const QString& text) {
  // With no line shown there is nothing to replace, so the text becomes line one.
  if (count_ == 0) {
    AppendLine(text);
    return;
  }
  QTextCursor cursor(memo_->document()->lastBlock());
  cursor.movePosition(QTextCursor::StartOfBlock);
  cursor.movePosition(QTextCursor::EndOfBlock, QTextCursor::KeepAnchor);
  // Inserting over the selection replaces it within the same block, so count_ stays unchanged.
  cursor.insertText(text);
}

QStringList TLogForm::Lines() const {
  QStringList out;
  const auto* doc = memo_->document();
  int n = 0;
  // With count_ 0 the empty block is skipped and the list is empty.
  for (QTextBlock b = doc->begin(); b.isValid() && n < count_; b = b.next(), ++n) out << b.text();
  return out;
}

}  // namespace pallax::ui
