/*
 * Runs a verify or a repair of the installed mods on a worker and shows the outcome in one dialog.
 * StartVerify() and StartRepair() have the same shape: they leave at once if busy_ is set, gather
 * the request on the user-interface thread, start the worker and return. The worker posts progress
 * and then its result back to that thread, where RunEnded() makes the window idle before the list
 * and the summary are filled. The Repair button is turned on by a verify that found something, so
 * the user reaches a repair through a verify.
 */
#include "ui/verify_window.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QVBoxLayout>
#include <memory>

#include "catalogue/fields.h"
#include "integrity/repair.h"
#include "integrity/verify.h"
#include "ui/install_host.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/ui_thread.h"
#include "ui/window_set.h"

namespace pallax::ui {

namespace {

// Only exactly 1 takes the singular: 0 gives "0 files", 1 gives "1 file", 2 gives "2 files".
QString Count(std::size_t n, const char* one, const char* many) {
  return QString("%1 %2").arg(n).arg(n == 1 ? one : many);
}

// "<name> (<id>)" from the local mod list, the id alone for a mod it lacks.
QString ModName(const AppContext& ctx, const std::string& id) {
  // The list is searched from the top for each row shown; lines that do not parse are passed over,
  // and the first line with the id wins.
  for (const std::string& line : ctx.state.LocalModList.lines()) {
    auto mod = ParseModLine(line);
    if (mod && mod->id == id) return ToQt(mod->name) + " (" + ToQt(id) + ")";
  }
  return ToQt(id);
}

void AddRow(QTreeWidget* list, const QString& mod, const QString& what, const std::string& rel,
            const std::string& detail) {
  auto* item = new QTreeWidgetItem(list, {mod, what, ToQt(rel), ToQt(detail)});
  // The File column gets the space left over, so a long path can be cut off there; the tooltip
  // gives it whole.
  item->setToolTip(2, ToQt(rel));
}

}  // namespace

TVerifyForm::TVerifyForm(WindowSet& windows, QWidget* parent) : QDialog(parent), windows_(windows) {
  setObjectName("TVerifyForm");
  setWindowTitle("Verify installed mods");
  setModal(true);
  resize(760, 420);

  SummaryLabel = new QLabel(this);
  SummaryLabel->setObjectName("SummaryLabel");
  SummaryLabel->setWordWrap(true);
  ProgressBar1 = new QProgressBar(this);
  ProgressBar1->setObjectName("ProgressBar1");
  FindingsList = new QTreeWidget(this);
  FindingsList->setObjectName("FindingsList");
  FindingsList->setHeaderLabels({"Mod", "Finding", "File", "Detail"});
  FindingsList->setRootIsDecorated(false);
  FindingsList->setUniformRowHeights(true);
  // Mod, finding and detail as wide as their texts; the file takes the rest.
  FindingsList->header()->setStretchLastSection(false);
  for (int column : {0, 1, 3}) FindingsList->header()->setSectionResizeMode(column, QHeaderView::ResizeToContents);
  FindingsList->header()->setSectionResizeMode(2, QHeaderView::Stretch);
  ConfigsBox = new QCheckBox("Also put back configuration files (res_mods\\configs, mods\\configs)", this);
  ConfigsBox->setObjectName("ConfigsBox");
  RepairButton = new QPushButton("Repair", this);
  RepairButton->setObjectName("RepairButton");
  VerifyButton = new QPushButton("Verify again", this);
  VerifyButton->setObjectName("VerifyButton");
  CloseButton = new QPushButton("Close", this);
  CloseButton->setObjectName("CloseButton");

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(ConfigsBox, 1);
  buttons->addWidget(VerifyButton);
  buttons->addWidget(RepairButton);
  buttons->addWidget(CloseButton);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(SummaryLabel);
  layout->addWidget(ProgressBar1);
  layout->addWidget(FindingsList, 1);
  layout->addLayout(buttons);

  connect(RepairButton, &QPushButton::clicked, this, &TVerifyForm::StartRepair);
  connect(VerifyButton, &QPushButton::clicked, this, &TVerifyForm::StartVerify);
  connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
  RepairButton->setEnabled(false);
}

void TVerifyForm::ShowAndVerify() {
  show();
  raise();
  activateWindow();
  if (!busy_) StartVerify();
}

void TVerifyForm::SetBusy(bool busy, const QString& text) {
  busy_ = busy;
  VerifyButton->setEnabled(!busy);
  CloseButton->setEnabled(!busy);
  ConfigsBox->setEnabled(!busy);
  // Going idle does not turn Repair back on, because only the result of a verify tells whether
  // there is something to repair. After a repair the button therefore stays off until a later
  // verify reports findings.
  if (busy) RepairButton->setEnabled(false);
  SummaryLabel->setText(text);
  if (busy) {
    ProgressBar1->setRange(0, 0);  // busy until the first step reports
  }
}

void TVerifyForm::Progress(int done, int total) {
  // A total above 0 ends the busy indicator; a total of 0 keeps it running, since Qt shows a bar
  // with the range 0 to 0 as busy.
  ProgressBar1->setRange(0, total);
  ProgressBar1->setValue(done);
}

bool TVerifyForm::RunEnded(const Error* failure, const std::string& what) {
  // SetBusy() empties the summary, so the failure text has to be set after it, and callers must
  // write their own summary only after this method returns.
  SetBusy(false, "");
  // A run that ends before its first step has reported leaves the bar in busy mode; the range 0 to
  // 1 at value 1 ends that and shows it full.
  ProgressBar1->setRange(0, 1);
  ProgressBar1->setValue(1);
  if (failure == nullptr) return true;
  SummaryLabel->setText(ToQt(what + " failed: " + failure->message));
  windows_.ctx.log.AddLogLine("ERROR: " + what + ": " + failure->message);
  return false;
}

void TVerifyForm::StartVerify() {
  if (busy_) return;
  AppContext& ctx = windows_.ctx;
  const Folders folders = ctx.state.FoldersNow();
  SetBusy(true, "Verifying installed mods....");
  FindingsList->clear();
  VerifyRequest request{folders.dataDir, folders.gameDir, {}, {}};
  request.progress = [this](std::size_t done, std::size_t total) {
    // Posted and not waited for, so the window does not hold up the run. Posted calls keep their
    // order, so progress posted before the result is also shown before it.
    PostToUiThread(this, [this, done, total] { Progress(static_cast<int>(done), static_cast<int>(total)); });
  };
  windows_.catalogueHost.StartWorker("verifymods", [this, request] {
    // The shared pointer keeps the result alive for the posted call, which may run after the
    // worker's function has returned.
    auto result = std::make_shared<Result<VerifyReport>>(VerifyInstalledMods(request));
    PostToUiThread(this, [this, result] {
      AppContext& c = windows_.ctx;
      if (!RunEnded(result->ok() ? nullptr : &result->error(), "Verify")) {
        emit verifyDone();
        return;
      }
      const VerifyReport& report = result->value();
      for (const Finding& f : report.findings) {
        AddRow(FindingsList, ModName(c, f.id), FindingKindText(f.kind), f.rel, f.detail);
      }
      const QString counts = Count(report.mods.size(), "mod", "mods") + ", " + Count(report.files, "file", "files");
      if (report.clean()) {
        SummaryLabel->setText("Every file of the installed mods matches its package (" + counts + ").");
      } else {
        SummaryLabel->setText(Count(report.findings.size(), "finding", "findings") + " in " + counts + ".");
      }
      RepairButton->setEnabled(!report.clean());
      c.log.AddLogLine("INFO: Verify: " + SummaryLabel->text().toStdString());
      emit verifyDone();
    });
  });
}

void TVerifyForm::StartRepair() {
  if (busy_) return;
  AppContext& ctx = windows_.ctx;
  const Folders folders = ctx.state.FoldersNow();
  SetBusy(true, "Repairing installed mods....");
  FindingsList->clear();
  // The tick is read now, on the user-interface thread; the box is locked until the run ends.
  RepairRequest request{folders.dataDir, folders.gameDir, {}, ConfigsBox->isChecked(), {}};
  request.progress = [this](std::size_t done, std::size_t total) {
    PostToUiThread(this, [this, done, total] { Progress(static_cast<int>(done), static_cast<int>(total)); });
  };
  windows_.catalogueHost.StartWorker("repairmods", [this, request] {
    auto result = std::make_shared<Result<RepairReport>>(RepairInstalledMods(windows_.ctx, request));
    PostToUiThread(this, [this, result] {
      AppContext& c = windows_.ctx;
      if (!RunEnded(result->ok() ? nullptr : &result->error(), "Repair")) {
        emit repairDone();
        return;
      }
      const RepairReport& report = result->value();
      std::size_t copied = 0, left = 0;
      for (const RepairOutcome& o : report.outcomes) {
        // An outcome without a detail of its own shows the kind of finding it belongs to instead.
        AddRow(FindingsList, ModName(c, o.finding.id), RepairActionText(o.action), o.finding.rel,
               o.detail.empty() ? FindingKindText(o.finding.kind) : o.detail);
        if (o.action == RepairAction::Copied) ++copied;
        else ++left;
      }
      // Everything other than a copy counts as left. With 3 files copied, 1 package fetched and 2
      // left, the summary reads "Repaired 3 files, fetched 1 package again, 2 left (see the
      // list)."
      QString text = "Repaired " + Count(copied, "file", "files");
      if (!report.refetched.empty()) {
        text += ", fetched " + Count(report.refetched.size(), "package", "packages") + " again";
      }
      if (left > 0) text += QString(", %1 left (see the list)").arg(left);
      SummaryLabel->setText(text + ".");
      c.log.AddLogLine((report.ok() ? "INFO: Repair: " : "ERROR: Repair: ") + text.toStdString());
      // Mods whose files are all back count as installed again.
      windows_.MainForm->installHost().StartConsistencyScan();
      emit repairDone();
    });
  });
}


}  // namespace pallax::ui
