/*
 * Draws the main window's pictures with QPainter and wires them to the mouse signals of their
 * labels. IconBarPicture turns an index into a glyph and a look, and IconBar then paints the tile
 * first and the glyph over it on a transparent canvas. CleaningPicture reuses the same glyph
 * drawing at a larger scale inside a circle. InstallMainWindowIcons renders each picture once and
 * hands copies to the signal handlers, so moving the mouse only swaps finished pixmaps. The form's
 * labels must exist before it is called.
 */
#include "ui/main_window_icons.h"

#include <QBitmap>
#include <QGuiApplication>
#include <QPainter>
#include <QPainterPath>
#include <QtMath>

#include "ui/main_window.h"

namespace pallax::ui {

namespace {

// The order is part of the index scheme: IconBarPicture casts index / 2 straight to a Glyph, so
// moving an entry changes which picture an index gives.
enum class Glyph { LoadConfig, SaveConfig, Settings, Cleaning, XvmOptions, Chat, TechSupport, Donate };
enum class Look { Normal, Hover, Pressed };

// Colours chosen for the dark theme: light strokes on a faint tile; the
// program's amber accent for hover and pressed.
const QColor kStroke(214, 218, 224);
const QColor kAccent(214, 140, 44);
const QColor kAccentLight(244, 178, 92);
const QColor kPressedStroke(28, 26, 22);

constexpr int kIconSize = 44;

// Without an application object the ratio falls back to 1, and it is never less than 1.
qreal PixelRatio() { return qGuiApp ? qMax<qreal>(1.0, qGuiApp->devicePixelRatio()) : 1.0; }

// Makes a pixmap of size logical units: at a ratio of 1.5 a 44 unit canvas holds 66 x 66 pixels.
// The ratio is set before a painter is opened, so drawing code keeps using 0 to 44. The fill is
// needed because a new pixmap's content is undefined.
QPixmap Canvas(int size) {
  const qreal ratio = PixelRatio();
  QPixmap pm(qRound(size * ratio), qRound(size * ratio));
  pm.setDevicePixelRatio(ratio);
  pm.fill(Qt::transparent);
  return pm;
}

QPen StrokePen(const QColor& c, qreal width = 2.4) {
  QPen pen(c, width);
  pen.setCapStyle(Qt::RoundCap);
  pen.setJoinStyle(Qt::RoundJoin);
  return pen;
}

// The rounded tile behind every icon bar picture.
void Tile(QPainter& p, Look look, const QRectF& r) {
  // Each look below replaces this pen with its own border pen, so every tile ends up outlined.
  p.setPen(Qt::NoPen);
  switch (look) {
    case Look::Normal:
      p.setBrush(QColor(255, 255, 255, 14));
      p.setPen(QPen(QColor(255, 255, 255, 34), 1));
      break;
    case Look::Hover:
      p.setBrush(QColor(kAccent.red(), kAccent.green(), kAccent.blue(), 46));
      p.setPen(QPen(kAccent, 1.2));
      break;
    case Look::Pressed:
      p.setBrush(kAccent);
      p.setPen(QPen(kAccent.darker(130), 1.2));
      break;
  }
  p.drawRoundedRect(r, 8, 8);
}

// Pressed gets a dark stroke because its tile is filled with solid accent, while the other two
// looks put light strokes on a faint tile.
QColor StrokeFor(Look look) {
  switch (look) {
    case Look::Hover: return kAccentLight;
    case Look::Pressed: return kPressedStroke;
    case Look::Normal: break;
  }
  return kStroke;
}

// Coordinates are fixed on a 44 x 44 grid centred on (22, 22); callers resize or move a glyph
// through the painter's transform. The pen and brush are left as the last glyph step set them, so
// a caller that draws more must set its own.
void DrawGlyph(QPainter& p, Glyph g, const QColor& c) {
  p.setPen(StrokePen(c));
  p.setBrush(Qt::NoBrush);
  switch (g) {
    case Glyph::LoadConfig: {
      // An open folder with an arrow coming out of it.
      QPainterPath folder;
      folder.moveTo(10, 31);
      folder.lineTo(10, 15);
      folder.lineTo(17, 15);
      folder.lineTo(19.5, 18);
      folder.lineTo(30, 18);
      folder.lineTo(30, 21);
      p.drawPath(folder);
      QPainterPath front;
      front.moveTo(10, 31);
      front.lineTo(14, 22);
      front.lineTo(35, 22);
      front.lineTo(31, 31);
      front.closeSubpath();
      p.drawPath(front);
      p.drawLine(QPointF(28, 8.5), QPointF(28, 17));
      p.drawLine(QPointF(24.5, 12), QPointF(28, 8.5));
      p.drawLine(QPointF(31.5, 12), QPointF(28, 8.5));
      break;
    }
    case Glyph::SaveConfig: {
      // A floppy disk.
      QPainterPath disk;
      disk.moveTo(11, 11);
      disk.lineTo(29, 11);
      disk.lineTo(33, 15);
      disk.lineTo(33, 33);
      disk.lineTo(11, 33);
      disk.closeSubpath();
      p.drawPath(disk);
      p.drawRect(QRectF(16, 11, 11, 7));
      p.drawRoundedRect(QRectF(15, 23, 14, 10), 1.5, 1.5);
      p.drawLine(QPointF(23.5, 13.5), QPointF(23.5, 15.5));
      break;
    }
    case Glyph::Settings: {
      // A gear with eight teeth.
      QPainterPath gear;
      const QPointF centre(22, 22);
      const int teeth = 8;
      // Four points make one tooth: two on radius 12, then two on radius 9, 11.25 degrees apart.
      // The half step subtracted from the angle puts points 0 and 1 at -5.625 and +5.625 degrees,
      // which centres the first tooth on the x axis.
      for (int i = 0; i < teeth * 4; ++i) {
        const qreal angle = (i * 2 * M_PI) / (teeth * 4) - M_PI / (teeth * 4);
        const qreal radius = (i % 4 == 0 || i % 4 == 1) ? 12.0 : 9.0;
        const QPointF pt(centre.x() + radius * qCos(angle), centre.y() + radius * qSin(angle));
        if (i == 0) {
          gear.moveTo(pt);
        } else {
          gear.lineTo(pt);
        }
      }
      gear.closeSubpath();
      p.drawPath(gear);
      p.drawEllipse(centre, 4.2, 4.2);
      break;
    }
    case Glyph::Cleaning: {
      // A broom with a few sparkles.
      p.drawLine(QPointF(31, 9), QPointF(22.5, 21.5));
      QPainterPath brush;
      brush.moveTo(19, 20);
      brush.lineTo(26, 24.5);
      brush.lineTo(22, 34);
      brush.lineTo(11, 27);
      brush.closeSubpath();
      p.drawPath(brush);
      p.drawLine(QPointF(14.5, 29.5), QPointF(17.5, 25.5));
      p.drawLine(QPointF(18, 31.8), QPointF(21, 27.5));
      // The sparkles, two small crosses, use a thinner pen than the broom.
      p.setPen(StrokePen(c, 1.8));
      p.drawLine(QPointF(31, 25), QPointF(31, 31));
      p.drawLine(QPointF(28, 28), QPointF(34, 28));
      p.drawLine(QPointF(12, 12), QPointF(12, 16));
      p.drawLine(QPointF(10, 14), QPointF(14, 14));
      break;
    }
    case Glyph::XvmOptions: {
      // Three sliders.
      const qreal ys[] = {14, 22, 30};
      const qreal knobs[] = {27, 16, 24};
      for (int i = 0; i < 3; ++i) {
        p.drawLine(QPointF(10, ys[i]), QPointF(34, ys[i]));
        // The brush is filled for the knob, so that it covers the line beneath it.
        p.setBrush(c);
        p.drawEllipse(QPointF(knobs[i], ys[i]), 3.2, 3.2);
        p.setBrush(Qt::NoBrush);
      }
      break;
    }
    case Glyph::Chat: {
      // A speech bubble with three dots.
      QPainterPath bubble;
      bubble.addRoundedRect(QRectF(9, 11, 26, 17), 5, 5);
      QPainterPath tail;
      tail.moveTo(15, 27);
      tail.lineTo(13, 34);
      tail.lineTo(22, 27.5);
      // The tail starts at y 27, inside the bubble whose lower edge is at y 28. Uniting the two
      // shapes removes the edge between them, leaving one outline.
      p.drawPath(bubble.united(tail).simplified());
      p.setBrush(c);
      p.setPen(Qt::NoPen);
      for (qreal x : {16.0, 22.0, 28.0}) p.drawEllipse(QPointF(x, 19.5), 1.8, 1.8);
      break;
    }
    case Glyph::TechSupport: {
      // A lifebuoy.
      const QPointF centre(22, 22);
      p.drawEllipse(centre, 12, 12);
      p.drawEllipse(centre, 5.5, 5.5);
      for (int i = 0; i < 4; ++i) {
        // The four bands lie on the diagonals, starting at 45 degrees, and run from the inner ring
        // (5.5) to the outer one (12).
        const qreal a = M_PI / 4 + i * M_PI / 2;
        const QPointF in(centre.x() + 5.5 * qCos(a), centre.y() + 5.5 * qSin(a));
        const QPointF out(centre.x() + 12 * qCos(a), centre.y() + 12 * qSin(a));
        p.setPen(StrokePen(c, 4.2));
        p.drawLine(in, out);
      }
      break;
    }
    case Glyph::Donate: {
      // A heart.
      QPainterPath heart;
      heart.moveTo(22, 33);
      // The curves run from the bottom tip up the left side to the dip at (22, 15.5) and back down
      // the right. The right half mirrors the left about x = 22, so a changed point needs its
      // partner changed too.
      heart.cubicTo(12, 26, 8.5, 21, 9.5, 16);
      heart.cubicTo(10.5, 11, 17.5, 9.5, 22, 15.5);
      heart.cubicTo(26.5, 9.5, 33.5, 11, 34.5, 16);
      heart.cubicTo(35.5, 21, 32, 26, 22, 33);
      heart.closeSubpath();
      QColor fill = c;
      fill.setAlpha(60);
      p.setBrush(fill);
      p.drawPath(heart);
      break;
    }
  }
}

QPixmap IconBar(Glyph g, Look look) {
  QPixmap pm = Canvas(kIconSize);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal shift = look == Look::Pressed ? 1.0 : 0.0;
  Tile(p, look, QRectF(1.5, 1.5, kIconSize - 3, kIconSize - 3));
  // Applied after the tile is painted, so only the glyph moves one unit right and down when
  // pressed.
  p.translate(shift, shift);
  DrawGlyph(p, g, StrokeFor(look));
  return pm;
}

}  // namespace

QPixmap IconBarPicture(int index) {
  // The two pressed indices lie beyond 15 and must be handled before the range check, which would
  // return a null pixmap for them.
  if (index == kIconBarPressedSave) return IconBar(Glyph::SaveConfig, Look::Pressed);
  if (index == kIconBarPressedSettings) return IconBar(Glyph::Settings, Look::Pressed);
  if (index < 0 || index > 15) return {};
  // Index 5 gives 5 / 2 = 2, Settings, and being odd the normal look; index 4 is its hover
  // picture.
  const auto glyph = static_cast<Glyph>(index / 2);
  return IconBar(glyph, index % 2 == 0 ? Look::Hover : Look::Normal);
}

QPixmap CleaningPicture(int index) {
  if (index < 0 || index > 2) return {};
  const Look look = index == 0 ? Look::Normal : index == 1 ? Look::Hover : Look::Pressed;
  // Drawn on black, which is then made transparent as the bitmap's mask.
  constexpr int size = 64;
  // A plain pixmap without a device pixel ratio, so one unit here is one pixel, unlike the icon
  // bar's canvas.
  QPixmap pm(size, size);
  pm.fill(Qt::black);
  {
    // The block ends the painter before the mask is set below; a pixmap's mask must not be changed
    // while it is being painted on.
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor ring = look == Look::Normal ? QColor(96, 100, 108) : kAccent;
    p.setPen(QPen(ring, 2.5));
    p.setBrush(look == Look::Pressed ? kAccent.darker(160) : QColor(40, 43, 48));
    p.drawEllipse(QRectF(3, 3, size - 6, size - 6));
    // The 44-unit glyph, enlarged to fill the circle.
    const qreal scale = 1.35, shift = size / 2.0 - 22 * scale + (look == Look::Pressed ? 1 : 0);
    // With scale 1.35 the glyph's centre lies at 22 * 1.35 = 29.7, so a shift of 2.3 brings it to
    // 32, the middle of the circle; pressed uses 3.3. Translating before scaling keeps the shift
    // in unscaled pixels.
    p.translate(shift, shift);
    p.scale(scale, scale);
    DrawGlyph(p, Glyph::Cleaning, look == Look::Normal ? kStroke : kAccentLight);
  }
  // Only pixels that are exactly black become transparent, so a pure black colour in the drawing
  // would turn into a hole.
  pm.setMask(pm.createMaskFromColor(Qt::black));
  return pm;
}

QPixmap VideoIconPicture() {
  QPixmap pm = Canvas(kIconSize);
  QPainter p(&pm);
  p.setRenderHint(QPainter::Antialiasing);
  Tile(p, Look::Normal, QRectF(1.5, 1.5, kIconSize - 3, kIconSize - 3));
  p.setPen(StrokePen(kStroke));
  p.setBrush(Qt::NoBrush);
  p.drawRoundedRect(QRectF(8, 12, 28, 20), 4, 4);
  QPainterPath play;
  play.moveTo(19, 16.5);
  play.lineTo(28, 22);
  play.lineTo(19, 27.5);
  play.closeSubpath();
  p.setPen(Qt::NoPen);
  p.setBrush(kAccentLight);
  p.drawPath(play);
  return pm;
}

void InstallMainWindowIcons(TMainForm& form) {
  struct Row {
    ClickLabel* picture;
    int hover, normal, pressed;  // pressed -1: none
  };
  // The numbers are IconBarPicture indices and must follow its pairing, hover before normal.
  const Row rows[] = {{form.Image8, 0, 1, -1},  {form.Image10, 2, 3, kIconBarPressedSave},
                      {form.Image11, 4, 5, kIconBarPressedSettings},
                      {form.Image12, 6, 7, -1}, {form.Image14, 8, 9, -1},
                      {form.Image9, 10, 11, -1}, {form.Image2, 12, 13, -1},
                      {form.Image13, 14, 15, -1}};
  // The label is also the context object of each connection, so the handlers go away with it. The
  // pixmaps are captured by value because the arguments are gone when the signals fire. Calling
  // this again for the same label would add a second set of handlers.
  auto bind = [](ClickLabel* picture, const QPixmap& normal, const QPixmap& hover, const QPixmap& pressed) {
    picture->setPixmap(normal);
    QObject::connect(picture, &ClickLabel::entered, picture, [picture, hover] { picture->setPixmap(hover); });
    QObject::connect(picture, &ClickLabel::left, picture, [picture, normal] { picture->setPixmap(normal); });
    // A null pixmap means there is no pressed picture; such a label keeps its hover picture while
    // pressed.
    if (!pressed.isNull()) {
      QObject::connect(picture, &ClickLabel::pressed, picture, [picture, pressed] { picture->setPixmap(pressed); });
    }
  };
  for (const Row& r : rows) {
    bind(r.picture, IconBarPicture(r.normal), IconBarPicture(r.hover),
         r.pressed >= 0 ? IconBarPicture(r.pressed) : QPixmap());
  }
  bind(form.Image7, CleaningPicture(0), CleaningPicture(1), CleaningPicture(2));
  form.Image7->setAlignment(Qt::AlignCenter);
  form.Image6->setPixmap(VideoIconPicture());
}

}  // namespace pallax::ui
