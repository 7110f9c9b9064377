/*
 * Builds, reads and writes the sale's cart document through NetworkRepository's cart calls. Each
 * new or changed line passes through cartLineOf, which completes it from the scanned items, the
 * last price, the saved batch numbers and the current cart. Every document is checked for finite
 * numbers before it is written, and a failed check returns false with nothing stored.
 */
#include "utils/repository/cart_repository.h"
#include "core/json.h"

#include "app/model/cart_model/cart_document.h"
#include "app/model/common/record_fields.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/model/items_model/main_item_records.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/repository/network_repository.h"

namespace {

Json cartLineOf(const Json &given, const CartLineSources &s) {
  return cart_document::lineMap(given, s.scanned, s.mrp, &getSavedBatchNumber, s.doc);
}

} // namespace

void CartRepository::useEmptyCartDocument() {
  // The store is given a writer, not a document: each time it needs an empty cart, a TotalCartData
  // with no lines and 0.0 is serialised.
  NetworkRepository::setEmptyCartDocument([] { return TotalCartData(QList<ProductItem>(), 0.0).toJson(); });
}

QCoro::Task<GetAllCartDataModel> CartRepository::load(QObject *context) {
  const Json stored = co_await NetworkRepository::getCart(context);
  // A stored value that is not a map is read as {} under "data", so a missing cart is read as an
  // empty one rather than as a null.
  co_return GetAllCartDataModel::fromJson(Json{{"data", stored.is_object() ? stored : Json::object()}});
}

KeptValue CartRepository::fullLine(const KeptValue &given, const CartLineSources &sources) {
  return KeptValue(cartLineOf(Json(given), sources));
}

QCoro::Task<bool> CartRepository::create(QObject *context, const MainItemData &item, double price,
                                         const std::optional<QString> &label, const CartLineSources &sources,
                                         const QString &customerName) {
  const Json line = cartLineOf(cart_document::addedLine(main_item_records::toJson(item), price, label, true), sources);
  const Json doc = cart_document::newCart(line, dataStorages().read(QStringLiteral("customer")), customerName);
  // A document with a number that is not finite cannot be written as JSON text.
  if (!record::allFinite(doc)) co_return false;
  co_await NetworkRepository::createCart(context, doc);
  co_return true;
}

QCoro::Task<bool> CartRepository::update(QObject *context, const TotalCartData &current, const QList<ProductItem> &lines,
                                         const std::optional<MainItemData> &added, double price,
                                         const std::optional<QString> &label, const CartLineSources &sources) {
  QList<Json> maps;
  for (const auto &l : lines) maps.append(l.toJson());
  if (added) maps.append(cartLineOf(cart_document::addedLine(main_item_records::toJson(*added), price, label, false), sources));
  Json items = Json::array();
  // Every map, the added one included, goes through cartLineOf here, so the existing lines are
  // also refilled from the current sources.
  for (const auto &m : maps) items.push_back(cartLineOf(m, sources));
  const Json doc = cart_document::withLines(current.toJson(), items, dataStorages().read(QStringLiteral("customer_name")));
  if (!record::allFinite(doc)) co_return false;
  co_await NetworkRepository::updateCart(context, doc);
  co_return true;
}

QCoro::Task<void> CartRepository::remove(QObject *context) { co_await NetworkRepository::deleteCart(context); }

QCoro::Task<void> CartRepository::clearLines() {
  // Only "items" and "total_net_weight" are in the change map, and it is sent with no context
  // object.
  Json changes = Json::object();
  changes["items"] = Json::array();
  changes["total_net_weight"] = 0.0;
  co_await NetworkRepository::updateCart(nullptr, changes);
}
