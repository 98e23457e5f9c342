// The main window's painted pictures and the icon bar's hover and pressed
// behaviour (offscreen).
#include <QEnterEvent>
#include <QMouseEvent>
#include <QApplication>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTest>

#include <algorithm>
#include <cstdlib>

#include "session/app_context.h"
#include "ui/main_window.h"
#include "ui/main_window_icons.h"
#include "ui/window_set.h"

using namespace pallax;

namespace {

// Both sides of a comparison pass through the same pixel format, so that equality of two images
// speaks of their pixels and not of how each pixmap was stored.
QImage Img(const QPixmap& p) { return p.toImage().convertToFormat(QImage::Format_ARGB32); }

// sendEvent delivers the event before it returns, so the new picture can be checked on the next
// line without running the event loop. No real cursor moves, which keeps the result independent of
// where the pointer is.
void Enter(QWidget* w) {
  QEnterEvent e(QPointF(5, 5), QPointF(5, 5), w->mapToGlobal(QPointF(5, 5)));
  QCoreApplication::sendEvent(w, &e);
}
void Leave(QWidget* w) {
  QEvent e(QEvent::Leave);
  QCoreApplication::sendEvent(w, &e);
}
void Press(QWidget* w) { QTest::mousePress(w, Qt::LeftButton, {}, QPoint(5, 5)); }
// The point (200, 200) lies beyond the 44 by 44 icon bar pictures, so the press ends off the
// picture.
void ReleaseOutside(QWidget* w) { QTest::mouseRelease(w, Qt::LeftButton, {}, QPoint(200, 200)); }

// The share of a picture's pixels that stand out from the dark window background.
double BrightShare(const QPixmap& p) {
  const QImage img = Img(p);
  int bright = 0;
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) {
      const QColor c = img.pixelColor(x, y);
      // Alpha and lightness both run from 0 to 255. The alpha test is needed because a transparent
      // pixel still carries a colour, which could be a light one.
      if (c.alpha() > 128 && c.lightness() > 150) ++bright;
    }
  }
  // For a picture of 44 by 44 pixels, a share above 0.03 means at least 59 of the 1936. A null
  // picture gives 0.0 / 0, which is not a number, so a "greater than" check on it fails.
  return double(bright) / (img.width() * img.height());
}

// A check box or radio button indicator as the application's style draws it.
QImage DrawIndicator(QStyle::PrimitiveElement element, bool enabled, bool hover, bool checked) {
  const QPalette palette = QApplication::palette();
  QImage image(16, 16, QImage::Format_ARGB32);
  // A new QImage holds undefined pixels. Filling it with the window colour gives LargestContrast
  // its baseline: what the style leaves unpainted counts as no contrast.
  image.fill(palette.color(QPalette::Window));
  QPainter painter(&image);
  QStyleOptionButton option;
  option.rect = QRect(0, 0, 16, 16);
  option.palette = palette;
  // Styles ask the palette for a role without naming a group, so the disabled colours appear only
  // when the current group is switched along with the state flag.
  option.palette.setCurrentColorGroup(enabled ? QPalette::Active : QPalette::Disabled);
  option.state = (enabled ? QStyle::State_Enabled : QStyle::State_None) |
                 (hover ? QStyle::State_MouseOver : QStyle::State_None) |
                 (checked ? QStyle::State_On : QStyle::State_Off);
  // There is no widget behind the drawing; the option alone tells the style what to paint.
  QApplication::style()->drawPrimitive(element, &option, &painter, nullptr);
  return image;
}

// How far the lightest or darkest pixel is from the window's lightness.
int LargestContrast(const QImage& image, const QColor& window) {
  int most = 0;
  for (int y = 0; y < image.height(); ++y) {
    // The absolute difference lets a darker outline count as much as a lighter one, and one such
    // pixel is enough. An indicator painted wholly in the window colour yields 0.
    for (int x = 0; x < image.width(); ++x) most = std::max(most, std::abs(image.pixelColor(x, y).lightness() - window.lightness()));
  }
  return most;
}

// The share of pixels whose lightness differs by at least 60 between a and b.
double ChangedShare(const QImage& a, const QImage& b) {
  int changed = 0;
  for (int y = 0; y < a.height(); ++y) {
    for (int x = 0; x < a.width(); ++x) {
      // b is read at the coordinates of a, so both images must have the same size; DrawIndicator
      // makes them all 16 by 16. A share of 0.08 then takes at least 21 of 256 pixels.
      if (std::abs(a.pixelColor(x, y).lightness() - b.pixelColor(x, y).lightness()) >= 60) ++changed;
    }
  }
  return double(changed) / (a.width() * a.height());
}

}  // namespace

class MainWindowIconsTest : public QObject {
  Q_OBJECT
 private slots:
  // Qt Test runs iconBarPicturesFollowTheMouse once for each row. The hover picture has the even
  // index and the normal one the odd index after it; -1 says that a press has no picture of its
  // own. "Settings", for example, shows 5 at rest, 4 under the mouse and 25 when pressed.
  void iconBarPicturesFollowTheMouse_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("hover");
    QTest::addColumn<int>("normal");
    QTest::addColumn<int>("pressed");
    QTest::newRow("Load Config") << "Image8" << 0 << 1 << -1;
    QTest::newRow("Save Config") << "Image10" << 2 << 3 << 24;
    QTest::newRow("Settings") << "Image11" << 4 << 5 << 25;
    QTest::newRow("Cleaning") << "Image12" << 6 << 7 << -1;
    QTest::newRow("XVM options") << "Image14" << 8 << 9 << -1;
    QTest::newRow("Chat") << "Image9" << 10 << 11 << -1;
    QTest::newRow("Tech Support") << "Image2" << 12 << 13 << -1;
    QTest::newRow("Donate") << "Image13" << 14 << 15 << -1;
  }
  void iconBarPicturesFollowTheMouse() {
    QFETCH(QString, name);
    QFETCH(int, hover);
    QFETCH(int, normal);
    QFETCH(int, pressed);
    AppContext ctx;
    ui::WindowSet windows(ctx);
    // The label is looked up by its object name, so the names in the table must match those set in
    // the window. A wrong name or type gives null, caught by the next check.
    auto* picture = windows.MainForm->findChild<ui::ClickLabel*>(name);
    QVERIFY(picture);
    const QImage normalImg = Img(ui::IconBarPicture(normal));
    const QImage hoverImg = Img(ui::IconBarPicture(hover));
    // If the two pictures were equal, the checks below would pass even when the label never
    // reacted.
    QVERIFY(normalImg != hoverImg);
    QCOMPARE(Img(picture->pixmap()), normalImg);

    Enter(picture);
    QCOMPARE(Img(picture->pixmap()), hoverImg);
    Press(picture);
    ReleaseOutside(picture);
    if (pressed >= 0) {
      // The pressed picture stays after a release outside, until the mouse leaves.
      const QImage pressedImg = Img(ui::IconBarPicture(pressed));
      QVERIFY(pressedImg != hoverImg && pressedImg != normalImg);
      QCOMPARE(Img(picture->pixmap()), pressedImg);
    } else {
      // Without a pressed picture the press and release must leave the hover picture in place.
      QCOMPARE(Img(picture->pixmap()), hoverImg);
    }
    Leave(picture);
    QCOMPARE(Img(picture->pixmap()), normalImg);
  }

  void crossingTheBarQuicklyLeavesEveryPictureNormal() {
    AppContext ctx;
    ui::WindowSet windows(ctx);
    ui::TMainForm& f = *windows.MainForm;
    // The order follows the picture indices: Image11 at position 2 has the normal picture 2 * 2 +
    // 1 = 5. A label moved in this list breaks the check at the end.
    const QList<ui::ClickLabel*> bar{f.Image8, f.Image10, f.Image11, f.Image12, f.Image14, f.Image9, f.Image2, f.Image13};
    for (auto* p : bar) {
      Enter(p);
      Leave(p);
    }
    // Checked only after the whole bar was crossed, so a picture changed by a later neighbour's
    // events is noticed too.
    for (int i = 0; i < bar.size(); ++i) QCOMPARE(Img(bar[i]->pixmap()), Img(ui::IconBarPicture(2 * i + 1)));
  }

  void everyPictureIsDrawnAndReadableOnTheDarkTheme() {
    AppContext ctx;
    ui::WindowSet windows(ctx);  // a running application for the pixmaps
    QList<int> indices;
    // Indices 0 to 15 are the eight pairs of hover and normal pictures; the pressed ones are added
    // by their constants.
    for (int i = 0; i < 16; ++i) indices << i;
    indices << ui::kIconBarPressedSave << ui::kIconBarPressedSettings;
    QList<QImage> seen;
    for (int i : indices) {
      const QPixmap p = ui::IconBarPicture(i);
      QVERIFY2(!p.isNull(), qPrintable(QString::number(i)));
      // The device independent size stays 44 by 44 when a scaled screen makes the pixmap hold more
      // pixels.
      QCOMPARE(p.deviceIndependentSize().toSize(), QSize(44, 44));
      // Only the normal pictures, at the odd indices, are held to the brightness limit.
      if (i < 16 && i % 2 == 1) QVERIFY2(BrightShare(p) > 0.03, qPrintable(QString::number(i)));
      const QImage img = Img(p);
      // Each picture is compared with all before it, so two buttons or two states cannot share one
      // drawing.
      QVERIFY2(!seen.contains(img), qPrintable(QString::number(i)));
      seen << img;
    }
    // 16 is the first index after the pairs and is no pressed picture either, since those gave
    // pixmaps above.
    QVERIFY(ui::IconBarPicture(16).isNull());
    QVERIFY(ui::IconBarPicture(-1).isNull());
    QVERIFY(BrightShare(ui::VideoIconPicture()) > 0.03);
    QCOMPARE(Img(windows.MainForm->Image6->pixmap()), Img(ui::VideoIconPicture()));
  }

  // Radio buttons, check boxes and the check marks of lists stand out from the
  // dark window in every state (enabled or not, under the mouse or not), and
  // a checked one is told from an unchecked one at a glance.
  void everyIndicatorIsVisibleOnTheDarkTheme() {
    // This must come before the palette is read: the window colour below and DrawIndicator both
    // take the application's palette.
    ui::ApplyDarkStyle();  // as the program starts
    const QColor window = QApplication::palette().color(QPalette::Window);
    const std::pair<const char*, QStyle::PrimitiveElement> kinds[] = {
        {"radio button", QStyle::PE_IndicatorRadioButton},
        {"check box", QStyle::PE_IndicatorCheckBox},
        {"list check mark", QStyle::PE_IndicatorItemViewItemCheck},
    };
    for (const auto& [name, element] : kinds) {
      for (bool enabled : {true, false}) {
        for (bool hover : {false, true}) {
          const QString what = QString("%1 %2 %3").arg(name, enabled ? "enabled" : "disabled", hover ? "hover" : "");
          const QImage unchecked = DrawIndicator(element, enabled, hover, false);
          const QImage checked = DrawIndicator(element, enabled, hover, true);
          // Three kinds, two enabled states and two hover states make twelve combinations. Only
          // the unchecked drawing is measured against the window; the checked one must differ from
          // it.
          QVERIFY2(LargestContrast(unchecked, window) >= 70, qPrintable("unchecked " + what));
          QVERIFY2(ChangedShare(unchecked, checked) >= 0.08, qPrintable("checked " + what));
        }
      }
    }
  }

  void theCleaningPictureTreatsBlackAsTransparent() {
    AppContext ctx;
    ui::WindowSet windows(ctx);
    for (int i = 0; i < 3; ++i) {
      const QImage img = Img(ui::CleaningPicture(i));
      QCOMPARE(img.size(), QSize(64, 64));
      QCOMPARE(img.pixelColor(0, 0).alpha(), 0);
      QVERIFY(img.pixelColor(32, 6).alpha() > 0);  // the ring
    }
    QVERIFY(Img(ui::CleaningPicture(0)) != Img(ui::CleaningPicture(1)));
    QVERIFY(Img(ui::CleaningPicture(1)) != Img(ui::CleaningPicture(2)));
    QVERIFY(ui::CleaningPicture(3).isNull());
    // Image7 uses picture 0 at rest, 1 under the mouse and 2 when pressed. The mouse leaves here
    // without a release, and the resting picture must still come back.
    ui::ClickLabel* image7 = windows.MainForm->Image7;
    QCOMPARE(Img(image7->pixmap()), Img(ui::CleaningPicture(0)));
    Enter(image7);
    QCOMPARE(Img(image7->pixmap()), Img(ui::CleaningPicture(1)));
    Press(image7);
    QCOMPARE(Img(image7->pixmap()), Img(ui::CleaningPicture(2)));
    Leave(image7);
    QCOMPARE(Img(image7->pixmap()), Img(ui::CleaningPicture(0)));
  }
};

// Makes the program's main with the application object that widgets need. The moc file is included
// because the Q_OBJECT class is defined in this source file.
QTEST_MAIN(MainWindowIconsTest)
#include "main_window_icons_test.moc"
