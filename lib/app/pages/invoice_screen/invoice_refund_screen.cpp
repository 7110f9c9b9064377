#include "app/pages/invoice_screen/invoice_refund_screen.h"

#include "app/pages/invoice_screen/refunds/invoice_refund_payment_screen.h"
#include "app/pages/invoice_screen/refunds/invoice_refund_products_screen.h"
#include "app/components/app_style.h"

#include <QTimer>
#include <QVBoxLayout>

InvoiceRefundScreen::InvoiceRefundScreen(QString invoiceName, std::function<void()> onBack, QWidget *parent)
    : QWidget(parent), m_invoiceName(std::move(invoiceName)), m_onBack(std::move(onBack)) {
  setObjectName(QStringLiteral("InvoiceRefundScreen"));
  setAutoFillBackground(true);
  setStyleSheet(style::sheet(QStringLiteral("#InvoiceRefundScreen { background: @pureWhite; }")));
  m_layout = new QVBoxLayout(this);
  m_layout->setContentsMargins(0, 0, 0, 0);
  showStep(false);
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
    m_step = new InvoiceRefundPaymentScreen(m_invoiceName, [switchLater] { switchLater(false); }, this);
  }
  m_layout->addWidget(m_step);
  m_step->show();
}
