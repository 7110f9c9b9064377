/*
 * Keeps the numpad's amount as text and applies each key to a candidate copy. The copy is kept
 * only when it passes the digit limits and, outside cash mode, the amount to pay. Redeem mode
 * takes whole points and also checks them against the points limit. The constructor prefills the
 * text with the amount to pay. cents(), allowTender() and confirmable() read only the kept text,
 * so a refused key leaves them unchanged.
 */
#include "core/sale/tender/numpad_model.h"

namespace sale {

namespace {
// Quick amounts are whole multiples of 100 cents, so the division loses nothing: 2500 gives "25".
QString wholeText(Cents cents) { return QString::number(cents / 100); }
} // namespace

NumpadModel::NumpadModel(Mode mode, Cents amountToPay, Cents pointsLimit, QString pointsLimitText)
    : m_mode(mode), m_max(amountToPay), m_points(pointsLimit), m_pointsText(std::move(pointsLimitText)),
      m_quick(quickAmounts(amountToPay)) {
  // The prefill prints as shortestDouble does, so 2340 gives "23.4". press() compares the text
  // with this exact string to spot an untouched prefill.
  m_initial = shortestDouble(double(amountToPay) / 100.0);
  m_text = m_initial;
}

Cents NumpadModel::cents() const {
  if (m_mode == Mode::Redeem) {
    bool ok = false;
    const Cents v = m_text.toLongLong(&ok);
    // Redeem text is whole points, each counted as 100 cents: "12" gives 1200.
    return ok ? v * 100 : 0;
  }
  return centsOfText(m_text).value_or(0);
}

QString NumpadModel::limitText(Cents cents) { return shortestDouble(double(cents) / 100.0); }

NumpadModel::Refusal NumpadModel::press(Key key, int digit, int quickIndex) {
  // The first key (not Backspace) replaces the prefilled amount.
  if (key == Key::Quick && m_max <= 0) return {}; // nothing left to pay: no quick amount
  QString t = m_text;
  // Backspace edits the prefill, but any other key starts from "0": prefill "23.4" followed by
  // digit 5 gives "5".
  if (key != Key::Back && t == m_initial) t = QStringLiteral("0");

  if (m_mode == Mode::Redeem) {
    if (key == Key::Dot) return {};
    QString candidate;
    if (key == Key::Back) {
      candidate = t.left(t.size() - 1);
      if (candidate.isEmpty()) candidate = QStringLiteral("0");
    } else {
      // The index is clamped to 0..2, so it always falls within the three quick amounts.
      const QString v = key == Key::Quick ? wholeText(m_quick[size_t(qBound(0, quickIndex, 2))]) : QString::number(digit);
      // A lone "0" is replaced rather than extended, so leading zeros never build up.
      candidate = t == QLatin1String("0") ? v : t + v;
      if (candidate.size() > kMaxWholeDigits) return {};
    }
    bool ok = false;
    Cents points = candidate.toLongLong(&ok);
    if (!ok) points = 0;
    // The points limit is checked before the amount limit, so the notice names the first limit
    // that fails.
    if (points > m_points)
      return {QStringLiteral("Points cannot exceed ") + m_pointsText + QStringLiteral(" points."),
              QStringLiteral("Points Limit Exceeded!")};
    if (points * 100 > m_max)
      return {QStringLiteral("Amount cannot be greater than $ ") + limitText(m_max),
              QStringLiteral("Amount Limit Exceeded!")};
    m_text = candidate;
    return {};
  }

  // A quick amount replaces the text; after one, the next key (but the point) starts a new amount.
  if (key == Key::Quick || (m_afterQuick && key != Key::Dot && key != Key::Back)) t.clear();

  QString candidate;
  switch (key) {
  case Key::Back:
    candidate = t.left(t.size() - 1);
    if (candidate.isEmpty()) candidate = QStringLiteral("0");
    else if (candidate.endsWith(QLatin1Char('.'))) candidate.chop(1);
    break;
  case Key::Dot:
    if (t.isEmpty()) candidate = QStringLiteral("0.");
    else if (!t.contains(QLatin1Char('.'))) candidate = t + QLatin1Char('.');
    else candidate = t;
    break;
  case Key::Digit:
  case Key::Quick: {
    const QString v = key == Key::Quick ? wholeText(m_quick[size_t(qBound(0, quickIndex, 2))]) : QString::number(digit);
    candidate = t == QLatin1String("0") ? v : t + v;
    break;
  }
  }
  const qsizetype dot = candidate.indexOf(QLatin1Char('.'));
  const qsizetype whole = dot < 0 ? candidate.size() : dot;
  const qsizetype decimals = dot < 0 ? 0 : candidate.size() - dot - 1;
  // "1234.56" followed by 7 has 3 decimals, so the key is ignored without a notice.
  if (whole > kMaxWholeDigits || decimals > 2) return {};
  // Cash has no upper limit beyond the digit count; other modes may not exceed the amount to pay.
  if (m_mode != Mode::Cash && centsOfText(candidate).value_or(0) > m_max)
    return {QStringLiteral("Amount cannot be greater than $ ") + limitText(m_max), QStringLiteral("Amount Exceeded!")};
  m_text = candidate;
  // This flag makes the next digit start a new amount instead of appending to the quick amount.
  m_afterQuick = key == Key::Quick;
  return {};
}

bool NumpadModel::allowTender(int paidLines) const {
  if (paidLines != 0) return false;
  const std::optional<Cents> a =
      m_mode == Mode::Redeem ? std::optional<Cents>(cents()) : centsOfText(m_text);
  if (!a) return false;
  // With 2340 to pay, cash allows "25" but not "23", and other modes allow only "23.4".
  return m_mode == Mode::Cash ? *a >= m_max : *a == m_max;
}

bool NumpadModel::confirmable(Refusal *why) const {
  const Cents v = cents();
  if (v <= 0) {
    // A zero or unreadable amount is refused with an empty notice.
    if (why) *why = {};
    return false;
  }
  if (m_mode != Mode::Cash && v > m_max) {
    if (why) *why = {QStringLiteral("Amount cannot be greater than $ ") + limitText(m_max), QStringLiteral("Amount Exceeded!")};
    return false;
  }
  return true;
}

} // namespace sale
