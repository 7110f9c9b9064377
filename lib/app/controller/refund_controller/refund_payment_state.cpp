#include "app/controller/refund_controller/refund_payment_state.h"

#include "app/controller/order_controller/order_controller.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/clock.h"
#include "core/common_method.h"
#include "core/json.h"
#include "core/money.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/sale/refund/refund_math.h"
#include "core/sale/tender/tender_math.h"
#include "core/task.h"
#include "utils/repository/payment_terminal_exchange.h"
#include "utils/repository/rudido_network_repository.h"

#include <QLoggingCategory>
#include <QTimer>
#include <QUuid>

Q_LOGGING_CATEGORY(lcRefundPayment, "pos.refund.payment", QtInfoMsg)

namespace {

QString refundModeLowerName(const Json &mode) { return json::str(mode, "name").toLower(); }

// The local time with milliseconds (and microseconds, which a QDateTime never holds) and no zone.
QString refundLocalTimestamp() {
  return Clock::instance()->now().toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

bool refundStatusIs(const Json &reply, int status) {
  const Json &s = json::at(reply, "statusCode");
  return s.is_number_integer() && s.get<int>() == status;
}

} // namespace

// The rows as they were sent: what goes to the terminal and what is recorded as cash.
struct RefundPaymentState::Plan {
  Json paymentRows = Json::array();
  Json refundItems = Json::array();
  sale::Cents terminalCents = 0;
  sale::Cents cashCents = 0;
  QString cardModeId;
  QString cashModeId;
};

struct RefundPaymentState::Created {
  QString refundInvoiceId;
  std::optional<PaymentTerminal> approved; // the terminal's approval, once it came
  bool cardRecorded = false;
  bool cashRecorded = false;
};

RefundPaymentState::RefundPaymentState(QString name, QObject *context, QObject *parent)
    : QObject(parent), invoiceName(std::move(name)),
      clientReference(QUuid::createUuid().toString(QUuid::WithoutBraces)), m_context(context) {
  m_refund = Get::tryFind<RefundController>();
  m_sales = Get::tryFind<SalesController>();
}

RefundPaymentState::~RefundPaymentState() = default;

void RefundPaymentState::toast(const QString &message, const QString &title, const QString &kind) {
  CommonMethod::showToastUsingDefaultSystem(m_context, message, title, kind);
}

sale::Cents RefundPaymentState::totalCents() const {
  return m_refund ? money::toCents(m_refund->refundTotal.value()) : 0;
}

bool RefundPaymentState::refundCreated() const { return m_created != nullptr; }

bool RefundPaymentState::rowsLocked() const { return m_plan != nullptr; }

// ---------------------------------------------------------------- modes and payments

QCoro::Task<void> RefundPaymentState::initModeOfPayments() {
  QPointer<RefundPaymentState> self(this);
  try {
    // Tasks are made in statements of their own: GCC 12 destroys by-value arguments made inside a co_await
    // expression twice.
    QCoro::Task<Json> modesLoad = RudIdoNetworkRepository::getModeOfPayments();
    const Json modesReply = co_await std::move(modesLoad);
    if (!self) co_return;
    const Json modes = [&] {
      const Json &r = json::at(json::at(modesReply, "body"), "result");
      return r.is_array() ? r : Json::array();
    }();
    QCoro::Task<Json> paymentsLoad = RudIdoNetworkRepository::fetchInvoicePayments(m_context, invoiceName);
    const Json paymentsBody = co_await std::move(paymentsLoad);
    if (!self) co_return;
    const Json &payments = json::at(paymentsBody, "result");
    if (payments.is_array())
      for (const Json &payment : payments) {
        const Json &modeId = json::at(payment, "mode_of_payment_id");
        if (modeId.is_null()) continue;
        const QString id = json::text(modeId);
        invoiceModeIds.append(id);
        const Json *matched = nullptr;
        for (const Json &m : modes)
          if (json::str(m, "id") == id && json::str(m, "type") == QLatin1String("Integrated")) {
            matched = &m;
            break;
          }
        if (matched) {
          qCInfo(lcRefundPayment).noquote() << "Matched Mode Found: " + json::str(*matched, "type");
          const Json &stored = json::at(payment, "payment_transaction_result");
          paymentTransactionResult = stored.is_string() || stored.is_null() ? json::text(stored)
                                                                            : QString::fromUtf8(json::dump(stored));
        } else {
          qCInfo(lcRefundPayment) << "No matching mode found!";
        }
        Q_EMIT changed();
      }
  } catch (const std::exception &e) {
    qCWarning(lcRefundPayment).noquote() << "Error in fetching invoice payments: " + QString::fromUtf8(e.what());
  }
  if (!self) co_return;
  if (m_sales && (!m_sales->paymentModes.value().is_array() || m_sales->paymentModes.value().empty())) {
    QCoro::Task<Json> saleModes = m_sales->getModeOfPayments();
    co_await std::move(saleModes);
    if (!self) co_return;
  }
  Q_EMIT changed();
}

QList<std::pair<QString, QString>> RefundPaymentState::dropdownModes() const {
  QList<std::pair<QString, QString>> out;
  if (!m_sales || !m_sales->paymentModes.value().is_array()) return out;
  for (const Json &m : m_sales->paymentModes.value()) {
    const QString id = json::str(m, "id");
    if (invoiceModeIds.contains(id)) out.append({id, json::str(m, "name")});
  }
  return out;
}

QString RefundPaymentState::modeName(const QString &modeId) const {
  if (!m_sales || !m_sales->paymentModes.value().is_array()) return QString();
  for (const Json &m : m_sales->paymentModes.value())
    if (json::str(m, "id") == modeId) return json::str(m, "name");
  return QString();
}

bool RefundPaymentState::isCardMode(const QString &modeId) const {
  if (modeId.isEmpty()) return false;
  if (!m_sales || !m_sales->paymentModes.value().is_array()) return false;
  for (const Json &m : m_sales->paymentModes.value())
    if (json::str(m, "id") == modeId) return OrderController::isCardTypeName(json::str(m, "name"));
  return false;
}

QString RefundPaymentState::cashModeId() const {
  if (!m_sales || !m_sales->paymentModes.value().is_array()) return QString();
  for (const Json &m : m_sales->paymentModes.value())
    if (refundModeLowerName(m).contains(QLatin1String("cash"))) return json::str(m, "id");
  return QString();
}

// ---------------------------------------------------------------- rows

void RefundPaymentState::chooseMode(const QString &modeId) {
  selectedModeId = modeId;
  Q_EMIT changed();
  if (modeId.isEmpty() || rowsLocked()) return;
  for (const SelectedPaymentMethod &row : selectedMethods)
    if (row.modeOfPaymentId == modeId) return;
  if (!m_sales || !m_sales->paymentModes.value().is_array()) return;
  for (const Json &m : m_sales->paymentModes.value()) {
    if (json::str(m, "id") != modeId) continue;
    const QString amount =
        selectedMethods.isEmpty() ? sale::shortestDouble(money::fromCents(totalCents())) : QStringLiteral("0");
    selectedMethods.append({modeId, json::str(m, "name"), amount});
    Q_EMIT changed();
    return;
  }
}

void RefundPaymentState::removeRow(int index) {
  if (rowsLocked() || index < 0 || index >= selectedMethods.size()) return;
  const QString id = selectedMethods[index].modeOfPaymentId;
  selectedMethods.removeIf([&id](const SelectedPaymentMethod &row) { return row.modeOfPaymentId == id; });
  Q_EMIT changed();
}

void RefundPaymentState::updateOtherAmounts(int index, const QString &text) {
  if (rowsLocked() || index < 0 || index >= selectedMethods.size()) return;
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
  if (isProcessing || m_finished) co_return;
  QPointer<RefundPaymentState> self(this);
  if (!m_plan) {
    if (selectedMethods.isEmpty()) {
      toast(QStringLiteral("Please select a payment method!"), QStringLiteral("Payment Method Missing"));
      co_return;
    }
    QStringList texts;
    for (const SelectedPaymentMethod &row : selectedMethods) texts << row.amount;
    if (sale::checkRefundRows(texts, totalCents()) != sale::RefundRowsCheck::Ok) {
      toast(QStringLiteral("Payment amounts must add up to the refund total."), QStringLiteral("Invoice Refund Failed"));
      co_return;
    }
    auto plan = std::make_unique<Plan>();
    plan->cashModeId = cashModeId();
    for (const SelectedPaymentMethod &row : selectedMethods) {
      const sale::Cents cents = sale::centsOfText(row.amount).value_or(0);
      Json line = Json::object();
      line["modeOfPaymentId"] = row.modeOfPaymentId.toStdString();
      line["amount"] = money::fromCents(cents);
      plan->paymentRows.push_back(std::move(line));
      if (isCardMode(row.modeOfPaymentId)) {
        plan->terminalCents += cents;
        if (plan->cardModeId.isEmpty()) plan->cardModeId = row.modeOfPaymentId;
      } else if (!plan->cashModeId.isEmpty() && row.modeOfPaymentId == plan->cashModeId) {
        plan->cashCents += cents;
      }
    }
    if (!plan->cardModeId.isEmpty() && paymentTransactionResult.isEmpty()) {
      toast(QStringLiteral("The card payment of this invoice cannot be found."), QStringLiteral("Invoice Refund Failed"));
      co_return;
    }
    if (m_refund)
      for (const RefundItem &item : m_refund->selectedItems()) {
        Json line = Json::object();
        line["item_code"] = item.itemCode.toStdString();
        line["qty"] = item.qty;
        plan->refundItems.push_back(std::move(line));
      }
    m_plan = std::move(plan);
  }
  isProcessing = true;
  Q_EMIT changed();
  try {
    if (!m_created) {
      QCoro::Task<Json> sending = RudIdoNetworkRepository::createInvoiceRefund(
          m_context, invoiceName, m_plan->refundItems, m_plan->paymentRows, clientReference);
      const Json reply = co_await std::move(sending);
      if (!self) co_return;
      const Json &body = json::at(reply, "body");
      const bool first = refundStatusIs(reply, 200);
      const bool repeated = refundStatusIs(reply, 409) && json::str(body, "client_reference") == clientReference;
      if (!first && !repeated) {
        // A clear refusal made nothing: the rows may be changed and sent again. Without an answer the
        // refund may exist, so the same rows go again with the same reference.
        if (json::at(reply, "statusCode").is_number()) m_plan.reset();
        toast(QStringLiteral("Invoice could not be refunded!"), QStringLiteral("Invoice Refund Failed"));
        stopProcessing();
        co_return;
      }
      const Json &result = json::at(body, "result");
      Json refundInvoice = json::at(result, "invoice");
      const Json &paymentResults = json::at(result, "invoicePaymentResults");
      const QString id = json::str(refundInvoice, "id");
      if (!refundInvoice.is_object() || id.isEmpty() || !paymentResults.is_array() || paymentResults.empty())
        throw std::runtime_error("the refund reply lacks the refund invoice or its payment results");
      refundInvoice["payments"] = paymentResults;
      // By id and name only: the refund invoice may carry card details.
      qCInfo(lcRefundPayment).noquote() << "invoice data is===============?\?>> id " + id + " name " +
                                               json::str(refundInvoice, "name");
      m_created = std::make_unique<Created>();
      m_created->refundInvoiceId = id;
      Q_EMIT changed();
    }
    co_await runRemainingSteps();
  } catch (const std::exception &e) {
    qCWarning(lcRefundPayment).noquote() << "Invoice refund failed: " + QString::fromUtf8(e.what());
    if (!self) co_return;
    toast(QStringLiteral("Invoice refund failed!"), QStringLiteral("Some error occurred"));
    stopProcessing();
  }
}

// Terminal first (its approval, then its record), then the cash record, then the result page.
QCoro::Task<void> RefundPaymentState::runRemainingSteps() {
  QPointer<RefundPaymentState> self(this);
  if (m_plan->terminalCents > 0 && !m_created->cardRecorded) {
    if (!m_created->approved) {
      try {
        RudIdoNetworkRepository::initiatePaymentSocketsRefund(money::fromCents(m_plan->terminalCents),
                                                              paymentTransactionResult,
                                                              [self](const TerminalOutcome &outcome) {
                                                                if (self) self->onTerminalOutcome(outcome);
                                                              });
        // The outcome comes later; isProcessing stays set until then.
        co_return;
      } catch (const std::exception &e) {
        qCWarning(lcRefundPayment).noquote() << "Error in payment gateway: " + QString::fromUtf8(e.what());
      }
      QCoro::Task<bool> logs = RudIdoNetworkRepository::storeLogs(m_context);
      co_await std::move(logs);
      if (!self) co_return;
      toast(QStringLiteral("Error in payment gateway!"), QStringLiteral("Transaction Failed!"));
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
  succeed();
}

void RefundPaymentState::onTerminalOutcome(const TerminalOutcome &outcome) {
  if (outcome.approved() && outcome.reply) {
    toast(QStringLiteral("Transaction success!"), QStringLiteral("Transaction Success!"), QStringLiteral("success"));
    m_created->approved = outcome.reply;
    if (m_sales) m_sales->paymentTerminal = outcome.reply;
    qCInfo(lcRefundPayment).noquote() << "card refund approved, card ending " + outcome.reply->cardSuffix();
    QPointer<RefundPaymentState> self(this);
    startTask([](QPointer<RefundPaymentState> s) -> QCoro::Task<void> {
      if (!s) co_return;
      try {
        co_await s->runRemainingSteps();
      } catch (const std::exception &e) {
        qCWarning(lcRefundPayment).noquote() << "Invoice refund failed: " + QString::fromUtf8(e.what());
        if (!s) co_return;
        s->toast(QStringLiteral("Invoice refund failed!"), QStringLiteral("Some error occurred"));
        s->stopProcessing();
      }
    }(self), "refund after the terminal");
    return;
  }
  if (m_sales && outcome.reply) m_sales->paymentTerminal = outcome.reply;
  qCWarning(lcRefundPayment).noquote() << "card refund not approved: " + outcome.reason;
  if (outcome.unclear())
    toast(QStringLiteral("No clear answer from the payment terminal: check it before trying again."),
          QStringLiteral("Transaction Failed!"));
  else
    toast(QStringLiteral("Payment Declined!"), QStringLiteral("Transaction Failed!"));
  stopProcessing();
}

QCoro::Task<void> RefundPaymentState::recordCard() {
  QPointer<RefundPaymentState> self(this);
  Json details;
  if (m_sales) {
    QCoro::Task<Json> reading = m_sales->getCardDetailsFromPaymentTerminal(*m_created->approved);
    details = co_await std::move(reading);
  } else {
    details = cardDetailsFromPaymentTerminal(*m_created->approved, Clock::instance()->msSinceEpoch());
  }
  if (!self) co_return;
  Json reply;
  try {
    QCoro::Task<Json> recording = RudIdoNetworkRepository::updateInvoicePaymentTransactionDetails(
        m_context, getDeviceId(), m_created->refundInvoiceId, m_plan->cardModeId, details);
    reply = co_await std::move(recording);
  } catch (const std::exception &e) {
    // The repository showed its toast; the step stays and a new tap records the card again.
    qCWarning(lcRefundPayment).noquote() << "card refund not recorded: " + QString::fromUtf8(e.what());
    if (self) stopProcessing();
    co_return;
  }
  if (!self) co_return;
  if (!refundStatusIs(reply, 200)) {
    qCWarning(lcRefundPayment) << "card refund not recorded: the back office refused it";
    toast(QStringLiteral("Invoice refund failed!"), QStringLiteral("Some error occurred"));
    stopProcessing();
    co_return;
  }
  m_created->cardRecorded = true;
}

QCoro::Task<bool> RefundPaymentState::recordCash() {
  QPointer<RefundPaymentState> self(this);
  Json record = Json::object();
  record["status"] = "success";
  record["method"] = "Cash";
  record["amount"] = money::fromCents(m_plan->cashCents);
  record["timestamp"] = refundLocalTimestamp().toStdString();
  try {
    QCoro::Task<Json> recording = RudIdoNetworkRepository::updateInvoicePaymentTransactionDetails(
        m_context, getDeviceId(), m_created->refundInvoiceId, m_plan->cashModeId, record);
    co_await std::move(recording);
  } catch (const std::exception &e) {
    qCWarning(lcRefundPayment).noquote() << "cash refund not recorded: " + QString::fromUtf8(e.what());
    if (!self) co_return false;
    toast(QStringLiteral("Invoice refund failed!"), QStringLiteral("Some error occurred"));
    stopProcessing();
    co_return false;
  }
  if (!self) co_return false;
  m_created->cashRecorded = true;
  co_return true;
}

void RefundPaymentState::succeed() {
  Json result = m_refund ? m_refund->invoiceMap() : Json::object();
  if (!result.is_object()) result = Json::object();
  const Json deposits = json::at(result, "all_deposits");
  result["deposit"] = deposits;
  m_finished = true;
  isProcessing = false;
  Q_EMIT changed();
  Json args = Json::object();
  args["isSuccess"] = true;
  args["invoiceData"] = result;
  args["containsDeliveryReceipt"] = json::boolean(result, "containsDeliveryReceipt", false);
  args["changeAmount"] = 0;
  args["isRefund"] = true;
  QTimer::singleShot(1000, this, [args] {
    if (Navigator *n = Navigator::instance()) n->push(QStringLiteral("/sale_result"), args);
  });
}
