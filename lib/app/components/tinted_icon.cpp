/*
 * Renders an SVG asset into a transparent pixmap at the given logical size and pixel ratio.
 * Tinting repaints every drawn pixel in one colour.
 */
#include "app/components/tinted_icon.h"

#include "app/components/app_assets.h"

#include <QFile>
#include <QPainter>
#include <QSvgRenderer>

namespace {

QPixmap drawn(const QString &key, int size, const QColor *colour, qreal dpr) {
  const QString file = assetFile(key);
  if (!QFile::exists(file)) return {};
  QSvgRenderer renderer(file);
  if (!renderer.isValid()) return {};
  // Size 24 at dpr 2 gives a 48×48 backing store, while painting stays in 24×24 logical units.
  QPixmap pm(QSize(size, size) * dpr);
  pm.setDevicePixelRatio(dpr);
  pm.fill(Qt::transparent);
  QPainter p(&pm);
  renderer.render(&p, QRectF(0, 0, size, size));
  if (colour) {
    // SourceIn keeps only the artwork's alpha, so the fill takes its shape and drops its colours.
    p.setCompositionMode(QPainter::CompositionMode_SourceIn);
    p.fillRect(QRectF(0, 0, size, size), *colour);
  }
  return pm;
}

} // namespace

QPixmap svgIcon(const QString &key, int size, qreal dpr) { return drawn(key, size, nullptr, dpr); }

QPixmap tintedIcon(const QString &key, int size, const QColor &colour, qreal dpr) {
  return drawn(key, size, &colour, dpr);
}
