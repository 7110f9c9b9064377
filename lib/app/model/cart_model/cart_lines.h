#pragma once
// A cart line as the sale core sees it, read by one rule wherever a line is priced, weighed or discounted:
// each number the decimal it was written as.
#include "app/model/cart_model/total_cart_data.h"
#include "core/money.h"
#include "core/sale/cart/cart_totals.h"
#include "core/sale/cart/discount_math.h"
#include "core/sale/cart/shown_figures.h"

#include <QList>
#include <optional>

namespace cart_lines {

// The whole line. A value that is not a number throws sale::LineError naming it.
sale::CartLine coreLine(const ProductItem &line);
// Quantity, list price and per-unit discount only (what the discount dialog works on); std::nullopt when one of
// them is not a number.
std::optional<sale::CartLine> exactLine(const ProductItem &line);
// The promotional unit price: a number, or a text that is a number, taken as the decimal it was written as;
// std::nullopt when there is none (absent, 0, not a number). Throws sale::LineError for a number too large to
// work out.
std::optional<money::Decimal> promotionalPrice(const ProductItem &line);
// The amount a line is charged, by the totals' rule; 0 when it cannot be worked out.
money::Cents lineAmountCents(const ProductItem &line);

// The totals' input: the lines, the cart discount `stored` holds (its percentage when `percentMode`), the tax
// rows' amounts and the reward (`rewardPercent`: a percentage). Throws sale::LineError when a number cannot be
// worked out, or a line has no list price.
sale::CartTotalsInput totalsInput(const QList<ProductItem> &lines, const TotalCartData *stored, bool percentMode,
                                  const QList<money::Decimal> &taxes, bool rewardPercent, double rewardValue);
// A totals run's figures written into its lines and the cart document.
void writeTotals(const sale::CartTotals &t, QList<ProductItem> &lines, TotalCartData &doc);
// The document's "taxes": the rows the run charged, each {"account_head", "rate", "charge_type" "Actual",
// "description", "tax_amount"}, their amounts adding up to the document's tax total `total`.
void writeTaxRows(const QList<sale::TaxRowInput> &rows, money::Cents total, TotalCartData &doc);
// The line as a fresh read of the stored cart gives it: the saved-cart snapshot `base` with the line's own
// prices (`discountedPrices`: the session holds discounted prices), and no figures of an earlier run.
void takeSnapshot(ProductItem &line, DiscountData base, bool discountedPrices);
// The line without its discount, at its list amount.
ProductItem withoutDiscount(ProductItem line);
// The line with a discount of the dialog; std::nullopt when its numbers cannot be worked out.
std::optional<ProductItem> withDiscount(ProductItem line, sale::DiscountKind kind, const money::Decimal &value);

// The last line named `lineKey` (ProductItem::lineKey); none when no line is.
std::optional<ProductItem> lineWithKey(const QList<ProductItem> &lines, const QString &lineKey);
// The quantity of this line in the stored cart; 0 without a stored cart. Throws std::invalid_argument when the
// stored cart has no such line.
double storedQty(const TotalCartData *stored, const ProductItem &line);
// The name of a new line of a price label: the label and its place in the cart ("<label>#<n>", the first n no
// line holds), so two labels of one item (even two alike) are two lines.
QString labelLineName(const QList<ProductItem> &lines, const QString &label);

// A weight in grams as an exact decimal: not a number weighs nothing; a weight too large to work out weighs
// more than any limit.
money::Decimal gramsOf(double grams);
// The lines' quantities and weights per unit (values that are not numbers weigh nothing).
QList<sale::CartLine> weightLines(const QList<ProductItem> &lines);

} // namespace cart_lines
