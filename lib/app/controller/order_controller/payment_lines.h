#pragma once
// How the checkout's tender lines, made at once from the payment modes this terminal holds, follow the back
// office's list when it answers. Lines the cashier has not touched take the list as it is. Once the cashier has
// entered anything, no line moves or goes (an amount, a card and the line on the numpad stay where they are):
// the modes the list names that no line shows are added after the lines, and a mode the list no longer names
// keeps its line.
#include "app/model/order_model/invoice_map.h"
#include "app/model/payment_model/payment_mode.h"

#include <QList>
#include <QString>
#include <array>
#include <optional>

class CashController;
class CheckoutState;

namespace payment_lines {

struct Follow {
  enum class Kind {
    Keep,    // the lines stand as they are
    Replace, // the lines are made again from `modes`
    Add,     // `modes` are added after the lines, in the list's order
  };
  Kind kind = Kind::Keep;
  QList<PaymentMode> modes;
};

// What the back office's list `listed` does to `lines`; `entered`: the cashier has entered something.
Follow follow(const QList<AmountReceived> &lines, const QList<PaymentMode> &listed, bool entered);

// The cashier has entered something on the checkout: an amount or a denomination count on a line, a line on
// the numpad, a card exchange under way or approved, a tender under way or done, or lines that can no longer
// change.
bool entered(const CheckoutState &state);

// The denomination counts the cash inputs hold now, in the order of AmountReceived::counts.
std::array<double, 11> cashCounts(const CashController &cash);

// Why `cents` cannot go on the Redeem Points line of a customer holding `points` (null without a customer):
// points are whole and the amount may not exceed them (a fraction of a point above counts). Throws
// std::runtime_error when the points are not a whole number.
std::optional<QString> redeemRefusal(const KeptValue &points, qint64 cents);

} // namespace payment_lines
