/*
 * Drives the catalogue part of the main window: it fills the mod list for the chosen category,
 * shows the details of the current entry, handles its check marks and starts the picture
 * pre-download. Details come from one background worker fed through a one-place queue, and their
 * results are posted back to the user-interface thread, where widgets are touched. A generation
 * number marks results that belong to an earlier selection or list, so they are dropped. The
 * counter quiet_ silences the list's signals while the code itself changes the list, and loading_
 * counts detail requests still to be answered.
 */
#include "ui/catalogue_view.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QProxyStyle>
#include <QThread>
#include <QTimer>
#include <mutex>
#include <optional>

#include "catalogue/catalogue_files.h"
#include "catalogue/consistency_scan.h"
#include "install/mod_options.h"
#include "install/mod_reset.h"
#include "integrity/conflicts.h"
#include "platform/platform.h"
#include "remote/server.h"
#include "session/connections.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/ui_thread.h"
#include "ui/window_set.h"

namespace pallax::ui {

namespace {

constexpr int kCheckedRole = Qt::UserRole + 1;  // the check mark the handling last saw

// What PredownloadALLpictures changes in the windows, carried out on the
// user-interface thread while the worker waits.
class WindowPredownloadHost : public PredownloadHost {
 public:
  // Both references and the receiver must outlive the worker's run, as each method below reaches
  // the windows through them from the other thread.
  WindowPredownloadHost(WindowSet& windows, QObject* receiver, std::function<void()> finished)
      : windows_(windows), receiver_(receiver), finished_(std::move(finished)) {}
  void SetProgressMaximum(int maximum) override {
    // The lambda can capture by reference because the worker waits here until it has run. A
    // negative maximum is clamped to 0.
    RunOnUiThread(receiver_, [&] { windows_.MainForm->ProgressBar2->setMaximum(maximum < 0 ? 0 : maximum); });
  }
  void SetProgressPosition(int position) override {
    RunOnUiThread(receiver_, [&] { windows_.MainForm->ProgressBar2->setValue(position); });
  }
  // Ends a completed run: the links stay hidden, unlike after Stopped, and finished_ runs last, on
  // the user-interface thread, when the windows are usable again.
  void Finished() override {
    RunOnUiThread(receiver_, [&] {
      TMainForm& f = *windows_.MainForm;
      f.setEnabled(true);
      windows_.Form3->setEnabled(true);
      f.ProgressBar2->hide();
      f.Label9->hide();
      f.Label10->hide();
      f.Label11->hide();
      finished_();
    });
  }
  // The links offer it again.
  void Stopped(const Error& /*why*/) override {
    // The links were disabled by StartPicturePredownload. finished_ is not called, so the
    // follow-up work of a completed run does not start.
    RunOnUiThread(receiver_, [&] {
      TMainForm& f = *windows_.MainForm;
      f.ProgressBar2->hide();
      for (ClickLabel* link : {f.Label9, f.Label10, f.Label11}) link->setEnabled(true);
    });
  }

 private:
  WindowSet& windows_;
  QObject* receiver_;
  std::function<void()> finished_;
};

// Check marks of the mod list that read well on the dark theme: a light box,
// and a check in the accent colour (dark on a selected row).
class CheckListStyle : public QProxyStyle {
 public:
  void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget) const override {
    // Everything but the check box of an item view is left to the base style.
    if (element != PE_IndicatorItemViewItemCheck) {
      QProxyStyle::drawPrimitive(element, option, painter, widget);
      return;
    }
    const bool selected = option->state & State_Selected;
    // The inset keeps the 1.2 wide outline within the given rectangle: a 13 x 13 indicator gives a
    // 10 x 10 box.
    const QRectF box = QRectF(option->rect).adjusted(1.5, 1.5, -1.5, -1.5);
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(QPen(selected ? QColor(30, 30, 30) : QColor(160, 166, 176), 1.2));
    painter->setBrush(QColor(27, 29, 32));
    painter->drawRoundedRect(box, 2, 2);
    if (option->state & State_On) {
      QPen tick(selected ? QColor(255, 255, 255) : QColor(244, 178, 92), 2.0);
      tick.setCapStyle(Qt::RoundCap);
      tick.setJoinStyle(Qt::RoundJoin);
      painter->setPen(tick);
      const qreal x = box.left(), y = box.top(), w = box.width(), h = box.height();
      QPainterPath path;
      // The tick is placed in fractions of the box so it scales with it. In a 10 x 10 box it runs
      // from (2, 5.2) down to (4.2, 7.4) and up to (8, 2.8).
      path.moveTo(x + 0.2 * w, y + 0.52 * h);
      path.lineTo(x + 0.42 * w, y + 0.74 * h);
      path.lineTo(x + 0.8 * w, y + 0.28 * h);
      painter->drawPath(path);
    }
    painter->restore();
  }
};

}  // namespace

// Pictures decoded by the detail worker, by path; read on the user-interface
// thread once the worker is done with them.
struct CatalogueView::LoadedPictures {
  // Kept as QImage, which a worker thread may create; Take turns one into a QPixmap and so belongs
  // on the user-interface thread. An empty path or one that was not loaded gives a null pixmap.
  std::map<std::string, QImage> images;
  QPixmap Take(const fs::path& p) const {
    if (p.empty()) return {};
    auto it = images.find(p.string());
    return it == images.end() ? QPixmap() : QPixmap::fromImage(it->second);
  }
};

// Handover between ShowDetails and DetailsWorker; mu guards pending and workerActive together. The
// worker clears workerActive under the same lock in which it finds nothing pending, so a new
// request is either seen by the running worker or starts another one.
struct CatalogueView::DetailsQueue {
  struct Request {
    unsigned generation = 0;
    std::string id;
    fs::path dataDir;
  };
  std::mutex mu;
  std::optional<Request> pending;  // only the newest request waits
  bool workerActive = false;
};

// The main form is the QObject parent and so owns this view. The hooks are set before Bind
// connects the controls that lead to them.
CatalogueView::CatalogueView(WindowSet& windows)
    : QObject(windows.MainForm), windows_(windows), form_(*windows.MainForm), ctx_(windows.ctx),
      queue_(std::make_unique<DetailsQueue>()) {
  setObjectName("CatalogueView");
  hooks_.resetInGame = [](AppContext& ctx, const std::string& id) { return ResetModInGame(ctx, id); };
  hooks_.optionsStep = [this](AppContext& ctx, const std::string& id) {
    // Before the mod joins the pending selection: which installed mods it would overwrite.
    const std::string warning = OverwriteWarning(ctx.state.DataDir, id, ctx.state.LocalModList.lines());
    if (!warning.empty()) {
      ctx.log.AddLogLine("WARNING! " + warning);
      ctx.Inform(warning);
    }
    // Any result other than Accepted counts as a refusal of the check mark's options step.
    return RunOptionsStep(ctx, *windows_.Form14, id) == OptionsStepResult::Accepted;
  };
  hooks_.contentLabel = [this](const std::string& text) { form_.Label5->setText(ToQt(text)); };
  openLink = [](const std::string& link) { platform::ShellOpen(link); };
  Bind();
  UpdateContentLabel();
}

// Defined here because the unique_ptr to DetailsQueue needs the complete type to delete it, and
// that type is known in this file alone.
CatalogueView::~CatalogueView() = default;

void CatalogueView::Bind() {
  TMainForm& f = form_;
  f.Label9->setText("Download ALL");
  f.Label10->setText("preview");
  f.Label11->setText("pictures now");
  for (ClickLabel* link : {f.Label9, f.Label10, f.Label11}) {
    link->setCursor(Qt::PointingHandCursor);
    link->setStyleSheet("color: palette(link); text-decoration: underline;");
    link->hide();
    connect(link, &ClickLabel::clicked, this, &CatalogueView::StartPicturePredownload);
  }
  f.ProgressBar2->hide();
  f.Label4->setCursor(Qt::PointingHandCursor);
  f.Image6->setCursor(Qt::PointingHandCursor);

  connect(f.RadioGroup1, &RadioGroup::Clicked, this, [this](int) { FillModList(); });
  connect(f.RadioGroup2, &RadioGroup::Clicked, this, [this](int index) {
    // The second group steers the first. An index the first group already has, or does not offer,
    // causes no click there, so the list is filled directly instead.
    if (form_.RadioGroup1->ItemIndex() != index && index < form_.RadioGroup1->Count()) {
      form_.RadioGroup1->SetItemIndex(index);  // its click fills
    } else {
      FillModList();
    }
  });

  QListWidget* list = f.CheckListBox1;
  auto* style = new CheckListStyle();
  // setStyle does not take ownership, so the style is made a child of the list and is deleted with
  // it.
  style->setParent(list);
  list->setStyle(style);
  connect(list, &QListWidget::itemChanged, this, &CatalogueView::OnItemChanged);
  // By the time of this signal the press may already have changed the current row; the details are
  // loaded here, once, and a click on the entry already shown loads them again.
  connect(list, &QListWidget::itemClicked, this, [this](QListWidgetItem*) {
    mouseOnList_ = false;
    ShowDetails();
  });
  // Moving through the list with the keyboard shows the details as a click does.
  connect(list, &QListWidget::currentRowChanged, this, [this](int) {
    // Changes made by code (quiet_) and by a mouse press (mouseOnList_) are left out, since those
    // paths show the details themselves and would otherwise load them twice.
    if (quiet_ == 0 && !mouseOnList_) ShowDetails();
  });
  // Mouse events of a list arrive at its viewport, not at the list widget, so the filter has to
  // sit there.
  list->viewport()->installEventFilter(this);

  connect(f.Image5, &ClickLabel::clicked, this, [this] { ShowFullPicture(full5_); });
  connect(f.Image3, &ClickLabel::clicked, this, [this] { ShowFullPicture(full3_); });
  connect(f.Image4, &ClickLabel::clicked, this, [this] { ShowFullPicture(full4_); });
  connect(f.Image1, &ClickLabel::doubleClicked, this, &CatalogueView::ToggleMaximized);
  f.Image1->installEventFilter(this);
  connect(f.Label4, &ClickLabel::clicked, this, [this] { OpenLink(links_.SourceLink); });
  connect(f.Image6, &ClickLabel::clicked, this, [this] { OpenLink(links_.VideoLink); });

  connect(windows_.Form3->TabSheet1->Button5, &QPushButton::clicked, this, &CatalogueView::RunPredownloadButton);

  windows_.catalogueHost.refreshCategoryView = [this] { RefreshCategoryView(); };
  windows_.catalogueHost.startPicturePredownload = [this] { windows_.Form3->TabSheet1->Button5->click(); };
}

bool CatalogueView::eventFilter(QObject* watched, QEvent* e) {
  if (watched == form_.CheckListBox1->viewport()) {
    if (e->type() == QEvent::MouseButtonPress) mouseOnList_ = true;
    // A press without a click on an entry (empty area) must not keep the flag.
    // A press that made another entry current without a click signal (released
    // elsewhere) shows it once the list is done with the mouse.
    if (e->type() == QEvent::MouseButtonRelease) {
      // The zero timer lets the list finish the release first, including itemClicked. After a
      // normal click the details row already matches and nothing more is loaded.
      QTimer::singleShot(0, this, [this] {
        mouseOnList_ = false;
        ShowDetailsIfOtherEntry();
      });
    }
  } else if (watched == form_.Image1 && e->type() == QEvent::Resize) {
    // Scaled again from the full picture, not from the pixmap on the label, so repeated resizing
    // does not lose quality.
    SetPicture(form_.Image1, full1_);
  }
  return QObject::eventFilter(watched, e);
}

// ---- fill ------------------------------------------------------------------------

void CatalogueView::FillModList() {
  TMainForm& f = form_;
  QListWidget* list = f.CheckListBox1;
  ++generation_;  // a detail load still running belongs to the old list
  // Clearing, adding and selecting below all raise list signals; while quiet_ is above zero they
  // neither load details nor count as check mark changes.
  ++quiet_;
  list->clear();
  // No row has this number, so the next comparison in ShowDetailsIfOtherEntry treats whatever
  // entry is current as not yet shown.
  detailsRow_ = -1;
  list->hide();
  const ModListFill fill = pallax::FillModList(ctx_, f.RadioGroup1->ItemIndex());
  for (const auto& entry : fill.entries) {
    auto* item = new QListWidgetItem(ToQt(entry.name));
    item->setFlags(Qt::ItemIsUserCheckable | Qt::ItemIsEnabled | Qt::ItemIsSelectable);
    item->setCheckState(entry.checked ? Qt::Checked : Qt::Unchecked);
    // Stored equal to the check state, so that OnItemChanged can tell a later change of the mark
    // from other item changes.
    item->setData(kCheckedRole, entry.checked);
    list->addItem(item);
  }
  // Selecting is still silent; the single ShowDetails below loads the details for the row.
  if (fill.selected >= 0) list->setCurrentRow(fill.selected);
  --quiet_;

  if (fill.entries.empty()) {
    ClearPictures();
    for (ClickLabel* l : {f.Label1, f.Label2, f.Label3, f.Label4}) l->setText(QString());
  } else {
    ShowDetails();
  }
  list->show();
  // An empty list starts no detail load, so ApplyDetails, which enables the window otherwise, is
  // not reached.
  if (fill.entries.empty()) f.setEnabled(true);
}

void CatalogueView::RefreshCategoryView() {
  RadioGroup* group = form_.RadioGroup1;
  // With no category chosen yet the first one is selected, and returning at once avoids filling
  // the list twice.
  if (group->ItemIndex() < 0 && group->Count() > 0) {
    group->SetItemIndex(0);  // its click fills
    return;
  }
  FillModList();
}

// ---- details ---------------------------------------------------------------------

namespace {
// Shown in the large picture while a mod's details load.
const QString kLoadingText = QStringLiteral("Loading...");
}  // namespace

// Clears the view at once and queues a request for the current entry; the rest happens in
// ApplyDetails when the worker's answer arrives. With no current entry, what is shown stays.
void CatalogueView::ShowDetails() {
  TMainForm& f = form_;
  f.ProgressBar1->setValue(0);
  QListWidgetItem* item = f.CheckListBox1->currentItem();
  if (!item) return;
  detailsRow_ = f.CheckListBox1->currentRow();
  detailsName_ = item->text();
  // The id is looked up from the name together with the category. Without a match SelectedMod
  // keeps its previous value, and the request below uses that.
  if (auto id = ModIdForSelection(ctx_.state.LocalModList, item->text().toStdString(),
                                  f.RadioGroup1->SelectedText().toStdString())) {
    ctx_.state.SelectedMod = *id;
  }
  f.Label6->setText(ToQt(ctx_.state.SelectedMod));
  ClearPictures();
  f.Image6->hide();
  // Nothing of the mod shown before stays next to the empty pictures while
  // this one's details load.
  for (QLabel* text : {static_cast<QLabel*>(f.Label1), static_cast<QLabel*>(f.Label2),
                       static_cast<QLabel*>(f.Label3), static_cast<QLabel*>(f.Label4)}) {
    text->clear();
  }
  f.Label4->setToolTip(QString());
  f.Image1->setText(kLoadingText);

  // From here on the answers to earlier requests no longer match and are discarded.
  const unsigned generation = ++generation_;
  if (ctx_.state.SelectedMod.empty()) {
    // Nothing was ever selected: no mod to fetch for.
    DetailFiles none;
    // Marked as refused so that ApplyDetails leaves the cleared pictures alone; it still resets
    // the loading text and enables the window.
    none.refused = true;
    ApplyDetails(none, LoadedPictures{});
    return;
  }
  // Counts requests that still owe an answer. With A being fetched and B waiting, the count is 2;
  // C raises it to 3, and replacing B brings it back to 2, for A and C.
  ++loading_;
  bool startWorker = false;
  {
    std::lock_guard lock(queue_->mu);
    if (queue_->pending) --loading_;  // replaced before the worker took it
    // The data directory and id are copied into the request, so the worker does not depend on a
    // selection that may change meanwhile.
    queue_->pending = DetailsQueue::Request{generation, ctx_.state.SelectedMod, ctx_.state.DataDir};
    if (!queue_->workerActive) startWorker = queue_->workerActive = true;
  }
  // Started after the lock is released, because the new worker takes the same lock first.
  if (startWorker) windows_.catalogueHost.StartWorker("showdetails", [this] { DetailsWorker(); });
}

// Runs on a worker thread and serves requests until none waits. Moving the request out under the
// lock frees the place for a newer one during the slow fetch.
void CatalogueView::DetailsWorker() {
  for (;;) {
    DetailsQueue::Request request;
    {
      std::lock_guard lock(queue_->mu);
      if (!queue_->pending) {
        queue_->workerActive = false;
        return;
      }
      request = std::move(*queue_->pending);
      queue_->pending.reset();
    }
    // Shared, because the hook fills it here and the posted function reads it later, when this
    // pass of the loop may be over.
    auto pictures = std::make_shared<LoadedPictures>();
    BrowserHooks hooks;
    // Decoding happens on the worker, which keeps the window responsive; a file that cannot be
    // decoded is reported as false and not stored.
    hooks.pictureLoads = [pictures](const fs::path& p) {
      QImage image;
      if (!image.load(QString::fromStdString(p.string()))) return false;
      pictures->images[p.string()] = std::move(image);
      return true;
    };
    const unsigned generation = request.generation;
    // The last argument tells the fetch that its request is outdated as soon as another selection
    // or a refill has raised generation_.
    DetailFiles files = FetchDetailFiles(ctx_, request.dataDir, request.id, hooks,
                                         [this, generation] { return generation_.load() != generation; });
    PostToUiThread(this, [this, generation, files = std::move(files), pictures] {
      // Counted down for outdated answers too; otherwise WaitForDetails would wait forever.
      --loading_;
      if (generation == generation_.load()) ApplyDetails(files, *pictures);
    });
  }
}

// Runs on the user-interface thread with the answer for the current generation. Labels whose text
// is absent from the details stay empty, as ShowDetails cleared them.
void CatalogueView::ApplyDetails(const DetailFiles& files, const LoadedPictures& pictures) {
  TMainForm& f = form_;
  const ModDetails d = DetailsFromFiles(ctx_.state, files, links_);
  f.Image1->setText(QString());  // loaded: no longer "Loading..."
  if (!files.refused) {
    full1_ = pictures.Take(files.image1);
    // The small Image5 keeps its own copy of the main picture, so a click on it brings that
    // picture back after another one has replaced full1_.
    full5_ = full1_;
    full3_ = pictures.Take(files.image3);
    full4_ = pictures.Take(files.image4);
    SetPicture(f.Image1, full1_);
    SetPicture(f.Image5, full5_);
    SetPicture(f.Image3, full3_);
    SetPicture(f.Image4, full4_);
  }
  if (files.showPictureLinks) {
    f.Label9->show();
    f.Label10->show();
    f.Label11->show();
  }
  if (d.label1) f.Label1->setText(ToQt(*d.label1));
  if (d.label2) f.Label2->setText(ToQt(*d.label2));
  if (d.label3) f.Label3->setText(ToQt(*d.label3));
  if (d.label4) f.Label4->setText(ToQt(*d.label4));
  if (d.label4Hint) f.Label4->setToolTip(ToQt(*d.label4Hint));
  if (d.label4Visible) f.Label4->setVisible(*d.label4Visible);
  f.Image6->setVisible(d.image6Visible);
  f.ProgressBar1->setValue(0);
  f.setEnabled(true);
  emit detailsShown(ToQt(files.id));
}

// Must run on the user-interface thread: loading_ falls through functions posted to it, so events
// have to be processed while waiting. User input is held back, but timers and other posted work
// still run, so callers must expect a changed list.
void CatalogueView::WaitForDetails() {
  while (loading_ > 0) {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    if (loading_ > 0) QThread::msleep(2);
  }
}

void CatalogueView::ClearPictures() {
  // The full pictures go as well as the labels; otherwise a resize would draw the old picture
  // again.
  full1_ = full5_ = full3_ = full4_ = QPixmap();
  for (ClickLabel* image : {form_.Image1, form_.Image3, form_.Image4, form_.Image5}) image->clear();
}

void CatalogueView::SetPicture(ClickLabel* label, const QPixmap& picture) {
  if (picture.isNull()) {
    label->clear();
    return;
  }
  // The aspect ratio is kept: an 800 x 600 picture on a 400 x 400 label becomes 400 x 300.
  label->setPixmap(picture.scaled(label->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void CatalogueView::ShowFullPicture(const QPixmap& picture) {
  // Stored as the current large picture so that a later resize scales this one. A null picture
  // empties the large label.
  full1_ = picture;
  SetPicture(form_.Image1, full1_);
}

void CatalogueView::ToggleMaximized() {
  if (form_.isMaximized()) {
    form_.showNormal();
  } else {
    form_.showMaximized();
  }
}

void CatalogueView::OpenLink(const std::string& link) {
  // Only web addresses from a record are handed to the system.
  if (link.empty() || !platform::IsWebLink(link)) return;
  if (openLink) openLink(link);
}

// ---- check marks -------------------------------------------------------------------

void CatalogueView::OnItemChanged(QListWidgetItem* item) {
  // Our own writes to items arrive here too and are ignored.
  if (quiet_ > 0) return;
  const bool now = item->checkState() == Qt::Checked;
  if (now == item->data(kCheckedRole).toBool()) return;  // not a change of the check mark
  // setData raises itemChanged again, hence the silence around it.
  ++quiet_;
  item->setData(kCheckedRole, now);
  --quiet_;
  // Handled once the list has finished its own event: the handling may wait
  // for a detail load and the list may change meanwhile.
  const int row = form_.CheckListBox1->row(item);
  const QString text = item->text();
  // Row and text are passed instead of the item pointer, since a refill before the posted call
  // would delete the item.
  PostToUiThread(this, [this, row, text, now] { CheckChanged(row, text, now); });
}

// Sets the mark and its remembered value together and silently, so a correction by code is not
// handled as a click by the user.
void CatalogueView::SetEntryChecked(int row, bool checked) {
  QListWidgetItem* item = form_.CheckListBox1->item(row);
  if (!item) return;
  ++quiet_;
  item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
  item->setData(kCheckedRole, checked);
  --quiet_;
}

void CatalogueView::CheckChanged(int row, const QString& text, bool checked) {
  QListWidget* list = form_.CheckListBox1;
  // The main connection must be free.
  WaitForDetails();
  QListWidgetItem* item = list->item(row);
  // Waiting processed events, so the row may now be gone, hold another mod or have been switched
  // back; such a request is dropped.
  if (!item || item->text() != text || (item->checkState() == Qt::Checked) != checked) return;

  // A snapshot of the list for the handling, which works on plain data. Its changes to the marks
  // and the selection are copied back to the widgets below.
  ShownModList shown;
  shown.category = form_.RadioGroup1->SelectedText().toStdString();
  for (int i = 0; i < list->count(); ++i) {
    shown.names.push_back(list->item(i)->text().toStdString());
    shown.checked.push_back(list->item(i)->checkState() == Qt::Checked);
  }
  shown.selected = row;

  const CheckOutcome outcome = pallax::CheckChanged(ctx_, hooks_, shown, row);
  if (outcome == CheckOutcome::NoMod) return;
  // Bounded by both sizes, because the list and the snapshot need not have the same length after
  // the handling.
  for (int i = 0; i < list->count() && i < static_cast<int>(shown.checked.size()); ++i) {
    SetEntryChecked(i, shown.checked[i]);
  }
  if (shown.selected >= 0 && shown.selected != list->currentRow()) {
    // Silent, so that the row change does not load the details itself; the check at the end does
    // it once.
    ++quiet_;
    list->setCurrentRow(shown.selected);
    --quiet_;
  }
  // A click on the check box of another entry made it current without
  // showing it.
  ShowDetailsIfOtherEntry();
}

void CatalogueView::ShowDetailsIfOtherEntry() {
  const QListWidgetItem* item = form_.CheckListBox1->currentItem();
  // The name is compared as well as the row, because after a refill the same row can hold another
  // mod.
  if (item && quiet_ == 0 && (form_.CheckListBox1->currentRow() != detailsRow_ || item->text() != detailsName_)) {
    ShowDetails();
  }
}

void CatalogueView::UpdateContentLabel() { form_.Label5->setText(ToQt(ContentLabelText(ctx_.state))); }

// ---- picture pre-download ------------------------------------------------------------

void CatalogueView::StartPicturePredownload() {
  TMainForm& f = form_;
  // The three links act as one, so all are disabled against a second click while the download
  // runs.
  for (ClickLabel* link : {f.Label9, f.Label10, f.Label11}) link->setEnabled(false);
  f.ProgressBar2->show();
  ctx_.log.AddLogLine(kLogPredownloadStart);
  windows_.Form3->TabSheet1->Button5->click();
}

void CatalogueView::RunPredownloadButton() {
  // A second start while one runs would wait for the picture connection
  // that the running thread holds.
  if (predownloadRunning_) return;
  // Without the picture connection nothing is started and the running flag stays clear.
  if (!ConnectSecondary(ctx_, ctx_.pictureConn, 2)) return;
  predownloadRunning_ = true;
  // The worker gets its own copy of the list, independent of later changes to the shared state.
  const LineList serverModList = ctx_.state.ServerModList;
  windows_.catalogueHost.StartWorker("PredownloadALLpictures", [this, serverModList] {
    // The host lives on the worker's stack, which suffices because its calls wait for the
    // user-interface thread. Its callback starts the directory scan on a further worker once the
    // download has completed.
    WindowPredownloadHost host(windows_, this, [this] {
      auto& catalogueHost = windows_.catalogueHost;
      AppContext& ctx = ctx_;
      // The references captured here name the long-lived context and host objects, not the local
      // variables, so they stay valid after the callback has returned.
      catalogueHost.StartWorker("scanwotdir", [&ctx, &catalogueHost] { (void)ScanWotDir(ctx, catalogueHost); });
    });
    (void)PredownloadALLpictures(ctx_, host, serverModList);
    // Reset for finished and stopped runs alike, and on the user-interface thread, where the flag
    // is also tested and set.
    PostToUiThread(this, [this] { predownloadRunning_ = false; });
  });
}

}  // namespace pallax::ui
