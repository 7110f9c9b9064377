#pragma once
// The checkout's age rule on calendar dates of the store: a buyer must be 19. The limit is the store's today
// nineteen calendar years back (29 February gives 28 February); someone born on or before it is 19.
#include <QDate>
#include <QDateTime>
#include <QString>
#include <optional>

namespace sale {

constexpr int kMinimumAge = 19;

// The latest birth date a buyer may have on `today`.
QDate ageLimitDate(const QDate &today);
// The limit as the age dialog shows it: "March 05th, 2007" (English month, the day kept at two digits).
QString formatDateWithSuffix(const QDate &date);

enum class AgeCheck { Passes, Under, NoBirthDate };
// A customer's birth date against the limit of `today`; none (or an invalid date) gives NoBirthDate.
AgeCheck checkBirthDate(const std::optional<QDate> &born, const QDate &today);

} // namespace sale
