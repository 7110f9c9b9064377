// The promotion routes: a cart's promotions and the promotions list.
#include "catalogue.h"
#include "route_helpers.h"
#include "routes.h"

#include <QDate>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <vector>

namespace fbo {

void registerPromotionRoutes(BackOffice &office, Data &data) {
  [[maybe_unused]] BackOffice *bo = &office;
  [[maybe_unused]] Data *d = &data;

  // Answers which promotions the posted cart gets: each cart line whose id names a catalogue item
  // takes at most one discount, from the first promotion in fixture order that covers it, and
  // lines naming unknown items are skipped.
  office.route("PROMOTIONS", "POST", "promotions/apply", [d](Request &r) {
    const auto body = r.json();
    if (!body || !body->is_object() || !(*body)["cart_items"].is_array())
      return messageReply(400, "cart_items is required");
    Json applied = Json::array();
    Json discounted = Json::array();
    for (const auto &line : (*body)["cart_items"]) {
      const QString code = qs(line.value("id", Json()));
      const Json *item = findItem(*d, code);
      if (!item) continue;
      for (const auto &p : d->fixture("promotions")) {
        const Json groups = p.value("itemGroups", Json::array());
        const Json codes = p.value("itemCodes", Json::array());
        // A promotion covers the item when its itemGroups list holds the item's group, or its
        // itemCodes list holds the line's id as text.
        const bool hit = std::find(groups.begin(), groups.end(), (*item)["item_group"]) != groups.end() ||
                         std::find(codes.begin(), codes.end(), Json(code.toStdString())) != codes.end();
        if (!hit) continue;
        const double price = number((*item)["price_list_rate"]);
        discounted.push_back({{"itemId", (*item)["id"]}, {"itemCode", (*item)["item_code"]},
                              {"originalSellingPrice", price},
                              {"discountedSellingPrice", cents(price * (1.0 - number(p["discountPercent"]) / 100.0))},
                              {"promotionId", p["id"]}});
        // appliedPromotions names each promotion once, however many lines it discounted.
        bool seen = false;
        for (const auto &a : applied) seen = seen || a["id"] == p["id"];
        if (!seen) applied.push_back({{"id", p["id"]}, {"name", p["name"]}});
        // Stopping at the first matching promotion means a line is never discounted twice.
        break;
      }
    }
    return jsonReply(Json{{"statusCode", 200}, {"appliedPromotions", applied}, {"discountedItems", discounted}});
  });
  office.route("PROMOTIONS", "GET", "promotions/formatted", [d](Request &) {
    return jsonReply(okBody(d->fixture("promotions")));
  });
}

} // namespace fbo
