#include "core/sale/cart/discount_dialog.h"

namespace sale {

Cents discountedTotal(double base, bool percent, double value) {
  return toCents(percent ? base - base * value / 100 : base - value);
}

Cents unitPriceOf(double total, double qty) { return toCents(qty != 0.0 ? total / qty : 0.0); }

Cents totalPriceOf(double unitPrice, double qty) { return toCents(unitPrice * qty); }

double discountForTarget(double amount, double target, bool percent) {
  const double d = amount - target;
  if (!percent) return d;
  return amount != 0.0 ? d / amount * 100 : 0.0;
}

} // namespace sale
