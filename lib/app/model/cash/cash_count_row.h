#pragma once
// One count row as the cash screens hold it: mode of payment, the typed amount text and eleven
// denomination counts (1, 5, 10, 25 cents; 1, 2, 5, 10, 20, 50, 100 dollars). Its wire form is in
// utils/repository/cash_amount_line.h.
#include <QString>
#include <array>

struct CashCountRow {
  QString modeOfPaymentId;
  QString amount;
  std::array<double, 11> counts{};
};
