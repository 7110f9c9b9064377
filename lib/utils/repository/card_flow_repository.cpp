/*
 * Hands the card flow's terminal calls to RudIdoNetworkRepository unchanged, moving the callback
 * and the stored result through. reportFailure completes with whatever storeLogs completes with
 * for the given context.
 */
#include "utils/repository/card_flow_repository.h"

#include "utils/repository/rudido_network_repository.h"

void CardFlowRepository::startCardSale(double amount, PaymentTerminalExchange::Done done) {
  RudIdoNetworkRepository::initiatePaymentSockets(amount, std::move(done));
}

void CardFlowRepository::startCardRefund(double amount, QString storedResult, PaymentTerminalExchange::Done done) {
  RudIdoNetworkRepository::initiatePaymentSocketsRefund(amount, std::move(storedResult), std::move(done));
}

QCoro::Task<bool> CardFlowRepository::reportFailure(QObject *context) {
  co_return co_await RudIdoNetworkRepository::storeLogs(context);
}
