#pragma once
// A sale in flight: one record on disk per sale, from the first thing of it that leaves this terminal (a card
// request, or the invoice POST of a sale paid without a card) until the sale is finished: the back office holds
// its invoice with a record of every card, or the sale is kept here as an invoice to upload (the invoice row
// takes its place in one transaction), or every card of it is paid back.
//
// Every step is written and committed before the request it announces leaves: a step whose write fails returns
// false and the caller sends nothing. The record holds the sale's client reference, its cart as an invoice body
// (as the checkout last had it, and as it was sent once posted: from then on the same body goes again), its
// approved cards (each naming its row in the journal of card requests) and where its invoice stands.
//
// The record counts only what was taken: an approved card not paid back (never one asked, declined or of unclear
// outcome), and the other payment lines (cash and the like) once the sale was tendered with them or the cashier
// says they were taken. The body posted, listed or kept is built from those payments at that moment, with
// "paid_amount" the money taken; a sale is posted or kept only when its payments add up to its grand total, and
// finished only when each card is on its invoice or paid back and no cash taken is left on no invoice. The checkout page, a kept cart,
// the card payments dialog with its banner, and sign-in read and change a sale in flight only through this class.
//
// In memory a record is the sale as this terminal knows it (an approved card is on it even when the disk refused
// the write: the charge is real); on disk it is written whole at each step. Box "sales" of the record store, key
// the client reference: {tenant, client_reference, created_at, invoice, card_modes, cash_taken, refusal, cards: [{mode_of_payment_id, mode_name,
// amount_cents, card_suffix, terminal_reference, on_terminal_word, approved_at, refund ("" | "sent" |
// "refunded"), payment_transaction_details, record ("" | "sent" | "recorded"), request}], invoice_state ("" |
// "sent" | "made" | "refused"), posted_invoice, mismatch, held_unread, posted_by_look_up}, read and written by
// one table of the record engine (each card's keys checked by a table of their own): a row with a value of the
// wrong kind (a card whose amount is no whole number of cents, say) cannot be read, and is kept and listed, never
// taken as a sale of less money. Nothing of a card beyond its last four digits is kept. Records an earlier
// version kept in box "cardApprovals" are moved here once (a row that cannot be read stays there, listed).
//
// The cart in the sale now may be one sale's (bound when the checkout writes the sale's first step or continues
// it, for that cart's life only: emptying the cart, signing out or a restart ends it). While the cart is a sale's
// and that sale holds money (an approved card, or an invoice the back office may hold), its lines are the sale's:
// the cart refuses to change them (the checkout's words say why: sale_words::paidCartRefusal).
#include "app/model/kept_value.h"
#include "app/model/order_model/card_approval_listing.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <optional>

// One card payment approved on the terminal, as the checkout notes it before anything else happens.
struct CardApprovalNote {
  QString modeOfPaymentId;
  QString modeName;
  qint64 amountCents = 0;
  QString cardSuffix;           // the last four digits ("XXXX" when the terminal gave none)
  QString terminalReference;
  bool onTerminalWord = false;
  QString approvedAt;           // UTC, ISO 8601 with milliseconds
  KeptValue transactionDetails; // the card details as posted, nothing of the card beyond its last four digits
};

// What keeping a sale as an invoice of this terminal came to.
enum class CardSaleKept {
  Kept,           // the invoice row is written with the sale's cards; the record is gone
  NotFound,       // no record of this sale
  NoCart,         // the record holds no cart to invoice
  RefundUnderWay, // a card of the sale has a refund sent, not confirmed
  MovedOn,        // the record changed since this copy read it (finished, handed back, continued elsewhere)
  NotBalanced,    // the money taken does not add up to the sale's total (nothing changed)
  NotStored,      // the row could not be written (nothing changed)
};

// What a sale has taken, in whole cents.
struct SaleTakings {
  std::optional<qint64> totalCents; // the sale's grand total; none when the body holds no readable one
  qint64 cardCents = 0;             // approved cards not paid back
  qint64 otherCents = 0;            // the other lines (cash and the like) counted as taken
  qint64 keyedCents = 0;            // the other lines keyed at checkout and not counted as taken
  qint64 taken() const { return cardCents + otherCents; }
  // What is left to pay; none when the total is unknown.
  std::optional<qint64> left() const {
    return totalCents ? std::optional<qint64>(*totalCents - taken()) : std::nullopt;
  }
};

// Why a body's payments are not the money of its sale: what the controllers' words (sale_words) say of it.
struct PaymentsImbalance {
  enum class Kind {
    TotalUnreadable,   // the sale's grand total cannot be read
    PaymentUnreadable, // a payment's amount cannot be read
    PaymentsNotTotal,  // the payments add up to `paymentsCents`, not the total `totalCents`
    PaidNotPayments,   // its "paid_amount" is not the payments' sum `paymentsCents`
  };
  Kind kind = Kind::TotalUnreadable;
  qint64 paymentsCents = 0;
  qint64 totalCents = 0;
};

// A row of the sales box this terminal cannot read: kept as it is and listed, never dropped.
struct UnreadableSale {
  QString key;
  QString why; // what could not be read, as the record engine says it ("" when the row is no map at all)
};

class SaleRecord {
  friend struct SaleRecordFields; // the record engine's table of the stored keys
public:
  static inline const QString kInvoiceSent = QStringLiteral("sent");
  static inline const QString kInvoiceMade = QStringLiteral("made");
  static inline const QString kInvoiceRefused = QStringLiteral("refused");
  // Handed to the upload of kept invoices (its invoice row holds the body): the record stays, its cards listed,
  // until the upload's answer: made (the record goes) or refused (the sale is the list's again, its cards
  // refundable).
  static inline const QString kInvoiceKept = QStringLiteral("kept");

  // A sale of which nothing has left yet: not on disk until its first step.
  explicit SaleRecord(QString clientReference = QString());

  // ---- reading
  // The sale's record as stored; none when there is none (or it cannot be read: logged, left in place).
  static std::optional<SaleRecord> load(const QString &clientReference);
  // The sales of this tenant in flight (and the rows naming no tenant, which are nobody else's), oldest first; the
  // rows that cannot be read go to `unreadable` when given. Rows of another tenant stay out (their count is logged).
  static QList<SaleRecord> unfinished(QList<UnreadableSale> *unreadable = nullptr);
  // What waits for the cashier: the sales that took money or posted an invoice, and the card sale requests whose
  // outcome nobody knows (a sale whose only step is such a request is listed by it alone), oldest first. The card
  // payments dialog lists exactly these; the banner and sign-in count them.
  struct Waiting {
    QList<SaleRecord> sales;
    QList<CardRequest> unknown;
    QList<UnreadableSale> unreadable; // rows of the sales box (and of the earlier box) that cannot be read
    // How many sales these are: a sale listed with a request of unknown outcome counts once.
    int count() const;
  };
  static Waiting waiting();
  static int waitingCount() { return waiting().count(); }
  // Nothing of the sale is in flight any more (no card, no invoice posted, no request of unknown outcome): a
  // leftover of a write that failed, finished without asking anyone.
  bool isEmpty() const { return m_cards.isEmpty() && m_invoiceState.isEmpty(); }

  // ---- the cart in the sale now
  // The sale the cart is, for this cart's life; none when the cart is no sale's (or that sale is finished).
  static std::optional<SaleRecord> ofCart();
  static QString cartReference();
  // The checkout made or continued this sale from the cart in the sale now.
  static void bindCart(const QString &clientReference);
  // The cart's lines are gone (a finished or cleared sale, a sign-out): the cart is no sale's any more.
  static void cartEmptied();

  // ---- what the record holds
  const QString &clientReference() const { return m_reference; }
  bool onDisk() const { return m_onDisk; }
  // The invoice body with the payments taken now ("paid_amount" their sum); once posted, the body as it was sent.
  // Null before the first step.
  KeptValue invoice() const;
  // `pageBody` (the checkout's body at its tender) with this record's cards as its card payments: what the
  // checkout posts or keeps. Its other lines are the ones tendered now.
  KeptValue bodyForPost(const KeptValue &pageBody) const;
  // Why `body` cannot be posted or kept: its payments do not add up to its grand total (or its "paid_amount" is
  // not their sum); none when it balances.
  static std::optional<PaymentsImbalance> unbalanced(const KeptValue &body);
  // The money of the sale now.
  SaleTakings takings() const;
  // The back office's words when it refused the invoice ("" none).
  const QString &refusal() const { return m_refusal; }
  // The back office's invoice once made (null before).
  const KeptValue &postedInvoice() const { return m_postedInvoice; }
  const QString &invoiceState() const { return m_invoiceState; }
  const QString &mismatch() const { return m_mismatch; }
  // The sale as the Invoice page lists it; its cards, typed, in the order they were approved; and one card's
  // details as posted (null when there is no such card).
  CardApprovalListing listing() const;
  QList<ApprovedCard> cards() const;
  KeptValue cardDetails(int card) const;
  bool isCart() const;

  // ---- the rules
  // The back office holds this sale's invoice (and it is this sale).
  bool invoiceMade() const;
  // An invoice POST went and no clear answer came: the back office may hold it.
  bool invoiceUnknown() const { return m_invoiceState == kInvoiceSent; }
  // The back office answered that it holds an invoice under this reference, in a reply that could not be read.
  bool heldUnread() const { return m_heldUnread; }
  // The payment lines cannot change: the back office may hold (or holds) the invoice.
  bool paymentsFrozen() const;
  // Money was taken that only this sale accounts for: an approved card not paid back, cash taken on no invoice, or
  // an invoice the back office may hold.
  bool holdsMoney() const;
  // The approved cards not paid back, in cents.
  qint64 cardCents() const;
  int openCards() const;
  // The card payments dialog's choices.
  bool canRefund() const;
  bool canRecord() const;
  // Posting keeps the sale as an invoice to upload: only when the money taken covers its total.
  bool canPost() const;
  // The cash (and the like) taken on no invoice may be handed back here: the back office holds no invoice of it.
  bool canHandBackCash() const;
  // Cash keyed at checkout was never tendered: the cashier says whether it was taken.
  bool asksCash() const;
  // The sale can be finished now: each card is on its invoice or paid back, and no cash taken is on no invoice.
  bool finishable() const;
  // The back office must be asked before anything else: the POST went without a clear answer, or a card's record
  // may be on the invoice.
  bool needsLookUp() const;
  // The upload of kept invoices holds the sale (kInvoiceKept).
  bool keptForUpload() const { return m_invoiceState == kInvoiceKept; }

  // ---- one sale, many copies
  // The checkout, the list, sign-in and the upload each hold a copy of a sale. A copy writes only over the row it
  // read (or wrote) last: every write compares the row's revision with the copy's in its transaction, and a row
  // that changed since (or went) refuses the write, so an answer noted on a copy left behind changes nothing.
  // Revisions come from one counter kept in the store beside the rows (box "saleRevisions"), moved in each
  // write's transaction: no two writes of any row ever get the same one, so a copy of a row that went never
  // matches a row made again under the same reference.
  // The stored row is still the one this copy read or wrote last (there is none, for a copy not on disk).
  bool isCurrent() const;
  // A write of this copy was refused because the row moved on since it read it; load() the sale again to go on.
  bool movedOn() const { return m_movedOn; }

  // ---- the steps: each writes the whole record and commits before it returns
  // The card request of this sale, before it goes: the journal's row ("sent") and the record (made when it is
  // the first step, with the invoice body as it will stand once the card is paid), in one transaction. The
  // row's key, or none when nothing could be written: nothing may be sent then.
  std::optional<QString> askCard(const QString &modeOfPaymentId, const QString &modeName, qint64 cents,
                                 const KeptValue &invoiceSnapshot);
  // The checkout's cart and lines as they stand now (not while the payments are fixed); its other lines are
  // keyed, not taken. False when it could not be written.
  bool noteSale(const KeptValue &pageBody);
  // The cashier's word on cash keyed and never tendered: taken (it counts), or not (its lines go). The cash
  // handed back is the same as not taken. False when it could not be written.
  bool noteCash(bool taken);
  // The terminal approved: the card joins the record (in memory whatever happens) and the request's row moves to
  // "approved", in one transaction. False when it could not be written (the row stays "sent" on disk: a restart
  // asks the cashier about it).
  bool approveCard(const QString &requestKey, const CardApprovalNote &card, const KeptValue &invoiceSnapshot);
  // No card payment was made (declined, not sent, or the cashier says it did not go through): the request's row
  // moves to `state` with `outcome`; a record left with nothing in flight goes, in the same transaction.
  bool cardNotMade(const QString &requestKey, const QString &state, const QString &outcome);
  // The invoice POST, before it goes: the body as sent (the record is made when this is the first step). False
  // when it could not be written: the POST must not go.
  bool beginPost(const KeptValue &body);
  // Where the POST ended. Each is noted in memory whatever the disk does; false when the write failed.
  bool noteMade(const KeptValue &backOfficeInvoice, bool byLookUp = false);
  // The back office refused the invoice (`reason`, its words). `moneyOnPage`: the checkout that tendered it is
  // still open with its lines, so the cash is in the cashier's hands, not the sale's.
  bool noteRefused(const QString &reason, bool moneyOnPage = false);
  bool noteMismatch(const KeptValue &backOfficeInvoice, const QString &why);
  bool noteHeldUnread();
  // Writes the record as it stands in memory (a step whose write failed is tried again). False when it could not.
  bool save() { return write(); }
  // A card's record on the invoice: "sent" before its POST goes (false: it must not go), "recorded" once the
  // back office holds it.
  bool beginCardRecord(const QString &modeOfPaymentId);
  bool noteCardRecorded(const QString &modeOfPaymentId);
  // A card refunded from the card payments dialog: the refund's journal row ("sent") and the card's mark "sent",
  // in one transaction, before the request goes. The row's key, or none (nothing written).
  std::optional<QString> beginCardRefund(int card, const QString &modeName, qint64 cents);
  // Marks the card "sent" without a request (refunded on the terminal by hand, the cashier answers).
  bool markCardRefundAsked(int card);
  // The answer: the sale's refund rows of unknown outcome move to `journalState` with `outcome`, and the card's
  // mark becomes `refund` ("" none, "refunded"); the record goes once every card is paid back.
  bool answerCardRefund(int card, const QString &journalState, const QString &outcome, const QString &refund);
  // Keeps the sale as an invoice of this terminal with its reference and cards, the record leaving in the same
  // transaction. Refused without a cart ("items" empty or absent) or when a card has a refund.
  // `body`: the invoice map to keep (the record's own when null). `untilMade`: a sale with a card not paid back
  // keeps its record (kInvoiceKept) beside the invoice row until the upload's answer.
  QCoro::Task<CardSaleKept> keep(KeptValue body = KeptValue(), bool untilMade = false);
  // Inside the upload's transaction (the invoice row of `clientReference` leaving with it): the answer for a sale
  // it held (kInvoiceKept). No `refusal`: made, the record goes; else the record notes the refusal and the sale
  // waits on the list again. True when such a record was settled, false when there is none, none when a write
  // failed.
  static std::optional<bool> uploadAnsweredWithin(const QString &clientReference, const std::optional<QString> &refusal);
  static void announce();
  // The sale is finished (its invoice and every card are on the back office, or nothing of it was made and no
  // money is held): the record goes and its approved journal rows are settled with `outcome`, in one transaction.
  // Refused (false, nothing written) while the sale is not finishable().
  bool finish(const QString &outcome);

  // Inside a caller's transaction (the invoice store's row that takes the sale's place): the record of this
  // reference goes and its approved journal rows are settled. False when a write failed.
  static bool removeWithin(const QString &clientReference, const QString &outcome);
  // The tenant the records are read for (the stored tenant, "" when none).
  static QString currentTenant();

private:
  bool write();
  // Inside a transaction: false (and movedOn()) when the row is no longer this copy's.
  bool checkCurrent();
  // Inside a transaction: writes the whole record over the row this copy read, with the next revision; committed()
  // takes the revision once the transaction is.
  bool putChecked();
  void committed();
  // Inside a transaction: removes the row this copy read (and settles its approved journal rows).
  bool removeChecked(const QString &outcome);
  void readFrom(const KeptValue &stored);
  KeptValue toStored() const;

  QString m_reference;
  QString m_tenant;
  QString m_createdAt;
  KeptValue m_invoice; // the body: as the checkout last had it, or as sent
  QList<KeptValue> m_cards;
  QStringList m_cardModes; // the modes asked of the card terminal for this sale
  bool m_cashTaken = false; // the body's other lines were taken (tendered, or the cashier says so)
  QString m_refusal;
  QString m_invoiceState;
  KeptValue m_postedInvoice;
  QString m_mismatch;
  bool m_heldUnread = false;
  bool m_postedByLookUp = false;
  bool m_onDisk = false;
  qint64 m_revision = 0;
  std::optional<qint64> m_pendingRevision;
  bool m_movedOn = false;
};

// Told whenever a sale in flight is written or goes, so the cart, the banner and the lists read it again.
class SaleRecordSignals : public QObject {
  Q_OBJECT
public:
  static SaleRecordSignals *instance();
Q_SIGNALS:
  void changed();
};
