#pragma once
// The routes of every service the terminal calls, served from the fixtures, the generated catalogue and
// the records created during a run.
#include "back_office.h"
#include "catalogue.h"

#include <QHash>
#include <optional>

namespace fbo {

struct Data {
  Json fx = Json::object();  // every fixtures/*.json by base name ("users", "tenants", ...)
  Catalogue catalogue;
  Json itemGroups = Json::array();
  QMap<QString, int> ports;
  // When set, the devices registered during a run are kept in this file and read back at the next start.
  QString devicesFile;
  // Synchronisation pages rendered at their first request and kept, by (warehouse, start, limit): serving one
  // again is a copy of its bytes, so a timed synchronisation (after one untimed pass) measures the terminal
  // rather than this server. Cleared when an item changes.
  QHash<QString, QByteArray> syncPages;

  bool load(const QString &dir, QString *error);
  const Json &fixture(const char *name) const;
  // The position of the warehouse `id` in the fixtures (its stock: catalogue.h's inWarehouse); -1 when it names
  // none.
  int warehouseIndex(const QString &id) const;
};

void registerRoutes(BackOffice &office, Data &data);
// A page of the synchronisation ("limit" items from "start") with the stock of the warehouse at
// `warehouseIndex`, rendered once and kept.
QByteArray syncPage(Data &data, int start, int limit, int warehouseIndex = 0);
// What a route that works on one store's stock answers when the request names none, or one it does not know;
// std::nullopt when `id` names a warehouse (then `*index` is its position).
std::optional<Reply> refuseWithoutWarehouse(const Data &data, const QString &id, const char *key, int *index);
// The routes of each area, one file each (routes_<area>.cpp).
void registerSettingRoutes(BackOffice &office, Data &data);
void registerCustomerRoutes(BackOffice &office, Data &data);
void registerPromotionRoutes(BackOffice &office, Data &data);
void registerInvoiceRoutes(BackOffice &office, Data &data);
void registerCashRoutes(BackOffice &office, Data &data);
void registerStockRoutes(BackOffice &office, Data &data);

// The records of a run that more than one area reads (each made from the fixtures at its first use).
Json &customers(BackOffice &office, const Data &d);
Json *findCustomer(BackOffice &office, const Data &d, const QString &id);
std::string fullName(const Json &customer);
Json &drawers(BackOffice &office, const Data &d);
Json &invoices(BackOffice &office, const Data &d);
// Whether a payment names the cash mode (by name or id).
bool isCashMode(const Data &d, const Json &name, const Json &id);
// Books cash taken (a sale) or paid back (a refund, negative) into the drawer that is open.
void bookCounterCash(BackOffice &office, const Data &d, double amount);

} // namespace fbo
