#pragma once
// The two requests that settle a sale in flight with the back office, each written to the sale's record before it
// leaves and its answer noted in the record after: the invoice POST (the same body under the same client
// reference however often it goes) and one card's record on the invoice. The checkout page and the card payments
// dialog both go through here, so a reply means the same thing to both. What the back office said is kept in the
// record even when the page that asked is gone.
#include "app/model/order_model/invoice_map.h"
#include "app/model/payment_model/payment_model.h"
#include "utils/local_storage/sale_record.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <functional>
#include <optional>

struct BackOfficeFailure;
struct TerminalOutcome;

struct PostOutcome {
  enum class Kind {
    Made,       // the back office made the invoice now (200 or 201 with the invoice) or holds this sale's under
                // its reference (409)
    Differs,    // it holds another invoice under this sale's reference (`differs` says how)
    HeldUnread, // 409 with a body that cannot be read: it holds an invoice under this reference
    NoAnswer,   // no reply, or a success status without the invoice: it may have made the invoice
    Passing,    // 5xx, 408 or 429: it may have made the invoice
    SignedOut,  // an answer about the session (401, 403, ...: BackOfficeFailure::aboutSession): it judged nothing
                // of the sale, which goes again, the same, once the cashier has signed in again
    Refused,    // a clear refusal: it made none
    NotWritten, // the sale could not be written on this terminal: nothing was sent
    NotBalanced, // its payments do not add up to its total: nothing was sent
    MovedOn,    // the sale was settled elsewhere (finished, handed back, continued) since this copy read it: nothing
                // was sent, or the answer that came changes nothing; `record` is the sale as it stands now
  };
  Kind kind = Kind::NotWritten;
  bool madeNow = false; // Made by this POST rather than an earlier one
  KeptValue invoice;    // the back office's invoice (Made, Differs)
  QString reason;       // why, for the cashier: the back office's words or the failure's cause
  // NoAnswer after a success status whose reply held no invoice: what the back office said, cleaned for the
  // screen ("Error: item out of stock"); empty when it said nothing or did not answer.
  QString said;
  bool answeredWithoutInvoice = false;
  QString differs;
  SaleRecord record;    // the sale as noted after the answer

  // NoAnswer or SignedOut: why the sale is kept on this terminal, as the start of a sentence ("The back office did
  // not answer", "The back office answered without naming an invoice (it said: \"...\")").
  QString keptBecause() const;
};

struct CardRecordOutcome {
  enum class Kind {
    Recorded,      // the back office took the record now
    AlreadyThere,  // the invoice's payments already hold it (sent before, its answer lost): not sent again
    Unknown,       // sent before, and the invoice's payments could not be read: nothing sent
    NotWritten,    // the record's mark could not be written: nothing sent
    Failed,        // the back office refused it or did not answer
    MovedOn,       // the sale was settled elsewhere since this copy read it: nothing sent
  };
  Kind kind = Kind::Failed;
  QString reason;
  SaleRecord record;
  bool ok() const { return kind == Kind::Recorded || kind == Kind::AlreadyThere; }
};

// A notice of the checkout as it shows it: its text, its title and its kind ("error", "success").
struct SaleNotice {
  QString text;
  QString title;
  QString kind;
};

namespace sale_posting {

// Posts `body` under the sale's reference. Before it goes the record notes the POST (the body as sent); a write
// that fails sends nothing (NotWritten). `byLookUp`: the POST asks what the back office holds for a sale posted
// before (the record then notes that it was this look-up that made the invoice).
QCoro::Task<PostOutcome> postInvoice(SaleRecord sale, KeptValue body, bool byLookUp = false);
// Records one card on the invoice `invoiceId`. A card whose record was sent before (`sentBefore`) is first looked
// for in the invoice's payments and not sent again when it is there; before it goes the record marks it "sent".
QCoro::Task<CardRecordOutcome> recordCard(SaleRecord sale, QString invoiceId, QString modeOfPaymentId, KeptValue details,
                                          bool sentBefore);
// One card's record on the invoice `invoiceId`, as a sale in flight and an invoice kept on this terminal both send
// it: a record sent before (`sentBefore`) is looked for in the invoice's payments and not sent again when it is
// there (AlreadyThere); else `markSent` notes it before it goes (false: nothing is sent, NotWritten). The
// outcome's `record` is left empty: the caller notes the answer where it keeps the card.
QCoro::Task<CardRecordOutcome> sendCardRecord(QString invoiceId, QString modeOfPaymentId, KeptValue details,
                                              bool sentBefore, std::function<bool()> markSent);
// Records every card of the sale not yet on the invoice `invoiceId` (not paid back), each with the details its
// record keeps, stopping at the first that is not recorded (its outcome); Recorded when every card is.
QCoro::Task<CardRecordOutcome> recordCards(SaleRecord sale, QString invoiceId);

// What the cashier reads of a failure: the back office's own words, unless they contradict a failure that is no
// refusal (a 5xx whose body says the invoice was created), then the cause (`repo::failureCause`); `fallback`
// without either. A refusal (4xx) keeps its words whatever they say ("... not successfully verified").
QString failureReason(const BackOfficeFailure &failure, const QString &fallback);
// The words claim success ("Invoice created successfully", "OK").
bool claimsSuccess(const QString &text);

// The note of a card payment approved on `line` (holding its amount now) by the terminal's `reply`, or on the
// cashier's word (`onTerminalWord`), as the sale's record keeps it: nothing of the card beyond its last four digits.
CardApprovalNote approvalNote(const AmountReceived &line, const PaymentTerminal &reply, bool onTerminalWord);
// Notes in `sale` that the card request `key` made no payment: declined, or never sent (nothing can have been
// charged). Returns what the cashier reads of it.
QString noteCardNotMade(SaleRecord &sale, const QString &key, const TerminalOutcome &outcome);
// Every card of the sale not paid back is recorded on its invoice (a sale without cards has nothing to record).
bool everyCardRecorded(const SaleRecord &sale);
// `invoice` as the sale's receipt prints it: each card approved on the terminal (not paid back) with its own reply
// (its tip and card line), as a reprint does. `lastReply` takes the sale's last card reply, when it has one.
KeptValue receiptInvoice(const SaleRecord &sale, const KeptValue &invoice, std::optional<PaymentTerminal> *lastReply);
// Every card of the sale approved by the terminal (not paid back) holds the card details its receipt needs.
bool cardDetailsComplete(const SaleRecord &sale);
// What the checkout shows of an invoice POST that made no invoice (`hasCards`: the sale holds an approved card):
// what the outcome means for the sale and what the cashier does next. None for Made, and for NoAnswer, whose
// sale is kept on this terminal (keptNotice).
std::optional<SaleNotice> postNotice(const PostOutcome &posted, bool hasCards);
// The sale is kept on this terminal as an invoice to upload; `why` starts the sentence ("Signed in offline").
// `signInFirst`: the back office no longer takes this sign-in, so the upload waits for the cashier to sign in again.
SaleNotice keptNotice(const QString &why, bool signInFirst = false);
// What the cashier does after an answer about the session: sign in again; the sale goes again, once, after.
QString signInAgain();
// What the checkout shows of a card record that did not go through; none when it did.
std::optional<SaleNotice> cardRecordNotice(const CardRecordOutcome &out);

} // namespace sale_posting
