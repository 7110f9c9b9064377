#pragma once
// The tender numpad's amount entry: keys applied to the amount text with the mode's limits, the quick
// amounts, the allow-tender rule and the confirm rule. Amounts in whole cents; no screens.
#include "core/sale/cents.h"
#include "core/sale/tender/tender_math.h"

#include <QString>
#include <array>

namespace sale {

class NumpadModel {
public:
  enum class Mode { Cash, Other, Redeem };
  enum class Key { Digit, Dot, Back, Quick };

  // A refused key: its notice (message, title); empty when the key was simply ignored.
  struct Refusal {
    QString message, title;
    bool isEmpty() const { return message.isEmpty(); }
  };

  // `amountToPay` is both the prefilled entry and the limit of non-cash modes. In redeem mode
  // `pointsLimit` (whole points) bounds the entry and `pointsLimitText` is how the notice writes it.
  NumpadModel(Mode mode, Cents amountToPay, Cents pointsLimit = 0, QString pointsLimitText = QString());

  // At most 7 whole digits and 2 decimals.
  static constexpr int kMaxWholeDigits = 7;

  const QString &text() const { return m_text; }
  // The amount text as cents (0 when it does not read as a number).
  Cents cents() const;
  Mode mode() const { return m_mode; }
  Cents maximum() const { return m_max; }
  const std::array<Cents, 3> &quick() const { return m_quick; }
  // Quick amounts are offered (keys, hints, Q/W/E) only for cash while something is left to pay.
  bool hasQuick() const { return m_mode == Mode::Cash && m_max > 0; }

  // Applies one key. `quickIndex` names the quick amount of a Quick key; `digit` the digit of a Digit key.
  // `fromShortcut` marks a quick amount chosen by Q/W/E. Returns the refusal, empty when applied or ignored.
  Refusal press(Key key, int digit = 0, int quickIndex = 0);
  void clear() { m_text = QStringLiteral("0"); m_afterQuick = false; }

  // The entry settles the sale in one payment: cash at or above the amount to pay, any other mode exactly it,
  // and no line holds an amount yet.
  bool allowTender(int paidLines) const;
  // The confirmed amount may be put on the line: above 0, and for every mode but cash not above the amount
  // to pay. The refusal says why (empty message: refused without a notice).
  bool confirmable(Refusal *why = nullptr) const;

  // "$" + the maximum as the number prints ("23.4", "25.0").
  static QString limitText(Cents cents);

private:
  Mode m_mode;
  Cents m_max;
  Cents m_points;
  QString m_pointsText;
  QString m_initial;
  QString m_text;
  std::array<Cents, 3> m_quick;
  bool m_afterQuick = false;
};

} // namespace sale
