#pragma once
// Money is a double in dollars. Every rounding of money goes through round2.
#include <QList>
#include <QString>
#include <QVariant>
#include <stdexcept>

namespace money {

// Rounds to cents, half away from zero, on the decimal value the double stands for
// (2.005 gives 2.01 although its binary value is just below); never yields -0.0.
double round2(double value);
// Same rounding, written with exactly two decimals ("3.00"); NaN gives "NaN".
QString round2DisplayFixed(double value);
// Whole cents of a money value (after round2).
qint64 toCents(double value);
double fromCents(qint64 cents);
// True when both amounts are the same number of cents.
bool sameCents(double a, double b);

// A numeric text parsed; a text that is not a number throws NotANumber. (Back-office values: core/json.h.)
double convertToDouble(const QString &text);

// Splits `total` into parts proportional to `weights`, in cents, so the parts add up to the total.
// The remainder goes to the last part.
QList<double> allocate(double total, const QList<double> &weights);

class NotANumber : public std::invalid_argument {
public:
  using std::invalid_argument::invalid_argument;
};

} // namespace money
