#include "app/model/kept_value.h"
#include "core/json.h"

KeptValue::KeptValue(const Json &value) : m_json(json::dump(value)), m_text(json::text(value)) {
  if (value.is_number()) m_number = value.get<double>();
  if (value.is_number_integer()) m_integer = value.get<qint64>();
}

KeptValue::operator Json() const { return json::parse(m_json).value_or(Json()); }
