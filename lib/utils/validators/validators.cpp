/*
 * Checks form text one field at a time: each validate function returns std::nullopt for acceptable
 * text, or else the message to show. Every validate function except validateDigits trims first, so
 * blanks at the ends never fail a field. validateDigits and isDeviceCode take the text as typed.
 * allAsciiDigits and hasControlCharacters are shared by several of the checks.
 */
#include "utils/validators/validators.h"

#include <QHostAddress>

namespace {
// Only '0' to '9' count, so digits from other scripts are refused. An empty text returns true, so
// callers check the length before relying on it.
bool allAsciiDigits(const QString &text) {
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  }
  return true;
}
} // namespace

std::optional<QString> Validators::validateRequired(const QString &text) {
  if (text.trimmed().isEmpty()) return QStringLiteral("First Name is required");
  return std::nullopt;
}

std::optional<QString> Validators::validateName(const QString &text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  // The length is counted in UTF-16 code units of the trimmed text, so blanks at the ends don't
  // use up the 140.
  if (t.size() > 140) return QStringLiteral("A name has at most 140 characters");
  if (hasControlCharacters(t)) return QStringLiteral("A name cannot hold control characters");
  bool letter = false;
  // Any single letter anywhere is enough: "O'Neil" passes, while "42" or "--" get the message.
  for (const QChar c : t) letter = letter || c.isLetter();
  if (!letter) return QStringLiteral("A name needs at least one letter");
  return std::nullopt;
}

std::optional<QString> Validators::validatePhone(const QString &text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  const QString message = QStringLiteral("Enter a phone number of 7 to 15 digits (blanks, dashes, brackets allowed)");
  int digits = 0;
  // Example: "+1 (555) 010-2030" skips the '+' at index 0 along with the blanks, brackets and
  // dash, and counts 11 digits, so it passes. A '+' anywhere after the first character, or a
  // letter, returns the message at once.
  for (qsizetype i = 0; i < t.size(); ++i) {
    const QChar c = t[i];
    if (c >= QLatin1Char('0') && c <= QLatin1Char('9')) ++digits;
    else if (c == QLatin1Char('+') && i == 0) continue;
    else if (c == QLatin1Char(' ') || c == QLatin1Char('-') || c == QLatin1Char('.') || c == QLatin1Char('(') ||
             c == QLatin1Char(')'))
      continue;
    else return message;
  }
  // The bounds apply to digits only, so separators never make up for missing digits: "12-34-56"
  // has 6 digits and fails.
  if (digits < 7 || digits > 15) return message;
  return std::nullopt;
}

std::optional<QString> Validators::validateEmail(const QString &text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  const QString message = QStringLiteral("Enter an email address such as name@example.com");
  if (t.size() > 254 || hasControlCharacters(t)) return message;
  const qsizetype at = t.indexOf(QLatin1Char('@'));
  // at is -1 when there is no '@' and 0 when nothing comes before it, and both fail. Comparing
  // with lastIndexOf refuses a second '@'.
  if (at <= 0 || at != t.lastIndexOf(QLatin1Char('@'))) return message;
  for (const QChar c : t)
    if (c.isSpace()) return message;
  const QString domain = t.mid(at + 1);
  const qsizetype dot = domain.lastIndexOf(QLatin1Char('.'));
  if (dot <= 0 || domain.size() - dot - 1 < 2 || domain.startsWith(QLatin1Char('.')) ||
      domain.contains(QStringLiteral("..")))
    return message;
  return std::nullopt;
}

std::optional<QString> Validators::validateDigits(const QString &text) {
  // The text is not trimmed here, so " 1234" has five characters and fails the length check.
  if (text.isEmpty()) return QStringLiteral("passcode is must be Required");
  if (text.size() != 4) return QStringLiteral("passcode must be of 4 digits");
  if (!allAsciiDigits(text)) return QStringLiteral("passcode must be a number.");
  return std::nullopt;
}

// The same rule as validateDigits, as a plain yes or no.
bool Validators::isDeviceCode(const QString &text) { return text.size() == 4 && allAsciiDigits(text); }

bool Validators::hasControlCharacters(const QString &text) {
  for (const QChar c : text) {
    const auto cat = c.category();
    // The Other_Control category covers characters such as tab and newline. The line and paragraph
    // separators belong to other categories, so they are named one by one.
    if (cat == QChar::Other_Control || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator)
      return true;
  }
  return false;
}

std::optional<QString> Validators::validateTerminalHost(const QString &text) {
  const QString t = text.trimmed();
  const QString message = QStringLiteral("The host is not an IP address or a host name: check it on the terminal.");
  if (t.isEmpty() || t.size() > 253) return message;
  // QHostAddress accepts both IPv4 and IPv6 literals. When it parses the text, the host name rules
  // below are skipped.
  if (QHostAddress address; address.setAddress(t)) return std::nullopt;
  const QStringList labels = t.split(QLatin1Char('.'));
  bool allNumeric = true;
  for (const QString &label : labels) {
    // An empty label catches "a..b" as well as a leading or trailing dot.
    if (label.isEmpty() || label.size() > 63 || label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
      return message;
    bool numeric = true;
    for (const QChar c : label) {
      const ushort u = c.unicode();
      const bool digit = u >= '0' && u <= '9';
      // Only ASCII letters, digits and '-' are allowed, so an underscore or a non-ASCII letter
      // refuses the whole host.
      const bool ok = digit || (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || u == '-';
      if (!ok) return message;
      numeric = numeric && digit;
    }
    allNumeric = allNumeric && numeric;
  }
  // Only digits and dots but not an address: an IPv4 address typed wrong.
  if (allNumeric) return message;
  return std::nullopt;
}

std::optional<QString> Validators::validatePort(const QString &text) {
  const QString t = text.trimmed();
  const QString message = QStringLiteral("The port is a number from 1 to 65535.");
  // The five-character limit comes before toInt. Leading zeros still pass: "00080" reads as 80,
  // while "0" fails the range check.
  if (t.isEmpty() || t.size() > 5 || !allAsciiDigits(t)) return message;
  const int port = t.toInt();
  if (port < 1 || port > 65535) return message;
  return std::nullopt;
}
