#include "app/controller/order_controller/checkout_state.h"

#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/order_controller/order_controller.h"
#include "app/controller/order_controller/checkout_words.h"
#include "app/controller/order_controller/payment_lines.h"
#include "app/controller/order_controller/sale_words.h"
#include "app/controller/printer_controller/printer_controller.h"
#include "app/controller/sales_controller/product_grid_controller.h"
#include "app/controller/sales_controller/payment_modes_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/clock.h"
#include "core/common_method.h"
#include "core/money.h"
#include "app/model/order_model/checkout_records.h"
#include "app/model/payment_model/payment_mode_records.h"
#include "app/model/order_model/sale_result.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/sale/tender/tender_math.h"
#include "core/task.h"
#include "utils/local_storage/disk_space.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/repository/checkout_repository.h"
#include "utils/repository/payment_terminal_exchange.h"
#include "utils/repository/card_flow_repository.h"
#include "app/controller/order_controller/sale_posting.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QUuid>

Q_LOGGING_CATEGORY(lcCheckout, "pos.checkout", QtInfoMsg)

namespace {

void toast(QObject *ctx, const QString &message, const QString &title, const QString &kind = QStringLiteral("error")) {
  CommonMethod::showToastUsingDefaultSystem(ctx, message, title, kind);
}

void toast(QObject *ctx, const SaleNotice &notice) { toast(ctx, notice.text, notice.title, notice.kind); }

QCoro::Task<void> tenderLater(QPointer<CheckoutState> self) {
  if (self) co_await self->confirmTenderDirectly();
}

qint64 cents(double dollars) { return std::isfinite(dollars) ? money::toCents(dollars) : 0; }

// The lines as the tender arithmetic reads them.
QList<sale::TenderLine> tenderLines(const QList<AmountReceived> &lines) {
  QList<sale::TenderLine> out;
  for (const AmountReceived &l : lines) out.append({l.cents, isCashLine(l)});
  return out;
}

// The invoice map with every line as it stands (the sale's copy in its record); null (kept as an empty map) when
// there is none.
KeptValue saleSnapshotOf(CheckoutState &state) {
  try {
    return state.getInvoiceData(QString());
  } catch (const std::exception &e) {
    qCWarning(lcCheckout).noquote() << "the sale could not be copied into its record: " + QString::fromUtf8(e.what());
    return KeptValue();
  }
}

// The sale the cart in the sale now is (kept with its approved card payment), whose checkout this one continues;
// else a new sale.
QString startingReference() {
  const QString kept = SaleRecord::cartReference();
  if (!kept.isEmpty() && SaleRecord::load(kept)) return kept;
  return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

} // namespace

CheckoutState::CheckoutState(bool skip, QObject *parent)
    : QObject(parent), clientReference(startingReference()), skipOrderStatusUpdate(skip), m_sale(clientReference) {
  m_sales = Get::tryFind<SalesController>();
  m_payments = Get::tryFind<PaymentModesController>();
  m_cash = Get::tryFind<CashController>();
  m_offline = Get::tryFind<OfflineController>();
  if (std::optional<SaleRecord> kept = SaleRecord::load(clientReference); kept && SaleRecord::cartReference() == clientReference) {
    m_sale = *kept;
    m_continued = true;
    qCInfo(lcCheckout).noquote() << "this checkout continues the sale" << clientReference << "kept with its cart";
  }
}

CheckoutState::~CheckoutState() = default;

QCoro::Task<void> CheckoutState::open() {
  QPointer<CheckoutState> self(this);
  if (m_payments) m_payments->paymentTerminal.reset();
  if (auto *printers = Get::tryFind<PrinterController>()) printers->initPrinters();
  if (m_cash) m_cash->resetCashDenominations();
  if (!m_payments) co_return;
  const auto makeLines = [this](const QList<PaymentMode> &modes, bool added) {
    if (!added) amountsReceived.clear();
    for (const PaymentMode &mode : modes) {
      AmountReceived line;
      line.modeOfPayment = mode;
      amountsReceived.append(line);
    }
    qCInfo(lcCheckout) << "Initialized AmountsReceived:" << amountsReceived.size() << "lines";
  };
  // The lines are made at once from the modes this terminal holds, so a back office that does not answer never
  // holds the tender, and follow the back office's list when it comes (payment_lines.h). A sale kept with its
  // card continues on the list, which names its card's mode.
  if (!m_continued) {
    makeLines(co_await m_payments->heldModes(), false);
    if (!self) co_return;
    updateTotalAmountReceived();
  }
  // Another sale holding money waits on the Invoice page: named here, before the same items are charged again.
  if (const QString waiting = sale_words::waitingNote(clientReference); !waiting.isEmpty())
    toast(this, waiting, QStringLiteral("Unfinished Sale"), QStringLiteral("warning"));
  const std::optional<QList<PaymentMode>> listed = co_await m_payments->loadModes();
  if (!self) co_return;
  if (m_continued) {
    QList<PaymentMode> modes = listed.value_or(QList<PaymentMode>());
    if (!listed) modes = co_await m_payments->heldModes();
    if (!self) co_return;
    makeLines(modes, false);
    continueKeptSale();
  } else {
    if (!listed) co_return;
    const payment_lines::Follow next = payment_lines::follow(amountsReceived, *listed, payment_lines::entered(*this));
    if (next.kind == payment_lines::Follow::Kind::Keep) co_return;
    makeLines(next.modes, next.kind == payment_lines::Follow::Kind::Add);
  }
  updateTotalAmountReceived();
}

int CheckoutState::lineOfMode(const QString &modeOfPaymentId) const {
  for (int i = 0; i < amountsReceived.size(); ++i)
    if (amountsReceived[i].id() == modeOfPaymentId) return i;
  return -1;
}

void CheckoutState::continueKeptSale() {
  // Every card the sale holds is a fixed paid line of its own mode, whether the payment list names that mode or not.
  const QList<ApprovedCard> cards = m_sale.cards();
  for (const ApprovedCard &card : cards) {
    if (card.refund == QLatin1String("refunded") || lineOfMode(card.modeOfPaymentId) >= 0) continue;
    qCInfo(lcCheckout).noquote() << "the kept card's mode is not listed now: its paid line is added";
    const std::optional<PaymentMode> mode = payment_mode_records::read(
        Json{{"id", card.modeOfPaymentId.toStdString()}, {"name", card.modeName.toStdString()}, {"type", "Integrated"}});
    if (!mode) continue;
    AmountReceived line;
    line.modeOfPayment = *mode;
    amountsReceived.append(line);
  }
  // The other lines the sale has taken come back as they were; the cards' lines hold what they took.
  for (const SalePaymentLine &p : m_sale.listing().payments)
    if (const int i = lineOfMode(p.modeOfPaymentId); i >= 0) amountsReceived[i].cents = p.cents;
}

std::optional<ApprovedCard> CheckoutState::cardOf(int index) const {
  if (index < 0 || index >= amountsReceived.size()) return std::nullopt;
  std::optional<ApprovedCard> found;
  for (const ApprovedCard &c : m_sale.cards())
    if (c.modeOfPaymentId == amountsReceived[index].id() && c.refund != QLatin1String("refunded")) found = c;
  return found;
}

// ---------------------------------------------------------------- reading

const AmountReceived *CheckoutState::activePaymentType() const {
  return activeIndex >= 0 && activeIndex < amountsReceived.size() ? &amountsReceived[activeIndex] : nullptr;
}

qint64 CheckoutState::grandTotalCents() const {
  if (!m_sales || !m_sales->activeCartData.value().data) return 0;
  return cents(m_sales->activeCartData.value().data->grand_total.value_or(0.0));
}

bool CheckoutState::refuseBadTotal() {
  const std::optional<QString> why = m_sales ? m_sales->totalRefusal() : std::nullopt;
  if (why) toast(this, *why, QStringLiteral("Sale Total"));
  // The tax is asked again: once the back office answers, the sale can be tendered.
  if (why && m_sales->taxUnknown()) m_sales->refreshallAmounts(QStringLiteral("tax not worked out"));
  return why.has_value();
}

qint64 CheckoutState::amountToPayCents() const {
  try {
    return sale::leftToPay(tenderLines(amountsReceived), grandTotalCents());
  } catch (const sale::LineError &) {
    return 0;
  }
}

bool CheckoutState::nothingToPay() const {
  return m_sales && !m_sales->activeCartItems.value().isEmpty() && grandTotalCents() == 0 && !hasPayment();
}

int CheckoutState::paidLineCount() const { return sale::paidLineCount(tenderLines(amountsReceived)); }

QList<CheckoutState::PaymentRow> CheckoutState::paymentRows() const {
  QList<PaymentRow> rows;
  for (int i = 0; i < amountsReceived.size(); ++i) {
    const AmountReceived &l = amountsReceived[i];
    if (l.cents <= 0) continue;
    rows.append({i, l.name(), l.cents, isCashLine(l) ? changeCents : 0});
  }
  return rows;
}

bool CheckoutState::isCash(int i) const { return i >= 0 && i < amountsReceived.size() && isCashLine(amountsReceived[i]); }

bool CheckoutState::isRedeem(int i) const {
  return i >= 0 && i < amountsReceived.size() && amountsReceived[i].name() == QLatin1String("Redeem Points") &&
         amountsReceived[i].modeOfPayment.type == QLatin1String("redeem");
}

bool CheckoutState::isCard(int i) const {
  if (i < 0 || i >= amountsReceived.size()) return false;
  return OrderController::isCardTypeName(amountsReceived[i].name());
}

bool CheckoutState::isIntegrated() const { return m_payments && m_payments->hasIntegrated(); }

bool CheckoutState::isLocked(int i) const { return cardOf(i).has_value(); }

bool CheckoutState::isOnTerminalWord(int i) const {
  const std::optional<ApprovedCard> card = cardOf(i);
  return card && card->onTerminalWord;
}

QString CheckoutState::paidText(int i) const {
  const std::optional<ApprovedCard> card = cardOf(i);
  return card ? checkout_words::paid(*card, amountsReceived[i].cents) : QString();
}

qint64 CheckoutState::terminalMsLeft() const { return exchangeRunning ? PaymentTerminalExchange::remainingMs() : -1; }

void CheckoutState::cancelOnTerminal() {
  if (!exchangeRunning) return;
  qCInfo(lcCheckout) << "the cashier ended the wait on the terminal";
  PaymentTerminalExchange::cancel();
}

void CheckoutState::answerTerminalQuestion(bool wentThrough) {
  if (!awaitingTerminalAnswer) return;
  const Unclear u = m_unclear;
  awaitingTerminalAnswer = false;
  m_unclear = Unclear{};
  qCInfo(lcCheckout) << "the cashier says the card payment" << (wentThrough ? "went through" : "did not go through");
  if (!wentThrough || u.index < 0 || u.index >= amountsReceived.size()) {
    // Unnoted, the request stays "sent" in the journal: the Invoice page asks the cashier about it again.
    if (!u.key.isEmpty() && !m_sale.cardNotMade(u.key, CardRequest::kDeclined, QStringLiteral("did not go through")))
      toast(this, QStringLiteral("The answer could not be noted on this terminal: the Invoice page asks about this card"
                                 " payment again."),
            QStringLiteral("Storage Error"));
    Q_EMIT changed();
    return;
  }
  terminalFailed = false;
  acceptCard(u.index, u.cents, PaymentTerminal::approvedOnTerminalWord(QStringLiteral("Sale"), money::fromCents(u.cents)),
             true, u.key);
}

bool CheckoutState::canLeave() const { return !exchangeRunning && !isTendering && !awaitingTerminalAnswer; }

bool CheckoutState::hasApprovedCard() const { return m_sale.cardCents() > 0; }

QString CheckoutState::leaveQuestion() const {
  // The lines keyed on the page besides the cards are not taken until the sale is tendered.
  const qint64 keyed = std::max<qint64>(0, receivedCents - m_sale.cardCents());
  return isOrderCompleted ? QString() : checkout_words::leaveQuestion(m_sale, grandTotalCents(), keyed);
}

bool CheckoutState::canKeepCart() const { return hasApprovedCard() && !isOrderCompleted; }

bool CheckoutState::catchUpSale() {
  if (m_sale.isCurrent()) return true;
  const bool wasOnDisk = m_sale.onDisk();
  std::optional<SaleRecord> now = SaleRecord::load(clientReference);
  qCInfo(lcCheckout).noquote() << "the sale" << clientReference << "was changed elsewhere: the page goes on from it as it stands";
  m_sale = now.value_or(SaleRecord(clientReference));
  Q_EMIT changed();
  return now.has_value() || !wasOnDisk;
}

QCoro::Task<bool> CheckoutState::leave(LeaveChoice choice) {
  if (!catchUpSale()) {
    // Settled elsewhere (the Invoice page finished it or handed it back): nothing of it is left to keep.
    if (m_sales) m_sales->clearCartData();
    co_return true;
  }
  if (leaveQuestion().isEmpty() || !m_sales) co_return true;
  QPointer<CheckoutState> self(this);
  const int fullBefore = disk_space::fullCount();
  if (hasApprovedCard()) {
    // The charge must be on disk with its sale before the page that knows it goes (a write refused earlier is
    // tried again now).
    if (!m_sale.noteSale(saleSnapshotOf(*this))) {
      toast(this, checkout_words::leaveNotWritten(fullBefore), QStringLiteral("Storage Error"));
      co_return false;
    }
    if (choice == LeaveChoice::KeepCart && canKeepCart()) {
      SaleRecord::bindCart(clientReference);
      qCInfo(lcCheckout).noquote() << "the cart is kept with the sale" << clientReference << "and its card payment";
      co_return true;
    }
  } else if (m_sale.invoiceUnknown() || !m_sale.mismatch().isEmpty()) {
    // Kept as it was posted, with its reference: the upload finds it made (409) or makes it, once.
    KeptValue invoice;
    const Created c = co_await keepHere(m_sale.invoice(), &invoice);
    if (!self || c != Created::Stored) co_return false;
  }
  // The sale lives on in its record or the invoice store; a new checkout of the same cart would charge it again.
  m_sales->clearCartData();
  if (auto *grid = Get::tryFind<ProductGridController>()) grid->clearSearch();
  m_sales->clearSelectedCustomer();
  co_return true;
}

bool CheckoutState::refuseFrozen() {
  if (!paymentsFrozen()) return false;
  toast(this, frozenText(), QStringLiteral("Payments Fixed"));
  return true;
}

// ---------------------------------------------------------------- operations

void CheckoutState::select(int index) {
  if (index < 0 || index >= amountsReceived.size() || isTendering) return;
  activeIndex = index;
  isPaymentMode = !isRedeem(index);
  if (isPaymentMode) terminalFailed = false;
  qCInfo(lcCheckout).noquote() << "Selected Payment Type: " + shown_text::logged(amountsReceived[index].name());
  Q_EMIT changed();
}

void CheckoutState::cancelSelection() {
  activeIndex = -1;
  isPaymentMode = true;
  allowTender = false;
  Q_EMIT changed();
}

void CheckoutState::setAllowTender(bool allow) {
  if (allowTender == allow) return;
  allowTender = allow;
  Q_EMIT changed();
}

void CheckoutState::updateTotalAmountReceived() {
  const QList<sale::TenderLine> lines = tenderLines(amountsReceived);
  try {
    receivedCents = sale::received(lines);
    changeCents = sale::change(lines, grandTotalCents());
  } catch (const sale::LineError &) {
    // Lines beyond the range of cents cannot be tendered (the tender refuses them); nothing is handed back.
    receivedCents = 0;
    changeCents = 0;
  }
  Q_EMIT changed();
}

void CheckoutState::tenderSoon() {
  QPointer<CheckoutState> self(this);
  startLater([self] { return tenderLater(self); }, "tender");
}

QCoro::Task<void> CheckoutState::confirm(double v) {
  const int index = activeIndex;
  if (index < 0 || index >= amountsReceived.size() || isTendering || isOrderCompleted || inputLocked()) co_return;
  if (refuseFrozen()) co_return;
  // The amount is read to the cent once, here; from now on the line is whole cents.
  bool finite = false;
  const qint64 c = sale::toCents(v, &finite);
  if (!finite || c <= 0) co_return;
  if (refuseBadTotal()) co_return;
  try {
    if (isRedeem(index)) {
      const bool customer = m_sales && m_sales->selectedCustomer.value();
      const KeptValue points = customer ? m_sales->selectedCustomer.value()->loyaltyPoints : KeptValue();
      if (const std::optional<QString> why = payment_lines::redeemRefusal(points, c)) {
        toast(this, *why, QStringLiteral("Points Limit Exceeded!"));
        co_return;
      }
      amountsReceived[index].cents = c;
      if (m_cash) amountsReceived[index].counts = payment_lines::cashCounts(*m_cash);
      updateTotalAmountReceived();
      toast(this, QStringLiteral("Redeem Points applied successfully!"), QStringLiteral("Points Confirmed"),
            QStringLiteral("success"));
      if (allowTender) tenderSoon();
      co_return;
    }
    if (isCash(index)) {
      amountsReceived[index].cents = c;
      if (m_cash) amountsReceived[index].counts = payment_lines::cashCounts(*m_cash);
      updateTotalAmountReceived();
      if (allowTender) tenderSoon();
      co_return;
    }
    if (isCard(index)) {
      if (!isIntegrated()) {
        toast(this, QStringLiteral("Payment terminal is required for this payment method."),
              QStringLiteral("Terminal Required!"));
      } else if (isLocked(index) || exchangeRunning) {
        qCInfo(lcCheckout) << "card confirm refused: the line is approved or an exchange runs";
      } else if (c > amountToPayCents()) {
        toast(this, checkout_words::aboveLeftToPay(amountToPayCents()), QStringLiteral("Amount Exceeded!"));
      } else {
        // On disk before it is sent, with the sale it is for: a request this terminal cannot record is not sent.
        std::optional<QString> key =
            m_sale.askCard(amountsReceived[index].id(), amountsReceived[index].name(), c, snapshotWith(index, c));
        if (!key && m_sale.movedOn()) {
          // The sale's row was written elsewhere since this page read it (the Invoice page noted an answer): the
          // page takes the sale as it stands and asks once more, unless what changed leaves no card to ask for.
          const bool stands = catchUpSale() && m_sale.onDisk();
          if (const QString changed = checkout_words::changedElsewhere(m_sale, stands); !changed.isEmpty()) {
            toast(this, changed, QStringLiteral("Card Payment Not Started"));
            co_return;
          }
          key = m_sale.askCard(amountsReceived[index].id(), amountsReceived[index].name(), c, snapshotWith(index, c));
        }
        if (!key) {
          toast(this, m_sale.movedOn() ? checkout_words::changedElsewhere(m_sale, false) : cardNotStartedText(),
                QStringLiteral("Card Payment Not Started"));
          co_return;
        }
        // A waiting notice: the next notice (an error, the outcome) replaces it at once.
        toast(this, QStringLiteral("Initiating payment via terminal..."), QStringLiteral("Processing Payment"),
              QStringLiteral("waiting"));
        if (m_payments) m_payments->paymentTerminal.reset();
        exchangeRunning = true;
        terminalFailed = false;
        Q_EMIT changed();
        QPointer<CheckoutState> self(this);
        SaleRecord::bindCart(clientReference);
        CardFlowRepository::startCardSale(money::fromCents(c), [self, index, c, key = *key,
                                                                reference = clientReference](const TerminalOutcome &outcome) {
          if (self) self->onTerminalOutcome(index, c, key, outcome);
          else noteOutcomeWithoutPage(reference, key, outcome);
        });
      }
    } else {
      // The amount replaces what the line held: what is left counts without it.
      const qint64 left = amountToPayCents() + amountsReceived[index].cents;
      if (c > left) {
        toast(this, checkout_words::aboveLeftToPay(left), QStringLiteral("Amount Exceeded!"));
        co_return;
      }
      amountsReceived[index].cents = c;
      updateTotalAmountReceived();
      if (allowTender) tenderSoon();
    }
    if (!isIntegrated()) cancelSelection();
  } catch (const std::exception &e) {
    qCWarning(lcCheckout).noquote() << "Error occurred in confirming amount: " + QString::fromUtf8(e.what());
  }
}

KeptValue CheckoutState::snapshotWith(int index, qint64 amount) {
  const qint64 before = amountsReceived[index].cents;
  amountsReceived[index].cents = amount;
  const KeptValue document = saleSnapshotOf(*this);
  amountsReceived[index].cents = before;
  return document;
}

void CheckoutState::noteOutcomeWithoutPage(const QString &reference, const QString &key, const TerminalOutcome &outcome) {
  // The page is gone: a clear refusal closes the row; anything else leaves it for the cashier's word.
  if (outcome.approved() || outcome.unclear()) return;
  SaleRecord sale = SaleRecord::load(reference).value_or(SaleRecord(reference));
  sale_posting::noteCardNotMade(sale, key, outcome);
}

void CheckoutState::onTerminalOutcome(int index, qint64 amount, const QString &key, const TerminalOutcome &outcome) {
  exchangeRunning = false;
  if (index < 0 || index >= amountsReceived.size()) {
    noteOutcomeWithoutPage(clientReference, key, outcome);
    Q_EMIT changed();
    return;
  }
  if (outcome.approved()) return acceptCard(index, amount, *outcome.reply, false, key);
  if (m_payments) m_payments->paymentTerminal = outcome.reply;
  terminalFailed = true;
  if (outcome.unclear()) {
    // The card may have been charged: nothing more goes to the terminal until the cashier has looked, and the
    // row stays open on disk until then.
    awaitingTerminalAnswer = true;
    m_unclear = Unclear{index, amount, key};
    // A row left "sent" when this cannot be written is asked about all the same: both mean nobody knows.
    if (!InvoiceHiveStorage().answerCardRequest(key, CardRequest::kUnclear, outcome.reason))
      qCWarning(lcCheckout) << "the unclear outcome could not be noted: the request stays open as sent";
    qCWarning(lcCheckout).noquote() << "unclear terminal outcome:" << shown_text::logged(outcome.reason);
    toast(this, QStringLiteral("No clear answer from the payment terminal: check it before trying again."),
          QStringLiteral("Transaction Error!"));
  } else {
    const QString text = sale_posting::noteCardNotMade(m_sale, key, outcome);
    qCInfo(lcCheckout).noquote() << "card payment not made:" << shown_text::logged(outcome.reason);
    toast(this, text, QStringLiteral("Transaction Error!"));
  }
  Q_EMIT changed();
}

void CheckoutState::acceptCard(int index, qint64 amount, const PaymentTerminal &reply, bool onTerminalWord,
                              const QString &requestKey) {
  // On disk before anything else, the page included: a crash or a power cut from here on leaves the charge
  // listed. The sale's copy is taken with this line paid (a card never exceeds what is left to pay, so the change
  // stays as it is).
  amountsReceived[index].cents = amount;
  const CardApprovalNote card = sale_posting::approvalNote(amountsReceived[index], reply, onTerminalWord);
  // The request's row moves to approved with the sale's record, in one transaction. When that cannot be written,
  // the row stays "sent" on disk (a restart asks the cashier about it) and the next step writes the card again
  // before anything else leaves.
  if (!m_sale.approveCard(requestKey, card, saleSnapshotOf(*this)))
    toast(this, QStringLiteral("The card approval could not be saved on this terminal. Finish the sale now."),
          QStringLiteral("Storage Error"));
  updateTotalAmountReceived();
  if (m_payments) m_payments->paymentTerminal = reply;
  // The terminal has answered: the waiting notice ends and leaves the Tender button free.
  toast(this, QString(), QString(), QStringLiteral("done"));
  qCInfo(lcCheckout) << "card payment approved for line" << index << (onTerminalWord ? "on the terminal's word" : "by the terminal");
  Q_EMIT changed();
  if (allowTender) tenderSoon();
}

void CheckoutState::removePayment(int index) {
  if (index < 0 || index >= amountsReceived.size() || isLocked(index) || isTendering) return;
  if (refuseFrozen()) return;
  amountsReceived[index].cents = 0;
  updateTotalAmountReceived();
}

// ---------------------------------------------------------------- tender

KeptValue CheckoutState::getInvoiceData(const QString &orderNumber) {
  if (!m_sales || !m_sales->activeCartData.value().data) return KeptValue();
  TotalCartData *doc = m_sales->activeCartData.value().data.get();
  InvoiceMapSources s;
  s.cart = checkout_records::cartDocument(*doc);
  s.lines = amountsReceived;
  s.changeCents = changeCents;
  s.skipOrderStatusUpdate = skipOrderStatusUpdate;
  s.orderNumber = orderNumber;
  s.appliedReward = checkout_records::rewardDocument(m_sales->appliedReward.value());
  s.hasCustomer = m_sales->selectedCustomer.value().has_value();
  s.warehouse = getSavedWareHouseKept();
  s.posProfile = getSelectedPOSProfileName();
  s.deviceId = getDeviceId();
  s.now = Clock::instance()->now();
  bool delivery = false;
  KeptValue map = buildInvoiceDocument(s, &delivery);
  if (delivery) doc->containsDeliveryReceipt = true;
  return map;
}

QCoro::Task<void> CheckoutState::confirmTenderDirectly() {
  if (isTendering || isCreatingInvoice || isOrderCompleted || inputLocked()) co_return;
  QPointer<CheckoutState> self(this);
  // The Invoice page's list may have noted an answer for this sale meanwhile: the tender goes on from the sale as
  // it stands, and a sale settled there is not tendered again.
  if (!catchUpSale()) {
    toast(this, sale_words::movedOn(), QStringLiteral("Sale Settled Elsewhere"));
    co_return;
  }
  if (!m_sale.mismatch().isEmpty()) {
    toast(this, checkout_words::heldOtherInvoice(m_sale.mismatch()), QStringLiteral("Invoice Differs"));
    co_return;
  }
  isTendering = true;
  Q_EMIT changed();
  const auto endTender = [this] {
    isTendering = false;
    Q_EMIT changed();
  };
  try {
    // A totals run still pending (a tax reply) decides the total that is invoiced.
    if (m_sales) co_await m_sales->waitForTotals();
    if (!self) co_return;
    updateTotalAmountReceived();
    const QList<sale::TenderLine> lines = tenderLines(amountsReceived);
    const qint64 total = grandTotalCents();
    if (refuseBadTotal()) co_return endTender();
    qCInfo(lcCheckout) << "final total is" << total << "cents; received" << sale::received(lines) << "cents";
    if (!sale::tenderPasses(lines, total)) {
      toast(this, QStringLiteral("Payment cannot be less than final total!"), QStringLiteral("Payment Method!"));
      co_return endTender();
    }
    KeptValue invoice;
    if (m_sale.invoiceMade()) {
      invoice = m_sale.postedInvoice();
      if (m_sales && m_sales->activeCartData.value().data)
        invoice = checkout_records::withDeposit(invoice, m_sales->activeCartData.value().data->deposit);
    } else {
      const Created created = co_await createInvoice(&invoice);
      if (!self) co_return;
      if (created == Created::Failed) co_return endTender();
      if (created == Created::Stored) {
        isTendering = false;
        runOrderSuccessActions(invoice, sale_posting::cardDetailsComplete(m_sale), true);
        co_return;
      }
    }
    const bool posted = co_await postMissingTransactions();
    if (!self) co_return;
    if (!posted) co_return endTender();
    isTendering = false;
    // The invoice and every card of it are on the back office: the sale is finished.
    if (m_sale.onDisk() && !m_sale.finish(QStringLiteral("posted")))
      qCWarning(lcCheckout) << "the finished sale's record could not be removed: the Invoice page finds it finished";
    runOrderSuccessActions(invoice, sale_posting::cardDetailsComplete(m_sale), false);
  } catch (const std::exception &e) {
    qCWarning(lcCheckout).noquote() << "error in confirming tender directly " + QString::fromUtf8(e.what());
    if (self) {
      isTendering = false;
      isCreatingInvoice = false;
      Q_EMIT changed();
    }
  }
}

QCoro::Task<CheckoutState::Created> CheckoutState::keepHere(KeptValue map, KeptValue *invoiceOut, QString why,
                                                            bool signInFirst) {
  QPointer<CheckoutState> self(this);
  // A kept invoice carries the sale's deposit, as the back office's invoice does: its receipt prints it.
  if (m_sales && m_sales->activeCartData.value().data && m_sales->activeCartData.value().data->deposit)
    map = checkout_records::withDeposit(map, m_sales->activeCartData.value().data->deposit);
  const int fullBefore = disk_space::fullCount(); // a full disk is named as the cause
  SaleRecord sale = m_sale;
  // A sale with a card keeps its record beside the kept invoice until the upload's answer, as one the list posts:
  // should the back office refuse the invoice, the sale is the list's again with its cards refundable.
  const CardSaleKept kept = co_await sale.keep(map, true);
  if (!self) co_return Created::Failed;
  isCreatingInvoice = false;
  if (kept == CardSaleKept::MovedOn) {
    m_sale = SaleRecord::load(clientReference).value_or(SaleRecord(clientReference));
    toast(this, sale_words::movedOn(), QStringLiteral("Sale Settled Elsewhere"));
    co_return Created::Failed;
  }
  if (kept != CardSaleKept::Kept) {
    toast(this, disk_space::explained(QStringLiteral("Error in adding invoice"), fullBefore), QStringLiteral("Failed"));
    co_return Created::Failed;
  }
  m_sale = sale;
  *invoiceOut = sale.invoice();
  if (!why.isEmpty()) {
    toast(this, sale_posting::keptNotice(why, signInFirst));
    // The result page says the sale was kept, and why.
    m_keptBecause = why + QLatin1Char('.');
    if (signInFirst) m_keptBecause += QLatin1Char(' ') + sale_posting::signInAgain();
  }
  co_return Created::Stored;
}

QCoro::Task<CheckoutState::Created> CheckoutState::createInvoice(KeptValue *invoiceOut) {
  QPointer<CheckoutState> self(this);
  isCreatingInvoice = true;
  Q_EMIT changed();
  KeptValue map;
  try {
    // Once an invoice POST may have made the invoice the same body goes again, as it was sent; else the cart and
    // the lines tendered now, with the record's cards as the card payments.
    map = m_sale.invoiceUnknown() ? m_sale.invoice() : m_sale.bodyForPost(getInvoiceData(QString()));
    if (map.isNull()) throw std::runtime_error("no cart");
  } catch (const std::exception &e) {
    qCWarning(lcCheckout).noquote() << "error in creating invoice: " + QString::fromUtf8(e.what());
    isCreatingInvoice = false;
    toast(this, QStringLiteral("Could not generate invoice!"), QStringLiteral("Error"));
    co_return Created::Failed;
  }

  if (m_offline && m_offline->isOfflineMode.value())
    co_return co_await keepHere(map, invoiceOut, QStringLiteral("Signed in offline"));
  // An earlier sale's invoice got no answer within its deadline, and the back office has not answered since: this
  // one is kept at once rather than waiting out the deadline again; it is uploaded with its reference.
  if (CheckoutRepository::invoiceCallSilent())
    co_return co_await keepHere(map, invoiceOut, QStringLiteral("The back office is not answering"));

  // The sale is written before the POST leaves (cash sales too): a crash from here on leaves it listed, and the
  // same body is sent again under its reference, never a second sale.
  SaleRecord::bindCart(clientReference);
  PostOutcome posted = co_await sale_posting::postInvoice(m_sale, map);
  if (!self) co_return Created::Failed;
  m_sale = posted.record;
  if (posted.kind == PostOutcome::Kind::NoAnswer || posted.kind == PostOutcome::Kind::SignedOut) {
    // Nothing usable came back (the invoice may or may not exist), or the sign-in was answered and not the sale: it
    // is kept here and uploaded with its reference.
    co_return co_await keepHere(map, invoiceOut, posted.keptBecause(), posted.kind == PostOutcome::Kind::SignedOut);
  }
  isCreatingInvoice = false;
  if (posted.kind == PostOutcome::Kind::Made) {
    *invoiceOut = posted.invoice;
    if (m_sales && m_sales->activeCartData.value().data)
      *invoiceOut = checkout_records::withDeposit(posted.invoice, m_sales->activeCartData.value().data->deposit);
    co_return Created::Online;
  }
  if (posted.kind == PostOutcome::Kind::Differs)
    qCWarning(lcCheckout) << "the invoice held under this sale's reference has other payments";
  if (posted.kind == PostOutcome::Kind::Passing)
    qCWarning(lcCheckout) << "the invoice POST had no clear answer: the payments stay as posted";
  // Refused with no card: nothing was made and no money is held, so the sale is no longer in flight.
  if (posted.kind == PostOutcome::Kind::Refused && !hasApprovedCard() && m_sale.onDisk() &&
      !m_sale.finish(QStringLiteral("refused")))
    qCWarning(lcCheckout) << "the refused sale stays listed: it holds money";
  if (const std::optional<SaleNotice> notice = sale_posting::postNotice(posted, hasApprovedCard()))
    toast(this, *notice);
  co_return Created::Failed;
}

QCoro::Task<bool> CheckoutState::postMissingTransactions() {
  QPointer<CheckoutState> self(this);
  if (!m_sale.invoiceMade()) co_return false;
  const std::optional<QString> id = checkout_records::invoiceId(m_sale.postedInvoice());
  if (!id && !sale_posting::everyCardRecorded(m_sale)) {
    toast(this, QStringLiteral("Could not generate invoice!"), QStringLiteral("Error"));
    co_return false;
  }
  // The record's cards, each recorded once on the invoice (the page keeps no list of its own).
  CardRecordOutcome out = co_await sale_posting::recordCards(m_sale, id.value_or(QString()));
  if (!self) co_return false;
  m_sale = out.record;
  if (const std::optional<SaleNotice> notice = sale_posting::cardRecordNotice(out)) toast(this, *notice);
  co_return out.ok();
}

void CheckoutState::runOrderSuccessActions(KeptValue invoice, bool success, bool kept) {
  try {
    if (m_sales) {
      m_sales->clearCartData();
      if (auto *grid = Get::tryFind<ProductGridController>()) grid->clearSearch();
      m_sales->clearSelectedCustomer();
    }
    if (m_cash) {
      startTask(m_cash->openDrawerAndPrint(), "drawer kick after a sale");
    }
    isOrderCompleted = true;
    Q_EMIT changed();
    SaleResultArgs args;
    args.isSuccess = success;
    // The result page prints this sale's own last card reply: none is left behind for a later receipt.
    args.invoice = SaleResultInvoice::fromKept(sale_posting::receiptInvoice(m_sale, invoice, &args.paymentResponse));
    args.containsDeliveryReceipt = checkout_records::containsDeliveryReceipt(invoice);
    args.changeCents = changeCents;
    if (kept) args.keptBecause = m_keptBecause;
    args.keptOnTerminal = kept;
    if (m_payments) m_payments->paymentTerminal.reset();
    QTimer::singleShot(1000, this, [args] {
      if (Navigator *n = Navigator::instance()) n->push(QStringLiteral("/sale_result"), QVariant::fromValue(args));
    });
    // A sale kept on this terminal was announced as kept: no invoice was generated.
    if (success && !kept)
      toast(this, QStringLiteral("Invoice Generated Successfully!"), QStringLiteral("Success"), QStringLiteral("success"));
  } catch (const std::exception &e) {
    qCWarning(lcCheckout).noquote() << "after-sale steps failed: " + QString::fromUtf8(e.what());
    toast(this, QStringLiteral("Some error occured!"), QStringLiteral("Error"));
  }
}
