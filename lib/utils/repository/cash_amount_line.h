#pragma once
// The wire form of counted cash: one "cash amount line" per count row with an amount.
#include "app/model/cash/cash_count_row.h"
#include "core/json_fwd.h"
#include <QList>
#include <QString>
#include <array>

// The field names of the eleven counts, in the order of CashCountRow::counts.
const std::array<const char *, 11> &cashCountFieldNames();

// Lines for the rows whose amount text is not empty, in row order:
// {"modeOfPaymentId", "value": amount as a number, "cash_1_cent_count", ... "cash_100_bill_count"} with the
// counts as reals (4 goes out as 4.0). Raises std::invalid_argument("Invalid double") when a non-empty amount
// text is not a decimal number (a comma as the decimal mark included), std::invalid_argument("Invalid count")
// when a count is negative or not whole: such a count is never sent.
Json formatCashAmountLines(const QList<CashCountRow> &rows);
// Raises what formatCashAmountLines raises for these rows, and nothing else: a count row checked before it is
// handed to a call.
void checkCashAmountLines(const QList<CashCountRow> &rows);
