#pragma once
// The documents the checkout writes or reads while it tenders a sale, without JSON in this header: the card
// details posted for an approved card, the card payments kept with an invoice, the sale's cart and reward as
// the invoice map's sources, and the few keys of a made invoice the checkout reads or adds. The JSON is in
// checkout_records.cpp; the checkout holds `KeptValue`s.
#include "app/model/kept_value.h"
#include "app/model/order_model/card_approval_listing.h" // SalePaymentLine
#include "app/model/order_model/refund_documents.h" // InvoicePayment
#include "app/model/payment_model/payment_model.h"

#include <QList>
#include <QString>
#include <optional>

struct TotalCartData;
struct RewardRecord;

namespace checkout_records {

// The card details posted as the payment's transaction details (see cardDetailsFromPaymentTerminal), with
// "approved_on_terminal_word": true and "note" (onCashierWordNote()) after them when the cashier confirmed the
// payment from the terminal: such a record has no transaction id ("UNKNOWN") and no card ("XXXX").
KeptValue cardDetails(const PaymentTerminal &reply, qint64 nowMs, bool onTerminalWord);
QString onCashierWordNote();
// A stored terminal result (a payment's "payment_transaction_result") made on the cashier's word, not by the
// terminal: it names no transaction the terminal could refund against.
bool resultOnCashierWord(const QString &transactionResult);
// The invoice's payments already hold this card's record: a payment of the mode whose stored terminal result
// names the same terminal transaction (the reply's EcrId and requestId, the host's responseId, referenceNumber,
// tranNo and approvalCode); a result that names none of them (made on the cashier's word) only by the same text.
bool paymentsHoldCard(const QList<InvoicePayment> &payments, const QString &modeOfPaymentId,
                      const QString &transactionResult);
// The payment lines of an invoice map that took an amount (its "payments": name, id, amount in cents, read as
// money: a number or a decimal text), in order; a line whose amount is no amount is left out.
QList<SalePaymentLine> paymentLinesOf(const KeptValue &invoice);
// The card details' "transaction_result" (the terminal's reply as stored); "" when none.
QString transactionResultOf(const KeptValue &details);
// The reply a stored terminal result holds; none when it cannot be read.
std::optional<PaymentTerminal> storedReply(const QString &transactionResult);
// A card payment kept with an invoice row ({"mode_of_payment_id", "payment_transaction_details",
// "record_sent"}): its mode, its details, whether a POST of it may have reached the back office, and the same
// payment marked so.
QString cardTransactionMode(const KeptValue &cardTransaction);
KeptValue cardTransactionDetails(const KeptValue &cardTransaction);
bool cardTransactionSent(const KeptValue &cardTransaction);
KeptValue cardTransactionMarkedSent(const KeptValue &cardTransaction);
// How the invoice the back office holds under a sale's reference differs from the sale kept here: its payment
// lines (mode and amount, amounts above zero) and its grand total, in words ("Cash $7.41 there, Debit $7.41
// here"); none when they agree. A payment's mode is read from its "mode_of_payment_id" where both sides give
// one, else from its "mode_of_payment" name (the back office may list its payments by name only); a payment
// naming its mode in neither way is matched by its amount. Every figure is money as record::readCents reads it
// (a number or a decimal text, rounded once: "7.41" is 7.41); a figure that is no amount matches nothing and is
// named ("Cash \"seven\", which is no amount there, Cash $7.41 here").
std::optional<QString> invoiceDiffers(const KeptValue &kept, const KeptValue &held);
// The approved reply names the host's response id and a successful transaction.
bool cardDetailsComplete(const PaymentTerminal &reply);
// A card payment kept with an invoice until the back office holds it:
// {"mode_of_payment_id", "payment_transaction_details"}.
KeptValue cardTransaction(const QString &modeOfPaymentId, const KeptValue &details);

// The cart document (its written form) and the applied reward's document (null when none).
KeptValue cartDocument(const TotalCartData &cart);
KeptValue rewardDocument(const std::optional<RewardRecord> &reward);

// The invoice map with "deposit" set to the amount, or to null when there is none (added last when new).
KeptValue withDeposit(const KeptValue &invoice, std::optional<double> deposit);
// A card approved for a payment line of the sale: the line's mode id and the terminal's approval.
struct ApprovedCard {
  QString modeOfPaymentId;
  PaymentTerminal reply;
};
// The invoice map with each approved card's reply in the payment row of its mode, as the back office stores it
// ("payment_transaction_id", and the reply as "payment_transaction_result", nothing of the card beyond its last
// four digits), so a receipt printed from the map gives every card its own tip and card line. A row that
// already carries a reply keeps it.
KeptValue withCardReplies(const KeptValue &invoice, const QList<ApprovedCard> &cards);
// The invoice's "id" when it is a text.
std::optional<QString> invoiceId(const KeptValue &invoice);
// The invoice map's "containsDeliveryReceipt" flag (false when absent).
bool containsDeliveryReceipt(const KeptValue &invoice);

} // namespace checkout_records
