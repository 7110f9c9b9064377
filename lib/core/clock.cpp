#include "core/clock.h"

#include <QStringList>

namespace {
Clock *g_clock = nullptr;
}

Clock::~Clock() {
  if (g_clock == this) g_clock = nullptr;
}

Clock *Clock::instance() {
  static Clock systemClock;
  return g_clock ? g_clock : &systemClock;
}

void Clock::setInstance(Clock *clock) { g_clock = clock; }

QTimeZone storeTimeZone() { return QTimeZone(QByteArrayLiteral("America/New_York")); }

QDate storeDate(const QDateTime &instant) { return instant.toTimeZone(storeTimeZone()).date(); }

namespace {
// The back office's display form of a time, and the same with seconds.
const QString kShownTimeForm = QStringLiteral("MMM d, yyyy h:mm AP");
const QString kShownTimeWithSeconds = QStringLiteral("MMM d, yyyy h:mm:ss AP");

QDateTime readBackOfficeInstant(const QString &text) {
  for (const QString &form : {kShownTimeForm, kShownTimeWithSeconds}) {
    // QDateTime reads month names and AM/PM in English whatever the machine's locale.
    const QDateTime t = QDateTime::fromString(text, form);
    if (t.isValid()) return QDateTime(t.date(), t.time(), QTimeZone::utc());
  }
  QDateTime iso = QDateTime::fromString(text, Qt::ISODateWithMs);
  if (!iso.isValid()) iso = QDateTime::fromString(text, Qt::ISODate);
  if (!iso.isValid()) return {};
  // Without an offset the back office's clock is meant: UTC.
  if (iso.timeSpec() == Qt::LocalTime) iso = QDateTime(iso.date(), iso.time(), QTimeZone::utc());
  return iso;
}
} // namespace

QString storeTimeText(const QString &backOfficeText) {
  const QString text = backOfficeText.trimmed();
  if (text.isEmpty()) return backOfficeText;
  const QDateTime instant = readBackOfficeInstant(text);
  if (!instant.isValid()) return backOfficeText;
  return instant.toTimeZone(storeTimeZone()).toString(kShownTimeForm);
}

QDateTime backOfficeInstant(const QString &backOfficeText) {
  const QString text = backOfficeText.trimmed();
  return text.isEmpty() ? QDateTime() : readBackOfficeInstant(text);
}
