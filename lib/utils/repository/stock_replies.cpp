/*
 * Reads the inventory pages and builds the reconciliation request. Each inventory row keeps its
 * whole received map as text in `sent`, and reconciliationLines parses that text back. The lines
 * therefore carry the back office's own id, name, image and stock values rather than the text
 * forms shown on screen.
 */
#include "utils/repository/stock_replies.h"
#include "core/json.h"
#include "core/log.h"

#include "app/model/common/record_fields.h"
#include "utils/repository/rudido_network_repository.h"
#include "utils/repository/sign_in_replies.h"

#include <QDebug>

namespace stock_replies {

namespace {
QString textOf(const Json &row, const char *key) { return QString::fromStdString(record::textForm(json::at(row, key))); }
} // namespace

InventoryRow readInventoryRow(const Json &row) {
  InventoryRow r;
  // The id is kept in its dumped JSON form, so a numeric id and a text id stay distinct.
  r.id = QString::fromUtf8(json::dump(json::at(row, "id")));
  r.itemCode = textOf(row, "item_code");
  r.name = textOf(row, "name");
  r.image = textOf(row, "image");
  r.itemGroup = textOf(row, "item_group");
  // When the price is null, sellingPrice stays unset rather than taking a text form.
  if (!json::at(row, "selling_price").is_null()) r.sellingPrice = textOf(row, "selling_price");
  r.frontRoomStock = textOf(row, "totalFrontRoomStock");
  r.backRoomStock = textOf(row, "totalBackRoomStock");
  r.sent = json::dump(row);
  return r;
}

Reply<InventoryPage> readInventoryPage(const Json &body) {
  // This reader takes the body, not the result map; a null body gives a default failure with no
  // status or message.
  if (body.is_null()) return BackOfficeFailure{};
  const Json &result = json::at(body, "result");
  const Json &pages = json::at(body, "totalPages");
  if (!result.is_array() || !pages.is_number_integer()) {
    qCWarning(lcBackOffice) << "Unreadable inventory page: no result or totalPages";
    BackOfficeFailure f;
    f.kind = BackOfficeFailure::Kind::Unreadable;
    f.bodyIsMap = body.is_object();
    f.message = json::str(body, "message");
    return f;
  }
  InventoryPage page;
  for (const Json &row : result)
    if (row.is_object()) page.rows.append(readInventoryRow(row));
  page.totalPages = int(pages.get<qint64>());
  return page;
}

Reply<Accepted> readReconciliationCreated(const Json &reply) {
  if (auto failure = sign_in_replies::notDone(reply)) return *failure;
  return Accepted{};
}

Json reconciliationMap(const ReconciliationHeader &header) {
  Json map = Json::object();
  map["warehouse_id"] = json::toStd(header.warehouseId);
  map["is_back_room"] = header.isBackRoom;
  return map;
}

Json reconciliationLines(const QList<InventoryRow> &counted, bool backRoom) {
  Json lines = Json::array();
  for (const InventoryRow &row : counted) {
    // A `sent` text that does not parse is read as an empty map.
    const Json sent = json::parse(row.sent).value_or(Json::object());
    Json line = Json::object();
    line["item_id"] = json::at(sent, "id");
    line["name"] = json::at(sent, "name");
    line["image"] = json::at(sent, "image");
    // Inventory rows may come without "stock": the stock shown for the chosen room is what was counted against.
    const Json &stock = json::at(sent, "stock");
    line["stock_qty"] = stock.is_null() ? json::at(sent, backRoom ? "totalBackRoomStock" : "totalFrontRoomStock") : stock;
    // An uncounted row sends null as its reconciled quantity.
    line["stock_qty_reconciled"] = row.counted ? Json(*row.counted) : Json();
    lines.push_back(line);
  }
  return lines;
}

} // namespace stock_replies
