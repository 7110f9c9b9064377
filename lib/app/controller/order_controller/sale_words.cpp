/*
 * Builds the sentences a cashier reads about unfinished sales: button labels, what the Invoice
 * page offers for a sale, what was paid, the warning about sales waiting with money taken, and the
 * messages about uploading kept invoices. Most functions read a CardApprovalListing. buttons()
 * decides which labels a sale shows, and offers() turns that list into a phrase. waitingNote,
 * paidCartRefusal, cartEndQuestion, handBackQuestion and listIntro build their text from those
 * two, so a label changed in one of the button functions changes every sentence that names it.
 * waitingNote, paidCartRefusal and cartEndQuestion read the stored records themselves, through
 * SaleRecord::waiting and SaleRecord::ofCart.
 */
#include "app/controller/order_controller/sale_words.h"

#include "core/money.h"
#include "core/shown_text.h"
#include "utils/local_storage/sale_record.h"

#include <QSet>
#include <algorithm>

namespace sale_words {

namespace {

QString saleDollars(qint64 cents) { return QStringLiteral("$") + money::centsText(cents); }

QString quotedButton(const QString &label) { return QLatin1Char('"') + label + QLatin1Char('"'); }

// "a", "a or b", "a, b or c" (`last`: " or ", " and ").
QString listedButtons(const QStringList &labels, const QString &last) {
  QStringList quoted;
  for (const QString &l : labels) quoted << quotedButton(l);
  if (quoted.size() <= 1) return quoted.join(QString());
  return quoted.mid(0, quoted.size() - 1).join(QStringLiteral(", ")) + last + quoted.last();
}

// The payment lines of the sale not paid back, each with whether it is a card of the sale.
struct PaidLine {
  QString text;
  qint64 cents = 0;
  bool card = false;
};
// A payment counts as a card when any approved card has the same mode of payment id. `refunded` is
// overwritten on each match, so with several such cards the last one decides whether the line is
// dropped. With `cardEndings`, a card ending is appended for each matching card that was not
// approved on the cashier's word. Callers that only sum or test lines pass false.
QList<PaidLine> paidLines(const CardApprovalListing &sale, bool cardEndings) {
  QList<PaidLine> out;
  for (const SalePaymentLine &p : sale.payments) {
    PaidLine line{shown_text::brief(p.modeName) + QLatin1Char(' ') + saleDollars(p.cents), p.cents, false};
    bool refunded = false;
    for (const ApprovedCard &c : sale.cards)
      if (c.modeOfPaymentId == p.modeOfPaymentId) {
        line.card = true;
        refunded = c.refund == QLatin1String("refunded");
        if (cardEndings && !c.onTerminalWord)
          line.text += QStringLiteral(" (card ending ") + shown_text::brief(c.cardSuffix) + QLatin1Char(')');
      }
    if (!refunded) out.append(line);
  }
  return out;
}

// True while some card's refund has been sent but is not yet marked "refunded".
bool refundAwaited(const CardApprovalListing &sale) {
  return std::any_of(sale.cards.cbegin(), sale.cards.cend(),
                     [](const ApprovedCard &c) { return c.refund == QLatin1String("sent"); });
}

} // namespace

QString postButton() { return QStringLiteral("Post the sale"); }
QString recordButton() { return QStringLiteral("Record the card"); }
QString refundButton() { return QStringLiteral("Refund the card"); }
QString refundCardButton(const ApprovedCard &card) {
  return QStringLiteral("Refund ") + shown_text::brief(card.modeName, 24) + QLatin1Char(' ') + saleDollars(card.cents);
}
QString cashHandedBackButton() { return QStringLiteral("Cash handed back"); }
QString cashTakenButton() { return QStringLiteral("Cash was taken"); }
QString cashNotTakenButton() { return QStringLiteral("Cash was not taken"); }
QString wentThroughButton() { return QStringLiteral("It went through"); }
QString didNotGoThroughButton() { return QStringLiteral("It did not go through"); }

// Labels come out in a fixed order: cash questions, then post, record and refunds. Asking about
// cash excludes the hand-back button. Refund buttons appear only under mayRefund, one for each
// card whose refund state is empty, so a card already sent for refund or refunded gets none.
QStringList buttons(const CardApprovalListing &sale) {
  QStringList out;
  if (sale.asksCash) out << cashTakenButton() << cashNotTakenButton();
  else if (sale.mayHandBackCash) out << cashHandedBackButton();
  if (sale.mayPost) out << postButton();
  if (sale.mayRecord) out << recordButton();
  if (sale.mayRefund)
    for (const ApprovedCard &c : sale.cards)
      if (c.refund.isEmpty()) out << refundCardButton(c);
  return out;
}

// The result follows the words "which" or "the Invoice page" in the callers' sentences. With no
// buttons, one reason is picked in this order: a mismatch with the back office's invoice, then an
// awaited refund, then a kept invoice, and otherwise the back office is asked again.
QString offers(const CardApprovalListing &sale) {
  const QStringList shown = buttons(sale);
  if (shown.isEmpty()) {
    if (!sale.mismatch.isEmpty())
      return QStringLiteral("offers nothing until the back office corrects the invoice it holds under this sale's reference");
    if (refundAwaited(sale)) return QStringLiteral("asks whether its card refund went through");
    if (sale.invoiceState == SaleRecord::kInvoiceKept)
      return QStringLiteral("lists it until the upload of kept invoices has the back office make its invoice");
    return QStringLiteral("asks the back office about it each time its list opens");
  }
  // Only handing back: no button finishes the sale and none asks about its cash.
  const bool finishes = shown.contains(postButton()) || shown.contains(recordButton());
  // For example, shown as the hand-back button plus one refund button gives: offers only handing
  // its money back (the two quoted labels joined by " and "). When a post or record button is
  // shown, or cash is asked about, the labels are offered as alternatives joined by " or ".
  if (!finishes && !sale.asksCash)
    return QStringLiteral("offers only handing its money back (") + listedButtons(shown, QStringLiteral(" and ")) +
           QLatin1Char(')');
  return QStringLiteral("offers ") + listedButtons(shown, QStringLiteral(" or "));
}

QStringList paidParts(const CardApprovalListing &sale, bool cardEndings) {
  QStringList out;
  for (const PaidLine &l : paidLines(sale, cardEndings)) out << l.text;
  return out;
}

// Refunded card lines are already left out by paidLines, so they add nothing to the sum.
qint64 paidCents(const CardApprovalListing &sale) {
  qint64 sum = 0;
  for (const PaidLine &l : paidLines(sale, false)) sum += l.cents;
  return sum;
}

// True for a sale with no remaining payment lines too, since all_of holds on an empty list.
// cartEndQuestion only calls it after finding at least one paid line.
bool paidByCardsOnly(const CardApprovalListing &sale) {
  const QList<PaidLine> lines = paidLines(sale, false);
  return std::all_of(lines.cbegin(), lines.cend(), [](const PaidLine &l) { return l.card; });
}

// Sales whose reference equals `except`, and sales holding no money, are skipped. `named` keeps a
// card request of unknown outcome from being listed when its sale was already described, or when
// an earlier request has the same reference. Returns an empty string when there is nothing to warn
// about.
QString waitingNote(const QString &except) {
  const SaleRecord::Waiting w = SaleRecord::waiting();
  QStringList parts;
  QSet<QString> named;
  for (const SaleRecord &sale : w.sales) {
    if (sale.clientReference() == except || !sale.holdsMoney()) continue;
    named.insert(sale.clientReference());
    const CardApprovalListing l = sale.listing();
    const QStringList paid = paidParts(l, false);
    parts << (l.totalKnown ? QStringLiteral("the sale of ") + saleDollars(l.saleCents)
                           : QStringLiteral("a sale whose total cannot be read")) +
                 (paid.isEmpty() ? QString() : QStringLiteral(" (") + paid.join(QStringLiteral(" + ")) + QLatin1Char(')')) +
                 QStringLiteral(", for which the Invoice page ") + offers(l);
  }
  for (const CardRequest &r : w.unknown)
    if (r.clientReference != except && !named.contains(r.clientReference)) {
      named.insert(r.clientReference);
      parts << QStringLiteral("a card payment of ") + saleDollars(r.amountCents) +
                   QStringLiteral(" whose outcome is unknown, for which the Invoice page offers ") +
                   listedButtons({wentThroughButton(), didNotGoThroughButton()}, QStringLiteral(" or "));
    }
  // All unreadable records go into a single part, with a count when there is more than one.
  if (!w.unreadable.isEmpty())
    parts << (w.unreadable.size() == 1 ? QStringLiteral("a sale record this terminal cannot read")
                                       : QString::number(w.unreadable.size()) +
                                             QStringLiteral(" sale records this terminal cannot read")) +
                 QStringLiteral(", which the Invoice page lists to check with the back office");
  if (parts.isEmpty()) return QString();
  // The count is of parts, not records. A group of several unreadable records therefore counts as
  // one sale in "N sales are unfinished", and a lone group of them takes the singular wording.
  const bool one = parts.size() == 1;
  return (one ? QStringLiteral("A sale is unfinished with money taken: ")
              : QString::number(parts.size()) + QStringLiteral(" sales are unfinished with money taken: ")) +
         parts.join(QStringLiteral("; ")) +
         (one ? QStringLiteral(". Settle it there before charging the same items again.")
              : QStringLiteral(". Settle them there before charging the same items again."));
}

// No refusal (nullopt) when the cart has no sale record or the record holds no money. The opening
// clause is chosen in this order. If any card money was taken, the cards not refunded are listed.
// Otherwise, if payments are not frozen and some line is paid, those lines are listed. In every
// other case the sentence is that the back office may hold the invoice.
std::optional<QString> paidCartRefusal() {
  const std::optional<SaleRecord> sale = SaleRecord::ofCart();
  if (!sale || !sale->holdsMoney()) return std::nullopt;
  const CardApprovalListing l = sale->listing();
  QString head;
  if (sale->cardCents() > 0) {
    QStringList cards;
    for (const ApprovedCard &c : l.cards)
      if (c.refund != QLatin1String("refunded")) cards << shown_text::brief(c.modeName) + QLatin1Char(' ') + saleDollars(c.cents);
    head = QStringLiteral("This cart is a sale already paid by card") +
           (cards.isEmpty() ? QString() : QStringLiteral(" (") + cards.join(QStringLiteral(" + ")) + QLatin1Char(')'));
  } else if (const QStringList paid = paidParts(l, false); !sale->paymentsFrozen() && !paid.isEmpty()) {
    head = QStringLiteral("This cart is a sale already paid (") + paid.join(QStringLiteral(" + ")) + QLatin1Char(')');
  } else {
    head = QStringLiteral("The back office may already hold this cart's invoice");
  }
  return head + QStringLiteral(", so its lines cannot change. Finish the sale at Checkout; to sell something else, clear"
                               " the cart: the sale then waits on the Invoice page, which ") +
         offers(l) + QLatin1Char('.');
}

// Returns empty when the cart's sale holds no money. `how` starts the clause saying how the sale
// is kept, and `question` ends the text. The amount left is clamped at zero: a total of 5000 cents
// with 3000 paid gives saleDollars(2000) "is left to pay", while an overpayment reads "nothing is
// left to pay".
QString cartEndQuestion(qint64 grandTotalCents, const QString &how, const QString &question) {
  const std::optional<SaleRecord> sale = SaleRecord::ofCart();
  if (!sale || !sale->holdsMoney()) return QString();
  const CardApprovalListing l = sale->listing();
  const QString kept = QLatin1Char(' ') + how + QStringLiteral(" keeps the sale on the Invoice page, which ") + offers(l) +
                       QStringLiteral(". ") + question;
  const QStringList paid = paidParts(l, false);
  if (paid.isEmpty()) return QStringLiteral("The back office may already hold this cart's invoice.") + kept;
  const qint64 left = std::max<qint64>(0, grandTotalCents - paidCents(l));
  return QStringLiteral("This cart is a sale already paid") +
         (paidByCardsOnly(l) ? QStringLiteral(" by card") : QString()) + QStringLiteral(" (") +
         paid.join(QStringLiteral(" + ")) + QStringLiteral("); ") +
         (left > 0 ? saleDollars(left) + QStringLiteral(" is left to pay.") : QStringLiteral("nothing is left to pay.")) +
         kept;
}

QString handBackQuestion(const CardApprovalListing &sale) {
  return QStringLiteral("The cart is cleared and its sale, paid by card, waits on the Invoice page, which ") +
         offers(sale) + QStringLiteral(". Hand the card payment back now, or keep the sale waiting there?");
}

namespace {
QString uploadHead(const QString &localName) {
  return localName.isEmpty() ? QStringLiteral("A kept invoice") : QStringLiteral("Invoice ") + shown_text::brief(localName);
}
// The text is neutralised, then its whitespace is collapsed. Anything longer than 160 characters
// is cut to 159 plus an ellipsis, so the result is never over 160.
QString saidWords(const QString &text) {
  const QString said = shown_text::neutralised(text).simplified();
  return said.size() > 160 ? said.left(159) + QChar(0x2026) : said;
}
} // namespace

// An unreadable body takes precedence over any words passed in `said`. Words are quoted only when
// the body was readable and something non-empty remains after cleaning.
QString uploadWithoutInvoice(const QString &localName, bool bodyIsMap, const QString &said) {
  const QString words = saidWords(said);
  return uploadHead(localName) +
         (!bodyIsMap        ? QStringLiteral(": the back office's answer could not be read")
          : words.isEmpty() ? QStringLiteral(": the back office answered without naming an invoice")
                            : QStringLiteral(": the back office answered without naming an invoice (it said: \"") + words +
                                  QStringLiteral("\")")) +
         QStringLiteral(", so it stays on this terminal to be uploaded again.");
}

QString uploadRefused(const QString &localName, const QString &reason) {
  const QString words = saidWords(reason);
  return uploadHead(localName) + QStringLiteral(": the back office refused it") +
         (words.isEmpty() ? QString() : QStringLiteral(" (\"") + words + QStringLiteral("\")")) +
         QStringLiteral(", so it stays on this terminal.");
}

// Same opening as uploadRefused, but the ending sends the cashier back to the Invoice page to
// refund the card, instead of saying the invoice stays on this terminal.
QString uploadRefusedBackOnList(const QString &localName, const QString &reason) {
  const QString words = saidWords(reason);
  return uploadHead(localName) + QStringLiteral(": the back office refused it") +
         (words.isEmpty() ? QString() : QStringLiteral(" (\"") + words + QStringLiteral("\")")) +
         QStringLiteral(". The sale waits on the Invoice page again, where its card can be refunded.");
}

// `status` fills %1, so the cashier sees the back office's status code.
QString uploadSignedOut(int status) {
  return QStringLiteral("The back office no longer accepts this terminal's sign-in (status %1), so it judged none of"
                        " the kept invoices: they all stay on this terminal, their sales as they were. Sign in again,"
                        " then sync: each is sent again, the same, and made once.")
      .arg(status);
}

QString keptInvoiceRefused() {
  return QStringLiteral("The back office refused this invoice when it was uploaded, so it holds none of it. Its sale"
                        " waits in the unfinished sales on the Invoice page (the banner there opens them), which offers ") +
         quotedButton(refundButton()) +
         QStringLiteral(" to pay its card back; this invoice leaves this terminal once the sale is handed back.");
}

QString listedWithoutInvoice(const QString &because) {
  return because + QStringLiteral(". This terminal cannot tell whether it made one, so the sale stays listed here and"
                                  " the back office is asked again next time.");
}

QString movedOn() {
  return QStringLiteral("This sale was settled elsewhere on this terminal while its answer was awaited: nothing more"
                        " was sent for it.");
}

// Each kind of imbalance gets its own clause, meant to follow words such as "because". Only the
// last two kinds show amounts. A value outside the listed kinds falls through to an empty string.
QString imbalance(const PaymentsImbalance &why) {
  switch (why.kind) {
  case PaymentsImbalance::Kind::TotalUnreadable:
    return QStringLiteral("the sale's total cannot be read");
  case PaymentsImbalance::Kind::PaymentUnreadable:
    return QStringLiteral("a payment's amount cannot be read");
  case PaymentsImbalance::Kind::PaymentsNotTotal:
    return QStringLiteral("the payments taken (") + saleDollars(why.paymentsCents) +
           QStringLiteral(") do not add up to the sale's total (") + saleDollars(why.totalCents) + QLatin1Char(')');
  case PaymentsImbalance::Kind::PaidNotPayments:
    return QStringLiteral("the amount paid it names is not the payments taken (") + saleDollars(why.paymentsCents) +
           QLatin1Char(')');
  }
  return QString();
}

// The key is neutralised but not shortened, so the full reference stays readable for checking with
// the back office. The reason is shortened and left out when empty.
QString unreadableLine(const UnreadableSale &row) {
  const QString why = shown_text::brief(row.why);
  return QStringLiteral("A sale record this terminal cannot read (") + shown_text::neutralised(row.key) +
         (why.isEmpty() ? QString() : QStringLiteral(": ") + why) +
         QStringLiteral("). It is kept as it is, and nothing of it is posted, refunded or handed back from here: check"
                        " this sale with the back office by its reference.");
}

// Explains only the buttons that some listed sale actually shows. The labels are gathered across
// all sales into a set. Refunds are tracked separately because each refund label names its own
// card and amount. `unknown` comes from the caller, since card requests of unknown outcome are not
// part of `sales`. The sentences follow a fixed order, and the intro ends with a plain full stop
// when there is nothing to explain.
QString listIntro(const QList<CardApprovalListing> &sales, bool unknown) {
  QSet<QString> shown;
  bool refunds = false;
  for (const CardApprovalListing &s : sales) {
    for (const QString &b : buttons(s)) shown.insert(b);
    if (s.mayRefund)
      refunds |= std::any_of(s.cards.cbegin(), s.cards.cend(), [](const ApprovedCard &c) { return c.refund.isEmpty(); });
  }
  QStringList does;
  if (shown.contains(recordButton()))
    does << quotedButton(recordButton()) + QStringLiteral(" records the card on the invoice the back office holds");
  if (shown.contains(postButton()))
    does << quotedButton(postButton()) + QStringLiteral(" keeps a paid sale on this terminal and uploads it once");
  if (refunds)
    does << QStringLiteral("a \"Refund\" button pays back the card it names, on the terminal, when the back office holds no"
                           " invoice of the sale");
  if (shown.contains(cashHandedBackButton()))
    does << quotedButton(cashHandedBackButton()) + QStringLiteral(" says the cash went back to the customer");
  if (shown.contains(cashTakenButton()))
    does << quotedButton(cashTakenButton()) + QStringLiteral(" or ") + quotedButton(cashNotTakenButton()) +
                QStringLiteral(" says what became of cash keyed and never tendered");
  if (unknown)
    does << quotedButton(wentThroughButton()) + QStringLiteral(" or ") + quotedButton(didNotGoThroughButton()) +
                QStringLiteral(" answers for a card payment whose outcome is unknown");
  QString text = QStringLiteral("These sales took money or sent their invoice and are not finished. The back office is"
                                " asked first; each sale says what it holds and offers only what that allows");
  return text + (does.isEmpty() ? QStringLiteral(".") : QStringLiteral(": ") + does.join(QStringLiteral("; ")) + QLatin1Char('.'));
}

} // namespace sale_words
