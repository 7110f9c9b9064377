#pragma once
// The payment modes the cash pages count by, loaded when the safe and drawer page opens.
#include <QCoro/QCoroTask>

class SalesController;

namespace cash_page {
// Loads the sale controller's payment modes without failing outward.
QCoro::Task<void> loadPaymentModes(SalesController *sales);
} // namespace cash_page
