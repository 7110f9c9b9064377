#pragma once
// Seeded catalogue generator: the same seed and size always give the same items.
#include <nlohmann/json.hpp>
#include <QtGlobal>

using Json = nlohmann::ordered_json;

namespace fbo {

// `groups` is the list of item groups [{id, name}]; every item's "item_group" is one of their names.
Json generateCatalogue(int count, quint32 seed, const Json &groups);

// Shapes a generated catalogue the way a small store's own data reads: names in the "Brand - Product" form
// the cards show after the first "-", a batch entry for every item with a stock figure (a tap adds it), and
// each variant's weight in grams.
void shapeAsStoreData(Json &catalogue);

// The detail form of an item for the look-up by code: the item's own keys plus the product-details keys.
Json itemDetail(const Json &item);

// Stock rows of an item per warehouse, for the look-up by code.
Json stockRows(const Json &item, const Json &warehouses);

// UPC-A check digit of the first eleven digits.
int upcCheckDigit(const QByteArray &elevenDigits);

} // namespace fbo
