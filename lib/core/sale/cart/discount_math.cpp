#include "core/sale/cart/discount_math.h"

#include "core/money.h"

#include <cmath>

namespace sale {

namespace {
// Half away from zero to a whole number, on the decimal value (43.5 gives 44).
double roundWhole(double v) { return std::round(money::round2(v)); }
} // namespace

double convertDiscountValue(double value, DiscountKind from, DiscountKind to, Cents baseCents) {
  if (from == to) return value;
  if (!std::isfinite(value) || baseCents == 0) return 0.0;
  if (to == DiscountKind::Percent) return roundWhole(money::toCents(value) * 100.0 / double(baseCents)) + 0.0;
  // A percentage of the base, worked on whole cents and rounded once.
  return money::round2(double(baseCents) * value / 10000.0);
}

Cents priceAfterDiscount(Cents baseCents, double value, DiscountKind kind) {
  if (!std::isfinite(value)) return baseCents;
  if (kind == DiscountKind::Amount) return baseCents - money::toCents(value);
  return baseCents - money::toCents(double(baseCents) * value / 10000.0);
}

DiscountRefusal refuseDiscount(double value, bool valueFinite, Cents afterCents, Cents baseCents) {
  if (!valueFinite || !std::isfinite(value) || value < 0 || afterCents > baseCents) return DiscountRefusal::InvalidValue;
  if (afterCents < 0) return DiscountRefusal::UnderPrice;
  return DiscountRefusal::None;
}

LineDiscount lineDiscount(DiscountKind kind, double value, double qty, double listRate) {
  LineDiscount d;
  if (kind == DiscountKind::Amount) {
    d.discountPercentage = 0.0;
    d.discountAmount = qty != 0.0 ? value / qty : 0.0;
    d.amountCents = money::toCents(listRate * qty) - money::toCents(value);
  } else {
    d.discountPercentage = value;
    d.discountAmount = value * listRate * 0.01;
    d.amountCents = money::toCents(listRate * qty) - money::toCents(listRate * qty * value / 100.0);
  }
  return d;
}

bool validPresetPercent(std::optional<double> percent) {
  return percent && std::isfinite(*percent) && *percent >= 0.0 && *percent <= 100.0;
}

} // namespace sale
