#include "core/clock.h"

namespace {
Clock *g_clock = nullptr;
}

Clock *Clock::instance() {
  static Clock systemClock;
  return g_clock ? g_clock : &systemClock;
}

void Clock::setInstance(Clock *clock) { g_clock = clock; }

QTimeZone storeTimeZone() { return QTimeZone(QByteArrayLiteral("America/New_York")); }

QDate storeDate(const QDateTime &instant) { return instant.toTimeZone(storeTimeZone()).date(); }
