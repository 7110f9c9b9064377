#pragma once
// What the cart panel and the checkout show of a sale, in whole cents: each line's list amount, what its
// promotion or line discount took off, its share of the cart discount and what it adds to the Sub Total; the
// tax rows with their own rates. The screens format these figures and work nothing out, so the rows they show
// add up to the totals the sale charges.
#include "core/sale/cart/cart_totals.h"

#include <QList>
#include <QString>
#include <optional>

namespace sale {

struct LineFigures {
  Cents list = 0;         // list price x qty
  Cents charged = 0;      // after its promotion or line discount, before its share of the cart discount
  Cents promotion = 0;    // what a promotion took off (0: none)
  Cents lineDiscount = 0; // what the line discount took off (0: none)
  Cents share = 0;        // its share of the cart discount
  Cents shown = 0;        // charged less its share: what the line adds to the Sub Total
  Cents deposit = 0;      // deposit per unit x qty
  bool promoted = false;  // a promotional price priced the line
  // Something took the line below its list amount (the screens strike the list amount through).
  bool reduced() const { return shown < list; }
};

// The figures of a line whose share of the cart discount is `share` (0 before a totals run priced it).
// Throws LineError when a number of the line cannot be worked out.
LineFigures lineFigures(const CartLine &line, Cents share = 0);

// A tax row as the back office (or this terminal's tables) wrote it.
struct TaxRowInput {
  QString name;                // its display name ("GST 5%", "HST"), else its name
  QString head;                // its own name (the tax's account), else its display name
  std::optional<Decimal> rate; // its rate when it is a percentage
  Decimal amount;              // its amount, exactly as written
};

struct TaxRowFigures {
  QString label; // the row's name with its own rate ("GST 5%", "HST 13%", "Bag Fee")
  Cents amount = 0;
};

// The row's name with its own rate: the rate is added when the name does not already carry it
// ("HST" at 13 % is "HST 13%"; "GST 5%" stays). A row without a name is "Tax".
QString taxRowLabel(const QString &name, const std::optional<Decimal> &rate);

// The rows in cents, adding up to `total` (the rows' exact sum rounded once): each row is its share of the
// total by its amount to within a cent, the cents the rounding leaves going to the largest remainders. Never
// each row rounded on its own: those need not add up to the total charged.
QList<TaxRowFigures> taxRowFigures(const QList<TaxRowInput> &rows, Cents total);

} // namespace sale
