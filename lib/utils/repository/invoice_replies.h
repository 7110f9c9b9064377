#pragma once
// The reader of one invoice's details as the back office sends them, and the call as the Invoice page uses it
// (the request of NetworkRepository unchanged, the reply read). Nothing else looks into the result map.
#include "app/model/back_office_reply.h"
#include "app/model/order_model/invoice_list_row.h"
#include "app/model/order_model/invoice_records.h"
#include "core/json_fwd.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <optional>

namespace invoice_replies {

// invoices/{id}/mobile: a map with the invoice under "data" (a map) and the customer under "customer" (none
// when it is not a map).
Reply<ShownInvoice> readInvoiceDetails(const Json &reply);

} // namespace invoice_replies

class InvoiceRepository {
public:
  // GET invoices/{name}/mobile. Raises std::runtime_error when the call gave nothing at all (it has toasted
  // why).
  static QCoro::Task<Reply<ShownInvoice>> details(QObject *context, QString name);
  // The invoice kept on this terminal under `name` (its creation shown as its date); none when none is.
  static QCoro::Task<std::optional<ShownInvoice>> kept(QString name);
  // The Invoice page's list: the back office's invoices of the store (getPosInvoiceList, at most `limit`), in
  // the order sent; none when the call gave no list (it has told the cashier).
  static QCoro::Task<std::optional<QList<InvoiceListRow>>> listing(QObject *context, QString endDate, int limit,
                                                                   QString search, QString startDate);
  // The invoices kept on this terminal for the list, those whose name contains `search`.
  static QCoro::Task<QList<InvoiceListRow>> keptListing(QString search);
};
