/*
 * Sums the cart lines' weight exactly and checks it against the sale's weight limit. cartWeight
 * rounds the same exact sum that fitsWeightLimit compares unrounded.
 */
#include "core/sale/cart/cart_weight.h"

#include "core/sale/cart/cart_totals.h"

namespace sale {

Centigrams gramsToCentigrams(const Decimal &grams) { return cents(grams); }

Decimal exactCartWeight(const QList<CartLine> &lines) {
  Decimal weight;
  try {
    for (const CartLine &l : lines) weight = money::add(weight, money::mul(l.weightPerUnit, l.qty));
  } catch (const money::OutOfRange &e) {
    throw LineError(e.what());
  }
  return weight;
}

Centigrams cartWeight(const QList<CartLine> &lines) { return gramsToCentigrams(exactCartWeight(lines)); }

bool fitsWeightLimit(const Decimal &currentGrams, const Decimal &extraGrams) {
  try {
    // The limit in centigrams, read as cents, gives grams: 3000 is 30.00 g. A sum too large to
    // represent counts as over the limit.
    return money::compare(money::add(currentGrams, extraGrams), Decimal::cents(kCartWeightLimit)) <= 0;
  } catch (const money::OutOfRange &) {
    return false;
  }
}

} // namespace sale
