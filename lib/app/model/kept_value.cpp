#include "app/model/kept_value.h"
#include "core/json.h"

namespace {

// A text that JSON writes between quotes as it is (printable ASCII without quote or backslash).
bool writtenAsIs(const std::string &text) {
  for (const char c : text)
    if (c < 0x20 || c > 0x7e || c == '"' || c == '\\') return false;
  return true;
}

} // namespace

KeptValue::KeptValue(const Json &value) {
  // The kinds a record holds most are written here without the serializer; each gives the text it would.
  switch (value.type()) {
  case Json::value_t::null: return; // the defaults: "null", no text, no number
  case Json::value_t::boolean: m_json = value.get<bool>() ? QByteArrayLiteral("true") : QByteArrayLiteral("false"); break;
  case Json::value_t::number_integer: m_json = QByteArray::number(value.get<qint64>()); break;
  case Json::value_t::number_unsigned: m_json = QByteArray::number(value.get<quint64>()); break;
  case Json::value_t::array:
    if (value.empty()) m_json = QByteArrayLiteral("[]");
    break;
  case Json::value_t::object:
    if (value.empty()) m_json = QByteArrayLiteral("{}");
    break;
  case Json::value_t::string: {
    const std::string &text = value.get_ref<const std::string &>();
    m_text = json::toQ(text);
    if (writtenAsIs(text)) m_json = '"' + QByteArray(text.data(), qsizetype(text.size())) + '"';
    break;
  }
  default: break;
  }
  if (m_json == "null") m_json = json::dump(value);
  // A text as it is; anything else as its JSON text.
  if (!value.is_string()) m_text = QString::fromUtf8(m_json);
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
