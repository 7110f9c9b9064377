#pragma once
// The readers of the back office's replies in the card flow of a sale and of a refund (the invoice a checkout
// posts is read by invoice_post_replies.h, as the upload's is): the card or cash transaction recorded on an
// invoice, the refund request, the payments of an invoice, the payment modes and an invoice's details. Each takes what the transport handed over for one call (the
// result map {"statusCode", "body", "error_description"}, or null when the call gave nothing) and returns the
// call's typed value or a typed failure. Nothing else looks into these maps.
#include "app/model/back_office_reply.h"
#include "app/model/order_model/refund_documents.h" // RefundPaymentResult, InvoicePayment
#include "core/json.h"

#include <QList>
#include <QString>
#include <optional>

// The refund the back office made: its return invoice and the payments it names.
struct MadeRefund {
  QString refundInvoiceId; // the return invoice's "id"
  // The return invoice as returned; its "payments" are the reply's payment results when it carried none.
  Json invoice;
  // Every payment result, when each names its mode and an amount; std::nullopt when one of them does not.
  std::optional<QList<RefundPaymentResult>> payments;
};

// An invoice's details: the invoice record and the customer it names.
struct InvoiceDetails {
  Json invoice;  // "data"
  Json customer; // "customer" when it is a map, else null
};

namespace card_flow_replies {

// invoices/{id}/transaction: 200 or 201 means recorded; the body is not read. Another success status is
// Unreadable.
Reply<Accepted> readTransactionRecorded(const Json &reply);

// invoices/{id}/refund: 200 or 201, or 409 naming `clientReference`, with "result" {"invoice": map with an "id",
// "invoicePaymentResults": a list that is not empty}. Any other shape of such a reply is Unreadable; other
// statuses are Refused (the caller tells a clear refusal from a passing one by the status); no status is NoReply.
Reply<MadeRefund> readRefund(const Json &reply, const QString &clientReference);

// invoices/{id}/payments, as the repository hands it over (the reply's body): "result" the list of payments;
// rows without a mode are left out. No list is Unreadable.
Reply<QList<InvoicePayment>> readInvoicePayments(const Json &body);

// invoices/{name}: the body's "data" the invoice map and its "customer" (a map, or none). The status is not
// read when the invoice is there; without it the failure is NoReply, Refused or Unreadable by the status.
Reply<InvoiceDetails> readInvoiceDetails(const Json &reply);

} // namespace card_flow_replies
