/*
 * Shows thirty icons on a panel with adjustable size and colour and saves that panel as a picture.
 * The constructor builds the controls, fills the four replaceable functions with real dialogs and
 * connects the buttons to them. A chosen folder goes to LoadIcons, which swaps the placeholders
 * for images and then has ApplySize read the two size fields. SavePicture writes what RenderPanel
 * draws, so the file depends on the panel's current size, the stored background colour and the
 * icons' current pixmaps.
 */
#include "ui/icon_preview_window.h"

#include <QColorDialog>
#include <QCoreApplication>
#include <QFileDialog>
#include <QGridLayout>
#include <QImageReader>
#include <QMessageBox>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

#include "ui/main_window.h"
#include "ui/qt_text.h"

namespace pallax::ui {

// The position in this table fixes the place on the panel, six files to a column. Entry 7,
// usa-A07_T20.png, gets column 7 / 6 = 1 and row 7 % 6 = 1, which is x 136 and y 98. Reordering
// the entries moves the icons.
const std::array<const char*, 30> TForm1::kIconFiles = {
    "germany-G25_PzII_Luchs.png",  "germany-G27_VK3001P.png",          "germany-G58_VK4502P.png",
    "germany-G44_JagdTiger.png",   "germany-G95_Pz_Sfl_IVb.png",       "germany-G77_PzIV_Schmalturm.png",
    "usa-A03_M3_Stuart.png",       "usa-A07_T20.png",                  "usa-A11_T29.png",
    "usa-A14_T30.png",             "usa-A18_M41.png",                  "usa-A101_M56.png",
    "france-F50_FCM36_20t.png",    "france-F44_Somua_S35.png",         "france-F10_AMX_50B.png",
    "france-F34_ARL_V39.png",      "france-F21_Lorraine39_L_AM.png",   "france-F65_FCM_50t.png",
    "ussr-R109_T54S.png",          "ussr-R20_T-44.png",                "ussr-R72_T150.png",
    "ussr-R53_Object_704.png",     "ussr-R51_Object_212.png",          "ussr-R95_Object_907.png",
    "uk-GB03_Cruiser_Mk_I.png",    "uk-GB06_Vickers_Medium_Mk_III.png", "uk-GB08_Churchill_I.png",
    "uk-GB45_Achilles_IIC.png",    "uk-GB29_Crusader_5inch.png",       "uk-GB48_FV215b_183.png",
};

TForm1::TForm1(QWidget* parent) : QWidget(parent, Qt::Window) {
  setObjectName("TForm1");
  setWindowTitle("Icon Preview");
  Panel1 = new QWidget(this);
  Panel1->setObjectName("Panel1");
  // The panel paints its palette's Window colour only with this set; SetBackground relies on it.
  Panel1->setAutoFillBackground(true);
  Panel1->setFixedSize(572, 358);
  // A placeholder: an empty 80 x 24 icon frame.
  QPixmap placeholder(80, 24);
  placeholder.fill(QColor(60, 60, 60));
  for (std::size_t i = 0; i < icons.size(); ++i) {
    icons[i] = new QLabel(Panel1);
    icons[i]->setObjectName("Image" + QString::number(i + 1));
    icons[i]->setPixmap(placeholder);
    icons[i]->setAttribute(Qt::WA_TranslucentBackground);
    icons[i]->move(kColumnX[i / 6], kRowY[i % 6]);
    // The labels are in no layout, so position and size have to be set by hand here and again
    // after loading.
    icons[i]->resize(placeholder.size());
  }
  // The starting texts of the two size fields match the panel's fixed size of 572 x 358 above.
  Edit23 = new QLineEdit("572", this);
  Edit23->setObjectName("Edit23");
  Edit21 = new QLineEdit("358", this);
  Edit21->setObjectName("Edit21");
  Edit1 = new ClickLabel(this);
  Edit1->setObjectName("Edit1");
  Edit1->setMinimumSize(80, 22);
  Edit1->setAutoFillBackground(true);
  Edit1->setFrameShape(QFrame::Box);
  Edit1->setCursor(Qt::PointingHandCursor);
  Button15 = new QPushButton("Select Folder with \"Icons Pictures Files\" Inside", this);
  Button15->setObjectName("Button15");
  SaveButton = new QPushButton("Save picture…", this);
  SaveButton->setObjectName("SavePicture");

  auto* fields = new QGridLayout();
  fields->addWidget(new QLabel("Backgr Width ", this), 0, 0);
  fields->addWidget(Edit23, 0, 1);
  fields->addWidget(new QLabel("Backgr Height", this), 1, 0);
  fields->addWidget(Edit21, 1, 1);
  fields->addWidget(new QLabel("Backgr Color", this), 2, 0);
  fields->addWidget(Edit1, 2, 1);
  fields->addWidget(Button15, 0, 2);
  fields->addWidget(SaveButton, 1, 2);
  fields->addWidget(new QLabel("Save picture… writes the panel as a PNG file of exactly its size in pixels.", this),
                    2, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Panel1, 0, Qt::AlignLeft | Qt::AlignTop);
  layout->addLayout(fields);
  layout->addStretch(1);
  // Called once both Panel1 and Edit1 exist, as it colours the two together.
  SetBackground(Qt::black);

  // The functions are looked up at each click, so one replaced after construction takes effect. An
  // empty chooser counts as a cancelled dialog, and an empty showError keeps errors silent.
  chooseFolder = [this]() -> std::optional<std::filesystem::path> {
    const QString dir = QFileDialog::getExistingDirectory(this, "Bitte ein Verzeichnis auswählen",
                                                          QCoreApplication::applicationDirPath());
    if (dir.isEmpty()) return std::nullopt;
    return std::filesystem::path(dir.toStdString());
  };
  chooseColour = [this](const QColor& current) -> std::optional<QColor> {
    const QColor c = QColorDialog::getColor(current, this);
    // The colour dialog reports Cancel as an invalid colour.
    if (!c.isValid()) return std::nullopt;
    return c;
  };
  choosePngFile = [this]() -> std::optional<std::filesystem::path> {
    QString file = QFileDialog::getSaveFileName(this, "Save picture", QString(), "PNG Image (*.png)");
    if (file.isEmpty()) return std::nullopt;
    // A name typed as "icons" becomes "icons.png", while "icons.PNG" stays as it is.
    if (!file.endsWith(".png", Qt::CaseInsensitive)) file += ".png";
    return std::filesystem::path(file.toStdString());
  };
  showError = [this](const std::string& text) { QMessageBox::critical(this, windowTitle(), ToQt(text)); };

  // A cancelled choice still calls LoadIcons, which then just applies the size fields.
  connect(Button15, &QPushButton::clicked, this, [this] { LoadIcons(chooseFolder ? chooseFolder() : std::nullopt); });
  connect(Edit1, &ClickLabel::clicked, this, [this] {
    if (auto c = chooseColour ? chooseColour(background_) : std::nullopt) SetBackground(*c);
  });
  connect(SaveButton, &QPushButton::clicked, this, [this] {
    if (auto file = choosePngFile ? choosePngFile() : std::nullopt) SavePicture(*file);
  });
}

// background_ is kept beside the palettes because RenderPanel fills its image from it and the
// colour dialog starts from it.
void TForm1::SetBackground(const QColor& colour) {
  background_ = colour;
  for (QWidget* w : {Panel1, static_cast<QWidget*>(Edit1)}) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, colour);
    w->setPalette(p);
  }
}

void TForm1::LoadIcons(const std::optional<std::filesystem::path>& folder) {
  if (folder) {
    for (std::size_t i = 0; i < icons.size(); ++i) {
      const std::filesystem::path file = *folder / kIconFiles[i];
      QImageReader reader(ToQt(file.string()));
      const QImage image = reader.read();
      if (image.isNull()) {
        if (showError) showError("Cannot load " + file.string() + ": " + reader.errorString().toStdString());
        // Icons before the failing one keep their new pictures; the rest keep what they showed.
        return;
      }
      icons[i]->setPixmap(QPixmap::fromImage(image));
      // The label takes the image's own size, unscaled, with its top left corner staying in place.
      icons[i]->resize(image.size());
    }
  }
  ApplySize();
}

// Takes both fields or neither: " 600 " passes after trimming, while "0", "12.5" or an empty field
// leaves the panel unchanged. The upper limit also bounds the picture, since 16384 x 16384 pixels
// of 4 bytes make 1 GiB.
bool TForm1::ApplySize() {
  bool heightOk = false, widthOk = false;
  const int height = Edit21->text().trimmed().toInt(&heightOk);
  const int width = Edit23->text().trimmed().toInt(&widthOk);
  if (!heightOk || !widthOk || height < 1 || width < 1 || height > 16384 || width > 16384) {
    if (showError) showError("The width and height must be whole numbers from 1 to 16384.");
    return false;
  }
  Panel1->setFixedSize(width, height);
  return true;
}

QImage TForm1::RenderPanel() const {
  QImage image(Panel1->size(), QImage::Format_ARGB32);
  // The render call below draws just the child widgets, so the panel's own background has to be
  // filled in first.
  image.fill(background_);
  QPainter painter(&image);
  Panel1->render(&painter, QPoint(), QRegion(), QWidget::DrawChildren);
  return image;
}

bool TForm1::SavePicture(const std::filesystem::path& file) {
  // The format is given explicitly, so a PNG is written whatever the file name ends in.
  if (!RenderPanel().save(ToQt(file.string()), "PNG")) {
    if (showError) showError("Cannot write " + file.string());
    return false;
  }
  return true;
}

}  // namespace pallax::ui
