#pragma once
// The cart document as the local cart store keeps it: the maps of its lines and of a new cart, written by the
// sale controller. Values taken into a stored line stay readable by the line reader.
#include "app/model/cart_model/total_cart_data.h"
#include "app/model/items_model/main_item_data.h"
#include "core/json_fwd.h"

#include <QList>
#include <functional>

namespace cart_document {

// What is given of a new line for one unit of a catalogue item (its stored form `item`) at `price`: the first
// line of a new cart (`newCart`) or a line added to the cart. `label`: the price label naming the line.
Json addedLine(const Json &item, double price, const std::optional<QString> &label, bool newCart);
// The full line map for `given`: defaults from the scanned item of its item code (`mrp` as its prices, its
// batch from `batchOf`), the document's line of that code and label, then `given` itself.
Json lineMap(const Json &given, const QList<MainItemData> &scanned, double mrp,
             const std::function<Json(const QString &)> &batchOf, const TotalCartData *doc);
// A new cart document whose only line is `line`, for the customer stored (`customer`, `customerName`).
Json newCart(const Json &line, const Json &customer, const QString &customerName);
// The stored document `doc` with these line maps, the customer's name stored, the fixed tax rows and the lines'
// weight.
Json withLines(Json doc, const Json &items, const Json &customerName);
// The weight one unit of a catalogue item (its stored form) adds to the cart: its "equivalent_to", 0 when
// absent or not a number.
double unitWeight(const Json &item);
// The same for a catalogue item.
double unitWeightOf(const MainItemData &item);
// The weight of written line maps (quantity and weight per unit), in grams to the cent.
double weightOfMaps(const Json &items);

} // namespace cart_document
