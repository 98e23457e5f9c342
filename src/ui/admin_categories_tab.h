// The "Categorie Management" page of TForm4: the category list in a memo and
// the single-category list (admin/category_lists.h). Showing the page loads
// the lists as the start-up downloaded them, unless the page holds unsaved
// edits; those lists are what "Save Cat List" expects the server still to
// hold.
#pragma once

#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QWidget>

#include "admin/category_lists.h"

namespace pallax::ui {

class WindowSet;
class QtAdminHost;

class AdminCategoriesTab : public QWidget {
  Q_OBJECT
 public:
  AdminCategoriesTab(WindowSet& windows, QtAdminHost& host, QWidget* parent);

  QPlainTextEdit* Memo2;  // the category list, one name a line
  QListWidget* ListBox1;  // the single categories (SingleCategories)
  QLineEdit* Edit13;      // name for "+"
  QPushButton* Button7;   // "+"
  QPushButton* Button8;   // "-"
  QPushButton* Button1;   // "Save Cat List"

  // The lists the page shows now.
  CategoryLists ShownLists() const;
  // Loads DataDir + Categorys_Server.txt and SingleCategories, unless the
  // page holds edits that were not saved; enables "Save Cat List".
  void LoadLists();
  // After a save: the page shows and starts from the saved lists.
  void TakeSavedLists(const CategoryLists& lists);

 protected:
  void showEvent(QShowEvent* e) override;

 private:
  void Show(const CategoryLists& lists);
  void AddSingle();
  void RemoveSingle();

  WindowSet& windows_;
  QtAdminHost& host_;
  CategoryLists startedFrom_;
  bool loaded_ = false;
};

}  // namespace pallax::ui
