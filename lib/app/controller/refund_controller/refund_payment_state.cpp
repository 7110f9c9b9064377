#include "app/controller/refund_controller/refund_payment_state.h"

#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/order_controller/order_controller.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "app/controller/sales_controller/payment_modes_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/clock.h"
#include "core/common_method.h"
#include "core/money.h"
#include "core/sale/cents.h"
#include "app/model/order_model/refund_documents.h"
#include "app/model/order_model/sale_result.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/sale/refund/refund_math.h"
#include "core/sale/tender/tender_math.h"
#include "core/shown_text.h"
#include "core/task.h"
#include "core/json.h"
#include "app/model/order_model/card_approval_listing.h"
#include "app/model/order_model/checkout_records.h"
#include "utils/local_storage/disk_space.h"
#include "utils/local_storage/refund_reference_store.h"
#include "utils/repository/invoice_repository.h"
#include "utils/repository/payment_mode_repository.h"
#include "utils/repository/payment_terminal_exchange.h"
#include "utils/repository/card_flow_repository.h"

#include <QLoggingCategory>
#include <algorithm>
#include <QTimer>
#include <QUuid>

Q_LOGGING_CATEGORY(lcRefundPayment, "pos.refund.payment", QtInfoMsg)

namespace {

// A refund's figures in rows that add up to `total`: the lines before tax, the discount taken off, the taxes (each
// row by name, or one "Tax" row), the deposits and the reward taken off; a part of 0 is left out, the lines never.
QList<RefundResultRow> refundResultRows(sale::Cents lines, sale::Cents discount, const QList<RefundResultRow> &taxes,
                                        sale::Cents deposits, sale::Cents reward) {
  QList<RefundResultRow> rows{{QStringLiteral("Items"), lines}};
  if (discount != 0) rows.append({QStringLiteral("Discount"), -discount});
  for (const RefundResultRow &t : taxes)
    if (t.cents != 0) rows.append(t);
  if (deposits != 0) rows.append({QStringLiteral("Deposits"), deposits});
  if (reward != 0) rows.append({QStringLiteral("Reward"), -reward});
  return rows;
}

// A refund's figure as its return invoice writes it: negative, and 0.0 (never -0.0) when nothing goes back.
double paidBack(sale::Cents cents) { return money::fromCents(-cents); }

// The local time with milliseconds (and microseconds, which a QDateTime never holds) and no zone.
QString refundLocalTimestamp() {
  return Clock::instance()->now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

QString refundReferenceFor(const QString &invoiceName) {
  return RefundReferenceStore::pending(invoiceName).value_or(QUuid::createUuid().toString(QUuid::WithoutBraces));
}

// `text`, or, when a write of this terminal's stores found the disk full since `fullBefore`, `what` failed with
// that cause and what to do (disk_space), as the checkout says it.
QString namingAFullDisk(const QString &text, const QString &what, int fullBefore) {
  return disk_space::fullCount() == fullBefore ? text : disk_space::explained(what, fullBefore);
}

QString cardRefundNotStarted(int fullBefore) {
  return namingAFullDisk(QStringLiteral("Card refund not started: this terminal could not record it. Try again."),
                         QStringLiteral("Card refund not started: this terminal could not record it"), fullBefore);
}

// A write of the refund's progress failed: the step stops as any failure of its steps does.
QString progressNotKept(int fullBefore) {
  return namingAFullDisk(QStringLiteral("Invoice refund failed!"), QStringLiteral("Invoice refund failed"), fullBefore);
}

const QString kRefundInDoubt = QStringLiteral("The refund may have been made. Checking with the back office…");

} // namespace

// The rows as they were sent: what goes to the terminal and what is recorded as cash.
struct RefundPaymentState::Plan {
  QList<RefundRequestPayment> paymentRows;
  QList<RefundRequestLine> refundItems;
  sale::Cents terminalCents = 0;
  sale::Cents cashCents = 0;
  QString cardModeId;
  QString cashModeId;
  // Kept on disk before an earlier visit or run sent it: the request is that one, its progress too.
  bool fromDisk = false;
  QList<KeptRefund::Line> shownLines;
  sale::Cents subTotal = 0, discount = 0, tax = 0, deposits = 0, total = 0;
  // The figures in rows for the result page (each tax row by name when this visit worked them out).
  QList<RefundResultRow> rows;
  KeptRefund::Card card = KeptRefund::Card::None;
  std::optional<PaymentTerminal> approval;
  bool cashRecorded = false;
  bool cardRecordSent = false; // the card's record may be on the return invoice already
  KeptValue cashRecord;        // the cash record as first sent (null until then)
};

struct RefundPaymentState::Created {
  RefundMade made; // as the back office returned it
  std::optional<PaymentTerminal> approved; // the terminal's approval, once it came
  bool cardRecorded = false;
  bool cashRecorded = false;
};

RefundPaymentState::RefundPaymentState(QString name, QObject *context, QObject *parent)
    : QObject(parent), invoiceName(std::move(name)), clientReference(refundReferenceFor(invoiceName)),
      inDoubt(RefundReferenceStore::pending(invoiceName).has_value()), m_context(context) {
  m_refund = Get::tryFind<RefundController>();
  m_payments = Get::tryFind<PaymentModesController>();
  adoptKept();
}

// A refund of this invoice kept with its request: this visit finishes it with the same rows and lines.
void RefundPaymentState::adoptKept() {
  const std::optional<KeptRefund> kept = RefundReferenceStore::kept(invoiceName);
  if (!kept || !kept->hasRequest() || kept->clientReference != clientReference) return;
  auto plan = std::make_unique<Plan>();
  plan->paymentRows = kept->payments;
  plan->refundItems = kept->lines;
  plan->terminalCents = kept->terminalCents;
  plan->cashCents = kept->cashCents;
  plan->cardModeId = kept->cardModeId;
  plan->cashModeId = kept->cashModeId;
  plan->fromDisk = true;
  plan->shownLines = kept->shownLines;
  plan->subTotal = kept->subTotal;
  plan->discount = kept->discount;
  plan->tax = kept->tax;
  plan->deposits = kept->deposits;
  plan->total = kept->total;
  // Kept figures hold the tax as one sum; what they miss of the total is the reward's share.
  plan->rows = refundResultRows(kept->subTotal + kept->discount, kept->discount, {{QStringLiteral("Tax"), kept->tax}},
                                kept->deposits, kept->subTotal + kept->tax + kept->deposits - kept->total);
  plan->card = kept->card;
  plan->cashRecorded = kept->cashRecorded;
  plan->cardRecordSent = kept->cardRecordSent;
  plan->cashRecord = kept->cashRecord;
  if (kept->card == KeptRefund::Card::Approved && !kept->approval.isEmpty()) {
    try {
      const std::optional<Json> stored = json::parse(kept->approval.toStdString());
      if (stored) plan->approval = PaymentTerminal::fromStored(*stored);
    } catch (const std::exception &e) {
      qCWarning(lcRefundPayment).noquote() << "the kept card approval cannot be read: " + QString::fromUtf8(e.what());
    }
    // An approval that cannot be read is no approval: the cashier says what the terminal shows.
    if (!plan->approval) plan->card = KeptRefund::Card::Unclear;
  }
  for (const RefundRequestPayment &row : kept->payments)
    selectedMethods.append({row.modeOfPaymentId, QString(), sale::shortestDouble(money::fromCents(row.cents))});
  if (!kept->payments.isEmpty()) selectedModeId = kept->payments.first().modeOfPaymentId;
  m_plan = std::move(plan);
  qCInfo(lcRefundPayment).noquote() << "an unfinished refund of " + shown_text::logged(invoiceName) + " is kept: it is finished with its own request";
}

bool RefundPaymentState::finishing() const { return m_plan && m_plan->fromDisk; }

QList<FinishingLine> RefundPaymentState::finishingLines() const {
  QList<FinishingLine> out;
  if (!finishing()) return out;
  for (const KeptRefund::Line &l : m_plan->shownLines) out.append({l.name.isEmpty() ? l.itemCode : l.name, l.qty, l.cents});
  return out;
}

sale::Cents RefundPaymentState::finishingTotalCents() const {
  if (!finishing()) return 0;
  sale::Cents rows = 0;
  for (const RefundRequestPayment &p : m_plan->paymentRows) rows += p.cents;
  return m_plan->total > 0 ? m_plan->total : rows;
}

bool RefundPaymentState::cardApproved() const { return m_created && m_created->approved.has_value(); }

qint64 RefundPaymentState::terminalMsLeft() const { return m_terminalWaiting ? PaymentTerminalExchange::remainingMs() : -1; }

void RefundPaymentState::cancelOnTerminal() {
  if (!m_terminalWaiting) return;
  qCInfo(lcRefundPayment) << "the cashier cancels the card refund on the terminal";
  PaymentTerminalExchange::cancel();
}

// Writes the refund's progress to disk. False (logged) when it could not be written.
bool RefundPaymentState::noteProgress(const char *what, const std::function<void(KeptRefund &)> &change) {
  if (RefundReferenceStore::update(invoiceName, clientReference, change)) return true;
  qCWarning(lcRefundPayment) << "the refund's progress could not be kept on disk:" << what;
  return false;
}

// Moves the card refund's journal row and the kept refund with an answer, in one transaction. False (logged) when
// it could not be written.
bool RefundPaymentState::noteCardAnswer(const char *what, KeptRefund::Card card, const QString &journalState,
                                        const QString &outcome, const QString &approval, const QString &cardSuffix) {
  if (RefundReferenceStore::cardRequestAnswered(invoiceName, clientReference, card, journalState, outcome,
                                                approval, cardSuffix))
    return true;
  qCWarning(lcRefundPayment) << "the card refund's answer could not be kept on disk:" << what;
  return false;
}

RefundPaymentState::~RefundPaymentState() {
  // The card reply of this refund is no other transaction's.
  if (m_setLastReply && m_payments) m_payments->paymentTerminal.reset();
}

void RefundPaymentState::toast(const QString &message, const QString &title, const QString &kind) {
  CommonMethod::showToastUsingDefaultSystem(m_context, message, title, kind);
}

void RefundPaymentState::refuse(const QString &message, const QString &title) {
  toast(message, title);
  m_refusalShown = message;
  Q_EMIT changed();
}

void RefundPaymentState::clearRefusal() {
  if (m_refusalShown.isEmpty()) return;
  m_refusalShown.clear();
  Q_EMIT changed();
}

sale::Cents RefundPaymentState::totalCents() const {
  return m_refund ? sale::toCents(m_refund->refundTotal.value()) : 0;
}

bool RefundPaymentState::refundCreated() const { return m_created != nullptr; }

bool RefundPaymentState::rowsLocked() const { return m_plan != nullptr; }

// ---------------------------------------------------------------- modes and payments

QCoro::Task<void> RefundPaymentState::initModeOfPayments() {
  QPointer<RefundPaymentState> self(this);
  QList<InvoicePayment> read;
  try {
    // Tasks are made in statements of their own: GCC 12 destroys by-value arguments made inside a co_await
    // expression twice.
    QCoro::Task<Reply<QList<PaymentMode>>> modesLoad = PaymentModeRepository::modes();
    const Reply<QList<PaymentMode>> modesRead = co_await std::move(modesLoad);
    if (!self) co_return;
    const QList<PaymentMode> modes = modesRead ? *modesRead : QList<PaymentMode>();
    QCoro::Task<Reply<QList<InvoicePayment>>> paymentsLoad = InvoiceRepository::payments(m_context, invoiceName);
    const Reply<QList<InvoicePayment>> payments = co_await std::move(paymentsLoad);
    if (!self) co_return;
    if (payments) read = *payments;
    if (payments)
      for (const InvoicePayment &payment : *payments) {
        invoiceModeIds.append(payment.modeId);
        const PaymentMode *matched = nullptr;
        for (const PaymentMode &m : modes)
          if (m.id == payment.modeId && m.isIntegrated()) {
            matched = &m;
            break;
          }
        if (matched) {
          qCInfo(lcRefundPayment).noquote() << "Matched Mode Found: " + matched->type;
          paymentTransactionResult = payment.transactionResult;
        } else {
          qCInfo(lcRefundPayment) << "No matching mode found!";
        }
        Q_EMIT changed();
      }
  } catch (const std::exception &e) {
    qCWarning(lcRefundPayment).noquote() << "Error in fetching invoice payments: " + QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  if (m_payments && m_payments->paymentModes.value().isEmpty()) {
    QCoro::Task<QList<PaymentMode>> saleModes = m_payments->getModeOfPayments();
    co_await std::move(saleModes);
    if (!self) co_return;
  }
  for (SelectedPaymentMethod &row : selectedMethods)
    if (row.name.isEmpty()) row.name = modeName(row.modeOfPaymentId);
  readModeMoney(read);
  Q_EMIT changed();
}

void RefundPaymentState::readModeMoney(const QList<InvoicePayment> &payments) {
  m_modeMoney.clear();
  // Each mode once, in the order the invoice names them: what its payments took, what was refunded to them.
  for (const InvoicePayment &p : payments) {
    auto it = std::find_if(m_modeMoney.begin(), m_modeMoney.end(),
                           [&p](const sale::RefundModeMoney &m) { return m.modeId == p.modeId; });
    if (it == m_modeMoney.end()) {
      const QString name = shown_text::neutralised(modeName(p.modeId));
      m_modeMoney.append({p.modeId, name.isEmpty() ? p.modeId : name, sale::Cents(0), 0, false});
      it = std::prev(m_modeMoney.end());
    }
    // An amount that is not known (missing, or no amount) leaves what the mode paid unknown.
    if (it->paid && p.amount && p.refunded) {
      *it->paid += *p.amount;
      it->refundedBefore += *p.refunded;
    } else {
      it->paid.reset();
    }
  }
  for (const sale::RefundModeMoney &m : std::as_const(m_modeMoney))
    qCInfo(lcRefundPayment).noquote() << "mode" << shown_text::logged(m.modeId) << "paid"
                                      << (m.paid ? money::centsText(*m.paid) : QStringLiteral("(not known)"))
                                      << "refunded before" << money::centsText(m.refundedBefore);
  if (!cardResultMissing()) return;
  // The card cannot be refunded on the terminal: its money goes back in cash, so the cash mode takes back what
  // cash and the cards paid, less what went back to them.
  const QString cash = cashModeId();
  if (cash.isEmpty()) return;
  sale::RefundModeMoney pooled{cash, shown_text::neutralised(modeName(cash)), sale::Cents(0), 0, true};
  QStringList names{pooled.name};
  for (const sale::RefundModeMoney &m : std::as_const(m_modeMoney)) {
    if (m.modeId != cash && !isCardMode(m.modeId)) continue;
    if (m.modeId != cash) names << m.name;
    if (pooled.paid && m.paid) {
      *pooled.paid += *m.paid;
      pooled.refundedBefore += m.refundedBefore;
    } else {
      pooled.paid.reset();
    }
  }
  pooled.name = names.join(QStringLiteral(" and "));
  m_modeMoney.removeIf([&cash](const sale::RefundModeMoney &m) { return m.modeId == cash; });
  m_modeMoney.prepend(pooled);
}

QList<std::pair<QString, QString>> RefundPaymentState::dropdownModes() const {
  QList<std::pair<QString, QString>> out;
  if (!m_payments) return out;
  const QString cash = cardResultMissing() ? cashModeId() : QString();
  for (const PaymentMode &m : m_payments->paymentModes.value())
    if (invoiceModeIds.contains(m.id) || (!cash.isEmpty() && m.id == cash)) out.append({m.id, m.name});
  return out;
}

bool RefundPaymentState::cardResultMissing() const {
  if (!paymentTransactionResult.isEmpty() && !cardOnCashierWord()) return false;
  for (const QString &id : invoiceModeIds)
    if (isCardMode(id)) return true;
  return false;
}

bool RefundPaymentState::cardOnCashierWord() const {
  return checkout_records::resultOnCashierWord(paymentTransactionResult);
}

QString RefundPaymentState::cardRefundRefusal() const {
  if (cardOnCashierWord())
    return QStringLiteral("This card payment was recorded on the cashier's word (\"It went through\"): the terminal has no"
                          " transaction id or card number for it, so it cannot refund it against the sale. Refund it in"
                          " cash, or as a refund without a reference on the terminal itself.");
  return QStringLiteral("The terminal result of this card payment is not on file: refund it in cash.");
}

QString RefundPaymentState::notice() const {
  QStringList lines;
  if (finishing()) {
    lines << QStringLiteral("This refund is not finished") +
                 QStringLiteral(": \"Finish the refund\" sends the same refund again (the back office does not make it "
                                "twice), then pays back what is still missing.");
    return lines.join(QLatin1Char('\n'));
  }
  if (inDoubt)
    lines << QStringLiteral("A refund of this invoice may already have been made: the next refund checks with the back "
                            "office first and shows that refund if it was made.");
  if (cardOnCashierWord())
    lines << QStringLiteral("This invoice's card payment was recorded on the cashier's word: the terminal has no "
                            "transaction id or card number for it, so the card cannot be refunded on the terminal "
                            "against this sale: refund it in cash.");
  else if (cardResultMissing())
    lines << QStringLiteral("The terminal result of this invoice's card payment is not on file, so the card cannot be "
                            "refunded on the terminal: refund it in cash.");
  return lines.join(QLatin1Char('\n'));
}

QString RefundPaymentState::modeName(const QString &modeId) const {
  const std::optional<PaymentMode> m = m_payments ? m_payments->mode(modeId) : std::nullopt;
  return m ? m->name : QString();
}

bool RefundPaymentState::isCardMode(const QString &modeId) const {
  if (modeId.isEmpty()) return false;
  const std::optional<PaymentMode> m = m_payments ? m_payments->mode(modeId) : std::nullopt;
  return m && OrderController::isCardTypeName(m->name);
}

QString RefundPaymentState::cashModeId() const {
  if (!m_payments) return QString();
  // Any mode whose name holds "cash" pays a refund back in cash.
  for (const PaymentMode &m : m_payments->paymentModes.value())
    if (m.name.toLower().contains(QLatin1String("cash"))) return m.id;
  return QString();
}

// ---------------------------------------------------------------- rows

void RefundPaymentState::chooseMode(const QString &modeId) {
  clearRefusal();
  selectedModeId = modeId;
  Q_EMIT changed();
  if (modeId.isEmpty() || rowsLocked()) return;
  if (isCardMode(modeId) && cardResultMissing()) {
    toast(cardRefundRefusal(), QStringLiteral("Card Refund Not Possible"));
    return;
  }
  for (const SelectedPaymentMethod &row : selectedMethods)
    if (row.modeOfPaymentId == modeId) return;
  const std::optional<PaymentMode> m = m_payments ? m_payments->mode(modeId) : std::nullopt;
  if (!m) return;
  QList<sale::Cents> rowsSoFar;
  for (const SelectedPaymentMethod &row : selectedMethods) rowsSoFar.append(sale::centsOfText(row.amount).value_or(0));
  const sale::Cents start = sale::refundRowStart(m_modeMoney, modeId, totalCents(), rowsSoFar);
  const QString amount = start == 0 ? QStringLiteral("0") : sale::shortestDouble(money::fromCents(start));
  selectedMethods.append({modeId, m->name, amount});
  Q_EMIT changed();
}

void RefundPaymentState::removeRow(int index) {
  if (rowsLocked() || index < 0 || index >= selectedMethods.size()) return;
  clearRefusal();
  const QString id = selectedMethods[index].modeOfPaymentId;
  selectedMethods.removeIf([&id](const SelectedPaymentMethod &row) { return row.modeOfPaymentId == id; });
  Q_EMIT changed();
}

void RefundPaymentState::updateOtherAmounts(int index, const QString &text) {
  if (rowsLocked() || index < 0 || index >= selectedMethods.size()) return;
  clearRefusal();
  selectedMethods[index].amount = text;
  const sale::Cents total = totalCents();
  const std::optional<sale::TwoRowSplit> split = sale::splitTwoRows(text, total);
  if (!split) return;
  bool rewritten = false;
  if (split->editedCapped) {
    selectedMethods[index].amount = sale::shortestDouble(money::fromCents(total));
    rewritten = true;
  }
  if (selectedMethods.size() == 2) {
    selectedMethods[1 - index].amount = sale::shortestDouble(money::fromCents(split->other));
    rewritten = true;
  }
  if (rewritten) Q_EMIT rowsChanged();
}

// ---------------------------------------------------------------- submission

void RefundPaymentState::stopProcessing() {
  isProcessing = false;
  Q_EMIT changed();
}

QCoro::Task<void> RefundPaymentState::handleRefund() {
  if (isProcessing || m_finished || awaitingTerminalAnswer) co_return;
  QPointer<RefundPaymentState> self(this);
  clearRefusal(); // a new tap: what refused the last one is told again if it still holds
  if (!m_plan) {
    if (selectedMethods.isEmpty()) {
      refuse(QStringLiteral("Please select a payment method!"), QStringLiteral("Payment Method Missing"));
      co_return;
    }
    QStringList texts;
    for (const SelectedPaymentMethod &row : selectedMethods) texts << row.amount;
    // No row gives its mode more than the mode paid on the invoice less what was refunded to it before.
    for (const SelectedPaymentMethod &row : selectedMethods)
      if (const std::optional<QString> over =
              sale::refundRowOverLimit(m_modeMoney, row.modeOfPaymentId, sale::centsOfText(row.amount).value_or(0))) {
        qCInfo(lcRefundPayment).noquote() << "a refund row above what its mode can take back:" << shown_text::logged(row.modeOfPaymentId);
        refuse(*over, QStringLiteral("Invoice Refund Failed"));
        co_return;
      }
    if (sale::checkRefundRows(texts, totalCents()) != sale::RefundRowsCheck::Ok) {
      refuse(QStringLiteral("Payment amounts must add up to the refund total."), QStringLiteral("Invoice Refund Failed"));
      co_return;
    }
    auto plan = std::make_unique<Plan>();
    plan->cashModeId = cashModeId();
    for (const SelectedPaymentMethod &row : selectedMethods) {
      const sale::Cents cents = sale::centsOfText(row.amount).value_or(0);
      plan->paymentRows.append(RefundRequestPayment{row.modeOfPaymentId, cents});
      if (isCardMode(row.modeOfPaymentId)) {
        plan->terminalCents += cents;
        if (plan->cardModeId.isEmpty()) plan->cardModeId = row.modeOfPaymentId;
      } else if (!plan->cashModeId.isEmpty() && row.modeOfPaymentId == plan->cashModeId) {
        plan->cashCents += cents;
      }
    }
    if (!plan->cardModeId.isEmpty() && cardResultMissing()) {
      refuse(cardRefundRefusal(), QStringLiteral("Card Refund Not Possible"));
      co_return;
    }
    if (m_refund) {
      const QList<RefundItem> chosen = m_refund->selectedItems();
      const QList<double> back = m_refund->selectedLineRefunds();
      for (int i = 0; i < chosen.size(); ++i) {
        plan->refundItems.append(RefundRequestLine{chosen[i].itemCode, chosen[i].quantity(), chosen[i].row});
        plan->shownLines.append(KeptRefund::Line{chosen[i].itemCode, chosen[i].name, chosen[i].quantity(), money::toCents(back.value(i))});
      }
      const sale::RefundFigures &f = m_refund->figures();
      plan->subTotal = f.subTotal - f.discount;
      plan->discount = f.discount;
      plan->tax = f.taxTotal;
      plan->deposits = f.deposits;
      plan->total = f.total;
      QList<RefundResultRow> taxes;
      const QList<RefundController::TaxShare> shares = m_refund->taxShares();
      for (int k = 0; k < f.taxes.size(); ++k) taxes.append({shares.value(k).name, f.taxes[k]});
      plan->rows = refundResultRows(f.subTotal, f.discount, taxes, f.deposits, f.reward);
    }
    m_plan = std::move(plan);
  }
  isProcessing = true;
  Q_EMIT changed();
  try {
    if (!m_created) {
      // The request is on disk before the refund goes out: whatever happens to the reply or to this terminal,
      // the refund of this invoice is finished with this request and its reference.
      KeptRefund kept;
      kept.invoiceName = invoiceName;
      kept.clientReference = clientReference;
      kept.lines = m_plan->refundItems;
      kept.payments = m_plan->paymentRows;
      kept.shownLines = m_plan->shownLines;
      kept.subTotal = m_plan->subTotal;
      kept.discount = m_plan->discount;
      kept.tax = m_plan->tax;
      kept.deposits = m_plan->deposits;
      kept.total = m_plan->total;
      kept.terminalCents = m_plan->terminalCents;
      kept.cashCents = m_plan->cashCents;
      kept.cardModeId = m_plan->cardModeId;
      kept.cashModeId = m_plan->cashModeId;
      // The sale's terminal result is not kept (it may name the card): a finishing visit reads it from the
      // invoice's payments again.
      const int fullBefore = disk_space::fullCount(); // a full disk is named as the cause
      if (!RefundReferenceStore::keep(kept)) {
        if (!m_plan->fromDisk) m_plan.reset();
        refuse(namingAFullDisk(QStringLiteral("The refund could not be noted on this terminal, so it was not sent."),
                               QStringLiteral("The refund could not be noted on this terminal, so it was not sent"),
                               fullBefore),
               QStringLiteral("Invoice Refund Failed"));
        stopProcessing();
        co_return;
      }
      QCoro::Task<SendOutcome> sending = sendRefund();
      SendOutcome outcome = co_await std::move(sending);
      if (!self) co_return;
      if (outcome == SendOutcome::Unclear) {
        // Asked once more at once: the same reference brings back the refund if it was made.
        toast(kRefundInDoubt, QStringLiteral("Invoice Refund"));
        QCoro::Task<SendOutcome> again = sendRefund();
        outcome = co_await std::move(again);
        if (!self) co_return;
      }
      if (outcome == SendOutcome::Unclear) {
        refuse(QStringLiteral("The refund may have been made; the back office has not answered yet. Tap Refund Invoice "
                              "to check again."),
               QStringLiteral("Invoice Refund"));
        stopProcessing();
        co_return;
      }
      if (outcome == SendOutcome::Refused) {
        // The back office's reason follows, when it gave one.
        refuse(QStringLiteral("Invoice could not be refunded!") +
                   (m_refusal.isEmpty() ? QString() : QStringLiteral(" ") + m_refusal),
               QStringLiteral("Invoice Refund Failed"));
        stopProcessing();
        co_return;
      }
    }
    co_await runRemainingSteps();
  } catch (const std::exception &e) {
    qCWarning(lcRefundPayment).noquote() << "Invoice refund failed: " + QString::fromUtf8(e.what());
    if (!self) co_return;
    refuse(QStringLiteral("Invoice refund failed!"), QStringLiteral("Some error occurred"));
    stopProcessing();
  }
}

// One refund request with the step's reference. Made: the back office holds the refund (its first reply, or
// the 409 naming the reference) and it was taken. Refused: a clear answer that made nothing; the rows may be
// changed. Unclear: no answer, an answer that cannot be read, or a passing failure; the request stays kept.
QCoro::Task<RefundPaymentState::SendOutcome> RefundPaymentState::sendRefund() {
  QPointer<RefundPaymentState> self(this);
  std::optional<Reply<RefundMade>> sent;
  try {
    QCoro::Task<Reply<RefundMade>> sending =
        InvoiceRepository::refund(m_context, invoiceName, m_plan->refundItems, m_plan->paymentRows, clientReference);
    sent = co_await std::move(sending);
  } catch (const std::exception &e) {
    qCWarning(lcRefundPayment).noquote() << "refund request without an answer: " + QString::fromUtf8(e.what());
    co_return SendOutcome::Unclear;
  }
  if (!self) co_return SendOutcome::Unclear;
  Reply<RefundMade> made = std::move(*sent);
  if (made) {
    takeRefund(std::move(made).take());
    // Kept until the card and the cash are done too.
    const Plan &plan = *m_plan;
    const QString refundId = m_created->made.refundInvoiceId;
    noteProgress("refund made", [&plan, &refundId](KeptRefund &r) {
      r.made = true;
      r.refundInvoiceId = refundId;
      r.terminalCents = plan.terminalCents;
      r.cashCents = plan.cashCents;
      r.cardModeId = plan.cardModeId;
    });
    co_return SendOutcome::Made;
  }
  if (made.failure().kind == BackOfficeFailure::Kind::Unreadable) {
    qCWarning(lcRefundPayment) << "the refund reply cannot be read";
    co_return SendOutcome::Unclear;
  }
  const int code = made.failure().status.value_or(0);
  if (code >= 400 && code < 500 && code != 408 && code != 429 && code != 409) {
    qCWarning(lcRefundPayment) << "refund refused by the back office, status" << code;
    // Shown as one line of its own characters (no direction controls), cut where a toast ends.
    m_refusal = shown_text::neutralised(made.failure().message).simplified().left(240);
    RefundReferenceStore::settle(invoiceName, clientReference);
    m_plan.reset();
    co_return SendOutcome::Refused;
  }
  qCWarning(lcRefundPayment) << "refund request without a clear answer, status" << code;
  co_return SendOutcome::Unclear;
}

// Takes the refund the back office made; the payment results it names say what is paid back where (a refund
// made by an earlier visit from a reference kept alone may have other rows than this one).
void RefundPaymentState::takeRefund(RefundMade made) {
  if (made.payments && !m_plan->fromDisk) {
    sale::Cents terminal = 0, cash = 0;
    QString cardMode;
    for (const RefundPaymentResult &p : *made.payments) {
      const sale::Cents c = sale::toCents(p.amount);
      if (isCardMode(p.modeId)) {
        terminal += c;
        if (cardMode.isEmpty()) cardMode = p.modeId;
      } else if (!m_plan->cashModeId.isEmpty() && p.modeId == m_plan->cashModeId) {
        cash += c;
      }
    }
    m_plan->terminalCents = terminal;
    m_plan->cashCents = cash;
    if (!cardMode.isEmpty()) m_plan->cardModeId = cardMode;
  }
  // By id and name only: the refund invoice may carry card details.
  qCInfo(lcRefundPayment).noquote() << "invoice data is===============?\?>> id " + shown_text::logged(made.refundInvoiceId) +
                                           " name " + shown_text::logged(made.name.value_or(QString()));
  m_created = std::make_unique<Created>();
  m_created->made = std::move(made);
  // What an earlier run of this refund already did.
  m_created->approved = m_plan->approval;
  m_created->cardRecorded = m_plan->card == KeptRefund::Card::Recorded;
  m_created->cashRecorded = m_plan->cashRecorded;
  Q_EMIT changed();
}

// Terminal first (its approval, then its record), then the cash record, then the result page.
QCoro::Task<void> RefundPaymentState::runRemainingSteps() {
  QPointer<RefundPaymentState> self(this);
  if (m_plan->terminalCents > 0 && !m_created->cardRecorded) {
    if (!m_created->approved) {
      if (m_plan->card == KeptRefund::Card::Sent || m_plan->card == KeptRefund::Card::Unclear) {
        // An earlier card request of this refund has no known outcome: nothing more goes to the terminal until
        // the cashier has looked at it.
        qCInfo(lcRefundPayment) << "the outcome of an earlier card refund request is not known: the cashier is asked";
        if (m_plan->card == KeptRefund::Card::Sent) {
          noteCardAnswer("card refund unclear", KeptRefund::Card::Unclear, CardRequest::kUnclear,
                         QStringLiteral("no answer before the refund was left"));
          m_plan->card = KeptRefund::Card::Unclear;
        }
        awaitingTerminalAnswer = true;
        Q_EMIT changed();
        co_return;
      }
      // The journal's row is written before the request goes out; a failed write sends nothing.
      const int fullBefore = disk_space::fullCount();
      if (!RefundReferenceStore::cardRequestSent(invoiceName, clientReference, m_plan->cardModeId,
                                                 modeName(m_plan->cardModeId), m_plan->terminalCents)) {
        qCWarning(lcRefundPayment) << "the card refund's request could not be written: nothing is sent";
        refuse(cardRefundNotStarted(fullBefore), QStringLiteral("Storage Error"));
        stopProcessing();
        co_return;
      }
      m_plan->card = KeptRefund::Card::Sent;
      try {
        m_terminalWaiting = true;
        CardFlowRepository::startCardRefund(money::fromCents(m_plan->terminalCents), paymentTransactionResult,
                                            [self](const TerminalOutcome &outcome) {
                                              if (self) self->onTerminalOutcome(outcome);
                                            });
        Q_EMIT changed();
        // The outcome comes later; isProcessing stays set until then.
        co_return;
      } catch (const std::exception &e) {
        m_terminalWaiting = false;
        qCWarning(lcRefundPayment).noquote() << "Error in payment gateway: " + QString::fromUtf8(e.what());
      }
      // Nothing went out.
      noteCardAnswer("card refund not started", KeptRefund::Card::None, CardRequest::kSettled, QStringLiteral("not sent"));
      m_plan->card = KeptRefund::Card::None;
      QCoro::Task<bool> logs = CardFlowRepository::reportFailure(m_context);
      co_await std::move(logs);
      if (!self) co_return;
      refuse(QStringLiteral("Error in payment gateway!"), QStringLiteral("Transaction Failed!"));
      stopProcessing();
      co_return;
    }
    co_await recordCard();
    if (!self || !m_created->cardRecorded) co_return;
  }
  if (m_plan->cashCents > 0 && !m_created->cashRecorded) {
    QCoro::Task<bool> cash = recordCash();
    const bool recorded = co_await std::move(cash);
    if (!recorded) co_return;
    if (!self) co_return;
    toast(QStringLiteral("Cash refund was processed successfully!"), QStringLiteral("Cash Refund Processed"),
          QStringLiteral("success"));
  }
  co_await succeed();
}

void RefundPaymentState::onTerminalOutcome(const TerminalOutcome &outcome, bool onTerminalWord) {
  m_terminalWaiting = false;
  if (outcome.approved() && outcome.reply) {
    // On disk first (the card cut to its last four digits): a restart records it without a new request.
    const QString stored = QString::fromUtf8(json::dump(outcome.reply->redacted().toJson()));
    noteCardAnswer("card refund approved", KeptRefund::Card::Approved, CardRequest::kApproved,
                   onTerminalWord ? QStringLiteral("approved on the terminal's word") : QString(), stored,
                   outcome.reply->cardSuffix());
    m_plan->card = KeptRefund::Card::Approved;
    toast(QStringLiteral("Transaction success!"), QStringLiteral("Transaction Success!"), QStringLiteral("success"));
    m_created->approved = outcome.reply;
    if (m_payments) {
      m_payments->paymentTerminal = outcome.reply;
      m_setLastReply = true;
    }
    qCInfo(lcRefundPayment).noquote() << "card refund approved, card ending " + outcome.reply->cardSuffix();
    QPointer<RefundPaymentState> self(this);
    Q_EMIT changed();
    if (!self) return;
    startTask([](QPointer<RefundPaymentState> s) -> QCoro::Task<void> {
      if (!s) co_return;
      try {
        co_await s->runRemainingSteps();
      } catch (const std::exception &e) {
        qCWarning(lcRefundPayment).noquote() << "Invoice refund failed: " + QString::fromUtf8(e.what());
        if (!s) co_return;
        s->refuse(QStringLiteral("Invoice refund failed!"), QStringLiteral("Some error occurred"));
        s->stopProcessing();
      }
    }(self), "refund after the terminal");
    return;
  }
  if (m_payments && outcome.reply) {
    m_payments->paymentTerminal = outcome.reply;
    m_setLastReply = true;
  }
  qCWarning(lcRefundPayment).noquote() << "card refund not approved: " + outcome.reason;
  if (outcome.unclear()) {
    // The card may have been refunded: the step stays busy until the cashier has looked at the terminal.
    noteCardAnswer("card refund unclear", KeptRefund::Card::Unclear, CardRequest::kUnclear, outcome.reason);
    m_plan->card = KeptRefund::Card::Unclear;
    awaitingTerminalAnswer = true;
    toast(QStringLiteral("No clear answer from the payment terminal: check it before trying again."),
          QStringLiteral("Transaction Failed!"));
    Q_EMIT changed();
    return;
  }
  // A clear decline, or nothing went out: the card may be asked again.
  noteCardAnswer("card refund declined", KeptRefund::Card::None,
                 outcome.requestSent ? CardRequest::kDeclined : CardRequest::kSettled,
                 outcome.requestSent ? (outcome.reason.isEmpty() ? QStringLiteral("declined") : outcome.reason)
                                     : QStringLiteral("not sent"));
  m_plan->card = KeptRefund::Card::None;
  refuse(QStringLiteral("Payment Declined!"), QStringLiteral("Transaction Failed!"));
  stopProcessing();
}

void RefundPaymentState::answerTerminalQuestion(bool wentThrough) {
  if (!awaitingTerminalAnswer) return;
  awaitingTerminalAnswer = false;
  qCInfo(lcRefundPayment) << "the cashier says the card refund" << (wentThrough ? "went through" : "did not go through");
  if (!wentThrough || !m_plan || !m_created) {
    if (m_plan && !wentThrough) {
      noteCardAnswer("card refund did not go through", KeptRefund::Card::None, CardRequest::kDeclined,
                     QStringLiteral("did not go through"));
      m_plan->card = KeptRefund::Card::None;
    }
    stopProcessing();
    return;
  }
  onTerminalOutcome([this] {
    TerminalOutcome o;
    o.kind = TerminalOutcome::Kind::Approved;
    o.requestSent = true;
    o.reply = PaymentTerminal::approvedOnTerminalWord(QStringLiteral("Refund"), money::fromCents(m_plan->terminalCents));
    return o;
  }(), true);
}

QCoro::Task<void> RefundPaymentState::recordCard() {
  QPointer<RefundPaymentState> self(this);
  if (m_plan->cardRecordSent) {
    // Sent before without a clear answer: the return invoice's payments say whether the back office holds it.
    QCoro::Task<std::optional<bool>> looking = InvoiceRepository::holdsCardRecord(
        m_context, m_created->made.refundInvoiceId, m_plan->cardModeId,
        QString::fromUtf8(json::dump(m_created->approved->toJson())));
    const std::optional<bool> held = co_await std::move(looking);
    if (!self) co_return;
    if (!held) {
      refuse(QStringLiteral("Invoice refund failed!"), QStringLiteral("Some error occurred"));
      stopProcessing();
      co_return;
    }
    if (*held) {
      qCInfo(lcRefundPayment) << "the card refund is already recorded on the return invoice: not sent again";
      m_created->cardRecorded = true;
      noteCardAnswer("card refund recorded", KeptRefund::Card::Recorded, CardRequest::kSettled, QStringLiteral("refunded"));
      m_plan->card = KeptRefund::Card::Recorded;
      co_return;
    }
  }
  // Marked before it goes: a record whose answer is lost is looked for, not sent again.
  const int fullBefore = disk_space::fullCount();
  if (!noteProgress("card record sent", [](KeptRefund &r) { r.cardRecordSent = true; })) {
    refuse(progressNotKept(fullBefore), QStringLiteral("Some error occurred"));
    stopProcessing();
    co_return;
  }
  m_plan->cardRecordSent = true;
  std::optional<Reply<Accepted>> recorded;
  try {
    QCoro::Task<Reply<Accepted>> recording =
        InvoiceRepository::recordCardRefund(m_context, getDeviceId(), m_created->made.refundInvoiceId, m_plan->cardModeId,
                                            *m_created->approved, Clock::instance()->msSinceEpoch());
    recorded = co_await std::move(recording);
  } catch (const std::exception &e) {
    // The repository showed its toast; the step stays and a new tap records the card again.
    qCWarning(lcRefundPayment).noquote() << "card refund not recorded: " + QString::fromUtf8(e.what());
    if (self) stopProcessing();
    co_return;
  }
  if (!self) co_return;
  if (!*recorded) {
    qCWarning(lcRefundPayment) << "card refund not recorded: the back office refused it";
    refuse(QStringLiteral("Invoice refund failed!"), QStringLiteral("Some error occurred"));
    stopProcessing();
    co_return;
  }
  m_created->cardRecorded = true;
  noteCardAnswer("card refund recorded", KeptRefund::Card::Recorded, CardRequest::kSettled, QStringLiteral("refunded"));
  m_plan->card = KeptRefund::Card::Recorded;
}

QCoro::Task<bool> RefundPaymentState::recordCash() {
  QPointer<RefundPaymentState> self(this);
  if (m_plan->cashRecord.isNull()) {
    // Kept before it goes and sent again unchanged, its time included: a repeat of it is the same record.
    const KeptValue record = refund_documents::keptCashRecord(m_plan->cashCents, refundLocalTimestamp());
    const int fullBefore = disk_space::fullCount();
    if (!noteProgress("cash record kept", [&record](KeptRefund &r) { r.cashRecord = record; })) {
      refuse(progressNotKept(fullBefore), QStringLiteral("Some error occurred"));
      stopProcessing();
      co_return false;
    }
    m_plan->cashRecord = record;
  }
  try {
    QCoro::Task<void> recording = InvoiceRepository::recordCashRefund(m_context, getDeviceId(), m_created->made.refundInvoiceId,
                                                                      m_plan->cashModeId, m_plan->cashRecord);
    co_await std::move(recording);
  } catch (const std::exception &e) {
    qCWarning(lcRefundPayment).noquote() << "cash refund not recorded: " + QString::fromUtf8(e.what());
    if (!self) co_return false;
    refuse(QStringLiteral("Invoice refund failed!"), QStringLiteral("Some error occurred"));
    stopProcessing();
    co_return false;
  }
  if (!self) co_return false;
  m_created->cashRecorded = true;
  noteProgress("cash refund recorded", [](KeptRefund &r) { r.cashRecorded = true; });
  m_plan->cashRecorded = true;
  co_return true;
}

// The refund as the result page shows and prints it: the back office's return invoice (fetched when its
// reply held only the summary), else one made here from what was refunded.
QCoro::Task<void> RefundPaymentState::succeed() {
  QPointer<RefundPaymentState> self(this);
  m_finished = true;
  // The back office, the card and the cash record agree: nothing of this refund is left to finish.
  RefundReferenceStore::settle(invoiceName, clientReference);
  Q_EMIT changed();
  const QString returnName = m_created->made.name.value_or(m_created->made.refundInvoiceId);
  std::optional<KeptValue> fetched;
  if (!refund_documents::hasLines(m_created->made.invoice)) {
    try {
      QCoro::Task<std::optional<KeptValue>> loading = InvoiceRepository::invoiceDocument(returnName);
      fetched = co_await std::move(loading);
    } catch (const std::exception &e) {
      qCWarning(lcRefundPayment).noquote() << "the refund invoice could not be loaded: " + QString::fromUtf8(e.what());
    }
    if (!self) co_return;
  }
  // A return invoice made from this step's figures, for a back office that returned none.
  LocalReturnInvoice local;
  local.name = returnName;
  local.id = m_created->made.refundInvoiceId;
  local.returnAgainst = invoiceName;
  if (m_plan->fromDisk) {
    for (const KeptRefund::Line &l : m_plan->shownLines) local.lines.append({l.itemCode, l.name, l.qty, money::fromCents(l.cents)});
    local.figures = LocalReturnInvoice::Figures{paidBack(m_plan->subTotal), paidBack(m_plan->discount),
                                                paidBack(m_plan->tax), paidBack(m_plan->deposits),
                                                paidBack(m_plan->total)};
  } else if (m_refund) {
    const QList<RefundItem> chosen = m_refund->selectedItems();
    const QList<double> back = m_refund->selectedLineRefunds();
    for (int i = 0; i < chosen.size(); ++i) local.lines.append({chosen[i].itemCode, chosen[i].name, chosen[i].quantity(), back.value(i)});
    const sale::RefundFigures &f = m_refund->figures();
    local.figures = LocalReturnInvoice::Figures{paidBack(f.subTotal - f.discount), paidBack(f.discount),
                                                paidBack(f.taxTotal), paidBack(f.deposits),
                                                paidBack(f.total)};
  }
  for (const RefundRequestPayment &row : m_plan->paymentRows)
    local.payments.append({row.modeOfPaymentId, modeName(row.modeOfPaymentId), money::fromCents(row.cents)});
  const SaleResultInvoice shown = refund_documents::resultInvoice(m_created->made, fetched, local);
  // A cash refund opens the drawer, as a cash sale does.
  if (m_plan->cashCents > 0)
    if (auto *cash = Get::tryFind<CashController>()) startTask(cash->openDrawerAndPrint(), "drawer kick after a refund");
  isProcessing = false;
  Q_EMIT changed();
  SaleResultArgs args;
  args.isSuccess = true;
  args.invoice = shown;
  args.isRefund = true;
  args.refundedInvoice = invoiceName;
  args.refundRows = m_plan->rows;
  // The money that moved is what the rows paid back; the return invoice may book another amount, shown beside it.
  sale::Cents paidBack = 0;
  for (const RefundRequestPayment &row : m_plan->paymentRows) paidBack += row.cents;
  args.paidBackCents = paidBack;
  if (const std::optional<sale::Cents> booked = refund_documents::bookedBack(shown); booked && *booked != paidBack)
    args.bookedCents = booked;
  // The slip of a card refund carries this refund's own approval; the sale controller's last reply is cleared.
  args.paymentResponse = m_created->approved;
  if (m_setLastReply && m_payments) m_payments->paymentTerminal.reset();
  m_setLastReply = false;
  QTimer::singleShot(1000, this, [args] {
    if (Navigator *n = Navigator::instance()) n->push(QStringLiteral("/sale_result"), QVariant::fromValue(args));
  });
}
