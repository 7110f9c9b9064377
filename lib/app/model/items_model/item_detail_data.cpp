#include "app/model/items_model/item_detail_data.h"
#include "core/json.h"

#include "app/model/items_model/main_item_data.h"

#include <cmath>

namespace {

using ReadError = ItemDetailData::ReadError;

[[noreturn]] void fail(const char *key, const char *why) {
  throw ReadError(std::string("\"") + key + "\": " + why);
}

const Json &member(const Json &obj, const char *key) {
  static const Json null;
  auto it = obj.find(key);
  return it == obj.end() ? null : *it;
}

// A text value; a number or flag is kept in its text form rather than failing the whole detail.
std::optional<QString> text(const Json &obj, const char *key) {
  const Json &v = member(obj, key);
  if (v.is_null()) return std::nullopt;
  return QString::fromStdString(record::textForm(v));
}

// A JSON number as received; a numeric text becomes its number; null stays null.
Json number(const Json &obj, const char *key) {
  const Json &v = member(obj, key);
  if (v.is_null() || v.is_number()) return v;
  if (v.is_string()) {
    const std::string &s = v.get_ref<const std::string &>();
    if (s.empty()) return Json();
    if (auto d = record::parseDecimal(s)) return Json(*d);
  }
  fail(key, "not a number");
}

// A real number through the shared coercion: absent or null as 0, a text must read as a number.
double decimal(const Json &obj, const char *key) {
  const Json &v = member(obj, key);
  if (v.is_null()) return 0.0;
  if (v.is_number()) {
    const double d = v.get<double>();
    if (!std::isfinite(d)) fail(key, "not a finite number");
    return d;
  }
  if (v.is_string()) {
    if (auto d = record::parseDecimal(v.get_ref<const std::string &>())) return *d;
  }
  fail(key, "not a number");
}

// A price, quantity or weight a store can hold: from 0 up to `max`, else the detail is refused naming the key.
Json ranged(const char *key, Json v, double max) {
  if (v.is_number()) {
    const double d = v.get<double>();
    if (!std::isfinite(d) || d < 0.0 || d > max) fail(key, "out of range");
  }
  return v;
}
double ranged(const char *key, double d, double max) {
  if (!std::isfinite(d) || d < 0.0 || d > max) fail(key, "out of range");
  return d;
}

double asDouble(const Json &v) {
  if (v.is_number()) {
    const double d = v.get<double>();
    return std::isfinite(d) ? d : 0.0;
  }
  return 0.0;
}

} // namespace

ItemDetailData::Data ItemDetailData::Data::fromJson(const Json &obj) {
  if (!obj.is_object()) throw ReadError("\"data\": not a JSON object");
  Data d;
  d.productImage = member(obj, "product_image");
  d.productCode = text(obj, "product_code");
  d.productName = text(obj, "product_name");
  d.brand = text(obj, "brand");
  d.uom = text(obj, "uom");
  d.catalogSku = text(obj, "catalog_sku");
  d.batchTracking = text(obj, "batch_tracking");
  const Json &eol = member(obj, "end_of_life");
  if (!eol.is_null()) {
    if (!eol.is_string()) fail("end_of_life", "not a date text");
    d.endOfLife = record::parseIsoDateTime(eol.get_ref<const std::string &>());
    if (!d.endOfLife) fail("end_of_life", "not a date text");
  }
  d.weightPerUnit = ranged("weight_per_unit", number(obj, "weight_per_unit"), MainItemData::kMaxWeightGrams);
  d.netWeight = ranged("net_weight", decimal(obj, "net_weight"), MainItemData::kMaxWeightGrams);
  d.equivalentTo = ranged("equivalent_to", decimal(obj, "equivalent_to"), MainItemData::kMaxWeightGrams);
  d.modelName = member(obj, "model_name");
  d.description = member(obj, "description");
  d.shortDescription = member(obj, "short_description");
  d.notes = member(obj, "notes");
  d.releaseDate = member(obj, "release_date");
  d.manufacturer = member(obj, "manufacturer");
  d.heroShotUri = member(obj, "hero_shot_uri");
  d.curated = text(obj, "curated");
  d.volume = member(obj, "volume");
  d.strain = member(obj, "strain");
  d.thcMin = member(obj, "thc_min");
  d.thcMax = member(obj, "thc_max");
  d.cbdMin = member(obj, "cbd_min");
  d.cbdMax = member(obj, "cbd_max");
  d.terpenes = member(obj, "terpenes");
  d.productPrice = ranged("product_price", number(obj, "product_price"), MainItemData::kMaxPrice);
  d.productQty = ranged("product_qty", number(obj, "product_qty"), MainItemData::kMaxQuantity);
  d.itemLinking = member(obj, "item_linking");
  const Json &entries = member(obj, "stockEntries");
  if (!entries.is_array()) fail("stockEntries", "not a list");
  d.stockEntries = entries;
  return d;
}

Json ItemDetailData::Data::toJson() const {
  auto opt = [](const std::optional<QString> &v) { return v ? Json(v->toStdString()) : Json(); };
  Json j = Json::object();
  j["product_image"] = productImage;
  j["product_code"] = opt(productCode);
  j["product_name"] = opt(productName);
  j["brand"] = opt(brand);
  j["uom"] = opt(uom);
  j["end_of_life"] = endOfLife ? Json(record::formatIsoDate(*endOfLife)) : Json();
  j["weight_per_unit"] = weightPerUnit;
  j["model_name"] = modelName;
  j["description"] = description;
  j["short_description"] = shortDescription;
  j["net_weight"] = record::finiteNumber(netWeight);
  j["equivalent_to"] = record::finiteNumber(equivalentTo);
  j["release_date"] = releaseDate;
  j["manufacturer"] = manufacturer;
  j["hero_shot_uri"] = heroShotUri;
  j["curated"] = opt(curated);
  j["volume"] = volume;
  j["strain"] = strain;
  j["thc_min"] = thcMin;
  j["thc_max"] = thcMax;
  j["cbd_min"] = cbdMin;
  j["cbd_max"] = cbdMax;
  j["product_price"] = productPrice;
  j["product_stock"] = productQty;
  j["item_linking"] = itemLinking;
  j["batch_tracking"] = opt(batchTracking);
  return j;
}

QString ItemDetailData::Data::displayName(const QString &name) {
  const int dash = name.indexOf(QLatin1Char('-'));
  return dash < 0 ? name : name.mid(dash + 1).trimmed();
}

QString ItemDetailData::Data::rangeText(const Json &min, const Json &max) {
  auto bound = [](const Json &v) {
    return v.is_null() ? QStringLiteral("0") : QString::fromStdString(record::textForm(v));
  };
  return bound(min) + QStringLiteral("% - ") + bound(max) + QStringLiteral("%");
}

QString ItemDetailData::Data::weightText(double grams) {
  // nlohmann writes a double in its shortest round-trip form and keeps ".0" on whole values.
  const Json v = std::isfinite(grams) ? Json(grams) : Json(0.0);
  return QString::fromStdString(v.dump()) + QStringLiteral("g");
}

QString ItemDetailData::Data::textOr(const Json &value, const QString &placeholder) {
  if (value.is_null()) return placeholder;
  return QString::fromStdString(record::textForm(value));
}

bool ItemDetailData::Data::inStock() const { return productQty.is_number() && asDouble(productQty) > 0.0; }

QString ItemDetailData::Data::notesText() const { return textOr(notes, QString()); }

MainItemData ItemDetailData::Data::addToCartItem() const {
  std::optional<QString> shortText;
  if (!shortDescription.is_null()) shortText = QString::fromStdString(record::textForm(shortDescription));
  return MainItemData::fromValues(catalogSku, shortText, productCode, productName, asDouble(productPrice), stockEntries,
                                  productQty, uom, Json(asDouble(weightPerUnit)));
}

ItemDetailData ItemDetailData::fromJson(const Json &obj) {
  if (!obj.is_object()) throw ReadError("reply: not a JSON object");
  ItemDetailData r;
  r.message = text(obj, "message");
  const Json &success = member(obj, "success");
  if (success.is_boolean()) r.success = success.get<bool>();
  const Json &data = member(obj, "data");
  if (!data.is_null()) r.data = Data::fromJson(data);
  return r;
}

Json ItemDetailData::toJson() const {
  Json j = Json::object();
  j["message"] = message ? Json(message->toStdString()) : Json();
  j["data"] = data ? data->toJson() : Json();
  j["success"] = success ? Json(*success) : Json();
  return j;
}
