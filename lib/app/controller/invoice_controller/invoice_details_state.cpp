/*
 * Loads one invoice by name and answers whether its refund may open. load() looks first among the
 * invoices kept on this terminal and then asks the back office. It sets m_status before emitting
 * loaded, loadFailed or unavailable; with an empty name it emits nothing and the status stays
 * Loading. The refund getters read the held invoice and the refund reference store on every call,
 * so an unfinished refund wins over every block in both refundBlocked and approveRefund.
 */
#include "app/controller/invoice_controller/invoice_details_state.h"

#include "app/controller/order_controller/sale_words.h"
#include "app/controller/refund_controller/refund_words.h"
#include "app/controller/sales_controller/payment_modes_controller.h"
#include "core/common_method.h"
#include "core/json.h"
#include "core/registry.h"
#include "core/log.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/local_storage/refund_reference_store.h"
#include "utils/repository/invoice_repository.h"
#include "utils/repository/repository_calls.h"

#include <QPointer>
#include <exception>

InvoiceDetailsState::InvoiceDetailsState(QString invoiceName, std::optional<ShownInvoice> shownBefore, QObject *parent)
    : QObject(parent), m_name(std::move(invoiceName)), m_shownBefore(std::move(shownBefore)) {}

QCoro::Task<void> InvoiceDetailsState::load() {
  if (m_name.isEmpty()) co_return;
  // The object may be destroyed while a call is suspended, so every resumption checks self before
  // touching a member.
  QPointer<InvoiceDetailsState> self(this);
  const QString name = m_name;
  try {
    // An invoice waiting in this terminal's store is shown from there.
    std::optional<ShownInvoice> kept = co_await InvoiceRepository::kept(name);
    if (!self) co_return;
    if (kept) {
      m_invoice = std::move(kept);
      m_keptHere = true;
      // Every kept row is scanned. Any row marked refused whose invoice JSON "name" equals this
      // name sets the same note, so several matches change nothing.
      for (const StoredInvoice &row : InvoiceHiveStorage().rows())
        if (row.uploadState == InvoiceHiveStorage::kRefused && json::str(Json(row.invoice), "name") == name)
          m_keptNote = sale_words::keptInvoiceRefused();
      m_status = Status::Shown;
      Q_EMIT loaded();
      co_return;
    }
    const Reply<ShownInvoice> reply = co_await InvoiceRepository::details(this, name);
    if (!self) co_return;
    if (!reply) {
      m_cause = repo::failureCause(reply.failure());
      qCWarning(lcControllers).noquote() << "Invoice details not loaded:" << m_cause;
      // What the cashier had in view stays there: a failed load says so beside it instead of replacing it.
      if (m_shownBefore) {
        // A failed reload with an earlier copy still ends in loaded and Status::Shown. The cause
        // goes into m_staleNote, and m_cause is set too.
        m_invoice = m_shownBefore;
        m_staleNote = QStringLiteral("This invoice could not be loaded again. ") + m_cause +
                      QStringLiteral(" It is shown as it was loaded before.");
        m_status = Status::Shown;
        Q_EMIT loaded();
        co_return;
      }
      m_status = Status::Failed;
      Q_EMIT loadFailed();
      co_return;
    }
    m_invoice = reply.value();
    for (const ShownInvoicePayment &p : m_invoice->payments) {
      qCInfo(lcControllers).noquote() << "Mode of Payment: " + p.mode;
      qCInfo(lcControllers).noquote() << "Amount: " + QString::number(p.amount);
    }
    m_status = Status::Shown;
    Q_EMIT loaded();
  } catch (const std::exception &e) {
    qCWarning(lcControllers).noquote() << "Error in loading invoice details: " + QString::fromUtf8(e.what());
    // The log line above uses only the exception, so it is written even when the object is gone.
    if (!self) co_return;
    m_status = Status::Unavailable;
    Q_EMIT unavailable();
  }
}

bool InvoiceDetailsState::allLinesRefunded() const { return m_invoice && m_invoice->allLinesRefunded(); }

bool InvoiceDetailsState::rewardRedeemed() const { return m_invoice && m_invoice->rewardRedeemed(); }

bool InvoiceDetailsState::refundUnfinished() const {
  // The store is read on every call, not cached, so a refund finished elsewhere shows at the next
  // query.
  const std::optional<KeptRefund> kept = RefundReferenceStore::kept(m_name);
  return kept && kept->hasRequest();
}

QString InvoiceDetailsState::refundLeftToDo() const {
  const std::optional<KeptRefund> kept = RefundReferenceStore::kept(m_name);
  if (!kept || !kept->hasRequest()) return QString();
  auto *modes = Get::tryFind<PaymentModesController>();
  // This turns a payment mode id into its name. A missing PaymentModesController or an unknown id
  // gives an empty name.
  return refund_words::notFinished(*kept, [modes](const QString &id) {
    const std::optional<PaymentMode> m = modes ? modes->mode(id) : std::nullopt;
    return m ? m->name : QString();
  });
}

bool InvoiceDetailsState::refundBlocked() const {
  // An unfinished refund is never blocked, even for a kept invoice or one with every line
  // refunded.
  if (refundUnfinished()) return false;
  return m_keptHere || rewardRedeemed() || allLinesRefunded();
}

bool InvoiceDetailsState::approveRefund() const {
  const QString title = QStringLiteral("Refund not possible");
  const QString error = QStringLiteral("error");
  // A refund made on the back office and not finished here (its last units, a card still to refund) is finished,
  // whatever the invoice says is left.
  if (refundUnfinished()) return true;
  // A refund is made by the back office: an invoice still kept on this terminal is not there yet.
  if (m_keptHere && !m_keptNote.isEmpty()) {
    // The note for a kept invoice the back office refused replaces the generic upload advice
    // below.
    CommonMethod::showToastUsingDefaultSystem(nullptr, m_keptNote, title, error);
    return false;
  }
  if (m_keptHere) {
    CommonMethod::showToastUsingDefaultSystem(
        nullptr,
        QStringLiteral("This invoice is kept on this terminal: upload it first with \"Sync Offline Invoices\" on the invoice list, then refund it."),
        title, error);
    return false;
  }
  if (rewardRedeemed()) {
    CommonMethod::showToastUsingDefaultSystem(nullptr, QStringLiteral("Customer redeemed loyalty points on this order!"), title, error);
    return false;
  }
  if (allLinesRefunded()) {
    CommonMethod::showToastUsingDefaultSystem(nullptr, QStringLiteral("All items already refunded!"), title, error);
    return false;
  }
  return true;
}
