#pragma once
// The refund's arithmetic in whole cents: what a refund of some units of an invoice's lines pays back, with
// their shares of the cart discount, the taxes, the deposits and the reward, and the checks of the payment
// rows that carry it back. No JSON, no network, no screens.
//
// Each line's part of the invoice is fixed once: the cart discount is shared over the line amounts; each tax
// row over the amounts after the discount of the lines it applies to (every line when the terminal cannot
// tell); the deposits by what each line carried (its item's deposit per unit times its units) where that is
// known, the rest over the other lines' amounts after the discount; and whatever the grand total still
// differs by (a reward, mostly) over what each line then costs. Every share is allocated in cents by largest
// remainder (over the lines' units when every line concerned is free of charge, so that a deposit or a fixed
// tax is never lost). A line paid P for Q units has returned cum(r) = round(P * r / Q) after r units, and P
// once r reaches Q; quantities are counted in any one unit per line (the refund counts millionths, so a
// fractional line refunds in proportion too). So refunding an invoice line by line, piece by piece, in any
// order, pays back exactly its grand total, and no line ever more than was paid for it.
#include "core/sale/cents.h"

#include <QList>
#include <QString>
#include <optional>

namespace sale {

struct RefundLine {
  Cents amount = 0;    // the line's amount as invoiced
  qint64 qty = 0;      // units sold
  qint64 refunded = 0; // units refunded by earlier refunds
  qint64 chosen = 0;   // units this refund returns (0: the line is not part of it)
  // The deposits the line carried, when the terminal can tell (its item's deposit per unit times its units);
  // none: its share of the invoice's deposits follows its amount.
  std::optional<Cents> deposit;
};

// A line's amount over its quantity, rounded half away from zero (0 for no quantity): the unit price shown.
// `perUnit`: how many of the quantity's units make one unit priced (1'000'000 for a quantity in millionths).
Cents unitAmount(Cents amount, qint64 qty, qint64 perUnit = 1);

// The refund's quantities: millionths of a unit.
inline constexpr qint64 kRefundQtyScale = 1'000'000;

// An invoice as a refund sees it.
struct RefundInvoice {
  QList<RefundLine> lines;
  Cents cartDiscount = 0; // the part of the cart discount the line amounts still hold (0: already in them)
  QList<Cents> taxes;     // each tax row's amount
  // For each tax row, whether it applies to each line (by the terminal's tax tables). A row without such a
  // list (or whose list names no line) is shared over every line by amount: the terminal cannot tell.
  QList<QList<bool>> taxApplies;
  Cents deposits = 0;
  // What the customer paid. The lines' shares take up whatever the parts above miss (a reward lowers it);
  // none: the parts above are the whole invoice.
  std::optional<Cents> grandTotal;
};

// One line's part of the invoice.
struct LineShare {
  Cents amount = 0;
  Cents discount = 0; // its share of the cart discount (taken off)
  QList<Cents> taxes; // its share of each tax row
  Cents deposits = 0;
  Cents reward = 0;   // its share of what the grand total is lower by (a reward); negative when higher
  Cents paid = 0;     // amount - discount + taxes + deposits - reward
};
QList<LineShare> lineShares(const RefundInvoice &invoice);

// What one refund (the lines' `chosen` units) pays back. The parts add up to the total:
// subTotal - discount + taxTotal + deposits - reward = total.
struct RefundFigures {
  Cents subTotal = 0; // the chosen units' amounts (takes up the cent the parts' roundings leave)
  Cents discount = 0;
  QList<Cents> taxes; // per tax row
  Cents taxTotal = 0;
  Cents deposits = 0;
  Cents reward = 0;
  Cents total = 0;
  QList<Cents> lines; // what each line pays back in this refund
  // Each line's part of the sub total (before its shares of the discount, taxes, deposits and reward): they add
  // up to subTotal.
  QList<Cents> lineAmounts;
};
RefundFigures refundFigures(const RefundInvoice &invoice);

// The sale's one allocation, money::allocate: splits `total` over parts in proportion to `weights` (negative
// weights count 0), by largest remainder: the parts add up to the total, a part of weight 0 gets 0, each is
// within a cent of its exact proportion and none is of the other sign. All weights 0: every part is 0.
QList<Cents> allocateCents(Cents total, const QList<Cents> &weights);

// The payment rows of a refund, as the cashier typed them.
enum class RefundRowsCheck {
  Ok,
  NoRows,     // nothing to pay the refund back with
  NotAdding,  // a row is not an amount of at least 0 in cents, or the rows miss the total
};
RefundRowsCheck checkRefundRows(const QList<QString> &rowTexts, Cents total);

// After the cashier typed `editedText` into one of two rows: the edited row's amount (the total when more
// was typed) and the other row's rest of the total. std::nullopt when the text is not an amount of at
// least 0: nothing else changes.
struct TwoRowSplit {
  Cents edited = 0;
  Cents other = 0;
  bool editedCapped = false; // more than the total was typed: the edited row shows the total
};
std::optional<TwoRowSplit> splitTwoRows(const QString &editedText, Cents total);

} // namespace sale
