#pragma once
// The payment modes the cash pages count by, loaded when the safe and drawer page opens.
#include <QCoro/QCoroTask>

class PaymentModesController;

namespace cash_page {
// Loads the payment modes without failing outward.
QCoro::Task<void> loadPaymentModes(PaymentModesController *payments);
} // namespace cash_page
