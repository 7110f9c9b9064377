/*
 * Applies a line's tax rates level by level, keeping a running tax that widens the base of each
 * later level.
 */
#include "core/sale/cart/tax_levels.h"

namespace sale {

Cents taxAmount(const TaxRate &rate, Cents base) {
  if (rate.percent) return percentOf(base, Decimal::whole(rate.value));
  return cents(Decimal::whole(rate.value));
}

LineTax applyTaxLevels(Cents lineAmount, const QList<TaxRate> &rates) {
  LineTax out;
  Cents running = 0;
  for (qint64 level = 1; level <= 3; ++level) {
    // The base of a level is fixed before its first tax.
    const Cents base = addCents(lineAmount, running);
    for (int i = 0; i < rates.size(); ++i) {
      if (rates[i].level != level) continue;
      const Cents amount = taxAmount(rates[i], base);
      running = addCents(running, amount);
      out.applied.append(i);
      out.amounts.append(amount);
      ++out.perLevel[level - 1];
    }
  }
  out.total = running;
  out.withTax = addCents(lineAmount, running);
  return out;
}

} // namespace sale
