/*
 * Turns JSON values of the cart records into C++ values according to a reading rule, and writes
 * dates back as ISO text. The table-driven reader and writer in the header call these helpers once
 * per field. Every refusal goes through reject, which throws RecordReadError with the key in
 * front, so the caller can see which key failed. Null stands for an absent key throughout: most
 * readers map it to zero, none or an empty value instead of refusing it.
 */
#include "app/model/cart_model/cart_fields.h"
#include "core/json.h"

#include "app/model/items_model/record_fields.h"
#include "core/money.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>
#include <limits>

namespace cart_fields {

namespace {
// Builds the message as the key, a colon and the reason, e.g. "qty: a whole number is required".
// Because it is noreturn, the switch cases below need no return or break after a call to it.
[[noreturn]] void reject(const char *key, const char *what) {
  throw RecordReadError(std::string(key) + ": " + what);
}
} // namespace

// Each case either returns or throws, so no case falls into the next. Null reads as 0.0 under
// every rule, so a caller that wants none for null must check first, as readField does for
// optional members.
double readReal(Rule rule, const Json &v, const char *key) {
  switch (rule) {
  // The strict rules take only a JSON float: the integer 5 is refused while 5.0 is read.
  case Rule::StrictReal:
  case Rule::StrictRealZero:
    if (v.is_null()) return 0.0;
    if (v.is_number_float()) return v.get<double>();
    reject(key, "a real number is required");
  case Rule::ConvertedReal:
    if (v.is_null()) return 0.0;
    if (v.is_number()) return v.get<double>();
    reject(key, "a number is required");
  // The readable rules also take a text, read by money::convertToDouble. A text it cannot read is
  // refused instead of being turned into zero.
  case Rule::ReadableReal:
  case Rule::ReadableRealOrNone:
    if (v.is_null()) return 0.0;
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
      try {
        return money::convertToDouble(json::toQ(v.get_ref<const std::string &>()));
      } catch (const money::NotANumber &) {
        reject(key, "the text is not a number");
      }
    }
    reject(key, "a number is required");
  // Unlike the other rules, this one refuses a non-finite number, and it reads any other kind
  // through its text form.
  case Rule::NetWeight: {
    if (v.is_null()) return 0.0;
    if (v.is_number()) {
      const double d = v.get<double>();
      if (!std::isfinite(d)) reject(key, "a finite number is required");
      return d;
    }
    // The text form must read as a decimal number (the empty text does not).
    if (auto d = record::parseDecimal(record::textForm(v))) return *d;
    reject(key, "a number is required");
  }
  // Also covers every rule not listed above. It refuses only a text that fails to read or reads as
  // NaN or infinite; any other kind is let through.
  case Rule::CoercedReal:
  default:
    if (v.is_null()) return 0.0;
    if (v.is_number()) return v.get<double>();
    if (v.is_string()) {
      try {
        const double d = money::convertToDouble(json::toQ(v.get_ref<const std::string &>()));
        if (!std::isfinite(d)) reject(key, "the text is not a number");
        return d;
      } catch (const money::NotANumber &) {
        reject(key, "the text is not a number");
      }
    }
    // A boolean, a list or an object reads as NaN; such a document can be held but not stored.
    return std::nan("");
  }
}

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

// Each JSON number kind is checked against the int range before narrowing, so 3000000000 or 2.5 is
// refused instead of wrapped or cut; 4.0 reads as 4.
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
    // The text is trimmed and read by QString::toInt, so " 12 " gives 12, while "12.0" fails toInt
    // and is refused.
    const int n = json::toQ(v.get_ref<const std::string &>()).trimmed().toInt(&ok);
    if (ok) return n;
  }
  reject(key, "a whole number is required");
}

// Returns Json so the caller can tell none (null or the empty text) from a number; "3.50" becomes
// the number 3.5.
Json readNumberFromText(const Json &v, const char *key) {
  if (v.is_null() || v.is_number()) return v;
  if (v.is_string()) {
    const std::string &text = v.get_ref<const std::string &>();
    if (text.empty()) return Json();
    if (auto d = record::parseDecimal(text)) return Json(*d);
  }
  reject(key, "a number is required");
}

// belowZero makes the range symmetric: with max 100 the range is -100 to 100, otherwise 0 to 100.
bool inRange(const Json &v, double max, bool belowZero) {
  return record::detail::inRange(v, record::ValueRange{belowZero ? -max : 0.0, max});
}

QString readText(const Json &v, const char *key) {
  if (!v.is_string()) reject(key, "a text is required");
  return json::toQ(v.get_ref<const std::string &>());
}

std::optional<QDateTime> parseIso(const QString &text) {
  // The one ISO-8601 reader of the records; a time with a zone is held in UTC, as the writer then ends it
  // with Z.
  const std::optional<ItemDateTime> t = record::parseIsoDateTime(text.trimmed().toStdString());
  if (!t) return std::nullopt;
  // A time without a zone is taken as local time.
  return QDateTime(t->date, t->time, t->utc ? Qt::UTC : Qt::LocalTime);
}

QString isoText(const QDateTime &t) {
  // Milliseconds always take three digits, as in 09:05:03.070. Only a UTC time gets a Z; a local
  // time is written with no zone at all.
  const QString body = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  return t.timeSpec() == Qt::UTC ? body + QLatin1Char('Z') : body;
}

// Null gives none, but a present value that is not a readable ISO text is refused rather than read
// as none.
std::optional<QDateTime> readDateTime(const Json &v, const char *key) {
  if (v.is_null()) return std::nullopt;
  if (!v.is_string()) reject(key, "a date text is required");
  auto t = parseIso(json::toQ(v.get_ref<const std::string &>()));
  if (!t) reject(key, "the text is not an ISO-8601 date");
  return t;
}

Json writeDateTime(const std::optional<QDateTime> &t) {
  if (!t) return Json();
  return Json(json::toStd(isoText(*t)));
}

// Each part is zero-padded, so year 7, month 3, day 9 gives 0007-03-09. The time of day is
// dropped.
Json writeDate(const std::optional<QDateTime> &t) {
  if (!t) return Json();
  const QDate d = t->date();
  return Json(json::toStd(QStringLiteral("%1-%2-%3")
                              .arg(d.year(), 4, 10, QLatin1Char('0'))
                              .arg(d.month(), 2, 10, QLatin1Char('0'))
                              .arg(d.day(), 2, 10, QLatin1Char('0'))));
}

// Walks arrays and objects recursively. Only floats are tested, since JSON integers are always
// finite.
bool allFinite(const Json &j) {
  if (j.is_number_float()) return std::isfinite(j.get<double>());
  if (j.is_array() || j.is_object()) {
    for (const auto &e : j)
      if (!allFinite(e)) return false;
  }
  return true;
}

} // namespace cart_fields
