// The stock reconciliation routes: the inventory pages and the reconciliations posted.
#include "catalogue.h"
#include "route_helpers.h"
#include "routes.h"

#include <QDate>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace fbo {

void registerStockRoutes(BackOffice &office, Data &data) {
  [[maybe_unused]] BackOffice *bo = &office;
  [[maybe_unused]] Data *d = &data;

  office.route("STOCK_RECONSILIATION", "GET", "reconciliations/inventory", [d](Request &r) {
    const QString search = r.q("search");
    const QString group = r.q("item_group");
    const int perPage = std::clamp(intQuery(r, "limit", 50), 1, 500);
    const int page = std::max(1, intQuery(r, "page", 1));
    Json matched = Json::array();
    for (const auto &item : d->catalogue.items()) {
      if (!group.isEmpty() && qs(item["item_group"]) != group) continue;
      if (!search.isEmpty() && search != "null" && !qs(item["item_name"]).contains(search, Qt::CaseInsensitive) &&
          !qs(item["item_code"]).contains(search, Qt::CaseInsensitive))
        continue;
      const int stock = item["actual_qty"].is_number() ? item["actual_qty"].get<int>() : 0;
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
  office.route("STOCK_RECONSILIATION", "POST", "reconciliations", [bo](Request &r) {
    const auto body = r.json();
    if (!body || !body->is_object() || !(*body)["reconciliation"].is_object())
      return messageReply(400, "reconciliation is required");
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
