#include "app/components/pdf/receipt_figures.h"

#include "core/money.h"
#include "core/sale/cart/cart_totals.h"

#include <cmath>

namespace receipt {

namespace {
// A figure of the document as the decimal it was written as (the shortest digits that give its double back);
// none when it is no number. Figures are summed as decimals and rounded to the cent once.
std::optional<money::Decimal> figureDecimal(const std::optional<double> &value) {
  return value ? money::decimalOf(*value) : std::nullopt;
}
// Whole cents of exact figures added up, rounded once, half away from zero. A figure that is no number counts
// nothing; a sum beyond what a sale can hold prints as nothing rather than as a clamped amount.
sale::Cents figureCents(std::initializer_list<std::optional<double>> values) {
  try {
    money::Decimal sum;
    for (const std::optional<double> &v : values)
      if (const std::optional<money::Decimal> d = figureDecimal(v)) sum = money::add(sum, *d);
    return money::roundToCents(sum);
  } catch (const money::OutOfRange &) {
    return 0;
  }
}
sale::Cents figureCents(const std::optional<double> &value) { return figureCents({value}); }

// The list price of one unit: the base list rate, else the list rate, else the line's base amount.
double figureListUnit(const ProductItem &line) {
  for (const std::optional<double> &rate : {line.base_price_list_rate, line.price_list_rate})
    if (rate && std::isfinite(*rate) && *rate > 0) return *rate;
  return line.base_amount;
}
} // namespace

bool isReturnDocument(const TotalCartData &cart) { return cart.status.value_or(QString()) == QLatin1String("Return"); }

Figures figuresOf(const TotalCartData &cart) {
  Figures f;
  f.isReturn = isReturnDocument(cart);
  for (const ProductItem &line : cart.items) {
    LineFigures l;
    sale::CartLine core;
    const double listUnit = figureListUnit(line);
    core.qty = money::decimalOf(line.qty).value_or(money::Decimal{});
    core.listRate = money::decimalOf(listUnit).value_or(money::Decimal{});
    l.unitPrice = figureCents(listUnit);
    try {
      l.listTotal = sale::listAmount(core);
    } catch (const std::exception &) {
      l.listTotal = 0;
    }
    // An invoice line's amount is after its share of the cart discount (amount_with_invoice_discount in cart
    // form): the share is added back, as the cart discount is printed once, in its row.
    l.charged = line.amount_with_invoice_discount ? figureCents({line.amount_with_invoice_discount, line.invoice_discount_amount})
                                                  : figureCents(line.amount);
    // A line is priced by a promotion or by a line discount, never both (the discount dialog refuses a line a
    // promotion prices): what it was charged below its list amount is the one or the other. The stored line
    // discount is per unit; its total is the line's own difference, in exact cents.
    const bool lineDiscounted = figureCents(line.product_discount_amount) > 0 ||
                                (!line.product_discount_amount && !line.invoice_discount_amount && figureCents(line.discount) > 0);
    const sale::Cents below = l.listTotal - l.charged;
    if (!f.isReturn && below > 0) {
      if (lineDiscounted) l.lineDiscount = below;
      else l.promotion = below;
    }
    f.promotionsApplied = f.promotionsApplied || l.promotion > 0;
    f.lines << l;
  }
  f.subTotal = figureCents(cart.base_total);
  f.discount = figureCents(cart.discount_amount);
  f.deposit = figureCents(cart.deposit);
  f.tax = figureCents(cart.total_taxes_and_charges);
  f.grand = figureCents(cart.grand_total);
  return f;
}

QString dollars(sale::Cents cents, const QString &prefix) {
  const bool negative = cents < 0;
  const quint64 magnitude = negative ? quint64(-(cents + 1)) + 1 : quint64(cents);
  const QString digits = QString::number(magnitude / 100) + QLatin1Char('.') +
                         QStringLiteral("%1").arg(magnitude % 100, 2, 10, QLatin1Char('0'));
  return (negative ? QStringLiteral("-") : QString()) + prefix + QLatin1Char('$') + digits;
}

} // namespace receipt
