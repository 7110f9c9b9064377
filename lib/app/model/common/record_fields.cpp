/*
 * The value layer of the record engine: an ISO-8601 parser and formatter for ItemDateTime, a
 * strict decimal grammar, and per-rule readers for reals, whole numbers, cents, texts and
 * date-times, which the models' key tables call. Each reader takes a JSON value and the key it
 * came under. A refused value throws RecordReadError as "key: reason", while null reads as zero,
 * none or an empty value. There are two date paths. The QDateTime path (parseIso, isoText) yields
 * local or UTC times. The ItemDateTime path keeps the wall-clock fields, so a text without a zone
 * designator is never moved through the machine's zone.
 */
#include "app/model/common/record_fields.h"

#include "core/money.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <charconv>
#include <cstdio>
#include <limits>

// A time without a zone designator becomes a local-time QDateTime, so its instant depends on the
// machine's zone.
QDateTime ItemDateTime::toDateTime() const {
  return QDateTime(date, time, utc ? Qt::UTC : Qt::LocalTime);
}

// Every spec other than LocalTime (UTC, an offset, a named zone) is converted to UTC and flagged,
// so formatIsoDateTime later ends it with Z. Local times keep their fields and the flag stays
// false.
ItemDateTime ItemDateTime::fromDateTime(const QDateTime &dt) {
  ItemDateTime r;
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

bool isRecordDigit(char c) { return c >= '0' && c <= '9'; }

// Reads exactly `n` digits at `pos`.
bool fixedDigits(std::string_view s, size_t &pos, int n, int &out) {
  if (pos + size_t(n) > s.size()) return false;
  int v = 0;
  for (int i = 0; i < n; ++i) {
    const char c = s[pos + size_t(i)];
    if (!isRecordDigit(c)) return false;
    v = v * 10 + (c - '0');
  }
  pos += size_t(n);
  out = v;
  return true;
}

// Only ASCII space, tab, newline and carriage return are stripped.
std::string_view recordTrimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\n' || s.front() == '\r')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\n' || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

} // namespace

// Accepts a date alone, or a date and then T, t or a space followed by hours, optional :minutes,
// optional :seconds and an optional fraction after . or ,. After that may come an optional single
// space and then Z, or an offset written as +HH, +HHMM or +HH:MM. Anything else gives none, never
// a throw.
std::optional<ItemDateTime> parseIsoDateTime(std::string_view s) {
  size_t p = 0;
  int y = 0, mo = 0, d = 0;
  if (!fixedDigits(s, p, 4, y) || p >= s.size() || s[p++] != '-' || !fixedDigits(s, p, 2, mo) || p >= s.size() ||
      s[p++] != '-' || !fixedDigits(s, p, 2, d))
    return std::nullopt;
  ItemDateTime r;
  r.date = QDate(y, mo, d);
  // QDate validity refuses month 13, or day 31 in a thirty-day month.
  if (!r.date.isValid()) return std::nullopt;
  r.time = QTime(0, 0);
  // A date alone reads as midnight with no zone, so utc stays false.
  if (p == s.size()) return r;
  if (s[p] != 'T' && s[p] != 't' && s[p] != ' ') return std::nullopt;
  ++p;
  int h = 0, mi = 0, sec = 0, ms = 0;
  if (!fixedDigits(s, p, 2, h)) return std::nullopt;
  // Minutes and seconds are each optional, so "T12" reads as 12:00:00.
  if (p < s.size() && s[p] == ':') {
    ++p;
    if (!fixedDigits(s, p, 2, mi)) return std::nullopt;
    if (p < s.size() && s[p] == ':') {
      ++p;
      if (!fixedDigits(s, p, 2, sec)) return std::nullopt;
      if (p < s.size() && (s[p] == '.' || s[p] == ',')) {
        ++p;
        const size_t start = p;
        while (p < s.size() && isRecordDigit(s[p])) ++p;
        if (p == start) return std::nullopt;
        // Milliseconds from the first three digits; finer parts are dropped.
        int scale = 100;
        // The first three digits are scaled as hundreds, tens and ones: ".5" gives 500 ms, ".12"
        // gives 120, and ".123456" gives 123.
        for (size_t i = start; i < p && i < start + 3; ++i, scale /= 10) ms += (s[i] - '0') * scale;
      }
    }
  }
  // Hour 24 and second 60 are refused.
  if (h > 23 || mi > 59 || sec > 59) return std::nullopt;
  r.time = QTime(h, mi, sec, ms);
  if (p == s.size()) return r;
  if (s[p] == ' ') ++p;
  // Z must be the last character; "Z " or "Zx" falls through and is refused.
  if (p < s.size() && (s[p] == 'Z' || s[p] == 'z') && p + 1 == s.size()) {
    r.utc = true;
    return r;
  }
  if (p < s.size() && (s[p] == '+' || s[p] == '-')) {
    const int sign = s[p] == '-' ? -1 : 1;
    ++p;
    int oh = 0, om = 0;
    if (!fixedDigits(s, p, 2, oh)) return std::nullopt;
    if (p < s.size() && s[p] == ':') ++p;
    if (p < s.size() && !fixedDigits(s, p, 2, om)) return std::nullopt;
    if (p != s.size() || oh > 23 || om > 59) return std::nullopt;
    // The offset is subtracted to reach UTC: 12:30 with +02:00 gives 10:30, and with -05:00 gives
    // 17:30. Going through QDateTime lets the date roll over when the shift crosses midnight.
    const QDateTime utc = QDateTime(r.date, r.time, Qt::UTC).addSecs(-sign * (oh * 3600 + om * 60));
    r.date = utc.date();
    r.time = utc.time();
    r.utc = true;
    return r;
  }
  // Reached when something other than a space, Z or an offset follows the time.
  return std::nullopt;
}

// Milliseconds are always written, with three digits, and Z only when utc is set: 10:30 UTC
// becomes "T10:30:00.000Z".
std::string formatIsoDateTime(const ItemDateTime &dt) {
  char buf[40];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03d%s", dt.date.year(), dt.date.month(),
                dt.date.day(), dt.time.hour(), dt.time.minute(), dt.time.second(), dt.time.msec(), dt.utc ? "Z" : "");
  return buf;
}

// The time and the utc flag are dropped. For a UTC value this is the UTC date, not the local one.
std::string formatIsoDate(const ItemDateTime &dt) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", dt.date.year(), dt.date.month(), dt.date.day());
  return buf;
}

// Whole-text grammar after trimming: an optional sign, digits with an optional point and fraction,
// and an optional exponent. ".5", "5." and "1e3" read; "", "1,5", "12abc", "inf" and "0x1A" do
// not. The sign is removed first because from_chars does not accept a leading '+'.
std::optional<double> parseDecimal(std::string_view text) {
  std::string_view s = recordTrimmed(text);
  if (s.empty()) return std::nullopt;
  bool negative = false;
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  // Grammar check first: from_chars alone would accept "inf", "nan" and hex forms.
  size_t p = 0, intDigits = 0, fracDigits = 0;
  while (p < s.size() && isRecordDigit(s[p])) ++p, ++intDigits;
  if (p < s.size() && s[p] == '.') {
    ++p;
    while (p < s.size() && isRecordDigit(s[p])) ++p, ++fracDigits;
  }
  if (intDigits + fracDigits == 0) return std::nullopt;
  if (p < s.size() && (s[p] == 'e' || s[p] == 'E')) {
    ++p;
    if (p < s.size() && (s[p] == '+' || s[p] == '-')) ++p;
    const size_t start = p;
    while (p < s.size() && isRecordDigit(s[p])) ++p;
    if (p == start) return std::nullopt;
  }
  if (p != s.size()) return std::nullopt;
  double v = 0;
  const auto res = std::from_chars(s.data(), s.data() + s.size(), v);
  // Overflow such as "1e400" fails here and gives none instead of infinity.
  if (res.ec != std::errc() || res.ptr != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return negative ? -v : v;
}

// Strings come back unchanged and null comes back empty. Other kinds give their compact JSON, with
// invalid UTF-8 replaced instead of throwing: true gives "true", 5 gives "5".
std::string textForm(const Json &v) {
  if (v.is_string()) return v.get_ref<const std::string &>();
  if (v.is_null()) return {};
  return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}

namespace {
[[noreturn]] void recordReject(const char *key, const char *what) {
  throw RecordReadError(std::string(key) + ": " + what);
}
} // namespace

// Every rule reads null as 0.0. The rules differ only in which kinds and texts they accept beyond
// numbers.
double readReal(Rule rule, const Json &v, const char *key) {
  switch (rule) {
  // Only a JSON real passes: 5.0 reads, while the integer 5 is refused.
  case Rule::StrictReal:
  case Rule::StrictRealZero:
    if (v.is_null()) return 0.0;
    if (v.is_number_float()) return v.get<double>();
    recordReject(key, "a real number is required");
  // Any JSON number, integer or real; a text is refused.
  case Rule::ConvertedReal:
    if (v.is_null()) return 0.0;
    if (v.is_number()) return v.get<double>();
    recordReject(key, "a number is required");
  // A text is read by money::convertToDouble, and its NotANumber becomes a refusal under the key.
  case Rule::ReadableReal:
  case Rule::ReadableRealOrNone:
    if (v.is_null()) return 0.0;
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
      try {
        return money::convertToDouble(json::toQ(v.get_ref<const std::string &>()));
      } catch (const money::NotANumber &) {
        recordReject(key, "the text is not a number");
      }
    }
    recordReject(key, "a number is required");
  case Rule::FiniteRealOrNone: {
    // A number or a text of one, finite; anything else refused with one reason.
    if (v.is_null()) return 0.0;
    if (v.is_number()) {
      const double d = v.get<double>();
      if (std::isfinite(d)) return d;
    } else if (v.is_string()) {
      bool ok = false;
      const double d = json::toQ(v.get_ref<const std::string &>()).trimmed().toDouble(&ok);
      if (ok && std::isfinite(d)) return d;
    }
    recordReject(key, "a number is required");
  }
  // The exactly empty text gives 0.0, while " " is refused because parseDecimal trims it to
  // nothing. "12.50" gives 12.5, and false is refused because its text form "false" is no decimal.
  case Rule::Deposit: {
    if (v.is_null()) return 0.0;
    if (v.is_number()) {
      const double d = v.get<double>();
      if (!std::isfinite(d)) recordReject(key, "a finite number is required");
      return d;
    }
    // The empty text form reads as 0.0; any other must read as a decimal number.
    const std::string text = textForm(v);
    if (text.empty()) return 0.0;
    if (auto d = parseDecimal(text)) return *d;
    recordReject(key, "a number is required");
  }
  // Same as Deposit except that the empty text is refused too.
  case Rule::NetWeight: {
    if (v.is_null()) return 0.0;
    if (v.is_number()) {
      const double d = v.get<double>();
      if (!std::isfinite(d)) recordReject(key, "a finite number is required");
      return d;
    }
    // The text form must read as a decimal number (the empty text does not).
    if (auto d = parseDecimal(textForm(v))) return *d;
    recordReject(key, "a number is required");
  }
  // Only a text that reads as non-finite is refused. Flags, lists and maps do not throw here.
  case Rule::CoercedReal:
  default:
    if (v.is_null()) return 0.0;
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
      try {
        const double d = money::convertToDouble(json::toQ(v.get_ref<const std::string &>()));
        if (!std::isfinite(d)) recordReject(key, "the text is not a number");
        return d;
      } catch (const money::NotANumber &) {
        recordReject(key, "the text is not a number");
      }
    }
    // A boolean, a list or an object reads as NaN; such a document can be held but not stored.
    return std::nan("");
  }
}

// Never throws. Numbers pass when finite. Texts are tried only under LooseReal, after trimming.
// Null and every other kind give none.
std::optional<double> looseReal(Rule rule, const Json &v) {
  if (v.is_number()) {
    const double d = v.get<double>();
    return std::isfinite(d) ? std::optional<double>(d) : std::nullopt;
  }
  if (rule == Rule::LooseReal && v.is_string()) {
    bool ok = false;
    const double d = json::toQ(v.get_ref<const std::string &>()).trimmed().toDouble(&ok);
    if (ok && std::isfinite(d)) return d;
  }
  return std::nullopt;
}

// Null gives 0. Unsigned and signed integers pass only within int. A real must be whole with a
// magnitude no more than INT_MAX, so -2147483648.0 is refused while the integer -2147483648 reads.
// A text must read as an int after trimming: "42" passes, "4.0" does not.
int readWholeNumber(const Json &v, const char *key) {
  if (v.is_null()) return 0;
  constexpr qint64 lowest = std::numeric_limits<int>::min(), highest = std::numeric_limits<int>::max();
  if (v.is_number_unsigned()) {
    if (v.get<quint64>() <= quint64(highest)) return int(v.get<quint64>());
  } else if (v.is_number_integer()) {
    const qint64 n = v.get<qint64>();
    if (n >= lowest && n <= highest) return int(n);
  } else if (v.is_number_float()) {
    const double d = v.get<double>();
    if (std::isfinite(d) && d == std::trunc(d) && std::fabs(d) <= double(highest)) return int(d);
  } else if (v.is_string()) {
    bool ok = false;
    const int n = json::toQ(v.get_ref<const std::string &>()).trimmed().toInt(&ok);
    if (ok) return n;
  }
  recordReject(key, "a whole number is required");
}

// Null and numbers pass unchanged, and the empty text becomes null. Any other text must pass
// parseDecimal and becomes a real; flags, lists and maps are refused.
Json readNumberFromText(const Json &v, const char *key) {
  if (v.is_null() || v.is_number()) return v;
  if (v.is_string()) {
    const std::string &text = v.get_ref<const std::string &>();
    if (text.empty()) return Json();
    if (auto d = record::parseDecimal(text)) return Json(*d);
  }
  recordReject(key, "a number is required");
}

// Null or the empty text gives none. Otherwise the number must have an exact money::Decimal, which
// is then rounded to cents; a missing decimal or an OutOfRange is refused under the key.
std::optional<qint64> readCents(const Json &v, const char *key) {
  const Json number = readNumberFromText(v, key);
  if (number.is_null()) return std::nullopt;
  try {
    if (const std::optional<money::Decimal> exact = money::decimalOf(number.get<double>())) return money::roundToCents(*exact);
  } catch (const money::OutOfRange &) {
  }
  recordReject(key, "an amount beyond what the terminal holds");
}

// Only a value that reads as a number is bounded; everything else passes so that the key's own
// rule decides. With max 100 and belowZero false, -1 fails, "50" passes, "abc" passes and null
// passes.
bool inRange(const Json &v, double max, bool belowZero) {
  const double min = belowZero ? -max : 0.0;
  std::optional<double> d;
  if (v.is_null()) return true;
  if (v.is_number()) {
    d = v.get<double>();
  } else if (v.is_string()) {
    const std::string &t = v.get_ref<const std::string &>();
    if (recordTrimmed(t).empty()) return true;
    d = parseDecimal(t);
    if (!d) return true; // not a number at all: the key's own rule refuses it or keeps it as text
  } else {
    return true; // another kind: the key's own rule decides
  }
  return std::isfinite(*d) && *d >= min && *d <= max;
}

// Null is refused as well; only a JSON string reads.
QString readText(const Json &v, const char *key) {
  if (!v.is_string()) recordReject(key, "a text is required");
  return json::toQ(v.get_ref<const std::string &>());
}

// Unlike readItemDateTime, the text is trimmed first, so surrounding spaces are accepted here.
std::optional<QDateTime> parseIso(const QString &text) {
  // The one ISO-8601 reader of the records; a time with a zone is held in UTC, as the writer then ends it
  // with Z.
  const std::optional<ItemDateTime> t = parseIsoDateTime(text.trimmed().toStdString());
  if (!t) return std::nullopt;
  return QDateTime(t->date, t->time, t->utc ? Qt::UTC : Qt::LocalTime);
}

// Only a Qt::UTC time ends with Z. A time in any other spec is written as its own wall clock with
// no designator.
QString isoText(const QDateTime &t) {
  const QString body = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  return t.timeSpec() == Qt::UTC ? body + QLatin1Char('Z') : body;
}

// Null gives none, any non-text is refused, and a text parseIso cannot read is refused.
std::optional<QDateTime> readDateTime(const Json &v, const char *key) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) recordReject(key, "a date text is required");
  auto t = parseIso(json::toQ(v.get_ref<const std::string &>()));
  if (!t) recordReject(key, "the text is not an ISO-8601 date");
  return t;
}

Json writeDateTime(const std::optional<QDateTime> &t) {
  if (!t) return Json();
  return Json(json::toStd(isoText(*t)));
}

// The date is taken in the time's own spec with no conversion, and the year is padded to four
// digits.
Json writeDate(const std::optional<QDateTime> &t) {
  if (!t) return Json();
  const QDate d = t->date();
  return Json(json::toStd(QStringLiteral("%1-%2-%3")
                              .arg(d.year(), 4, 10, QLatin1Char('0'))
                              .arg(d.month(), 2, 10, QLatin1Char('0'))
                              .arg(d.day(), 2, 10, QLatin1Char('0'))));
}

// The text is not trimmed, so a leading or trailing space makes it unreadable.
std::optional<ItemDateTime> readItemDateTime(const Json &v, const char *key) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) recordReject(key, "a date text is required");
  auto t = parseIsoDateTime(v.get_ref<const std::string &>());
  if (!t) recordReject(key, "the text is not an ISO-8601 date");
  return t;
}

// Only Rule::DateOnly writes the date alone; every other rule writes the full form.
Json writeItemDateTime(const std::optional<ItemDateTime> &t, Rule rule) {
  if (!t) return Json();
  return rule == Rule::DateOnly ? Json(formatIsoDate(*t)) : Json(formatIsoDateTime(*t));
}

// Names a value's kind for refusal messages; null and any other kind are named "value".
std::string describe(const Json &v) {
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


// Walks lists and maps recursively. Only reals are tested, since integers, texts, flags and null
// cannot be non-finite.
bool allFinite(const Json &j) {
  if (j.is_number_float()) return std::isfinite(j.get<double>());
  if (j.is_array() || j.is_object()) {
    for (const auto &e : j)
      if (!allFinite(e)) return false;
  }
  return true;
}



} // namespace record
