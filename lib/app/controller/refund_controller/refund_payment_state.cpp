#include "app/controller/refund_controller/refund_payment_state.h"

#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/order_controller/order_controller.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "app/controller/refund_controller/refund_words.h"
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

// The rows as they were sent: what goes back to each card charge and what is recorded as cash.
struct RefundPaymentState::Plan {
  // What goes back to one card charge, on its own transaction.
  struct Card {
    QString modeId;
    QString charge; // the charge's key (empty: a refund kept by an earlier version; see storedResultFor)
    sale::Cents cents = 0;
    KeptRefund::Card card = KeptRefund::Card::None;
    std::optional<PaymentTerminal> approval;
    bool recordSent = false; // its record may be on the return invoice already
    bool recorded = false;
    bool declined = false; // its last request in this visit was declined or did not go out
    bool noCharge = false; // the card payment it goes back on is not among the invoice's payments
    // Handed back another way (the cashier's choice): the mode, its record as kept, whether the back office
    // holds it.
    QString otherModeId;
    KeptValue otherRecord;
    bool otherRecorded = false;
    // Neither went back to its card nor another way yet.
    bool owed() const { return cents > 0 && !recorded && !otherRecorded; }
  };
  QList<RefundRequestPayment> paymentRows;
  QList<RefundRequestLine> refundItems;
  QList<Card> cards;
  sale::Cents cashCents = 0;
  QString cashModeId;
  // Kept on disk before an earlier visit or run sent it: the request is that one, its progress too.
  bool fromDisk = false;
  QList<KeptRefund::Line> shownLines;
  sale::Cents subTotal = 0, discount = 0, tax = 0, deposits = 0, total = 0;
  // The figures in rows for the result page (each tax row by name when this visit worked them out).
  QList<RefundResultRow> rows;
  bool cashRecorded = false;
  KeptValue cashRecord; // the cash record as first sent (null until then)

  sale::Cents terminalCents() const {
    sale::Cents sum = 0;
    for (const Card &c : cards) sum += c.cents;
    return sum;
  }
  QString firstCardMode() const { return cards.isEmpty() ? QString() : cards.first().modeId; }
  // The card refunds as the kept refund holds them (before any goes out).
  QList<KeptRefund::CardRefund> kept() const {
    QList<KeptRefund::CardRefund> out;
    for (const Card &c : cards) {
      KeptRefund::CardRefund k;
      k.modeId = c.modeId;
      k.charge = c.charge;
      k.cents = c.cents;
      out.append(k);
    }
    return out;
  }
};

struct RefundPaymentState::Created {
  RefundMade made; // as the back office returned it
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
  plan->cashCents = kept->cashCents;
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
  plan->cashRecorded = kept->cashRecorded;
  plan->cashRecord = kept->cashRecord;
  for (const KeptRefund::CardRefund &c : kept->cardRefunds) {
    Plan::Card card;
    card.modeId = c.modeId;
    card.charge = c.charge;
    card.cents = c.cents;
    card.card = c.card;
    card.recordSent = c.recordSent;
    card.recorded = c.card == KeptRefund::Card::Recorded;
    card.otherModeId = c.otherModeId;
    card.otherRecord = c.otherRecord;
    card.otherRecorded = c.otherRecorded;
    if (c.card == KeptRefund::Card::Approved && !c.approval.isEmpty()) {
      try {
        const std::optional<Json> stored = json::parse(c.approval.toStdString());
        if (stored) card.approval = PaymentTerminal::fromStored(*stored);
      } catch (const std::exception &e) {
        qCWarning(lcRefundPayment).noquote() << "the kept card approval cannot be read: " + QString::fromUtf8(e.what());
      }
      // An approval that cannot be read is no approval: the cashier says what the terminal shows.
      if (!card.approval) card.card = KeptRefund::Card::Unclear;
    }
    plan->cards.append(card);
  }
  for (const RefundRequestPayment &row : kept->payments)
    selectedMethods.append({row.modeOfPaymentId, modeName(row.modeOfPaymentId), sale::shortestDouble(money::fromCents(row.cents))});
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

bool RefundPaymentState::cardApproved() const {
  if (!m_created || !m_plan) return false;
  return std::any_of(m_plan->cards.cbegin(), m_plan->cards.cend(), [](const Plan::Card &c) { return c.approval.has_value(); });
}

QList<RefundPaymentState::CardRefundShown> RefundPaymentState::cardRefunds() const {
  QList<CardRefundShown> out;
  if (!m_plan) return out;
  for (const Plan::Card &c : m_plan->cards)
    if (c.cents > 0) out.append({modeName(c.modeId), c.cents, c.recorded || c.approval.has_value() || c.otherRecorded});
  return out;
}

QString RefundPaymentState::terminalQuestionText() const {
  if (!m_plan || m_cardAt < 0 || m_cardAt >= m_plan->cards.size() || cardRefunds().size() < 2) return terminalQuestion();
  const Plan::Card &c = m_plan->cards[m_cardAt];
  return QStringLiteral("Check the payment terminal. Did the refund of ") + shown_text::brief(modeName(c.modeId)) +
         QStringLiteral(" $") + money::centsText(c.cents) + QStringLiteral(" go through?");
}

QString RefundPaymentState::declinedText() const {
  if (!m_plan) return QStringLiteral("Payment Declined!");
  QStringList went, owed;
  for (const Plan::Card &c : m_plan->cards) {
    if (c.cents <= 0) continue;
    const QString share = shown_text::brief(modeName(c.modeId)) + QStringLiteral(" $") + money::centsText(c.cents);
    if (c.otherRecorded) went << share + QStringLiteral(" went back in ") + shown_text::brief(modeName(c.otherModeId));
    else if (c.recorded || c.approval) went << share + QStringLiteral(" went back to its card");
    else owed << share;
  }
  // "Payment Declined!" when a card said no; a share whose charge is not on file was not asked.
  const bool declined = std::any_of(m_plan->cards.cbegin(), m_plan->cards.cend(), [](const Plan::Card &c) { return c.declined; });
  QString text = declined ? QStringLiteral("Payment Declined!") : QStringLiteral("The refund is not finished.");
  if (!went.isEmpty()) text += QLatin1Char(' ') + went.join(QStringLiteral(", ")) + QLatin1Char('.');
  if (m_plan->cashCents > 0 && m_created && m_created->cashRecorded)
    text += QStringLiteral(" The cash $") + money::centsText(m_plan->cashCents) + QStringLiteral(" was handed back.");
  if (owed.isEmpty()) return text;
  text += QLatin1Char(' ') + owed.join(QStringLiteral(", ")) +
          (owed.size() == 1 ? QStringLiteral(" did not go back: the back office has booked it on the return, so it is "
                                             "still owed to the customer.")
                            : QStringLiteral(" did not go back: the back office has booked them on the return, so they "
                                             "are still owed to the customer."));
  text += QStringLiteral(" Choose how it goes back (its card again, or cash) and tap \"Finish the refund\".");
  return text;
}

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
bool RefundPaymentState::noteCardAnswer(const char *what, int index, KeptRefund::Card card, const QString &journalState,
                                        const QString &outcome, const QString &approval, const QString &cardSuffix) {
  if (RefundReferenceStore::cardRequestAnswered(invoiceName, clientReference, index, card, journalState, outcome,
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
  QList<bool> integrated; // beside `read`: the payment's mode is served by the card terminal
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
        read.append(payment);
        integrated.append(matched != nullptr);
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
  readModeMoney(read, integrated);
  Q_EMIT changed();
}

void RefundPaymentState::readModeMoney(const QList<InvoicePayment> &payments, const QList<bool> &integrated) {
  m_modeMoney.clear();
  m_charges.clear();
  m_onCashierWordModes.clear();
  // What this terminal's own refunds of the invoice paid back, per mode and per charge.
  const QList<RefundPaidBack> ledger = RefundReferenceStore::paidBack(invoiceName);
  const auto fromLedger = [&ledger](const QString &modeId, const std::optional<QString> &charge) {
    sale::Cents sum = 0;
    for (const RefundPaidBack &e : ledger)
      if (e.modeId == modeId && (!charge || e.charge == *charge)) sum += e.cents;
    return sum;
  };
  // The card charges: each card payment whose stored result the terminal can refund against, named by the
  // transaction it names (a second of the same name by its place).
  QHash<QString, int> seen;
  for (int i = 0; i < payments.size(); ++i) {
    const InvoicePayment &p = payments[i];
    if (!integrated.value(i) || !isCardMode(p.modeId) || p.transactionResult.isEmpty()) continue;
    if (checkout_records::resultOnCashierWord(p.transactionResult)) {
      if (!m_onCashierWordModes.contains(p.modeId)) m_onCashierWordModes << p.modeId;
      continue;
    }
    const StoredCharge stored = refund_documents::storedCharge(p.transactionResult);
    if (!stored.refundable) continue;
    const int n = ++seen[p.modeId + QLatin1Char(' ') + stored.key];
    const QString key = n == 1 ? stored.key : stored.key + QLatin1Char('#') + QString::number(n);
    // What it took: what the terminal said it charged, and the payment's amount where the back office gives it.
    std::optional<sale::Cents> took = stored.took;
    if (p.amount) took = took ? std::min(*took, *p.amount) : p.amount;
    m_charges.append({p.modeId, key, p.transactionResult, took, p.refunded.value_or(0)});
  }
  // The invoice's details (the refund page loaded them), whose payments name their mode by id or by name.
  QList<PostedPayment> posted;
  if (m_refund && m_refund->invoice().name == std::optional<QString>(invoiceName)) posted = m_refund->invoice().payments;
  const auto postedOf = [this, &posted](const QString &modeId) {
    QList<PostedPayment> out;
    const QString name = shown_text::neutralised(modeName(modeId)).trimmed();
    for (const PostedPayment &p : posted)
      if (p.modeId.isEmpty() ? !name.isEmpty() && shown_text::neutralised(p.modeName).trimmed().compare(name, Qt::CaseInsensitive) == 0
                             : p.modeId == modeId)
        out.append(p);
    return out;
  };
  // Each mode once, in the order the invoice names them: what its payments took, what was refunded to them.
  QStringList order;
  QHash<QString, std::optional<sale::Cents>> listPaid;
  QHash<QString, sale::Cents> listRefunded;
  for (const InvoicePayment &p : payments) {
    if (!order.contains(p.modeId)) {
      order << p.modeId;
      listPaid.insert(p.modeId, sale::Cents(0));
    }
    std::optional<sale::Cents> &paid = listPaid[p.modeId];
    paid = paid && p.amount ? std::optional<sale::Cents>(*paid + *p.amount) : std::nullopt;
    listRefunded[p.modeId] += p.refunded.value_or(0);
  }
  for (const QString &modeId : std::as_const(order)) {
    const QString name = shown_text::neutralised(modeName(modeId));
    sale::RefundModeMoney m{modeId, name.isEmpty() ? modeId : name, listPaid.value(modeId), 0, false};
    // Where the payments list does not say what the mode paid, the invoice's own payments may.
    const QList<PostedPayment> own = postedOf(modeId);
    sale::Cents postedRefunded = 0;
    std::optional<sale::Cents> postedPaid = own.isEmpty() ? std::nullopt : std::optional<sale::Cents>(0);
    for (const PostedPayment &p : own) {
      postedPaid = postedPaid && p.amount ? std::optional<sale::Cents>(*postedPaid + *p.amount) : std::nullopt;
      postedRefunded += p.refunded;
    }
    if (!m.paid) m.paid = postedPaid;
    m.refundedBefore = sale::wentBackBefore(std::max(listRefunded.value(modeId), postedRefunded), fromLedger(modeId, std::nullopt));
    for (const Charge &c : std::as_const(m_charges))
      if (c.modeId == modeId)
        m.charges.append({c.key, c.took, sale::wentBackBefore(c.refundedByBackOffice, fromLedger(modeId, c.key))});
    m_modeMoney.append(m);
  }
  for (const sale::RefundModeMoney &m : std::as_const(m_modeMoney)) {
    const std::optional<sale::Cents> left = sale::refundLeft(m);
    qCInfo(lcRefundPayment).noquote() << "mode" << shown_text::logged(m.modeId) << "paid"
                                      << (m.paid ? money::centsText(*m.paid) : QStringLiteral("(not known)"))
                                      << "refunded before" << money::centsText(m.refundedBefore) << "card charges"
                                      << m.charges.size() << "can take back"
                                      << (left ? money::centsText(*left) : QStringLiteral("(no limit known)"));
  }
  if (!cardResultMissing()) return;
  // A card mode the terminal cannot refund: its money goes back in cash, so the cash mode takes back what cash
  // and those cards paid, less what went back to them.
  const QString cash = cashModeId();
  if (cash.isEmpty()) return;
  sale::RefundModeMoney pooled{cash, shown_text::neutralised(modeName(cash)), sale::Cents(0), 0, true};
  QStringList names{pooled.name};
  for (const sale::RefundModeMoney &m : std::as_const(m_modeMoney)) {
    if (m.modeId != cash && !cardModeWithoutCharge(m.modeId)) continue;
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
  for (const QString &id : invoiceModeIds)
    if (cardModeWithoutCharge(id)) return true;
  return false;
}

bool RefundPaymentState::cardModeWithoutCharge(const QString &modeId) const {
  if (!isCardMode(modeId) || !invoiceModeIds.contains(modeId)) return false;
  return std::none_of(m_charges.cbegin(), m_charges.cend(), [&modeId](const Charge &c) { return c.modeId == modeId; });
}

bool RefundPaymentState::cardOnCashierWord() const {
  for (const QString &id : m_onCashierWordModes)
    if (cardModeWithoutCharge(id)) return true;
  return false;
}

QString RefundPaymentState::cardRefundRefusal(const QString &modeId) const {
  // The card named: with other cards on the invoice, only its share must go another way.
  QString mode = modeId;
  if (mode.isEmpty())
    for (const QString &id : invoiceModeIds)
      if (cardModeWithoutCharge(id)) {
        mode = id;
        break;
      }
  const bool otherCards = std::any_of(m_charges.cbegin(), m_charges.cend(), [&mode](const Charge &c) { return c.modeId != mode; });
  const QString others = otherCards ? QStringLiteral(" The other cards refund on their own charges.") : QString();
  if (m_onCashierWordModes.contains(mode))
    return QStringLiteral("This card payment was recorded on the cashier's word (\"It went through\"): the terminal has no"
                          " transaction id or card number for it, so it cannot refund it against the sale. Refund it in"
                          " cash, or as a refund without a reference on the terminal itself.") +
           others;
  return QStringLiteral("The terminal result of this card payment is not on file: refund it in cash.") + others;
}

QStringList RefundPaymentState::sharesWords() const {
  QStringList lines;
  if (!m_plan) return lines;
  QStringList booked;
  for (const RefundRequestPayment &row : m_plan->paymentRows)
    if (row.cents > 0) booked << shown_text::brief(modeName(row.modeOfPaymentId)) + QStringLiteral(" $") + money::centsText(row.cents);
  if (!booked.isEmpty()) lines << QStringLiteral("The back office booked this return: ") + booked.join(QStringLiteral(", ")) + QLatin1Char('.');
  if (m_plan->cashCents > 0)
    lines << QStringLiteral("Cash $") + money::centsText(m_plan->cashCents) +
                 (cashHandedBack() ? QStringLiteral(": handed back in cash.")
                                   : QStringLiteral(": handed back in cash as soon as it is recorded, before any card."));
  bool owing = false;
  for (const Plan::Card &c : m_plan->cards) {
    if (c.cents <= 0) continue;
    const QString share = shown_text::brief(modeName(c.modeId)) + QStringLiteral(" $") + money::centsText(c.cents);
    if (c.otherRecorded) lines << share + QStringLiteral(": went back in ") + shown_text::brief(modeName(c.otherModeId)) + QLatin1Char('.');
    else if (c.recorded || c.approval) lines << share + QStringLiteral(": went back to its card.");
    else {
      owing = owing || c.declined || c.noCharge;
      if (!c.otherModeId.isEmpty())
        lines << share + QStringLiteral(": to hand back in ") + shown_text::brief(modeName(c.otherModeId)) + QLatin1Char('.');
      else if (c.noCharge)
        lines << share + QStringLiteral(": its card payment is not among the invoice's payments, so the terminal cannot "
                                        "refund it; still owed to the customer.");
      else if (c.declined) lines << share + QStringLiteral(": declined by its card; still owed to the customer.");
      else lines << share + QStringLiteral(": not refunded yet.");
    }
  }
  if (owing)
    lines << QStringLiteral("Choose below how each share still owed goes back (its card again, or cash), then tap "
                            "\"Finish the refund\".");
  return lines;
}

QString RefundPaymentState::notice() const {
  QStringList lines;
  if (finishing() && !m_created) {
    // What is left, as the kept refund says it.
    const std::optional<KeptRefund> kept = RefundReferenceStore::kept(invoiceName);
    lines << (kept ? refund_words::notFinished(*kept, [this](const QString &id) { return modeName(id); })
                   : QStringLiteral("This refund is not finished."));
    lines << QStringLiteral("\"Finish the refund\" sends the same refund again (the back office does not make it twice), "
                            "then pays back what is still missing.");
    // With several card refunds: which went back and which did not.
    const QList<CardRefundShown> cards = cardRefunds();
    if (cards.size() > 1)
      for (const CardRefundShown &c : cards)
        lines << shown_text::brief(c.modeName) + QStringLiteral(" $") + money::centsText(c.cents) +
                     (c.wentBack ? QStringLiteral(": went back.") : QStringLiteral(": not refunded yet."));
    return lines.join(QLatin1Char('\n'));
  }
  if (m_created) {
    // The return is booked: what the back office booked on which mode, and what went back how.
    const QStringList shares = sharesWords();
    const bool mixed = m_plan && (m_plan->cards.size() > 1 || (!m_plan->cards.isEmpty() && m_plan->cashCents > 0));
    const bool owing = !owedShares().isEmpty();
    if (finishing() || mixed || owing) return shares.join(QLatin1Char('\n'));
    return QString();
  }
  if (inDoubt)
    lines << QStringLiteral("A refund of this invoice may already have been made: the next refund checks with the back "
                            "office first and shows that refund if it was made.");
  QStringList wordModes, missingModes;
  for (const QString &id : invoiceModeIds)
    if (cardModeWithoutCharge(id)) {
      const QString name = shown_text::brief(modeName(id));
      QStringList &list = m_onCashierWordModes.contains(id) ? wordModes : missingModes;
      if (!list.contains(name)) list << name;
    }
  const bool otherCards = std::any_of(m_charges.cbegin(), m_charges.cend(), [this](const Charge &c) {
    return !cardModeWithoutCharge(c.modeId);
  });
  if (!wordModes.isEmpty()) {
    if (otherCards)
      lines << QStringLiteral("The ") + wordModes.join(QStringLiteral(" and ")) +
                   QStringLiteral(" payment of this invoice was recorded on the cashier's word: the terminal has no "
                                  "transaction id or card number for it, so that card cannot be refunded on the terminal: "
                                  "refund its share in cash. The other cards refund on their own charges.");
    else
      lines << QStringLiteral("This invoice's card payment was recorded on the cashier's word: the terminal has no "
                              "transaction id or card number for it, so the card cannot be refunded on the terminal "
                              "against this sale: refund it in cash.");
  } else if (!missingModes.isEmpty()) {
    if (otherCards)
      lines << QStringLiteral("The terminal result of this invoice's ") + missingModes.join(QStringLiteral(" and ")) +
                   QStringLiteral(" payment is not on file, so that card cannot be refunded on the terminal: refund its "
                                  "share in cash. The other cards refund on their own charges.");
    else
      lines << QStringLiteral("The terminal result of this invoice's card payment is not on file, so the card cannot be "
                              "refunded on the terminal: refund it in cash.");
  }
  return lines.join(QLatin1Char('\n'));
}

bool RefundPaymentState::cashHandedBack() const { return m_plan && m_plan->cashCents > 0 && m_created && m_created->cashRecorded; }

sale::Cents RefundPaymentState::cashCents() const { return m_plan ? m_plan->cashCents : 0; }

QList<RefundPaymentState::OwedShare> RefundPaymentState::owedShares() const {
  QList<OwedShare> out;
  if (!m_plan || !m_created || awaitingTerminalAnswer || m_terminalWaiting || m_finished) return out;
  for (int i = 0; i < m_plan->cards.size(); ++i) {
    const Plan::Card &c = m_plan->cards[i];
    if (!c.owed() || c.approval || c.card == KeptRefund::Card::Sent || c.card == KeptRefund::Card::Unclear) continue;
    // A share not tried yet in this visit is offered only once its card has said no (or cannot be asked).
    if (!c.declined && !c.noCharge && c.otherModeId.isEmpty()) continue;
    out.append({i, c.modeId, modeName(c.modeId), c.cents, c.otherModeId, c.declined, c.noCharge});
  }
  return out;
}

QList<std::pair<QString, QString>> RefundPaymentState::waysFor(int index) const {
  QList<std::pair<QString, QString>> out;
  if (!m_plan || index < 0 || index >= m_plan->cards.size()) return out;
  const Plan::Card &c = m_plan->cards[index];
  if (!c.noCharge) out.append({QString(), QStringLiteral("On its card (") + shown_text::brief(modeName(c.modeId)) + QLatin1Char(')')});
  const QString cash = m_plan->cashModeId.isEmpty() ? cashModeId() : m_plan->cashModeId;
  if (!cash.isEmpty()) out.append({cash, QStringLiteral("In cash")});
  return out;
}

bool RefundPaymentState::chooseWay(int index, const QString &modeId) {
  if (!m_plan || isProcessing || index < 0 || index >= m_plan->cards.size()) return false;
  Plan::Card &c = m_plan->cards[index];
  if (c.otherModeId == modeId) return false;
  if (!c.owed() || c.approval || c.card == KeptRefund::Card::Sent || c.card == KeptRefund::Card::Unclear ||
      !c.otherRecord.isNull()) {
    refuse(QStringLiteral("This share is on its way already: it cannot change how it goes back."), QStringLiteral("Invoice Refund"));
    return false;
  }
  bool offered = false;
  for (const auto &[id, label] : waysFor(index)) offered = offered || id == modeId;
  if (!offered) return false;
  clearRefusal();
  const int fullBefore = disk_space::fullCount();
  if (!noteProgress("the way a card share goes back", [index, &modeId](KeptRefund &r) {
        if (index < r.cardRefunds.size()) r.cardRefunds[index].otherModeId = modeId;
      })) {
    refuse(progressNotKept(fullBefore), QStringLiteral("Some error occurred"));
    return false;
  }
  qCInfo(lcRefundPayment).noquote() << "card share" << index << "goes back"
                                    << (modeId.isEmpty() ? QStringLiteral("on its card") : QStringLiteral("in mode ") + shown_text::logged(modeId));
  c.otherModeId = modeId;
  Q_EMIT changed();
  return true;
}

void RefundPaymentState::openDrawer() {
  if (auto *cash = Get::tryFind<CashController>()) startTask(cash->openDrawerAndPrint(), "drawer kick for a refund's cash");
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
  if (cardModeWithoutCharge(modeId)) {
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
    // A card without a charge on file refuses its own row only: the other cards refund on their charges.
    QString cardWithoutCharge;
    for (const SelectedPaymentMethod &row : selectedMethods) {
      const sale::Cents cents = sale::centsOfText(row.amount).value_or(0);
      plan->paymentRows.append(RefundRequestPayment{row.modeOfPaymentId, cents});
      if (isCardMode(row.modeOfPaymentId)) {
        if (cardWithoutCharge.isEmpty() && cardModeWithoutCharge(row.modeOfPaymentId)) cardWithoutCharge = row.modeOfPaymentId;
      } else if (!plan->cashModeId.isEmpty() && row.modeOfPaymentId == plan->cashModeId) {
        plan->cashCents += cents;
      }
    }
    if (!cardWithoutCharge.isEmpty()) {
      refuse(cardRefundRefusal(cardWithoutCharge), QStringLiteral("Card Refund Not Possible"));
      co_return;
    }
    // Each card row goes back on its mode's charges, each up to what it has left; a charge that takes nothing
    // is asked nothing.
    for (const RefundRequestPayment &row : std::as_const(plan->paymentRows)) {
      if (!isCardMode(row.modeOfPaymentId) || row.cents <= 0) continue;
      const auto mode = std::find_if(m_modeMoney.cbegin(), m_modeMoney.cend(),
                                     [&row](const sale::RefundModeMoney &m) { return m.modeId == row.modeOfPaymentId; });
      const QList<sale::RefundCharge> charges = mode == m_modeMoney.cend() ? QList<sale::RefundCharge>() : mode->charges;
      const std::optional<QList<sale::Cents>> shares = sale::splitOverCharges(charges, row.cents);
      if (!shares) {
        qCInfo(lcRefundPayment).noquote() << "a card row above what its charges can take back:" << shown_text::logged(row.modeOfPaymentId);
        refuse(QStringLiteral("The card payments of ") + shown_text::brief(modeName(row.modeOfPaymentId)) +
                   QStringLiteral(" on this invoice cannot take back $") + money::centsText(row.cents) +
                   QStringLiteral(": give less back to it."),
               QStringLiteral("Invoice Refund Failed"));
        co_return;
      }
      for (int k = 0; k < charges.size(); ++k)
        if (shares->value(k) > 0) {
          Plan::Card card;
          card.modeId = row.modeOfPaymentId;
          card.charge = charges[k].key;
          card.cents = shares->value(k);
          plan->cards.append(card);
        }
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
  // A new tap asks each card that said no again, unless the cashier chose another way for it.
  for (Plan::Card &c : m_plan->cards) c.declined = false;
  m_approvedThisTap = 0;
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
      kept.terminalCents = m_plan->terminalCents();
      kept.cashCents = m_plan->cashCents;
      kept.cardModeId = m_plan->firstCardMode();
      kept.cashModeId = m_plan->cashModeId;
      kept.cardRefunds = m_plan->kept();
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
      r.terminalCents = plan.terminalCents();
      r.cashCents = plan.cashCents;
      r.cardModeId = plan.firstCardMode();
      // A refund sent from this visit has no card request out yet: its card refunds are as the refund made them.
      if (!plan.fromDisk) r.cardRefunds = plan.kept();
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
    sale::Cents cash = 0;
    QStringList cardModes;
    QHash<QString, sale::Cents> cardCents;
    for (const RefundPaymentResult &p : *made.payments) {
      const sale::Cents c = sale::toCents(p.amount);
      if (isCardMode(p.modeId)) {
        if (!cardModes.contains(p.modeId)) cardModes << p.modeId;
        cardCents[p.modeId] += c;
      } else if (!m_plan->cashModeId.isEmpty() && p.modeId == m_plan->cashModeId) {
        cash += c;
      }
    }
    QHash<QString, sale::Cents> planned;
    for (const Plan::Card &c : std::as_const(m_plan->cards)) planned[c.modeId] += c.cents;
    planned.removeIf([](const QHash<QString, sale::Cents>::iterator it) { return it.value() == 0; });
    cardCents.removeIf([](const QHash<QString, sale::Cents>::iterator it) { return it.value() == 0; });
    if (planned != cardCents) {
      // Each card mode's money over its charges, each within what it took less what went back to it before this
      // refund (read before it was sent, so this refund is not counted among them).
      QList<Plan::Card> cards;
      bool fits = true;
      for (const QString &modeId : std::as_const(cardModes)) {
        const auto mode = std::find_if(m_modeMoney.cbegin(), m_modeMoney.cend(),
                                       [&modeId](const sale::RefundModeMoney &m) { return m.modeId == modeId; });
        const QList<sale::RefundCharge> charges = mode == m_modeMoney.cend() ? QList<sale::RefundCharge>() : mode->charges;
        const std::optional<QList<sale::Cents>> shares = sale::splitOverCharges(charges, cardCents.value(modeId));
        if (!shares) {
          fits = false;
          break;
        }
        for (int k = 0; k < charges.size(); ++k)
          if (shares->value(k) > 0) {
            Plan::Card card;
            card.modeId = modeId;
            card.charge = charges[k].key;
            card.cents = shares->value(k);
            cards.append(card);
          }
      }
      if (fits) m_plan->cards = cards;
      else qCWarning(lcRefundPayment) << "the refund made gives the cards more than their charges took: the rows sent go back";
    }
    m_plan->cashCents = cash;
  }
  // By id and name only: the refund invoice may carry card details.
  qCInfo(lcRefundPayment).noquote() << "invoice data is===============?\?>> id " + shown_text::logged(made.refundInvoiceId) +
                                           " name " + shown_text::logged(made.name.value_or(QString()));
  m_created = std::make_unique<Created>();
  m_created->made = std::move(made);
  // What an earlier run of this refund already did.
  m_created->cashRecorded = m_plan->cashRecorded;
  Q_EMIT changed();
}

QString RefundPaymentState::storedResultFor(int index) {
  Plan::Card &card = m_plan->cards[index];
  if (card.charge.isEmpty()) {
    // Kept by an earlier version: its card goes back on the invoice's last card payment, which names its
    // charge from now on (the ledger notes it by that name).
    for (auto it = m_charges.crbegin(); it != m_charges.crend(); ++it)
      if (it->storedResult == paymentTransactionResult) {
        card.charge = it->key;
        const QString key = it->key;
        noteProgress("card refund's charge named", [index, &key](KeptRefund &r) {
          if (index < r.cardRefunds.size()) r.cardRefunds[index].charge = key;
        });
        return it->storedResult;
      }
    return QString();
  }
  for (const Charge &c : std::as_const(m_charges))
    if (c.modeId == card.modeId && c.key == card.charge) return c.storedResult;
  return QString();
}

// The cash share first (recorded, then handed back: the drawer opens), never held behind a card's answer; then
// each card refund in turn (its approval, then its record, before the next card's request; a share the cashier
// chose to hand back another way is recorded and handed back instead); a card that says no leaves the others to
// go on. Then the result page, or, with shares still owed, what is owed and the way to finish.
QCoro::Task<void> RefundPaymentState::runRemainingSteps() {
  QPointer<RefundPaymentState> self(this);
  if (m_plan->cashCents > 0 && !m_created->cashRecorded) {
    QCoro::Task<bool> cash = recordCash();
    const bool recorded = co_await std::move(cash);
    if (!recorded || !self) co_return;
    toast(QStringLiteral("Cash refund was processed successfully!"), QStringLiteral("Cash Refund Processed"),
          QStringLiteral("success"));
    openDrawer();
    Q_EMIT changed();
  }
  // A card refund kept by an earlier version names its charge now, whether or not it still goes out.
  for (int i = 0; i < m_plan->cards.size(); ++i)
    if (m_plan->cards[i].charge.isEmpty()) storedResultFor(i);
  for (int i = 0; i < m_plan->cards.size(); ++i) {
    if (!m_plan->cards[i].owed()) continue;
    if (!m_plan->cards[i].otherModeId.isEmpty() && !m_plan->cards[i].approval &&
        m_plan->cards[i].card != KeptRefund::Card::Sent && m_plan->cards[i].card != KeptRefund::Card::Unclear) {
      QCoro::Task<bool> handing = recordOtherWay(i);
      const bool handed = co_await std::move(handing);
      if (!handed || !self) co_return;
      continue;
    }
    if (!m_plan->cards[i].approval) {
      Plan::Card &card = m_plan->cards[i];
      if (card.card == KeptRefund::Card::Sent || card.card == KeptRefund::Card::Unclear) {
        // An earlier card request of this refund has no known outcome: nothing more goes to the terminal until
        // the cashier has looked at it.
        qCInfo(lcRefundPayment) << "the outcome of an earlier card refund request is not known: the cashier is asked";
        if (card.card == KeptRefund::Card::Sent) {
          noteCardAnswer("card refund unclear", i, KeptRefund::Card::Unclear, CardRequest::kUnclear,
                         QStringLiteral("no answer before the refund was left"));
          card.card = KeptRefund::Card::Unclear;
        }
        m_cardAt = i;
        awaitingTerminalAnswer = true;
        Q_EMIT changed();
        co_return;
      }
      // Said no in this tap: it waits for the cashier's choice while the other cards go on.
      if (card.declined || card.noCharge) continue;
      const QString stored = storedResultFor(i);
      if (stored.isEmpty()) {
        // The invoice's payments, read at this visit, do not hold the card payment it goes back on: nothing goes
        // to the terminal for it, and it is owed until it goes back another way (or the payment is there again).
        qCWarning(lcRefundPayment) << "the card payment a card refund goes back on is not among the invoice's payments";
        card.noCharge = true;
        Q_EMIT changed();
        continue;
      }
      // The journal's row is written before the request goes out; a failed write sends nothing.
      const int fullBefore = disk_space::fullCount();
      if (!RefundReferenceStore::cardRequestSent(invoiceName, clientReference, i, modeName(card.modeId))) {
        qCWarning(lcRefundPayment) << "the card refund's request could not be written: nothing is sent";
        refuse(cardRefundNotStarted(fullBefore), QStringLiteral("Storage Error"));
        stopProcessing();
        co_return;
      }
      card.card = KeptRefund::Card::Sent;
      card.declined = false;
      m_cardAt = i;
      try {
        m_terminalWaiting = true;
        CardFlowRepository::startCardRefund(money::fromCents(card.cents), stored, [self](const TerminalOutcome &outcome) {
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
      noteCardAnswer("card refund not started", i, KeptRefund::Card::None, CardRequest::kSettled, QStringLiteral("not sent"));
      m_plan->cards[i].card = KeptRefund::Card::None;
      QCoro::Task<bool> logs = CardFlowRepository::reportFailure(m_context);
      co_await std::move(logs);
      if (!self) co_return;
      refuse(QStringLiteral("Error in payment gateway!"), QStringLiteral("Transaction Failed!"));
      stopProcessing();
      co_return;
    }
    QCoro::Task<void> recording = recordCard(i);
    co_await std::move(recording);
    if (!self || !m_plan->cards[i].recorded) co_return;
  }
  if (std::any_of(m_plan->cards.cbegin(), m_plan->cards.cend(), [](const Plan::Card &c) { return c.owed(); })) {
    stopOwing();
    co_return;
  }
  // Several cards went back in this tap: one success for them all.
  if (m_approvedThisTap > 0 && m_plan->cards.size() > 1)
    toast(QStringLiteral("Transaction success!"), QStringLiteral("Transaction Success!"), QStringLiteral("success"));
  co_await succeed();
}

void RefundPaymentState::stopOwing() {
  qCInfo(lcRefundPayment) << "card shares are still owed: the cashier chooses how they go back";
  const QString text = declinedText();
  // The decline itself was told when it came; what is owed stays beside the button.
  m_refusalShown = text;
  stopProcessing();
}

QCoro::Task<bool> RefundPaymentState::recordOtherWay(int index) {
  QPointer<RefundPaymentState> self(this);
  const QString modeId = m_plan->cards[index].otherModeId;
  const sale::Cents cents = m_plan->cards[index].cents;
  if (m_plan->cards[index].otherRecord.isNull()) {
    // Kept before it goes and sent again unchanged, its time included: a repeat of it is the same record.
    const KeptValue record = refund_documents::keptHandedBackRecord(cents, refundLocalTimestamp(), m_plan->cards[index].modeId);
    const int fullBefore = disk_space::fullCount();
    if (!noteProgress("handed-back record kept", [index, &record](KeptRefund &r) {
          if (index < r.cardRefunds.size()) r.cardRefunds[index].otherRecord = record;
        })) {
      refuse(progressNotKept(fullBefore), QStringLiteral("Some error occurred"));
      stopProcessing();
      co_return false;
    }
    m_plan->cards[index].otherRecord = record;
  }
  std::optional<Reply<Accepted>> recorded;
  try {
    QCoro::Task<Reply<Accepted>> recording = InvoiceRepository::recordHandedBack(
        m_context, getDeviceId(), m_created->made.refundInvoiceId, modeId, m_plan->cards[index].otherRecord);
    recorded = co_await std::move(recording);
  } catch (const std::exception &e) {
    // The repository showed its toast; the share stays owed and a new tap sends the same record.
    qCWarning(lcRefundPayment).noquote() << "handed-back share not recorded: " + QString::fromUtf8(e.what());
    if (!self) co_return false;
    refuse(QStringLiteral("Invoice refund failed!"), QStringLiteral("Some error occurred"));
    stopProcessing();
    co_return false;
  }
  if (!self) co_return false;
  const QString share = shown_text::brief(modeName(m_plan->cards[index].modeId)) + QStringLiteral(" $") + money::centsText(cents);
  if (!*recorded) {
    qCWarning(lcRefundPayment) << "handed-back share not recorded: the back office refused it";
    const QString why = shown_text::neutralised(recorded->failure().message).simplified().left(240);
    refuse(QStringLiteral("The back office did not take the record of ") + share + QStringLiteral(" handed back in ") +
               shown_text::brief(modeName(modeId)) + QStringLiteral(", so it was not handed back.") +
               (why.isEmpty() ? QString() : QLatin1Char(' ') + why),
           QStringLiteral("Invoice Refund Failed"));
    stopProcessing();
    co_return false;
  }
  noteProgress("handed-back share recorded", [index](KeptRefund &r) {
    if (index < r.cardRefunds.size()) r.cardRefunds[index].otherRecorded = true;
  });
  m_plan->cards[index].otherRecorded = true;
  qCInfo(lcRefundPayment).noquote() << "card share" << index << "handed back in mode " + shown_text::logged(modeId);
  if (modeId == cashModeId() || modeId == m_plan->cashModeId) openDrawer();
  toast(share + QStringLiteral(" was handed back in ") + shown_text::brief(modeName(modeId)) + QLatin1Char('.'),
        QStringLiteral("Refund Handed Back"), QStringLiteral("success"));
  Q_EMIT changed();
  co_return true;
}

void RefundPaymentState::onTerminalOutcome(const TerminalOutcome &outcome, bool onTerminalWord) {
  m_terminalWaiting = false;
  const int i = m_cardAt;
  if (!m_plan || i < 0 || i >= m_plan->cards.size()) return;
  Plan::Card &card = m_plan->cards[i];
  if (outcome.approved() && outcome.reply) {
    // On disk first (the card cut to its last four digits): a restart records it without a new request.
    const QString stored = QString::fromUtf8(json::dump(outcome.reply->redacted().toJson()));
    noteCardAnswer("card refund approved", i, KeptRefund::Card::Approved, CardRequest::kApproved,
                   onTerminalWord ? QStringLiteral("approved on the terminal's word") : QString(), stored,
                   outcome.reply->cardSuffix());
    card.card = KeptRefund::Card::Approved;
    card.approval = outcome.reply;
    ++m_approvedThisTap;
    // With several cards one success is told once they all went back, never beside a decline of another.
    if (m_plan->cards.size() == 1)
      toast(QStringLiteral("Transaction success!"), QStringLiteral("Transaction Success!"), QStringLiteral("success"));
    if (m_payments) {
      m_payments->paymentTerminal = outcome.reply;
      m_setLastReply = true;
    }
    qCInfo(lcRefundPayment).noquote() << "card refund approved, card ending " + outcome.reply->cardSuffix();
    continueAfterCard();
    return;
  }
  if (m_payments && outcome.reply) {
    m_payments->paymentTerminal = outcome.reply;
    m_setLastReply = true;
  }
  // The terminal's words, cleaned as any text from outside is before it reaches the log or the journal.
  const QString reason = shown_text::logged(outcome.reason);
  qCWarning(lcRefundPayment).noquote() << "card refund not approved: " + reason;
  if (outcome.unclear()) {
    // The card may have been refunded: the step stays busy until the cashier has looked at the terminal.
    noteCardAnswer("card refund unclear", i, KeptRefund::Card::Unclear, CardRequest::kUnclear, reason);
    card.card = KeptRefund::Card::Unclear;
    awaitingTerminalAnswer = true;
    toast(QStringLiteral("No clear answer from the payment terminal: check it before trying again."),
          QStringLiteral("Transaction Failed!"));
    Q_EMIT changed();
    return;
  }
  // A clear decline, or nothing went out: the card may be asked again; what went back before stays booked.
  noteCardAnswer("card refund declined", i, KeptRefund::Card::None,
                 outcome.requestSent ? CardRequest::kDeclined : CardRequest::kSettled,
                 outcome.requestSent ? (reason.isEmpty() ? QStringLiteral("declined") : reason) : QStringLiteral("not sent"));
  card.card = KeptRefund::Card::None;
  card.declined = true;
  toast(QStringLiteral("Payment Declined!"), QStringLiteral("Transaction Failed!"));
  continueAfterCard();
}

// The other cards go on after one card's answer; the tap ends with what is owed, or the result page.
void RefundPaymentState::continueAfterCard() {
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
}

void RefundPaymentState::answerTerminalQuestion(bool wentThrough) {
  if (!awaitingTerminalAnswer) return;
  awaitingTerminalAnswer = false;
  qCInfo(lcRefundPayment) << "the cashier says the card refund" << (wentThrough ? "went through" : "did not go through");
  const int i = m_cardAt;
  const bool known = m_plan && m_created && i >= 0 && i < m_plan->cards.size();
  if (!wentThrough || !known) {
    if (m_plan && i >= 0 && i < m_plan->cards.size() && !wentThrough) {
      noteCardAnswer("card refund did not go through", i, KeptRefund::Card::None, CardRequest::kDeclined,
                     QStringLiteral("did not go through"));
      m_plan->cards[i].card = KeptRefund::Card::None;
      // Owed until the cashier chooses how it goes back; the other cards go on.
      if (known && isProcessing) {
        m_plan->cards[i].declined = true;
        continueAfterCard();
        return;
      }
    }
    stopProcessing();
    return;
  }
  onTerminalOutcome([this, i] {
    TerminalOutcome o;
    o.kind = TerminalOutcome::Kind::Approved;
    o.requestSent = true;
    o.reply = PaymentTerminal::approvedOnTerminalWord(QStringLiteral("Refund"), money::fromCents(m_plan->cards[i].cents));
    return o;
  }(), true);
}

QCoro::Task<void> RefundPaymentState::recordCard(int index) {
  QPointer<RefundPaymentState> self(this);
  const QString modeId = m_plan->cards[index].modeId;
  const PaymentTerminal approval = *m_plan->cards[index].approval;
  if (m_plan->cards[index].recordSent) {
    // Sent before without a clear answer: the return invoice's payments say whether the back office holds it.
    QCoro::Task<std::optional<bool>> looking = InvoiceRepository::holdsCardRecord(
        m_context, m_created->made.refundInvoiceId, modeId, QString::fromUtf8(json::dump(approval.toJson())));
    const std::optional<bool> held = co_await std::move(looking);
    if (!self) co_return;
    if (!held) {
      refuse(QStringLiteral("Invoice refund failed!"), QStringLiteral("Some error occurred"));
      stopProcessing();
      co_return;
    }
    if (*held) {
      qCInfo(lcRefundPayment) << "the card refund is already recorded on the return invoice: not sent again";
      noteCardAnswer("card refund recorded", index, KeptRefund::Card::Recorded, CardRequest::kSettled, QStringLiteral("refunded"));
      m_plan->cards[index].card = KeptRefund::Card::Recorded;
      m_plan->cards[index].recorded = true;
      co_return;
    }
  }
  // Marked before it goes: a record whose answer is lost is looked for, not sent again.
  const int fullBefore = disk_space::fullCount();
  if (!noteProgress("card record sent", [index](KeptRefund &r) {
        if (index < r.cardRefunds.size()) r.cardRefunds[index].recordSent = true;
      })) {
    refuse(progressNotKept(fullBefore), QStringLiteral("Some error occurred"));
    stopProcessing();
    co_return;
  }
  m_plan->cards[index].recordSent = true;
  std::optional<Reply<Accepted>> recorded;
  try {
    QCoro::Task<Reply<Accepted>> recording = InvoiceRepository::recordCardRefund(
        m_context, getDeviceId(), m_created->made.refundInvoiceId, modeId, approval, Clock::instance()->msSinceEpoch());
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
  noteCardAnswer("card refund recorded", index, KeptRefund::Card::Recorded, CardRequest::kSettled, QStringLiteral("refunded"));
  m_plan->cards[index].card = KeptRefund::Card::Recorded;
  m_plan->cards[index].recorded = true;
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
  // The back office, the cards and the cash record agree: nothing of this refund is left to finish, and what it
  // paid back to each mode and card charge is in the ledger.
  QList<RefundPaidBack> ledger;
  for (const Plan::Card &c : std::as_const(m_plan->cards))
    if (c.cents > 0) ledger.append({clientReference, c.modeId, c.charge, c.cents});
  for (const RefundRequestPayment &row : std::as_const(m_plan->paymentRows))
    if (row.cents > 0 && !isCardMode(row.modeOfPaymentId)) ledger.append({clientReference, row.modeOfPaymentId, QString(), row.cents});
  if (!RefundReferenceStore::finish(invoiceName, clientReference, ledger))
    qCWarning(lcRefundPayment) << "the finished refund could not be noted on disk: it is listed as not finished until it is";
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
  // The drawer opened when the cash (and any share handed back in cash) was recorded, before the cards.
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
  for (const Plan::Card &c : std::as_const(m_plan->cards))
    if (c.approval) args.paymentResponse = c.approval;
  if (m_setLastReply && m_payments) m_payments->paymentTerminal.reset();
  m_setLastReply = false;
  QTimer::singleShot(1000, this, [args] {
    if (Navigator *n = Navigator::instance()) n->push(QStringLiteral("/sale_result"), QVariant::fromValue(args));
  });
}
