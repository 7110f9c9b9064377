/*
 * Reads an item's detail reply {"message", "data", "success"} and writes it back through field
 * tables, then derives shown texts and a cart line from the detail. The reply's table reads "data"
 * as a nested record through the same kDetailFields that Data::fromJson and Data::toJson use, so
 * both paths take the same keys and limits. The text helpers render names, ranges and weights for
 * display, and addToCartItem turns the detail into the MainItemData the cart adds, with price and
 * weight always finite.
 */
#include "app/model/items_model/item_detail_data.h"
#include "core/shown_text.h"
#include "core/json.h"

#include "app/model/common/record_fields.h"
#include "app/model/items_model/main_item_data.h"

#include <cmath>

namespace {

using record::Field;
using record::Rule;
using Detail = ItemDetailData::Data;

// Gives 0 when the value yields no number, or when that number is NaN or infinite, so callers
// never pass on a non-finite amount.
double asDouble(const KeptValue &v) {
  const std::optional<double> d = v.number();
  return d && std::isfinite(*d) ? *d : 0.0;
}

// In the written (logged) order; "catalog_sku", "notes", "terpenes" and "stockEntries" are read only, and the
// quantity is written as "product_stock". Texts sent as numbers or flags are kept in their text form; prices,
// quantities and weights must lie from 0 (the stock from below 0) up to what a store can hold.
const Field<Detail> kDetailFields[] = {
    {"product_image", Rule::Any, &Detail::productImage},
    {"product_code", Rule::TextForm, &Detail::productCode},
    {"product_name", Rule::TextForm, &Detail::productName},
    {"brand", Rule::TextForm, &Detail::brand},
    {"uom", Rule::TextForm, &Detail::uom},
    {"end_of_life", Rule::DateOnly, &Detail::endOfLife},
    {.key = "weight_per_unit", .rule = Rule::NumberFromText, .member = &Detail::weightPerUnit, .upTo = MainItemData::kMaxWeightGrams},
    {"model_name", Rule::Any, &Detail::modelName},
    {"description", Rule::Any, &Detail::description},
    {"short_description", Rule::Any, &Detail::shortDescription},
    {.key = "net_weight", .rule = Rule::NetWeight, .member = &Detail::netWeight, .upTo = MainItemData::kMaxWeightGrams},
    {.key = "equivalent_to", .rule = Rule::NetWeight, .member = &Detail::equivalentTo, .upTo = MainItemData::kMaxWeightGrams},
    {"release_date", Rule::Any, &Detail::releaseDate},
    {"manufacturer", Rule::Any, &Detail::manufacturer},
    {"hero_shot_uri", Rule::Any, &Detail::heroShotUri},
    {"curated", Rule::TextForm, &Detail::curated},
    {"volume", Rule::Any, &Detail::volume},
    {"strain", Rule::Any, &Detail::strain},
    {"thc_min", Rule::Any, &Detail::thcMin},
    {"thc_max", Rule::Any, &Detail::thcMax},
    {"cbd_min", Rule::Any, &Detail::cbdMin},
    {"cbd_max", Rule::Any, &Detail::cbdMax},
    {.key = "product_price", .rule = Rule::NumberFromText, .member = &Detail::productPrice, .upTo = MainItemData::kMaxPrice},
    {.key = "product_qty",
     .rule = Rule::NumberFromText,
     .member = &Detail::productQty,
     .storedKey = "product_stock",
     .upTo = MainItemData::kMaxQuantity,
     .belowZero = true},
    {"item_linking", Rule::Any, &Detail::itemLinking},
    {"batch_tracking", Rule::TextForm, &Detail::batchTracking},
    {"catalog_sku", Rule::TextForm, &Detail::catalogSku, false},
    {"notes", Rule::Any, &Detail::notes, false},
    {"terpenes", Rule::Any, &Detail::terpenes, false},
    {"stockEntries", Rule::RequiredList, &Detail::stockEntries, false},
};

// "data" goes through the nested detail table, so a reply is read with the same keys and limits as
// Data::fromJson.
const Field<ItemDetailData> kDetailReplyFields[] = {
    {"message", Rule::TextForm, &ItemDetailData::message},
    {"data", Rule::Record, record::nested<ItemDetailData, Detail, &ItemDetailData::data, kDetailFields>()},
    {"success", Rule::LooseBoolean, &ItemDetailData::success},
};

} // namespace

ItemDetailData::Data ItemDetailData::Data::fromJson(const Json &obj) {
  // A detail that is not a map fails here with ReadError before any key is read.
  if (!obj.is_object()) throw ReadError("\"data\": not a JSON object");
  Data d;
  record::readFields(d, kDetailFields, obj);
  return d;
}

Json ItemDetailData::Data::toJson() const { return record::writeTable(*this, kDetailFields); }

// Only the text after the first dash is kept, trimmed: a name neutralised to "Acme - Blue Dream"
// gives "Blue Dream"; a name with no dash is kept whole.
QString ItemDetailData::Data::displayName(const QString &sentName) {
  const QString name = shown_text::neutralised(sentName);
  const int dash = name.indexOf(QLatin1Char('-'));
  return dash < 0 ? name : name.mid(dash + 1).trimmed();
}

// A null bound shows as "0": a null min and a max whose text is "22" give "0% - 22%".
QString ItemDetailData::Data::rangeText(const KeptValue &min, const KeptValue &max) {
  auto bound = [](const KeptValue &v) { return v.isNull() ? QStringLiteral("0") : v.text(); };
  return bound(min) + QStringLiteral("% - ") + bound(max) + QStringLiteral("%");
}

// 2.0 gives "2.0g", 3.5 gives "3.5g", and NaN or infinity gives "0.0g".
QString ItemDetailData::Data::weightText(double grams) {
  // nlohmann writes a double in its shortest round-trip form and keeps ".0" on whole values.
  const Json v = std::isfinite(grams) ? Json(grams) : Json(0.0);
  return QString::fromStdString(v.dump()) + QStringLiteral("g");
}

// Only null takes the placeholder; any other value, an empty text among them, gives its own text.
QString ItemDetailData::Data::textOr(const KeptValue &value, const QString &placeholder) {
  return value.isNull() ? placeholder : value.text();
}

// Out of stock when the quantity yields no number, is not finite, or is 0 or below.
bool ItemDetailData::Data::inStock() const { return productQty.number() && asDouble(productQty) > 0.0; }

// Null notes give an empty text.
QString ItemDetailData::Data::notesText() const { return textOr(notes, QString()); }

// A null short description is passed as none rather than as a text. Price and weight per unit go
// through asDouble, so a missing or non-finite value reaches the cart item as 0.
MainItemData ItemDetailData::Data::addToCartItem() const {
  std::optional<QString> shortText;
  if (!shortDescription.isNull()) shortText = shortDescription.text();
  return MainItemData::fromValues(catalogSku, shortText, productCode, productName, asDouble(productPrice), stockEntries,
                                  productQty, uom, KeptValue(Json(asDouble(weightPerUnit))));
}

// The reply itself must be a map; its keys are then read through kDetailReplyFields.
ItemDetailData ItemDetailData::fromJson(const Json &obj) {
  if (!obj.is_object()) throw ReadError("reply: not a JSON object");
  ItemDetailData r;
  record::readFields(r, kDetailReplyFields, obj);
  return r;
}

Json ItemDetailData::toJson() const { return record::writeTable(*this, kDetailReplyFields); }
