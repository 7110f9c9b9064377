#pragma once
// Injectable clock so tests run fast and deterministically.
#include <QDateTime>
#include <QTimeZone>

class Clock {
public:
  // A clock that goes stops being the instance: the system clock answers again.
  virtual ~Clock();
  virtual QDateTime now() const { return QDateTime::currentDateTime(); }
  virtual qint64 msSinceEpoch() const { return now().toMSecsSinceEpoch(); }

  static Clock *instance();
  // Tests install a fixed or stepping clock; nullptr restores the system clock.
  static void setInstance(Clock *clock);
};

// A clock that stands still until moved (tests).
class FixedClock : public Clock {
public:
  explicit FixedClock(QDateTime t) : m_now(std::move(t)) {}
  QDateTime now() const override { return m_now; }
  void set(const QDateTime &t) { m_now = t; }
  void advanceMs(qint64 ms) { m_now = m_now.addMSecs(ms); }

private:
  QDateTime m_now;
};

// The store's time zone.
QTimeZone storeTimeZone();
// The store's calendar date of an instant.
QDate storeDate(const QDateTime &instant);

// A time the back office wrote on its own clock (UTC) as the store's wall clock, in the form it shows times
// in ("Dec 15, 2026 9:35 PM"). It reads that form (as UTC) and ISO 8601 (at its offset; without one, UTC). A
// text in any other form comes back unchanged, so the cashier still sees what was sent.
QString storeTimeText(const QString &backOfficeText);
// The instant a back office's time text names, read by the same rule (its display form and ISO 8601 without an
// offset as UTC); an invalid QDateTime when the text is in no such form.
QDateTime backOfficeInstant(const QString &backOfficeText);
