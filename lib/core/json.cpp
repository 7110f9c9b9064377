#include "core/json.h"

#include "core/money.h"

#include <cmath>

namespace json {

namespace {
const Json &nullJson() {
  static const Json n;
  return n;
}
} // namespace

const Json &at(const Json &obj, const char *key) {
  if (!obj.is_object()) return nullJson();
  auto it = obj.find(key);
  return it == obj.end() ? nullJson() : *it;
}

QString text(const Json &v) {
  if (v.is_string()) return toQ(v.get_ref<const std::string &>());
  if (v.is_null()) return QString();
  return toQ(v.dump());
}

QString str(const Json &obj, const char *key, const QString &fallback) {
  const Json &v = at(obj, key);
  if (v.is_null()) return fallback;
  return text(v);
}

qint64 integer(const Json &obj, const char *key, qint64 fallback) {
  const Json &v = at(obj, key);
  if (v.is_number_integer()) return v.get<qint64>();
  if (v.is_number_unsigned()) return qint64(v.get<quint64>());
  if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && d == std::trunc(d)) return qint64(d);
    return fallback;
  }
  if (v.is_string()) {
    bool ok = false;
    const qint64 n = toQ(v.get_ref<const std::string &>()).trimmed().toLongLong(&ok);
    return ok ? n : fallback;
  }
  return fallback;
}

bool boolean(const Json &obj, const char *key, bool fallback) {
  const Json &v = at(obj, key);
  if (v.is_boolean()) return v.get<bool>();
  if (v.is_number_integer()) return v.get<qint64>() != 0;
  if (v.is_string()) {
    const std::string &s = v.get_ref<const std::string &>();
    if (s == "true") return true;
    if (s == "false") return false;
  }
  return fallback;
}

} // namespace json

double money::convertToDouble(const Json &value) {
  if (value.is_number()) return value.get<double>();
  if (value.is_string()) return convertToDouble(json::toQ(value.get_ref<const std::string &>()));
  return std::nan("");
}
