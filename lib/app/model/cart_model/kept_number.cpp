/*
 * Keeps a document value as it came and works out its exact decimal once, when it is built.
 */
#include "app/model/cart_model/kept_number.h"
#include "core/json.h"

KeptNumber::KeptNumber(const Json &value) : m_kept(value) { read(); }

KeptNumber::KeptNumber(const KeptValue &value) : m_kept(value) { read(); }

KeptNumber::operator Json() const { return Json(m_kept); }

void KeptNumber::read() {
  // Text is judged by the value's JSON spelling: "12.50" in quotes is a text, a bare 12.5 is a
  // number.
  m_isText = m_kept.jsonText().startsWith('"');
  try {
    if (const std::optional<double> n = m_kept.number()) m_decimal = money::decimalOf(*n);
    else if (m_isText) m_decimal = money::decimalOfText(m_kept.text().trimmed());
  } catch (const money::OutOfRange &) {
    // The decimal stays empty, but the value itself is still kept and written back.
    m_outOfRange = true;
  }
}
