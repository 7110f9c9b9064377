#pragma once
// Reading and writing catalogue items (main_item_data.h), driven by the item's one table of keys
// (main_item_data_fields.h): the back office's rows, the rows the local catalogue stores and the index columns
// taken from them. For the stores, repositories, the synchronisation and the records; screens and controllers
// hold the typed item.
#include "app/model/items_model/main_item_data.h"
#include "core/json_fwd.h"

#include <initializer_list>
#include <optional>

namespace main_item_records {

// Reads one JSON object. Wrong kind under a key, a date that is not ISO 8601, a "deposit" or "net_weight"
// that is not a number, a price, stock or weight that is not finite or outside 0..its maximum:
// std::nullopt, `error` names the key (never the value) and `errorKey` is the key alone. Nothing is
// partly filled.
std::optional<MainItemData> tryFromJson(const Json &obj, QString *error = nullptr, QString *errorKey = nullptr);
// As tryFromJson; throws record::ReadError on the same failures.
MainItemData fromJson(const Json &obj);
// All 164 keys in the table's order; absent fields as null.
Json toJson(const MainItemData &item);
// Only the given keys (in that order), each as toJson writes it: for a reader of a few keys, without writing
// the whole record.
Json toJson(const MainItemData &item, std::initializer_list<const char *> keys);

// The stored form of a catalogue row (what toJson of tryFromJson gives), made without building the record;
// std::nullopt with `error` where tryFromJson fails. The synchronisation stores rows this way.
std::optional<Json> storedFormOf(const Json &obj, QString *error = nullptr, QString *errorKey = nullptr);
// The same, taking the values out of `obj` (a row read from the wire and not needed afterwards).
std::optional<Json> storedFormOf(Json &&obj, QString *error = nullptr, QString *errorKey = nullptr);

// Index columns of a stored item map, read without decoding the record.
ItemIndexFields indexFieldsOf(const Json &storedItem);
// The further barcodes of an "additional_upc_list" value: the text elements of a list, or a text split at
// commas, semicolons and white space.
QStringList additionalUpcsOf(const Json &additionalUpcList);

// One stock entry: a map gives an entry; anything else gives std::nullopt.
std::optional<StockEntry> stockEntryFromJson(const Json &obj);
// {"batch_no", "stock_value"}.
Json toJson(const StockEntry &entry);

} // namespace main_item_records
