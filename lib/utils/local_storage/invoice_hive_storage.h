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
// Card payments approved on the terminal for a sale without an invoice yet live in box "cardApprovals", one key
// per sale's client_reference: {tenant, client_reference, invoice (the sale's invoice map, its cart), cards:
// [{mode_of_payment_id, mode_name, amount_cents, card_suffix, terminal_reference, on_terminal_word,
// approved_at, refund ("" | "sent" | "refunded"), payment_transaction_details, record ("" | "sent" |
// "recorded": the card's record on the sale's invoice)}], invoice_state ("" never posted | "sent" posted
// without a clear answer | "made" the back office holds it | "refused" it clearly made none), posted_invoice
// (the back office's invoice once made), mismatch (why the invoice it holds under this reference is not this
// sale), in_cart (the cart was kept with this sale: the next checkout of it continues the sale)}. Nothing of
// the card beyond its last four digits is kept. A sale leaves the box when an invoice recording its cards is
// accepted by the back office, when it is kept here as an invoice row (in the same transaction as that row),
// or when every card of it has been refunded on the terminal.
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
#include "app/model/order_model/card_approval_listing.h"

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
  QString uploadState;      // "waiting" or "sending"
  // The card payments still to be posted, each {mode_of_payment_id, payment_transaction_details} as kept.
  QList<KeptValue> cardTransactions;
  int lineCount = 0;        // how many lines ("items") the invoice has
};

// One card payment approved on the terminal, as the checkout notes it before anything else happens.
struct CardApprovalNote {
  QString modeOfPaymentId;
  QString modeName;
  qint64 amountCents = 0;
  QString cardSuffix;              // the last four digits ("XXXX" when the terminal gave none)
  QString terminalReference;
  bool onTerminalWord = false;
  QString approvedAt;              // UTC, ISO 8601 with milliseconds
  KeptValue transactionDetails;    // the card details as posted, nothing of the card beyond its last four digits
};

// One sale's card payments approved on the terminal, not yet recorded by an invoice.
struct CardApprovalSale {
  QString clientReference;
  QString tenant;
  KeptValue invoice;             // the sale's invoice map as last built (a map)
  QList<KeptValue> cards;        // see the box's layout above
  QString invoiceState;          // "", "sent", "made" or "refused" (see the box's layout above)
  KeptValue postedInvoice;       // the back office's invoice once made (null before)
  QString mismatch;              // why the invoice held under this reference is not this sale ("" when it is)
  bool inCart = false;           // the cart was kept with this sale
  qint64 amountCents() const;    // the cards not refunded
  // The card's details as posted ("payment_transaction_details"); null when there is no such card.
  KeptValue cardDetails(int card) const;
  int openCards() const;         // cards neither refunded nor with a refund sent
  // The sale as the Invoice page lists it: each card read once, a value of another kind as its default.
  CardApprovalListing listing() const;
};

// What keeping an approved sale as an invoice of this terminal came to.
enum class CardSaleKept {
  Kept,           // the invoice row is written with the sale's cards; the approval record is gone
  NotFound,       // no record of this sale
  NoCart,         // the record holds no cart to invoice
  RefundUnderWay, // a card of the sale was refunded or has a refund sent
  NotStored,      // the row could not be written (nothing changed)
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
  // `cardTransactions` is a list (null: none).
  QCoro::Task<std::optional<Json>> addInvoice(Json &invoice, QString clientReference = QString(),
                                              const Json &cardTransactions = json::nullValue(), qint64 *rowId = nullptr);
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

  // ---- card payments approved without an invoice
  // Adds one approved card to the sale's record (making it when it is the first) and sets its invoice map, in
  // one transaction. False when it could not be written (logged).
  // The card is written {mode_of_payment_id, mode_name, amount_cents, card_suffix, terminal_reference,
  // on_terminal_word, approved_at, refund "", payment_transaction_details}; an invoice that is not a map is
  // kept as an empty map.
  bool recordCardApproval(const QString &clientReference, const CardApprovalNote &card, const KeptValue &invoice);
  // Replaces the sale's invoice map (the final one, before it is posted); false when the sale has no record.
  bool setCardApprovalInvoice(const QString &clientReference, const KeptValue &invoice);
  // Where the sale's invoice stands: "sent" (with the map as posted, before the POST goes out), "made" (with the
  // back office's invoice), "refused", or a mismatch (the back office holds another invoice under this
  // reference: `mismatch` says how). False when the sale has no record or the write failed.
  static inline const QString kInvoiceSent = QStringLiteral("sent");
  static inline const QString kInvoiceMade = QStringLiteral("made");
  static inline const QString kInvoiceRefused = QStringLiteral("refused");
  bool noteInvoicePost(const QString &clientReference, const KeptValue &postedMap);
  bool noteInvoiceMade(const QString &clientReference, const KeptValue &backOfficeInvoice);
  bool noteInvoiceRefused(const QString &clientReference);
  bool noteInvoiceMismatch(const QString &clientReference, const KeptValue &backOfficeInvoice, const QString &mismatch);
  // The record of the sale's card of this mode on its invoice: "sent" before its POST goes out, "recorded" once
  // the back office holds it. False when the sale or the card is not there or the write failed.
  bool setCardRecord(const QString &clientReference, const QString &modeOfPaymentId, const QString &state);
  // The cart is kept with this sale (`inCart`), and with no other one; or no longer. False when it could not be
  // written.
  bool setCardApprovalInCart(const QString &clientReference, bool inCart);
  // The sale of this tenant whose cart was kept, if any.
  std::optional<CardApprovalSale> cardApprovalInCart() const;
  // Keeps the sale as an invoice row of this terminal with its reference and its cards
  // ({mode_of_payment_id, payment_transaction_details} each), the approval record leaving in the same
  // transaction. Refused without a cart ("items" empty or absent) or when a card has a refund.
  QCoro::Task<CardSaleKept> keepApprovedSale(QString clientReference);
  // The sales of this tenant with card payments and no invoice, oldest approval first.
  QList<CardApprovalSale> cardApprovals() const;
  // The same sales as the Invoice page lists them (typed, in the same order).
  QList<CardApprovalListing> cardApprovalListings() const;
  std::optional<CardApprovalSale> cardApproval(const QString &clientReference) const;
  // The refund state of one card ("sent" before the refund request goes out, "refunded" once approved).
  bool setCardRefund(const QString &clientReference, int card, const QString &state);
  // The sale's invoice was accepted by the back office and its cards posted (or every card refunded): the record
  // goes, and its approved journal rows are settled with `outcome`, in one transaction.
  bool removeCardApproval(const QString &clientReference, const QString &outcome = QStringLiteral("posted"));
  // How many sales of this tenant wait with card payments and no invoice.
  int cardApprovalCount() const;
  // Those, and the card sales of this tenant whose outcome is unknown: what the Invoice page lists. (A refund's
  // request of unknown outcome is asked about where the refund is finished.)
  int waitingCardCount() const;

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
  // An approved sale: the row moves to "approved" and the card joins the sale's approval record, in one
  // transaction. False (nothing changed) when it could not be written.
  bool approveCardRequest(const QString &key, const QString &clientReference, const CardApprovalNote &card,
                          const KeptValue &invoice);
  // A card of an approved sale refunded from the card payments: the refund's row ("sent") and the card's refund
  // mark "sent", in one transaction, before the request goes out. The row's key, or nullopt (nothing written).
  std::optional<QString> journalCardRefund(const QString &clientReference, int card, const QString &modeName,
                                           qint64 amountCents);
  // The answer to it: the sale's refund rows of unknown outcome move to `state` with `outcome`, and the card's
  // refund mark becomes `refund` ("" none, "refunded"), in one transaction. False (nothing changed) when it could
  // not be written.
  bool answerCardRefund(const QString &clientReference, int card, const QString &state, const QString &outcome,
                        const QString &refund);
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
