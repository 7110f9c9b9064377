#pragma once
// Invoices of sales kept on this terminal until they are uploaded: box "invoiceList" of the record store,
// one row per invoice with its own id (removing one never touches another, also one stamped in the same
// second), read newest first.
//
// Each row holds the stamped invoice map and, beside it (never inside it), the sale's client_reference, the
// tenant, the upload state ("waiting", or "sending" once a POST of it may have reached the back office) and
// the approved card payments still to be posted once the invoice exists on the back office
// ("card_transactions": [{mode_of_payment_id, payment_transaction_details, record_sent}]: record_sent once a
// POST of that record may have reached the back office, so a later run reads the invoice's payments first).
//
// A sale in flight before it is kept here (its approved cards, where its invoice stands) is a SaleRecord
// (sale_record.h); keeping it as a row removes that record in the same transaction.
//
// Every request to the card terminal (a sale or a refund) is first a row of box "cardRequests", written and
// committed before the request goes out; a failed write sends nothing. The row moves with each answer, in the
// same transaction as what the answer changes: "sent" -> "approved" (with the sale's approval record),
// "declined", "unclear", and "settled" once the approved charge is invoiced or refunded (the outcome and its
// time are kept; the row is never deleted, a closed one without the sale's copy). A row left "sent" or "unclear" has an unknown outcome: only the
// cashier's word settles it. Layout: {key, kind "Sale" | "Refund", tenant, client_reference,
// mode_of_payment_id, mode_name, amount_cents, sent_at, state, outcome, answered_at, card_suffix, document}; a
// refund of an invoice (refund_reference_store.h) has its own client reference and document {return_against}.
//
// Every reader sees only the rows of the tenant stored in the preferences. A list left under the key
// "invoiceList" by an earlier version is moved into rows once, in one transaction.
// The header holds no JSON value: invoices and card records cross as `KeptValue`s (their compact JSON text, as
// stored) or as the typed values below; the documents are read and written in the .cpp. The operations that
// take or give a `Json` (declared with core/json_fwd.h) are for the repositories and the suites that pin the
// stored form.
#include "app/model/kept_value.h"
#include "app/model/order_model/card_approval_listing.h" // CardRequest

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QList>
#include <QString>
#include <functional>
#include <optional>

struct StoredInvoice {
  qint64 id = 0;
  KeptValue invoice;        // the invoice map with its four stamps
  QString clientReference;
  QString tenant;
  QString uploadState;      // "waiting", "sending" or "refused"
  // The card payments still to be posted, each {mode_of_payment_id, payment_transaction_details} as kept.
  QList<KeptValue> cardTransactions;
  int lineCount = 0;        // how many lines ("items") the invoice has
};

class InvoiceHiveStorage {
public:
  static inline const QString kWaiting = QStringLiteral("waiting");
  static inline const QString kSending = QStringLiteral("sending");
  static inline const QString kRefused = QStringLiteral("refused");

  // Opens the record store and returns a store bound to the box (moving a stored list into rows first).
  static QCoro::Task<InvoiceHiveStorage> init();

  // The stored invoice maps, newest first; empty when none or on failure (logged).
  Json getInvoices() const;
  // The stored rows of this tenant, newest first; a row that cannot be read is logged and left in place.
  QList<StoredInvoice> rows() const;
  // The rows an upload sends: rows() without those refused whose sale waits on the unfinished sales list.
  QList<StoredInvoice> uploadable() const;
  // How many invoices of this tenant wait for the upload (uploadable(); 0 on failure, logged).
  int pendingCount() const;

  // The sale's record of a sale in flight, if any, leaves the store in the same transaction: the invoice row now
  // carries its card payments.
  // Stamps `invoice` in place ("name" yyyyMMddHHmmss and "creation" "MMM dd, yyyy | HH:mm:ss" from the local
  // clock, "createdAt"/"updatedAt" in UTC ISO-8601) and stores it as a new row, committed to disk before this
  // returns. Without a client reference the row gets a random UUID. The stamped map, or nullopt when it could
  // not be stored (logged; nothing written). `rowId` receives the row's id.
  // `cardTransactions` is a list (null: none).
  QCoro::Task<std::optional<Json>> addInvoice(Json &invoice, QString clientReference = QString(),
                                              const Json &cardTransactions = json::nullValue(), qint64 *rowId = nullptr,
                                              std::function<bool()> settleSale = {});
  // The same for a map the terminal carries as a KeptValue: the stamped map, or nullopt (nothing written).
  QCoro::Task<std::optional<KeptValue>> keepInvoice(KeptValue invoice, QString clientReference,
                                                    QList<KeptValue> cardTransactions, qint64 *rowId = nullptr);
  // Sets the upload state of this row only, committed before it returns. False when it could not be written.
  bool setUploadState(qint64 rowId, const QString &state);
  // Replaces the card payments still to be posted for this row only. False when it could not be written.
  bool setCardTransactions(qint64 rowId, const QList<KeptValue> &cardTransactions);
  // Notes the back office's name of an uploaded row's invoice, for the receipts printed from now on. False
  // when it could not be written (logged).
  static bool rememberUploadedName(const StoredInvoice &row, const QString &backOfficeName);
  // Removes the row with this id only. False when it could not be removed (logged).
  bool removeInvoice(qint64 rowId);
  // Inside a caller's transaction (the sale's record leaving): the rows of `clientReference` marked refused go
  // with it. False when one could not be removed.
  static bool removeRefusedWithin(const QString &clientReference);

  // ---- the journal of card requests
  // Writes the request's row ("sent", now) and commits it before this returns. The row's key, or nullopt when it
  // could not be written (logged; nothing written): the request must not be sent then.
  // `alongside`, when given, writes what goes with the row (a kept refund naming it) inside the same
  // transaction; its false writes nothing.
  std::optional<QString> journalCardRequest(const QString &kind, const QString &clientReference,
                                            const QString &modeOfPaymentId, const QString &modeName, qint64 amountCents,
                                            const KeptValue &document,
                                            const std::function<bool(const QString &key)> &alongside = {});
  // Moves the row to `state` with `outcome` and the time (and the card's last four digits when given). False when
  // it could not be written or there is no such row. `alongside`, when given, writes what the answer changes
  // inside the same transaction; its false leaves the row as it was.
  bool answerCardRequest(const QString &key, const QString &state, const QString &outcome = QString(),
                         const QString &cardSuffix = QString(), const std::function<bool()> &alongside = {});
  // Inside a caller's transaction: the approved rows of this sale are settled with `outcome` (a closed row keeps
  // its outcome, not the sale's copy). False when a row could not be written.
  static bool settleApprovedWithin(const QString &clientReference, const QString &outcome);
  // Inside a caller's transaction: the row `key`, when its outcome is still unknown, moves to "approved" (its card is
  // on the sale's record). False when it could not be written.
  static bool approveUnknownWithin(const QString &key, const QString &cardSuffix);
  // Inside a caller's transaction: this sale's (or refund's) rows of `kind` whose outcome is unknown move to
  // `state` with `outcome`. False when a row could not be written.
  static bool answerUnknownWithin(const QString &clientReference, const QString &kind, const QString &state,
                                  const QString &outcome);
  // Every row of this tenant, oldest first.
  QList<CardRequest> cardRequests() const;
  // The rows of this tenant whose outcome is unknown ("sent" or "unclear"), oldest first.
  QList<CardRequest> unknownCardRequests() const;
  std::optional<CardRequest> cardRequest(const QString &key) const;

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
