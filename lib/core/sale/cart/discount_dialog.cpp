/*
 * Turns a discount typed in a dialog into the price the cart totals charge, and converts between a
 * line's unit price, total price and discount. Each function rounds its exact result once, and the
 * line functions turn money::OutOfRange into LineError.
 */
#include "core/sale/cart/discount_dialog.h"

#include "core/sale/cart/cart_totals.h"

namespace sale {

Cents cartPriceAfterDiscount(Cents base, bool percent, const Decimal &value) {
  return subCents(base, percent ? percentOf(base, value) : cents(value));
}

Cents linePriceAfterDiscount(const Decimal &listRate, const Decimal &qty, bool percent, const Decimal &value) {
  try {
    const Decimal list = money::mul(listRate, qty);
    if (percent) return cents(money::mul(list, money::percent(money::sub(Decimal::whole(100), value))));
    // The amount is rounded to the cent first and then taken off the exact list amount: 2.5 x 1.01
    // = 2.525, less 0.10, is 2.425, which rounds once to 2.43.
    return cents(money::sub(list, Decimal::cents(cents(value))));
  } catch (const money::OutOfRange &e) {
    throw LineError(e.what());
  }
}

Cents unitPriceOf(Cents total, const Decimal &qty) {
  const Decimal q = money::normalized(qty);
  if (q.isZero()) return 0;
  // total / qty in cents: total x 10^scale / units, rounded once.
  __int128 scaled = total;
  for (int i = 0; i < q.scale; ++i)
    if (__builtin_mul_overflow(scaled, __int128(10), &scaled)) throw LineError("a unit price is too large to work out");
  const __int128 unit = money::divRound(scaled, q.units);
  if (unit > kMaxSaleTotal * 1000 || unit < -kMaxSaleTotal * 1000) throw LineError("a unit price is too large to work out");
  return Cents(unit);
}

Cents totalPriceOf(const Decimal &unitPrice, const Decimal &qty) {
  try {
    return cents(money::mul(unitPrice, qty));
  } catch (const money::OutOfRange &e) {
    throw LineError(e.what());
  }
}

double discountForTarget(Cents amount, Cents target, bool percent) {
  const Cents d = subCents(amount, target);
  if (!percent) return money::fromCents(d);
  // For example, amount 1000 and target 850 give 15 as a percentage, or 1.50 as an amount.
  return amount != 0 ? double(d) / double(amount) * 100.0 : 0.0;
}

} // namespace sale
