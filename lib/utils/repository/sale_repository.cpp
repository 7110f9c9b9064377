#include "utils/repository/sale_repository.h"
#include "core/json.h"
#include "utils/local_storage/taxes/tax_hive_storage.h"
#include "utils/repository/network_repository.h"
#include "core/log.h"

#include "core/sale/cart/discount_math.h"
#include "core/sale/cents.h"
#include "utils/repository/sign_in_replies.h"

#include <QDebug>
#include <optional>

namespace {
Json saleItemId(const std::optional<QString> &itemCode) { return itemCode ? Json(json::toStd(*itemCode)) : Json(); }
} // namespace

void SaleRepository::useOfflineTaxEngine() {
  NetworkRepository::setOfflineTaxEngine([](const Json &request) { return TaxHiveStorage::calculateTaxesOffline(request); });
}

QCoro::Task<Reply<CartPromotions>> SaleRepository::promotions(QList<std::optional<QString>> itemCodes, QString warehouseId,
                                                              std::chrono::milliseconds deadline) {
  Json items = Json::array();
  for (const auto &code : itemCodes) items.push_back(Json{{"id", saleItemId(code)}});
  Json body = Json::object();
  body["cart_items"] = items;
  body["warehouse_id"] = json::toStd(warehouseId);
  co_return sale_replies::readPromotions(co_await NetworkRepository::getPromotions(body, deadline));
}

QCoro::Task<Reply<CartTaxRows>> SaleRepository::tax(QList<TaxedLine> lines, QString warehouseId, bool offline,
                                                    std::chrono::milliseconds deadline) {
  Json rows = Json::array();
  for (const TaxedLine &l : lines) {
    Json row = Json::object();
    row["id"] = saleItemId(l.itemCode);
    row["subTotal"] = money::fromCents(l.subTotal);
    rows.push_back(row);
  }
  Json request = Json::object();
  request["warehouse_id"] = json::toStd(warehouseId);
  request["cart_items"] = rows;
  co_return sale_replies::readTax(co_await NetworkRepository::calculateTax(nullptr, request, offline, deadline));
}
