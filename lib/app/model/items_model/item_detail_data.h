#pragma once
// The back office's detail of one catalogue item, asked for by item code: the reply {"message", "data",
// "success"} with the detail record under "data". Read by the product details panel and its tabs. Values the
// panel shows as they came are kept as sent (KeptValue).
#include "app/model/items_model/main_item_data.h"
#include "app/model/kept_value.h"
#include "app/model/record_read_error.h"
#include "core/json_fwd.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

struct ItemDetailData {
  // The item detail record (a different type from the other records named after their data).
  struct Data {
    KeptValue productImage;                 // "product_image", as received
    std::optional<QString> productCode;     // "product_code"
    std::optional<QString> productName;     // "product_name"
    std::optional<QString> brand;           // "brand"
    std::optional<QString> uom;             // "uom"
    std::optional<QString> catalogSku;      // "catalog_sku"
    std::optional<QString> batchTracking;   // "batch_tracking"
    std::optional<QDateTime> endOfLife;     // "end_of_life" (a date, or a date and time)
    KeptValue weightPerUnit;                // "weight_per_unit": a number or null
    double netWeight = 0.0;                 // "net_weight", absent counts as 0
    double equivalentTo = 0.0;              // "equivalent_to", absent counts as 0
    KeptValue modelName;                    // "model_name"
    KeptValue description;                  // "description"
    KeptValue shortDescription;             // "short_description"
    KeptValue notes;                        // "notes"
    KeptValue releaseDate;                  // "release_date"
    KeptValue manufacturer;                 // "manufacturer"
    KeptValue heroShotUri;                  // "hero_shot_uri"
    std::optional<QString> curated;         // "curated"
    KeptValue volume;                       // "volume"
    KeptValue strain;                       // "strain"
    KeptValue thcMin, thcMax, cbdMin, cbdMax; // "thc_min", "thc_max", "cbd_min", "cbd_max"
    KeptValue terpenes;                     // "terpenes"
    KeptValue productPrice;                 // "product_price": a number or null
    KeptValue productQty;                   // "product_qty": a number or null
    KeptValue itemLinking;                  // "item_linking"
    KeptValue stockEntries = KeptValue::emptyList(); // "stockEntries": required list

    // Throws ItemDetailData::ReadError naming the key when the map cannot be read (not a map, no list under
    // "stockEntries", an "end_of_life" that is not a date text, a weight text that is not a number, a price
    // or quantity that is not a number).
    static Data fromJson(const Json &obj);
    // The logged form: 26 keys ("notes", "catalog_sku", "terpenes" and "stockEntries" left out).
    Json toJson() const;

    // --- what the panel and its tabs show ---
    QString productCodeText() const { return productCode.value_or(QString()); }
    // The name after its first "-", trimmed ("A - B" shows as "B"); the whole name without one.
    static QString displayName(const QString &name);
    // "18% - 24.5%": each bound's text form, a missing bound as 0.
    static QString rangeText(const KeptValue &min, const KeptValue &max);
    // A weight in its shortest text that always carries a decimal point, followed by "g" (3.5g, 1.0g).
    static QString weightText(double grams);
    // The text form of a value, or `placeholder` when it is absent or null.
    static QString textOr(const KeptValue &value, const QString &placeholder);
    // "product_qty" above 0: the item can be added.
    bool inStock() const;
    // The notes as text (empty when absent).
    QString notesText() const;
    // The item the Add to Cart button adds: code, name, SKU, description, price, stock, unit and weight.
    MainItemData addToCartItem() const;

    bool operator==(const Data &) const = default;
  };

  using ReadError = ::RecordReadError;

  std::optional<QString> message;
  std::optional<Data> data;
  std::optional<bool> success;

  // Throws ReadError when the reply cannot be read (see Data::fromJson; "data" must be a map when it holds a
  // value).
  static ItemDetailData fromJson(const Json &obj);
  Json toJson() const;
  bool hasData() const { return data.has_value(); }

  bool operator==(const ItemDetailData &) const = default;
};

// One warehouse's stock of an item ("stockData" row): each value's text form (a text as it is, a number
// written out), none when the row has no value there.
struct ItemStockRow {
  std::optional<QString> warehouse;
  std::optional<QString> stock;
  std::optional<QString> onOrder;
  std::optional<QString> transferIn;
  std::optional<QString> transferOut;
  bool operator==(const ItemStockRow &) const = default;
};

// An item's detail with the stock of each warehouse, as the detail panel shows them.
struct ItemDetailLookup {
  ItemDetailData detail;
  QList<ItemStockRow> stockRows; // "stockData": its maps in order; none when there is no list
};
