/*
 * Works out the checkout's age limit from the store's date, formats it for the age dialog and
 * checks a birth date against it. checkBirthDate and the dialog text both start from ageLimitDate,
 * so they name the same day.
 */
#include "core/sale/cart/age_gate.h"

#include <QLocale>

namespace sale {

QDate ageLimitDate(const QDate &today) {
  // QDate::addYears turns 29 February into 28 February of a common year.
  return today.addYears(-kMinimumAge);
}

QString formatDateWithSuffix(const QDate &date) {
  static const QLocale english(QLocale::English, QLocale::UnitedStates);
  const QString day = QString::number(date.day());
  QString suffix = QStringLiteral("th");
  // Days 1, 21 and 31 take "st" but 11 keeps "th": the test on the day's text leaves out the
  // teens, and 12 and 13 are left out the same way.
  if (day.endsWith(QLatin1Char('1')) && !day.endsWith(QLatin1String("11"))) suffix = QStringLiteral("st");
  else if (day.endsWith(QLatin1Char('2')) && !day.endsWith(QLatin1String("12"))) suffix = QStringLiteral("nd");
  else if (day.endsWith(QLatin1Char('3')) && !day.endsWith(QLatin1String("13"))) suffix = QStringLiteral("rd");
  return english.monthName(date.month(), QLocale::LongFormat) + QLatin1Char(' ') +
         QStringLiteral("%1").arg(date.day(), 2, 10, QLatin1Char('0')) + suffix + QStringLiteral(", ") +
         QString::number(date.year());
}

AgeCheck checkBirthDate(const std::optional<QDate> &born, const QDate &today) {
  if (!born || !born->isValid()) return AgeCheck::NoBirthDate;
  // A birth on the limit day itself passes (<=); a birth one day later is Under.
  return *born <= ageLimitDate(today) ? AgeCheck::Passes : AgeCheck::Under;
}

} // namespace sale
