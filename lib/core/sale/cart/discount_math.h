#pragma once
// The discount dialog's arithmetic in whole cents and exact decimals: the type buttons' conversion, the
// refusals and the values a submission writes. No JSON, no screen: the sale controller reads the dialog's
// values into these and writes the results back.
#include "core/sale/cents.h"
#include <optional>

namespace sale {

enum class DiscountKind { Amount = 0, Percent = 1 };

// The value the input takes when the cashier switches the discount type, converted against the undiscounted
// base: an amount becomes the whole percent of its exact ratio to the base, rounded once, half away from zero
// ($2.99 of $200.00 is 1.495 % -> 1 %); a percentage becomes that share of the base in cents. The same type
// gives `value` unchanged; a base of 0 gives 0.
Decimal convertDiscountValue(const Decimal &value, DiscountKind from, DiscountKind to, Cents baseCents);

// The cart's price after the discount, in cents: base less the amount, or less the percentage of the base.
Cents priceAfterDiscount(Cents baseCents, const Decimal &value, DiscountKind kind);

enum class DiscountRefusal {
  None,
  InvalidValue, // not a number, negative, or a price above the regular price
  UnderPrice,   // the price after the discount would be below 0
};

// Why a discount cannot be submitted (None when it can). `value` is std::nullopt when the input is not a
// finite number; `afterCents` is the price after the discount, `baseCents` the regular (undiscounted) price.
// Exactly 0 after the discount passes.
DiscountRefusal refuseDiscount(const std::optional<Decimal> &value, Cents afterCents, Cents baseCents);

// What a line discount stores and charges.
struct LineDiscount {
  Decimal discountPercentage;  // 0 for an amount
  // Percentage: the exact per-unit discount (list x percentage / 100). Amount: none; the per-unit figure is
  // the whole discount over the quantity, which has no finite decimal in general (the document's edge writes
  // the nearest double; the totals take it back to the cent through lineAmountDiscount).
  std::optional<Decimal> unitDiscount;
  Cents amountDiscount = 0;    // the amount discount of the whole line, in cents (0 for a percentage)
  Cents amountCents = 0;       // the line's amount after the discount, as the totals charge it
};
// `value`: the whole discount in money for an amount, the percentage for a percentage. `qty` may be
// fractional.
LineDiscount lineDiscount(DiscountKind kind, const Decimal &value, const Decimal &qty, const Decimal &listRate);

// A preset percentage is usable when it is a number from 0 to 100.
bool validPresetPercent(const std::optional<Decimal> &percent);

} // namespace sale
