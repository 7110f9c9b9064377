#pragma once
// A value of a document that the terminal keeps and writes back exactly as it came, whatever its kind, held
// without a JSON value: its compact JSON text, and the forms the terminal reads it in. A record's header
// needs only the declarations of core/json_fwd.h for it; the conversions are in kept_value.cpp.
#include "core/json_fwd.h"

#include <QByteArray>
#include <QString>
#include <optional>

class KeptValue {
public:
  KeptValue() = default; // null
  explicit KeptValue(const Json &value);
  // A text value; the empty list.
  static KeptValue fromText(const QString &text);
  static KeptValue emptyList();
  // The value as it came (a .cpp that converts it includes core/json.h).
  operator Json() const;

  // The compact JSON text ("null" for none).
  const QByteArray &jsonText() const { return m_json; }
  bool isNull() const { return m_json == "null"; }
  bool isText() const { return m_json.startsWith('"'); }
  bool isList() const { return m_json.startsWith('['); }
  // A text as it is, anything else as its JSON text; "" for null.
  const QString &text() const { return m_text; }
  // When it is a number (an integer or a real).
  std::optional<double> number() const { return m_number; }
  // When it is an integer.
  std::optional<qint64> integer() const { return m_integer; }

  bool operator==(const KeptValue &o) const { return m_json == o.m_json; }

private:
  QByteArray m_json = QByteArrayLiteral("null");
  QString m_text;
  std::optional<double> m_number;
  std::optional<qint64> m_integer;
};

namespace json {
// A KeptValue converts to a temporary Json: a reference into it would not outlive the expression.
const Json &at(const KeptValue &value, const char *key) = delete;
} // namespace json
