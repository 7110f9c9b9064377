/*
 * Builds the JSON maps of cart lines and cart documents for the local cart store. addedLine gives
 * the fields of a one-unit line. lineMap layers three sources, each overriding the last: defaults
 * from the scanned item, then the document's existing line of the same code and label, then the
 * given fields. newCart and withLines wrap line maps into a document and store their total weight,
 * which weightOfMaps computes. The helpers coerce loose values: textOrNull keeps only text or
 * null, and realOf reads numbers and numeric strings.
 */
#include "app/model/cart_model/cart_document.h"
#include "core/json.h"

#include "app/model/cart_model/cart_lines.h"
#include "app/model/items_model/main_item_records.h"
#include "core/money.h"
#include "core/sale/cart/cart_weight.h"

#include <cmath>

namespace cart_document {

namespace {

Json textOrNull(const Json &v) {
  if (v.is_string() || v.is_null()) return v;
  // Numbers and booleans become their JSON text, for example 12 becomes "12" and true becomes
  // "true"; arrays and objects become null.
  if (v.is_number() || v.is_boolean()) return Json(v.dump());
  return Json();
}

std::optional<double> realOf(const Json &v) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    try {
      // A string money::convertToDouble cannot read, or one giving infinity or NaN, yields nothing
      // instead of throwing.
      const double d = money::convertToDouble(v);
      if (std::isfinite(d)) return d;
    } catch (const std::exception &) {
    }
  }
  return std::nullopt;
}

Json realOrNull(const Json &v) {
  const auto d = realOf(v);
  return d ? Json(*d) : Json();
}

double realOr(const Json &v, double fallback) { return realOf(v).value_or(fallback); }

} // namespace

Json addedLine(const Json &item, double price, const std::optional<QString> &label, bool newCart) {
  const Json &deposit = json::at(item, "deposit");
  Json given = Json::object();
  const Json &code = json::at(item, "item_code");
  // A non-text item code is written as "", so the key is always present.
  given["item_code"] = code.is_string() ? code : Json("");
  // The first line of a new cart carries the codes and base_amount; a line added to an existing
  // cart carries the selling price, names, unit and conversion factor instead.
  if (newCart) {
    given["upc"] = textOrNull(json::at(item, "upc"));
    given["catalog_sku"] = textOrNull(json::at(item, "catalog_sku"));
    given["supplier_sku"] = textOrNull(json::at(item, "supplier_sku"));
    given["qty"] = 1.0;
    given["rate"] = price;
    // A readable deposit is rounded to two decimals; an unreadable one is written as null.
    given["deposit"] = realOf(deposit) ? Json(money::round2(*realOf(deposit))) : Json();
    given["base_amount"] = price;
    given["discount"] = Json();
  } else {
    given["selling_price"] = price;
    given["catalog_sku"] = textOrNull(json::at(item, "catalog_sku"));
    given["supplier_sku"] = Json();
    given["qty"] = 1.0;
    given["rate"] = price;
    given["item_name"] = textOrNull(json::at(item, "item_name"));
    given["description"] = textOrNull(json::at(item, "description"));
    given["deposit"] = realOf(deposit) ? Json(money::round2(*realOf(deposit))) : Json();
    given["uom"] = textOrNull(json::at(item, "stock_uom"));
    given["conversion_factor"] = Json(1);
    given["upc"] = textOrNull(json::at(item, "upc"));
  }
  // Only a present label is written, so a line without one has no "price_label" key at all.
  if (label) given["price_label"] = json::toStd(*label);
  return given;
}

Json lineMap(const Json &given, const QList<MainItemData> &scanned, double mrp,
             const std::function<Json(const QString &)> &batchOf, const TotalCartData *doc) {
  const Json &code = json::at(given, "item_code");
  const QString codeText = code.is_string() ? json::toQ(code.get<std::string>()) : QString();
  const Json &label = json::at(given, "price_label");
  const std::optional<QString> givenLabel =
      label.is_string() ? std::optional<QString>(json::toQ(label.get<std::string>())) : std::nullopt;
  Json rec;
  for (const auto &item : scanned) {
    // The first scanned item with this code supplies the defaults; with no match rec stays null,
    // and every default read from it becomes null, or 0 for the weights.
    if (code.is_string() && item.itemCodeText() == codeText) {
      // The keys read below, written as the stored item writes them.
      rec = main_item_records::toJson(item, {"description", "stock_uom", "name", "catalog_sku", "supplier_sku",
                                             "item_name", "item_code", "item_group", "actual_qty", "image",
                                             "deposit", "net_weight", "equivalent_to"});
      break;
    }
  }
  // mrp fills every price field of the defaults: selling, list, rate, amount and base amount.
  const Json price(mrp);
  Json m = Json::object();
  m["description"] = textOrNull(json::at(rec, "description"));
  m["uom"] = textOrNull(json::at(rec, "stock_uom"));
  m["name"] = textOrNull(json::at(rec, "name"));
  for (const char *key : {"catalog_sku", "supplier_sku", "item_name", "item_code", "item_group"})
    m[key] = textOrNull(json::at(rec, key));
  m["selling_price"] = price;
  m["price_list_rate"] = price;
  m["stock_qty"] = realOrNull(json::at(rec, "actual_qty"));
  m["image"] = textOrNull(json::at(rec, "image"));
  m["qty"] = 1.0;
  m["rate"] = price;
  m["deposit"] = realOrNull(json::at(rec, "deposit"));
  m["amount"] = price;
  m["base_amount"] = price;
  m["discount"] = Json();
  m["discount_amount"] = 0.0;
  m["base_price_list_rate"] = price;
  m["conversion_factor"] = 1;
  m["weight_per_unit"] = realOr(json::at(rec, "net_weight"), 0.0);
  m["total_weight"] = realOr(json::at(rec, "equivalent_to"), 0.0);
  const Json batch = code.is_string() ? batchOf(codeText) : Json();
  // A null batch becomes ""; any other value goes through textOrNull.
  m["batch_no"] = batch.is_null() ? Json("") : textOrNull(batch);
  if (doc) {
    for (const auto &line : doc->items) {
      // The existing line must match both the code and the label (two absent labels count as
      // equal), so lines of one item under different labels stay apart; its written fields
      // override the defaults.
      if (code.is_string() && line.item_code && *line.item_code == codeText && line.price_label == givenLabel) {
        const Json written = line.toJson();
        for (const auto &[k, v] : written.items()) m[k] = v;
        break;
      }
    }
  }
  // The given fields are applied last, so their keys win over both the defaults and the document's
  // line.
  for (const auto &[k, v] : given.items()) m[k] = v;
  return m;
}

Json newCart(const Json &line, const Json &customer, const QString &customerName) {
  Json doc = Json::object();
  doc["customer"] = textOrNull(customer);
  doc["customer_name"] = json::toStd(customerName);
  doc["deposit"] = json::at(line, "deposit");
  // The weight of a new cart is that of its only line.
  doc["total_net_weight"] = weightOfMaps(Json::array({line}));
  doc["base_amount"] = 0.0;
  doc["base_total"] = 0.0;
  doc["total_taxes_and_charges"] = 0.0;
  doc["discount_amount"] = 0.0;
  doc["items"] = Json::array({line});
  // The totals run writes the rows it charges.
  doc["taxes"] = Json::array();
  return doc;
}

Json withLines(Json doc, const Json &items, const Json &customerName) {
  doc["customer_name"] = textOrNull(customerName);
  doc["items"] = items;
  // The last run's charged rows stay until the next run writes its own.
  if (!json::at(doc, "taxes").is_array()) doc["taxes"] = Json::array();
  doc["total_net_weight"] = weightOfMaps(items);
  return doc;
}

double unitWeight(const Json &item) { return realOr(json::at(item, "equivalent_to"), 0.0); }

double unitWeightOf(const MainItemData &item) { return unitWeight(main_item_records::toJson(item, {"equivalent_to"})); }

double weightOfMaps(const Json &items) {
  QList<sale::CartLine> lines;
  for (const auto &m : items) {
    sale::CartLine c;
    // The per-unit weight is read from "total_weight", which lineMap fills from the item's
    // equivalent_to; both values go through cart_lines::gramsOf, with 0 when they are unreadable.
    c.qty = cart_lines::gramsOf(realOr(json::at(m, "qty"), 0.0));
    c.weightPerUnit = cart_lines::gramsOf(realOr(json::at(m, "total_weight"), 0.0));
    lines.append(c);
  }
  // sale::cartWeight's result is converted back through money::fromCents.
  return money::fromCents(sale::cartWeight(lines));
}

} // namespace cart_document
