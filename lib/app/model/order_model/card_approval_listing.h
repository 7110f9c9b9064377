#pragma once
// A sale in flight as the Invoice page lists it and refunds its cards: plain values without JSON, read from its
// record by SaleRecord::listing (utils/local_storage/sale_record.h); and a request to the card terminal as the
// journal of card requests keeps it (InvoiceHiveStorage::cardRequests).
#include "app/model/kept_value.h"

#include <QDateTime>
#include <QList>
#include <QString>

struct ApprovedCard {
  QString modeName;            // "mode_name"; "Card" when absent or null
  QString cardSuffix;          // "card_suffix"; "XXXX" when absent or null
  qint64 cents = 0;            // "amount_cents" when an integer, else 0
  QDateTime approvedAt;        // "approved_at" (ISO 8601 with milliseconds); invalid when absent or unreadable
  bool onTerminalWord = false; // "on_terminal_word": approved on the cashier's word, no terminal record
  QString refund;              // "refund": "" none, "sent" (asked of the terminal, not confirmed) or "refunded"
  QString terminalResult;      // "payment_transaction_details"."transaction_result": what a refund sends back
  QString modeOfPaymentId;     // "mode_of_payment_id"
  QString record;              // "record": "" none yet, "sent" (may be on the invoice) or "recorded"
};

// A payment line of the sale as its invoice map lists it (every mode, the card's and the others).
struct SalePaymentLine {
  QString modeName;
  QString modeOfPaymentId;
  qint64 cents = 0;
};

struct CardApprovalListing {
  QString clientReference;
  qint64 saleCents = 0; // the sale's "grand_total" in whole cents (a number or a decimal text); 0 when it is neither
  bool totalKnown = false;
  qint64 takenCents = 0;      // what the sale has taken: its cards not paid back and its other lines taken
  qint64 otherTakenCents = 0; // of which the other lines (cash and the like)
  qint64 keyedCents = 0;      // other lines keyed at checkout that the cashier has not said were taken
  QString refusal;            // the back office's words when it refused the invoice
  QList<ApprovedCard> cards;
  QList<SalePaymentLine> payments; // every payment line of the sale, in the invoice map's order
  QString invoiceState;  // "" never posted, "sent" (no clear answer), "made" or "refused"
  QString invoiceName;   // the back office's name of the invoice once made
  QString invoiceId;     // its id (its name when it has none)
  QString mismatch;      // the back office holds another invoice under this sale's reference: how it differs
  bool inCart = false;   // the cart in the sale now is this sale
  bool heldUnread = false;     // the back office said it holds an invoice under this reference, unreadably
  bool postedByLookUp = false; // the terminal's own look-up made the invoice
  // What the sale's record allows now (SaleRecord's rules): refund its card, record it on the invoice, post it.
  bool mayRefund = false;
  bool mayRecord = false;
  bool mayPost = false;
  bool mayHandBackCash = false; // the cash taken may be handed back: the back office holds no invoice of it
  bool asksCash = false;        // cash keyed and never tendered: the cashier says whether it was taken

  // What is left to pay of the sale (its total less what it has taken).
  qint64 leftCents() const { return saleCents - takenCents; }
  bool partPaid() const { return totalKnown && takenCents < saleCents; }

  // The back office holds this sale's invoice (and it is this sale).
  bool invoiceMade() const { return invoiceState == QLatin1String("made") && mismatch.isEmpty(); }
  // The invoice may exist: posted without a clear answer.
  bool invoiceUnknown() const { return invoiceState == QLatin1String("sent"); }
  // The payment lines that are not a card of this sale (handed back by hand when the sale is undone).
  QList<SalePaymentLine> otherPayments() const {
    QList<SalePaymentLine> out;
    for (const SalePaymentLine &p : payments) {
      bool card = false;
      for (const ApprovedCard &c : cards) card |= c.modeOfPaymentId == p.modeOfPaymentId;
      if (!card) out.append(p);
    }
    return out;
  }

  // Cards neither refunded nor with a refund sent.
  int openCards() const {
    int n = 0;
    for (const ApprovedCard &c : cards)
      if (c.refund.isEmpty()) ++n;
    return n;
  }
};

// One request to the card terminal as the journal keeps it.
struct CardRequest {
  static inline const QString kSale = QStringLiteral("Sale");
  static inline const QString kRefund = QStringLiteral("Refund");
  static inline const QString kSent = QStringLiteral("sent");
  static inline const QString kApproved = QStringLiteral("approved");
  static inline const QString kDeclined = QStringLiteral("declined");
  static inline const QString kUnclear = QStringLiteral("unclear");
  static inline const QString kSettled = QStringLiteral("settled");

  QString key;             // the journal's own key
  QString kind;            // kSale or kRefund
  QString tenant;
  QString clientReference; // the sale's (or the refund's) client reference
  QString modeOfPaymentId;
  QString modeName;
  qint64 amountCents = 0;
  QDateTime sentAt;
  QString state;           // kSent, kApproved, kDeclined, kUnclear or kSettled
  QString outcome;         // what settled or declined it ("posted", "refunded", "did not go through", the terminal's text)
  QDateTime answeredAt;    // when the state last moved (invalid while "sent")
  QString cardSuffix;      // the last four digits, once known
  KeptValue document;      // the sale's invoice map (or the refund's request) as it stood when the request went out

  // Neither the terminal nor the cashier has said what became of it.
  bool unknown() const { return state == kSent || state == kUnclear; }
};
