/*
 * Fills the category page, tracks whether it differs from what it was filled with, and hands its
 * content to the save routine. startedFrom_ is the shared reference point: LoadLists and
 * TakeSavedLists set it, LoadLists compares it with ShownLists to detect unsaved edits, and the
 * save click passes both on. Edits stay in the widgets until that click.
 */
#include "ui/admin_categories_tab.h"

#include <QGridLayout>
#include <QLabel>
#include <QSignalBlocker>

#include "remote/server_files.h"
#include "ui/admin_host.h"
#include "ui/qt_text.h"
#include "ui/window_set.h"

namespace pallax::ui {

namespace {

// Returns the pointer it was given, so a widget can be created, named and stored in one
// expression.
template <class W>
W* Named(W* widget, const char* name) {
  widget->setObjectName(name);
  return widget;
}

}  // namespace

AdminCategoriesTab::AdminCategoriesTab(WindowSet& windows, QtAdminHost& host, QWidget* parent)
    : QWidget(parent), windows_(windows), host_(host) {
  setObjectName("CategoriesPage");
  auto* memoNote = new QLabel("You can Add/Delete/Move \nCategories unlimitted.", this);
  auto* singleNote = new QLabel("Add allready exisiting \"Normal Cats\" \nhere to Set a Cat as SINGLE CAT", this);
  Memo2 = Named(new QPlainTextEdit(this), "Memo2");
  Memo2->setLineWrapMode(QPlainTextEdit::NoWrap);
  ListBox1 = Named(new QListWidget(this), "ListBox1");
  Edit13 = Named(new QLineEdit(this), "Edit13");
  Button7 = Named(new QPushButton("+", this), "Button7");
  Button8 = Named(new QPushButton("-", this), "Button8");
  Button1 = Named(new QPushButton("Save Cat List", this), "Button1");
  Button1->setEnabled(false);

  auto* grid = new QGridLayout(this);
  grid->addWidget(memoNote, 0, 0);
  grid->addWidget(singleNote, 0, 1, 1, 3);
  grid->addWidget(Memo2, 1, 0, 3, 1);
  grid->addWidget(Edit13, 1, 1);
  grid->addWidget(Button7, 1, 2);
  grid->addWidget(Button8, 1, 3);
  grid->addWidget(ListBox1, 2, 1, 1, 3);
  grid->addWidget(Button1, 4, 0);
  grid->setRowStretch(2, 1);
  grid->setColumnStretch(0, 1);
  grid->setColumnStretch(1, 1);

  // Fires for program changes as well as typing, which is why TakeSavedLists blocks the memo's
  // signals. Changes to ListBox1 don't pass here, so AddSingle and RemoveSingle enable the button
  // themselves.
  connect(Memo2, &QPlainTextEdit::textChanged, this, [this] { Button1->setEnabled(true); });
  connect(Button7, &QPushButton::clicked, this, &AdminCategoriesTab::AddSingle);
  connect(Button8, &QPushButton::clicked, this, &AdminCategoriesTab::RemoveSingle);
  connect(Button1, &QPushButton::clicked, this,
          [this] { PressSaveCategoryLists(windows_.ctx, host_, windows_.catalogueHost, startedFrom_, ShownLists()); });
}

CategoryLists AdminCategoriesTab::ShownLists() const {
  CategoryLists lists;
  lists.categories = CategoryLinesOfText(Memo2->toPlainText().toStdString());
  for (int i = 0; i < ListBox1->count(); ++i) lists.single.push_back(ListBox1->item(i)->text().toStdString());
  return lists;
}

// Newlines go between names only: "A" and "B" become "A\nB", with no empty last line.
void AdminCategoriesTab::Show(const CategoryLists& lists) {
  std::string text;
  for (std::size_t i = 0; i < lists.categories.size(); ++i) text += (i ? "\n" : "") + lists.categories[i];
  Memo2->setPlainText(ToQt(text));
  ListBox1->clear();
  for (const auto& name : lists.single) ListBox1->addItem(ToQt(name));
}

void AdminCategoriesTab::LoadLists() {
  // Compares content, not a changed flag: an edit that was typed and then undone counts as none,
  // and the lists are loaded afresh.
  if (loaded_ && ShownLists() != startedFrom_) {
    Button1->setEnabled(true);
    return;  // unsaved edits stay
  }
  LineList categories;
  (void)categories.Load(windows_.ctx.state.DataDir / kCategoryListFile);
  startedFrom_ = CategoryLists{categories.lines(), windows_.ctx.state.SingleCategories.lines()};
  Show(startedFrom_);
  loaded_ = true;
  Button1->setEnabled(true);  // loading counts as a change
}

void AdminCategoriesTab::TakeSavedLists(const CategoryLists& lists) {
  startedFrom_ = lists;
  {
    const QSignalBlocker blocker(Memo2);
    Show(lists);
  }
  loaded_ = true;
  Button1->setEnabled(false);
}

void AdminCategoriesTab::showEvent(QShowEvent* e) {
  QWidget::showEvent(e);
  LoadLists();
}

void AdminCategoriesTab::AddSingle() {
  const std::string name = Edit13->text().toStdString();
  if (name.empty()) return;
  const CategoryLists shown = ShownLists();
  // Checks against the memo as it stands, so a category typed there but not yet saved already
  // counts.
  if (auto problem = CheckNewSingleCategory(name, shown.single, shown.categories)) {
    windows_.ctx.Inform(*problem);
    return;
  }
  ListBox1->addItem(ToQt(name));
  Button1->setEnabled(true);
}

void AdminCategoriesTab::RemoveSingle() {
  const int row = ListBox1->currentRow();
  // A list can keep a current row that is no longer selected; requiring the selection prevents
  // removing an entry that isn't highlighted.
  if (row < 0 || ListBox1->currentItem() == nullptr || !ListBox1->currentItem()->isSelected()) return;
  // takeItem only detaches the item and passes ownership to the caller, hence the delete.
  delete ListBox1->takeItem(row);
  Button1->setEnabled(true);
}

}  // namespace pallax::ui
