#pragma once
// Whole cents, the one unit of money inside the sale core, and exact decimals for everything else (rates,
// percentages, quantities, weights). Documents carry doubles; they become decimals once, at the edge, with
// sale::decimal (the digits the number was written with), and cents go back with money::fromCents.
#include "core/money.h"

#include <QString>
#include <QtGlobal>
#include <optional>
#include <stdexcept>

namespace sale {

using Cents = money::Cents;
using money::Decimal;

// Weights are kept to the hundredth of a gram, like money to the cent.
using Centigrams = qint64;

// The largest grand total a sale may have: ten million dollars. Above it, or below zero, a total comes from a
// bad number and the sale cannot be tendered or posted.
constexpr Cents kMaxSaleTotal = Cents(1'000'000'000);

// A value of the sale that is not a number (or too large to work out).
class LineError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The decimal a document's double was written as; a value that is not a finite number throws LineError
// naming `what`.
Decimal decimal(double value, const char *what = "a value");
// The same, with 0 for a value that is not a finite number.
Decimal decimalOrZero(double value);

// `percent` % of an amount in cents, rounded once to the cent half away from zero (10 % of 2.05 is 0.205,
// which gives 0.21).
Cents percentOf(Cents amount, const Decimal &percent);
// An exact money value to the cent, half away from zero; LineError when out of range.
Cents cents(const Decimal &dollars);

// Rounds a dollar amount to cents (half away from zero on the decimal the double stands for); `ok` is false
// when the amount is not a finite number (the result is then 0).
Cents toCents(double dollars, bool *ok = nullptr);
double toDollars(Cents cents);

// a + b and a - b in cents, refused (LineError) when the result leaves the range of cents.
Cents addCents(Cents a, Cents b);
Cents subCents(Cents a, Cents b);

// Why a grand total cannot be right (below zero, or above kMaxSaleTotal), as the cashier reads it:
// "This sale's total cannot be right: ..."; std::nullopt when it can be tendered.
std::optional<QString> totalRefusal(Cents grandTotal);

} // namespace sale
