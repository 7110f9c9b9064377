/*
 * Turns counted-cash rows into the wire list of cash amount lines, checking each amount and count
 * first. checkCashAmountLines runs the same formatting only for the exceptions it raises.
 */
#include "utils/repository/cash_amount_line.h"
#include "core/json.h"

#include "core/sale/cash/cash_count.h"

#include <cmath>
#include <stdexcept>

const std::array<const char *, 11> &cashCountFieldNames() {
  static const std::array<const char *, 11> names{
      "cash_1_cent_count", "cash_5_cent_count", "cash_10_cent_count", "cash_25_cent_count",
      "cash_1_bill_count", "cash_2_bill_count", "cash_5_bill_count",  "cash_10_bill_count",
      "cash_20_bill_count", "cash_50_bill_count", "cash_100_bill_count"};
  return names;
}

Json formatCashAmountLines(const QList<CashCountRow> &rows) {
  Json lines = Json::array();
  for (const CashCountRow &row : rows) {
    // Only a truly empty amount skips the row. An amount of " " is not empty, trims to "" and then
    // raises as no number.
    if (row.amount.isEmpty()) continue;
    bool ok = false;
    // The C locale: a comma as the decimal mark is not a number here.
    const double value = row.amount.trimmed().toDouble(&ok);
    // For example, "12.50" gives 12.5, while "12,50", "abc" or a text reading as infinity raises.
    if (!ok || !std::isfinite(value)) throw std::invalid_argument("Invalid double");
    for (double count : row.counts)
      if (!sale::isWholeCount(count)) throw std::invalid_argument("Invalid count");
    Json line = Json::object();
    line["modeOfPaymentId"] = row.modeOfPaymentId.toStdString();
    line["value"] = value;
    // Count i goes out under field name i, and cashCountFieldNames holds eleven names.
    for (size_t i = 0; i < row.counts.size(); ++i) line[cashCountFieldNames()[i]] = double(row.counts[i]);
    lines.push_back(std::move(line));
  }
  return lines;
}

void checkCashAmountLines(const QList<CashCountRow> &rows) { (void)formatCashAmountLines(rows); }
