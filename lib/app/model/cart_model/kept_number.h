#pragma once
// A number of the cart document that the terminal reads (a promotional price, a redeemed amount, the counts
// and rates it only carries) and writes back exactly as it came: an integer, a real, a numeric text, or any
// other value, which is no number. Its exact decimal is read once, with the value.
#include "app/model/kept_value.h"
#include "core/money.h"

#include <QString>
#include <optional>

class KeptNumber {
public:
  KeptNumber() = default; // null
  // The value as it came (a .cpp that builds one from a JSON value includes core/json.h).
  KeptNumber(const Json &value);      // NOLINT(google-explicit-constructor): a document's value as it came
  KeptNumber(const KeptValue &value); // NOLINT(google-explicit-constructor)
  operator Json() const;

  const KeptValue &kept() const { return m_kept; }
  bool isNull() const { return m_kept.isNull(); }
  // Written as a number (an integer or a real), as a text.
  bool isNumber() const { return m_kept.number().has_value(); }
  bool isText() const { return m_isText; }
  // The number as a double (a number only).
  std::optional<double> number() const { return m_kept.number(); }
  // The text as written (a text only).
  std::optional<QString> text() const { return m_isText ? std::optional<QString>(m_kept.text()) : std::nullopt; }
  // The exact decimal it stands for: a number's shortest digits, or a text that is a plain decimal once
  // trimmed; none for anything else.
  std::optional<money::Decimal> decimal() const { return m_decimal; }
  // A number too large to be held as an exact decimal.
  bool outOfRange() const { return m_outOfRange; }

  bool operator==(const KeptNumber &o) const { return m_kept == o.m_kept; }

private:
  void read();

  KeptValue m_kept;
  std::optional<money::Decimal> m_decimal;
  bool m_isText = false;
  bool m_outOfRange = false;
};
