/*
 * Collects a support report from the user and answers the questions that come up while it is sent.
 * Send() turns the fields into a SupportRequest and hands it to SendSupportReport together with
 * host_. The host's calls come back to the same form: they open the category list, pick the game's
 * log, show the preview or close the window.
 */
#include "ui/support_window.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFontDatabase>
#include <QFormLayout>
#include <QShowEvent>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "pallax/build_settings.h"
#include "platform/platform.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/window_placement.h"
#include "ui/window_set.h"

namespace pallax::ui {

namespace {

QLabel* Caption(const QString& text, QWidget* parent) {
  auto* label = new QLabel(text, parent);
  label->setTextFormat(Qt::PlainText);
  return label;
}

}  // namespace

// ---- ReportPreviewDialog ----------------------------------------------------

ReportPreviewDialog::ReportPreviewDialog(const QString& question, const QStringList& report, QWidget* parent)
    : QDialog(parent) {
  setObjectName("ReportPreviewDialog");
  setWindowTitle("Send Support.log now");
  setModal(true);
  resize(760, 560);
  auto* v = new QVBoxLayout(this);
  Question = new QLabel(question, this);
  Question->setObjectName("Question");
  Question->setTextFormat(Qt::PlainText);
  Question->setWordWrap(true);
  Report = new QPlainTextEdit(this);
  Report->setObjectName("Report");
  Report->setReadOnly(true);
  // Without wrapping, and in a fixed-width font, each line of the report stays one line on screen
  // and columns line up; long lines scroll sideways.
  Report->setLineWrapMode(QPlainTextEdit::NoWrap);
  Report->setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  Report->setPlainText(report.join('\n'));
  auto* buttons = new QDialogButtonBox(this);
  YesButton = buttons->addButton(QDialogButtonBox::Yes);
  NoButton = buttons->addButton(QDialogButtonBox::No);
  YesButton->setObjectName("YesButton");
  NoButton->setObjectName("NoButton");
  // Sending is never what Enter does by accident.
  YesButton->setAutoDefault(false);
  // A button in a dialog is auto-default unless told otherwise and takes Enter once it has the
  // focus. With that off for Yes, Enter goes to No even after the user tabs to Yes.
  NoButton->setDefault(true);
  NoButton->setFocus();
  connect(YesButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(NoButton, &QPushButton::clicked, this, &QDialog::reject);
  v->addWidget(Question);
  v->addWidget(Report, 1);
  v->addWidget(buttons);
}

// ---- QtSupportHost ----------------------------------------------------------

void QtSupportHost::DropCategoryList() { form_.ComboBox1->showPopup(); }

// A form whose chooseGameLog is empty gives the same answer as a cancelled dialog: no file.
std::optional<std::filesystem::path> QtSupportHost::ChooseGameLog() {
  if (form_.chooseGameLog) return form_.chooseGameLog(&form_);
  return std::nullopt;
}

// exec() runs its own event loop and returns once the user has answered, so the caller waits here
// while the form keeps repainting. Only Yes gives Accepted; No, Escape and closing the dialog all
// come back as false.
bool QtSupportHost::ConfirmReportUpload(const std::string& question, const LineList& report) {
  ReportPreviewDialog dialog(ToQt(question), ToQt(report), &form_);
  return dialog.exec() == QDialog::Accepted;
}

void QtSupportHost::CloseSupportWindow() { form_.close(); }

// ---- TForm9 -----------------------------------------------------------------

TForm9::TForm9(WindowSet& windows, QWidget* parent) : QWidget(parent, Qt::Window), windows_(windows) {
  setObjectName("TForm9");
  setWindowTitle("Send Log Files to Admin for technical Support.");
  resize(520, 520);

  auto* v = new QVBoxLayout(this);
  auto* heading = Caption("Do you have a Technical issue? ", this);
  heading->setObjectName("Label5");
  QFont big = heading->font();
  big.setPointSizeF(big.pointSizeF() * 1.4);
  big.setBold(true);
  heading->setFont(big);
  auto* subHeading = Caption("Write us here your Problem / wish. So we can try analyze / fix it in Future", this);
  subHeading->setObjectName("Label6");
  subHeading->setWordWrap(true);
  v->addWidget(heading);
  v->addWidget(subHeading);

  auto* form = new QFormLayout;
  Edit1 = new QLineEdit(this);
  Edit1->setObjectName("Edit1");
  auto* nameRow = new QHBoxLayout;
  nameRow->addWidget(Edit1, 1);
  nameRow->addWidget(Caption("Or you  email (for reply)", this));
  form->addRow(Caption("Your Pallax CHAT Name", this), nameRow);
  Edit2 = new QLineEdit(this);
  Edit2->setObjectName("Edit2");
  form->addRow(Caption("Teamviewer ID (Optional)", this), Edit2);
  Edit3 = new QLineEdit(this);
  Edit3->setObjectName("Edit3");
  // Shown while typed, hidden afterwards; the preview shows it before sending.
  Edit3->setEchoMode(QLineEdit::PasswordEchoOnEdit);
  form->addRow(Caption("Teamviewer Password (Optional)", this), Edit3);
  ComboBox1 = new QComboBox(this);
  ComboBox1->setObjectName("ComboBox1");
  ComboBox1->setPlaceholderText("Please select");
  for (const char* category : kSupportCategories) ComboBox1->addItem(category);
  // Index -1 means nothing chosen: the box shows its placeholder, and Request() passes the -1 on
  // as the category. Any other index is a position in kSupportCategories, since the items were
  // added in that order.
  ComboBox1->setCurrentIndex(-1);
  form->addRow(Caption("Problem Category", this), ComboBox1);
  v->addLayout(form);

  v->addWidget(Caption("Description of Problem", this));
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName("Memo1");
  v->addWidget(Memo1, 1);

  auto* bottom = new QHBoxLayout;
  auto* link = new ClickLabel("Download Teamviewer", this);
  Label4 = link;
  Label4->setObjectName("Label4");
  Label4->setTextFormat(Qt::PlainText);
  Label4->setCursor(Qt::PointingHandCursor);
  QFont underlined = Label4->font();
  underlined.setUnderline(true);
  Label4->setFont(underlined);
  Label4->setStyleSheet("color: palette(link);");
  Button1 = new QPushButton("Send Support.log now", this);
  Button1->setObjectName("Button1");
  bottom->addWidget(Label4);
  bottom->addStretch(1);
  bottom->addWidget(Button1);
  v->addLayout(bottom);

  chooseGameLog = [](QWidget* parent) -> std::optional<std::filesystem::path> {
    const QString file = QFileDialog::getOpenFileName(parent, "Please select your Python File", QString(), "*.log");
    // getOpenFileName returns an empty string when the user cancels.
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
  };
  openWebPage = [](const std::string& address) { return platform::OpenWebPage(address); };
  // The member is read at the click and not here, so a function put in later takes effect without
  // a new connection.
  connect(link, &ClickLabel::clicked, this, [this] { (void)openWebPage(build::kRemoteSupportDownload); });
  connect(Button1, &QPushButton::clicked, this, [this] { (void)Send(); });
}

SupportRequest TForm9::Request() const {
  SupportRequest request;
  request.senderName = Edit1->text().toStdString();
  request.remoteId = Edit2->text().toStdString();
  request.remotePassword = Edit3->text().toStdString();
  request.category = ComboBox1->currentIndex();
  const QString text = Memo1->toPlainText();
  // Splitting an empty string would still give one empty line, so an empty description is left
  // with no lines at all. Blank lines inside the text are kept: "a\n\nb" becomes three lines.
  if (!text.isEmpty()) {
    for (const QString& line : text.split('\n')) request.description.Add(line.toStdString());
  }
  return request;
}

void TForm9::showEvent(QShowEvent* e) {
  // The first opening is centred over the main window; later ones keep
  // where the user moved it.
  if (!placed_) {
    placed_ = true;
    CentreOverParent(*this);
  }
  QWidget::showEvent(e);
}

Status TForm9::Send() {
  // The host can show the preview, whose event loop goes on handling events, so the button stays
  // off until the sending returns. It is on again before sendFinished goes out, so a listener
  // finds the form ready for another try.
  Button1->setEnabled(false);
  Status sent = SendSupportReport(windows_.ctx, host_, Request());
  Button1->setEnabled(true);
  emit sendFinished(sent.ok());
  return sent;
}

}  // namespace pallax::ui
