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
// True when `extraGrams` more keeps a cart of `current` within the limit (exactly the limit passes).
Centigrams gramsToCentigrams(const Decimal &grams);
bool fitsWeightLimit(Centigrams current, const Decimal &extraGrams);

} // namespace sale
