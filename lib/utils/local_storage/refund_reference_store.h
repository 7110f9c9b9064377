#pragma once
// A refund of an invoice that is not finished yet, kept on disk with the invoice's name: its client reference
// and the request as it is sent (lines, payment rows, what goes to each card charge and to the cash drawer),
// written before the refund goes out, and how far it got (the back office made it, each card refund went out,
// was approved and recorded, the cash was recorded). Each card refund's request is a row of the invoice
// store's journal of card requests (InvoiceHiveStorage::journalCardRequest), which the kept refund names; where
// the card refund stands is read from that row, and both move together. It is removed only when the back
// office, every card and the cash record agree, or when the back office refused the refund clearly. Until then
// every refund of that invoice, from any visit of the refund page and after a restart, goes out with the same
// request and reference, so the back office answers with the first refund instead of making a second one, and
// no card is asked twice while the outcome of its first request is not known.
//
// Beside it, the ledger of the refunds this terminal made of each invoice: what each paid back to each mode
// and each card charge, kept after the refund is finished, so a later refund of the invoice knows what went
// back whatever the back office says.
#include "app/model/order_model/refund_documents.h"
#include "core/sale/cents.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

struct KeptRefund {
  // Where a card refund stands.
  enum class Card {
    None,     // not sent (or declined: it may go again)
    Sent,     // the request went to the terminal; its outcome is not known yet
    Unclear,  // the terminal gave no clear outcome: the cashier says what it shows
    Approved, // approved (approval below), not recorded on the back office yet
    Recorded  // the back office holds the card's record
  };
  // A refunded line as the result page shows it when the back office returns no invoice.
  struct Line {
    QString itemCode;
    QString name;
    double qty = 0; // the quantity taken back (a fractional last piece as its fraction)
    sale::Cents cents = 0; // what it pays back
  };
  // What goes back to one card charge of the invoice, refunded on that charge's own transaction.
  struct CardRefund {
    QString modeId;
    // The charge's key (refund_documents::storedCharge); empty for a refund kept by an earlier version, which
    // goes back to the invoice's last card payment as that version chose it.
    QString charge;
    sale::Cents cents = 0;
    // Where it stands, read from its request's row in the journal of card requests (sent, unclear, approved;
    // settled once recorded on the back office); None when no request is under way.
    Card card = Card::None;
    QString cardRequest; // the key of that row (empty: no request under way)
    QString approval;    // its approval in its stored form, card number cut to four digits
    // Its record went to the back office (its answer may be lost): it is looked for before it goes again.
    bool recordSent = false;
    // The way the cashier chose to hand it back when its card will not take it (the cash mode); empty: on its
    // card. Its record (the cash record's form, its mode and amount, its time included) is kept before it goes
    // to the return invoice and sent again unchanged; null until then.
    QString otherModeId;
    KeptValue otherRecord;
    bool otherRecorded = false;
    // Owed on its card still: neither went back to it nor was handed back another way.
    bool owed() const { return card != Card::Recorded && !otherRecorded; }
  };

  QString invoiceName;
  QString clientReference;
  // The request. Empty lines: a reference kept alone (the request is whatever the next refund sends).
  QList<RefundRequestLine> lines;
  QList<RefundRequestPayment> payments;
  QList<Line> shownLines;
  // The refund's figures, each as paid back (positive cents).
  sale::Cents subTotal = 0, discount = 0, tax = 0, deposits = 0, total = 0;
  // What goes to the card terminal (every card refund together) and what is paid in cash.
  sale::Cents terminalCents = 0, cashCents = 0;
  QString cardModeId, cashModeId; // the first card row's mode; the cash mode
  // What goes back to each card charge, in the order they go.
  QList<CardRefund> cardRefunds;

  // Progress.
  bool made = false;         // the back office holds the refund
  QString refundInvoiceId;   // its return invoice
  bool cashRecorded = false;
  // The cash record as it is sent (its time included), kept before it goes and sent again unchanged; null until
  // then.
  KeptValue cashRecord;

  bool hasRequest() const { return !lines.isEmpty(); }
};

// What one refund this terminal made of an invoice paid back to one mode (and, for a card, one charge).
struct RefundPaidBack {
  QString clientReference;
  QString modeId;
  QString charge; // the card charge's key; empty for a mode that is no card
  sale::Cents cents = 0;
};

namespace RefundReferenceStore {

// The reference kept for this invoice; none when no refund of it is in doubt (or the store cannot be read).
std::optional<QString> pending(const QString &invoiceName);
// The unfinished refund of this invoice, if there is one (none also when it cannot be read: logged).
std::optional<KeptRefund> kept(const QString &invoiceName);
// The invoices with an unfinished refund (its request kept), in name order; empty when the store cannot be read
// (logged).
QStringList unfinished();
// Keeps `reference` for the invoice (a reference already kept is left as it is). False when it could not be
// written: the refund must then not be sent.
bool keep(const QString &invoiceName, const QString &reference);
// Keeps the refund's request before it goes out. A refund of the invoice already kept with another reference is
// left as it is (false); one kept with the same reference takes the request when it had none. False when it
// could not be written: the refund must then not be sent.
bool keep(const KeptRefund &refund);
// Changes the kept refund of this reference in one transaction. False when there is none or the write failed.
bool update(const QString &invoiceName, const QString &reference, const std::function<void(KeptRefund &)> &change);
// A card refund's request, before it goes to the terminal: a row of the journal of card requests (kind
// "Refund", this refund's reference, mode and amount, state "sent") and the kept refund's card refund `index`
// naming it, written in one transaction. The row's key, or nullopt when it could not be written: nothing may
// be sent then.
std::optional<QString> cardRequestSent(const QString &invoiceName, const QString &reference, int index,
                                       const QString &modeName);
// An answer to card refund `index`'s request: the journal's row moves to `journalState` with `outcome` and the
// kept card refund to `card`, in one transaction. Approved keeps `approval` (its stored form) and notes in the
// ledger what went back to the charge; None (declined, not sent, did not go through) ends the card refund's
// request, so a new one may go; Recorded settles the row. False when it could not be written (nothing changed).
bool cardRequestAnswered(const QString &invoiceName, const QString &reference, int index, KeptRefund::Card card,
                         const QString &journalState, const QString &outcome, const QString &approval = QString(),
                         const QString &cardSuffix = QString());
// The back office refused this reference clearly: nothing is kept any more.
void settle(const QString &invoiceName, const QString &reference);
// Every side of the refund agrees: what it paid back goes into the ledger and nothing of it is kept any more, in
// one transaction. False when it could not be written (the refund stays kept).
bool finish(const QString &invoiceName, const QString &reference, const QList<RefundPaidBack> &paidBack);
// What the refunds this terminal made of the invoice paid back, each mode and charge of each refund once; empty
// when none did (or the ledger cannot be read: logged).
QList<RefundPaidBack> paidBack(const QString &invoiceName);

} // namespace RefundReferenceStore
