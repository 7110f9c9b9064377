#pragma once
// The documents of a refund: what the refund's payment step sends (the request's lines and payment rows, the
// card and cash records of the refund made), what it reads back (an invoice's payments, the refund the back
// office made) and the return invoice the result page shows. Typed values here; the JSON is written and read
// only in refund_documents.cpp and by the repository's typed calls.
#include "app/model/kept_value.h"
#include "app/model/order_model/sale_result.h"
#include "core/json_fwd.h"
#include "core/sale/cents.h"

#include <QList>
#include <QString>
#include <optional>

// One line of the refund request: the item, the units it takes back and the invoice row they come from.
struct RefundRequestLine {
  QString itemCode; // "item_code"
  // "qty": whole units are sent as a whole number, a line's last fractional piece as its decimal.
  double qty = 0;
  // "invoice_item", the last key: the invoice row's own id (its "name" as the invoice gave it), so the back
  // office takes the units back from that row; empty (no key): the invoice named no row by it alone.
  QString row = {};
};

// One payment row of the refund request: the mode and what it pays back.
struct RefundRequestPayment {
  QString modeOfPaymentId; // "modeOfPaymentId"
  sale::Cents cents = 0;   // "amount", in dollars
};

// One payment of a refund as the back office made it.
struct RefundPaymentResult {
  QString modeId;    // "modeOfPaymentId"
  double amount = 0; // "amount"
};

// A payment of an invoice as its payments list gives it.
struct InvoicePayment {
  QString modeId;            // "mode_of_payment_id" as text
  QString transactionResult; // "payment_transaction_result": a text as it is, another value as compact JSON, "" when none
  // "amount": what the payment took (money: a number or a decimal text, rounded once); none when absent or no
  // amount.
  std::optional<sale::Cents> amount = std::nullopt;
  // "refunded_amount": what earlier refunds of the invoice paid back to it; 0 when absent, none when it is no
  // amount.
  std::optional<sale::Cents> refunded = sale::Cents(0);
};

// A payment of an invoice as its details give it ("payments": the lines this terminal posted, each with its
// mode's name and what it took; refunds may have added "refunded_amount").
struct PostedPayment {
  QString modeId;   // "mode_of_payment_id" as text ("" when absent)
  QString modeName; // "mode_of_payment" as text, as sent ("" when absent)
  std::optional<sale::Cents> amount = std::nullopt; // "amount" as money; none when absent or no amount
  sale::Cents refunded = 0; // "refunded_amount" as money; 0 when absent or no amount

  bool operator==(const PostedPayment &) const = default;
};

// A card charge as its stored terminal result names it.
struct StoredCharge {
  // The charge's transaction on the terminal: its host's reference number and its card's invoice number, as the
  // terminal wrote them ("987654/42"; "null" stands for one it left out).
  QString key;
  std::optional<sale::Cents> took; // the host's "totalAmount" as money; none when absent or no amount
  // The terminal can refund against it: the result names the card (its "paymentType"), and it was not made on
  // the cashier's word.
  bool refundable = false;
};

// The refund the back office made, as the refund step holds it.
struct RefundMade {
  QString refundInvoiceId;     // the return invoice's "id"
  std::optional<QString> name; // its "name" in its text form; none when absent
  // The return invoice as returned; its "payments" are the reply's payment results when it carried none.
  KeptValue invoice;
  // Every payment result, when each names its mode and an amount; none when one of them does not.
  std::optional<QList<RefundPaymentResult>> payments;
};

// A return invoice made on this terminal from what the refund took back, for a back office that returned none.
struct LocalReturnInvoice {
  struct Line {
    QString itemCode;
    QString name;
    double qty = 0;     // the quantity taken back
    double amount = 0;  // what they pay back
  };
  struct Payment {
    QString modeId;
    QString modeName;
    double amount = 0; // what the mode pays back
  };
  // The figures of the refund, each paid back (written negative).
  struct Figures {
    double baseTotal = 0;
    double discountAmount = 0;
    double totalTaxesAndCharges = 0;
    double allDeposits = 0;
    double grandTotal = 0;
  };
  QString name;
  QString id;
  QString returnAgainst; // the refunded invoice
  std::optional<Figures> figures;
  QList<Line> lines;
  QList<Payment> payments;
};

namespace refund_documents {

// The refund request's "lines" and "payments" lists.
// A quantity as the back office reads it: whole units as a whole number, a fraction as a decimal.
Json quantity(double qty);
Json requestLines(const QList<RefundRequestLine> &lines);
Json requestPayments(const QList<RefundRequestPayment> &payments);
// The record of the cash a refund paid back: {"status", "method", "amount", "timestamp"}.
Json cashRecord(sale::Cents cents, const QString &timestamp);
// The same record as the refund keeps it on disk, to send it again unchanged.
KeptValue keptCashRecord(sale::Cents cents, const QString &timestamp);
// The record of a card's share that went back in cash instead (its card would not take it): the cash record,
// and after it "handed_back_for", the card's mode id, so the back office reads which share the cash was.
KeptValue keptHandedBackRecord(sale::Cents cents, const QString &timestamp, const QString &cardModeId);
// The return invoice made here, as the result page reads it.
Json localReturnDocument(const LocalReturnInvoice &invoice);
// The payments of an invoice's details ("payments"), each entry that is a map; none when it is no list.
QList<PostedPayment> postedPayments(const Json &invoice);
// The charge a stored terminal result (a payment's "payment_transaction_result") names.
StoredCharge storedCharge(const QString &transactionResult);
// The invoice carries its lines ("items" is a list).
bool hasLines(const KeptValue &invoice);
// What the result page shows of a refund: the back office's return invoice when it carries its lines, else the
// one fetched by name (when it does), else the one made here; its payments those of the refund made when it
// carries none, and its deposits under "deposit" too.
SaleResultInvoice resultInvoice(const RefundMade &made, const std::optional<KeptValue> &fetched,
                                const LocalReturnInvoice &local);
// What a return invoice books as paid back: its grand total in cents, as a positive amount; none when it carries
// no figure there (or one that cannot be read).
std::optional<sale::Cents> bookedBack(const SaleResultInvoice &shown);

} // namespace refund_documents
