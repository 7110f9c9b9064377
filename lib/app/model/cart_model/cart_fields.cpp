#include "app/model/cart_model/cart_fields.h"

#include "core/money.h"

#include <QRegularExpression>
#include <QTimeZone>
#include <cmath>

namespace cart_fields {

namespace {
[[noreturn]] void reject(const char *key, const char *what) {
  throw RecordReadError(std::string(key) + ": " + what);
}
} // namespace

double readReal(Rule rule, const Json &v, const char *key) {
  switch (rule) {
  case Rule::StrictReal:
  case Rule::StrictRealZero:
    if (v.is_null()) return 0.0;
    if (v.is_number_float()) return v.get<double>();
    reject(key, "a real number is required");
  case Rule::ConvertedReal:
    if (v.is_null()) return 0.0;
    if (v.is_number()) return v.get<double>();
    reject(key, "a number is required");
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

QString readText(const Json &v, const char *key) {
  if (!v.is_string()) reject(key, "a text is required");
  return json::toQ(v.get_ref<const std::string &>());
}

std::optional<QDateTime> parseIso(const QString &text) {
  static const QRegularExpression re(
      QStringLiteral("^(\\d{4})-(\\d{2})-(\\d{2})(?:[T ](\\d{2}):(\\d{2})(?::(\\d{2})(?:[.,](\\d{1,9}))?)?"
                     "\\s*(Z|z|[+-]\\d{2}(?::?\\d{2})?)?)?$"));
  const auto m = re.match(text.trimmed());
  if (!m.hasMatch()) return std::nullopt;
  const QDate date(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
  if (!date.isValid()) return std::nullopt;
  int ms = 0;
  if (!m.captured(7).isEmpty()) ms = QString(m.captured(7) + QStringLiteral("00")).left(3).toInt();
  QTime time(0, 0);
  if (!m.captured(4).isEmpty()) {
    time = QTime(m.captured(4).toInt(), m.captured(5).toInt(), m.captured(6).isEmpty() ? 0 : m.captured(6).toInt(), ms);
    if (!time.isValid()) return std::nullopt;
  }
  const QString zone = m.captured(8);
  if (zone.isEmpty()) return QDateTime(date, time, Qt::LocalTime);
  if (zone == QLatin1String("Z") || zone == QLatin1String("z")) return QDateTime(date, time, Qt::UTC);
  const int sign = zone.startsWith(QLatin1Char('-')) ? -1 : 1;
  const QString digits = QString(zone).remove(QLatin1Char(':')).mid(1);
  const int hours = digits.left(2).toInt();
  const int minutes = digits.size() >= 4 ? digits.mid(2, 2).toInt() : 0;
  // A time with a zone is held in UTC, as the writer then ends it with Z.
  return QDateTime(date, time, Qt::OffsetFromUTC, sign * (hours * 3600 + minutes * 60)).toUTC();
}

QString isoText(const QDateTime &t) {
  const QString body = t.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
  return t.timeSpec() == Qt::UTC ? body + QLatin1Char('Z') : body;
}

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

Json writeDate(const std::optional<QDateTime> &t) {
  if (!t) return Json();
  const QDate d = t->date();
  return Json(json::toStd(QStringLiteral("%1-%2-%3")
                              .arg(d.year(), 4, 10, QLatin1Char('0'))
                              .arg(d.month(), 2, 10, QLatin1Char('0'))
                              .arg(d.day(), 2, 10, QLatin1Char('0'))));
}

bool allFinite(const Json &j) {
  if (j.is_number_float()) return std::isfinite(j.get<double>());
  if (j.is_array() || j.is_object()) {
    for (const auto &e : j)
      if (!allFinite(e)) return false;
  }
  return true;
}

} // namespace cart_fields
