#pragma once
// The JSON type and the declarations of its helpers, for headers. The full library (core/json.h) is included
// only by the .cpp files that read or write JSON.
#include <nlohmann/json_fwd.hpp>
#include <QString>
#include <QtGlobal>
#include <string>

using Json = nlohmann::ordered_json;

namespace json {

inline std::string toStd(const QString &s) { return s.toStdString(); }
inline QString toQ(const std::string &s) { return QString::fromStdString(s); }

// Reads a member as text: strings as they are, numbers and booleans written out, null/absent as `fallback`.
QString str(const Json &obj, const char *key, const QString &fallback = QString());
// The value as text (strings unquoted, null as empty).
QString text(const Json &value);
// Member lookup that never throws: a null Json when absent or when obj is not an object.
const Json &at(const Json &obj, const char *key);
// The null value, for a default argument in a header that has only these declarations.
const Json &nullValue();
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
