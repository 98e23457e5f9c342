/*
 * Uploads, deletes and looks up the picture archive on the server. Upload and Delete first ask for
 * a file or a confirmation on the UI thread and then pass a lambda to RunServerWork; CheckStatus
 * passes two, one that asks the server and one that writes the answer into Label48. The work
 * lambdas use the shared context and touch none of the page's widgets.
 */
#include "ui/admin_picture_zip_tab.h"

#include <QDateTime>
#include <QFileDialog>
#include <QGridLayout>
#include <QVBoxLayout>
#include <memory>

#include "admin/server_messages.h"
#include "ui/admin_host.h"
#include "ui/main_window.h"
#include "ui/qt_text.h"
#include "ui/window_set.h"

namespace pallax::ui {

namespace {

const char* const kMapHelp =
    "Users can download all preview pictures in one piece: their program fetches and unpacks MAP.zip first and then "
    "fetches the pictures still missing one by one.\n\nBuilding the archive: reset and delete the preview pictures, "
    "let Pallax download all preview pictures and open the XVM settings once, close Pallax, and zip the folder IMG "
    "of the local data folder, so that the archive holds entries such as IMG/Pictures.jpg and "
    "IMG/XVM/Picture222.jpg.\n\nOnly pictures (.jpg, .png) below IMG/ are accepted: anything else refuses the "
    "archive before it is uploaded.";

}  // namespace

AdminPictureZipTab::AdminPictureZipTab(WindowSet& windows, QtAdminHost& host, QWidget* parent)
    : QWidget(parent), windows_(windows), host_(host) {
  setObjectName("PictureZipPage");
  Frame = new QGroupBox(kTitle, this);
  Frame->setObjectName("PictureZipPageFrame");
  Button32 = new QPushButton("Upload new MAP.zip", Frame);
  Button32->setObjectName("Button32");
  Button33 = new QPushButton("Delete MAP.zip (Disable this Function)", Frame);
  Button33->setObjectName("Button33");
  Label47 = new ClickLabel("Check Status (Click HERE)", Frame);
  Label47->setObjectName("Label47");
  Label47->setCursor(Qt::PointingHandCursor);
  Label47->setStyleSheet("text-decoration: underline;");
  Label48 = new QLabel("STATUS: ", Frame);
  Label48->setObjectName("Label48");
  Memo12 = new QPlainTextEdit(kMapHelp, Frame);
  Memo12->setObjectName("Memo12");
  Memo12->setReadOnly(true);
  auto* grid = new QGridLayout(Frame);
  grid->addWidget(Button32, 0, 0);
  grid->addWidget(Button33, 0, 1);
  grid->addWidget(Label47, 1, 0);
  grid->addWidget(Label48, 1, 1);
  grid->addWidget(Memo12, 2, 0, 1, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Frame);

  chooseArchive = [this]() -> std::optional<std::filesystem::path> {
    const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), "*.zip");
    if (file.isEmpty()) return std::nullopt;
    return std::filesystem::path(file.toStdString());
  };
  connect(Button32, &QPushButton::clicked, this, &AdminPictureZipTab::Upload);
  connect(Button33, &QPushButton::clicked, this, &AdminPictureZipTab::Delete);
  connect(Label47, &ClickLabel::clicked, this, &AdminPictureZipTab::CheckStatus);
}

void AdminPictureZipTab::Upload() {
  const auto file = chooseArchive ? chooseArchive() : std::nullopt;
  if (!file) {
    // No work is started after a cancel, so the end is reported here; Delete does the same when
    // the question is answered with no.
    host_.AdminWorkFinished();
    return;
  }
  AppContext& ctx = windows_.ctx;
  const std::filesystem::path zip = *file;
  // The path is captured by value because the local variable may be gone while the worker still
  // runs.
  host_.RunServerWork("mapupload", [&ctx, zip] {
    Status s = UploadPictureArchive(ctx, zip);
    if (s.ok()) {
      ctx.Inform("Upload OK");
    } else if (s.error().code == kServerTextRefused) {
      ctx.Inform(s.error().message);
    } else {
      ctx.ShowError(s.error().message);
    }
  });
}

void AdminPictureZipTab::Delete() {
  AppContext& ctx = windows_.ctx;
  if (!ctx.ConfirmDefaultNo("Delete MAP.zip on the server? Users then fetch the pictures one by one.")) {
    host_.AdminWorkFinished();
    return;
  }
  host_.RunServerWork("mapdelete", [&ctx] {
    Status s = DeleteServerFile(ctx, kPictureArchiveFile);
    if (s.ok()) {
      ctx.Inform("OK Deleted");
    } else {
      ctx.ShowError(s.error().message);
    }
  });
}

void AdminPictureZipTab::CheckStatus() {
  AppContext& ctx = windows_.ctx;
  // Carries the answer from the work lambda to the one that updates the label. Both hold the
  // pointer, so the value lives until the later one is finished. The optional is empty until the
  // server has been asked, so the second lambda relies on the first having run.
  auto present = std::make_shared<std::optional<Result<bool>>>();
  host_.RunServerWork(
      "mapstatus",
      [&ctx, present] {
        *present = ServerFileShown(ctx, kPictureArchiveFile);
        if (!(*present)->ok()) ctx.ShowError((*present)->error().message);
      },
      [this, present] {
        // The work lambda has already shown the error. The label keeps its earlier status together
        // with the earlier time.
        if (!(*present)->ok()) return;
        const QString time = QTime::currentTime().toString("hh:mm:ss");
        // The three stars go through the shared pointer, the optional and the Result to the bool
        // itself; with fewer, the test would not ask whether the file is there. The time is added
        // so that the admin can see how old the status is.
        Label48->setText(ToQt(***present ? kMapPresentText : kMapMissingText) + time);
      });
}

}  // namespace pallax::ui
