/*
 * Asks the payment-modes controller to load its modes and waits for it; a null controller does
 * nothing, and a std::exception from the load is only logged under "pos.cash.modes", so the
 * caller's task never sees it fail.
 */
#include "app/pages/cashmanagement_screen/custom_widgets/payment_modes_load.h"

#include "app/controller/sales_controller/payment_modes_controller.h"

#include <QLoggingCategory>

Q_LOGGING_CATEGORY(lcCashModes, "pos.cash.modes", QtInfoMsg)

namespace cash_page {

QCoro::Task<void> loadPaymentModes(PaymentModesController *payments) {
  if (!payments) co_return;
  try {
    co_await payments->getModeOfPayments();
  } catch (const std::exception &e) {
    qCWarning(lcCashModes) << "The error is " << e.what();
  }
}

} // namespace cash_page
