/*
 * Builds a small window around a text box: ShowLines fills it from a list of lines, Lines reads
 * the edited text back, and encoding_ remembers the encoding of the list last shown, since the box
 * itself holds plain Unicode text.
 */
#include "ui/xvm_categories_window.h"

#include <QVBoxLayout>

#include "admin/category_lists.h"
#include "ui/qt_text.h"

namespace pallax::ui {

TForm7::TForm7(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("TForm7");
  setWindowTitle("xvm cats");
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  Label1 = new QLabel("Max 6 cat's", this);
  Label1->setObjectName("Label1");
  Button1 = new QPushButton("Save", this);
  Button1->setObjectName("Button1");
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Label1);
  layout->addWidget(Memo1, 1);
  layout->addWidget(Button1);
  ShowPreset();
  resize(260, 300);
}

// The empty last entry makes the joined text end in a line break after "6".
void TForm7::ShowPreset() { ShowLines(LineList{"1 test", "2 test", "3 test", "4", "5", "6", ""}); }

void TForm7::ShowLines(const LineList& lines) {
  encoding_ = lines.encoding();
  QStringList text;
  for (const auto& line : lines) text << ToQt(line);
  Memo1->setPlainText(text.join('\n'));
}

std::vector<std::string> TForm7::Lines() const { return CategoryLinesOfText(Memo1->toPlainText().toStdString()); }

}  // namespace pallax::ui
