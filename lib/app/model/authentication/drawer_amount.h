#pragma once
// One count row: the amount of one payment mode in a count, with the denomination counts behind it when the
// mode is cash.
#include "app/model/cash/cash_count_row.h"
#include <QString>
#include <array>

struct DrawerAmount {
  QString modeOfPaymentId;
  QString amount; // as typed; two decimals when written from a cash count
  // In the order $100, $50, $20, $10, $5, $2, $1, 25c, 10c, 5c, 1c.
  std::array<double, 11> counts{};

  // The same row in the repository's form (counts reordered to 1c ... $100).
  CashCountRow toCashCountRow() const;
  bool operator==(const DrawerAmount &) const = default;
};
