#include "utils/validators/validators.h"

namespace {
bool allAsciiDigits(const QString &text) {
  for (const QChar c : text) {
    if (c < QLatin1Char('0') || c > QLatin1Char('9')) return false;
  }
  return true;
}
} // namespace

std::optional<QString> Validators::validateRequired(const QString &text) {
  if (text.isEmpty()) return QStringLiteral("First Name is required");
  return std::nullopt;
}

std::optional<QString> Validators::validateDigits(const QString &text) {
  if (text.isEmpty()) return QStringLiteral("passcode is must be Required");
  if (text.size() != 4) return QStringLiteral("passcode must be of 4 digits");
  if (!allAsciiDigits(text)) return QStringLiteral("passcode must be a number.");
  return std::nullopt;
}

bool Validators::isDeviceCode(const QString &text) { return text.size() == 4 && allAsciiDigits(text); }

bool Validators::hasControlCharacters(const QString &text) {
  for (const QChar c : text) {
    const auto cat = c.category();
    if (cat == QChar::Other_Control || c == QChar::LineSeparator ||
        c == QChar::ParagraphSeparator)
      return true;
  }
  return false;
}
