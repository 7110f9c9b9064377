// The stock reconciliation routes: the inventory pages and the reconciliations posted.
#include "catalogue.h"
#include "route_helpers.h"
#include "routes.h"

#include <QDate>
#include <QRegularExpression>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace fbo {

namespace {
// A barcode as a scan meets it: its text in any case, and an all-digit code of up to 14 digits whatever leading
// zeros it is written with (its GTIN-14 form: an EAN-13 "0" + UPC-A is that UPC-A).
QString inventoryBarcodeKey(const QString &code) {
  static const QRegularExpression digits(QStringLiteral("^[0-9]{1,14}$"));
  if (!digits.match(code).hasMatch()) return code.toLower();
  return code.rightJustified(14, QLatin1Char('0'));
}

// Whether the count page's search text finds `item`, as the terminal finds an item: a part of its name or item
// code, letters in any case (its search); or the whole of its barcode, of one of its additional barcodes or of its
// supplier SKU (a scan, and the code inside a scale label).
bool inventoryMatches(const Json &item, const QString &search) {
  for (const char *key : {"item_name", "item_code"})
    if (qs(item.value(key, Json())).contains(search, Qt::CaseInsensitive)) return true;
  const QString whole = search.trimmed();
  if (whole.isEmpty()) return false;
  static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
  QStringList codes{qs(item.value("upc", Json())), qs(item.value("supplier_sku", Json()))};
  const Json &extra = item.value("additional_upc_list", Json());
  if (extra.is_array())
    for (const Json &e : extra) codes << qs(e).split(separators, Qt::SkipEmptyParts);
  else
    codes << qs(extra).split(separators, Qt::SkipEmptyParts);
  const QString key = inventoryBarcodeKey(whole);
  return std::any_of(codes.cbegin(), codes.cend(),
                     [&](const QString &c) { return !c.isEmpty() && inventoryBarcodeKey(c) == key; });
}
} // namespace

void registerStockRoutes(BackOffice &office, Data &data) {
  [[maybe_unused]] BackOffice *bo = &office;
  [[maybe_unused]] Data *d = &data;

  // Stock is kept per store: the inventory shows the named store's, and a request that names none (or one
  // this back office does not know) is refused with the reason.
  office.route("STOCK_RECONSILIATION", "GET", "reconciliations/inventory", [d](Request &r) {
    int warehouse = 0;
    if (auto refused = refuseWithoutWarehouse(*d, r.q("warehouse_id"), "warehouse_id", &warehouse)) return *refused;
    const QString search = r.q("search");
    const QString group = r.q("item_group");
    const int perPage = std::clamp(intQuery(r, "limit", 50), 1, 500);
    const int page = std::max(1, intQuery(r, "page", 1));
    Json matched = Json::array();
    for (const auto &item : d->catalogue.items()) {
      if (!group.isEmpty() && qs(item["item_group"]) != group) continue;
      if (!search.isEmpty() && search != "null" && !inventoryMatches(item, search)) continue;
      const int stock = item["actual_qty"].is_number() ? stockIn(item["actual_qty"].get<int>(), warehouse) : 0;
      matched.push_back({{"id", item["id"]}, {"item_code", item["item_code"]}, {"name", item["item_name"]},
                         {"image", item["image"]}, {"item_group", item["item_group"]},
                         {"totalBackRoomStock", stock / 3}, {"totalFrontRoomStock", stock - stock / 3},
                         {"selling_price", item["price_list_rate"]}});
    }
    const int total = int(matched.size());
    Json rows = Json::array();
    for (int i = (page - 1) * perPage; i < std::min(total, page * perPage); ++i) rows.push_back(matched[size_t(i)]);
    return jsonReply(Json{{"statusCode", 200}, {"result", rows}, {"page", page},
                          {"totalPages", std::max(1, (total + perPage - 1) / perPage)}, {"totalResults", total}});
  });
  office.route("STOCK_RECONSILIATION", "POST", "reconciliations", [bo, d](Request &r) {
    const auto body = r.json();
    if (!body || !body->is_object() || !(*body)["reconciliation"].is_object())
      return messageReply(400, "reconciliation is required");
    // A count belongs to the store whose stock was counted.
    const Json &store = (*body)["reconciliation"].value("warehouse_id", Json());
    if (!store.is_null() && !store.is_string()) return messageReply(422, "warehouse_id must be a text");
    if (auto refused = refuseWithoutWarehouse(*d, qs(store), "warehouse_id", nullptr)) return *refused;
    const Json lines = body->value("reconciliation_items", Json());
    if (!lines.is_array() || lines.empty()) return messageReply(422, "No items to reconcile");
    Json rec = *body;
    rec["id"] = newId("REC", *bo);
    rec["creation"] = nowIso();
    stateList(*bo, "reconciliations").push_back(rec);
    return jsonReply(okBody(Json{{"id", rec["id"]}, {"items", lines.size()}}, "Reconciliation created successfully"));
  });
}

} // namespace fbo
