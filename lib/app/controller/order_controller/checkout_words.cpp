/*
 * Builds the sentences the checkout page shows from a sale's kept record, a terminal's reply or
 * plain amounts. Each function returns a finished QString and keeps no state. leaveQuestion reads
 * the SaleRecord's cards, invoice flags and frozen payments to pick one sentence about the invoice
 * step and one about what is left to pay. An empty result from leaveQuestion or changedElsewhere
 * lets the caller go on. Amounts are whole cents turned into text by money::centsText, and the
 * terminal's and the card modes' own words pass through shown_text::brief first.
 */
#include "app/controller/order_controller/checkout_words.h"

#include "app/controller/order_controller/sale_posting.h"
#include "core/money.h"
#include "core/shown_text.h"
#include "core/sale/tender/tender_math.h"
#include "utils/local_storage/sale_record.h"
#include "utils/local_storage/disk_space.h"
#include "utils/repository/payment_terminal_exchange.h"

#include <QStringList>
#include <algorithm>

namespace checkout_words {

// sale_posting adds this after the reason of a passing failure, whose invoice may already exist on
// the back office.
QString frozen() {
  return QStringLiteral("The back office may already hold this sale's invoice with these payments, so they cannot"
                        " change now. Tender again to finish this sale.");
}

QString leaveQuestion(const SaleRecord &sale, qint64 grandTotalCents, qint64 keyedCents) {
  // Any approved card cents select the long question. Without them, only an invoice of unknown
  // outcome or a mismatch asks anything.
  const qint64 approved = sale.cardCents();
  if (approved > 0) {
    // Whatever step is missing (the invoice, the card's record on it, the result), the charge is made.
    QString step = QStringLiteral(" This sale has no invoice yet.");
    // The checks run in order, so a mismatch outranks a made invoice. When none of the flags
    // holds, the default "no invoice yet" sentence stays.
    if (!sale.mismatch().isEmpty())
      step = QStringLiteral(" The back office holds another invoice under this sale's reference (") + sale.mismatch() +
             QStringLiteral(").");
    else if (sale.invoiceMade() && !sale_posting::everyCardRecorded(sale))
      step = QStringLiteral(" Its invoice is made; the card is not recorded on it yet.");
    else if (sale.invoiceMade())
      step = QStringLiteral(" Its invoice is made and the card recorded on it.");
    else if (sale.heldUnread())
      step = QStringLiteral(" The back office holds an invoice under this sale's reference; its answer could not be read.");
    else if (sale.invoiceUnknown())
      step = QStringLiteral(" The back office did not say whether it made the invoice.");
    // A card that pays part of the sale: what is left is named, and nothing promises a finish without a charge.
    // Cash keyed on the page is not kept with the cart: the next checkout takes the whole rest.
    const qint64 left = sale.paymentsFrozen() ? 0 : grandTotalCents - approved;
    // Keyed cash is clamped into [0, left], and a negative left counts as 0. Total 5000, cards
    // 3000, keyed 2500: left is 2000 and keyed becomes 2000, so the text reads "$0.00 is left to
    // pay here, with $20.00 keyed". Frozen payments make left 0, which picks the "no new charge"
    // sentence.
    const qint64 keyed = std::clamp<qint64>(keyedCents, 0, std::max<qint64>(0, left));
    // left and keyed choose among three endings: part keyed, nothing keyed, or nothing left.
    QString keep;
    if (left > 0 && keyed > 0)
      keep = QStringLiteral(" $") + money::centsText(left - keyed) + QStringLiteral(" is left to pay here, with $") +
             money::centsText(keyed) + QStringLiteral(" keyed besides the cards and not tendered. Keep the cart: the next"
                                                       " checkout of it continues this sale with the cards paid, and the $") +
             money::centsText(left) + QStringLiteral(" left (the keyed amount included) is taken there.");
    else if (left > 0)
      keep = QStringLiteral(" $") + money::centsText(left) +
             QStringLiteral(" is left to pay. Keep the cart: the next checkout of it continues this sale with the cards"
                            " paid, and the $") +
             money::centsText(left) + QStringLiteral(" left is taken there.");
    else
      keep = QStringLiteral(" Keep the cart: the next checkout of it finishes this sale, with no new charge.");
    // Refunded cards are left out of the named list. Each remaining card shows its shortened mode
    // name and its amount.
    QStringList cards;
    for (const ApprovedCard &c : sale.cards())
      if (c.refund != QLatin1String("refunded"))
        cards << shown_text::brief(c.modeName) + QStringLiteral(" $") + money::centsText(c.cents);
    // value(0) returns an empty QString on an empty list instead of reading past its end.
    QString named = QStringLiteral("The card payment ") + cards.value(0);
    // With two or more cards, all but the last are joined by commas and the last follows "and", as
    // in "A $1.00, B $2.00 and C $3.00".
    if (cards.size() > 1)
      named = QStringLiteral("The card payments ") + cards.mid(0, cards.size() - 1).join(QStringLiteral(", ")) +
              QStringLiteral(" and ") + cards.last();
    // The verb follows the card count: "is" for exactly one card, "are" otherwise.
    return named + (cards.size() == 1 ? QStringLiteral(" approved on the terminal is kept") : QStringLiteral(" approved on the terminal are kept")) +
           QStringLiteral(" on this terminal with this sale.") + step + keep +
           QStringLiteral(" Or clear the cart: the sale waits on the Invoice page.");
  }
  if (sale.invoiceUnknown() || !sale.mismatch().isEmpty())
    return QStringLiteral("The back office may have made this sale's invoice. Leaving keeps the sale on this terminal:"
                          " it is uploaded with its reference, never made twice, and the cart is cleared. Leave anyway?");
  // An empty string tells the caller the sale may be left without asking.
  return QString();
}

// A row that no longer stands wins over frozen payments, so frozen is only checked on a row that
// still exists.
QString changedElsewhere(const SaleRecord &now, bool stands) {
  if (!stands)
    return QStringLiteral("Card payment not started: this sale was settled on the Invoice page while this checkout"
                          " was open (its money handed back or its invoice made), so nothing more is taken for it here."
                          " Leave the checkout.");
  if (now.paymentsFrozen())
    return QStringLiteral("Card payment not started: this sale was posted from the Invoice page while this checkout"
                          " was open, so its payments cannot change now.");
  return QString();
}

// disk_space::explained frames the sentence with the full-disk count taken before the write. The
// stop and the advice follow after it.
QString leaveNotWritten(int fullBefore) {
  return disk_space::explained(QStringLiteral("The card payment could not be written on this terminal, so this"
                                              " sale cannot be left yet"),
                               fullBefore) +
         QStringLiteral(". Finish the sale here, or free space and try again.");
}

QString heldOtherInvoice(const QString &mismatch) {
  return QStringLiteral("The back office holds another invoice under this sale's reference (") + mismatch +
         QStringLiteral("). Nothing was attached to it: have the back office correct it.");
}

// The terminal's-word flag outranks the suffix. An empty suffix or the "XXXX" that approvalNote
// stores for a missing one gives plain "by card".
QString paid(const ApprovedCard &card, qint64 cents) {
  const QString amount = QStringLiteral("Paid $") + money::centsText(cents);
  if (card.onTerminalWord) return amount + QStringLiteral(" (approved on the terminal's word)");
  if (card.cardSuffix.isEmpty() || card.cardSuffix == QLatin1String("XXXX")) return amount + QStringLiteral(" by card");
  return amount + QStringLiteral(" by card ending ") + card.cardSuffix;
}

QString declined(const TerminalOutcome &outcome) {
  // With no request sent or no reply, there is no decline text to read.
  if (!outcome.requestSent || !outcome.reply) return QStringLiteral("The payment terminal could not be reached.");
  QString text, code;
  // When data or cmdResult is missing, text and code stay empty and the fallback reason is used.
  if (outcome.reply->data && outcome.reply->data->cmdResult) {
    const payment_model::CmdResult &r = *outcome.reply->data->cmdResult;
    // The terminal's own words, cleaned: on one line, nothing that steers or hides, cut to a sentence's length.
    text = shown_text::brief(r.errorMessage.value_or(QString()), 120);
    // errorMessage is preferred and result is the fallback, each cut to 120 characters. The code
    // is cut to 20.
    if (text.isEmpty()) text = shown_text::brief(r.result.value_or(QString()), 120);
    code = shown_text::brief(r.errorCode.value_or(QString()), 20);
  }
  // For example, an empty errorMessage, result "DECLINED" and code "05" give "Declined by the
  // card: DECLINED (code 05).".
  if (text.isEmpty()) text = QStringLiteral("no reason given");
  return QStringLiteral("Declined by the card: ") + text +
         (code.isEmpty() ? QString() : QStringLiteral(" (code ") + code + QLatin1Char(')')) + QLatin1Char('.');
}

// The limit is shown in dollars, from cents divided as a double and formatted by
// sale::shortestDouble rather than money::centsText.
QString aboveLeftToPay(qint64 leftCents) {
  return QStringLiteral("Amount cannot be greater than $ ") + sale::shortestDouble(double(leftCents) / 100.0);
}

} // namespace checkout_words
