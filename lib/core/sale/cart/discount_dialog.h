#pragma once
// The arithmetic of the discount dialogs: the total after a discount typed as an amount or a percentage,
// and the price fields of the line dialog (unit price <-> total price <-> discount).
#include "core/sale/cents.h"

namespace sale {

// The total after the discount: base less `value` (an amount), or less `value` % of base; rounded once.
Cents discountedTotal(double base, bool percent, double value);
// The unit price shown for a line total over `qty` units (0 for no units), to the cent.
Cents unitPriceOf(double total, double qty);
// The line total shown for a unit price, to the cent.
Cents totalPriceOf(double unitPrice, double qty);
// The discount that brings `amount` down to `target`: the difference, or that difference as a percentage of
// `amount` (0 when amount is 0). Not rounded: the dialog shows it to the cent.
double discountForTarget(double amount, double target, bool percent);

} // namespace sale
