#pragma once
// The values of the item tables (record_fields.h) as a record holds them, without JSON: a record's header
// declares its members from this, and only the readers and writers include the table walker.
#include "app/model/kept_value.h"
#include "app/model/record_rules.h"

#include <QDate>
#include <QDateTime>
#include <QString>
#include <QTime>

#include <optional>

// A date-time as the back office wrote it. A text with a zone designator is held in UTC (an offset is
// applied) and written back with "Z"; a text without one keeps its wall-clock fields unchanged, so reading
// and writing never moves it through the machine's time zone.
struct ItemDateTime {
  QDate date;
  QTime time; // milliseconds precision
  bool utc = false;

  // The point in time (local time when the text had no zone designator).
  QDateTime toDateTime() const;
  static ItemDateTime fromDateTime(const QDateTime &dt);
  bool operator==(const ItemDateTime &) const = default;
};

namespace record {

// Kinds of value (how a key is read and written): the shared rules of app/model/record_rules.h.
using Kind = Rule;

// The C++ type that holds a value of each kind. A number and a value of any kind are kept as they came.
template <Kind K> struct HolderOf;
template <> struct HolderOf<Kind::Text> { using type = std::optional<QString>; };
template <> struct HolderOf<Kind::TextForm> { using type = std::optional<QString>; };
template <> struct HolderOf<Kind::Number> { using type = KeptValue; };
template <> struct HolderOf<Kind::Any> { using type = KeptValue; };
template <> struct HolderOf<Kind::Flag> { using type = std::optional<bool>; };
template <> struct HolderOf<Kind::DateTime> { using type = std::optional<ItemDateTime>; };
template <> struct HolderOf<Kind::Date> { using type = std::optional<ItemDateTime>; };
template <> struct HolderOf<Kind::Deposit> { using type = std::optional<double>; };
template <> struct HolderOf<Kind::NetWeight> { using type = std::optional<double>; };
template <Kind K> using Holder = typename HolderOf<K>::type;

} // namespace record
