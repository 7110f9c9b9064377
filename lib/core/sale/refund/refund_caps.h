#pragma once
// What each payment mode of an invoice may take back in a refund, in whole cents: never more than the mode paid
// on the invoice less what earlier refunds of the invoice paid back to it, and a card mode never more than its
// card charges took less what went back to each. What nobody says sets no limit: a mode whose payment is not
// given as an amount, and which has no charge that says what it took, is limited by the refund total alone.
// The rows of a refund start within those limits, a row above its mode's limit is refused with words that say
// the limit, and a card row is shared over its mode's charges, each refunded on its own. No JSON, no network,
// no screens.
#include "core/sale/cents.h"

#include <QList>
#include <QString>
#include <optional>

namespace sale {

// One card charge of the invoice that the terminal can refund against.
struct RefundCharge {
  QString key;               // what names the charge's transaction on the terminal
  std::optional<Cents> took; // what it took; none when nothing says
  Cents refundedBefore = 0;  // what earlier refunds of the invoice paid back to it
};

// One payment mode of the invoice as a refund sees it.
struct RefundModeMoney {
  QString modeId;
  QString name; // as the cashier reads it ("Debit"; "Cash and Debit" for money of a card that goes back in cash)
  // What the mode paid on the invoice (its payments added up); none when nobody gave it as an amount.
  std::optional<Cents> paid;
  Cents refundedBefore = 0; // what earlier refunds of the invoice paid back to it
  // The mode's money goes back in cash (a card the terminal cannot refund): the words say so.
  bool inCash = false;
  // The card charges of the mode the terminal can refund against, in the invoice's order (none for a mode
  // that is no card, or whose money goes back in cash).
  QList<RefundCharge> charges = {};
};

// What went back before, by the back office's word and by this terminal's own ledger of its refunds: each is
// a part of the truth, so the larger counts.
Cents wentBackBefore(Cents backOffice, Cents ledger);

// What can still go back to a charge, never below 0; none when what it took is not known.
std::optional<Cents> chargeLeft(const RefundCharge &charge);

// What can still go back to the mode, never below 0: the least of what it paid less what went back to it (when
// what it paid is known) and what its charges have left (when it has charges and each says what it took); none
// when nothing says.
std::optional<Cents> refundLeft(const RefundModeMoney &mode);

// A card row of `cents` shared over the mode's charges, in their order: each takes what it has left, a charge
// whose take is not known the rest; a charge that takes nothing gets 0. None when the charges cannot take it
// all (or there are none and `cents` is above 0).
std::optional<QList<Cents>> splitOverCharges(const QList<RefundCharge> &charges, Cents cents);

// The amount a row of `modeId` starts with when the cashier adds it to a refund of `total`, `rowsSoFar` being
// what the rows already in the table hold. A sale paid by one mode: that mode's row takes what the rows do not
// hold yet of the refund total (the whole total in the first row), whatever earlier refunds gave it (a row above
// its limit is refused when sent). A split sale: what is left of the total after the rows so far, within what
// the mode can still take back (the card first up to what the card paid, then the rest to cash); a mode without
// a known limit takes the rest. A mode that paid nothing, or that is not in `modes`, starts at 0.
Cents refundRowStart(const QList<RefundModeMoney> &modes, const QString &modeId, Cents total, const QList<Cents> &rowsSoFar);

// A sale paid by one mode: every payment of the invoice names the same mode.
bool paidByOneMode(const QList<RefundModeMoney> &modes);

// Why a row giving `cents` back to `modeId` cannot go, as the cashier reads it ("Debit paid $4.41 on this
// invoice ($0.00 refunded before): at most $4.41 can go back to it."); none when it is within the mode's limit
// or the mode has none. A mode not in `modes` paid nothing on the invoice.
std::optional<QString> refundRowOverLimit(const QList<RefundModeMoney> &modes, const QString &modeId, Cents cents);

} // namespace sale
