#pragma once
// Table-driven JSON records: a record lists its keys once (key, kind, member) and one reader and one writer
// walk that table. Reading visits each member of the JSON object once and finds the table row through a hash
// of the key; writing follows the table's order, which is the stored key order.
#include "app/model/items_model/record_values.h"
#include "app/model/record_read_error.h"
#include "core/json.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <cmath>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <variant>
#include <vector>

namespace record {

// Why a record could not be read: the one record error. Carries the key that failed.
using ReadError = ::RecordReadError;

// Parses ISO 8601 "yyyy-MM-dd", "yyyy-MM-ddTHH:mm[:ss[.fff...]][Z|+HH[:mm]|-HH[:mm]]", a space allowed in
// place of the T. std::nullopt when the text is not such a date.
std::optional<ItemDateTime> parseIsoDateTime(std::string_view text);
// "2024-05-01T10:00:00.000" (+"Z" when UTC).
std::string formatIsoDateTime(const ItemDateTime &dt);
// "2099-12-31" (year padded to 4 digits).
std::string formatIsoDate(const ItemDateTime &dt);

// A decimal number from text: optional sign, digits with an optional point, optional exponent, surrounding
// white space allowed. Not finite (NaN, infinity, overflow) or anything else: std::nullopt.
std::optional<double> parseDecimal(std::string_view text);
// The text form of a JSON value: a string as it is, null as empty, anything else as its JSON text.
std::string textForm(const Json &value);
// A JSON number from a double; null when it is not finite (a non-finite value is never stored).
inline Json finiteNumber(double v) { return std::isfinite(v) ? Json(v) : Json(); }

// The values a key may hold where the terminal reads it as money, a quantity or a weight: finite and within
// [min, max]. A number, or a text of a decimal number (an empty text passes: the key's own rule decides).
struct ValueRange {
  double min;
  double max;
};
namespace detail {
bool inRange(const Json &v, const ValueRange &range);
}
template <class R> struct Field {
  using Member = std::variant<std::optional<QString> R::*, KeptValue R::*, std::optional<bool> R::*,
                              std::optional<ItemDateTime> R::*, std::optional<double> R::*>;
  const char *key;
  Kind kind;
  Member member;
};

namespace detail {
// Converts one value for `kind`; returns false (with `error`) when the value is of the wrong kind.
bool readText(const Json &v, std::optional<QString> &out);
bool readNumber(const Json &v, Json &out);
bool readNumber(const Json &v, KeptValue &out);
bool readFlag(const Json &v, std::optional<bool> &out);
bool readDate(const Json &v, std::optional<ItemDateTime> &out);
bool readDeposit(const Json &v, std::optional<double> &out);
bool readNetWeight(const Json &v, std::optional<double> &out);
void readTextForm(const Json &v, std::optional<QString> &out);
Json writeText(const std::optional<QString> &v);
Json writeDecimal(const std::optional<double> &v);
Json writeDate(const std::optional<ItemDateTime> &v, Kind kind);
std::string describe(const Json &v);
} // namespace detail

// The table of one record type. Built once (a function-local static of the record).
template <class R> class FieldTable {
public:
  explicit FieldTable(std::vector<Field<R>> fields,
                      std::vector<std::pair<std::string_view, ValueRange>> ranges = {})
      : m_fields(std::move(fields)), m_ranges(m_fields.size()) {
    m_index.reserve(m_fields.size() * 2);
    for (size_t i = 0; i < m_fields.size(); ++i) {
      m_index.emplace(std::string_view(m_fields[i].key), i);
      if (m_fields[i].kind == Kind::Deposit || m_fields[i].kind == Kind::NetWeight)
        m_decimals.push_back(std::get<std::optional<double> R::*>(m_fields[i].member));
    }
    for (const auto &[key, range] : ranges) {
      auto row = indexOf(key);
      if (!row) throw std::logic_error("range for an unknown key");
      m_ranges[*row] = range;
    }
  }

  const std::vector<Field<R>> &fields() const { return m_fields; }
  std::optional<size_t> indexOf(std::string_view key) const {
    auto it = m_index.find(key);
    if (it == m_index.end()) return std::nullopt;
    return it->second;
  }

  // Reads `obj` into `out`, which starts as a default record. Keys the table does not know are ignored.
  // Returns false with `error` naming the key when a value has the wrong kind; `out` is then unspecified
  // and the caller drops it.
  // `errorKey`, when given, gets the key that failed (empty when the value is not an object).
  bool read(const Json &obj, R &out, std::string *error, std::string *errorKey = nullptr) const {
    if (!obj.is_object()) {
      if (error) *error = "not a JSON object";
      return false;
    }
    // Keys absent from the object keep the record's defaults; the decimals must still get their
    // "missing" value, so remember which ones were seen.
    // Stored maps list the keys in the table's order: try the next row first, hash only on a miss.
    size_t expected = 0;
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      const std::string &key = it.key();
      size_t row;
      if (expected < m_fields.size() && key == m_fields[expected].key) {
        row = expected;
      } else {
        auto hit = m_index.find(std::string_view(key));
        if (hit == m_index.end()) continue;
        row = hit->second;
      }
      expected = row + 1;
      const Field<R> &f = m_fields[row];
      if (m_ranges[row] && !detail::inRange(it.value(), *m_ranges[row])) {
        fail(f, error, errorKey, "out of range");
        return false;
      }
      if (!readOne(f, it.value(), out)) {
        fail(f, error, errorKey, "unexpected " + detail::describe(it.value()));
        return false;
      }
    }
    for (auto member : m_decimals) {
      auto &slot = out.*member;
      if (!slot) slot = 0.0; // null and missing both read as 0.0
    }
    return true;
  }

  // What write(read(obj)) gives, built straight from `obj`'s values without the record in between (no text
  // converted to QString and back): the same checks, the same error on the first bad value.
  std::optional<Json> normalise(const Json &obj, std::string *error, std::string *errorKey = nullptr) const {
    return normalised(const_cast<Json &>(obj), false, error, errorKey); // read only: nothing is taken from it
  }
  // The same, taking the values out of `obj` instead of copying them (it is left without them).
  std::optional<Json> normalise(Json &&obj, std::string *error, std::string *errorKey = nullptr) const {
    return normalised(obj, true, error, errorKey);
  }

  // Only the members under `keys`, in that order, each as write() writes it; a key the table does not know is
  // left out.
  Json writeKeys(const R &in, std::initializer_list<const char *> keys) const {
    Json obj = Json::object();
    auto &members = obj.get_ref<Json::object_t &>();
    members.reserve(keys.size());
    for (const char *key : keys)
      if (auto row = indexOf(key)) members.Container::emplace_back(m_fields[*row].key, writeOne(m_fields[*row], in));
    return obj;
  }

  Json write(const R &in) const {
    Json obj = Json::object();
    // The table's keys are unique, so members are appended straight to the ordered map's storage:
    // its emplace() searches the members linearly for a duplicate on every insert.
    auto &members = obj.get_ref<Json::object_t &>();
    members.reserve(m_fields.size());
    for (const Field<R> &f : m_fields) members.Container::emplace_back(f.key, writeOne(f, in));
    return obj;
  }

private:
  static void fail(const Field<R> &f, std::string *error, std::string *errorKey, const std::string &why) {
    if (error) *error = std::string("\"") + f.key + "\": " + why;
    if (errorKey) *errorKey = f.key;
  }
  std::optional<Json> normalised(Json &obj, bool take, std::string *error, std::string *errorKey) const {
    if (!obj.is_object()) {
      if (error) *error = "not a JSON object";
      return std::nullopt;
    }
    std::vector<Json> values(m_fields.size());
    std::vector<bool> seen(m_fields.size(), false);
    size_t expected = 0;
    for (auto it = obj.begin(); it != obj.end(); ++it) {
      const std::string &key = it.key();
      size_t row;
      if (expected < m_fields.size() && key == m_fields[expected].key) {
        row = expected;
      } else {
        auto hit = m_index.find(std::string_view(key));
        if (hit == m_index.end()) continue;
        row = hit->second;
      }
      expected = row + 1;
      const Field<R> &f = m_fields[row];
      if (m_ranges[row] && !detail::inRange(it.value(), *m_ranges[row])) {
        fail(f, error, errorKey, "out of range");
        return std::nullopt;
      }
      if (!normaliseOne(f, it.value(), take, values[row])) {
        fail(f, error, errorKey, "unexpected " + detail::describe(it.value()));
        return std::nullopt;
      }
      seen[row] = true;
    }
    Json obj2 = Json::object();
    auto &members = obj2.get_ref<Json::object_t &>();
    members.reserve(m_fields.size());
    for (size_t i = 0; i < m_fields.size(); ++i) {
      const Field<R> &f = m_fields[i];
      // Decimals read as 0.0 when null or missing.
      if ((f.kind == Kind::Deposit || f.kind == Kind::NetWeight) && (!seen[i] || values[i].is_null()))
        values[i] = finiteNumber(0.0);
      members.Container::emplace_back(f.key, std::move(values[i]));
    }
    return obj2;
  }

  static bool readOne(const Field<R> &f, const Json &v, R &out) {
    switch (f.kind) {
    case Kind::Text: return detail::readText(v, out.*std::get<std::optional<QString> R::*>(f.member));
    case Kind::Number: return detail::readNumber(v, out.*std::get<KeptValue R::*>(f.member));
    case Kind::Flag: return detail::readFlag(v, out.*std::get<std::optional<bool> R::*>(f.member));
    case Kind::DateTime:
    case Kind::Date: return detail::readDate(v, out.*std::get<std::optional<ItemDateTime> R::*>(f.member));
    case Kind::Any: out.*std::get<KeptValue R::*>(f.member) = KeptValue(v); return true;
    case Kind::Deposit: return detail::readDeposit(v, out.*std::get<std::optional<double> R::*>(f.member));
    case Kind::NetWeight: return detail::readNetWeight(v, out.*std::get<std::optional<double> R::*>(f.member));
    case Kind::TextForm: detail::readTextForm(v, out.*std::get<std::optional<QString> R::*>(f.member)); return true;
    default: return false; // the other rules are the cart tables'
    }
  }
  // One value as write(read(v)) gives it, into `out`; false when it is of the wrong kind.
  // With `take`, a value kept as it is is moved out of `v`.
  static bool normaliseOne(const Field<R> &f, Json &v, bool take, Json &out) {
    auto keep = [&] {
      if (take) out = std::move(v);
      else out = v;
    };
    switch (f.kind) {
    case Kind::Text:
      if (!v.is_null() && !v.is_string()) return false;
      keep();
      return true;
    case Kind::Number: {
      Json n;
      if (!detail::readNumber(v, n)) return false;
      out = std::move(n);
      return true;
    }
    case Kind::Flag:
      if (!v.is_null() && !v.is_boolean()) return false;
      keep();
      return true;
    case Kind::DateTime:
    case Kind::Date: {
      std::optional<ItemDateTime> d;
      if (!detail::readDate(v, d)) return false;
      out = detail::writeDate(d, f.kind);
      return true;
    }
    case Kind::Any: keep(); return true;
    case Kind::Deposit:
    case Kind::NetWeight: {
      std::optional<double> d;
      if (!(f.kind == Kind::Deposit ? detail::readDeposit(v, d) : detail::readNetWeight(v, d))) return false;
      out = detail::writeDecimal(d);
      return true;
    }
    case Kind::TextForm: out = v.is_null() ? Json() : Json(textForm(v)); return true;
    default: return false; // the other rules are the cart tables'
    }
  }

  static Json writeOne(const Field<R> &f, const R &in) {
    switch (f.kind) {
    case Kind::Text:
    case Kind::TextForm: return detail::writeText(in.*std::get<std::optional<QString> R::*>(f.member));
    case Kind::Number:
    case Kind::Any: return Json(in.*std::get<KeptValue R::*>(f.member));
    case Kind::Flag: {
      const auto &b = in.*std::get<std::optional<bool> R::*>(f.member);
      return b ? Json(*b) : Json();
    }
    case Kind::DateTime:
    case Kind::Date: return detail::writeDate(in.*std::get<std::optional<ItemDateTime> R::*>(f.member), f.kind);
    case Kind::Deposit:
    case Kind::NetWeight: return detail::writeDecimal(in.*std::get<std::optional<double> R::*>(f.member));
    default: return Json();
    }
  }

  std::vector<Field<R>> m_fields;
  std::unordered_map<std::string_view, size_t> m_index;
  std::vector<std::optional<double> R::*> m_decimals;
  std::vector<std::optional<ValueRange>> m_ranges; // per row
};

} // namespace record
