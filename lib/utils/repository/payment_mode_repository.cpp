/*
 * Fetches the mode-of-payments reply through RudIdoNetworkRepository and returns whatever
 * payment_mode_replies::readPaymentModes makes of it, list or failure, unchanged.
 */
#include "utils/repository/payment_mode_repository.h"
#include "core/json.h"
#include "core/log.h"

#include "app/model/payment_model/payment_mode_records.h"
#include "utils/repository/rudido_network_repository.h"
#include "utils/repository/sign_in_replies.h"

#include <QDebug>

QCoro::Task<Reply<QList<PaymentMode>>> PaymentModeRepository::modes() {
  const Json reply = co_await RudIdoNetworkRepository::getModeOfPayments();
  co_return payment_mode_replies::readPaymentModes(reply);
}
