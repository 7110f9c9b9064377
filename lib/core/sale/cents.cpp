/*
 * Wraps the money library's decimal and cent helpers for the sale. Every money::OutOfRange and
 * every non-finite double becomes either a LineError or a neutral result, so callers see one error
 * type. Conversions from doubles, cent rounding, checked sums and the grand-total check are free
 * functions with no shared state.
 */
#include "core/sale/cents.h"

#include <cmath>
#include <limits>

namespace sale {

// A nullopt from decimalOf and an OutOfRange both end in the same LineError naming `what`.
Decimal decimal(double value, const char *what) {
  try {
    const std::optional<Decimal> d = money::decimalOf(value);
    if (d) return *d;
  } catch (const money::OutOfRange &) {
  }
  throw LineError(std::string(what) + " is not a number the sale can hold");
}

Decimal decimalOrZero(double value) {
  try {
    return money::decimalOf(value).value_or(Decimal{});
  } catch (const money::OutOfRange &) {
    return Decimal{};
  }
}

Cents cents(const Decimal &dollars) {
  try {
    return money::roundToCents(dollars);
  } catch (const money::OutOfRange &e) {
    throw LineError(e.what());
  }
}

Cents percentOf(Cents amount, const Decimal &percent) {
  try {
    return money::roundToCents(money::mul(Decimal::cents(amount), money::percent(percent)));
  } catch (const money::OutOfRange &e) {
    throw LineError(e.what());
  }
}

Cents toCents(double dollars, bool *ok) {
  const bool finite = std::isfinite(dollars);
  if (ok) *ok = finite;
  return finite ? money::toCents(dollars) : 0;
}

double toDollars(Cents cents) { return money::fromCents(cents); }

Cents addCents(Cents a, Cents b) {
  Cents out = 0;
  // The most negative cents value is refused too, so every accepted result can be negated without
  // overflow.
  if (__builtin_add_overflow(a, b, &out) || out == std::numeric_limits<Cents>::min())
    throw LineError("a sum of the sale is too large to work out");
  return out;
}

Cents subCents(Cents a, Cents b) {
  Cents out = 0;
  if (__builtin_sub_overflow(a, b, &out) || out == std::numeric_limits<Cents>::min())
    throw LineError("a sum of the sale is too large to work out");
  return out;
}

std::optional<QString> totalRefusal(Cents grandTotal) {
  const QString head = QStringLiteral("This sale's total cannot be right: ");
  if (grandTotal < 0)
    return head + QStringLiteral("it is below zero ($%1). Check the prices of its items.").arg(money::centsText(grandTotal));
  // A total of exactly kMaxSaleTotal passes; only a larger one is refused.
  if (grandTotal > kMaxSaleTotal)
    return head + QStringLiteral("it is above $%1. Check the prices and quantities of its items.")
                      .arg(money::centsText(kMaxSaleTotal));
  return std::nullopt;
}

} // namespace sale
