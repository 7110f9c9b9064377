#pragma once
// The tender's arithmetic in whole cents: what was received, the change, what is left to pay, whether the
// payments cover the sale, and the cash quick amounts. No JSON, no network, no screens.
#include "core/sale/cents.h"
#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace sale {

struct TenderLine {
  Cents cents = 0;
  bool cash = false;
};

// Sum of the lines (LineError when it leaves the range of cents).
Cents received(const QList<TenderLine> &lines);
// received - total, only when a cash line holds an amount and received exceeds the total; else 0.
Cents change(const QList<TenderLine> &lines, Cents grandTotal);
// What each line paid when `changeBack` was handed back: its amount, the change taken off the cash lines in
// their order (none goes below 0). The parts add up to received - changeBack whenever the cash lines hold the
// change, as they do for change(lines, total): a card line is never more than was left to pay.
QList<Cents> paidPerLine(const QList<TenderLine> &lines, Cents changeBack);
// total - received (negative when more was taken than is due).
Cents leftToPay(const QList<TenderLine> &lines, Cents grandTotal);
// The tender passes when received - change covers the total. A total that cannot be right (below zero or
// above kMaxSaleTotal, see totalRefusal) never passes, whatever was received.
bool tenderPasses(const QList<TenderLine> &lines, Cents grandTotal);
// What a card payment with a tip charges: the grand total plus the tip.
Cents totalWithTip(Cents grandTotal, Cents tip);
// How many lines hold an amount.
int paidLineCount(const QList<TenderLine> &lines);

// The three quick amounts (whole dollars, in cents) for the amount to pay: its whole dollars, the next
// multiple of 5 at or above its ceiling, and that plus 5. A negative amount counts as 0.
std::array<Cents, 3> quickAmounts(Cents amountToPay);

// Whole cents of a decimal text such as "12", "12.", "12.5", "0.07"; nullopt when it is not one (or has more
// than two decimals).
std::optional<Cents> centsOfText(const QString &text);
// The shortest text that reads back to the same double, with ".0" for whole values (25.0, 23.4).
QString shortestDouble(double value);

} // namespace sale
