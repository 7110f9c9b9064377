#include "app/components/cash_management/text_receipt_pdf.h"

#include "utils/printer_utils/printer_utils.h"

#include <QFontMetricsF>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>
#include <cmath>

namespace text_receipt {

namespace {
constexpr double kMarginPt = 6.0;
constexpr double kFontPt = 7.5;

QFont slipFont() {
  QFont font(QStringLiteral("DejaVu Sans Mono"));
  font.setStyleHint(QFont::TypeWriter);
  font.setFixedPitch(true);
  font.setPointSizeF(kFontPt);
  return font;
}
} // namespace

bool writePdf(const QString &text, const QString &path, double *heightPt) {
  const QStringList lines = text.split(QLatin1Char('\n'));
  const double lineHeight = kFontPt * 1.35;
  const double height = std::ceil(2 * kMarginPt + lineHeight * double(lines.size()));
  QPdfWriter writer(path);
  writer.setResolution(72); // one unit per point
  writer.setPageSize(QPageSize(QSizeF(kRollWidthPt, height), QPageSize::Point));
  writer.setPageMargins(QMarginsF(0, 0, 0, 0));
  writer.setTitle(QStringLiteral("Receipt"));
  QPainter painter;
  if (!painter.begin(&writer)) return false;
  painter.setFont(slipFont());
  painter.setPen(Qt::black);
  const double ascent = QFontMetricsF(painter.font()).ascent();
  for (int i = 0; i < lines.size(); ++i)
    painter.drawText(QPointF(kMarginPt, kMarginPt + ascent + lineHeight * i), lines[i]);
  painter.end();
  if (heightPt) *heightPt = height;
  return true;
}

bool print(const QString &text, const QString &printer, const QString &title, QString *error) {
  QTemporaryDir dir; // private to this user, removed when done
  if (!dir.isValid()) {
    if (error) *error = QStringLiteral("no temporary folder");
    return false;
  }
  const QString path = dir.filePath(QStringLiteral("receipt.pdf"));
  double height = 0;
  if (!writePdf(text, path, &height)) {
    if (error) *error = QStringLiteral("the receipt could not be written");
    return false;
  }
  return printer_utils::printPdf(printer, path, title, kRollWidthPt, height, error) > 0;
}

} // namespace text_receipt
