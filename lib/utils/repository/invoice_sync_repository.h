#pragma once
// The invoice upload's calls as the sync uses them: the requests of the network repositories unchanged, the
// replies read by invoice_sync_replies.h.
#include "utils/repository/invoice_sync_replies.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <chrono>
#include <optional>

class InvoiceSyncRepository {
public:
  // The map sent for a stored row: the invoice without its four stamps, plus "client_reference" and
  // "sync": true after every other key.
  static Json uploadBody(const StoredInvoice &row);
  // POST invoices with the row's upload body, within `deadline` when one is given.
  static QCoro::Task<Reply<UploadedInvoice>> upload(const StoredInvoice &row,
                                                    std::optional<std::chrono::milliseconds> deadline = std::nullopt);
};
