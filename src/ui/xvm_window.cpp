/*
 * Shows the XVM options as slots in tab pages and passes the user's choices to the editor.
 * BuildTabs creates every slot hidden and empty; a load then calls SetStatus, SetTabs,
 * ShowCategory and FinishLoading through the host to fill and reveal them. A click goes through
 * OnSlotClicked to the editor and is undone in the slot when refused. Closing refreshes the
 * backup, at once or, while a load still runs, at the end of FinishLoading. The window methods
 * share quiet_ and closeAfterLoading_ without a lock, so they belong on the user-interface thread.
 */
#include "ui/xvm_window.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>

#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/radio_group.h"
#include "ui/window_set.h"
#include "ui/xvm_picture_window.h"
#include "ui/xvm_window_host.h"

namespace pallax::ui {

namespace {

constexpr const char* kSavingText = "Saving XVM config.... Please wait....";
constexpr const char* kConfigLabel = "Select a xvm CONFIG for editing (only for default available at the moment)";
// Slots per column from left to right, and the column panels of each tab.
constexpr std::array<int, 3> kColumnSlots = {7, 7, 6};
// Number 13 is left out because Panel13 is the status panel, not a column.
constexpr std::array<std::array<int, 3>, kXvmSlotCategories> kColumnPanels = {
    {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}, {14, 15, 16}}};
constexpr int kDesignWidth = 945;
constexpr int kDesignHeight = 600;

// Both arguments count from 1: category 2, option 3 is slot 20 * 1 + 3 = 23.
int SlotNumber(int category, int option) { return kXvmSlotsPerCategory * (category - 1) + option; }

// A magnifying glass with "+" or "-", in the text colour of the palette.
QPixmap ZoomPicture(const QColor& colour, bool larger) {
  QPixmap pixmap(26, 26);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(QPen(colour, 2));
  painter.drawEllipse(QRectF(3, 3, 14, 14));
  painter.drawLine(QPointF(15, 15), QPointF(23, 23));
  painter.drawLine(QPointF(6.5, 10), QPointF(13.5, 10));
  if (larger) painter.drawLine(QPointF(10, 6.5), QPointF(10, 13.5));
  return pixmap;
}

}  // namespace

TForm6::TForm6(WindowSet& windows) : QWidget(nullptr, Qt::Window), windows_(windows) {
  setObjectName("TForm6");
  setWindowTitle("XVM Settings");
  // The form is not finished here; the host's constructor only keeps the references and calls
  // nothing on it.
  host_ = std::make_unique<QtXvmHost>(windows_, *this);

  Label1 = new QLabel(kConfigLabel, this);
  Label1->setObjectName("Label1");
  Label1->setEnabled(false);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->addItems({kXvmDefaultConfigSet, "custom"});
  ComboBox1->setCurrentIndex(0);
  ComboBox1->setEnabled(false);

  const QColor text = palette().color(QPalette::WindowText);
  Image1 = new ClickLabel(this);
  Image1->setObjectName("Image1");
  Image1->setPixmap(ZoomPicture(text, true));
  Image1->setToolTip("Larger text");
  Image1->setCursor(Qt::PointingHandCursor);
  Image2 = new ClickLabel(this);
  Image2->setObjectName("Image2");
  Image2->setPixmap(ZoomPicture(text, false));
  Image2->setToolTip("Smaller text");
  Image2->setCursor(Qt::PointingHandCursor);

  Panel13 = new QWidget(this);
  Panel13->setObjectName("Panel13");
  Label2 = new QLabel(Panel13);
  Label2->setObjectName("Label2");
  Label2->setAlignment(Qt::AlignCenter);
  QFont bold = Label2->font();
  bold.setBold(true);
  bold.setPointSize(bold.pointSize() + 2);
  Label2->setFont(bold);
  auto* statusLayout = new QVBoxLayout(Panel13);
  statusLayout->addWidget(Label2);

  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName("PageControl1");
  PageControl1->setDocumentMode(true);
  BuildTabs();

  Button6 = new QPushButton("save and close", this);
  Button6->setObjectName("Button6");
  Button7 = new QPushButton(this);
  Button7->setObjectName("Button7");
  Button7->hide();

  auto* top = new QHBoxLayout();
  top->addWidget(Label1);
  top->addWidget(ComboBox1);
  top->addStretch(1);
  top->addWidget(Image1);
  top->addWidget(Image2);
  auto* v = new QVBoxLayout(this);
  v->addLayout(top);
  // The status panel and the tabs have the same stretch and take turns being visible, so whichever
  // is shown fills the middle of the window.
  v->addWidget(Panel13, 1);
  v->addWidget(PageControl1, 1);
  v->addWidget(Button6);

  connect(Image1, &ClickLabel::clicked, this, [this] { Zoom(1); });
  connect(Image2, &ClickLabel::clicked, this, [this] { Zoom(-1); });
  connect(Button6, &QPushButton::clicked, this, &QWidget::close);
  connect(Button7, &QPushButton::clicked, this, [this] { SetFontSize(windows_.ctx.state.XvmFontZoom); });

  Panel13->hide();
  resize(kDesignWidth, kDesignHeight);
}

// Defined here because the header only declares QtXvmHost, and the unique_ptr needs the complete
// type to delete it.
TForm6::~TForm6() = default;

void TForm6::BuildTabs() {
  for (int t = 1; t <= kXvmCategoryCount; ++t) {
    auto* sheet = new QWidget(PageControl1);
    sheet->setObjectName(QString("TabSheet%1").arg(t));
    TabSheets[static_cast<std::size_t>(t - 1)] = sheet;
    PageControl1->addTab(sheet, QString());
    if (t > kXvmSlotCategories) continue;  // tab 6 holds no slots

    auto* scroll = new QScrollArea(sheet);
    scroll->setObjectName(QString("ScrollBox%1").arg(t));
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setSizeAdjustPolicy(QAbstractScrollArea::AdjustToContents);
    auto* content = new QWidget(scroll);
    auto* columns = new QHBoxLayout(content);
    columns->setContentsMargins(4, 4, 4, 4);
    // Runs on across the columns instead of starting again in each: they hold options 1 to 7, 8 to
    // 14 and 15 to 20.
    int option = 1;
    for (std::size_t col = 0; col < kColumnSlots.size(); ++col) {
      const int panelNumber = kColumnPanels[static_cast<std::size_t>(t - 1)][col];
      auto* panel = new QWidget(content);
      panel->setObjectName(QString("Panel%1").arg(panelNumber));
      // Three columns fit the design width of 945 pixels without a scroll bar.
      panel->setMinimumWidth(t == 3 ? 270 : 290);
      // Three entries per tab, without a gap for number 13: tab 5, first column is index 12, which
      // holds Panel14.
      panels_[static_cast<std::size_t>((t - 1) * 3) + col] = panel;
      auto* stack = new QVBoxLayout(panel);
      stack->setContentsMargins(0, 0, 0, 0);
      stack->setSpacing(4);
      for (int n = 0; n < kColumnSlots[col]; ++n, ++option) {
        const int number = SlotNumber(t, option);
        auto* group = new RadioGroup(QString(), panel);
        group->setObjectName(QString("RadioGroup%1").arg(number));
        group->SetColumns(2);
        // Stays hidden until ShowCategory finds that the slot is visible.
        group->hide();
        slots_[static_cast<std::size_t>(number - 1)] = group;
        stack->addWidget(group);
        // The option is captured by value; a reference would refer to the loop's counter, which
        // changes and then goes out of scope.
        connect(group, &RadioGroup::Clicked, this, [this, t, option](int index) { OnSlotClicked(t, option, index); });
      }
      stack->addStretch(1);
      columns->addWidget(panel, 1);
    }
    scroll->setWidget(content);
    auto* sheetLayout = new QVBoxLayout(sheet);
    sheetLayout->setContentsMargins(0, 0, 0, 0);
    sheetLayout->addWidget(scroll);
  }
}

RadioGroup* TForm6::Slot(int number) const {
  return number >= 1 && number <= static_cast<int>(slots_.size()) ? slots_[static_cast<std::size_t>(number - 1)]
                                                                   : nullptr;
}

// Reverses SlotNumber and then picks the column. Slot 35 gives category 2, option 15, column 2 and
// so index 5, which is Panel6.
QWidget* TForm6::ColumnPanelOf(int number) const {
  if (!Slot(number)) return nullptr;
  const int category = (number - 1) / kXvmSlotsPerCategory + 1;
  const int option = (number - 1) % kXvmSlotsPerCategory + 1;
  // The limits 7 and 14 follow from kColumnSlots and must change together with it.
  const int column = option <= 7 ? 0 : option <= 14 ? 1 : 2;
  return panels_[static_cast<std::size_t>((category - 1) * 3 + column)];
}

bool TForm6::Open() {
  if (!editor_.Open(windows_.ctx, *host_)) return false;
  // Reset only when a new load was accepted; a refused Open must not cancel a close that waits for
  // the running load.
  closeAfterLoading_ = false;
  return true;
}

int TForm6::FontSize() const { return slots_[0]->font().pointSize(); }

void TForm6::SetFontSize(int size) {
  if (size < 1) return;
  for (RadioGroup* group : slots_) {
    QFont font = group->font();
    font.setPointSize(size);
    group->setFont(font);
  }
}

// Works on each slot's own size, so differences between slots survive. A slot that would fall
// below 1 point keeps its size while the others still change; pointSize() is -1 for a font set in
// pixels, so a step of 1 skips such a slot too.
void TForm6::Zoom(int delta) {
  for (RadioGroup* group : slots_) {
    QFont font = group->font();
    const int size = font.pointSize() + delta;
    if (size < 1) continue;
    font.setPointSize(size);
    group->setFont(font);
  }
}

// Puts the status panel in place of the tabs. They stay hidden until FinishLoading or SaveAndHide
// swaps the two back.
void TForm6::SetStatus(const QString& text) {
  Label2->setText(text);
  PageControl1->hide();
  Panel13->show();
}

void TForm6::SetTabs(const XvmTabs& tabs) {
  for (std::size_t n = 0; n < tabs.size(); ++n) {
    const int index = static_cast<int>(n);
    PageControl1->setTabText(index, ToQt(tabs[n].caption));
    PageControl1->setTabVisible(index, tabs[n].visible);
  }
}

void TForm6::ShowCategory(int category, const XvmSlots& filled) {
  // While this is above zero OnSlotClicked ignores signals, so filling the slots cannot be taken
  // for a choice by the user. Being a counter, it also allows nested use.
  ++quiet_;
  for (int k = 1; k <= kXvmSlotsPerCategory; ++k) {
    const XvmSlot& slot = filled[static_cast<std::size_t>(k - 1)];
    RadioGroup* group = Slot(SlotNumber(category, k));
    QStringList labels;
    for (const XvmChoice& choice : slot.choices) labels << ToQt(choice.label);
    group->setTitle(ToQt(slot.caption));
    group->SetItems(labels);
    group->setMinimumHeight(XvmSlotHeight(static_cast<int>(labels.size())));
    // Set after the items, because the index refers to the new list.
    group->SetItemIndex(slot.SelectedIndex());
    group->setVisible(slot.visible());
  }
  --quiet_;
}

void TForm6::FinishLoading() {
  Panel13->hide();
  PageControl1->show();
  for (int t = 0; t < PageControl1->count(); ++t) {
    // Hidden tabs are passed over, so the first page with a visible tab comes to the front; if
    // there is none, the current page stays.
    if (PageControl1->isTabVisible(t)) {
      PageControl1->setCurrentIndex(t);
      break;
    }
  }
  FitHeight();
  // Sent before a postponed close is handled, so directly connected receivers have run by the time
  // the saving begins.
  emit loadingFinished();
  if (closeAfterLoading_) {
    closeAfterLoading_ = false;
    SaveAndHide();
  }
}

// Only ever makes the window taller. With 1040 pixels of available height and a need of 1200, a
// window 600 high grows to 1000.
void TForm6::FitHeight() {
  // Brings the layout up to date first, so that the size hint counts the slots just shown.
  if (QLayout* l = layout()) l->activate();
  int need = sizeHint().height();
  if (const QScreen* s = screen()) need = std::min(need, s->availableGeometry().height() - 40);
  if (height() < need) resize(width(), need);
}

QPoint TForm6::PicturePlace(int category, int option) const {
  const RadioGroup* group = Slot(SlotNumber(category, option));
  // Without a visible slot to stand beside, the pop-up goes to the window's top right corner.
  if (!group || !group->isVisible()) return geometry().topRight();
  return group->mapToGlobal(QPoint(group->width() + 20, 0));
}

void TForm6::OnSlotClicked(int category, int option, int index) {
  // Drops signals raised while the program itself sets slots, and a negative index, which selects
  // nothing.
  if (quiet_ > 0 || index < 0) return;
  // Read before Choose runs, so the earlier selection is known whatever Choose does to the
  // editor's slots.
  const int before = editor_.CategorySlots(category)[static_cast<std::size_t>(option - 1)].SelectedIndex();
  const Status chosen = editor_.Choose(windows_.ctx, *host_, category, option, index);
  if (!chosen.ok()) {
    // The file keeps its value, and so does the slot.
    ++quiet_;
    Slot(SlotNumber(category, option))->SetItemIndex(before);
    --quiet_;
  }
  emit choiceApplied(category, option, chosen.ok());
}

// Does not hide the window itself: Qt does that once closeEvent has accepted the event. When the
// close was postponed, the window is already hidden by the time this runs.
void TForm6::SaveAndHide() {
  SetStatus(kSavingText);
  // RefreshBackup blocks this thread, so the status text has to be painted first. User input stays
  // queued, so no click or second close can come in between.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  const Status saved = editor_.RefreshBackup(windows_.ctx);
  // The tabs are put back even when the backup failed, so the window does not keep the saving
  // text.
  Panel13->hide();
  PageControl1->show();
  if (windows_.Form8) windows_.Form8->close();
  if (!saved.ok()) windows_.ctx.ShowError(saved.error().message);
  emit backupRefreshed(saved.ok());
}

void TForm6::closeEvent(QCloseEvent* e) {
  if (windows_.Form8) windows_.Form8->close();
  if (editor_.Loading()) {
    // The backup waits for the end of the loading, which still writes files.
    closeAfterLoading_ = true;
  } else {
    SaveAndHide();
  }
  // Accepted in both cases: a close during loading hides the window at once, and only the backup
  // comes later.
  e->accept();
}

}  // namespace pallax::ui
