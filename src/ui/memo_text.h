// A multi-line text field as a list of lines and back (lines joined with LF,
// an empty field is no line at all).
#pragma once

#include <QPlainTextEdit>
#include <QStringList>

#include <string>
#include <vector>

#include "ui/qt_text.h"

namespace pallax::ui {

inline std::vector<std::string> MemoLines(const QPlainTextEdit* memo) {
  std::vector<std::string> lines;
  const QString text = memo->toPlainText();
  if (text.isEmpty()) return lines;
  for (const QString& line : text.split('\n')) lines.push_back(line.toStdString());
  return lines;
}

inline void SetMemoLines(QPlainTextEdit* memo, const std::vector<std::string>& lines) {
  QStringList list;
  for (const auto& l : lines) list << ToQt(l);
  memo->setPlainText(list.join('\n'));
}

}  // namespace pallax::ui
