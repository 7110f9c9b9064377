/*
 * Moves cart lines between the document form (ProductItem, which holds doubles) and the sale
 * module's decimal lines. coreLine and totalsInput turn document values into sale::CartLine and
 * sale::CartTotalsInput. writeTotals and writeTaxRows put the results, given in cents, back into
 * the lines and the TotalCartData. The discount helpers rework one line's amount, with or without
 * a discount, on a copy passed by value. The remaining functions find lines, read a stored
 * quantity, name price-label lines and build the decimal lines used for weight totals.
 */
#include "app/model/cart_model/cart_lines.h"
#include "core/json.h"

#include <QSet>

namespace cart_lines {

namespace {
// Turns a money::OutOfRange throw into none, so callers handle a single empty case for any value
// that cannot be held exactly.
std::optional<money::Decimal> exact(double v) {
  try {
    return money::decimalOf(v);
  } catch (const money::OutOfRange &) {
    return std::nullopt;
  }
}
} // namespace

// Every absent optional reads as 0. Each sale::decimal call gets a label naming its field, to be
// used in its error text.
sale::CartLine coreLine(const ProductItem &l) {
  sale::CartLine c;
  c.qty = sale::decimal(l.qty, "a line's qty");
  c.listRate = sale::decimal(l.base_price_list_rate.value_or(0.0), "a line's base_price_list_rate");
  c.unitDiscount = sale::decimal(l.discount_amount.value_or(0.0), "a line's discount_amount");
  c.discountPercent = sale::decimal(l.discount_percentage.value_or(0.0), "a line's discount_percentage");
  // promotionalPrice throws sale::LineError when the kept price is out of range.
  c.promotionRate = promotionalPrice(l);
  c.weightPerUnit = sale::decimal(l.total_weight.value_or(0.0), "a line's total_weight");
  c.depositPerUnit = sale::decimal(l.deposit.value_or(0.0), "a line's deposit");
  return c;
}

// Converts only qty, list rate and unit discount; the other fields stay as a default-built
// CartLine has them. If any of the three cannot be held exactly, the whole line gives none.
std::optional<sale::CartLine> exactLine(const ProductItem &l) {
  const auto qty = exact(l.qty), list = exact(l.base_price_list_rate.value_or(0.0)),
             unit = exact(l.discount_amount.value_or(0.0));
  if (!qty || !list || !unit) return std::nullopt;
  sale::CartLine c;
  c.qty = *qty;
  c.listRate = *list;
  c.unitDiscount = *unit;
  return c;
}

// A kept price of zero, or one with no decimal, means no promotion, so 0 never becomes a zero
// promotional rate.
std::optional<money::Decimal> promotionalPrice(const ProductItem &line) {
  const KeptNumber &v = line.discountedSellingPrice;
  if (v.outOfRange()) throw sale::LineError("a promotional price is not a number the sale can hold");
  const std::optional<money::Decimal> price = v.decimal();
  if (!price || price->isZero()) return std::nullopt;
  return price;
}

// Any sale::LineError from building or pricing the line gives 0 cents, so a bad line counts as
// nothing instead of throwing.
money::Cents lineAmountCents(const ProductItem &line) {
  try {
    return sale::lineAmount(coreLine(line));
  } catch (const sale::LineError &) {
    return 0;
  }
}

// A line without base_price_list_rate refuses the whole input, while other absent line fields read
// as 0. With no stored document, the cart discount keeps CartTotalsInput's defaults. percentMode,
// the taxes and the reward are set in either case.
sale::CartTotalsInput totalsInput(const QList<ProductItem> &lines, const TotalCartData *stored, bool percentMode,
                                  const QList<money::Decimal> &taxes, bool rewardPercent, double rewardValue) {
  sale::CartTotalsInput in;
  for (const auto &l : lines) {
    if (!l.base_price_list_rate) throw sale::LineError("a cart line has no base_price_list_rate");
    in.lines.append(coreLine(l));
  }
  if (stored) {
    in.discount.amount = sale::decimal(stored->discount_amount.value_or(0.0), "the cart's discount_amount");
    in.discount.percent =
        sale::decimal(stored->additional_discount_percentage.value_or(0.0), "the cart's additional_discount_percentage");
  }
  in.discount.percentMode = percentMode;
  in.taxes = taxes;
  in.reward.percent = rewardPercent;
  in.reward.value = sale::decimalOrZero(rewardValue);
  return in;
}

// Reads t.lines by each line's position in lines, so t must come from totals over the same list in
// the same order.
void writeTotals(const sale::CartTotals &t, QList<ProductItem> &lines, TotalCartData &doc) {
  for (int i = 0; i < lines.size(); ++i) {
    lines[i].product_discount_amount = money::fromCents(t.lines[i].lineDiscount);
    lines[i].amount = money::fromCents(t.lines[i].amount);
    lines[i].invoice_discount_amount = money::fromCents(t.lines[i].share);
    lines[i].amount_with_invoice_discount = money::fromCents(t.lines[i].withShare);
  }
  doc.discount_amount = money::fromCents(t.discount);
  doc.total_taxes_and_charges = money::fromCents(t.tax);
  doc.grand_total = money::fromCents(t.grand);
  doc.total_net_weight = money::fromCents(t.weight);
  doc.deposit = money::fromCents(t.deposit);
  doc.base_total = money::fromCents(t.baseTotal);
}

// The figures come from sale::taxRowFigures over the same rows, and amounts.value(i) gives a
// default figure if that list is shorter. account_head falls back to the row's name when its head
// is empty, and a row with no rate writes 0.0. The new list replaces doc.taxes as a whole.
void writeTaxRows(const QList<sale::TaxRowInput> &rows, money::Cents total, TotalCartData &doc) {
  const QList<sale::TaxRowFigures> amounts = sale::taxRowFigures(rows, total);
  Json out = Json::array();
  for (int i = 0; i < rows.size(); ++i) {
    // Charged as worked out ("Actual"): the books take the amount, never a rate applied again.
    Json r = Json::object();
    r["account_head"] = json::toStd(rows[i].head.isEmpty() ? rows[i].name : rows[i].head);
    r["rate"] = rows[i].rate ? money::toDouble(*rows[i].rate) : 0.0;
    r["charge_type"] = "Actual";
    r["description"] = json::toStd(rows[i].name);
    r["tax_amount"] = money::fromCents(amounts.value(i).amount);
    out.push_back(r);
  }
  doc.taxes = KeptValue(out);
}

// base is taken by value, filled with the line's item code and prices, then stored on the line.
// discountBasePrice is the line's amount only when discountedPrices is set, otherwise 0.
void takeSnapshot(ProductItem &line, DiscountData base, bool discountedPrices) {
  base.itemCode = line.item_code;
  base.basePrice = Json(line.base_amount);
  base.discountBasePrice = discountedPrices ? Json(line.amount) : Json(0);
  line.discountData = base;
  // The totals run sets these again.
  line.product_discount_amount.reset();
  line.invoice_discount_amount.reset();
  line.amount_with_invoice_discount.reset();
}

// Clears both discounts on the copy and sets amount to the list amount. If the line cannot be held
// exactly or sale::listAmount fails, the amount becomes 0.
ProductItem withoutDiscount(ProductItem line) {
  line.discount_percentage = 0.0;
  line.discount_amount = 0.0;
  money::Cents list = 0;
  if (const auto c = exactLine(line)) {
    try {
      list = sale::listAmount(*c);
    } catch (const sale::LineError &) {
    }
  }
  line.amount = money::fromCents(list);
  return line;
}

// Works on a copy, so returning none (a line that cannot be held exactly, or a refusal from
// sale::lineDiscount) leaves the caller's line as it was.
std::optional<ProductItem> withDiscount(ProductItem line, sale::DiscountKind kind, const money::Decimal &value) {
  const auto c = exactLine(line);
  if (!c) return std::nullopt;
  sale::LineDiscount d;
  try {
    d = sale::lineDiscount(kind, value, c->qty, c->listRate);
  } catch (const sale::LineError &) {
    return std::nullopt;
  }
  line.discount_percentage = money::toDouble(d.discountPercentage);
  // The document keeps a per-unit discount; for an amount it is the line's whole discount over its quantity
  // (the totals take it back to the cent).
  if (d.unitDiscount) line.discount_amount = money::toDouble(*d.unitDiscount);
  else line.discount_amount = line.qty != 0.0 ? money::fromCents(d.amountDiscount) / line.qty : 0.0;
  line.amount = money::fromCents(d.amountCents);
  return line;
}

// Scans every line and keeps the last match, so with duplicate keys the later line wins; gives
// none when no line matches.
std::optional<ProductItem> lineWithKey(const QList<ProductItem> &lines, const QString &lineKey) {
  std::optional<ProductItem> line;
  for (const auto &l : lines)
    if (l.lineKey() == lineKey) line = l;
  return line;
}

// With no stored document the quantity is 0. Otherwise the first stored line that sameLine matches
// gives the quantity, and a stored document without the line throws std::invalid_argument.
double storedQty(const TotalCartData *stored, const ProductItem &line) {
  if (!stored) return 0;
  for (const auto &l : stored->items)
    if (l.sameLine(line)) return l.qty;
  throw std::invalid_argument("The line is not in the cart.");
}

// Lines without a price label are ignored, and the lowest free number is chosen: with "X#1" and
// "X#3" taken, the result is "X#2".
QString labelLineName(const QList<ProductItem> &lines, const QString &label) {
  QSet<QString> taken;
  for (const auto &l : lines)
    if (l.price_label) taken.insert(*l.price_label);
  int n = 1;
  while (taken.contains(label + QLatin1Char('#') + QString::number(n))) ++n;
  return label + QLatin1Char('#') + QString::number(n);
}

// No decimal gives a default Decimal. A value too large to hold gives the whole number
// 1000000000000 when positive, or 0 when negative.
money::Decimal gramsOf(double grams) {
  try {
    return money::decimalOf(grams).value_or(money::Decimal{});
  } catch (const money::OutOfRange &) {
    return money::Decimal::whole(grams > 0 ? 1'000'000'000'000LL : 0);
  }
}

// Sets only qty and weight per unit, both through gramsOf, so an out-of-range line is capped
// instead of throwing. All other CartLine fields keep their defaults.
QList<sale::CartLine> weightLines(const QList<ProductItem> &lines) {
  QList<sale::CartLine> out;
  out.reserve(lines.size());
  for (const auto &l : lines) {
    sale::CartLine c;
    c.qty = gramsOf(l.qty);
    c.weightPerUnit = gramsOf(l.total_weight.value_or(0.0));
    out.append(c);
  }
  return out;
}

} // namespace cart_lines
