#pragma once
// Small helpers shared by the route files.
#include "back_office.h"

#include <QDateTime>
#include <algorithm>

namespace fbo {

inline QString qs(const Json &j) {
  if (j.is_string()) return QString::fromStdString(j.get<std::string>());
  if (j.is_null()) return QString();
  return QString::fromStdString(j.dump());
}

inline std::string nowIso() {
  return QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs).toStdString();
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


} // namespace fbo
