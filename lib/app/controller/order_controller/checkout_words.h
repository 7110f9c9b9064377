#pragma once
// The longer texts of the checkout page: the question before a sale that is not finished is left, why it cannot
// be left, a card line's paid text and decline, and the refusals of an amount or a tender. The page's state
// decides when each is said; the words live here so the state reads as the steps of the sale.
#include "app/model/order_model/card_approval_listing.h"

#include <QString>

class SaleRecord;
struct TerminalOutcome;

namespace checkout_words {

// The payment lines cannot change: the back office may hold the invoice with them.
QString frozen();
// The question before leaving `sale` unfinished: an approved card not yet on an invoice with its record (each card
// named; what is left of `grandTotalCents` to pay, with `keyedCents` keyed on the page besides the cards and not
// yet tendered), or an invoice whose POST had no clear answer. Empty: leave freely.
QString leaveQuestion(const SaleRecord &sale, qint64 grandTotalCents, qint64 keyedCents = 0);
// A card payment asked of a sale whose row was written elsewhere since the page read it, the sale now as `now`
// (`stands`: its row is still there): why no card can be asked now, or empty when the page goes on with it.
QString changedElsewhere(const SaleRecord &now, bool stands);
// The card payment could not be written before leaving (`fullBefore`: the full-disk count before the write).
QString leaveNotWritten(int fullBefore);
// The tender is refused: the back office holds another invoice under this sale's reference (`mismatch`: how).
QString heldOtherInvoice(const QString &mismatch);
// A locked card line's numpad: "Paid $20.00 by card ending 4321" (`cents`: the line's amount).
QString paid(const ApprovedCard &card, qint64 cents);
// No card payment was made: the terminal's decline with its text and code, or "The payment terminal could not be
// reached.".
QString declined(const TerminalOutcome &outcome);
// An amount above what is left to pay (`leftCents`) is refused.
QString aboveLeftToPay(qint64 leftCents);

} // namespace checkout_words
