/*
 * Switches the Invoice page's body among three views behind the POS_VIEW_INVOICE gate: the invoice
 * list, one invoice's details, or one invoice's refund page. The home controller's two invoice
 * flags and the selected invoice name pick the view. Each view's callbacks set those flags, their
 * changes are gathered into one deferred showView, and showView replaces the old view with a new
 * one. The refund page comes from a factory registered elsewhere and kept in a function-local
 * static; with none registered, a wanted refund shows the details instead.
 */
#include "app/pages/invoice_screen/invoice_screen.h"

#include "app/components/permission/permission_wrapper.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "app/pages/invoice_screen/invoice_details_screen.h"
#include "app/pages/invoice_screen/invoice_list_screen.h"
#include "app/pages/invoice_screen/invoice_log.h"
#include "app/model/order_model/invoice_records.h"
#include "core/registry.h"

#include <QTimer>
#include <QVBoxLayout>

namespace InvoicePages {
namespace {
// A function-local static, so the factory exists on first use whatever the order of static
// initialisation; registering replaces it, and an empty function leaves no refund page.
RefundPageFactory &factory() {
  static RefundPageFactory f;
  return f;
}
} // namespace
void registerRefundPage(RefundPageFactory f) { factory() = std::move(f); }
RefundPageFactory refundPageFactory() { return factory(); }
} // namespace InvoicePages

InvoiceScreen::InvoiceScreen(QWidget *parent) : QWidget(parent), m_home(Get::find<HomeScreenController>()) {
  setObjectName(QStringLiteral("InvoiceScreen"));
  auto *layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  m_body = new QWidget;
  m_bodyLayout = new QVBoxLayout(m_body);
  m_bodyLayout->setContentsMargins(0, 0, 0, 0);
  m_gate = new PermissionWrapper(m_body, true, QStringLiteral("POS_VIEW_INVOICE"), nullptr, this);
  layout->addWidget(m_gate);
  // Without the permission the page stays empty: no view is made and the flags are never followed.
  if (!m_gate->isAllowed()) return;

  qCInfo(lcInvoicePages) << "init state page invoice screen";
  // The page opens on the list, or on the invoice a refund's "View Order" asked for.
  m_home->invoiceDetailsShown = false;
  m_home->invoiceRefundShown = false;
  if (auto *refunds = Get::tryFind<RefundController>()) {
    const QString next = refunds->takeInvoiceToShow();
    if (!next.isEmpty()) {
      m_selected = next;
      m_home->invoiceDetailsShown = true;
    }
  }
  // Connected only after the flags are written above, so those writes schedule nothing and the
  // single showView below builds the first view.
  connect(&m_home->invoiceDetailsShown, &ObservableBase::changed, this, &InvoiceScreen::scheduleView);
  connect(&m_home->invoiceRefundShown, &ObservableBase::changed, this, &InvoiceScreen::scheduleView);
  showView();
}

InvoiceScreen::~InvoiceScreen() = default;

// The callbacks set both flags one after the other: the view follows once both are set.
void InvoiceScreen::scheduleView() {
  // A second flag change before the timer fires is folded into the pending call. The list's
  // callback, for example, sets a flag before it sets m_selected, and the deferred showView still
  // sees the new name.
  if (m_viewPending) return;
  m_viewPending = true;
  QTimer::singleShot(0, this, [this] {
    m_viewPending = false;
    showView();
  });
}

void InvoiceScreen::showView() {
  if (!m_home) return;
  InvoicePages::RefundPageFactory makeRefund = InvoicePages::refundPageFactory();
  // A refund needs a selected invoice. Example: refund flag set, an invoice selected, no factory
  // registered: refundWanted is true and refund false, so details is true and that invoice's
  // details stay shown with a warning.
  const bool refundWanted = m_home->invoiceRefundShown() && !m_selected.isEmpty();
  if (refundWanted && !makeRefund) qCWarning(lcInvoicePages) << "No refund page is registered: the details stay shown";
  const bool refund = refundWanted && makeRefund;
  const bool details = !refund && (refundWanted || m_home->invoiceDetailsShown()) && !m_selected.isEmpty();
  // The same view for the same invoice stays as it is.
  if (refund && m_refund && m_view == m_refund) return;
  if (details && m_details && m_view == m_details && m_details->invoiceName() == m_selected) return;
  if (!refund && !details && m_list && m_view == m_list) return;

  QWidget *next = nullptr;
  if (refund) {
    next = makeRefund(m_selected, [this] {
      m_home->invoiceRefundShown = false;
      m_home->invoiceDetailsShown = true;
    });
  } else if (details) {
    // The last loaded invoice is handed to the new details only when its name matches the
    // selection, as when coming back from that invoice's refund.
    const ShownInvoice *before = m_lastShown && m_lastShownName == m_selected ? m_lastShown.get() : nullptr;
    auto *shown = new InvoiceDetailsScreen(
        [this] {
          m_home->invoiceDetailsShown = false;
          m_home->invoiceRefundShown = false;
        },
        [this](const QString &name) {
          m_selected = name;
          m_home->invoiceRefundShown = true;
          m_home->invoiceDetailsShown = false;
        },
        m_selected, nullptr, before);
    QPointer<InvoiceDetailsScreen> guard(shown);
    // The guard drops a loaded signal whose screen is already gone or carries no invoice; the
    // shown invoice is copied into the shared pointer so it outlives the details screen.
    connect(shown, &InvoiceDetailsScreen::loaded, this, [this, guard] {
      if (!guard || !guard->shownInvoice()) return;
      m_lastShownName = guard->invoiceName();
      m_lastShown = std::make_shared<const ShownInvoice>(*guard->shownInvoice());
    });
    next = shown;
  }
  if (!next) {
    next = new InvoiceListScreen([this](const QString &name) {
      m_home->invoiceDetailsShown = true;
      m_selected = name;
      m_home->invoiceRefundShown = false;
    });
  }

  // The old view may be the sender of the tap that got here: it goes once the tap is over.
  if (m_view) {
    m_bodyLayout->removeWidget(m_view);
    m_view->hide();
    m_view->deleteLater();
  }
  m_view = next;
  m_list = qobject_cast<InvoiceListScreen *>(next);
  m_details = qobject_cast<InvoiceDetailsScreen *>(next);
  // Whatever is neither list nor details is the page the refund factory made.
  m_refund = (m_list || m_details) ? nullptr : next;
  m_bodyLayout->addWidget(next);
  next->show();
  Q_EMIT viewChanged();
}
