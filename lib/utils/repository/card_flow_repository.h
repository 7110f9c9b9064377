#pragma once
// The card flow's calls as the checkout and the refund's payment step use them: a card sale or a card refund on
// the store's terminal (payment_terminal_exchange.h), and the failure report of a refund whose terminal could
// not be started. The back-office calls around them (the invoice, its card transaction, the refund request)
// are in checkout_repository.h and invoice_repository.h; their replies are read by card_flow_replies.h.
#include "utils/repository/card_flow_replies.h"
#include "utils/repository/payment_terminal_exchange.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class CardFlowRepository {
public:
  // A card sale of `amount` dollars on the saved terminal: `done` gets exactly one outcome, later. Raises when
  // the exchange cannot be started.
  static void startCardSale(double amount, PaymentTerminalExchange::Done done);
  // A card refund of `amount` dollars against the sale's stored terminal result (`storedResult`, as kept with
  // the invoice): `done` gets exactly one outcome, later. Raises when the exchange cannot be started.
  static void startCardRefund(double amount, QString storedResult, PaymentTerminalExchange::Done done);
  // Where a failure report would go: sends none and completes with true.
  static QCoro::Task<bool> reportFailure(QObject *context);
};
