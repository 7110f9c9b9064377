#pragma once
// The discount dialog's arithmetic in whole cents: the type buttons' conversion, the refusals and the values a
// submission writes. No JSON, no screen: the sale controller reads the dialog's values into these and writes
// the results back.
#include "core/sale/cents.h"
#include <optional>

namespace sale {

enum class DiscountKind { Amount = 0, Percent = 1 };

// The value the input takes when the cashier switches the discount type, converted against the undiscounted
// base: an amount becomes its whole percentage of the base (halves away from zero), a percentage becomes that
// share of the base in cents. The same type, a base of 0 or a value that is not finite gives `value` / 0 as
// stated: same type -> unchanged, base 0 -> 0.
double convertDiscountValue(double value, DiscountKind from, DiscountKind to, Cents baseCents);

// The price after the discount, in cents: base less the amount, or less the percentage of the base.
Cents priceAfterDiscount(Cents baseCents, double value, DiscountKind kind);

enum class DiscountRefusal {
  None,
  InvalidValue, // not finite, negative, or a price above the regular price
  UnderPrice,   // the price after the discount would be below 0
};

// Why a discount cannot be submitted (None when it can). `afterCents` is the price after the discount,
// `baseCents` the regular (undiscounted) price. Exactly 0 after the discount passes.
DiscountRefusal refuseDiscount(double value, bool valueFinite, Cents afterCents, Cents baseCents);

// What a line discount stores: the per-unit discount, the percentage (0 for an amount) and the line amount.
struct LineDiscount {
  double discountPercentage = 0.0;
  double discountAmount = 0.0; // per unit
  Cents amountCents = 0;
};
// `value`: the whole discount in money for an amount, the percentage for a percentage. `qty` may be
// fractional; a quantity of 0 gives no per-unit amount.
LineDiscount lineDiscount(DiscountKind kind, double value, double qty, double listRate);

// A preset percentage is usable when it is a number from 0 to 100.
bool validPresetPercent(std::optional<double> percent);

} // namespace sale
