#pragma once
// The mode-of-payments call as the checkout, the refund and the cash pages use it: the request of the network
// repositories unchanged, the reply read by payment_mode_replies.h.
#include "utils/repository/payment_mode_replies.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class PaymentModeRepository {
public:
  // GET mode-of-payments/for-mobile. A call that cannot be made raises its error to the caller.
  static QCoro::Task<Reply<QList<PaymentMode>>> modes();
};
