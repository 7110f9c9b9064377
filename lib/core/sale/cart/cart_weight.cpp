#include "core/sale/cart/cart_weight.h"

#include "core/sale/cart/cart_totals.h"

namespace sale {

Centigrams cartWeight(const QList<CartLine> &lines) {
  double weight = 0.0;
  for (const CartLine &l : lines) weight += l.weightPerUnit * l.qty;
  return toCents(weight);
}

bool fitsWeightLimit(Centigrams current, double extraGrams) {
  return current + toCents(extraGrams) <= kCartWeightLimit;
}

} // namespace sale
