#pragma once
// The legal purchase limit of one sale by weight.
#include "core/sale/cents.h"

#include <QList>

namespace sale {

struct CartLine;

// The limit of one sale, in hundredths of a gram; a cart of exactly this weight is allowed.
constexpr Centigrams kCartWeightLimit = 3000;

// The weight of the lines: the exact sum of weight per unit x quantity, to the hundredth of a gram.
Centigrams cartWeight(const QList<CartLine> &lines);
// The same sum in grams, exactly as the lines give it (not rounded).
Decimal exactCartWeight(const QList<CartLine> &lines);
Centigrams gramsToCentigrams(const Decimal &grams);
// True when `extraGrams` more keeps a cart of `currentGrams` within the limit, both exact: exactly the limit
// passes, any fraction above it (30.004 g) does not.
bool fitsWeightLimit(const Decimal &currentGrams, const Decimal &extraGrams);

} // namespace sale
