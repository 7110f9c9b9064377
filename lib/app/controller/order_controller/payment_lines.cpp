/*
 * Decides how tender lines follow the back office's payment-mode list, and holds small tender
 * checks. entered reads CheckoutState to tell follow whether the cashier has touched anything.
 * cashCounts copies the cash inputs in AmountReceived::counts order. redeemRefusal checks a redeem
 * amount against whole points.
 */
#include "app/controller/order_controller/payment_lines.h"

#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/order_controller/checkout_state.h"

#include <algorithm>
#include <stdexcept>

namespace payment_lines {

Follow follow(const QList<AmountReceived> &lines, const QList<PaymentMode> &listed, bool entered) {
  Follow out;
  // Untouched lines are replaced only when their modes differ from the list in content or order.
  // An equal list keeps them.
  if (!entered) {
    QList<PaymentMode> shown;
    for (const AmountReceived &l : lines) shown.append(l.modeOfPayment);
    if (shown != listed) {
      out.kind = Follow::Kind::Replace;
      out.modes = listed;
    }
    return out;
  }
  // A mode is added only if no line has its id and it is not added already, so a duplicate in the
  // list is added once.
  for (const PaymentMode &m : listed) {
    const bool onALine = std::any_of(lines.begin(), lines.end(), [&m](const AmountReceived &l) { return l.id() == m.id; });
    const bool added = std::any_of(out.modes.begin(), out.modes.end(), [&m](const PaymentMode &a) { return a.id == m.id; });
    if (!onALine && !added) out.modes.append(m);
  }
  if (!out.modes.isEmpty()) out.kind = Follow::Kind::Add;
  return out;
}

bool entered(const CheckoutState &state) {
  // Any one of these flags, a non-zero amount, a lock or a non-zero denomination count is enough.
  if (state.activeIndex >= 0 || state.inputLocked() || state.isTendering || state.isCreatingInvoice ||
      state.isOrderCompleted || state.paymentsFrozen() || state.continuesKeptSale())
    return true;
  for (int i = 0; i < state.amountsReceived.size(); ++i) {
    const AmountReceived &l = state.amountsReceived[i];
    if (l.cents != 0 || state.isLocked(i)) return true;
    if (std::any_of(l.counts.begin(), l.counts.end(), [](double c) { return c != 0; })) return true;
  }
  return false;
}

std::array<double, 11> cashCounts(const CashController &cash) {
  return {cash.cash_100_bill_count.value(), cash.cash_50_bill_count.value(),  cash.cash_20_bill_count.value(),
          cash.cash_10_bill_count.value(),  cash.cash_5_bill_count.value(),   cash.cash_2_bill_count.value(),
          cash.cash_1_bill_count.value(),   cash.cash_25_cent_count.value(), cash.cash_10_cent_count.value(),
          cash.cash_5_cent_count.value(),   cash.cash_1_cent_count.value()};
}

std::optional<QString> redeemRefusal(const KeptValue &points, qint64 cents) {
  // Points that are present but not whole throw before any check. Null points count as 0.
  if (!points.isNull() && !points.integer()) throw std::runtime_error("the customer's points are not a whole number");
  const qint64 held = points.integer().value_or(0);
  // With held 12: 1200 cents passes, 1199 passes (11 < 12), and 1250 is refused because its 50
  // cents exceed the last point. Negative points refuse every amount.
  if (held >= 0 && cents / 100 <= held && (cents / 100 != held || cents % 100 == 0)) return std::nullopt;
  return QStringLiteral("Redeem Points cannot exceed ") + QString::number(held) + QStringLiteral(" points.");
}

} // namespace payment_lines
