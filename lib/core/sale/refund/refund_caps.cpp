#include "core/sale/refund/refund_caps.h"

#include <algorithm>

namespace sale {

namespace {

const RefundModeMoney *modeOf(const QList<RefundModeMoney> &modes, const QString &modeId) {
  for (const RefundModeMoney &m : modes)
    if (m.modeId == modeId) return &m;
  return nullptr;
}

QString dollars(Cents cents) { return QStringLiteral("$") + money::centsText(cents); }

// What the mode's charges have left together; none when it has none or one does not say what it took.
std::optional<Cents> chargesLeft(const RefundModeMoney &mode) {
  if (mode.charges.isEmpty()) return std::nullopt;
  Cents sum = 0;
  for (const RefundCharge &c : mode.charges) {
    const std::optional<Cents> left = chargeLeft(c);
    if (!left) return std::nullopt;
    sum += *left;
  }
  return sum;
}

// What the mode paid less what went back to it, never below 0; none when what it paid is not known.
std::optional<Cents> ownLeft(const RefundModeMoney &mode) {
  if (!mode.paid) return std::nullopt;
  return std::max<Cents>(0, *mode.paid - mode.refundedBefore);
}

} // namespace

Cents wentBackBefore(Cents backOffice, Cents ledger) { return std::max(backOffice, ledger); }

std::optional<Cents> chargeLeft(const RefundCharge &charge) {
  if (!charge.took) return std::nullopt;
  return std::max<Cents>(0, *charge.took - charge.refundedBefore);
}

std::optional<Cents> refundLeft(const RefundModeMoney &mode) {
  const std::optional<Cents> own = ownLeft(mode);
  const std::optional<Cents> charges = chargesLeft(mode);
  if (own && charges) return std::min(*own, *charges);
  return own ? own : charges;
}

std::optional<QList<Cents>> splitOverCharges(const QList<RefundCharge> &charges, Cents cents) {
  QList<Cents> out;
  Cents rest = std::max<Cents>(0, cents);
  for (const RefundCharge &c : charges) {
    const std::optional<Cents> left = chargeLeft(c);
    const Cents take = left ? std::min(rest, *left) : rest;
    out.append(take);
    rest -= take;
  }
  if (rest > 0) return std::nullopt;
  return out;
}

bool paidByOneMode(const QList<RefundModeMoney> &modes) {
  int paying = 0;
  for (const RefundModeMoney &m : modes)
    if (!m.paid || *m.paid != 0) ++paying;
  return paying <= 1;
}

Cents refundRowStart(const QList<RefundModeMoney> &modes, const QString &modeId, Cents total, const QList<Cents> &rowsSoFar) {
  const RefundModeMoney *mode = modeOf(modes, modeId);
  if (!mode) return 0;
  Cents held = 0;
  for (Cents c : rowsSoFar) held += std::max<Cents>(0, c);
  const Cents rest = std::max<Cents>(0, total - held);
  // One mode paid the whole sale: its row takes the refund total (what the rows do not hold yet), as it always
  // did; a mode that paid nothing starts at 0.
  if (paidByOneMode(modes) && (!mode->paid || *mode->paid != 0)) return rest;
  const std::optional<Cents> left = refundLeft(*mode);
  return left ? std::min(rest, *left) : rest;
}

std::optional<QString> refundRowOverLimit(const QList<RefundModeMoney> &modes, const QString &modeId, Cents cents) {
  const RefundModeMoney *mode = modeOf(modes, modeId);
  if (cents <= 0) return std::nullopt;
  if (!mode)
    return QStringLiteral("This payment method paid nothing on this invoice: nothing can go back to it.");
  const std::optional<Cents> left = refundLeft(*mode);
  if (!left || cents <= *left) return std::nullopt;
  const QString tail = QStringLiteral(" refunded before): at most ") + dollars(*left) +
                       (mode->inCash ? QStringLiteral(" can go back in cash.") : QStringLiteral(" can go back to it."));
  const std::optional<Cents> own = ownLeft(*mode);
  if (own && *own == *left)
    return mode->name + QStringLiteral(" paid ") + dollars(*mode->paid) + QStringLiteral(" on this invoice (") +
           dollars(mode->refundedBefore) + tail;
  // The card charges set the limit: what the terminal took on them, and what went back to them.
  Cents took = 0, back = 0;
  for (const RefundCharge &c : mode->charges) {
    took += c.took.value_or(0);
    back += c.refundedBefore;
  }
  return mode->name + QStringLiteral(" took ") + dollars(took) + QStringLiteral(" on the card terminal for this invoice (") +
         dollars(back) + tail;
}

} // namespace sale
