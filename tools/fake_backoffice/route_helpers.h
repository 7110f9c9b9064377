#pragma once
// Small helpers shared by the route files.
#include "back_office.h"
#include "routes.h"

#include <QDateTime>
#include <QTimeZone>
#include <algorithm>
#include <cmath>

namespace fbo {

inline QString qs(const Json &j) {
  if (j.is_string()) return QString::fromStdString(j.get<std::string>());
  if (j.is_null()) return QString();
  return QString::fromStdString(j.dump());
}

inline std::string nowIso() {
  return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
}

// Now on the store's wall clock (the stores this back office serves keep Eastern time, as the terminal does),
// whatever the zone of the machine it runs on: a document's posting date and time and its shown date are the
// store's. The instants ("creation", "modified") stay UTC with their offset written.
inline QDateTime storeNow() {
  static const QTimeZone zone(QByteArrayLiteral("America/New_York"));
  return QDateTime::currentDateTimeUtc().toTimeZone(zone);
}

inline Json okBody(const Json &result, const char *message = "Success") {
  return Json{{"statusCode", 200}, {"message", message}, {"result", result}};
}

// A record list kept in the state, created on first use.
inline Json &stateList(BackOffice &office, const char *name) {
  Json &st = office.state();
  if (!st.contains(name) || !st[name].is_array()) st[name] = Json::array();
  return st[name];
}

inline Json &stateMap(BackOffice &office, const char *name) {
  Json &st = office.state();
  if (!st.contains(name) || !st[name].is_object()) st[name] = Json::object();
  return st[name];
}

inline int intQuery(const Request &r, const char *key, int fallback) {
  bool ok = false;
  const int v = r.q(key).toInt(&ok);
  return ok ? v : fallback;
}

inline const Json *findBy(const Json &list, const char *key, const QString &value) {
  if (!list.is_array()) return nullptr;
  for (const auto &e : list)
    if (e.is_object() && e.contains(key) && qs(e[key]) == value) return &e;
  return nullptr;
}

inline std::string newId(const char *prefix, BackOffice &office) {
  Json &counters = stateMap(office, "counters");
  const int n = counters.value(prefix, 0) + 1;
  counters[prefix] = n;
  return QString("%1-%2").arg(prefix).arg(n, 5, 10, QChar('0')).toStdString();
}

// An amount rounded to the cent, half away from zero.
inline double cents(double v) { return (v < 0 ? -1 : 1) * std::floor(std::fabs(v) * 100.0 + 0.5 + 1e-9) / 100.0; }

inline Json text(const Json &c, const char *key) {
  const Json v = c.value(key, Json());
  if (v.is_string()) return v;
  if (v.is_number()) return v.dump();
  return nullptr;
}

inline double number(const Json &v, double fallback = 0.0) {
  if (v.is_number()) return v.get<double>();
  if (v.is_string()) {
    bool ok = false;
    const double d = QString::fromStdString(v.get<std::string>()).toDouble(&ok);
    return ok ? d : fallback;
  }
  return fallback;
}

// The catalogue item of an item code, found from the code (the whole catalogue is never walked nor built for it).
inline const Json *findItem(const Data &d, const QString &code) { return d.catalogue.find(code); }

} // namespace fbo
