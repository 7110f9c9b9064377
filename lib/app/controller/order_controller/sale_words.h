#pragma once
// What the cart, the checkout, the trash button, the sign-out and the unfinished sales list say of a sale that
// took money and is not finished, and what the list lets the cashier do with it, in the words of the list's own
// buttons. Each text is built from the sale's listing as its record stands now (SaleRecord's rules decide which
// buttons a sale gets), so a sentence never offers what the list refuses. Names read from a stored body (payment
// modes) are shown cleaned and cut to their place among the other words.
#include "app/model/order_model/card_approval_listing.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

struct UnreadableSale;
struct PaymentsImbalance;

namespace sale_words {

// The unfinished sales list's buttons.
QString postButton();          // "Post the sale"
QString recordButton();        // "Record the card"
QString refundButton();        // "Refund the card": what the card buttons are called together
// The refund button of one card of a sale: "Refund Debit $4.00".
QString refundCardButton(const ApprovedCard &card);
QString cashHandedBackButton(); // "Cash handed back"
QString cashTakenButton();     // "Cash was taken"
QString cashNotTakenButton();  // "Cash was not taken"
QString wentThroughButton();   // "It went through"
QString didNotGoThroughButton(); // "It did not go through"

// The buttons the list shows for `sale` now, in the list's order (the cash answers, then post, record, a refund
// button for each card not paid back).
QStringList buttons(const CardApprovalListing &sale);
// What the Invoice page offers for `sale`, as a clause after "which" or "the Invoice page": `offers only handing
// its money back ("Refund Debit $4.00")`, `offers "Post the sale" or "Refund Debit $4.00"`; when the list shows no
// button for it, what it waits for.
QString offers(const CardApprovalListing &sale);
// "Debit $4.00", each payment line of `sale` that is not a card paid back; `cardEndings` adds " (card ending
// 4321)" to a card's line.
QStringList paidParts(const CardApprovalListing &sale, bool cardEndings);
// The sum of what paidParts() names, in cents.
qint64 paidCents(const CardApprovalListing &sale);
// Every line paidParts() names is a card of the sale.
bool paidByCardsOnly(const CardApprovalListing &sale);

// What the sale screen and the checkout say of the sales that wait holding money, other than `except` ("" when
// none): each sale's total, what it took and what the Invoice page offers for it.
QString waitingNote(const QString &except);
// Why the cart's lines cannot change now (the sale they belong to holds money); none when they can.
std::optional<QString> paidCartRefusal();
// What becomes of the cart's sale when the cart ends (`how`: "Logging out", "Clearing the cart"), before
// `question` ("Log out?"); `grandTotalCents` is the cart's total. Empty when the cart is no sale holding money.
QString cartEndQuestion(qint64 grandTotalCents, const QString &how, const QString &question);
// The question after a card-paid cart was cleared at the checkout: hand the card back now (the list opens), or
// leave the sale waiting on the Invoice page.
QString handBackQuestion(const CardApprovalListing &sale);
// A row of the sales box the list cannot read: which (its reference), what could not be read, and what the cashier
// can do (nothing of it goes from this terminal: check the sale with the back office).
QString unreadableLine(const UnreadableSale &row);
// The list's opening words: what it is, and what each button it shows now does (`sales`: its rows, `unknown`:
// whether it lists a card payment of unknown outcome).
QString listIntro(const QList<CardApprovalListing> &sales, bool unknown);

// The upload of kept invoices, one line per invoice not made (`localName`: the name this terminal gave it).
// Answered without the invoice (`bodyIsMap`: the reply was a map; `said`: its words, cleaned here).
QString uploadWithoutInvoice(const QString &localName, bool bodyIsMap, const QString &said);
// Refused with `reason` (the back office's words, or the failure's cause): the invoice stays kept.
QString uploadRefused(const QString &localName, const QString &reason);
// Refused, and the sale (with a card) waits on the Invoice page again, where its card may be paid back.
QString uploadRefusedBackOnList(const QString &localName, const QString &reason);
// The upload was answered about the session (`status`: 401, 403, ...): nothing was judged, every invoice waits,
// and the cashier signs in again.
QString uploadSignedOut(int status);
// The page of a kept invoice the upload's back office refused, whose sale waits on the unfinished sales list: where
// its card is paid back.
QString keptInvoiceRefused();
// The list asked the back office about a sale and got no invoice (`because`: "The back office answered without the
// invoice (it said: \"...\")"): the sale stays listed.
QString listedWithoutInvoice(const QString &because);
// What the checkout or the list says when a sale was settled elsewhere while it waited for an answer.
QString movedOn();
// Why a sale's payments are not its money, as a clause ("the payments taken ($7.00) do not add up to the sale's
// total ($7.41)").
QString imbalance(const PaymentsImbalance &why);

} // namespace sale_words
