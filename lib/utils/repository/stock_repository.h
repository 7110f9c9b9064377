#pragma once
// The stock reconciliation's calls as the reconciliation page's controller uses them: the requests of the
// network repositories unchanged, the replies read and the reconciliation written by stock_replies.h.
#include "utils/repository/stock_replies.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class StockRepository {
public:
  // GET reconciliations/inventory for a page of the group (null: all) and search text. A failed call toasts
  // and comes back as no reply.
  static QCoro::Task<Reply<InventoryPage>> inventoryPage(QString itemGroup, int page, QString search);
  // POST reconciliations {"reconciliation", "reconciliation_items"} of the counted rows. Raises RepositoryError
  // (after its toast) when it cannot be sent.
  static QCoro::Task<Reply<Accepted>> createReconciliation(QObject *context, ReconciliationHeader header,
                                                           QList<InventoryRow> counted);
};
