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

} // namespace

Cents refundLeft(const RefundModeMoney &mode) {
  if (!mode.paid) return 0;
  return std::max<Cents>(0, *mode.paid - mode.refundedBefore);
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
  return std::min(rest, refundLeft(*mode));
}

std::optional<QString> refundRowOverLimit(const QList<RefundModeMoney> &modes, const QString &modeId, Cents cents) {
  const RefundModeMoney *mode = modeOf(modes, modeId);
  if (cents <= 0) return std::nullopt;
  if (!mode)
    return QStringLiteral("This payment method paid nothing on this invoice: nothing can go back to it.");
  if (!mode->paid)
    return QStringLiteral("The back office did not give what ") + mode->name +
           QStringLiteral(" paid on this invoice as an amount: nothing can go back to it until it does.");
  const Cents left = refundLeft(*mode);
  if (cents <= left) return std::nullopt;
  return mode->name + QStringLiteral(" paid ") + dollars(*mode->paid) + QStringLiteral(" on this invoice (") +
         dollars(mode->refundedBefore) + QStringLiteral(" refunded before): at most ") + dollars(left) +
         (mode->inCash ? QStringLiteral(" can go back in cash.") : QStringLiteral(" can go back to it."));
}

} // namespace sale
