#include "ui/app_icon.h"

#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QPolygonF>

namespace pallax::ui {

namespace {

// The drawing works on a 256 x 256 grid and is scaled to the size asked for.
constexpr qreal kGrid = 256.0;

const QColor kAccent(214, 140, 44);
const QColor kAccentDark(150, 92, 22);
const QColor kHull(214, 218, 224);
const QColor kTrack(128, 134, 146);
const QColor kWheel(38, 41, 48);
const QColor kTileTop(58, 63, 74);
const QColor kTileBottom(24, 26, 31);

void DrawTile(QPainter& p, qreal pixel) {
  // The rim is at least one and a half pixels wide at every size.
  const qreal rim = qMax<qreal>(10.0, 1.5 * pixel);
  const QRectF tile(6 + rim / 2, 6 + rim / 2, kGrid - 12 - rim, kGrid - 12 - rim);
  QLinearGradient fill(0, tile.top(), 0, tile.bottom());
  fill.setColorAt(0, kTileTop);
  fill.setColorAt(1, kTileBottom);
  p.setBrush(fill);
  p.setPen(QPen(kAccent, rim));
  p.drawRoundedRect(tile, 44, 44);
}

void DrawTank(QPainter& p, bool details) {
  p.setPen(Qt::NoPen);

  // Tracks with their road wheels.
  const QRectF tracks(40, 150, 176, 50);
  p.setBrush(kTrack);
  p.drawRoundedRect(tracks, 25, 25);
  if (details) {
    p.setBrush(kWheel);
    for (int i = 0; i < 5; ++i) p.drawEllipse(QPointF(68 + i * 30, 175), 12, 12);
  }

  // Hull: a low trapezoid on the tracks.
  p.setBrush(kHull);
  p.drawPolygon(QPolygonF({QPointF(50, 154), QPointF(68, 124), QPointF(194, 124), QPointF(210, 154)}));

  // Turret and gun in the accent colour.
  QPainterPath turret;
  turret.moveTo(86, 126);
  turret.lineTo(100, 94);
  turret.quadTo(128, 82, 158, 94);
  turret.lineTo(170, 126);
  turret.closeSubpath();
  p.setBrush(kAccent);
  p.drawPath(turret);
  p.drawRect(QRectF(150, 100, 72, 11));
  p.drawRect(QRectF(214, 96, 14, 19));  // muzzle brake
  if (details) {
    p.setBrush(kAccentDark);
    p.drawEllipse(QPointF(122, 94), 10, 5);  // hatch
  }
}

}  // namespace

QImage AppIconImage(int size) {
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter p(&image);
  p.setRenderHint(QPainter::Antialiasing);
  const qreal scale = size / kGrid;
  p.scale(scale, scale);
  DrawTile(p, 1.0 / scale);
  DrawTank(p, size >= 32);
  p.end();
  return image;
}

QIcon AppIcon() {
  QIcon icon;
  for (int size : kAppIconSizes) icon.addPixmap(QPixmap::fromImage(AppIconImage(size)));
  return icon;
}

}  // namespace pallax::ui
