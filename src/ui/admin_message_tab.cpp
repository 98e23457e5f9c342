/*
 * Lets an admin read, write and remove the start message on the server, and the picture that goes
 * with it. Each action checks its input on the interface thread, then gives RunServerWork a worker
 * part that talks to the server and, where the page must change, a closing part that updates the
 * controls. Values pass between the two through shared pointers, because the method that started
 * them has returned by then. loaded_ ties the message actions together: ShowStatus sets it, and
 * SaveMessage refuses to run without it and compares against it.
 */
#include "ui/admin_message_tab.h"

#include <QDateTime>
#include <QFileDialog>
#include <QGridLayout>
#include <QPixmap>
#include <QVBoxLayout>

#include "remote/server.h"
#include "remote/server_files.h"
#include "ui/admin_host.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/radio_group.h"
#include "ui/memo_text.h"
#include "ui/window_set.h"

namespace pallax::ui {

namespace {

template <class W>
W* Named(W* widget, const QString& name) {
  widget->setObjectName(name);
  return widget;
}

}  // namespace

AdminMessageTab::AdminMessageTab(WindowSet& windows, QtAdminHost& host, QWidget* parent)
    : QWidget(parent), windows_(windows), host_(host) {
  setObjectName("ServerMessagePage");
  Frame = new QGroupBox(kTitle, this);
  Frame->setObjectName("ServerMessagePageFrame");
  RadioGroup5 = Named(new RadioGroup("Message Options", Frame), "RadioGroup5");
  // The order matters: index 0 allows the start and index 1 blocks it, and both ShowStatus and
  // SaveMessage rely on these positions.
  RadioGroup5->SetItems({"Show Message and allow to start Pallax",
                         "Show Message and blocking to start Pallax (only admin can start Pallax)"});
  Memo8 = Named(new QPlainTextEdit("Message", Frame), "Memo8");
  Edit28 = Named(new QLineEdit(Frame), "Edit28");
  Memo9 = Named(new QPlainTextEdit(Frame), "Memo9");
  Memo9->setReadOnly(true);
  Label31 = Named(new QLabel("Start of Pallax allowed: ", Frame), "Label31");
  Label29 = Named(new ClickLabel("Check Message STATUS on SERVER: (Click here for refresh)", Frame), "Label29");
  Label29->setCursor(Qt::PointingHandCursor);
  Label29->setStyleSheet("text-decoration: underline;");
  Button19 = Named(new QPushButton("Save Message ", Frame), "Button19");
  Button20 = Named(new QPushButton("Remove Message", Frame), "Button20");
  Image7 = Named(new QLabel(Frame), "Image7");
  Image7->setMinimumSize(240, 135);
  Image7->setAlignment(Qt::AlignCenter);
  Image7->setFrameShape(QFrame::Box);
  Button36 = Named(new QPushButton("Upload Picture", Frame), "Button36");
  Button37 = Named(new QPushButton("Delete Picture", Frame), "Button37");
  Label49 = Named(new ClickLabel("Check Picture STATUS on SERVER: (Click here for refresh)", Frame), "Label49");
  Label49->setCursor(Qt::PointingHandCursor);
  Label49->setStyleSheet("text-decoration: underline;");

  auto* grid = new QGridLayout(Frame);
  grid->addWidget(RadioGroup5, 0, 0, 1, 2);
  grid->addWidget(Memo8, 1, 0, 1, 2);
  grid->addWidget(new QLabel("Chat Link for blocked server", Frame), 2, 0);
  grid->addWidget(Edit28, 2, 1);
  grid->addWidget(Button19, 3, 0);
  grid->addWidget(Button20, 3, 1);
  grid->addWidget(Label29, 0, 2, 1, 2);
  grid->addWidget(Memo9, 1, 2, 1, 2);
  grid->addWidget(Label31, 2, 2, 1, 2);
  grid->addWidget(Label49, 4, 0, 1, 2);
  grid->addWidget(Image7, 5, 0, 1, 2);
  grid->addWidget(Button36, 6, 0);
  grid->addWidget(Button37, 6, 1);
  grid->setColumnStretch(1, 1);
  grid->setColumnStretch(3, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Frame);

  choosePicture = [this]() -> std::optional<std::filesystem::path> {
    const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), "JPEG Image File (*.jpg)");
    // An empty string means that the dialog was cancelled.
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
  };
  connect(Label29, &ClickLabel::clicked, this, &AdminMessageTab::LoadStatus);
  connect(Button19, &QPushButton::clicked, this, &AdminMessageTab::SaveMessage);
  connect(Button20, &QPushButton::clicked, this, &AdminMessageTab::RemoveMessage);
  connect(Button36, &QPushButton::clicked, this, &AdminMessageTab::UploadPicture);
  connect(Button37, &QPushButton::clicked, this, &AdminMessageTab::DeletePicture);
  connect(Label49, &ClickLabel::clicked, this, &AdminMessageTab::LoadPicture);
}

// Takes over a server copy as the new basis for saving and shows it. loaded_ is set before the
// text is parsed, so a server without a message also counts as a status that was checked.
void AdminMessageTab::ShowStatus(const ServerText& text) {
  loaded_ = text;
  const StartMessage m = ParseStartMessage(text.lines);
  // Without a message only the status fields change, with the time of the check added. Memo8,
  // Edit28 and the chosen option keep what the admin has entered.
  if (!m.present) {
    Memo9->setPlainText(ToQt(std::string(kNoMessageOnServerText)) +
                        QDateTime::currentDateTime().toString("dd.MM.yyyy hh:mm:ss"));
    Label31->clear();
    return;
  }
  SetMemoLines(Memo9, m.statusLines);
  // Only a blocking message fills Edit28 with its page; otherwise the field keeps its content.
  if (m.blocked) {
    Label31->setText(kStartAllowedNoText);
    Edit28->setText(ToQt(m.page));
  } else {
    Label31->setText(kStartAllowedYesText);
  }
  // The loaded message is the starting point of the next save.
  SetMemoLines(Memo8, m.message);
  RadioGroup5->SetItemIndex(m.blocked ? 1 : 0);
}

void AdminMessageTab::LoadStatus() {
  AppContext& ctx = windows_.ctx;
  // The optional is empty until the worker assigns it. The closing part may read it without a
  // check because RunServerWork runs that part after the work.
  auto result = std::make_shared<std::optional<Result<ServerText>>>();
  const auto local = ctx.state.DataDir / "Admin" / kStartMessageAdminCopy;
  host_.RunServerWork(
      "messagestatus", [&ctx, result, local] { *result = LoadServerText(ctx, kStartMessageFile, local); },
      [this, result] {
        if ((*result)->ok()) {
          // The three stars step through the shared pointer, the optional and the Result to the
          // ServerText.
          ShowStatus(***result);
        } else {
          windows_.ctx.ShowError((*result)->error().message);
        }
      });
}

// Checks run from cheap to final: a loaded status, a chosen option, a message that can be
// composed, and last the question about blocking. Nothing reaches the server until they have
// passed, and each early exit calls AdminWorkFinished because RunServerWork, which would do so, is
// never started.
void AdminMessageTab::SaveMessage() {
  AppContext& ctx = windows_.ctx;
  if (!loaded_.loaded) {
    ctx.Inform("Click \"Check Message STATUS on SERVER\" first: the message is saved only over a loaded one.");
    host_.AdminWorkFinished();
    return;
  }
  const int option = RadioGroup5->ItemIndex();
  // ItemIndex is negative while no option is chosen. Without this check, -1 would be taken as "not
  // blocking" below.
  if (option < 0) {
    ctx.Inform("Choose a Message Option first: nothing was saved.");
    host_.AdminWorkFinished();
    return;
  }
  const bool block = option == 1;
  auto lines = ComposeStartMessage(MemoLines(Memo8), block, Edit28->text().trimmed().toStdString());
  if (!lines.ok()) {
    ctx.Inform(lines.error().message);
    host_.AdminWorkFinished();
    return;
  }
  // Only a blocking message asks; for option 0 the condition ends at block and no question
  // appears.
  if (block && !ctx.ConfirmDefaultNo("Block the start of Pallax for everyone but admins? Users see only this "
                                     "message and the chat page.")) {
    host_.AdminWorkFinished();
    return;
  }
  auto result = std::make_shared<std::optional<Result<ServerText>>>();
  const auto local = ctx.state.DataDir / "Admin" / kStartMessageAdminCopy;
  // The worker gets copies of the loaded text and the new lines, so it reads neither loaded_ nor
  // the controls while it runs.
  const ServerText loaded = loaded_;
  const LineList wanted = *lines;
  host_.RunServerWork(
      "messagesave",
      [&ctx, result, local, loaded, wanted] {
        *result = SaveServerText(ctx, loaded, wanted, local, [&ctx](const std::string& q) { return ctx.ConfirmDefaultNo(q); });
        if ((*result)->ok()) {
          ctx.Inform("OK");
        } else if ((*result)->error().code == kServerTextChanged) {
          ctx.Inform((*result)->error().message);
        } else {
          ctx.ShowError((*result)->error().message);
        }
      },
      [this, result] {
        // The saved text becomes loaded_, so the next save is compared with this one and needs no
        // new status check.
        if ((*result)->ok()) ShowStatus(***result);
      });
}

void AdminMessageTab::RemoveMessage() {
  AppContext& ctx = windows_.ctx;
  const auto local = ctx.state.DataDir / "Admin" / kStartMessageAdminCopy;
  auto ok = std::make_shared<bool>(false);
  host_.RunServerWork(
      "messageremove",
      [&ctx, local, ok] {
        // With an error code, remove does not throw, and a local copy that does not exist is no
        // error.
        std::error_code ec;
        std::filesystem::remove(local, ec);
        Status s = DeleteServerFile(ctx, kStartMessageFile);
        if (s.ok()) {
          *ok = true;
          ctx.Inform("OK deleted");
        } else if (s.error().code == kServerTextMissing) {
          ctx.Inform("Cant delete... no message on server exists?");
        } else {
          ctx.ShowError(s.error().message);
        }
      },
      [this, ok] {
        // An empty text replaces loaded_, so a later save no longer starts from the removed
        // message.
        if (*ok) ShowStatus(ServerText{kStartMessageFile, true, false, {}});
      });
}

void AdminMessageTab::UploadPicture() {
  // An unset choosePicture acts like a cancelled dialog.
  const auto file = choosePicture ? choosePicture() : std::nullopt;
  if (!file) {
    host_.AdminWorkFinished();
    return;
  }
  AppContext& ctx = windows_.ctx;
  auto ok = std::make_shared<bool>(false);
  const std::filesystem::path picture = *file;
  host_.RunServerWork(
      "pictureupload",
      [&ctx, picture, ok] {
        Status s = UploadStartPicture(ctx, picture);
        *ok = s.ok();
        if (!s.ok()) ctx.ShowError(s.error().message);
      },
      [this, ok, picture] {
        // Shows the chosen local file without fetching it back from the server. Keeping the aspect
        // ratio fits the picture inside the label: at 240 by 135, a square picture of 1000 by 1000
        // becomes 135 by 135.
        if (*ok) Image7->setPixmap(QPixmap(ToQt(picture.string())).scaled(Image7->size(), Qt::KeepAspectRatio));
      });
}

void AdminMessageTab::DeletePicture() {
  AppContext& ctx = windows_.ctx;
  // No closing part is passed, so RunServerWork goes straight from enabling the window to the end
  // signal.
  host_.RunServerWork("picturedelete", [&ctx] {
    Status s = DeleteServerFile(ctx, kStartMessagePictureFile);
    if (s.ok()) {
      ctx.Inform("Deleted");
    } else if (s.error().code == kServerTextMissing) {
      ctx.Inform("Error or allready deleted");
    } else {
      ctx.ShowError(s.error().message);
    }
  });
}

void AdminMessageTab::LoadPicture() {
  AppContext& ctx = windows_.ctx;
  const auto local = ctx.state.DataDir / "Admin" / kStartPictureAdminCopy;
  // The number carries the outcome to the interface thread. It starts at 0, so each early return
  // after an error leaves Image7 as it was, without a separate assignment.
  auto shown = std::make_shared<int>(0);  // 0 error, 1 none, 2 shown
  host_.RunServerWork(
      "picturestatus",
      [&ctx, local, shown] {
        std::error_code ec;
        // The earlier local copy goes first, so it is not mistaken for the server's picture when
        // there is none or the download fails.
        std::filesystem::remove(local, ec);
        auto present = ServerFileShown(ctx, kStartMessagePictureFile);
        if (!present.ok()) {
          ctx.ShowError(present.error().message);
          return;
        }
        if (!*present) {
          *shown = 1;
          ctx.Inform("No Picture on Server");
          return;
        }
        // The download writes into this folder, which may not exist yet when nothing has been
        // stored there.
        std::filesystem::create_directories(local.parent_path(), ec);
        if (Status s = DownloadFile(ctx.mainConn, kStartMessagePictureFile, local); !s.ok()) {
          ctx.ShowError(s.error().message);
          return;
        }
        *shown = 2;
      },
      [this, shown, local] {
        // The pixmap is made here and not in the worker, because QPixmap belongs to the interface
        // thread. Only outcome 2 reads the local file, since only then has the download succeeded.
        if (*shown == 1) Image7->clear();
        if (*shown == 2) Image7->setPixmap(QPixmap(ToQt(local.string())).scaled(Image7->size(), Qt::KeepAspectRatio));
      });
}

}  // namespace pallax::ui
