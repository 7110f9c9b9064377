#include "app/pages/invoice_screen/invoice_refund_screen.h"

#include "app/pages/invoice_screen/refunds/invoice_refund_payment_screen.h"
#include "app/pages/invoice_screen/refunds/invoice_refund_products_screen.h"
#include "app/components/app_style.h"
#include "utils/local_storage/refund_reference_store.h"

#include <QTimer>
#include <QVBoxLayout>

InvoiceRefundScreen::InvoiceRefundScreen(QString invoiceName, std::function<void()> onBack, QWidget *parent)
    : QWidget(parent), m_invoiceName(std::move(invoiceName)), m_onBack(std::move(onBack)) {
  setObjectName(QStringLiteral("InvoiceRefundScreen"));
  setAutoFillBackground(true);
  setStyleSheet(style::sheet(QStringLiteral("#InvoiceRefundScreen { background: @pureWhite; }")));
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  // A refund of this invoice that is not finished opens on its payment step, to be finished as it was sent.
  const std::optional<KeptRefund> kept = RefundReferenceStore::kept(m_invoiceName);
  m_finishing = kept && kept->hasRequest();
  showStep(m_finishing);
}

void InvoiceRefundScreen::showStep(bool payment) {
  m_paymentStep = payment;
  // The old step goes later: its own button may be the one asking for the switch.
  if (m_step) {
    m_step->hide();
    m_step->deleteLater();
  }
  QPointer<InvoiceRefundScreen> self(this);
  auto switchLater = [self](bool toPayment) {
    QTimer::singleShot(0, self, [self, toPayment] {
      if (self) self->showStep(toPayment);
    });
  };
  if (!payment) {
    auto onBack = [self] {
      if (self && self->m_onBack) self->m_onBack();
    };
    m_step = new InvoiceRefundProductsScreen(m_invoiceName, onBack, [switchLater] { switchLater(true); }, this);
  } else {
    // Finishing a kept refund leads back to the invoice's details: its lines are not chosen again.
    std::function<void()> back = [switchLater] { switchLater(false); };
    if (m_finishing)
      back = [self] {
        if (self && self->m_onBack) self->m_onBack();
      };
    m_step = new InvoiceRefundPaymentScreen(m_invoiceName, back, this);
  }
  m_layout->addWidget(m_step);
  m_step->show();
}
