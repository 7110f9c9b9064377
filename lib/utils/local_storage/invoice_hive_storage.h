#pragma once
// Invoices of sales kept on this terminal until they are uploaded: box "invoiceList" of the record store,
// one row per invoice with its own id (removing one never touches another, also one stamped in the same
// second), read newest first.
//
// Each row holds the stamped invoice map and, beside it (never inside it), the sale's client_reference, the
// tenant, the upload state ("waiting", or "sending" once a POST of it may have reached the back office) and
// the approved card payments still to be posted once the invoice exists on the back office
// ("card_transactions": [{mode_of_payment_id, payment_transaction_details}]).
//
// Card payments approved on the terminal for a sale without an invoice yet live in box "cardApprovals", one key
// per sale's client_reference: {tenant, client_reference, invoice (the sale's invoice map, its cart), cards:
// [{mode_of_payment_id, mode_name, amount_cents, card_suffix, terminal_reference, on_terminal_word,
// approved_at, refund ("" | "sent" | "refunded"), payment_transaction_details}]}. Nothing of the card beyond its
// last four digits is kept. A sale leaves the box when an invoice recording its cards is accepted by the back
// office, when it is kept here as an invoice row (in the same transaction as that row), or when every card of
// it has been refunded on the terminal.
//
// Every reader sees only the rows of the tenant stored in the preferences. A list left under the key
// "invoiceList" by an earlier version is moved into rows once, in one transaction.
#include "app/model/order_model/card_approval_listing.h"
#include "core/json.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>

struct StoredInvoice {
  qint64 id = 0;
  Json invoice;         // the invoice map with its four stamps
  QString clientReference;
  QString tenant;
  QString uploadState;  // "waiting" or "sending"
  Json cardTransactions = Json::array();
};

// One sale's card payments approved on the terminal, not yet recorded by an invoice.
struct CardApprovalSale {
  QString clientReference;
  QString tenant;
  Json invoice = Json::object(); // the sale's invoice map as last built
  Json cards = Json::array();    // see the box's layout above
  qint64 amountCents() const;    // the cards not refunded
  int openCards() const;         // cards neither refunded nor with a refund sent
  // The sale as the Invoice page lists it: each card read once, a value of another kind as its default.
  CardApprovalListing listing() const;
};

class InvoiceHiveStorage {
public:
  static inline const QString kWaiting = QStringLiteral("waiting");
  static inline const QString kSending = QStringLiteral("sending");

  // Opens the record store and returns a store bound to the box (moving a stored list into rows first).
  static QCoro::Task<InvoiceHiveStorage> init();

  // The stored invoice maps, newest first; empty when none or on failure (logged).
  Json getInvoices() const;
  // The stored rows of this tenant, newest first; a row that cannot be read is logged and left in place.
  QList<StoredInvoice> rows() const;
  // How many invoices of this tenant wait (0 on failure, logged).
  int pendingCount() const;

  // The sale's card approval record, if any, leaves the store in the same transaction: the invoice row now
  // carries its card payments.
  // Stamps `invoice` in place ("name" yyyyMMddHHmmss and "creation" "MMM dd, yyyy | HH:mm:ss" from the local
  // clock, "createdAt"/"updatedAt" in UTC ISO-8601) and stores it as a new row, committed to disk before this
  // returns. Without a client reference the row gets a random UUID. The stamped map, or nullopt when it could
  // not be stored (logged; nothing written). `rowId` receives the row's id.
  QCoro::Task<std::optional<Json>> addInvoice(Json &invoice, QString clientReference = QString(),
                                              Json cardTransactions = Json::array(), qint64 *rowId = nullptr);
  // Sets the upload state of this row only, committed before it returns. False when it could not be written.
  bool setUploadState(qint64 rowId, const QString &state);
  // Replaces the card payments still to be posted for this row only. False when it could not be written.
  bool setCardTransactions(qint64 rowId, const Json &cardTransactions);
  // Removes the row with this id only. False when it could not be removed (logged).
  bool removeInvoice(qint64 rowId);

  // ---- card payments approved without an invoice
  // Adds one approved card to the sale's record (making it when it is the first) and sets its invoice map, in
  // one transaction. False when it could not be written (logged).
  bool recordCardApproval(const QString &clientReference, const Json &card, const Json &invoice);
  // Replaces the sale's invoice map (the final one, before it is posted); false when the sale has no record.
  bool setCardApprovalInvoice(const QString &clientReference, const Json &invoice);
  // The sales of this tenant with card payments and no invoice, oldest approval first.
  QList<CardApprovalSale> cardApprovals() const;
  // The same sales as the Invoice page lists them (typed, in the same order).
  QList<CardApprovalListing> cardApprovalListings() const;
  std::optional<CardApprovalSale> cardApproval(const QString &clientReference) const;
  // The refund state of one card ("sent" before the refund request goes out, "refunded" once approved).
  bool setCardRefund(const QString &clientReference, int card, const QString &state);
  // The sale's invoice was accepted by the back office and its cards posted: the record goes.
  bool removeCardApproval(const QString &clientReference);
  // How many sales of this tenant wait with card payments and no invoice.
  int cardApprovalCount() const;

  // The list rows of the stored invoices whose name contains `search` (case-insensitive), newest first:
  // name, customer_name "guest", formatted_date, is_refund false, total_qty, base_total, reward_redeem_amount,
  // discount_amount, total_taxes_and_charges, all_deposits "-", grand_total.
  Json getFormattedInvoicesForListing(const QString &search) const;

  // The tenant the rows are read for (the stored tenant, "" when none).
  static QString currentTenant();

private:
  // Moves a list stored under the key into rows, in one transaction; nothing happens without a tenant.
  static void moveStoredList();
  bool editRow(qint64 rowId, const char *key, const Json &value);
};
