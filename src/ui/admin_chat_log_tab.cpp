/*
 * Moves two text files and a list of support reports between the server and the page's widgets.
 * Each server action has the same shape: what it needs is copied first, the work function given to
 * RunServerWork stores its outcome in a shared result and reports errors, and the follow-up
 * function changes the page only if that result is ok. LoadText and SaveText serve both text files
 * through a TextFile, whose loaded copy ties a save to the load before it. Loading and deleting
 * reports both refill the list through ShowReports, whose mark on each item decides what may be
 * opened or deleted.
 */
#include "ui/admin_chat_log_tab.h"

#include <QDesktopServices>
#include <QGridLayout>
#include <QLabel>
#include <QUrl>
#include <QVBoxLayout>
#include <memory>
#include <optional>

#include "remote/server_files.h"
#include "ui/admin_host.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/window_set.h"

namespace pallax::ui {

namespace {

template <class W>
W* Named(W* widget, const QString& name) {
  widget->setObjectName(name);
  return widget;
}

// Splitting an empty string would give one empty line, so an empty memo is returned early as no
// lines at all. A final newline does count: "a\n" gives "a" and an empty line.
LineList MemoLines(const QPlainTextEdit* memo) {
  LineList lines;
  const QString text = memo->toPlainText();
  if (text.isEmpty()) return lines;
  for (const QString& line : text.split('\n')) lines.Add(line.toStdString());
  return lines;
}

}  // namespace

AdminChatLogTab::AdminChatLogTab(WindowSet& windows, QtAdminHost& host, QWidget* parent)
    : QWidget(parent), windows_(windows), host_(host) {
  setObjectName("ChatDonationLogPage");
  Frame = new QGroupBox(kTitle, this);
  Frame->setObjectName("ChatDonationLogPageFrame");
  Memo6 = Named(new QPlainTextEdit(Frame), "Memo6");
  Button10 = Named(new QPushButton("Load", Frame), "Button10");
  Button9 = Named(new QPushButton("Save changes", Frame), "Button9");
  Memo13 = Named(new QPlainTextEdit(Frame), "Memo13");
  Memo13->setLineWrapMode(QPlainTextEdit::NoWrap);
  Button34 = Named(new QPushButton("Load", Frame), "Button34");
  Button35 = Named(new QPushButton("Save changes", Frame), "Button35");
  Label46 = Named(new ClickLabel("User Uploads (Python.log) click here for load list", Frame), "Label46");
  Label46->setCursor(Qt::PointingHandCursor);
  Label46->setStyleSheet("text-decoration: underline;");
  ListBox4 = Named(new QListWidget(Frame), "ListBox4");
  ListBox4->setEnabled(false);
  Button30 = Named(new QPushButton("delete selected", Frame), "Button30");
  Button31 = Named(new QPushButton("Open selected Log File", Frame), "Button31");
  Button30->setEnabled(false);
  Button31->setEnabled(false);
  // Must follow the creation of Memo6 and Memo13, because the memo pointers are copied here.
  donation_ = {kDonationFile, Memo6, {}};
  serverLog_ = {kServerChangeLogFile, Memo13, {}};

  auto* grid = new QGridLayout(Frame);
  grid->addWidget(new QLabel("Donation List", Frame), 0, 0, 1, 2);
  grid->addWidget(Memo6, 1, 0, 1, 2);
  grid->addWidget(Button10, 2, 0);
  grid->addWidget(Button9, 2, 1);
  grid->addWidget(new QLabel("Edit Server Log ", Frame), 0, 2, 1, 2);
  grid->addWidget(Memo13, 1, 2, 1, 2);
  grid->addWidget(Button34, 2, 2);
  grid->addWidget(Button35, 2, 3);
  grid->addWidget(Label46, 0, 4, 1, 2);
  grid->addWidget(ListBox4, 1, 4, 1, 2);
  grid->addWidget(Button30, 2, 4);
  grid->addWidget(Button31, 2, 5);
  for (int c : {0, 1, 2, 3, 4, 5}) grid->setColumnStretch(c, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Frame);

  // Set as a member rather than called directly, and read only when a report has been fetched, so
  // it can be replaced after construction.
  openFile = [](const std::filesystem::path& file) {
    QDesktopServices::openUrl(QUrl::fromLocalFile(ToQt(file.string())));
  };
  connect(Button10, &QPushButton::clicked, this, [this] { LoadText(donation_); });
  connect(Button9, &QPushButton::clicked, this, [this] { SaveText(donation_); });
  connect(Button34, &QPushButton::clicked, this, [this] { LoadText(serverLog_); });
  connect(Button35, &QPushButton::clicked, this, [this] { SaveText(serverLog_); });
  connect(Label46, &ClickLabel::clicked, this, &AdminChatLogTab::LoadReports);
  connect(ListBox4, &QListWidget::currentRowChanged, this, [this](int) { SelectionChanged(); });
  connect(Button30, &QPushButton::clicked, this, &AdminChatLogTab::DeleteSelectedReport);
  connect(Button31, &QPushButton::clicked, this, &AdminChatLogTab::OpenSelectedReport);
}

void AdminChatLogTab::LoadText(TextFile& file) {
  AppContext& ctx = windows_.ctx;
  // Both functions below hold this pointer, so the result outlives this method. The optional is
  // empty until the work function fills it; the follow-up's ***result goes through pointer,
  // optional and Result to the ServerText.
  auto result = std::make_shared<std::optional<Result<ServerText>>>();
  const auto local = ctx.state.DataDir / file.name;
  const std::string name = file.name;
  host_.RunServerWork(
      "textload",
      [&ctx, result, local, name] {
        *result = LoadServerText(ctx, name, local);
        if (!(*result)->ok()) ctx.ShowError((*result)->error().message);
      },
      [&file, result] {
        // After a failed load the memo and the previously loaded copy stay as they were.
        if (!(*result)->ok()) return;
        // Kept beside the memo's text because SaveText passes it to SaveServerText as the copy the
        // edits started from.
        file.loaded = ***result;
        QStringList lines;
        for (const auto& l : file.loaded.lines.lines()) lines << ToQt(l);
        file.memo->setPlainText(lines.join('\n'));
      });
}

void AdminChatLogTab::SaveText(TextFile& file) {
  AppContext& ctx = windows_.ctx;
  if (!file.loaded.loaded) {
    ctx.Inform(std::string("Press \"Load\" first: ") + file.name + " is saved only over a loaded copy.");
    // This path never reaches RunServerWork, so the host is told here that the action is over; the
    // early returns of the report actions do the same.
    host_.AdminWorkFinished();
    return;
  }
  auto result = std::make_shared<std::optional<Result<ServerText>>>();
  const auto local = ctx.state.DataDir / file.name;
  // The loaded copy and the memo's lines are taken by value before the work starts, so the work
  // function touches neither the widget nor the TextFile.
  const ServerText loaded = file.loaded;
  const LineList lines = MemoLines(file.memo);
  host_.RunServerWork(
      "textsave",
      [&ctx, result, local, loaded, lines] {
        *result = SaveServerText(ctx, loaded, lines, local,
                                 [&ctx](const std::string& q) { return ctx.ConfirmDefaultNo(q); });
        if ((*result)->ok()) {
          ctx.Inform("OK");
        } else if ((*result)->error().code == kServerTextChanged) {
          // A changed server copy that ended the save is shown as a message, apart from the error
          // box used for other failures.
          ctx.Inform((*result)->error().message);
        } else {
          ctx.ShowError((*result)->error().message);
        }
      },
      [&file, result] {
        // The saved text becomes the starting point of the next save, so a second save needs no
        // new load. After a failure the old starting point stays, and so do the memo's edits.
        if ((*result)->ok()) file.loaded = ***result;
      });
}

void AdminChatLogTab::ShowReports(const std::vector<ReportEntry>& entries) {
  ListBox4->clear();
  for (const auto& e : entries) {
    auto* item = new QListWidgetItem(ToQt(e.name), ListBox4);
    // The mark travels with the item, so the selection, delete and open handlers can test it
    // without keeping the entries.
    item->setData(Qt::UserRole, e.plain);
    if (!e.plain) {
      item->setToolTip("Not a plain report name: listed only, never opened or deleted.");
      item->setForeground(QColor(200, 60, 60));
    }
  }
  ListBox4->setEnabled(true);
  // Refilling the list doesn't have to change the current row, so the buttons are set here without
  // waiting for that signal.
  SelectionChanged();
}

void AdminChatLogTab::SelectionChanged() {
  QListWidgetItem* item = ListBox4->currentItem();
  // With no current item the null test comes first and both buttons end up disabled.
  const bool plain = item != nullptr && item->data(Qt::UserRole).toBool();
  Button30->setEnabled(plain);
  Button31->setEnabled(plain);
}

void AdminChatLogTab::LoadReports() {
  AppContext& ctx = windows_.ctx;
  auto result = std::make_shared<std::optional<Result<std::vector<ReportEntry>>>>();
  host_.RunServerWork(
      "reportlist",
      [&ctx, result] {
        *result = LoadReportIndex(ctx);
        if (!(*result)->ok()) ctx.ShowError((*result)->error().message);
      },
      [this, result] {
        if ((*result)->ok()) ShowReports(***result);
      });
}

void AdminChatLogTab::DeleteSelectedReport() {
  QListWidgetItem* item = ListBox4->currentItem();
  AppContext& ctx = windows_.ctx;
  // Repeats the test behind the button state, because this method is public and can be called
  // without the button.
  if (item == nullptr || !item->data(Qt::UserRole).toBool()) {
    host_.AdminWorkFinished();
    return;
  }
  const std::string name = item->text().toStdString();
  auto result = std::make_shared<std::optional<Result<std::vector<ReportEntry>>>>();
  host_.RunServerWork(
      "reportdelete",
      [&ctx, result, name] {
        *result = DeleteSupportReport(ctx, name);
        if (!(*result)->ok()) ctx.ShowError((*result)->error().message);
      },
      [this, result] {
        // DeleteSupportReport returns the list of entries to show next, so no separate reload is
        // needed; on failure the old list stays.
        if ((*result)->ok()) ShowReports(***result);
      });
}

void AdminChatLogTab::OpenSelectedReport() {
  QListWidgetItem* item = ListBox4->currentItem();
  AppContext& ctx = windows_.ctx;
  if (item == nullptr || !item->data(Qt::UserRole).toBool()) {
    host_.AdminWorkFinished();
    return;
  }
  const std::string name = item->text().toStdString();
  auto result = std::make_shared<std::optional<Result<std::filesystem::path>>>();
  host_.RunServerWork(
      "reportopen",
      [&ctx, result, name] {
        *result = FetchReport(ctx, name);
        if (!(*result)->ok()) ctx.ShowError((*result)->error().message);
      },
      [this, result] {
        // An empty std::function throws when called, so openFile is tested before it gets the
        // fetched file's path.
        if ((*result)->ok() && openFile) openFile(***result);
      });
}

}  // namespace pallax::ui
