/*
 * Implements the discount dialog's type conversion, refusals and stored line values.
 * priceAfterDiscount and lineDiscount pass the rounding on to cartPriceAfterDiscount and
 * linePriceAfterDiscount, so the dialog's figures match the totals.
 */
#include "core/sale/cart/discount_math.h"

#include "core/sale/cart/discount_dialog.h"

namespace sale {

Decimal convertDiscountValue(const Decimal &value, DiscountKind from, DiscountKind to, Cents baseCents) {
  if (from == to) return value;
  // This check comes before the Percent branch, which would otherwise divide by a zero base.
  if (baseCents == 0) return Decimal{};
  if (to == DiscountKind::Percent) {
    // value / (base / 100) x 100 = value x 10^4 / base, with value = units / 10^scale.
    const Decimal v = money::normalized(value);
    __int128 num = 0, den = baseCents;
    // Worked through: 2.99 (299, scale 2) of 20000 cents gives num 2,990,000 and den 2,000,000, so
    // 1.495, which rounds to 1.
    if (__builtin_mul_overflow(v.units, __int128(10000), &num)) throw LineError("a discount is too large");
    for (int i = 0; i < v.scale; ++i)
      if (__builtin_mul_overflow(den, __int128(10), &den)) throw LineError("a discount is too large");
    return Decimal{money::divRound(num, den), 0};
  }
  // Going from a percentage to an amount, the share is rounded to whole cents: 15 % of 999 cents
  // is 149.85, which gives 1.50.
  return Decimal::cents(percentOf(baseCents, value));
}

Cents priceAfterDiscount(Cents baseCents, const Decimal &value, DiscountKind kind) {
  return cartPriceAfterDiscount(baseCents, kind == DiscountKind::Percent, value);
}

DiscountRefusal refuseDiscount(const std::optional<Decimal> &value, Cents afterCents, Cents baseCents) {
  // These tests run before the UnderPrice test, so a missing or negative value is always
  // InvalidValue, whatever the price after the discount.
  if (!value || value->isNegative() || afterCents > baseCents) return DiscountRefusal::InvalidValue;
  if (afterCents < 0) return DiscountRefusal::UnderPrice;
  return DiscountRefusal::None;
}

LineDiscount lineDiscount(DiscountKind kind, const Decimal &value, const Decimal &qty, const Decimal &listRate) {
  LineDiscount d;
  const bool percent = kind == DiscountKind::Percent;
  d.amountCents = linePriceAfterDiscount(listRate, qty, percent, value);
  if (percent) {
    d.discountPercentage = value;
    // The per-unit discount stays exact (50 % of 5.85 is 2.925), while amountCents is rounded
    // once.
    d.unitDiscount = money::mul(listRate, money::percent(value));
  } else {
    // unitDiscount stays empty here, and the whole-line amount is rounded to cents just as
    // linePriceAfterDiscount rounds it.
    d.amountDiscount = cents(value);
  }
  return d;
}

bool validPresetPercent(const std::optional<Decimal> &percent) {
  return percent && !percent->isNegative() && money::compare(*percent, Decimal::whole(100)) <= 0;
}

} // namespace sale
