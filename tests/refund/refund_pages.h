#pragma once
// The two steps of the refund page as a suite of screens waits for them: the lines step once its invoice is
// loaded, the payment step once the modes it offers are read.
#include "app/pages/invoice_screen/invoice_refund_screen.h"
#include "app/pages/invoice_screen/refunds/invoice_refund_payment_screen.h"
#include "app/pages/invoice_screen/refunds/invoice_refund_products_screen.h"

#include <QTest>

namespace refund_pages {

// The page's lines step, its invoice loaded; nullptr when it does not come.
inline InvoiceRefundProductsScreen *products(InvoiceRefundScreen *page) {
  InvoiceRefundProductsScreen *p = nullptr;
  (void)QTest::qWaitFor([&] { return (p = qobject_cast<InvoiceRefundProductsScreen *>(page->currentStep())) != nullptr; }, 5000);
  if (p && QTest::qWaitFor([p] { return p->isLoaded(); }, 10000)) return p;
  return nullptr;
}

// The page's payment step, its modes read; nullptr when it does not come.
inline InvoiceRefundPaymentScreen *payment(InvoiceRefundScreen *page) {
  InvoiceRefundPaymentScreen *p = nullptr;
  (void)QTest::qWaitFor([&] { return (p = qobject_cast<InvoiceRefundPaymentScreen *>(page->currentStep())) != nullptr; }, 5000);
  if (p && QTest::qWaitFor([p] { return p->modesRead(); }, 10000)) return p;
  return nullptr;
}

} // namespace refund_pages
