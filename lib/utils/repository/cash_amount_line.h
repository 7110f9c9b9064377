#pragma once
// The wire form of counted cash: one "cash amount line" per count row with an amount.
#include "core/json_fwd.h"
#include <QList>
#include <QString>
#include <array>

// One count row as the cash screens hold it: mode of payment, the typed amount text and eleven
// denomination counts (1, 5, 10, 25 cents; 1, 2, 5, 10, 20, 50, 100 dollars).
struct CashCountRow {
  QString modeOfPaymentId;
  QString amount;
  std::array<double, 11> counts{};
};

// The field names of the eleven counts, in the order of CashCountRow::counts.
const std::array<const char *, 11> &cashCountFieldNames();

// Lines for the rows whose amount text is not empty, in row order:
// {"modeOfPaymentId", "value": amount as a number, "cash_1_cent_count", ... "cash_100_bill_count"} with the
// counts as reals (4 goes out as 4.0). Raises std::invalid_argument("Invalid double") when a non-empty amount
// text is not a decimal number (a comma as the decimal mark included), std::invalid_argument("Invalid count")
// when a count is negative or not whole: such a count is never sent.
Json formatCashAmountLines(const QList<CashCountRow> &rows);
