#pragma once
// The arithmetic of the discount dialogs: the price after a discount typed as an amount or a percentage, and
// the price fields of the line dialog (unit price <-> total price <-> discount). The price a dialog shows is
// the price the totals charge: the same rules, rounded once.
#include "core/sale/cents.h"

namespace sale {

// The cart's price after its discount: base less the amount (to the cent), or less `value` % of base rounded
// once, as the totals work out the cart discount.
Cents cartPriceAfterDiscount(Cents base, bool percent, const Decimal &value);
// A line's price after its discount, by the line rule of the totals: list x qty x (100 - value) / 100 rounded
// once for a percentage, list x qty less the amount (to the cent) for an amount.
Cents linePriceAfterDiscount(const Decimal &listRate, const Decimal &qty, bool percent, const Decimal &value);
// The unit price shown for a line total over `qty` units (0 for no units), to the cent.
Cents unitPriceOf(Cents total, const Decimal &qty);
// The line total shown for a unit price, to the cent.
Cents totalPriceOf(const Decimal &unitPrice, const Decimal &qty);
// The discount that brings `amount` down to `target`: the difference in cents, or that difference as a
// percentage of `amount` (0 when amount is 0). A percentage of a typed price has no finite decimal in general:
// it is carried as the nearest double, which gives the target back to the cent through the line rule.
double discountForTarget(Cents amount, Cents target, bool percent);

} // namespace sale
