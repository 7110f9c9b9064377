#include "utils/error_reporting/scrubber.h"
#include "core/json.h"

#include <QRegularExpression>

namespace error_scrub {

namespace {
const char *const kSensitiveParts[] = {"authorization", "cookie",  "password", "passwd",  "passcode", "token",
                                       "secret",        "api_key", "apikey",   "session", "pin",      "card_number",
                                       "cardnumber",    "cvv",     "pan"};
} // namespace

bool isSensitiveKey(const QString &key) {
  const QString k = key.toLower();
  // Short names match whole keys only ("pin", "pan"), the others anywhere in the key.
  for (const char *part : kSensitiveParts) {
    const QLatin1String p(part);
    if (p.size() <= 3) {
      if (k == p) return true;
    } else if (k.contains(p)) {
      return true;
    }
  }
  return false;
}

QString scrubText(const QString &text) {
  if (text.isEmpty()) return text;
  QString s = text;
  static const QRegularExpression bearer(QStringLiteral("\\b(Bearer|Basic)\\s+[A-Za-z0-9._~+/=-]+"),
                                         QRegularExpression::CaseInsensitiveOption);
  s.replace(bearer, QStringLiteral("\\1 [Filtered]"));
  // "password=...", "token: ...", "Cookie: a=b; c=d", JSON-like "passcode":"..." inside free text.
  static const QRegularExpression keyValue(
      QStringLiteral("(\\b[\\w-]*(?:authorization|cookie|password|passwd|passcode|token|secret|api_key)[\\w-]*"
                     "[\"']?\\s*[:=]\\s*)(\"[^\"]*\"|'[^']*'|[^\\s,;&}]+(?:;\\s*[^\\s,;&}=]+=[^\\s,;&}]+)*)"),
      QRegularExpression::CaseInsensitiveOption);
  s.replace(keyValue, QStringLiteral("\\1[Filtered]"));
  // 13 to 19 digits, optionally grouped by single spaces or dashes, standing alone: card-number-like.
  // Digits inside a longer word (hex ids, hashes) are left alone.
  static const QRegularExpression card(QStringLiteral("(?<![\\w.])\\d(?:[ -]?\\d){12,18}(?!\\w|\\.\\d)"));
  s.replace(card, QStringLiteral("[Filtered]"));
  return s;
}

Json scrub(const Json &value) {
  if (value.is_object()) {
    Json out = Json::object();
    for (auto it = value.begin(); it != value.end(); ++it) {
      const QString key = QString::fromStdString(it.key());
      if (isSensitiveKey(key) && !it.value().is_null())
        out[it.key()] = kFiltered;
      else
        out[it.key()] = scrub(it.value());
    }
    return out;
  }
  if (value.is_array()) {
    Json out = Json::array();
    for (const Json &v : value) out.push_back(scrub(v));
    return out;
  }
  if (value.is_string()) return scrubText(QString::fromStdString(value.get<std::string>())).toStdString();
  return value;
}

} // namespace error_scrub
