// TForm6 "XVM Settings": the XVM settings editor's window. A disabled config
// set selector (Label1, ComboBox1), the zoom pictures Image1 (larger text)
// and Image2 (smaller text), the status panel Panel13 (Label2) that covers
// the window while it loads or saves, the tab pages TabSheet1 ... TabSheet6 of
// PageControl1 and "save and close" (Button6). Tabs 1 to 5 hold the option
// slots RadioGroup1 ... RadioGroup100 in three column panels each (Panel1 ...
// Panel12, Panel14 ... Panel16); slot 20 * (c - 1) + k is option k of
// category c. The hidden Button7 applies the font size "XVM FONT zoom".
//
// The window owns the editor (xvm/xvm_editor.h) and its host. It lives for
// the whole run and is hidden, not destroyed, when it closes; closing
// refreshes the XVM backup. The signal loadingFinished is the point from
// which the slots hold their captions (the language's captions apply there).
#pragma once

#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QWidget>
#include <array>
#include <memory>

#include "xvm/xvm_editor.h"

namespace pallax::ui {

class WindowSet;
class ClickLabel;
class RadioGroup;
class QtXvmHost;

class TForm6 : public QWidget {
  Q_OBJECT
 public:
  explicit TForm6(WindowSet& windows);
  ~TForm6() override;

  QLabel* Label1;
  QComboBox* ComboBox1;
  ClickLabel* Image1;
  ClickLabel* Image2;
  QWidget* Panel13;
  QLabel* Label2;
  QTabWidget* PageControl1;
  std::array<QWidget*, 6> TabSheets{};  // TabSheet1 ... TabSheet6
  QPushButton* Button6;
  QPushButton* Button7;

  // RadioGroup<number>, number 1 ... 100; nullptr outside.
  RadioGroup* Slot(int number) const;
  // The column panel that holds a slot.
  QWidget* ColumnPanelOf(int number) const;

  // "open xvm settings": false while a load runs (nothing happens then).
  bool Open();
  XvmEditor& editor() { return editor_; }
  QtXvmHost& host() { return *host_; }

  // Font size of the option slots (RadioGroup1's is the one Settings.txt keeps).
  int FontSize() const;
  // Sets the font size of every slot; sizes below 1 are ignored.
  void SetFontSize(int size);
  // Image1 / Image2: each slot's own size plus delta.
  void Zoom(int delta);

  // The window changes of the editor, on the user-interface thread.
  void SetStatus(const QString& text);
  void SetTabs(const XvmTabs& tabs);
  void ShowCategory(int category, const XvmSlots& filled);
  void FinishLoading();
  // The slot's global point beside which the picture pop-up appears.
  QPoint PicturePlace(int category, int option) const;

 signals:
  // The slots are filled and the tabs shown.
  void loadingFinished();
  // A choice picked in a slot was written (ok) or refused.
  void choiceApplied(int category, int option, bool ok);
  // Closing refreshed the XVM backup (ok) or failed.
  void backupRefreshed(bool ok);

 protected:
  void closeEvent(QCloseEvent* e) override;

 private:
  void BuildTabs();
  void OnSlotClicked(int category, int option, int index);
  void SaveAndHide();
  void FitHeight();

  WindowSet& windows_;
  XvmEditor editor_;
  std::unique_ptr<QtXvmHost> host_;
  std::array<RadioGroup*, 100> slots_{};
  std::array<QWidget*, 15> panels_{};  // Panel1 ... Panel12, Panel14 ... Panel16
  int quiet_ = 0;
  bool closeAfterLoading_ = false;
};

}  // namespace pallax::ui
