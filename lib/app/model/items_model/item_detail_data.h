#pragma once
// The back office's detail of one catalogue item, asked for by item code: the reply {"message", "data",
// "success"} with the detail record under "data". Read by the product details panel and its tabs.
#include "app/model/items_model/main_item_data.h"
#include "core/json_fwd.h"

#include <QDateTime>
#include <QString>
#include <optional>
#include <stdexcept>

struct ItemDetailData {
  // The item detail record (a different type from the other records named after their data).
  struct Data {
    Json productImage;                      // "product_image", as received
    std::optional<QString> productCode;     // "product_code"
    std::optional<QString> productName;     // "product_name"
    std::optional<QString> brand;           // "brand"
    std::optional<QString> uom;             // "uom"
    std::optional<QString> catalogSku;      // "catalog_sku"
    std::optional<QString> batchTracking;   // "batch_tracking"
    std::optional<QDateTime> endOfLife;     // "end_of_life" (a date, or a date and time)
    Json weightPerUnit;                     // "weight_per_unit": a number or null
    double netWeight = 0.0;                 // "net_weight", absent counts as 0
    double equivalentTo = 0.0;              // "equivalent_to", absent counts as 0
    Json modelName;                         // "model_name"
    Json description;                       // "description"
    Json shortDescription;                  // "short_description"
    Json notes;                             // "notes"
    Json releaseDate;                       // "release_date"
    Json manufacturer;                      // "manufacturer"
    Json heroShotUri;                       // "hero_shot_uri"
    std::optional<QString> curated;         // "curated"
    Json volume;                            // "volume"
    Json strain;                            // "strain"
    Json thcMin, thcMax, cbdMin, cbdMax;    // "thc_min", "thc_max", "cbd_min", "cbd_max"
    Json terpenes;                          // "terpenes"
    Json productPrice;                      // "product_price": a number or null
    Json productQty;                        // "product_qty": a number or null
    Json itemLinking;                       // "item_linking"
    Json stockEntries = Json::array();      // "stockEntries": required list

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
    static QString rangeText(const Json &min, const Json &max);
    // A weight in its shortest text that always carries a decimal point, followed by "g" (3.5g, 1.0g).
    static QString weightText(double grams);
    // The text form of a value, or `placeholder` when it is absent or null.
    static QString textOr(const Json &value, const QString &placeholder);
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
