/*
 * Reads, writes and stores catalogue items from one field table built from MAIN_ITEM_DATA_FIELDS,
 * with ranges on the money, stock and weight keys. tryFromJson and fromJson read through that
 * table into a MainItemData, toJson writes every key or only chosen ones, and storedFormOf
 * normalises a row straight to its stored JSON without building the record. indexFieldsOf takes
 * the catalogue's index columns from a stored map in one pass. Both tables are function-local
 * statics, built on first use and shared by every call after.
 */
#include "app/model/items_model/main_item_records.h"
#include "core/json.h"

#include "app/model/common/record_fields.h"

#include <QRegularExpression>

#include <cmath>
#include <string_view>
#include <unordered_map>

namespace {

const record::FieldTable<StockEntry> &stockEntryFieldTable() {
  // Only these two keys are read from an entry: "batch_no" in its text form, "stock_value" kept as
  // received.
  static const record::FieldTable<StockEntry> t({
      {"batch_no", record::Kind::TextForm, &StockEntry::batchNo},
      {"stock_value", record::Kind::Any, &StockEntry::stockValue},
  });
  return t;
}

const record::FieldTable<MainItemData> &mainItemTable() {
// Each macro entry becomes one {key, kind, member} row, so the table follows the field list's
// order and length.
#define POS_ITEM_FIELD(member, key, kind) {key, record::Kind::kind, &MainItemData::member},
  // What a store can hold where the terminal reads money, stock and weights: a row outside is refused with
  // the key named, so no absurd price or stock reaches a cart, a card or a total. Stock may be below 0: an
  // oversold item still sells.
  static const record::FieldTable<MainItemData> t(
      {MAIN_ITEM_DATA_FIELDS(POS_ITEM_FIELD)},
      {{"price_list_rate", {0.0, MainItemData::kMaxPrice}},
       {"standard_rate", {0.0, MainItemData::kMaxPrice}},
       {"deposit", {0.0, MainItemData::kMaxPrice}},
       {"actual_qty", {-MainItemData::kMaxQuantity, MainItemData::kMaxQuantity}},
       {"net_weight", {0.0, MainItemData::kMaxWeightGrams}},
       {"weight_per_unit", {0.0, MainItemData::kMaxWeightGrams}},
       {"equivalent_to", {0.0, MainItemData::kMaxWeightGrams}}});
#undef POS_ITEM_FIELD
  return t;
}

std::optional<double> storedFiniteNumber(const Json &v) {
  // Only a finite JSON number counts; a numeric text such as "12" gives nullopt, leaving the index
  // column absent.
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

// Obj is a forwarding reference, so the rvalue overload of storedFormOf hands the row to normalise
// as an rvalue while the const overload passes it by reference.
template <class Obj> std::optional<Json> normalisedItem(Obj &&obj, QString *error, QString *errorKey) {
  std::string why;
  std::string key;
  auto stored = mainItemTable().normalise(std::forward<Obj>(obj), &why, &key);
  // The out texts are set only on failure, so a caller's earlier text is left as it was after a
  // success.
  if (!stored && error) *error = QString::fromStdString(why);
  if (!stored && errorKey) *errorKey = QString::fromStdString(key);
  return stored;
}

} // namespace

namespace main_item_records {

std::optional<MainItemData> tryFromJson(const Json &obj, QString *error, QString *errorKey) {
  MainItemData item;
  std::string why;
  std::string key;
  // On failure the local item is discarded and nullopt returned, so no partly filled record leaves
  // this function.
  if (!mainItemTable().read(obj, item, &why, &key)) {
    if (error) *error = QString::fromStdString(why);
    if (errorKey) *errorKey = QString::fromStdString(key);
    return std::nullopt;
  }
  return item;
}

MainItemData fromJson(const Json &obj) {
  MainItemData item;
  std::string why;
  // Unlike tryFromJson, the failing key is not asked for; only the reason goes into the exception,
  // after "item record: ".
  if (!mainItemTable().read(obj, item, &why)) throw record::ReadError("item record: " + why);
  return item;
}

Json toJson(const MainItemData &item) { return mainItemTable().write(item); }

Json toJson(const MainItemData &item, std::initializer_list<const char *> keys) {
  return mainItemTable().writeKeys(item, keys);
}

std::optional<Json> storedFormOf(const Json &obj, QString *error, QString *errorKey) {
  return normalisedItem(obj, error, errorKey);
}

std::optional<Json> storedFormOf(Json &&obj, QString *error, QString *errorKey) {
  return normalisedItem(std::move(obj), error, errorKey);
}

QStringList additionalUpcsOf(const Json &v) {
  QStringList out;
  if (v.is_array()) {
    for (const Json &e : v)
      if (e.is_string() && !e.get_ref<const std::string &>().empty())
        out.append(QString::fromStdString(e.get_ref<const std::string &>()));
  } else if (v.is_string()) {
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    // A run of separators counts once and empty pieces are dropped, e.g. "1, 2;;3 " gives "1",
    // "2", "3"; any other kind of value gives an empty list.
    out = QString::fromStdString(v.get_ref<const std::string &>()).split(separators, Qt::SkipEmptyParts);
  }
  return out;
}

ItemIndexFields indexFieldsOf(const Json &obj) {
  ItemIndexFields f;
  // A non-map gives empty texts and absent numbers rather than a failure.
  if (!obj.is_object()) return f;
  // One pass over the stored map (its members are kept in order, so a keyed find would be a linear scan).
  enum Col { Id, ItemCode, Upc, SupplierSku, Name, ItemName, ItemGroup, AdditionalUpcs, Price, ActualQty };
  static const std::unordered_map<std::string_view, Col> cols = {
      {"id", Id},           {"item_code", ItemCode},   {"upc", Upc},
      {"supplier_sku", SupplierSku}, {"name", Name},   {"item_name", ItemName},
      {"item_group", ItemGroup}, {"additional_upc_list", AdditionalUpcs},
      {"price_list_rate", Price}, {"actual_qty", ActualQty}};
  for (auto it = obj.begin(); it != obj.end(); ++it) {
    auto col = cols.find(std::string_view(it.key()));
    // Keys outside the ten index columns are passed over without decoding.
    if (col == cols.end()) continue;
    const Json &v = it.value();
    // A column whose value is not text is read as an empty string.
    auto text = [&v]() { return v.is_string() ? QString::fromStdString(v.get_ref<const std::string &>()) : QString(); };
    switch (col->second) {
    case Id: f.id = text(); break;
    case ItemCode: f.itemCode = text(); break;
    case Upc: f.upc = text(); break;
    case SupplierSku: f.supplierSku = text(); break;
    case Name: f.name = text(); break;
    case ItemName: f.itemName = text(); break;
    case ItemGroup: f.itemGroup = text(); break;
    case AdditionalUpcs: f.additionalUpcs = additionalUpcsOf(v); break;
    case Price: f.price = storedFiniteNumber(v); break;
    case ActualQty: f.actualQty = storedFiniteNumber(v); break;
    }
  }
  return f;
}

std::optional<StockEntry> stockEntryFromJson(const Json &obj) {
  StockEntry e;
  // No reason text is asked for, so a failed read just gives nullopt.
  if (!stockEntryFieldTable().read(obj, e, nullptr)) return std::nullopt;
  return e;
}

Json toJson(const StockEntry &entry) { return stockEntryFieldTable().write(entry); }

} // namespace main_item_records
