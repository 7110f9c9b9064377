#pragma once
// What the sale, reward, checkout and document suites build their carts and payments from: catalogue items as
// the catalogue store gives them, and the checkout's payment modes found by name.
//
//   QVERIFY(QCoro::waitFor(sale().addItemToCart(nullptr, sale_builders::item("A", 10.0, "1.5", 0.1), 10.0)));
//   checkout.select(sale_builders::paymentIndex(checkout, "Cash"));
#include "app/controller/order_controller/checkout_state.h"
#include "app/model/items_model/main_item_data.h"
#include "app/model/items_model/main_item_records.h"
#include "core/json.h"

#include <string>

namespace sale_builders {

// A catalogue item "Item <code>" of the group Flower, ten in stock, with its UPC ("0600<code>"), catalogue and
// supplier SKUs, description, price, cannabis weight and deposit.
inline MainItemData item(const char *code, double price, const char *weight = "1", double deposit = 0.0) {
  Json j = Json::object();
  j["id"] = std::string("row-") + code;
  j["item_code"] = code;
  j["item_name"] = std::string("Item ") + code;
  j["name"] = std::string("Item ") + code;
  j["item_group"] = "Flower";
  j["stock_uom"] = "Nos";
  j["upc"] = std::string("0600") + code;
  j["catalog_sku"] = std::string("CAT-") + code;
  j["supplier_sku"] = std::string("SUP-") + code;
  j["description"] = std::string("About ") + code;
  j["price_list_rate"] = price;
  j["equivalent_to"] = weight;
  j["deposit"] = deposit;
  j["net_weight"] = 1.0;
  j["actual_qty"] = 10;
  return main_item_records::fromJson(j);
}

// The position of the payment mode `name` among the checkout's amounts received; -1 when it offers none.
inline int paymentIndex(const CheckoutState &checkout, const char *name) {
  for (int i = 0; i < checkout.amountsReceived.size(); ++i)
    if (checkout.amountsReceived[i].name() == QLatin1String(name)) return i;
  return -1;
}

// A JSON text as the back office would send it.
inline Json parse(const char *text) { return *json::parse(std::string(text)); }

} // namespace sale_builders
