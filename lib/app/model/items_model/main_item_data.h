#pragma once
// One catalogue item (the back office's item-master row for this warehouse): price, stock, barcodes and the
// regulated-goods fields. A plain value; every field may be absent. Values the terminal only carries are kept
// as they came (KeptValue). Read and written by main_item_records.h (the form the local catalogue stores).
#include "app/model/common/item_date_time.h"
#include "app/model/items_model/main_item_data_fields.h"
#include "app/model/kept_value.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <optional>

// One entry of an item's stock by batch ("stockEntries"): a read-only view, the item keeps the list as
// received. Keys other than these two are ignored here.
struct StockEntry {
  std::optional<QString> batchNo; // "batch_no", as text
  KeptValue stockValue;           // "stock_value", as received

  bool operator==(const StockEntry &) const = default;
};

// One element of an item's "stockEntries" as the tap and the batch dialog use it: the batch's texts ("" when
// absent). An element that is not a map is kept as an unlisted entry: it counts among the entries but is not
// offered.
struct BatchChoice {
  QString batchNo;
  QString stockValue;
  QString description;
  bool listed = true;
};

// The columns the local catalogue indexes, taken straight from a stored item map (no full decode).
struct ItemIndexFields {
  QString id;
  QString itemCode;
  QString upc;
  QStringList additionalUpcs;
  QString supplierSku;
  QString name;     // "name"
  QString itemName; // "item_name"
  QString itemGroup;
  std::optional<double> price;     // "price_list_rate"
  std::optional<double> actualQty; // "actual_qty"
};

// The C++ type that holds a value of each kind of the key list. A number and a value of any kind are kept as
// they came.
namespace main_item_kinds {
struct Text { using type = std::optional<QString>; };
struct TextForm { using type = std::optional<QString>; };
struct Number { using type = KeptValue; };
struct Any { using type = KeptValue; };
struct Flag { using type = std::optional<bool>; };
struct DateTime { using type = std::optional<ItemDateTime>; };
struct Date { using type = std::optional<ItemDateTime>; };
struct Deposit { using type = std::optional<double>; };
struct NetWeight { using type = std::optional<double>; };
} // namespace main_item_kinds

struct MainItemData {
#define POS_ITEM_MEMBER(member, key, kind) main_item_kinds::kind::type member{};
  MAIN_ITEM_DATA_FIELDS(POS_ITEM_MEMBER)
#undef POS_ITEM_MEMBER

  static constexpr int kKeyCount = 164;
  // The largest price (dollars), stock quantity and weight (grams) a record may carry; only the stock may be
  // negative (an oversold item), down to -kMaxQuantity.
  static constexpr double kMaxPrice = 1'000'000.0;
  static constexpr double kMaxQuantity = 100'000.0;
  static constexpr double kMaxWeightGrams = 100'000.0;

  // The record the details panel builds: nine values by position, every other field absent
  // (set further members by name afterwards). A non-finite price, or a quantity or weight that is not a
  // finite number, is left absent.
  static MainItemData fromValues(std::optional<QString> catalogSku, std::optional<QString> description,
                                 std::optional<QString> itemCode, std::optional<QString> itemName,
                                 std::optional<double> price, KeptValue stockEntries, KeptValue actualQty,
                                 std::optional<QString> stockUom, KeptValue weightPerUnit);

  bool operator==(const MainItemData &) const = default;

  // --- accessors for the catalogue store, scan-to-cart and the cart ---
  QString itemCodeText() const { return itemCode.value_or(QString()); }
  QString upcText() const { return upc.value_or(QString()); }
  QString supplierSkuText() const { return supplierSku.value_or(QString()); }
  QString nameText() const { return name.value_or(QString()); }
  QString itemNameText() const { return itemName.value_or(QString()); }
  QString itemGroupText() const { return itemGroup.value_or(QString()); }
  QString idText() const { return id.value_or(QString()); }
  // The further barcodes ("additional_upc_list"): the text elements of a list, or a text split at commas,
  // semicolons and white space.
  QStringList additionalUpcs() const;
  // Scan look-up rule: `code` is a whole entry of the list's elements or of the text (split on commas and
  // blanks). An empty code matches nothing.
  bool hasAdditionalUpc(const QString &code) const;
  // The local-catalogue match of scan-to-cart: item code equal, or UPC equal, or UPC among the additional
  // UPCs, or supplier SKU equal. An empty or absent argument matches nothing.
  bool matchesLookup(const QString &code, const QString &upcCode, const QString &sku) const;

  // "price_list_rate" as a double; absent when not held.
  std::optional<double> price() const;
  double priceOrZero() const { return price().value_or(0.0); }
  // Sets "price_list_rate" (on this copy only); refuses a non-finite price.
  bool setPrice(double value);
  // "actual_qty"; absent means the item cannot be sold.
  std::optional<double> stockQty() const;
  // "equivalent_to" in grams: 0 when absent, std::nullopt when the text is not a number.
  std::optional<double> weightGrams() const;
  double depositOrZero() const { return deposit.value_or(0.0); }
  double netWeightOrZero() const { return netWeight.value_or(0.0); }
  bool isOpenPrice() const { return isOpenProduct.value_or(false); }
  // "batch_tracking" is the text "true".
  bool isBatchTracked() const { return batchTracking && *batchTracking == QLatin1String("true"); }
  // "stockEntries" read as entries (elements that are not maps are skipped; a non-list gives none).
  QList<StockEntry> stockEntryList() const;
  // "stockEntries" as the batch choices, every element in order (none when it is not a list).
  QList<BatchChoice> batchChoices() const;
};
