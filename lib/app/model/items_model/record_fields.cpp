/*
 * Implements the value conversions behind FieldTable: ISO 8601 parsing and formatting for
 * ItemDateTime, a strict decimal parser, and the per-kind readers and writers in detail. Every
 * reader treats JSON null as absent, leaving the output untouched. Each bool reader returns false
 * when the value cannot be held, which FieldTable::read turns into an error naming the key.
 * parseDecimal serves the deposit and net-weight readers, the range check and the product cards'
 * weight, so its grammar decides what text counts as a number for all of them.
 */
#include "app/model/items_model/record_fields.h"
#include "core/json.h"

#include <charconv>
#include <cstdio>

QDateTime ItemDateTime::toDateTime() const {
  // The stored wall-clock fields are reused as they are; utc only decides whether they are read as
  // UTC or local time.
  return QDateTime(date, time, utc ? Qt::UTC : Qt::LocalTime);
}

ItemDateTime ItemDateTime::fromDateTime(const QDateTime &dt) {
  ItemDateTime r;
  // Any spec other than local time is converted to UTC, so a record holds only two forms: a local
  // wall clock or UTC.
  const bool utc = dt.timeSpec() != Qt::LocalTime;
  const QDateTime v = utc ? dt.toUTC() : dt;
  r.date = v.date();
  const QTime t = v.time();
  r.time = QTime(t.hour(), t.minute(), t.second(), t.msec());
  r.utc = utc;
  return r;
}

namespace record {

namespace {

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `n` digits at `pos`.
bool digits(std::string_view s, size_t &pos, int n, int &out) {
  // Bounds are checked before reading, and pos moves only on success, so a failed read leaves pos
  // where it was.
  if (pos + size_t(n) > s.size()) return false;
  int v = 0;
  for (int i = 0; i < n; ++i) {
    const char c = s[pos + size_t(i)];
    if (!isDigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  pos += size_t(n);
  out = v;
  return true;
}

// Only space, tab, newline and carriage return are stripped, at both ends.
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

} // namespace

std::optional<ItemDateTime> parseIsoDateTime(std::string_view s) {
  size_t p = 0;
  int y = 0, mo = 0, d = 0;
  // The date part must be exactly yyyy-MM-dd, such as "2024-05-01"; a five-digit year or a
  // one-digit month fails.
  if (!digits(s, p, 4, y) || p >= s.size() || s[p++] != '-' || !digits(s, p, 2, mo) || p >= s.size() ||
      s[p++] != '-' || !digits(s, p, 2, d))
    return std::nullopt;
  ItemDateTime r;
  r.date = QDate(y, mo, d);
  // QDate refuses impossible days such as 2023-02-30, so the text fails instead of carrying an
  // invalid date.
  if (!r.date.isValid()) return std::nullopt;
  r.time = QTime(0, 0);
  // A bare date reads as midnight with utc false.
  if (p == s.size()) return r;
  if (s[p] != 'T' && s[p] != 't' && s[p] != ' ') return std::nullopt;
  ++p;
  int h = 0, mi = 0, sec = 0, ms = 0;
  // Hours are required, while minutes and seconds are each optional: "2024-05-01T10" reads as
  // 10:00:00.
  if (!digits(s, p, 2, h)) return std::nullopt;
  if (p < s.size() && s[p] == ':') {
    ++p;
    if (!digits(s, p, 2, mi)) return std::nullopt;
    if (p < s.size() && s[p] == ':') {
      ++p;
      if (!digits(s, p, 2, sec)) return std::nullopt;
      if (p < s.size() && (s[p] == '.' || s[p] == ',')) {
        ++p;
        const size_t start = p;
        while (p < s.size() && isDigit(s[p])) ++p;
        if (p == start) return std::nullopt;
        // Milliseconds from the first three digits; finer parts are dropped.
        int scale = 100;
        // The fraction digits weigh 100, 10 and 1: ".5" gives 500 ms and ".1239" gives 123 ms.
        for (size_t i = start; i < p && i < start + 3; ++i, scale /= 10) ms += (s[i] - '0') * scale;
      }
    }
  }
  // Ranges are checked only after every part is read, so "24:00" fails here.
  if (h > 23 || mi > 59 || sec > 59) return std::nullopt;
  r.time = QTime(h, mi, sec, ms);
  if (p == s.size()) return r;
  // One space may separate the time from its zone designator.
  if (s[p] == ' ') ++p;
  // Z must be the last character; "Z " or "Zx" fall through to the final failure.
  if (p < s.size() && (s[p] == 'Z' || s[p] == 'z') && p + 1 == s.size()) {
    r.utc = true;
    return r;
  }
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
    const int sign = s[p] == '-' ? -1 : 1;
    ++p;
    int oh = 0, om = 0;
    if (!digits(s, p, 2, oh)) return std::nullopt;
    if (p < s.size() && s[p] == ':') ++p;
    // Minutes are optional, so "+05" reads as five hours, but a stray character after the hours,
    // as in "+05x", fails.
    if (p < s.size() && !digits(s, p, 2, om)) return std::nullopt;
    if (p != s.size() || oh > 23 || om > 59) return std::nullopt;
    // The offset is subtracted to reach UTC: 10:00+02:00 becomes 08:00Z, and 23:30-01:00 rolls
    // over to 00:30Z on the next day.
    const QDateTime utc = QDateTime(r.date, r.time, Qt::UTC).addSecs(-sign * (oh * 3600 + om * 60));
    r.date = utc.date();
    r.time = utc.time();
    r.utc = true;
    return r;
  }
  // Anything left after the time that is not a zone designator fails.
  return std::nullopt;
}

std::string formatIsoDateTime(const ItemDateTime &dt) {
  char buf[40];
  // Milliseconds are always written, so a time read as 10:00 is written back as 10:00:00.000.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%s", dt.date.year(), dt.date.month(),
                dt.date.day(), dt.time.hour(), dt.time.minute(), dt.time.second(), dt.time.msec(), dt.utc ? "Z" : "");
  return buf;
}

std::string formatIsoDate(const ItemDateTime &dt) {
  char buf[24];
  // Only the date fields are written; the time and the utc flag are dropped.
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", dt.date.year(), dt.date.month(), dt.date.day());
  return buf;
}

std::optional<double> parseDecimal(std::string_view text) {
  std::string_view s = trimmed(text);
  if (s.empty()) return std::nullopt;
  bool negative = false;
  // The sign is removed before the grammar check and applied after parsing, since from_chars does
  // not accept a leading plus.
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Grammar check first: from_chars alone would accept "inf", "nan" and hex forms.
  size_t p = 0, intDigits = 0, fracDigits = 0;
  while (p < s.size() && isDigit(s[p])) ++p, ++intDigits;
  if (p < s.size() && s[p] == '.') {
    ++p;
    while (p < s.size() && isDigit(s[p])) ++p, ++fracDigits;
  }
  // A digit is needed on at least one side of the point, so ".5" and "5." pass while "." fails.
  if (intDigits + fracDigits == 0) return std::nullopt;
  if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
    ++p;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    const size_t start = p;
    while (p < s.size() && isDigit(s[p])) ++p;
    // An exponent needs digits: "1e" and "1e+" fail.
    if (p == start) return std::nullopt;
  }
  if (p != s.size()) return std::nullopt;
  double v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  // Overflow such as "1e999" makes from_chars report out of range, so the text fails here instead
  // of becoming infinity.
  if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return negative ? -v : v;
}

std::string textForm(const Json &v) {
  if (v.is_string()) return v.get_ref<const std::string &>();
  if (v.is_null()) return {};
  // Non-strings are dumped compactly with invalid UTF-8 replaced, so true becomes "true" and 12
  // becomes "12".
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace detail {

bool readText(const Json &v, std::optional<QString> &out) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  out = QString::fromStdString(v.get_ref<const std::string &>());
  return true;
}

bool inRange(const Json &v, const ValueRange &range) {
  std::optional<double> d;
  if (v.is_null()) return true;
  if (v.is_number()) {
    d = v.get<double>();
  } else if (v.is_string()) {
    const std::string &t = v.get_ref<const std::string &>();
    if (trimmed(t).empty()) return true;
    d = parseDecimal(t);
    if (!d) return true; // not a number at all: the key's own rule refuses it or keeps it as text
  } else {
    return true; // another kind: the key's own rule decides
  }
  // Bounds are inclusive: with [0, 100], 100 passes and 100.01 fails.
  return std::isfinite(*d) && *d >= range.min && *d <= range.max;
}

bool readNumber(const Json &v, Json &out) {
  if (v.is_null()) return true;
  if (!v.is_number()) return false;
  // Integers need no finiteness check; only a float can hold NaN or infinity.
  if (v.is_number_float() && !std::isfinite(v.get<double>())) return false;
  out = v;
  return true;
}

bool readNumber(const Json &v, KeptValue &out) {
  if (v.is_null()) return true;
  if (!v.is_number()) return false;
  if (v.is_number_float() && !std::isfinite(v.get<double>())) return false;
  out = KeptValue(v);
  return true;
}

bool readFlag(const Json &v, std::optional<bool> &out) {
  if (v.is_null()) return true;
  if (!v.is_boolean()) return false;
  out = v.get<bool>();
  return true;
}

bool readDate(const Json &v, std::optional<ItemDateTime> &out) {
  if (v.is_null()) return true;
  if (!v.is_string()) return false;
  // A date text that parseIsoDateTime refuses fails the key and leaves out empty.
  out = parseIsoDateTime(v.get_ref<const std::string &>());
  return out.has_value();
}

bool readDeposit(const Json &v, std::optional<double> &out) {
  if (v.is_null()) return true;
  if (v.is_number()) {
    const double d = v.get<double>();
    if (!std::isfinite(d)) return false;
    out = d;
    return true;
  }
  // Any other kind is read through its text form, so a flag becomes "true" and then fails to
  // parse.
  const std::string t = textForm(v);
  if (t.empty()) return true; // empty text: 0.0
  out = parseDecimal(t);
  return out.has_value();
}

bool readNetWeight(const Json &v, std::optional<double> &out) {
  if (v.is_null()) return true; // the text form of 0
  if (v.is_number()) {
    const double d = v.get<double>();
    if (!std::isfinite(d)) return false;
    out = d;
    return true;
  }
  out = parseDecimal(textForm(v)); // the empty text fails
  return out.has_value();
}

// Never fails: a number, flag, list or map is kept as its JSON text, so [1,2] becomes "[1,2]".
void readTextForm(const Json &v, std::optional<QString> &out) {
  if (v.is_null()) return;
  out = QString::fromStdString(textForm(v));
}

Json writeText(const std::optional<QString> &v) { return v ? Json(v->toStdString()) : Json(); }

// A non-finite value writes as null, the same as an absent one.
Json writeDecimal(const std::optional<double> &v) { return v ? finiteNumber(*v) : Json(); }

Json writeDate(const std::optional<ItemDateTime> &v, Kind kind) {
  if (!v) return Json();
  // A Date kind writes only yyyy-MM-dd; the other kinds write the full date-time.
  return kind == Kind::Date ? Json(formatIsoDate(*v)) : Json(formatIsoDateTime(*v));
}

std::string describe(const Json &v) {
  // Gives the kind word used in "unexpected ..." errors; null and any other type read as "value".
  switch (v.type()) {
  case Json::value_t::string: return "text";
  case Json::value_t::boolean: return "flag";
  case Json::value_t::number_integer:
  case Json::value_t::number_unsigned:
  case Json::value_t::number_float: return "number";
  case Json::value_t::array: return "list";
  case Json::value_t::object: return "map";
  default: return "value";
  }
}

} // namespace detail

} // namespace record
