/*
 * Turns plain text into a one-page PDF the width of a receipt roll. The bundled monospace font is
 * loaded once, and `slipFont` picks the largest size at which `kColumns` characters fit between
 * the margins. `writePdf` sizes the page to the number of lines and draws each text line at its
 * own baseline. The font is measured on the PDF writer, so sizes and positions are in points.
 */
#include "app/components/cash_management/text_receipt_pdf.h"

#include "app/components/app_assets.h"
#include "app/components/colors.h"

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <cmath>

namespace text_receipt {

namespace {

QString monoFamily() {
  // Runs once per process; a failed load caches an empty family, so every later `writePdf` returns
  // false without trying to load the font again.
  static const QString family = [] {
    const int id =
        QFontDatabase::addApplicationFont(assetFile(QStringLiteral("assets/fonts/liberation/LiberationMono-Regular.ttf")));
    // A negative id means the font file could not be added.
    const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
    return families.isEmpty() ? QString() : families.first();
  }();
  return family;
}

// The slip font at the largest size (in tenths of a point, 8 pt at most) whose kColumns characters fit between
// the margins, measured on the PDF device itself.
QFont slipFont(QPaintDevice *device) {
  QFont font(monoFamily());
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setKerning(false);
  font.setHintingPreference(QFont::PreferNoHinting);
  // 226 - 2 x 8 leaves 210 pt for a line.
  const double room = kRollWidthPt - 2 * kMarginPt;
  // The font is fixed pitch, so a line of 47 zeros is as wide as any full slip line.
  const QString full(kColumns, QLatin1Char('0'));
  // Steps from 8.0 pt down to 4.0 pt by tenths and stops at the first size that fits; when none
  // fits, the font is left at 4.0 pt.
  for (int tenths = 80; tenths >= 40; --tenths) {
    font.setPointSizeF(tenths / 10.0);
    if (QFontMetricsF(font, device).horizontalAdvance(full) <= room) break;
  }
  return font;
}

} // namespace

bool writePdf(const QString &text, const QString &path, double *heightPt) {
  if (monoFamily().isEmpty()) return false;
  const QStringList lines = text.split(QLatin1Char('\n'));
  QPdfWriter writer(path);
  // At 72 dots per inch one device unit is one point, so the metrics below match the page size in
  // points.
  writer.setResolution(72); // one unit per point
  const QFont font = slipFont(&writer);
  const QFontMetricsF metrics(font, &writer);
  const double lineHeight = metrics.lineSpacing();
  // With a line spacing of 10 pt and 20 lines, the height is ceil(16 + 200) = 216 pt; empty text
  // still splits into one blank line.
  const double height = std::ceil(2 * kMarginPt + lineHeight * double(lines.size()));
  // ExactMatch keeps the custom roll size instead of letting it snap to a standard paper size.
  writer.setPageSize(QPageSize(QSizeF(kRollWidthPt, height), QPageSize::Point, QString(), QPageSize::ExactMatch));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setTitle(QStringLiteral("Receipt"));
  QPainter painter;
  if (!painter.begin(&writer)) return false;
  painter.setFont(font);
  painter.setPen(pureBlack());
  for (int i = 0; i < lines.size(); ++i)
    painter.drawText(QPointF(kMarginPt, kMarginPt + metrics.ascent() + lineHeight * i), lines[i]);
  if (!painter.end()) return false;
  // The height is reported only after the painter has finished successfully.
  if (heightPt) *heightPt = height;
  return true;
}

} // namespace text_receipt
