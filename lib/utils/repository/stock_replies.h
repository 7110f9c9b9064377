#pragma once
// The readers of the stock reconciliation replies and the writer of the reconciliation it posts (the calls:
// stock_repository.h). Nothing else looks into them.
#include "app/model/back_office_reply.h"
#include "app/model/stock/stock_values.h"
#include "core/json_fwd.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

namespace stock_replies {

// One inventory row (a map): its values as the tables show them, and the row itself as sent.
InventoryRow readInventoryRow(const Json &row);
// reconciliations/inventory (the reply's body): "result" a list (entries that are not maps are left out) and
// "totalPages" an integer.
Reply<InventoryPage> readInventoryPage(const Json &body);
// reconciliations (POST): 200 or 201 means created.
Reply<Accepted> readReconciliationCreated(const Json &reply);

// {"warehouse_id", "is_back_room"}
Json reconciliationMap(const ReconciliationHeader &header);
// One line per counted row: "item_id", "name" and "image" as the row was sent; "stock_qty" the row's "stock",
// or when it has none the room's stock it was counted against; "stock_qty_reconciled" the count.
Json reconciliationLines(const QList<InventoryRow> &counted, bool backRoom);

} // namespace stock_replies
