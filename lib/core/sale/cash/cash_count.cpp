/*
 * Reads and checks cash-drawer counts and typed amounts, totals a count over the fixed
 * denomination table and decides whether a cash-out's difference needs confirming. Every figure is
 * whole cents. countTotal walks denominations() in step with the counts array, so both follow the
 * same index order.
 */
#include "core/sale/cash/cash_count.h"

#include <QLocale>
#include <cmath>

namespace sale {

const std::array<Denomination, kDenominationCount> &denominations() {
  // The list runs largest face first. countTotal reads each DenominationCounts entry by the same
  // index, so reordering this list changes which count goes with which face.
  static const std::array<Denomination, kDenominationCount> list{{
      {"$100", 10000, "cash_100_bill_count"},
      {"$50", 5000, "cash_50_bill_count"},
      {"$20", 2000, "cash_20_bill_count"},
      {"$10", 1000, "cash_10_bill_count"},
      {"$5", 500, "cash_5_bill_count"},
      {"$2", 200, "cash_2_bill_count"},
      {"$1", 100, "cash_1_bill_count"},
      {"25c", 25, "cash_25_cent_count"},
      {"10c", 10, "cash_10_cent_count"},
      {"5c", 5, "cash_5_cent_count"},
      {"1c", 1, "cash_1_cent_count"},
  }};
  return list;
}

CountCheck checkCount(QStringView text) {
  qint64 value = 0;
  bool tooLarge = false;
  for (QChar c : text) {
    if (c < u'0' || c > u'9') {
      const QString shown = c.isSpace() ? QStringLiteral("a blank") : QStringLiteral("\u201c%1\u201d").arg(c);
      return {std::nullopt, QStringLiteral("%1 is not allowed: a count is whole bills or coins, digits only.").arg(shown)};
    }
    // Past kMaxCount the value stops growing, so a long run of digits cannot overflow, yet every
    // later character is still checked for being a digit.
    if (!tooLarge) {
      value = value * 10 + (c.unicode() - u'0');
      tooLarge = value > kMaxCount;
    }
  }
  if (tooLarge)
    return {std::nullopt, QStringLiteral("At most %1 of one kind: no drawer holds more.")
                              .arg(QLocale(QLocale::English).toString(kMaxCount))};
  // An empty text gives a count of 0 with no message.
  return {value, QString()};
}

std::optional<qint64> parseCount(QStringView text) { return checkCount(text).count; }

bool isWholeCount(double count) { return std::isfinite(count) && count >= 0 && std::floor(count) == count; }

Cents rowAmount(Cents face, qint64 count) { return face * count; }

Cents countTotal(const DenominationCounts &counts) {
  Cents total = 0;
  for (int i = 0; i < kDenominationCount; ++i) total += rowAmount(denominations()[size_t(i)].face, counts[size_t(i)]);
  return total;
}

std::optional<Cents> parseAmount(QStringView text) {
  const QStringView t = text.trimmed();
  // A blank field is 0 cents, not a refusal.
  if (t.isEmpty()) return Cents(0);
  qsizetype i = 0;
  bool negative = false;
  if (t[0] == u'-' || t[0] == u'+') {
    negative = t[0] == u'-';
    ++i;
  }
  Cents whole = 0;
  int wholeDigits = 0;
  // Only ASCII digits count. The 15-digit cap keeps whole x 100 within qint64.
  for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i) {
    if (++wholeDigits > 15) return std::nullopt;
    whole = whole * 10 + (t[i].unicode() - u'0');
  }
  // The first three decimals decide the cents (a third digit of 5 or more rounds away from zero); later
  // digits are read but change nothing.
  int fraction[3] = {0, 0, 0};
  int fractionDigits = 0;
  if (i < t.size() && t[i] == u'.') {
    ++i;
    for (; i < t.size() && t[i].isDigit() && t[i].unicode() < 128; ++i, ++fractionDigits)
      if (fractionDigits < 3) fraction[fractionDigits] = t[i].unicode() - u'0';
  }
  // Anything left unread (a second point, a letter, a sign on its own) refuses the text, while
  // "5." and ".5" are accepted.
  if (i != t.size() || (wholeDigits == 0 && fractionDigits == 0)) return std::nullopt;
  Cents cents = whole * 100 + fraction[0] * 10 + fraction[1];
  // For example, "1.235" reads as 123 cents and its third decimal 5 raises that to 124, while
  // "-1.235" gives -124.
  if (fraction[2] >= 5) ++cents;
  return negative ? -cents : cents;
}

QString formatAmount(Cents cents) {
  const bool negative = cents < 0;
  const qint64 a = negative ? -cents : cents;
  // The sign is written on its own, so -5 cents shows as -0.05 and is not lost in a zero whole
  // part.
  return QStringLiteral("%1%2.%3")
      .arg(negative ? QStringLiteral("-") : QString())
      .arg(a / 100)
      .arg(int(a % 100), 2, 10, QLatin1Char('0'));
}

Cents difference(Cents counted, Cents expected) { return counted - expected; }

bool needsCashOutConfirmation(Cents counted, Cents expected) {
  const Cents d = difference(counted, expected);
  // Only a difference strictly beyond the tolerance, either way, needs confirming, so a difference
  // of exactly kCashOutTolerance does not.
  return d > kCashOutTolerance || d < -kCashOutTolerance;
}

} // namespace sale
