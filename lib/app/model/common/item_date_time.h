#pragma once
// A date-time of a record as the back office wrote it, without JSON (a record's header declares its members
// with it; the engine, common/record_fields.h, reads and writes it).
#include <QDate>
#include <QDateTime>
#include <QTime>

// A text with a zone designator is held in UTC (an offset is applied) and written back with "Z"; a text
// without one keeps its wall-clock fields unchanged, so reading and writing never moves it through the
// machine's time zone.
struct ItemDateTime {
  QDate date;
  QTime time; // milliseconds precision
  bool utc = false;

  // The point in time (local time when the text had no zone designator).
  QDateTime toDateTime() const;
  static ItemDateTime fromDateTime(const QDateTime &dt);
  bool operator==(const ItemDateTime &) const = default;
};
