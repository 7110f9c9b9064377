#include "core/sale/cents.h"

#include "core/money.h"

#include <cmath>

namespace sale {

Cents toCents(double dollars, bool *ok) {
  const bool finite = std::isfinite(dollars);
  if (ok) *ok = finite;
  return finite ? money::toCents(dollars) : 0;
}

double toDollars(Cents cents) { return money::fromCents(cents); }

Cents percentOf(Cents amount, double percent, bool *ok) {
  return toCents(double(amount) * percent / 10000.0, ok);
}

} // namespace sale
