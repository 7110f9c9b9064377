#pragma once
// JSON for the wire, the stores and the records: keeps key order and integer vs real.
#include <nlohmann/json.hpp>
#include <QString>
#include <QByteArray>
#include <optional>

using Json = nlohmann::ordered_json;

namespace json {

inline std::string toStd(const QString &s) { return s.toStdString(); }
inline QString toQ(const std::string &s) { return QString::fromStdString(s); }

// Parses text; std::nullopt (never an exception) when it is not JSON.
inline std::optional<Json> parse(const QByteArray &bytes) {
  Json j = Json::parse(bytes.constBegin(), bytes.constEnd(), nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}
inline std::optional<Json> parse(const std::string &text) {
  Json j = Json::parse(text, nullptr, false);
  if (j.is_discarded()) return std::nullopt;
  return j;
}

inline QByteArray dump(const Json &j) {
  const std::string s = j.dump(-1, ' ', false, Json::error_handler_t::replace);
  return QByteArray(s.data(), qsizetype(s.size()));
}

// Reads a member as text: strings as they are, numbers and booleans written out, null/absent as `fallback`.
QString str(const Json &obj, const char *key, const QString &fallback = QString());
// The value as text (strings unquoted, null as empty).
QString text(const Json &value);
// Member lookup that never throws: a null Json when absent or when obj is not an object.
const Json &at(const Json &obj, const char *key);
// Integer member: ints, integral reals and numeric strings; `fallback` otherwise.
qint64 integer(const Json &obj, const char *key, qint64 fallback = 0);
// Boolean member: true/false, 1/0, "true"/"false"; `fallback` otherwise.
bool boolean(const Json &obj, const char *key, bool fallback = false);

} // namespace json

namespace money {
// Number coercion of back-office values: a number as it is, a numeric text parsed, anything else (null,
// list, object, bool) NaN. A text that is not a number throws money::NotANumber.
double convertToDouble(const Json &value);
} // namespace money
