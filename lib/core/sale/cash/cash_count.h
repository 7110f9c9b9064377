#pragma once
// Cash counts in whole cents: the eleven denominations, the totals a count makes, the difference to an expected
// amount and the tolerance check of a count-out. No JSON, no network, no screens.
#include "core/sale/cents.h"

#include <QString>
#include <QStringView>
#include <QtGlobal>
#include <array>
#include <optional>

namespace sale {

inline constexpr int kDenominationCount = 11;

struct Denomination {
  const char *label; // "$100" ... "1c"
  Cents face;        // face value in cents
  const char *key;   // the count's key in a cash amount line ("cash_100_bill_count", ...)
};

// The eleven denominations in display order: $100, $50, $20, $10, $5, $2, $1, 25c, 10c, 5c, 1c.
const std::array<Denomination, kDenominationCount> &denominations();

// Counts in display order.
using DenominationCounts = std::array<qint64, kDenominationCount>;

// The most pieces of one denomination a count may hold: more than any drawer or safe holds, so a larger
// figure is a slip of the finger (999,999 x $20 is not a drawer).
inline constexpr qint64 kMaxCount = 9999;

// A count field's text checked: the count, or why it is refused. Digits only and at most kMaxCount; the empty
// text is 0. A sign, a point, an exponent, letters or blanks are refused and never read as another number
// ("1.999" is not 1999, "-5" is not 5, "1e3" is not 13).
struct CountCheck {
  std::optional<qint64> count;
  QString reason; // empty when the count is accepted
};
CountCheck checkCount(QStringView text);
// The count of checkCount, or std::nullopt.
std::optional<qint64> parseCount(QStringView text);

// True for a count that is whole and not negative (counts arrive as reals on the wire).
bool isWholeCount(double count);

// face × count.
Cents rowAmount(Cents face, qint64 count);
// Σ face × count over the eleven denominations.
Cents countTotal(const DenominationCounts &counts);

// An amount text in dollars ("125.5", "70.35", "-3") as cents, rounded half away from zero; the empty text
// is 0. A text that is not a plain decimal number (a comma, an exponent, letters) gives std::nullopt.
std::optional<Cents> parseAmount(QStringView text);
// Cents written with exactly two decimals ("70.35", "-0.50", "0.00").
QString formatAmount(Cents cents);

// counted − expected.
Cents difference(Cents counted, Cents expected);
// The most a count-out may differ from the expected cash without a confirmation: ten dollars.
inline constexpr Cents kCashOutTolerance = 1000;
// True when the count is strictly more than the tolerance away from the expected amount.
bool needsCashOutConfirmation(Cents counted, Cents expected);

} // namespace sale
