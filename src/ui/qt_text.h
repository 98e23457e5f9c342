// Text from the operations (UTF-8 std::string, line lists) as Qt text. Any
// thread; no widget involved.
#pragma once

#include <QString>
#include <QStringList>

#include <string>

#include "core/line_list.h"

namespace pallax::ui {

inline QString ToQt(const std::string& text) { return QString::fromStdString(text); }

inline QStringList ToQt(const LineList& lines) {
  QStringList out;
  for (const auto& line : lines) out << ToQt(line);
  return out;
}

}  // namespace pallax::ui
