#include "utils/repository/checkout_repository.h"
#include "core/json.h"

#include "utils/repository/card_flow_replies.h"
#include "utils/repository/network_repository.h"
#include "utils/repository/rudido_network_repository.h"

QCoro::Task<Reply<PostedSale>> CheckoutRepository::postInvoice(KeptValue invoice, QString clientReference) {
  Json body(invoice);
  body["client_reference"] = clientReference.toStdString();
  const Json result = co_await NetworkRepository::createInvoice(nullptr, body);
  const Reply<PostedInvoice> posted = card_flow_replies::readPostedInvoice(result, clientReference);
  if (!posted) co_return posted.failure();
  co_return PostedSale{KeptValue(posted->invoice), posted->status};
}

QCoro::Task<Reply<Accepted>> CheckoutRepository::recordCardTransaction(QString deviceId, QString invoiceId,
                                                                       QString modeOfPaymentId, KeptValue details) {
  const Json reply = co_await RudIdoNetworkRepository::updateInvoicePaymentTransactionDetails(
      nullptr, deviceId, invoiceId, modeOfPaymentId, Json(details));
  co_return card_flow_replies::readTransactionRecorded(reply);
}
