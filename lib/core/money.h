#pragma once
// Money is whole cents; every other number of the sale (a rate, a percentage, a quantity, a weight) is an exact
// decimal. A number read from a document is taken as the decimal it was written as (the shortest digits that
// give its double back), never as its binary value. Doubles exist only at the documents' edge: decimalOf and
// fromCents. Every rounding of money rounds once, half away from zero, on the exact value.
#include <QList>
#include <QString>
#include <QVariant>
#include <optional>
#include <stdexcept>

namespace money {

using Cents = qint64;

// An exact decimal: units x 10^-scale. Products and sums are formed in 128 bits and checked: a result that
// does not fit throws OutOfRange, never wraps.
struct Decimal {
  __int128 units = 0;
  int scale = 0; // 0 .. kMaxScale

  static constexpr int kMaxScale = 36;
  static Decimal whole(qint64 n) { return Decimal{n, 0}; }
  static Decimal cents(Cents c) { return Decimal{c, 2}; }
  bool isZero() const { return units == 0; }
  bool isNegative() const { return units < 0; }
  int sign() const { return units < 0 ? -1 : (units > 0 ? 1 : 0); }
};

// A number too large to work out exactly, or money beyond what a sale can hold.
class OutOfRange : public std::range_error {
public:
  using std::range_error::range_error;
};

// The decimal a double stands for: its shortest round-trip digits (2.005 is 2.005, 0.1 is 0.1). NaN and the
// infinities are no number: std::nullopt.
std::optional<Decimal> decimalOf(double value);
// A plain decimal text ("12", "-0.125", "1e-3", "2.5E+2"); std::nullopt when it is not one.
std::optional<Decimal> decimalOfText(const QString &text);
// The nearest double, for the documents' JSON only.
double toDouble(const Decimal &d);

Decimal add(const Decimal &a, const Decimal &b);
Decimal sub(const Decimal &a, const Decimal &b);
Decimal mul(const Decimal &a, const Decimal &b);
// a / 10^n, exactly.
Decimal shift(const Decimal &a, int n);
// a% as a fraction: a / 100.
inline Decimal percent(const Decimal &a) { return shift(a, 2); }
int compare(const Decimal &a, const Decimal &b);
// Trailing zeros removed (1.500 -> 1.5), the same number.
Decimal normalized(const Decimal &a);
// Shortest plain text ("1.5", "-0.005", "12").
QString text(const Decimal &a);

// A quantity as written ("1.0", "2.50", "3") as it is shown: a whole one without decimals ("1"), a fraction with
// the digits it needs ("2.5"); a text that is no number stays as it is.
QString quantityText(const QString &written);

// Rounds to whole cents, half away from zero. Throws OutOfRange beyond what qint64 cents hold.
Cents roundToCents(const Decimal &d);
// Rounds to a whole number, half away from zero.
qint64 roundToWhole(const Decimal &d);
// round(num / den) half away from zero for whole numbers; den must not be 0.
__int128 divRound(__int128 num, __int128 den);

// Rounds to cents, half away from zero, on the decimal value the double stands for
// (2.005 gives 2.01 although its binary value is just below); never yields -0.0.
double round2(double value);
// Same rounding, written with exactly two decimals ("3.00"); NaN gives "NaN".
QString round2DisplayFixed(double value);
// Whole cents of a money value (after round2). Any finite value beyond the range of cents is clamped (use
// roundToCents(decimalOf(v)) where an out-of-range amount must be refused); NaN or an infinity throws
// NotANumber.
qint64 toCents(double value);
double fromCents(qint64 cents);
// Cents written with two decimals and no sign for zero ("-1.05", "0.00").
QString centsText(Cents cents);
// True when both amounts are the same number of cents.
bool sameCents(double a, double b);

// A numeric text parsed; a text that is not a number throws NotANumber. (Back-office values: core/json.h.)
double convertToDouble(const QString &text);

// Splits `total` cents over parts in proportion to `weights`, by largest remainder: the parts add up to the
// total exactly, each is within one cent of its exact proportion, a weight of 0 (or below) gets 0 and, for a
// total of at least 0, no part is below 0. Equal remainders go to the earlier part. All weights 0: all parts 0
// but the total cannot be placed; then the parts are all 0 and `placed` (when given) is false.
QList<Cents> allocate(Cents total, const QList<Cents> &weights, bool *placed = nullptr);

class NotANumber : public std::invalid_argument {
public:
  using std::invalid_argument::invalid_argument;
};

} // namespace money
