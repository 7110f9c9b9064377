#pragma once
// The payment modes kept for offline sign-ins: box and key "paymentModes" of the record store, a list
// holding the cash mode as the back office last listed it. Only the online load writes it.
#include "core/json.h"

#include <QCoro/QCoroTask>

class PaymentHiveStorage {
public:
  // Opens the record store and returns a store bound to the box.
  static QCoro::Task<PaymentHiveStorage> init();
  // Writes the list under "paymentModes"; false (logged) on failure.
  bool savePaymentModes(const Json &modes);
  // The stored list; an empty list when absent or unreadable (logged; the stored value is left in place).
  Json getPaymentModes() const;
};
