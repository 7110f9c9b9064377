#pragma once
// A sale whose card payments the terminal approved and that has no invoice yet, as the Invoice page lists it
// and refunds its cards: plain values without JSON, read from the card approvals box by
// InvoiceHiveStorage::cardApprovalListings (utils/local_storage/invoice_hive_storage.h).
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
};

struct CardApprovalListing {
  QString clientReference;
  qint64 saleCents = 0; // the kept invoice's "grand_total" in whole cents; 0 when it is not a number
  QList<ApprovedCard> cards;

  // Cards neither refunded nor with a refund sent.
  int openCards() const {
    int n = 0;
    for (const ApprovedCard &c : cards)
      if (c.refund.isEmpty()) ++n;
    return n;
  }
};
