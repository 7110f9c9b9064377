#pragma once
// Form validators: null (std::nullopt) when the text is acceptable, else the message the form shows.
#include <QString>
#include <optional>

class Validators {
public:
  // "First Name is required" for an empty text.
  static std::optional<QString> validateRequired(const QString &text);
  // A four-digit passcode. Checked in order: empty, length other than 4, not only digits.
  static std::optional<QString> validateDigits(const QString &text);
  // A device code: exactly four ASCII digits (it is placed in a request path).
  static bool isDeviceCode(const QString &text);
  // True when `text` holds a control character (it could not go into a header or a URL as typed).
  static bool hasControlCharacters(const QString &text);
};
