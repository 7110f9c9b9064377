#include "app/controller/order_controller/card_approvals_state.h"

#include "app/controller/invoice_controller/invoice_sync_controller.h"
#include "app/controller/sales_controller/product_grid_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/order_model/checkout_records.h"
#include "core/clock.h"
#include "core/common_method.h"
#include "core/money.h"
#include "core/registry.h"
#include "core/shown_text.h"
#include "app/model/customer/get_all_store_model.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/local_storage/disk_space.h"
#include "utils/local_storage/sale_record.h"
#include "app/controller/order_controller/sale_posting.h"
#include "app/controller/order_controller/sale_words.h"
#include "utils/repository/checkout_repository.h"
#include "utils/repository/invoice_repository.h"
#include "utils/repository/payment_terminal_exchange.h"

#include <QCoroSignal>
#include <QDateTime>
#include <QLoggingCategory>
#include <QPointer>
#include <QSet>
#include <QTimer>

Q_LOGGING_CATEGORY(lcCardApprovals, "pos.checkout.approvals", QtInfoMsg)

namespace {
void notice(const QString &message, const QString &title, const QString &kind = QStringLiteral("error")) {
  CommonMethod::showToastUsingDefaultSystem(nullptr, message, title, kind);
}

// The cart in the sale now was the sale just finished or kept: it is emptied so it is not charged again.
void clearCartInSale() {
  SalesController *sales = Get::tryFind<SalesController>();
  if (!sales) return;
  qCInfo(lcCardApprovals) << "the cart of the finished sale is emptied";
  sales->clearCartData();
  if (auto *grid = Get::tryFind<ProductGridController>()) grid->clearSearch();
  sales->clearSelectedCustomer();
}

// The card refunds on the terminal under way in this process ("<reference>\n<card>"), whichever list sent them:
// their answer is still to come, so no list asks the cashier about them meanwhile.
QSet<QString> &refundsUnderWay() {
  static QSet<QString> running;
  return running;
}
QString refundKey(const QString &clientReference, int card) {
  return clientReference + QLatin1Char('\n') + QString::number(card);
}

// Why the list does not pay the sale's money back itself, after what is not known of its invoice.
QString notHandedBackHere(const CardApprovalListing &sale) {
  if (sale.cards.isEmpty()) return QStringLiteral(", so its money is not handed back here.");
  return sale.cards.size() == 1 ? QStringLiteral(", so the card is not refunded here.")
                                : QStringLiteral(", so its cards are not refunded here.");
}

// The back office's words inside parentheses, without the stop they may end with.
QString inParentheses(const QString &said) {
  QString words = shown_text::neutralised(said).trimmed();
  while (words.endsWith(QLatin1Char('.'))) words.chop(1);
  return words;
}
} // namespace

CardApprovalsLookUp *CardApprovalsLookUp::instance() {
  static CardApprovalsLookUp lookUp;
  return &lookUp;
}

CardApprovalsState::CardApprovalsState(QObject *parent) : QObject(parent) {
  // A sale written anywhere (the checkout, the upload, another list, this list's own steps) is read again.
  connect(SaleRecordSignals::instance(), &SaleRecordSignals::changed, this, &CardApprovalsState::reloadSoon);
}

void CardApprovalsState::reloadSoon() {
  if (m_reloadQueued) return;
  m_reloadQueued = true;
  QTimer::singleShot(0, this, [this] {
    m_reloadQueued = false;
    reload();
  });
}

void CardApprovalsState::fail(const QString &message, const QString &title) {
  failure = message;
  notice(message, title);
}

QString CardApprovalsState::cardLine(const ApprovedCard &card) {
  QString line = shown_text::brief(card.modeName) + QStringLiteral(", card ending ") + shown_text::brief(card.cardSuffix) +
                 QStringLiteral("  $") + money::centsText(card.cents);
  if (card.approvedAt.isValid())
    line += QStringLiteral("  approved ") + card.approvedAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  if (card.onTerminalWord) line += QStringLiteral(" (on the terminal's word)");
  if (card.refund == QLatin1String("sent")) line += QStringLiteral("  refund sent, not confirmed");
  else if (card.refund == QLatin1String("refunded")) line += QStringLiteral("  refunded");
  return line;
}

QString CardApprovalsState::saleLine(const CardApprovalListing &sale) {
  QString line = QStringLiteral("Sale of $") + money::centsText(sale.saleCents);
  if (sale.payments.size() > 1) {
    QStringList parts;
    for (const SalePaymentLine &p : sale.payments)
      parts << shown_text::brief(p.modeName) + QStringLiteral(" $") + money::centsText(p.cents);
    line += QStringLiteral(": ") + parts.join(QStringLiteral(" + "));
  }
  return line;
}

QString CardApprovalsState::moneyLine(const CardApprovalListing &sale) {
  QStringList lines;
  // A refused sale has nothing left to pay: what it holds goes back (the lines below say how).
  if (sale.partPaid() && sale.invoiceState != SaleRecord::kInvoiceRefused)
    lines << QStringLiteral("Paid $") + money::centsText(sale.takenCents) + QStringLiteral(" of $") +
                 money::centsText(sale.saleCents) + QStringLiteral(": $") + money::centsText(sale.leftCents()) +
                 (sale.inCart ? QStringLiteral(" is left to pay, so the sale is not posted: finish it at checkout (its"
                                               " cart is in the sale now), or hand the money back.")
                              : QStringLiteral(" is left to pay, so the sale is not posted: hand the money back."));
  if (sale.asksCash)
    lines << QStringLiteral("Cash of $") + money::centsText(sale.keyedCents) +
                 QStringLiteral(" was keyed at checkout but the sale was never tendered. Was it taken?");
  if (sale.mayHandBackCash)
    lines << QStringLiteral("Cash of $") + money::centsText(sale.otherTakenCents) +
                 (sale.mayPost ? QStringLiteral(" was taken for this sale and is on no invoice: post the sale, or hand it back.")
                               : QStringLiteral(" was taken for this sale and is on no invoice: hand it back."));
  return lines.join(QLatin1Char(' '));
}

QString CardApprovalsState::invoiceLine(const CardApprovalListing &sale) {
  QString line;
  const QString name = sale.invoiceName.isEmpty() ? QString() : QLatin1Char(' ') + shown_text::brief(sale.invoiceName);
  if (!sale.mismatch.isEmpty())
    line = QStringLiteral("The back office holds invoice") + name +
           QStringLiteral(" under this sale's reference with other payments (") + sale.mismatch +
           QStringLiteral("). Nothing was attached to it: have the back office correct it.");
  else if (sale.invoiceMade() && sale.postedByLookUp)
    line = QStringLiteral("The back office held no invoice of this sale when asked, so the terminal posted it: invoice") +
           name + QStringLiteral("; the card is not recorded on it yet.");
  else if (sale.invoiceMade())
    line = QStringLiteral("The back office holds this sale's invoice") + name +
           QStringLiteral("; the card is not recorded on it yet.");
  else if (sale.heldUnread)
    line = QStringLiteral("The back office says it holds an invoice under this sale's reference, but its answer could"
                          " not be read (it is asked each time this list opens)") +
           notHandedBackHere(sale);
  else if (sale.invoiceUnknown())
    line = QStringLiteral("The back office has not said whether it made this sale's invoice (it is asked each time this"
                          " list opens)") +
           notHandedBackHere(sale) +
           (sale.mayPost ? QStringLiteral(" Post the sale keeps it on this terminal and uploads it once.") : QString());
  else if (sale.invoiceState == SaleRecord::kInvoiceKept)
    line = QStringLiteral("This sale is kept on this terminal with the invoices to upload, and its card stays listed"
                          " here until the back office makes its invoice (if it refuses it, the card can be paid back"
                          " here).");
  else if (sale.invoiceState == QLatin1String("refused"))
    line = sale.refusal.isEmpty()
               ? QStringLiteral("The back office refused this sale's invoice: it holds none.")
               : QStringLiteral("The back office refused this sale's invoice (") + inParentheses(sale.refusal) +
                     QStringLiteral("): it holds none.");
  else
    line = QStringLiteral("This sale has no invoice.");
  if (sale.inCart) line += QStringLiteral(" Its cart is in the sale now: the next checkout of it finishes this sale.");
  return line;
}

QString CardApprovalsState::undoLine(const CardApprovalListing &sale) {
  QStringList parts;
  for (const SalePaymentLine &p : sale.otherPayments())
    parts << shown_text::brief(p.modeName) + QStringLiteral(" $") + money::centsText(p.cents);
  if (parts.isEmpty()) return QString();
  return QStringLiteral("Undoing this sale also hands back ") + parts.join(QStringLiteral(" and ")) +
         QStringLiteral(", which it took besides the card.");
}

bool CardApprovalsState::canRefund(const CardApprovalListing &sale) { return sale.mayRefund; }

bool CardApprovalsState::canRecord(const CardApprovalListing &sale) { return sale.mayRecord; }

bool CardApprovalsState::canPost(const CardApprovalListing &sale) { return sale.mayPost; }

QString CardApprovalsState::unknownLine(const CardRequest &r) {
  QString line = shown_text::brief(r.modeName) + QStringLiteral("  $") + money::centsText(r.amountCents);
  if (r.sentAt.isValid()) line += QStringLiteral("  sent ") + r.sentAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  return line;
}

void CardApprovalsState::reload() {
  const SaleRecord::Waiting waiting = SaleRecord::waiting();
  sales.clear();
  for (const SaleRecord &sale : waiting.sales) sales.append(sale.listing());
  unknown = waiting.unknown;
  unreadable = waiting.unreadable;
  saleCount = waiting.count();
  if (!refunding && !awaitingTerminalAnswer) {
    // A refund left "sent" (the process ended before its answer, or its answer was unclear) is settled by the
    // cashier's word only; one whose answer is still to come is not asked about.
    for (const CardApprovalListing &s : sales)
      for (int i = 0; i < s.cards.size(); ++i)
        if (s.cards[i].refund == QLatin1String("sent") && !refundsUnderWay().contains(refundKey(s.clientReference, i))) {
          awaitingTerminalAnswer = true;
          questionReference = s.clientReference;
          questionCard = int(i);
          break;
        }
  }
  Q_EMIT changed();
}

namespace {
// What a sale paid, for the notices: "$7.41 (Cash $7.41)".
QString paidText(const SaleRecord &sale) {
  const CardApprovalListing l = sale.listing();
  QStringList parts;
  for (const SalePaymentLine &p : l.payments)
    parts << shown_text::brief(p.modeName) + QStringLiteral(" $") + money::centsText(p.cents);
  return QStringLiteral("$") + money::centsText(l.saleCents) +
         (parts.isEmpty() ? QString() : QStringLiteral(" (") + parts.join(QStringLiteral(" + ")) + QLatin1Char(')'));
}
} // namespace

QCoro::Task<void> CardApprovalsState::lookUp() {
  if (asking || refunding || awaitingTerminalAnswer) co_return;
  QPointer<CardApprovalsState> self(this);
  // One look-up at a time, whichever list asks: two lists sending the same sale again at once would each note an
  // answer, and the last to write would decide the record. Another list is asking: this one waits for it to end,
  // then shows what it found.
  CardApprovalsLookUp *running = CardApprovalsLookUp::instance();
  if (running->busy) {
    asking = true;
    Q_EMIT changed();
    co_await qCoro(running, &CardApprovalsLookUp::ended);
    if (!self) co_return;
    asking = false;
    reload();
    co_return;
  }
  running->busy = true;
  const auto done = qScopeGuard([running] {
    running->busy = false;
    Q_EMIT running->ended();
  });
  asking = true;
  Q_EMIT changed();
  bool found = false; // an invoice the list beside may not show yet
  try {
    QSet<QString> unknownReferences;
    for (const CardRequest &r : InvoiceHiveStorage().unknownCardRequests()) unknownReferences.insert(r.clientReference);
    for (SaleRecord sale : SaleRecord::unfinished()) {
      // A leftover of a write that failed: nothing of it was charged or posted, and no request waits.
      if (sale.isEmpty() && !unknownReferences.contains(sale.clientReference())) {
        if (!sale.finish(QStringLiteral("nothing was charged or posted")))
          qCWarning(lcCardApprovals).noquote() << "the empty record of" << sale.clientReference() << "stays: it could not be removed";
        continue;
      }
      if (sale.invoiceUnknown()) {
        // An invoice POST without a clear answer: the same invoice again, under the same reference.
        QCoro::Task<PostOutcome> posting = sale_posting::postInvoice(sale, sale.invoice(), true);
        const PostOutcome posted = co_await std::move(posting);
        // What the back office said is kept in the record even when the list was closed meanwhile; an answer that
        // came after the sale was settled elsewhere changes nothing and nothing more is sent for it.
        sale = posted.record;
        if (posted.kind == PostOutcome::Kind::MovedOn) {
          qCInfo(lcCardApprovals).noquote() << "the sale" << sale.clientReference() << "was settled elsewhere meanwhile";
          if (!self) co_return;
          continue;
        }
        if (posted.kind == PostOutcome::Kind::Made || posted.kind == PostOutcome::Kind::Differs) found = true;
        // A reply shaped like success without the invoice made nothing: the sale stays listed, asked again, and the
        // cashier reads what the back office said.
        if (posted.kind == PostOutcome::Kind::NoAnswer && posted.answeredWithoutInvoice)
          notice(sale_words::listedWithoutInvoice(posted.keptBecause()), QStringLiteral("Invoice Not Made"));
        qCInfo(lcCardApprovals).noquote() << "the invoice of" << sale.clientReference()
                                          << (posted.kind == PostOutcome::Kind::Made ? (posted.madeNow ? "was made by this look-up" : "was made before")
                                              : posted.kind == PostOutcome::Kind::Differs ? "is held with other payments"
                                              : posted.kind == PostOutcome::Kind::Refused ? "was refused: the back office holds none"
                                                                                          : "is still not known");
        if (posted.kind == PostOutcome::Kind::Refused && !sale.holdsMoney() && !sale.finish(QStringLiteral("refused")))
          qCWarning(lcCardApprovals).noquote() << "the refused sale" << sale.clientReference() << "stays listed: it could not be finished";
        // The list closed meanwhile: a sale the answer finishes is finished by the next look-up (below).
        if (!self) co_return;
        if (posted.kind == PostOutcome::Kind::Made && sale_posting::everyCardRecorded(sale)) {
          // A sale without a card left to record is finished by this answer.
          const QString name = sale.listing().invoiceName;
          const QString paid = paidText(sale);
          if (finishRecorded(sale))
            notice(posted.madeNow ? QStringLiteral("The back office held no invoice of the sale of ") + paid +
                                        QStringLiteral(": the terminal posted it just now, once, as invoice ") + name +
                                        QStringLiteral(". The sale is finished.")
                                  : QStringLiteral("The back office holds the invoice ") + name +
                                        QStringLiteral(" of the sale of ") + paid + QStringLiteral(": the sale is finished."),
                   QStringLiteral("Sale Finished"), QStringLiteral("success"));
        }
        continue;
      }
      if (!sale.invoiceMade()) continue;
      // Made, and every card on it (an earlier look-up or record noted it while its list was closed): finished.
      if (sale_posting::everyCardRecorded(sale)) {
        const QString name = sale.listing().invoiceName;
        const QString paid = paidText(sale);
        if (finishRecorded(sale))
          notice(QStringLiteral("The back office holds the invoice ") + name + QStringLiteral(" of the sale of ") + paid +
                     QStringLiteral(": the sale is finished."),
                 QStringLiteral("Sale Finished"), QStringLiteral("success"));
        continue;
      }
      // A card record sent without a clear answer: the invoice's payments say whether it is there.
      const CardApprovalListing listing = sale.listing();
      bool sent = false;
      for (const ApprovedCard &c : listing.cards) sent |= c.record == QLatin1String("sent") && c.refund.isEmpty();
      if (sent) {
        QCoro::Task<Reply<QList<InvoicePayment>>> reading = InvoiceRepository::payments(nullptr, listing.invoiceId);
        const Reply<QList<InvoicePayment>> payments = co_await std::move(reading);
        if (!payments) {
          if (!self) co_return;
          continue;
        }
        bool written = true;
        for (const ApprovedCard &c : listing.cards)
          if (written && c.refund.isEmpty() && c.record == QLatin1String("sent") &&
              checkout_records::paymentsHoldCard(*payments, c.modeOfPaymentId, c.terminalResult))
            written = sale.noteCardRecorded(c.modeOfPaymentId);
        if (!written) {
          // Settled elsewhere meanwhile, or not written: the card stays "sent" on disk and is looked for again.
          qCWarning(lcCardApprovals).noquote() << "the card found on the invoice of" << sale.clientReference()
                                               << (sale.movedOn() ? "belongs to a sale settled elsewhere meanwhile"
                                                                  : "could not be noted");
          if (!self) co_return;
          continue;
        }
      }
      if (!self) co_return;
      if (sale_posting::everyCardRecorded(sale)) finishRecorded(sale);
    }
  } catch (const std::exception &e) {
    qCWarning(lcCardApprovals).noquote() << "the back office could not be asked: " + QString::fromUtf8(e.what());
    if (!self) co_return;
  }
  asking = false;
  reload();
  if (found) Q_EMIT salePosted();
}

QCoro::Task<bool> CardApprovalsState::recordCards(QString clientReference) {
  if (asking || refunding || awaitingTerminalAnswer) co_return false;
  QPointer<CardApprovalsState> self(this);
  std::optional<SaleRecord> loaded = SaleRecord::load(clientReference);
  if (!loaded || !loaded->canRecord()) co_return false;
  SaleRecord sale = *loaded;
  const CardApprovalListing listing = sale.listing();
  failure.clear();
  asking = true;
  Q_EMIT changed();
  QCoro::Task<CardRecordOutcome> recording = sale_posting::recordCards(sale, listing.invoiceId);
  const CardRecordOutcome out = co_await std::move(recording);
  sale = out.record;
  const bool all = out.ok();
  const QString why = out.kind == CardRecordOutcome::Kind::Unknown ? out.reason + QStringLiteral(" Try again.") : out.reason;
  const QString title = out.kind == CardRecordOutcome::Kind::NotWritten ? QStringLiteral("Storage Error")
                        : out.kind == CardRecordOutcome::Kind::MovedOn  ? QStringLiteral("Sale Settled Elsewhere")
                                                                        : QStringLiteral("Card Not Recorded");
  if (!self) {
    if (!all) notice(why, title);
    co_return false;
  }
  if (!all) fail(why, title);
  asking = false;
  if (all) {
    finishRecorded(sale);
    notice(QStringLiteral("The card is recorded on invoice ") + listing.invoiceName + QLatin1Char('.'),
           QStringLiteral("Card Recorded"), QStringLiteral("success"));
  }
  reload();
  co_return all;
}

bool CardApprovalsState::answerCash(const QString &clientReference, bool taken) {
  if (refunding || awaitingTerminalAnswer || asking) return false;
  std::optional<SaleRecord> sale = SaleRecord::load(clientReference);
  if (!sale) {
    reload();
    return false;
  }
  // Taken: it counts with the sale. Not taken, or handed back: its lines go, and a sale left with nothing is done.
  if (taken ? !sale->asksCash() : !(sale->asksCash() || sale->canHandBackCash())) return false;
  const bool wasCart = sale->isCart();
  const bool handedBack = sale->canHandBackCash();
  failure.clear();
  if (!sale->noteCash(taken)) {
    fail(QStringLiteral("The answer could not be noted on this terminal."), QStringLiteral("Storage Error"));
    reload();
    return false;
  }
  qCInfo(lcCardApprovals).noquote() << "the cash of the sale" << clientReference
                                    << (taken ? "was taken" : handedBack ? "was handed back" : "was not taken");
  if (!taken && sale->cardCents() == 0 && sale->invoiceState() != SaleRecord::kInvoiceSent &&
      sale->finish(handedBack ? QStringLiteral("handed back") : QStringLiteral("nothing was taken"))) {
    if (wasCart) clearCartInSale();
    if (handedBack)
      notice(QStringLiteral("The sale is finished: its money was handed back."), QStringLiteral("Money Handed Back"),
             QStringLiteral("success"));
  }
  reload();
  return true;
}

bool CardApprovalsState::finishRecorded(SaleRecord &sale) {
  const bool wasCart = sale.isCart();
  if (!sale.finish(QStringLiteral("posted"))) return false;
  qCInfo(lcCardApprovals).noquote() << "the sale" << sale.clientReference() << "is finished on its invoice";
  // The cart in the sale now was this sale: it is done with. Another customer's cart is never touched.
  if (wasCart) clearCartInSale();
  return true;
}

QCoro::Task<bool> CardApprovalsState::postSale(QString clientReference) {
  if (refunding || awaitingTerminalAnswer || asking) co_return false;
  QPointer<CardApprovalsState> self(this);
  std::optional<SaleRecord> sale = SaleRecord::load(clientReference);
  if (!sale) {
    if (self) reload();
    co_return false;
  }
  if (!sale->canPost()) co_return false;
  failure.clear();
  // Said in a notice, and kept in view on the list while it is open.
  const auto failed = [self](const QString &message, const QString &title) {
    notice(message, title);
    if (!self) return;
    self->failure = message;
    Q_EMIT self->changed();
  };
  const bool wasCart = sale->isCart();
  const int fullBefore = disk_space::fullCount();
  // A sale with a card keeps its record beside the kept invoice until the upload's answer: refused, its card is
  // refundable here again.
  const CardSaleKept kept = co_await sale->keep(KeptValue(), true);
  switch (kept) {
  case CardSaleKept::Kept: break;
  case CardSaleKept::NotFound:
    if (self) reload();
    co_return false;
  case CardSaleKept::MovedOn:
    failed(sale_words::movedOn(), QStringLiteral("Sale Settled Elsewhere"));
    if (self) reload();
    co_return false;
  case CardSaleKept::NoCart:
    failed(QStringLiteral("This sale's cart was not saved with its card payment: refund the card instead."),
           QStringLiteral("Cannot Post"));
    co_return false;
  case CardSaleKept::RefundUnderWay:
    failed(QStringLiteral("A card of this sale has a refund under way: settle it first."), QStringLiteral("Cannot Post"));
    co_return false;
  case CardSaleKept::NotBalanced:
    failed(QStringLiteral("This sale's payments (") + money::centsText(sale->takings().taken()).prepend(QLatin1Char('$')) +
               QStringLiteral(") do not cover its total, so it is not posted: hand the money back, or keep its cart and"
                              " finish it at checkout."),
           QStringLiteral("Cannot Post"));
    co_return false;
  case CardSaleKept::NotStored:
    failed(disk_space::explained(QStringLiteral("The sale could not be kept on this terminal"), fullBefore) + QLatin1Char('.'),
           QStringLiteral("Storage Error"));
    co_return false;
  }
  qCInfo(lcCardApprovals).noquote() << "sale" << clientReference << "kept as an invoice with its card payments";
  // The cart in the sale now was this sale: now that the sale is kept it is emptied, so it is not charged again.
  if (wasCart) clearCartInSale();
  InvoiceSyncController *sync = Get::tryFind<InvoiceSyncController>();
  const bool uploading = sync && !InvoiceSyncController::offlineMode() && InvoiceSyncController::drawerOpen() &&
                         sync->startSync();
  notice(uploading ? QStringLiteral("The sale is kept on this terminal and is being uploaded.")
                   : QStringLiteral("The sale is kept on this terminal and will be uploaded with the offline invoices."),
         QStringLiteral("Sale Kept"), QStringLiteral("success"));
  if (self) {
    reload();
    Q_EMIT salePosted();
  }
  co_return true;
}

QCoro::Task<bool> CardApprovalsState::answerUnknown(QString key, bool wentThrough) {
  if (refunding || awaitingTerminalAnswer || asking) co_return false;
  QPointer<CardApprovalsState> self(this);
  const std::optional<CardRequest> r = InvoiceHiveStorage().cardRequest(key);
  if (!r || !r->unknown() || r->kind != CardRequest::kSale) {
    reload();
    co_return false;
  }
  qCInfo(lcCardApprovals) << "the cashier says the card payment of" << r->clientReference
                          << (wentThrough ? "went through" : "did not go through");
  SaleRecord sale = SaleRecord::load(r->clientReference).value_or(SaleRecord(r->clientReference));
  if (!wentThrough) {
    if (!sale.cardNotMade(key, CardRequest::kDeclined, QStringLiteral("did not go through")))
      notice(QStringLiteral("The answer could not be noted on this terminal."), QStringLiteral("Storage Error"));
    reload();
    co_return true;
  }
  // The card is recorded as approved on the terminal's word, with the sale as it stood when it was sent; then the
  // sale is posted once, as any sale kept with its card payments.
  const qint64 now = Clock::instance()->msSinceEpoch();
  const PaymentTerminal word = PaymentTerminal::approvedOnTerminalWord(CardRequest::kSale, money::fromCents(r->amountCents));
  CardApprovalNote card;
  card.modeOfPaymentId = r->modeOfPaymentId;
  card.modeName = r->modeName;
  card.amountCents = r->amountCents;
  card.cardSuffix = QStringLiteral("XXXX");
  card.onTerminalWord = true;
  card.approvedAt = Clock::instance()->now().toUTC().toString(Qt::ISODateWithMs);
  card.transactionDetails = checkout_records::cardDetails(word.redacted(), now, true);
  if (!sale.approveCard(key, card, r->document)) {
    notice(QStringLiteral("The answer could not be noted on this terminal."), QStringLiteral("Storage Error"));
    reload();
    co_return false;
  }
  const bool posted = co_await postSale(r->clientReference);
  if (self) reload();
  co_return posted;
}

bool CardApprovalsState::refundCard(const QString &clientReference, int card) {
  if (refunding || awaitingTerminalAnswer || asking) return false;
  std::optional<SaleRecord> sale = SaleRecord::load(clientReference);
  // The back office holds (or may hold) this sale's invoice: its card is recorded on it, not paid back here.
  if (!sale || !sale->canRefund()) return false;
  const CardApprovalListing listing = sale->listing();
  if (card < 0)
    for (int i = 0; i < listing.cards.size() && card < 0; ++i)
      if (listing.cards[i].refund.isEmpty()) card = i;
  // A card already paid back, or with its refund asked, is not asked again.
  if (card < 0 || card >= listing.cards.size() || !listing.cards[card].refund.isEmpty()) return false;
  failure.clear();
  if (PaymentTerminalExchange::isRunning()) {
    fail(QStringLiteral("The payment terminal is busy with another payment or refund: nothing was sent. Try again once"
                        " it is done."),
         QStringLiteral("Terminal Busy"));
    reload();
    return false;
  }
  const ApprovedCard &c = listing.cards[card];
  const qint64 cents = c.cents;
  const QString stored = c.terminalResult;
  if (cents <= 0 || c.onTerminalWord || stored.isEmpty()) {
    // Marked "sent" first: after a restart the card waits for the cashier's word, never offered again. A mark
    // that cannot be written asks nothing: the card stays as it was.
    if (!sale->markCardRefundAsked(card)) {
      fail(sale->movedOn() ? sale_words::movedOn() : QStringLiteral("The refund could not be noted on this terminal."),
           sale->movedOn() ? QStringLiteral("Sale Settled Elsewhere") : QStringLiteral("Storage Error"));
      reload();
      return false;
    }
    notice(QStringLiteral("This card payment has no terminal record to refund: refund it on the terminal itself, then"
                          " answer that it went through."),
           QStringLiteral("Refund on the Terminal"));
    awaitingTerminalAnswer = true;
    questionReference = clientReference;
    questionCard = card;
    reload();
    return false;
  }
  // Written before the request: the journal's row and the card marked, in one transaction; from here on a second
  // request needs the cashier's word.
  const int fullBefore = disk_space::fullCount();
  if (!sale->beginCardRefund(card, c.modeName, cents)) {
    fail(disk_space::explained(QStringLiteral("Card refund not started: this terminal cannot record it"), fullBefore) +
             QStringLiteral(". Free space or refund another way."),
         QStringLiteral("Storage Error"));
    Q_EMIT changed();
    return false;
  }
  refunding = true;
  notice(QStringLiteral("Refund sent to the payment terminal..."), QStringLiteral("Processing Refund"), QStringLiteral("waiting"));
  // The answer is noted on the sale whether or not this list is still open when it comes.
  const QString running = refundKey(clientReference, card);
  refundsUnderWay().insert(running);
  // The list's words on a failure name the card among the others it shows.
  const QString which = shown_text::brief(c.modeName) + QStringLiteral(" $") + money::centsText(cents);
  QPointer<CardApprovalsState> self(this);
  PaymentTerminalExchange::refund(money::fromCents(cents), stored, [self, clientReference, card, running, which](const TerminalOutcome &o) {
    refundsUnderWay().remove(running);
    const RefundNoted noted = noteRefundOutcome(clientReference, card, o);
    QString failed = noted.failed;
    if (failed.endsWith(QLatin1Char('.'))) failed = failed.chopped(1) + QStringLiteral(" (") + which + QStringLiteral(").");
    if (self) self->refundEnded(clientReference, card, noted.unclear, failed);
    else SaleRecord::announce(); // the lists open now read the card again (and ask about it when unclear)
  });
  reload();
  return true;
}

void CardApprovalsState::refundEnded(const QString &clientReference, int card, bool unclear, const QString &failed) {
  refunding = false;
  failure = failed;
  if (unclear && !awaitingTerminalAnswer) {
    awaitingTerminalAnswer = true;
    questionReference = clientReference;
    questionCard = card;
  }
  reload();
}

CardApprovalsState::RefundNoted CardApprovalsState::noteRefundOutcome(const QString &clientReference, int card,
                                                                      const TerminalOutcome &outcome) {
  if (outcome.approved()) {
    const std::optional<SaleRecord> sale = SaleRecord::load(clientReference);
    const QString handBack = sale ? undoLine(sale->listing()) : QString();
    notice(QStringLiteral("The card was refunded.") + (handBack.isEmpty() ? QString() : QLatin1Char(' ') + handBack),
           QStringLiteral("Refund Approved"), QStringLiteral("success"));
    if (!settleRefund(clientReference, card, CardRequest::kSettled, QStringLiteral("refunded"), true))
      return {false, QStringLiteral("The card was refunded, but this terminal could not note it.")};
    return {};
  }
  if (outcome.unclear()) {
    // The card's mark stays "sent": only the journal's rows learn that the outcome is unclear.
    InvoiceHiveStorage store;
    for (const CardRequest &r : store.unknownCardRequests())
      if (r.kind == CardRequest::kRefund && r.clientReference == clientReference)
        if (!store.answerCardRequest(r.key, CardRequest::kUnclear, outcome.reason))
          qCWarning(lcCardApprovals) << "the unclear refund could not be noted: the request stays open as sent";
    const QString unclear = QStringLiteral("No clear answer from the payment terminal: check it before trying again.");
    notice(unclear, QStringLiteral("Transaction Error!"));
    return {true, unclear};
  }
  const QString failed = outcome.requestSent
                             ? QStringLiteral("The terminal declined the refund.")
                             : QStringLiteral("The payment terminal could not be reached; nothing was refunded.");
  notice(failed, QStringLiteral("Refund Failed"));
  settleRefund(clientReference, card, outcome.requestSent ? CardRequest::kDeclined : CardRequest::kSettled,
               outcome.requestSent ? QStringLiteral("declined") : QStringLiteral("not sent"), false);
  return {false, failed};
}

void CardApprovalsState::answerTerminalQuestion(bool wentThrough) {
  if (!awaitingTerminalAnswer) return;
  const QString reference = questionReference;
  const int card = questionCard;
  awaitingTerminalAnswer = false;
  questionReference.clear();
  questionCard = -1;
  qCInfo(lcCardApprovals) << "the cashier says the refund" << (wentThrough ? "went through" : "did not go through");
  failure.clear();
  if (!settleRefund(reference, card, wentThrough ? CardRequest::kSettled : CardRequest::kDeclined,
                    wentThrough ? QStringLiteral("refunded on the terminal's word") : QStringLiteral("did not go through"),
                    wentThrough))
    failure = QStringLiteral("The answer could not be noted on this terminal.");
  reload();
}

bool CardApprovalsState::settleRefund(const QString &clientReference, int card, const QString &journalState,
                                      const QString &outcome, bool refunded) {
  std::optional<SaleRecord> sale = SaleRecord::load(clientReference);
  // The journal's rows and the card's mark move together; the sale goes once every card is paid back.
  if (sale && sale->answerCardRefund(card, journalState, outcome, refunded ? QStringLiteral("refunded") : QString()))
    return true;
  notice(QStringLiteral("The answer could not be noted on this terminal."), QStringLiteral("Storage Error"));
  return false;
}

bool CardApprovalsState::refundUnderWay() { return !refundsUnderWay().isEmpty(); }

qint64 CardApprovalsState::terminalMsLeft() const {
  return refunding || refundUnderWay() ? PaymentTerminalExchange::remainingMs() : -1;
}

void CardApprovalsState::cancelOnTerminal() {
  if (refunding || refundUnderWay()) PaymentTerminalExchange::cancel();
}
