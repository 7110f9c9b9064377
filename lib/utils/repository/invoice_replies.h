#pragma once
// The readers of the Invoice page's list and of one invoice's details as the back office sends them (the Invoice page's and the refund's calls:
// invoice_repository.h). Nothing else looks into their result maps.
#include "app/model/back_office_reply.h"
#include "app/model/kept_value.h"
#include "app/model/order_model/invoice_list_row.h"
#include "app/model/order_model/invoice_records.h"
#include "app/model/order_model/refund_documents.h"
#include "app/model/order_model/refund_invoice.h"
#include "app/model/payment_model/payment_model.h"
#include "core/json_fwd.h"
#include "core/sale/cents.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace invoice_replies {

// invoices/{id}/mobile: a map with the invoice under "data" (a map) and the customer under "customer" (none
// when it is not a map).
Reply<ShownInvoice> readInvoiceDetails(const Json &reply);
// invoices (the Invoice page's list): status 200 (or 201) with a list under the body's "result"; its readable
// rows, and how many were left out. Anything else is a failure, never an empty list.
Reply<InvoiceListRow::Listing> readInvoiceList(const Json &reply);

} // namespace invoice_replies
