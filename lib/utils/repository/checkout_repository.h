#pragma once
// The checkout's calls to the back office as the checkout uses them: the invoice post and the card
// transaction recorded on an invoice. Each sends the request of the network repositories unchanged and hands
// back what card_flow_replies.h read, with the invoice carried as a KeptValue.
#include "app/model/back_office_reply.h"
#include "app/model/kept_value.h"

#include <QCoro/QCoroTask>
#include <QString>

// The invoice the back office holds for a sale.
struct PostedSale {
  KeptValue invoice; // the invoice map as the back office returned it
  int status = 200;  // 409 when an earlier post of this sale made it
};

class CheckoutRepository {
public:
  // POST invoices with the map and "client_reference" after its keys; read by readPostedInvoice.
  static QCoro::Task<Reply<PostedSale>> postInvoice(KeptValue invoice, QString clientReference);
  // POST invoices/{id}/transaction with one card payment's details. Raises what the call raises.
  static QCoro::Task<Reply<Accepted>> recordCardTransaction(QString deviceId, QString invoiceId, QString modeOfPaymentId,
                                                            KeptValue details);
};
