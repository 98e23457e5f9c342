// TForm7 "xvm cats": the XVM category list xvmcat.txt in a text box (Memo1),
// the note "Max 6 cat's" and "Save" (Button1). The admin window's "XVM
// Options" page fills it and does the saving (admin/xvm_option_authoring.h).
#pragma once

#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>
#include <string>
#include <vector>

#include "core/line_list.h"

namespace pallax::ui {

class TForm7 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm7(QWidget* parent = nullptr);

  QPlainTextEdit* Memo1;
  QLabel* Label1;        // "Max 6 cat's"
  QPushButton* Button1;  // "Save"

  // The preset lines "1 test", "2 test", "3 test", "4", "5", "6" and an empty line.
  void ShowPreset();
  void ShowLines(const LineList& lines);
  // The text's lines; a line break after the last line adds no line.
  std::vector<std::string> Lines() const;
  // The encoding of the list last shown (Windows-1252 for the preset).
  TextEncoding LoadedEncoding() const { return encoding_; }

 private:
  TextEncoding encoding_ = TextEncoding::Ansi1252;
};

}  // namespace pallax::ui
