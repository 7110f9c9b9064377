#include "app/model/cart_model/sale_figures.h"

#include "app/model/cart_model/cart_lines.h"
#include "core/shown_text.h"

namespace sale_figures {

namespace {
// The line's share of the cart discount from the last totals run, when that run priced this line.
money::Cents pricedShare(const QList<ProductItem> &lines, const sale::CartTotals &totals, const ProductItem &line) {
  if (!line.amount_with_invoice_discount) return 0;
  for (int i = 0; i < lines.size() && i < totals.lines.size(); ++i)
    if (lines[i].sameLine(line)) return totals.lines[i].share;
  return 0;
}
} // namespace

sale::LineFigures lineFigures(const ProductItem &line, const QList<ProductItem> &lines, const sale::CartTotals &totals) {
  try {
    return sale::lineFigures(cart_lines::coreLine(line), pricedShare(lines, totals, line));
  } catch (const sale::LineError &) {
    return sale::LineFigures();
  }
}

QStringList linePromotions(const ProductItem &line, const QHash<QString, QString> &promotionOfItem) {
  if (line.isPriceLabel()) return {};
  try {
    if (!cart_lines::promotionalPrice(line)) return {};
  } catch (const sale::LineError &) {
    return {};
  }
  const QString name = shown_text::brief(promotionOfItem.value(line.itemCode()));
  return {name.isEmpty() ? QStringLiteral("Promotion") : name};
}

SaleFigures figures(const QList<ProductItem> &lines, const sale::CartTotals &totals,
                    const QList<sale::TaxRowInput> &taxRows, const QHash<QString, QString> &promotionOfItem) {
  SaleFigures f;
  for (const ProductItem &line : lines) {
    f.lines << lineFigures(line, lines, totals);
    f.linePromotions << linePromotions(line, promotionOfItem);
    for (const QString &name : f.linePromotions.last())
      if (!f.promotions.contains(name)) f.promotions << name;
  }
  f.subTotal = totals.baseTotal;
  f.discount = totals.discount;
  f.tax = totals.tax;
  f.deposit = totals.deposit;
  f.reward = totals.reward;
  f.grand = totals.grand;
  // The rows as the screens show them: each name clean and cut to a line (one that shows nothing is "Tax"); the
  // names as sent stay in the rows the invoice is written from.
  QList<sale::TaxRowInput> shown = lines.isEmpty() ? QList<sale::TaxRowInput>() : taxRows;
  for (sale::TaxRowInput &row : shown) row.name = shown_text::brief(row.name);
  f.taxes = sale::taxRowFigures(shown, f.tax);
  return f;
}

std::optional<QString> totalRefusal(const TotalCartData *doc, const QString &totalsError) {
  if (!totalsError.isEmpty()) return QStringLiteral("This sale's total cannot be right: %1.").arg(totalsError);
  if (doc && doc->grand_total) {
    const std::optional<money::Decimal> grand = money::decimalOf(*doc->grand_total);
    if (!grand) return QStringLiteral("This sale's total cannot be right: it is not a number.");
    try {
      return sale::totalRefusal(money::roundToCents(*grand));
    } catch (const money::OutOfRange &) {
      return sale::totalRefusal(sale::kMaxSaleTotal + 1);
    }
  }
  return std::nullopt;
}

} // namespace sale_figures
