#pragma once
// The totals of a cart: priced line amounts (promotion, line discount), the cart discount and its shares over
// the lines, deposits, weight, tax, reward and the grand total. Amounts out are whole cents; the rates,
// percentages and quantities in are exact decimals, each rule rounding once, half away from zero.
#include "core/sale/cents.h"

#include <QList>
#include <optional>

namespace sale {

// A line as the totals see it.
struct CartLine {
  Decimal qty;
  Decimal listRate;                     // list price of one unit
  Decimal unitDiscount;                 // per-unit amount discount (ignored when discountPercent is above 0)
  Decimal discountPercent;              // above 0: the line's discount is this percentage of its list amount
  std::optional<Decimal> promotionRate; // promotional unit price; 0 or none: no promotion
  Decimal weightPerUnit;                // grams
  Decimal depositPerUnit;
};

// The priced amount of a line, rounded once:
//  - a promotion: promotional price x qty;
//  - a percentage discount: list price x qty x (100 - percentage) / 100 (50 % of 5.85 is 2.925 -> 2.93);
//  - else list price x qty less the line's exact amount discount (lineDiscountExact): 2.5 at 1.01 less 0.001
//    a unit is 2.5225 -> 2.52.
// Throws LineError when it cannot be worked out.
Cents lineAmount(const CartLine &line);
// The line's list amount (list price x quantity), to the cent.
Cents listAmount(const CartLine &line);
// A line's amount discount, per-unit discount x qty, exactly; a product within a double's noise of a whole
// cent is that cent (a whole-cent discount the document keeps per unit over a quantity that does not divide it).
Decimal lineDiscountExact(const CartLine &line);
// The same to the cent.
Cents lineAmountDiscount(const CartLine &line);

// The cart discount: an amount, or a percentage of the subtotal when percentMode is on and percent > 0.
struct CartDiscount {
  Decimal amount;
  Decimal percent;
  bool percentMode = false;
};

// The reward: a percentage of the total before it, or an amount.
struct Reward {
  bool percent = false;
  Decimal value;
};

struct CartTotalsInput {
  QList<CartLine> lines;
  CartDiscount discount;
  QList<Decimal> taxes; // the tax rows' amounts; their exact sum is rounded once; ignored for an empty cart
  Reward reward;
};

struct LineTotals {
  Cents list = 0;         // list price x qty
  Cents amount = 0;       // priced amount
  // The per-unit line discount, to the cent: list price less it is what one unit was charged wherever the
  // cents allow (a promotion's line: its stated per-unit discount).
  Cents lineDiscount = 0;
  Cents share = 0;        // the line's share of the cart discount
  Cents withShare = 0;    // amount less its share: the line's tax base
};

struct CartTotals {
  QList<LineTotals> lines;
  Cents subtotal = 0; // sum of the lines' amounts
  Cents discount = 0; // never more than the subtotal, never negative
  Cents tax = 0;
  Cents deposit = 0;
  Cents base = 0;     // subtotal + deposit - discount + tax
  Cents reward = 0;   // never more than base, never negative
  bool rewardCapped = false; // the reward asked for more than the total after discounts: it takes that total
  Cents grand = 0;    // base - reward
  Cents baseTotal = 0; // sum of the lines' amounts less their shares (= subtotal - discount)
  Centigrams weight = 0;
};

// Throws LineError when a line's amount cannot be worked out or a sum leaves the range of cents.
CartTotals cartTotals(const CartTotalsInput &in);

// The cart discount in cents for lines whose amounts add up to `subtotal` (clamped to 0 .. subtotal).
Cents cartDiscount(const CartDiscount &discount, Cents subtotal);

} // namespace sale
