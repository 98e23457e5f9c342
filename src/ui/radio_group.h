// A titled group of radio buttons laid out in columns, with one item index.
// Like the classic radio group control, its click signal also fires when code
// changes the selection.
#pragma once

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QRadioButton>
#include <QStringList>

namespace pallax::ui {

class RadioGroup : public QGroupBox {
  Q_OBJECT
 public:
  explicit RadioGroup(const QString& title, QWidget* parent = nullptr);

  void SetItems(const QStringList& items);
  QStringList Items() const { return items_; }
  int Count() const { return static_cast<int>(items_.size()); }

  // -1 when nothing is selected.
  int ItemIndex() const { return index_; }
  void SetItemIndex(int index);  // emits Clicked when it changes
  QString SelectedText() const { return index_ >= 0 && index_ < Count() ? items_[index_] : QString(); }

  static constexpr int kMaxColumns = 30;
  void SetColumns(int columns);  // clamped to 1 ... kMaxColumns
  int Columns() const { return columns_; }
  QRadioButton* Button(int index) const;

 signals:
  void Clicked(int index);

 private:
  void Relayout();

  QStringList items_;
  QList<QRadioButton*> buttons_;
  QButtonGroup* group_;
  QGridLayout* grid_;
  int columns_ = 1;
  int index_ = -1;
};

}  // namespace pallax::ui
