// The settings routes: the tax tables, the invoice configuration, the embedded-barcode rule, the loyalty
// rewards, the card terminals, and the update download.
#include "catalogue.h"
#include "route_helpers.h"
#include "routes.h"

#include <QDate>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace fbo {

void registerSettingRoutes(BackOffice &office, Data &data) {
  [[maybe_unused]] BackOffice *bo = &office;
  [[maybe_unused]] Data *d = &data;

  // totalResults is the size of the whole fixture, since this list is not paged.
  office.route("SETTING", "GET", "taxes", [d](Request &) {
    return jsonReply(Json{{"statusCode", 200}, {"result", d->fixture("taxes")}, {"totalResults", d->fixture("taxes").size()}});
  });
  office.route("SETTING", "GET", "tax-assignments", [d](Request &) {
    return jsonReply(Json{{"statusCode", 200}, {"result", d->fixture("tax_assignments")},
                          {"totalResults", d->fixture("tax_assignments").size()}});
  });
  office.route("SETTING", "GET", "invoice-configuration", [d](Request &) {
    return jsonReply(okBody(d->fixture("invoice_configuration")));
  });
  office.route("SETTING", "GET", "embedded-barcode", [d](Request &) {
    return jsonReply(d->fixture("embedded_barcode"));
  });
  office.route("SETTING", "GET", "springbig-rewards", [d](Request &r) {
    const Json &all = d->fixture("rewards");
    const int perPage = 5;
    const int total = int(all.size());
    // Five rewards make a page, and pages is total/5 rounded up but at least 1: for example, 12
    // rewards give 3 pages and 0 rewards give 1.
    const int pages = std::max(1, (total + perPage - 1) / perPage);
    // A page below 1 counts as page 1. A page past the end returns an empty list with the same
    // totals.
    const int page = std::max(1, intQuery(r, "page", 1));
    Json list = Json::array();
    // For example, page 3 of 12 rewards copies indices 10 and 11, because the bound is min(12,
    // 15).
    for (int i = (page - 1) * perPage; i < std::min(total, page * perPage); ++i) list.push_back(all[size_t(i)]);
    return jsonReply(Json{{"statusCode", 200}, {"result", list}, {"page", page}, {"total_pages", pages},
                          {"total_results_with_discount_type", total}});
  });
  office.route("SETTING", "GET", "payment-hardware/formatted", [d](Request &r) {
    const QString warehouse = r.q("warehouse_id");
    // An absent warehouse_id and the literal text null are both refused.
    if (warehouse.isEmpty() || warehouse == "null") return messageReply(400, "warehouse_id is required");
    Json list = Json::array();
    for (const auto &t : d->fixture("payment_terminals"))
      if (qs(t.value("warehouseId", Json())) == warehouse) list.push_back(t);
    return jsonReply(okBody(list));
  });

  // The update download: not a real program, so a signed-update check refuses it.
  office.route("UPDATE", "GET", "/downloads/*", [](Request &) {
    // Every path under downloads returns this same short text as a binary body.
    return Reply{200, QByteArray("veltora-pos test bundle\n"), "application/octet-stream"};
  });
}

} // namespace fbo
