#include "core/sale/cart/cart_weight.h"

#include "core/sale/cart/cart_totals.h"

namespace sale {

Centigrams gramsToCentigrams(const Decimal &grams) { return cents(grams); }

Centigrams cartWeight(const QList<CartLine> &lines) {
  Decimal weight;
  try {
    for (const CartLine &l : lines) weight = money::add(weight, money::mul(l.weightPerUnit, l.qty));
  } catch (const money::OutOfRange &e) {
    throw LineError(e.what());
  }
  return gramsToCentigrams(weight);
}

bool fitsWeightLimit(Centigrams current, const Decimal &extraGrams) {
  return addCents(current, gramsToCentigrams(extraGrams)) <= kCartWeightLimit;
}

} // namespace sale
