#pragma once
// Which item a scanned code names, in the order that keeps ordinary barcodes safe: the whole code as UPC /
// additional UPC / item code first; only when nothing matches, the SKU cut out by the embedded-barcode
// rule. An embedded price applies only to an item found by that SKU, and only on a copy of the record.
#include "app/model/items_model/embedded_barcode_rule.h"
#include "app/model/items_model/main_item_data.h"

#include <functional>

struct ScannedCodeMatch {
  MainItemData item;    // a copy; its price is the embedded price when one applied
  bool foundBySku = false;
  bool embeddedPriceApplied = false;
};

// `findByWholeCode` looks the code up as UPC, additional UPC or item code; `findBySku` as supplier SKU.
// Either returns std::nullopt when nothing matches.
std::optional<ScannedCodeMatch>
matchScannedCode(const EmbeddedBarcodeSplit &split,
                 const std::function<std::optional<MainItemData>(const QString &code)> &findByWholeCode,
                 const std::function<std::optional<MainItemData>(const QString &sku)> &findBySku);
