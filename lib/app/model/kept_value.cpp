#include "app/model/kept_value.h"
#include "core/json.h"

KeptValue::KeptValue(const Json &value) {
  if (value.is_null()) return; // the defaults: "null", no text, no number
  m_json = json::dump(value);
  // A text as it is; anything else as its JSON text, which is already written.
  m_text = value.is_string() ? json::toQ(value.get_ref<const std::string &>()) : QString::fromUtf8(m_json);
  if (value.is_number()) m_number = value.get<double>();
  if (value.is_number_integer()) m_integer = value.get<qint64>();
}

KeptValue KeptValue::fromText(const QString &text) { return KeptValue(Json(json::toStd(text))); }

KeptValue KeptValue::emptyList() { return KeptValue(Json::array()); }

KeptValue::operator Json() const {
  // The common kinds are built without parsing the text again; each gives the value its text parses to.
  if (isNull()) return Json();
  if (isText()) return Json(json::toStd(m_text));
  if (m_json == "true") return Json(true);
  if (m_json == "false") return Json(false);
  if (m_json == "[]") return Json::array();
  if (m_json == "{}") return Json::object();
  if (m_integer) {
    // The parser reads a non-negative integer as unsigned; one beyond qint64 takes the parser's way.
    if (*m_integer < 0 && m_json.startsWith('-')) return Json(*m_integer);
    if (*m_integer >= 0 && !m_json.startsWith('-')) return Json(quint64(*m_integer));
  } else if (m_number) {
    return Json(*m_number); // a real: its double is exact and written as before
  }
  return json::parse(m_json).value_or(Json());
}
