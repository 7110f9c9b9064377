#pragma once
// What each payment mode of an invoice may take back in a refund, in whole cents: never more than the mode paid
// on the invoice less what earlier refunds of the invoice paid back to it. The rows of a refund start within
// those limits, and a row above its mode's limit is refused with words that say the limit. No JSON, no network,
// no screens.
#include "core/sale/cents.h"

#include <QList>
#include <QString>
#include <optional>

namespace sale {

// One payment mode of the invoice as a refund sees it.
struct RefundModeMoney {
  QString modeId;
  QString name; // as the cashier reads it ("Debit"; "Cash and Debit" for money of a card that goes back in cash)
  // What the mode paid on the invoice (its payments added up); none when the back office did not give it as an
  // amount: nothing can go back to the mode then.
  std::optional<Cents> paid;
  Cents refundedBefore = 0; // what earlier refunds of the invoice paid back to it
  // The mode's money goes back in cash (a card the terminal cannot refund): the words say so.
  bool inCash = false;
};

// What can still go back to the mode: what it paid less what was refunded to it before, never below 0; 0 when
// what it paid is not known.
Cents refundLeft(const RefundModeMoney &mode);

// The amount a row of `modeId` starts with when the cashier adds it to a refund of `total`, `rowsSoFar` being
// what the rows already in the table hold. A sale paid by one mode: that mode's row takes what the rows do not
// hold yet of the refund total (the whole total in the first row), whatever earlier refunds gave it (a row above
// its limit is refused when sent). A split sale: what is left of the total after the rows so far, within what
// the mode can still take back (the card first up to what the card paid, then the rest to cash). A mode that
// paid nothing, or that is not in `modes`, starts at 0.
Cents refundRowStart(const QList<RefundModeMoney> &modes, const QString &modeId, Cents total, const QList<Cents> &rowsSoFar);

// A sale paid by one mode: every payment of the invoice names the same mode.
bool paidByOneMode(const QList<RefundModeMoney> &modes);

// Why a row giving `cents` back to `modeId` cannot go, as the cashier reads it ("Debit paid $4.41 on this
// invoice ($0.00 refunded before): at most $4.41 can go back to it."); none when it is within the mode's limit.
// A mode not in `modes` paid nothing on the invoice.
std::optional<QString> refundRowOverLimit(const QList<RefundModeMoney> &modes, const QString &modeId, Cents cents);

} // namespace sale
