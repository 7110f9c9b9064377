/*
 * Holds the item's own logic over values kept as they came: prices, stock and weights are read
 * back as finite numbers, and the further barcodes and the stock entries are parsed from their
 * kept JSON text only when asked for. fromValues builds the details panel's record, passing
 * quantity and weight through numberOrNone so a value that is not a finite number is dropped. The
 * scan match tries item code, then UPC, then the further barcodes, then supplier SKU, and stops at
 * the first hit.
 */
#include "app/model/items_model/main_item_data.h"
#include "core/json.h"

#include "app/model/items_model/main_item_records.h"
#include "app/model/items_model/record_fields.h"
#include "app/model/items_model/catalogue_codes.h"

#include <cmath>

namespace {

// Absent, non-number, infinite or NaN values all give nullopt; the price and stock accessors and
// numberOrNone go through here.
std::optional<double> finiteItemNumber(const KeptValue &v) {
  const std::optional<double> d = v.number();
  if (!d || !std::isfinite(*d)) return std::nullopt;
  return d;
}

// Keeps the value itself, not a re-made number, when it is a finite number; anything else becomes
// an absent value.
KeptValue numberOrNone(const KeptValue &v) { return finiteItemNumber(v) ? v : KeptValue(); }

// A list the item keeps as it came, as JSON (none when it holds no list). Read only where a screen or a rule
// asks for its elements, never per row.
std::optional<Json> keptList(const KeptValue &v) {
  if (!v.isList()) return std::nullopt;
  // The kept text is parsed on every call; text that does not parse to a list gives nullopt, the
  // same as a non-list.
  auto list = json::parse(v.jsonText());
  if (!list || !list->is_array()) return std::nullopt;
  return list;
}

} // namespace

MainItemData MainItemData::fromValues(std::optional<QString> catalogSku, std::optional<QString> description,
                                      std::optional<QString> itemCode, std::optional<QString> itemName,
                                      std::optional<double> price, KeptValue stockEntries, KeptValue actualQty,
                                      std::optional<QString> stockUom, KeptValue weightPerUnit) {
  MainItemData item;
  item.catalogSku = std::move(catalogSku);
  item.description = std::move(description);
  item.itemCode = std::move(itemCode);
  item.itemName = std::move(itemName);
  // Only a price that was given is stored, after passing through record::finiteNumber; no price
  // leaves the field absent.
  if (price) item.priceListRate = KeptValue(record::finiteNumber(*price));
  item.stockEntries = std::move(stockEntries);
  item.actualQty = numberOrNone(actualQty);
  item.stockUom = std::move(stockUom);
  item.weightPerUnit = numberOrNone(weightPerUnit);
  return item;
}

QStringList MainItemData::additionalUpcs() const {
  if (additionalupclist.isNull()) return {};
  return main_item_records::additionalUpcsOf(Json(additionalupclist));
}

bool MainItemData::hasAdditionalUpc(const QString &code) const {
  if (code.isEmpty() || additionalupclist.isNull()) return false;
  // Whole entries only, split as the catalogue splits them: a code never matches a piece of another code.
  auto holds = [&code](const QString &text) { return catalogue_codes::splitCodeList(text).contains(code); };
  // A text entry is split and each piece compared whole, e.g. "123, 456" holds "456" but not "45".
  if (additionalupclist.isText()) return holds(additionalupclist.text());
  const auto list = keptList(additionalupclist);
  if (!list) return false;
  for (const Json &e : *list) {
    if (e.is_string() && holds(QString::fromStdString(e.get_ref<const std::string &>()))) return true;
    // Numbers in the list are compared by their text form, so a stored number 123 matches the
    // scanned code "123".
    if (e.is_number() && json::text(e) == code) return true;
  }
  return false;
}

bool MainItemData::matchesLookup(const QString &code, const QString &upcCode, const QString &sku) const {
  // Each test needs its argument non-empty and the member present, so an empty code never matches
  // an item whose item code is "".
  if (!code.isEmpty() && itemCode && *itemCode == code) return true;
  if (!upcCode.isEmpty()) {
    if (upc && *upc == upcCode) return true;
    if (hasAdditionalUpc(upcCode)) return true;
  }
  if (!sku.isEmpty() && supplierSku && *supplierSku == sku) return true;
  return false;
}

std::optional<double> MainItemData::price() const { return finiteItemNumber(priceListRate); }

bool MainItemData::setPrice(double value) {
  if (!std::isfinite(value)) return false;
  priceListRate = KeptValue(Json(value));
  return true;
}

std::optional<double> MainItemData::stockQty() const { return finiteItemNumber(actualQty); }

std::optional<double> MainItemData::weightGrams() const {
  // An absent "equivalent_to" counts as 0 grams; a text present gives whatever
  // record::parseDecimal makes of it.
  if (!equivalentTo) return 0.0;
  return record::parseDecimal(equivalentTo->toStdString());
}

QList<StockEntry> MainItemData::stockEntryList() const {
  QList<StockEntry> out;
  const auto list = keptList(stockEntries);
  if (!list) return out;
  for (const Json &e : *list)
    if (auto entry = main_item_records::stockEntryFromJson(e)) out.append(std::move(*entry));
  return out;
}

QList<BatchChoice> MainItemData::batchChoices() const {
  QList<BatchChoice> out;
  const auto list = keptList(stockEntries);
  if (!list) return out;
  for (const Json &entry : *list)
    out.append(entry.is_object() ? BatchChoice{json::str(entry, "batch_no"), json::str(entry, "stock_value"),
                                               json::str(entry, "description"), true}
                                 : BatchChoice{QString(), QString(), QString(), false});
  return out;
}
