#pragma once
// The totals of a cart: priced line amounts (promotion, per-unit line discount), the cart discount and its
// shares over the lines, deposits, weight, tax, reward and the grand total. Amounts out are whole cents; the
// rates and quantities in are the document's own values, each rounded once where it becomes money.
#include "core/sale/cents.h"

#include <QList>
#include <optional>
#include <stdexcept>

namespace sale {

// A line as the totals see it.
struct CartLine {
  double qty = 0.0;
  double listRate = 0.0;                // list price of one unit
  double unitDiscount = 0.0;            // per-unit line discount
  std::optional<double> promotionRate;  // promotional unit price; 0 or none: no promotion
  double weightPerUnit = 0.0;           // grams
  double depositPerUnit = 0.0;
};

// A line whose amount cannot be worked out (a value that is not a number).
class LineError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// The priced amount of a line: the promotional unit price when there is one, else the list price less the
// per-unit line discount, times the quantity, to the cent. Throws LineError when it is not a number.
Cents lineAmount(const CartLine &line);
// The line's list amount (list price x quantity), to the cent.
Cents listAmount(const CartLine &line);

// The cart discount: an amount, or a percentage of the subtotal when percentMode is on and percent > 0.
struct CartDiscount {
  double amount = 0.0;
  double percent = 0.0;
  bool percentMode = false;
};

// The reward: a percentage of the total before it, or an amount.
struct Reward {
  bool percent = false;
  double value = 0.0;
};

struct CartTotalsInput {
  QList<CartLine> lines;
  CartDiscount discount;
  double tax = 0.0; // the sum of the tax rows; ignored for an empty cart
  Reward reward;
};

struct LineTotals {
  Cents amount = 0;       // priced amount
  Cents lineDiscount = 0; // the per-unit line discount, to the cent
  Cents share = 0;        // the line's share of the cart discount
  Cents withShare = 0;    // amount less its share
};

struct CartTotals {
  QList<LineTotals> lines;
  Cents subtotal = 0;
  Cents discount = 0; // never more than the subtotal, never negative
  Cents tax = 0;
  Cents deposit = 0;
  Cents base = 0;     // subtotal + deposit - discount + tax
  Cents reward = 0;   // never more than base, never negative
  Cents grand = 0;    // base - reward
  Cents baseTotal = 0; // sum of the lines' amounts less their shares
  Centigrams weight = 0;
};

// Throws LineError when a line's amount is not a number.
CartTotals cartTotals(const CartTotalsInput &in);

// Splits `total` over parts proportional to `weights`, so the parts add up to the total; the remainder goes
// to the last part. All weights zero: every part but the last is zero.
QList<Cents> shares(Cents total, const QList<Cents> &weights);

} // namespace sale
