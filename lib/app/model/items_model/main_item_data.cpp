#include "app/model/items_model/main_item_data.h"
#include "core/json.h"

#include "utils/local_storage/catalogue_codes.h"

#include <QRegularExpression>

namespace {

std::optional<double> numberOf(const Json &v) {
  if (!v.is_number()) return std::nullopt;
  const double d = v.get<double>();
  if (!std::isfinite(d)) return std::nullopt;
  return d;
}

Json numberOrNull(const Json &v) { return numberOf(v) ? v : Json(); }

} // namespace

const record::FieldTable<StockEntry> &StockEntry::table() {
  static const record::FieldTable<StockEntry> t({
      {"batch_no", record::Kind::TextForm, &StockEntry::batchNo},
      {"stock_value", record::Kind::Any, &StockEntry::stockValue},
  });
  return t;
}

std::optional<StockEntry> StockEntry::fromJson(const Json &obj) {
  StockEntry e;
  if (!table().read(obj, e, nullptr)) return std::nullopt;
  return e;
}

const record::FieldTable<MainItemData> &MainItemData::table() {
#define POS_ITEM_FIELD(member, key, kind) {key, record::Kind::kind, &MainItemData::member},
  // What a store can hold where the terminal reads money, stock and weights: a row outside is refused with
  // the key named, so no absurd price or stock reaches a cart, a card or a total.
  static const record::FieldTable<MainItemData> t(
      {MAIN_ITEM_DATA_FIELDS(POS_ITEM_FIELD)},
      {{"price_list_rate", {0.0, kMaxPrice}},
       {"standard_rate", {0.0, kMaxPrice}},
       {"deposit", {0.0, kMaxPrice}},
       {"actual_qty", {0.0, kMaxQuantity}},
       {"net_weight", {0.0, kMaxWeightGrams}},
       {"weight_per_unit", {0.0, kMaxWeightGrams}},
       {"equivalent_to", {0.0, kMaxWeightGrams}}});
#undef POS_ITEM_FIELD
  return t;
}

std::optional<MainItemData> MainItemData::tryFromJson(const Json &obj, QString *error, QString *errorKey) {
  MainItemData item;
  std::string why;
  std::string key;
  if (!table().read(obj, item, &why, &key)) {
    if (error) *error = QString::fromStdString(why);
    if (errorKey) *errorKey = QString::fromStdString(key);
    return std::nullopt;
  }
  return item;
}

MainItemData MainItemData::fromJson(const Json &obj) {
  MainItemData item;
  std::string why;
  if (!table().read(obj, item, &why)) throw record::ReadError("item record: " + why);
  return item;
}

Json MainItemData::toJson() const { return table().write(*this); }

std::optional<Json> MainItemData::storedFormOf(const Json &obj, QString *error, QString *errorKey) {
  std::string why;
  std::string key;
  auto stored = table().normalise(obj, &why, &key);
  if (!stored && error) *error = QString::fromStdString(why);
  if (!stored && errorKey) *errorKey = QString::fromStdString(key);
  return stored;
}

std::optional<Json> MainItemData::storedFormOf(Json &&obj, QString *error, QString *errorKey) {
  std::string why;
  std::string key;
  auto stored = table().normalise(std::move(obj), &why, &key);
  if (!stored && error) *error = QString::fromStdString(why);
  if (!stored && errorKey) *errorKey = QString::fromStdString(key);
  return stored;
}

MainItemData MainItemData::fromValues(std::optional<QString> catalogSku, std::optional<QString> description,
                                      std::optional<QString> itemCode, std::optional<QString> itemName,
                                      std::optional<double> price, Json stockEntries, Json actualQty,
                                      std::optional<QString> stockUom, Json weightPerUnit) {
  MainItemData item;
  item.catalogSku = std::move(catalogSku);
  item.description = std::move(description);
  item.itemCode = std::move(itemCode);
  item.itemName = std::move(itemName);
  if (price) item.priceListRate = record::finiteNumber(*price);
  item.stockEntries = std::move(stockEntries);
  item.actualQty = numberOrNull(actualQty);
  item.stockUom = std::move(stockUom);
  item.weightPerUnit = numberOrNull(weightPerUnit);
  return item;
}

QStringList MainItemData::additionalUpcsOf(const Json &v) {
  QStringList out;
  if (v.is_array()) {
    for (const Json &e : v)
      if (e.is_string() && !e.get_ref<const std::string &>().empty())
        out.append(QString::fromStdString(e.get_ref<const std::string &>()));
  } else if (v.is_string()) {
    static const QRegularExpression separators(QStringLiteral("[,;\\s]+"));
    out = QString::fromStdString(v.get_ref<const std::string &>()).split(separators, Qt::SkipEmptyParts);
  }
  return out;
}

bool MainItemData::hasAdditionalUpc(const Json &v, const QString &code) {
  if (code.isEmpty()) return false;
  // Whole entries only, split as the catalogue splits them: a code never matches a piece of another code.
  auto holds = [&code](const QString &text) { return catalogue_codes::splitCodeList(text).contains(code); };
  if (v.is_array()) {
    for (const Json &e : v) {
      if (e.is_string() && holds(QString::fromStdString(e.get_ref<const std::string &>()))) return true;
      if (e.is_number() && json::text(e) == code) return true;
    }
    return false;
  }
  if (v.is_string()) return holds(QString::fromStdString(v.get_ref<const std::string &>()));
  return false;
}

bool MainItemData::matchesLookup(const QString &code, const QString &upcCode, const QString &sku) const {
  if (!code.isEmpty() && itemCode && *itemCode == code) return true;
  if (!upcCode.isEmpty()) {
    if (upc && *upc == upcCode) return true;
    if (hasAdditionalUpc(upcCode)) return true;
  }
  if (!sku.isEmpty() && supplierSku && *supplierSku == sku) return true;
  return false;
}

std::optional<double> MainItemData::price() const { return numberOf(priceListRate); }

bool MainItemData::setPrice(double value) {
  if (!std::isfinite(value)) return false;
  priceListRate = value;
  return true;
}

std::optional<double> MainItemData::stockQty() const { return numberOf(actualQty); }

std::optional<double> MainItemData::weightGrams() const {
  if (!equivalentTo) return 0.0;
  return record::parseDecimal(equivalentTo->toStdString());
}

QList<StockEntry> MainItemData::stockEntryList() const {
  QList<StockEntry> out;
  if (!stockEntries.is_array()) return out;
  for (const Json &e : stockEntries)
    if (auto entry = StockEntry::fromJson(e)) out.append(std::move(*entry));
  return out;
}

ItemIndexFields MainItemData::indexFieldsOf(const Json &obj) {
  ItemIndexFields f;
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
    if (col == cols.end()) continue;
    const Json &v = it.value();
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
    case Price: f.price = numberOf(v); break;
    case ActualQty: f.actualQty = numberOf(v); break;
    }
  }
  return f;
}
