#include "ui/donation_window.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QVBoxLayout>

#include "community/mining_donation.h"
#include "ui/qt_text.h"
#include "ui/ui_thread.h"
#include "ui/window_set.h"

namespace pallax::ui {

TForm11::TForm11(WindowSet& windows, QWidget* parent) : QWidget(parent, Qt::Window), windows_(windows) {
  setObjectName("TForm11");
  setWindowTitle("Donation with BTC Mining");
  resize(560, 430);

  MI = new QPlainTextEdit(this);
  MI->setObjectName("MI");
  MI->setReadOnly(true);
  MI->setPlainText(BuiltInInstructions());

  Label1 = new QLabel("Your Nickname (so we can add you to the Donation List)", this);
  Label1->setObjectName("Label1");
  Edit1 = new QLineEdit(kWorkerNamePreset, this);
  Edit1->setObjectName("Edit1");
  Edit1->setMaxLength(static_cast<int>(kNicknameMaxLength));

  Label3 = new QLabel("Downloading ...", this);
  Label3->setObjectName("Label3");
  Label3->hide();
  SetLabel3Colour(Qt::white);

  Button1 = new QPushButton("INSTALL MINER", this);
  Button1->setObjectName("Button1");
  Button2 = new QPushButton("Run the Miner", this);
  Button2->setObjectName("Button2");
  Button3 = new QPushButton("Uninstall MINER", this);
  Button3->setObjectName("Button3");

  Timer1 = new QTimer(this);
  Timer1->setObjectName("Timer1");
  Timer1->setInterval(1000);
  connect(Timer1, &QTimer::timeout, this, [this] {
    label3Red_ = !label3Red_;
    SetLabel3Colour(label3Red_ ? Qt::red : Qt::white);
  });

  connect(Button1, &QPushButton::clicked, this, &TForm11::PressInstall);
  connect(Button2, &QPushButton::clicked, this,
          [this] { (void)RunMiner(windows_.ctx, GameDir(), windows_.programStarter); });
  connect(Button3, &QPushButton::clicked, this,
          [this] { (void)UninstallMiner(windows_.ctx, GameDir(), windows_.programStarter); });

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(Button1);
  buttons->addWidget(Button2);
  buttons->addWidget(Button3);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(MI, 1);
  layout->addWidget(Label1);
  layout->addWidget(Edit1);
  layout->addWidget(Label3);
  layout->addLayout(buttons);
}

QString TForm11::BuiltInInstructions() {
  return QStringLiteral(
      "You own an Nvidia graphics card? Then you can support this server without spending money.\n"
      "\n"
      "INSTALL MINER downloads NiceHash Miner 2 from the server and installs it with your nickname as its "
      "worker name. The mining proceeds go to the server owner; the nickname lets us add you to the donation "
      "list.\n"
      "\n"
      "Many antivirus programs report the miner as harmful. Add an exception for the folder "
      "\"C:\\users\\YOURNAME\\AppData\\Roaming\\nhm2\" (inside the game's Wine prefix on Linux).\n"
      "\n"
      "You need INSTALL MINER only once; after that just start the miner with Run the Miner.\n"
      "\n"
      "Do not let the miner run while you play. Mining uses your graphics card: the computer gets hotter and "
      "louder and uses more power. You use the miner at your own risk.");
}

std::filesystem::path TForm11::GameDir() const {
  // The settings dialog's field as it stands, else GameDir.
  const auto field = windows_.catalogueHost.GameDirField();
  return field && !field->empty() ? *field : windows_.ctx.state.GameDir;
}

void TForm11::SetLabel3Colour(const QColor& colour) {
  QPalette palette = Label3->palette();
  palette.setColor(QPalette::WindowText, colour);
  Label3->setPalette(palette);
}

void TForm11::PressInstall() {
  AppContext& ctx = windows_.ctx;
  const DownloadedProgram installer = windows_.minerInstaller;
  Label3->setText("Downloading...");
  std::error_code ec;
  std::filesystem::remove(ctx.state.DataDir / installer.fileName, ec);
  // Nothing is downloaded that this build would not start.
  if (Status s = CanInstallMiner(installer, GameDir()); !s.ok()) {
    ctx.ShowError(s.error().message);
    emit installFinished(false);
    return;
  }
  if (!ConnectDonation(ctx).ok()) {
    emit installFinished(false);
    return;
  }
  Label3->show();
  Timer1->start();
  Button1->setEnabled(false);
  windows_.catalogueHost.StartWorker("getdonation", [this, &ctx, installer] {
    const Status downloaded = DownloadMinerFiles(ctx, installer);
    PostToUiThread(this, [this, downloaded] { FinishInstall(downloaded); });
  });
}

void TForm11::FinishInstall(const Status& downloaded) {
  AppContext& ctx = windows_.ctx;
  Timer1->stop();
  Label3->setText("Installing...");
  SetLabel3Colour(Qt::black);
  Status result = downloaded;
  if (!downloaded.ok()) {
    ctx.ShowError("Downloading the miner failed: " + downloaded.error().message);
  } else {
    result = FinishMinerInstall(ctx, windows_.minerInstaller, Edit1->text().toStdString(), GameDir(),
                                windows_.programStarter);
    if (!result.ok() && result.error().code != kDownloadedProgramDeclined) ctx.ShowError(result.error().message);
  }
  Label3->hide();
  Button1->setEnabled(true);
  Button2->setEnabled(true);
  Button3->setEnabled(true);
  emit installFinished(result.ok());
}

}  // namespace pallax::ui
