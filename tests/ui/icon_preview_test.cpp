// The Icon Preview window offscreen: thirty icons from a folder on a panel of
// the chosen size and colour, written as a PNG of exactly that pixel size.
#include <QImage>
#include <QTest>

#include "support/temp_dir.h"
#include "ui/icon_preview_window.h"
#include "ui/main_window.h"
#include "ui/window_set.h"

using namespace pallax;
using namespace pallax::test;

namespace {

// Icon i: 80 x 24, a colour of its own.
QColor IconColour(std::size_t i) { return QColor(static_cast<int>(i * 8), 200, 255 - static_cast<int>(i * 8)); }

void WriteIcons(const std::filesystem::path& folder) {
  std::filesystem::create_directories(folder);
  for (std::size_t i = 0; i < ui::TForm1::kIconFiles.size(); ++i) {
    QImage icon(80, 24, QImage::Format_ARGB32);
    icon.fill(IconColour(i));
    QVERIFY(icon.save(QString::fromStdString((folder / ui::TForm1::kIconFiles[i]).string()), "PNG"));
  }
}

}  // namespace

class IconPreviewTest : public QObject {
  Q_OBJECT
 private slots:
  void thirtyIconsAreSavedOnTheChosenBackgroundAtThePanelsPixelSize() {
    TempDir tmp{"pallax-icons"};
    WriteIcons(tmp / "icons");
    AppContext ctx;
    ui::WindowSet windows(ctx);
    ui::TForm1& form = *windows.Form1;
    QCOMPARE(form.windowTitle(), QString("Icon Preview"));
    QStringList errors;
    form.showError = [&](const std::string& text) { errors << QString::fromStdString(text); };
    form.show();
    form.Edit23->setText("600");
    form.Edit21->setText("330");
    form.chooseColour = [](const QColor&) { return std::optional<QColor>(QColor(10, 120, 30)); };
    QTest::mouseClick(form.Edit1, Qt::LeftButton);
    QCOMPARE(form.Background(), QColor(10, 120, 30));
    form.chooseFolder = [&] { return std::optional<std::filesystem::path>(tmp / "icons"); };
    QTest::mouseClick(form.Button15, Qt::LeftButton);
    QVERIFY2(errors.isEmpty(), qPrintable(errors.join('\n')));
    QCOMPARE(form.Panel1->size(), QSize(600, 330));

    const auto png = tmp / "preview.png";
    form.choosePngFile = [&] { return std::optional<std::filesystem::path>(png); };
    QTest::mouseClick(form.SaveButton, Qt::LeftButton);
    QImage saved(QString::fromStdString(png.string()), "PNG");
    QCOMPARE(saved.size(), QSize(600, 330));
    // Each icon in its column and row; the background elsewhere.
    for (std::size_t i = 0; i < 30; ++i) {
      const QPoint at(ui::TForm1::kColumnX[i / 6] + 40, ui::TForm1::kRowY[i % 6] + 12);
      QCOMPARE(saved.pixelColor(at), IconColour(i));
    }
    QCOMPARE(saved.pixelColor(5, 5), QColor(10, 120, 30));
    QCOMPARE(saved.pixelColor(590, 320), QColor(10, 120, 30));
  }

  void aMissingIconStopsTheLoadAndABadSizeIsRefused() {
    TempDir tmp{"pallax-icons"};
    WriteIcons(tmp / "icons");
    std::filesystem::remove(tmp / "icons" / ui::TForm1::kIconFiles[10]);
    ui::TForm1 form;
    QStringList errors;
    form.showError = [&](const std::string& text) { errors << QString::fromStdString(text); };
    form.Edit23->setText("300");
    form.LoadIcons(tmp / "icons");
    QCOMPARE(errors.size(), 1);
    QVERIFY(errors[0].contains(ui::TForm1::kIconFiles[10]));
    QCOMPARE(form.Panel1->size(), QSize(572, 358));  // not resized
    // The icons before the missing one are shown.
    QCOMPARE(form.icons[9]->pixmap().toImage().pixelColor(1, 1), IconColour(9));

    // A cancelled dialog applies the size fields only; a size that is not a number is refused.
    errors.clear();
    form.LoadIcons(std::nullopt);
    QVERIFY(errors.isEmpty());
    QCOMPARE(form.Panel1->size(), QSize(300, 358));
    form.Edit21->setText("35x");
    form.LoadIcons(std::nullopt);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(form.Panel1->size(), QSize(300, 358));
  }
};

QTEST_MAIN(IconPreviewTest)
#include "icon_preview_test.moc"
