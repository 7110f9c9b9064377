#include "app/model/authentication/drawer_amount.h"

CashCountRow DrawerAmount::toCashCountRow() const {
  CashCountRow row;
  row.modeOfPaymentId = modeOfPaymentId;
  row.amount = amount;
  // counts here run $100 ... 1c; the repository's row runs 1c ... $100.
  for (size_t i = 0; i < counts.size(); ++i) row.counts[counts.size() - 1 - i] = counts[i];
  return row;
}
