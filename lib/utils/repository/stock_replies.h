#pragma once
// The readers of the stock reconciliation replies, and the calls as the reconciliation page's controller uses
// them (the requests of RudIdoNetworkRepository unchanged, the replies read). Nothing else looks into them.
#include "app/model/back_office_reply.h"
#include "core/json.h" // an inventory row is kept as sent: its values go back in the reconciliation as they came

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>

// One page of the warehouse's inventory: its rows (maps, as sent) and the number of pages.
struct InventoryPage {
  Json rows = Json::array();
  int totalPages = 0;
};

namespace stock_replies {

// reconciliations/inventory (the reply's body): "result" a list (entries that are not maps are left out) and
// "totalPages" an integer.
Reply<InventoryPage> readInventoryPage(const Json &body);
// reconciliations (POST): 200 means created.
Reply<Accepted> readReconciliationCreated(const Json &reply);

} // namespace stock_replies

class StockRepository {
public:
  // GET reconciliations/inventory for a page of the group (null: all) and search text. A failed call toasts
  // and comes back as no reply.
  static QCoro::Task<Reply<InventoryPage>> inventoryPage(QString itemGroup, int page, QString search);
  // POST reconciliations {"reconciliation", "reconciliation_items"}. Raises RepositoryError (after its toast)
  // when it cannot be sent.
  static QCoro::Task<Reply<Accepted>> createReconciliation(QObject *context, Json reconciliation, Json lines);
};
