#pragma once
// The routes of every service the terminal calls, served from the fixtures, the generated catalogue and
// the records created during a run.
#include "back_office.h"

#include <QHash>

namespace fbo {

struct Data {
  Json fx = Json::object();  // every fixtures/*.json by base name ("users", "tenants", ...)
  Json catalogue = Json::array();
  Json itemGroups = Json::array();
  QMap<QString, int> ports;
  // When set, the devices registered during a run are kept in this file and read back at the next start.
  QString devicesFile;
  // Synchronisation pages rendered at their first request and kept, by (start, limit): serving one again is a
  // copy of its bytes, so a timed synchronisation (after one untimed pass) measures the terminal rather than
  // this server. Cleared when an item changes.
  QHash<quint64, QByteArray> syncPages;

  bool load(const QString &dir, QString *error);
  const Json &fixture(const char *name) const;
};

void registerRoutes(BackOffice &office, Data &data);
// A page of the synchronisation ("limit" items from "start"), rendered once and kept.
QByteArray syncPage(Data &data, int start, int limit);
// Settings, customers, promotions, invoices, cash management and reconciliation.
void registerMoreRoutes(BackOffice &office, Data &data);

} // namespace fbo
