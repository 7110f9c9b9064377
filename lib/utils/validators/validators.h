#pragma once
// Form validators: null (std::nullopt) when the text is acceptable, else the message the form shows.
#include <QString>
#include <optional>

class Validators {
public:
  // "First Name is required" for a text that is empty or only blanks.
  static std::optional<QString> validateRequired(const QString &text);
  // A person's name (first or last): at most 140 characters once trimmed, no control characters, at least
  // one letter when not empty. An empty text passes (the first name's requirement is validateRequired).
  static std::optional<QString> validateName(const QString &text);
  // A phone number, when one is given: digits with blanks, dashes, dots or brackets between them and an
  // optional leading "+", 7 to 15 digits in all. The empty text passes.
  static std::optional<QString> validatePhone(const QString &text);
  // An e-mail address, when one is given: one "@" with a name before it and a dotted domain after it, no
  // blanks. The empty text passes.
  static std::optional<QString> validateEmail(const QString &text);
  // A four-digit passcode. Checked in order: empty, length other than 4, not only digits.
  static std::optional<QString> validateDigits(const QString &text);
  // A payment terminal's address: an IPv4 or IPv6 address, or a host name of letters, digits and hyphens in
  // dot-separated labels (1 to 63 characters each, no hyphen at either end, 253 in all). Four numbers with
  // dots that are not an IPv4 address ("999.1.1.1") are refused.
  static std::optional<QString> validateTerminalHost(const QString &text);
  // A TCP port: digits only, 1 to 65535.
  static std::optional<QString> validatePort(const QString &text);
  // A device code: exactly four ASCII digits (it is placed in a request path).
  static bool isDeviceCode(const QString &text);
  // True when `text` holds a control character (it could not go into a header or a URL as typed).
  static bool hasControlCharacters(const QString &text);
};
