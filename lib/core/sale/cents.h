#pragma once
// Whole cents, the one unit of money inside the sale core. Documents carry dollars as doubles; they are turned
// into cents once, at the edge, with money::toCents, and back with money::fromCents.
#include <QtGlobal>

namespace sale {

using Cents = qint64;

// Weights are kept to the hundredth of a gram, like money to the cent.
using Centigrams = qint64;

// `percent` % of an amount in cents, as the decimal the cashier would work out (10 % of 2.05 is 0.205, which
// rounds to 0.21): the product is formed on whole cents and divided by a power of ten once, then rounded to
// the cent half away from zero. A result that is not a number is std::nullopt's stand-in: `ok` is false.
Cents percentOf(Cents amount, double percent, bool *ok = nullptr);

// Rounds a dollar amount to cents (half away from zero on the decimal the double stands for); `ok` is false
// when the amount is not a finite number (the result is then 0).
Cents toCents(double dollars, bool *ok = nullptr);
double toDollars(Cents cents);

} // namespace sale
