#pragma once
// The payment modes kept for offline sign-ins: box and key "paymentModes" of the record store, a list
// holding the cash mode as the back office last listed it. Only the online load writes it.
#include "app/model/payment_model/payment_mode.h"

#include <QCoro/QCoroTask>
#include <QList>

class PaymentHiveStorage {
public:
  // Opens the record store and returns a store bound to the box.
  static QCoro::Task<PaymentHiveStorage> init();
  // Writes the modes, each as it came, under "paymentModes"; false (logged) on failure.
  bool savePaymentModes(const QList<PaymentMode> &modes);
  // The stored modes (entries that are not maps left out); none when absent or when the stored value is not a
  // list (logged; the stored value is left in place).
  QList<PaymentMode> getPaymentModes() const;
};
