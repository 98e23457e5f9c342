// "Verify installed mods" (the icon bar's cleaning pop-up): a dialog over the
// main window that verifies the installed mods on a worker, lists what it
// found and repairs it with "Repair" (integrity/verify.h, integrity/repair.h).
//
// The dialog is modal while it is open, so no install run or mod check starts
// while it changes the game folder. Its workers run through the catalogue
// host's workers (the window set waits for them) and reach the dialog only
// through the user-interface thread.
#pragma once

#include <QCheckBox>
#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <string>

#include "core/result.h"

namespace pallax::ui {

class WindowSet;

class TVerifyForm : public QDialog {
  Q_OBJECT
 public:
  TVerifyForm(WindowSet& windows, QWidget* parent);

  // Shows the dialog and starts a verify of every installed mod.
  void ShowAndVerify();
  void StartVerify();
  void StartRepair();
  bool Busy() const { return busy_; }

  QLabel* SummaryLabel = nullptr;
  QProgressBar* ProgressBar1 = nullptr;
  QTreeWidget* FindingsList = nullptr;  // columns: mod, finding, file, detail
  QCheckBox* ConfigsBox = nullptr;
  QPushButton* RepairButton = nullptr;
  QPushButton* VerifyButton = nullptr;
  QPushButton* CloseButton = nullptr;

 signals:
  // The findings of a verify, or a repair's results, are shown.
  void verifyDone();
  void repairDone();

 private:
  void SetBusy(bool busy, const QString& text);
  void Progress(int done, int total);
  // The window idle again after a verify or repair run (what: "Verify" or
  // "Repair"); a failed run is shown and logged. False when it failed.
  bool RunEnded(const Error* failure, const std::string& what);

  WindowSet& windows_;
  bool busy_ = false;
};

}  // namespace pallax::ui
