// The catalogue browser in the main window: the category groups, the mod
// list CheckListBox1 and the information panel, bound to catalogue/browser.
//
// The on-demand transfers of the detail display run on a worker thread that
// holds the main connection while it transfers; the result is applied on the
// user-interface thread, and only the newest request is applied (a click on
// another entry supersedes a load still running). Everything else runs on the
// user-interface thread; the check handling first waits until no detail load
// holds the main connection.
#pragma once

#include <QImage>
#include <QListWidgetItem>
#include <QObject>
#include <QPixmap>
#include <atomic>
#include <functional>
#include <map>
#include <memory>

#include "catalogue/browser.h"

namespace pallax::ui {

class WindowSet;
class TMainForm;
class ClickLabel;

class CatalogueView : public QObject {
  Q_OBJECT
 public:
  // Binds the controls of windows.MainForm and sets the category-view and
  // picture pre-download hooks of windows.catalogueHost. The view is a child
  // of the main window.
  explicit CatalogueView(WindowSet& windows);
  ~CatalogueView() override;

  // What check changed and the detail display use from other subsystems
  // (the options step is the options window's).
  BrowserHooks& hooks() { return hooks_; }
  const BrowserLinks& links() const { return links_; }

  // Fills CheckListBox1 with the mods of the category chosen in RadioGroup1.
  void FillModList();
  // The consistency scan's refresh: chooses the first category when none is
  // chosen, then fills.
  void RefreshCategoryView();
  // Shows the details of the selected entry (the transfers run on a worker).
  void ShowDetails();
  // Shows the current entry unless its details were the last asked for.
  void ShowDetailsIfOtherEntry();
  // Label5 from DownloadSize.
  void UpdateContentLabel();
  // Label9/10/11: disables them, shows ProgressBar2, logs and presses Button5.
  void StartPicturePredownload();
  // Button5 of the settings window: connects the picture connection and
  // starts PredownloadALLpictures.
  void RunPredownloadButton();

  // Sets an entry's check mark without running the check handling.
  void SetEntryChecked(int row, bool checked);

  // True while a detail load has not been applied or dropped yet.
  bool DetailsLoading() const { return loading_ > 0; }
  // Waits until no detail load runs, processing every event except user input.
  void WaitForDetails();

  // Opens a link of the shown record (Label4, Image6) once it passed the
  // web-address check; the system's handler by default.
  std::function<void(const std::string& link)> openLink;

 signals:
  // A detail display was applied (id of the shown mod).
  void detailsShown(const QString& id);

 private:
  struct LoadedPictures;
  struct DetailsQueue;

  void Bind();
  void DetailsWorker();
  void OnItemChanged(QListWidgetItem* item);
  // The check handling for the entry at row, when it still has text and the
  // check mark checked.
  void CheckChanged(int row, const QString& text, bool checked);
  void ApplyDetails(const DetailFiles& files, const LoadedPictures& pictures);
  void ClearPictures();
  void SetPicture(ClickLabel* label, const QPixmap& picture);
  void ShowFullPicture(const QPixmap& picture);
  void OpenLink(const std::string& link);
  void ToggleMaximized();
  bool eventFilter(QObject* watched, QEvent* e) override;

  WindowSet& windows_;
  TMainForm& form_;
  AppContext& ctx_;
  BrowserHooks hooks_;
  BrowserLinks links_;
  // Pictures as loaded, before scaling to their controls.
  QPixmap full1_, full5_, full3_, full4_;
  // Guards programmatic changes of check marks and the current row.
  int quiet_ = 0;
  bool mouseOnList_ = false;
  // The entry whose details were asked for last (row and name), so that a
  // mouse click that made another entry current without a click signal (a
  // click on its check box) still shows that entry.
  int detailsRow_ = -1;
  QString detailsName_;
  bool predownloadRunning_ = false;
  // Detail loads: the newest request waits for the one worker that runs them.
  std::unique_ptr<DetailsQueue> queue_;
  std::atomic<unsigned> generation_{0};
  std::atomic<int> loading_{0};
};

}  // namespace pallax::ui
