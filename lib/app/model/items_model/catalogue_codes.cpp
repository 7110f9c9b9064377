#include "app/model/items_model/catalogue_codes.h"

#include <QRegularExpression>

namespace catalogue_codes {

namespace {

constexpr int kGtinLength = 14;

bool allDigits(const QString &s) {
  if (s.isEmpty()) return false;
  for (QChar c : s)
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  return true;
}

void addUnique(QStringList &keys, const QString &key) {
  if (!key.isEmpty() && !keys.contains(key)) keys << key;
}

// GTIN-14 forms of an all-digit code of at most 14 digits: the code itself padded, and for 8 digits also the
// UPC-A it stands for as a UPC-E. Only forms with a right check digit.
void addGtinKeys(QStringList &keys, const QString &digits) {
  if (hasValidCheckDigit(digits)) addUnique(keys, digits.rightJustified(kGtinLength, QLatin1Char('0')));
  if (digits.size() == 8) {
    const QString upcA = expandUpcE(digits);
    if (!upcA.isEmpty()) addUnique(keys, upcA.rightJustified(kGtinLength, QLatin1Char('0')));
  }
}

} // namespace

QStringList splitCodeList(const QString &text) {
  static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
  return text.split(separators, Qt::SkipEmptyParts);
}

bool hasValidCheckDigit(const QString &digits) {
  if (digits.size() < 2 || !allDigits(digits)) return false;
  int sum = 0;
  // Weights 3, 1, 3, ... from the digit left of the check digit.
  for (qsizetype i = digits.size() - 2, w = 3; i >= 0; --i, w = 4 - w) sum += (digits.at(i).unicode() - '0') * w;
  return (10 - sum % 10) % 10 == digits.back().unicode() - '0';
}

QString expandUpcE(const QString &e) {
  if (e.size() != 8 || !allDigits(e) || (e.at(0) != QLatin1Char('0') && e.at(0) != QLatin1Char('1'))) return {};
  const QString d = e.mid(1, 6); // d1..d6
  const QChar last = d.at(5);
  QString body; // the ten digits between the number system and the check digit
  if (last <= QLatin1Char('2'))
    body = d.left(2) + last + QStringLiteral("0000") + d.mid(2, 3);
  else if (last == QLatin1Char('3'))
    body = d.left(3) + QStringLiteral("00000") + d.mid(3, 2);
  else if (last == QLatin1Char('4'))
    body = d.left(4) + QStringLiteral("00000") + d.at(4);
  else
    body = d.left(5) + QStringLiteral("0000") + last;
  const QString upcA = e.at(0) + body + e.at(7);
  return hasValidCheckDigit(upcA) ? upcA : QString();
}

QStringList storedBarcodeKeys(const QString &code) {
  QStringList keys;
  addUnique(keys, code.toLower());
  if (allDigits(code) && code.size() >= 7 && code.size() <= kGtinLength)
    addGtinKeys(keys, code.size() < 8 ? code.rightJustified(8, QLatin1Char('0')) : code);
  return keys;
}

QStringList storedItemCodeKeys(const QString &code) {
  QStringList keys;
  addUnique(keys, code.toLower());
  return keys;
}

QStringList scannedKeys(const QString &code) {
  QStringList keys;
  addUnique(keys, code.toLower());
  const auto n = code.size();
  if (allDigits(code) && (n == 8 || n == 12 || n == 13 || n == 14)) addGtinKeys(keys, code);
  return keys;
}

} // namespace catalogue_codes
