#include "app/controller/order_controller/card_approvals_state.h"

#include "app/controller/invoice_controller/invoice_sync_controller.h"
#include "app/controller/sales_controller/product_grid_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/order_model/checkout_records.h"
#include "core/clock.h"
#include "core/common_method.h"
#include "core/money.h"
#include "core/registry.h"
#include "app/model/customer/get_all_store_model.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/repository/checkout_repository.h"
#include "utils/repository/invoice_repository.h"
#include "utils/repository/payment_terminal_exchange.h"

#include <QDateTime>
#include <QLoggingCategory>
#include <QPointer>

Q_LOGGING_CATEGORY(lcCardApprovals, "pos.checkout.approvals", QtInfoMsg)

namespace {
void notice(const QString &message, const QString &title, const QString &kind = QStringLiteral("error")) {
  CommonMethod::showToastUsingDefaultSystem(nullptr, message, title, kind);
}
} // namespace

CardApprovalsState::CardApprovalsState(QObject *parent) : QObject(parent) {}

QString CardApprovalsState::cardLine(const ApprovedCard &card) {
  QString line = card.modeName + QStringLiteral(", card ending ") + card.cardSuffix + QStringLiteral("  $") +
                 money::centsText(card.cents);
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
    for (const SalePaymentLine &p : sale.payments) parts << p.modeName + QStringLiteral(" $") + money::centsText(p.cents);
    line += QStringLiteral(": ") + parts.join(QStringLiteral(" + "));
  }
  return line;
}

QString CardApprovalsState::invoiceLine(const CardApprovalListing &sale) {
  QString line;
  const QString name = sale.invoiceName.isEmpty() ? QString() : QLatin1Char(' ') + sale.invoiceName;
  if (!sale.mismatch.isEmpty())
    line = QStringLiteral("The back office holds invoice") + name +
           QStringLiteral(" under this sale's reference with other payments (") + sale.mismatch +
           QStringLiteral("). Nothing was attached to it: have the back office correct it.");
  else if (sale.invoiceMade())
    line = QStringLiteral("The back office holds this sale's invoice") + name +
           QStringLiteral("; the card is not recorded on it yet.");
  else if (sale.invoiceUnknown())
    line = QStringLiteral("The back office has not said whether it made this sale's invoice (it is asked each time this"
                          " list opens), so the card is not refunded here. Post the sale keeps it on this terminal and"
                          " uploads it once.");
  else if (sale.invoiceState == QLatin1String("refused"))
    line = QStringLiteral("The back office refused this sale's invoice: it holds none.");
  else
    line = QStringLiteral("This sale has no invoice.");
  if (sale.inCart) line += QStringLiteral(" Its cart is kept: the next checkout of it finishes this sale.");
  return line;
}

QString CardApprovalsState::undoLine(const CardApprovalListing &sale) {
  QStringList parts;
  for (const SalePaymentLine &p : sale.otherPayments()) parts << p.modeName + QStringLiteral(" $") + money::centsText(p.cents);
  if (parts.isEmpty()) return QString();
  return QStringLiteral("Undoing this sale also hands back ") + parts.join(QStringLiteral(" and ")) +
         QStringLiteral(", which it took besides the card.");
}

bool CardApprovalsState::canRefund(const CardApprovalListing &sale) {
  return sale.mismatch.isEmpty() && !sale.invoiceMade() && !sale.invoiceUnknown() &&
         sale.invoiceState != QLatin1String("made") && sale.openCards() > 0;
}

bool CardApprovalsState::canRecord(const CardApprovalListing &sale) { return sale.invoiceMade(); }

bool CardApprovalsState::canPost(const CardApprovalListing &sale) {
  return sale.mismatch.isEmpty() && sale.invoiceState != QLatin1String("made");
}

QString CardApprovalsState::unknownLine(const CardRequest &r) {
  QString line = r.modeName + QStringLiteral("  $") + money::centsText(r.amountCents);
  if (r.sentAt.isValid()) line += QStringLiteral("  sent ") + r.sentAt.toLocalTime().toString(QStringLiteral("yyyy-MM-dd HH:mm"));
  return line;
}

void CardApprovalsState::reload() {
  InvoiceHiveStorage store;
  sales = store.cardApprovalListings();
  unknown.clear();
  for (CardRequest &r : store.unknownCardRequests())
    if (r.kind == CardRequest::kSale) unknown.append(std::move(r));
  if (!refunding && !awaitingTerminalAnswer) {
    // A refund left "sent" (the process ended before its answer) is settled by the cashier's word only.
    for (const CardApprovalListing &s : sales)
      for (int i = 0; i < s.cards.size(); ++i)
        if (s.cards[i].refund == QLatin1String("sent")) {
          awaitingTerminalAnswer = true;
          questionReference = s.clientReference;
          questionCard = int(i);
          break;
        }
  }
  Q_EMIT changed();
}

QCoro::Task<void> CardApprovalsState::lookUp() {
  if (asking || refunding || awaitingTerminalAnswer) co_return;
  QPointer<CardApprovalsState> self(this);
  asking = true;
  Q_EMIT changed();
  InvoiceHiveStorage store;
  bool found = false; // an invoice the list beside may not show yet
  try {
    // An invoice POST without a clear answer: the same invoice again, under the same reference.
    for (const CardApprovalSale &sale : store.cardApprovals()) {
      if (!sale.listing().invoiceUnknown()) continue;
      QCoro::Task<Reply<PostedSale>> posting = CheckoutRepository::postInvoice(sale.invoice, sale.clientReference);
      const Reply<PostedSale> posted = co_await std::move(posting);
      // What the back office said is kept even when the list was closed meanwhile.
      if (posted) {
        const std::optional<QString> differs =
            posted->status == 409 ? checkout_records::invoiceDiffers(sale.invoice, posted->invoice) : std::nullopt;
        if (differs) store.noteInvoiceMismatch(sale.clientReference, posted->invoice, *differs);
        else store.noteInvoiceMade(sale.clientReference, posted->invoice);
        found = true;
        qCInfo(lcCardApprovals).noquote() << "the back office holds the invoice of" << sale.clientReference
                                          << (differs ? "with other payments" : "");
        if (!self) co_return;
        continue;
      }
      const std::optional<int> status = posted.failure().status;
      const bool clear = posted.failure().kind == BackOfficeFailure::Kind::Refused && status && *status >= 400 &&
                         *status < 500 && *status != 408 && *status != 429;
      if (clear) store.noteInvoiceRefused(sale.clientReference);
      qCInfo(lcCardApprovals).noquote() << "the invoice of" << sale.clientReference
                                        << (clear ? "was refused: the back office holds none" : "is still not known");
      if (!self) co_return;
    }
    // A card record sent without a clear answer: the invoice's payments say whether it is there.
    for (const CardApprovalSale &sale : store.cardApprovals()) {
      const CardApprovalListing listing = sale.listing();
      if (!listing.invoiceMade()) continue;
      bool sent = false;
      for (const ApprovedCard &c : listing.cards) sent |= c.record == QLatin1String("sent");
      if (!sent) continue;
      QCoro::Task<Reply<QList<InvoicePayment>>> reading = InvoiceRepository::payments(nullptr, listing.invoiceId);
      const Reply<QList<InvoicePayment>> payments = co_await std::move(reading);
      if (!payments) {
        if (!self) co_return;
        continue;
      }
      bool all = true;
      for (const ApprovedCard &c : listing.cards) {
        if (!c.refund.isEmpty() || c.record == QLatin1String("recorded")) continue;
        if (c.record == QLatin1String("sent") && checkout_records::paymentsHoldCard(*payments, c.modeOfPaymentId, c.terminalResult))
          store.setCardRecord(sale.clientReference, c.modeOfPaymentId, QStringLiteral("recorded"));
        else
          all = false;
      }
      if (all) finishRecorded(sale.clientReference, listing.invoiceName);
      if (!self) co_return;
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
  const std::optional<CardApprovalSale> sale = InvoiceHiveStorage().cardApproval(clientReference);
  if (!sale || !canRecord(sale->listing())) co_return false;
  const CardApprovalListing listing = sale->listing();
  asking = true;
  Q_EMIT changed();
  bool all = true;
  for (int i = 0; i < listing.cards.size() && all; ++i) {
    if (!listing.cards[i].refund.isEmpty() || listing.cards[i].record == QLatin1String("recorded")) continue;
    QCoro::Task<bool> recording = recordCard(*sale, listing.invoiceId, i);
    all = co_await std::move(recording);
    if (!self) co_return false;
  }
  asking = false;
  if (all) {
    finishRecorded(clientReference, listing.invoiceName);
    notice(QStringLiteral("The card is recorded on invoice ") + listing.invoiceName + QLatin1Char('.'),
           QStringLiteral("Card Recorded"), QStringLiteral("success"));
  }
  reload();
  co_return all;
}

QCoro::Task<bool> CardApprovalsState::recordCard(const CardApprovalSale &sale, const QString &invoiceId, int card) {
  const ApprovedCard c = sale.listing().cards.value(card);
  InvoiceHiveStorage store;
  try {
    if (c.record == QLatin1String("sent")) {
      QCoro::Task<std::optional<bool>> looking =
          InvoiceRepository::holdsCardRecord(nullptr, invoiceId, c.modeOfPaymentId, c.terminalResult);
      const std::optional<bool> held = co_await std::move(looking);
      if (!held) {
        notice(QStringLiteral("The card may already be recorded on the invoice, and the back office did not say. Try again."),
               QStringLiteral("Card Not Recorded"));
        co_return false;
      }
      if (*held) {
        qCInfo(lcCardApprovals) << "the card is already on the invoice: not sent again";
        store.setCardRecord(sale.clientReference, c.modeOfPaymentId, QStringLiteral("recorded"));
        co_return true;
      }
    }
    // Marked before it goes: a record whose answer is lost is looked for, not sent again.
    if (!store.setCardRecord(sale.clientReference, c.modeOfPaymentId, QStringLiteral("sent"))) {
      notice(QStringLiteral("The card's record could not be noted on this terminal, so it was not sent."),
             QStringLiteral("Storage Error"));
      co_return false;
    }
    QCoro::Task<Reply<Accepted>> recording =
        CheckoutRepository::recordCardTransaction(getDeviceId(), invoiceId, c.modeOfPaymentId, sale.cardDetails(card));
    const Reply<Accepted> recorded = co_await std::move(recording);
    if (!recorded) {
      notice(recorded.failure().messageOr(QStringLiteral("Could not record the card payment")), QStringLiteral("Failed"));
      co_return false;
    }
    store.setCardRecord(sale.clientReference, c.modeOfPaymentId, QStringLiteral("recorded"));
    co_return true;
  } catch (const std::exception &e) {
    // The repository showed why.
    qCWarning(lcCardApprovals).noquote() << "card not recorded: " + QString::fromUtf8(e.what());
    co_return false;
  }
}

void CardApprovalsState::finishRecorded(const QString &clientReference, const QString &invoiceName) {
  InvoiceHiveStorage store;
  const std::optional<CardApprovalSale> sale = store.cardApproval(clientReference);
  if (!store.removeCardApproval(clientReference, QStringLiteral("posted"))) return;
  qCInfo(lcCardApprovals).noquote() << "the sale" << clientReference << "is finished on invoice" << invoiceName;
  // Its cart, kept or still in the sale, is done with.
  SalesController *sales = Get::tryFind<SalesController>();
  if (sale && sales && sales->activeCartData.value().data &&
      (sale->inCart ||
       checkout_records::sameSaleLines(checkout_records::cartDocument(*sales->activeCartData.value().data), sale->invoice))) {
    sales->clearCartData();
    if (auto *grid = Get::tryFind<ProductGridController>()) grid->clearSearch();
    sales->clearSelectedCustomer();
  }
}

QCoro::Task<bool> CardApprovalsState::postSale(QString clientReference) {
  if (refunding || awaitingTerminalAnswer || asking) co_return false;
  QPointer<CardApprovalsState> self(this);
  InvoiceHiveStorage store;
  const std::optional<CardApprovalSale> sale = store.cardApproval(clientReference);
  if (sale && !canPost(sale->listing())) co_return false;
  const CardSaleKept kept = co_await store.keepApprovedSale(clientReference);
  switch (kept) {
  case CardSaleKept::Kept: break;
  case CardSaleKept::NotFound:
    if (self) reload();
    co_return false;
  case CardSaleKept::NoCart:
    notice(QStringLiteral("This sale's cart was not saved with its card payment: refund the card instead."),
           QStringLiteral("Cannot Post"));
    co_return false;
  case CardSaleKept::RefundUnderWay:
    notice(QStringLiteral("A card of this sale was refunded or has a refund under way: refund the rest instead."),
           QStringLiteral("Cannot Post"));
    co_return false;
  case CardSaleKept::NotStored:
    notice(QStringLiteral("The sale could not be kept on this terminal."), QStringLiteral("Storage Error"));
    co_return false;
  }
  qCInfo(lcCardApprovals).noquote() << "sale" << clientReference << "kept as an invoice with its card payments";
  // The sale's cart (still there after a restart) waited for this: now that the sale is recorded it is emptied,
  // so it is not charged again.
  SalesController *sales = Get::tryFind<SalesController>();
  if (sale && sales && sales->activeCartData.value().data &&
      checkout_records::sameSaleLines(checkout_records::cartDocument(*sales->activeCartData.value().data), sale->invoice)) {
    qCInfo(lcCardApprovals) << "the cart of the posted sale is emptied";
    sales->clearCartData();
    if (auto *grid = Get::tryFind<ProductGridController>()) grid->clearSearch();
    sales->clearSelectedCustomer();
  }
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
  InvoiceHiveStorage store;
  const std::optional<CardRequest> r = store.cardRequest(key);
  if (!r || !r->unknown() || r->kind != CardRequest::kSale) {
    reload();
    co_return false;
  }
  qCInfo(lcCardApprovals) << "the cashier says the card payment of" << r->clientReference
                          << (wentThrough ? "went through" : "did not go through");
  if (!wentThrough) {
    if (!store.answerCardRequest(key, CardRequest::kDeclined, QStringLiteral("did not go through")))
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
  if (!store.approveCardRequest(key, r->clientReference, card, r->document)) {
    notice(QStringLiteral("The answer could not be noted on this terminal."), QStringLiteral("Storage Error"));
    reload();
    co_return false;
  }
  const bool posted = co_await postSale(r->clientReference);
  if (self) reload();
  co_return posted;
}

bool CardApprovalsState::refundCard(const QString &clientReference) {
  if (refunding || awaitingTerminalAnswer || asking) return false;
  InvoiceHiveStorage store;
  const std::optional<CardApprovalSale> kept = store.cardApproval(clientReference);
  if (!kept) return false;
  const CardApprovalListing sale = kept->listing();
  // The back office holds (or may hold) this sale's invoice: its card is recorded on it, not paid back here.
  if (!canRefund(sale)) return false;
  // Undone: the cart kept with it is no longer this sale's.
  if (sale.inCart) store.setCardApprovalInCart(clientReference, false);
  int card = -1;
  for (int i = 0; i < sale.cards.size(); ++i)
    if (sale.cards[i].refund.isEmpty()) {
      card = i;
      break;
    }
  if (card < 0) return false;
  const ApprovedCard &c = sale.cards[card];
  const qint64 cents = c.cents;
  const QString stored = c.terminalResult;
  if (cents <= 0 || c.onTerminalWord || stored.isEmpty()) {
    notice(QStringLiteral("This card payment has no terminal record to refund: refund it on the terminal itself, then"
                          " answer that it went through."),
           QStringLiteral("Refund on the Terminal"));
    awaitingTerminalAnswer = true;
    questionReference = clientReference;
    questionCard = card;
    store.setCardRefund(clientReference, card, QStringLiteral("sent"));
    reload();
    return false;
  }
  // Written before the request: the journal's row and the card marked, in one transaction; from here on a second
  // request needs the cashier's word.
  if (!store.journalCardRefund(clientReference, card, c.modeName, cents)) {
    notice(QStringLiteral("Card refund not started: this terminal cannot record it (disk full). Free space or refund another way."),
           QStringLiteral("Storage Error"));
    return false;
  }
  refunding = true;
  notice(QStringLiteral("Refund sent to the payment terminal..."), QStringLiteral("Processing Refund"), QStringLiteral("waiting"));
  QPointer<CardApprovalsState> self(this);
  PaymentTerminalExchange::refund(money::fromCents(cents), stored, [self, clientReference, card](const TerminalOutcome &o) {
    if (self) self->onRefundOutcome(clientReference, card, o);
  });
  reload();
  return true;
}

// Moves the sale's refund requests of unknown outcome in the journal.
static void noteRefundRequests(const QString &clientReference, const QString &state, const QString &outcome) {
  InvoiceHiveStorage store;
  for (const CardRequest &r : store.unknownCardRequests())
    if (r.kind == CardRequest::kRefund && r.clientReference == clientReference) store.answerCardRequest(r.key, state, outcome);
}

void CardApprovalsState::onRefundOutcome(const QString &clientReference, int card, const TerminalOutcome &outcome) {
  refunding = false;
  if (outcome.approved()) {
    const std::optional<CardApprovalSale> sale = InvoiceHiveStorage().cardApproval(clientReference);
    const QString handBack = sale ? undoLine(sale->listing()) : QString();
    notice(QStringLiteral("The card was refunded.") + (handBack.isEmpty() ? QString() : QLatin1Char(' ') + handBack),
           QStringLiteral("Refund Approved"), QStringLiteral("success"));
    settleRefund(clientReference, card, CardRequest::kSettled, QStringLiteral("refunded"), true);
    return;
  }
  if (outcome.unclear()) {
    // The card's mark stays "sent": only the journal's row learns that the outcome is unclear.
    noteRefundRequests(clientReference, CardRequest::kUnclear, outcome.reason);
    awaitingTerminalAnswer = true;
    questionReference = clientReference;
    questionCard = card;
    notice(QStringLiteral("No clear answer from the payment terminal: check it before trying again."),
           QStringLiteral("Transaction Error!"));
    reload();
    return;
  }
  notice(outcome.requestSent ? QStringLiteral("The terminal declined the refund.")
                             : QStringLiteral("The payment terminal could not be reached; nothing was refunded."),
         QStringLiteral("Refund Failed"));
  settleRefund(clientReference, card, outcome.requestSent ? CardRequest::kDeclined : CardRequest::kSettled,
               outcome.requestSent ? QStringLiteral("declined") : QStringLiteral("not sent"), false);
}

void CardApprovalsState::answerTerminalQuestion(bool wentThrough) {
  if (!awaitingTerminalAnswer) return;
  const QString reference = questionReference;
  const int card = questionCard;
  awaitingTerminalAnswer = false;
  questionReference.clear();
  questionCard = -1;
  qCInfo(lcCardApprovals) << "the cashier says the refund" << (wentThrough ? "went through" : "did not go through");
  settleRefund(reference, card, wentThrough ? CardRequest::kSettled : CardRequest::kDeclined,
               wentThrough ? QStringLiteral("refunded on the terminal's word") : QStringLiteral("did not go through"),
               wentThrough);
}

void CardApprovalsState::settleRefund(const QString &clientReference, int card, const QString &journalState,
                                      const QString &outcome, bool refunded) {
  InvoiceHiveStorage store;
  // The journal's rows and the card's mark move together.
  if (!store.answerCardRefund(clientReference, card, journalState, outcome, refunded ? QStringLiteral("refunded") : QString()))
    notice(QStringLiteral("The answer could not be noted on this terminal."), QStringLiteral("Storage Error"));
  if (refunded) {
    const std::optional<CardApprovalSale> sale = store.cardApproval(clientReference);
    bool all = sale.has_value();
    if (sale) {
      const CardApprovalListing listing = sale->listing();
      for (const ApprovedCard &c : listing.cards)
        if (c.refund != QLatin1String("refunded")) all = false;
    }
    // Every card of the sale is paid back: nothing is left to record.
    if (all) store.removeCardApproval(clientReference, QStringLiteral("refunded"));
  }
  reload();
}

qint64 CardApprovalsState::terminalMsLeft() const { return refunding ? PaymentTerminalExchange::remainingMs() : -1; }

void CardApprovalsState::cancelOnTerminal() {
  if (refunding) PaymentTerminalExchange::cancel();
}
