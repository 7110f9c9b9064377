#include "core/sale/cart/shown_figures.h"

#include <QRegularExpression>

namespace sale {

LineFigures lineFigures(const CartLine &line, Cents share) {
  LineFigures f;
  f.list = listAmount(line);
  f.charged = lineAmount(line);
  f.promoted = line.promotionRate && !line.promotionRate->isZero();
  const Cents below = subCents(f.list, f.charged);
  if (below > 0) (f.promoted ? f.promotion : f.lineDiscount) = below;
  f.share = share;
  f.shown = subCents(f.charged, share);
  try {
    f.deposit = cents(money::mul(line.depositPerUnit, line.qty));
  } catch (const money::OutOfRange &e) {
    throw LineError(e.what());
  }
  return f;
}

QString taxRowLabel(const QString &name, const std::optional<Decimal> &rate) {
  const QString shownName = name.trimmed().isEmpty() ? QStringLiteral("Tax") : name.trimmed();
  if (!rate) return shownName;
  const QString rateText = money::text(money::normalized(*rate)) + QLatin1Char('%');
  // "GST 5%" carries its rate already; "HST" gets " 13%".
  const QRegularExpression carried(QStringLiteral("(^|[^0-9.])") + QRegularExpression::escape(rateText));
  if (carried.match(shownName).hasMatch()) return shownName;
  return shownName + QLatin1Char(' ') + rateText;
}

QList<TaxRowFigures> taxRowFigures(const QList<TaxRowInput> &rows, Cents total) {
  // Each row's weight is its amount in millionths of a dollar: the allocation gives every row its amount to
  // within a cent and the rows add up to the total.
  QList<Cents> weights;
  for (const TaxRowInput &r : rows) {
    try {
      weights << money::roundToWhole(money::mul(r.amount, Decimal::whole(1'000'000)));
    } catch (const money::OutOfRange &) {
      weights << 0;
    }
  }
  const QList<Cents> parts = money::allocate(total, weights);
  QList<TaxRowFigures> out;
  for (int i = 0; i < rows.size(); ++i) out << TaxRowFigures{taxRowLabel(rows[i].name, rows[i].rate), parts.value(i)};
  return out;
}

} // namespace sale
