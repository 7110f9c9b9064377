/*
 * Thin static helpers: notices go to the application's notifier when one exists, money helpers
 * forward to core/money, and date texts are formatted in the store's time zone from the injectable
 * clock.
 */
#include "core/common_method.h"
#include "core/log.h"
#include "core/json.h"

#include "core/clock.h"
#include "core/money.h"
#include "core/navigator.h"

#include <QDebug>

void CommonMethod::showToastUsingDefaultSystem(QObject *context, const QString &message, const QString &title,
                                               const QString &kind) {
  Q_UNUSED(context);
  // When a notifier exists the notice goes there alone; only its absence falls through to the log
  // line.
  if (Notifier *n = Notifier::instance()) {
    n->showToast(message, title, kind);
    return;
  }
  // No window yet (early start-up, core tests): keep a trace without the message text.
  qCInfo(lcCore).noquote() << "Notice not shown (no notifier):" << title << "kind" << kind;
}

void CommonMethod::showToast(QObject *context, const QString &message, const QString &title,
                             const QString &type) {
  showToastUsingDefaultSystem(context, message, title, type);
}

// The Json overloads first coerce the value with money::convertToDouble, so a numeric text such as
// "12.5" is rounded like the number 12.5.
double CommonMethod::round2(const Json &value) { return money::round2(money::convertToDouble(value)); }
double CommonMethod::round2(double value) { return money::round2(value); }
QString CommonMethod::round2DisplayFixed(const Json &value) {
  return money::round2DisplayFixed(money::convertToDouble(value));
}
QString CommonMethod::round2DisplayFixed(double value) { return money::round2DisplayFixed(value); }
double CommonMethod::convertToDouble(const Json &value) { return money::convertToDouble(value); }

// Reads the time through Clock::instance(), so a test that installs a FixedClock gets fixed date
// texts.
QMap<QString, QString> CommonMethod::currentDateFormats() { return dateFormatsAt(Clock::instance()->now()); }

QMap<QString, QString> CommonMethod::dateFormatsAt(const QDateTime &instant) {
  const QTimeZone zone = storeTimeZone();
  const QDateTime now = instant.toTimeZone(zone);
  // Tomorrow is 24 hours of elapsed time later, so across a daylight-saving change the clock time differs.
  const QDateTime tomorrow = now.addMSecs(qint64(24) * 3600 * 1000).toTimeZone(zone);
  // "S" is the first digit of the fraction of the second (tenths).
  auto full = [](const QDateTime &t) -> QString {
    // The tenths digit comes from integer division: 789 ms gives ".7" after the seconds, 50 ms
    // gives ".0".
    return t.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + QLatin1Char('.') +
           QString::number(t.time().msec() / 100);
  };
  QMap<QString, QString> out;
  out.insert(QStringLiteral("full_date"), full(now));
  out.insert(QStringLiteral("date"), now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  out.insert(QStringLiteral("iso_date"), now.toString(QStringLiteral("yyyy-MM-dd")));
  // Hours here have no leading zero, as in 9:05:03, unlike the zero-padded 24-hour "date" text.
  out.insert(QStringLiteral("time"), now.toString(QStringLiteral("H:mm:ss")));
  out.insert(QStringLiteral("next_date"), tomorrow.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
  out.insert(QStringLiteral("next_full_date"), full(tomorrow));
  return out;
}
