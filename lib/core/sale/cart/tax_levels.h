#pragma once
// Tax of one line from the stored tables, applied in three levels: the base of a level is the line's amount
// plus every tax of the levels before it, so levels compound and the taxes of one level do not.
#include "core/sale/cents.h"

#include <QList>

namespace sale {

struct TaxRate {
  qint64 level = 0;      // 1, 2 or 3; any other level is never applied
  bool percent = false;  // value is a whole percent, else a fixed amount in currency units
  qint64 value = 0;
};

struct LineTax {
  // The rates applied, as indexes into the given list, level 1 first, then 2, then 3, each with its amount.
  QList<int> applied;
  QList<Cents> amounts;
  qint64 perLevel[3] = {0, 0, 0};
  Cents total = 0;
  Cents withTax = 0; // the line's amount plus its tax
};

// One tax of a level on `base`: a percentage rounded to the cent, or the fixed amount whatever the base.
Cents taxAmount(const TaxRate &rate, Cents base);
LineTax applyTaxLevels(Cents lineAmount, const QList<TaxRate> &rates);

} // namespace sale
