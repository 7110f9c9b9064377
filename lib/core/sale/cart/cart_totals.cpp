#include "core/sale/cart/cart_totals.h"

#include "core/sale/cents.h"

#include <algorithm>
#include <cmath>

namespace sale {

namespace {
// Rounds a finite dollar amount to cents; anything else is a line error.
Cents lineCents(double dollars) {
  bool ok = false;
  const Cents c = toCents(dollars, &ok);
  if (!ok) throw LineError("a cart line holds a value that is not a number");
  return c;
}

// A finite amount to cents, anything else as zero.
Cents orZero(double dollars) { return toCents(dollars); }
} // namespace

Cents lineAmount(const CartLine &l) {
  const double q = l.qty;
  if (l.promotionRate && *l.promotionRate != 0.0) return lineCents(*l.promotionRate * q);
  return lineCents(l.listRate * q - l.unitDiscount * q);
}

Cents listAmount(const CartLine &l) { return orZero(l.listRate * l.qty); }

QList<Cents> shares(Cents total, const QList<Cents> &weights) {
  QList<Cents> out;
  if (weights.isEmpty()) return out;
  // Proportions are formed on the dollar values, as a cashier would divide them.
  double sum = 0;
  for (Cents w : weights) sum += toDollars(w);
  const double whole = toDollars(total);
  Cents given = 0;
  for (int i = 0; i < weights.size(); ++i) {
    if (i == weights.size() - 1) {
      out.append(total - given);
    } else {
      const Cents part = sum == 0 ? 0 : orZero(whole * toDollars(weights[i]) / sum);
      given += part;
      out.append(part);
    }
  }
  return out;
}

CartTotals cartTotals(const CartTotalsInput &in) {
  CartTotals t;
  double weight = 0.0;
  double deposits = 0.0;
  QList<Cents> amounts;
  for (const CartLine &l : in.lines) {
    LineTotals lt;
    lt.lineDiscount = orZero(l.unitDiscount);
    lt.amount = lineAmount(l);
    amounts.append(lt.amount);
    t.subtotal += lt.amount;
    weight += l.weightPerUnit * l.qty;
    deposits += l.depositPerUnit * l.qty;
    t.lines.append(lt);
  }

  Cents discount = orZero(in.discount.amount);
  if (in.discount.percentMode && in.discount.percent > 0) discount = percentOf(t.subtotal, in.discount.percent);
  // The cart discount never takes the subtotal below zero.
  t.discount = std::clamp(discount, Cents(0), std::max(t.subtotal, Cents(0)));

  t.tax = in.lines.isEmpty() ? 0 : orZero(in.tax);
  t.deposit = orZero(deposits);
  t.base = t.subtotal + t.deposit - t.discount + t.tax;

  const Cents reward = in.reward.percent ? percentOf(t.base, in.reward.value) : orZero(in.reward.value);
  // The reward never takes the total below zero.
  t.reward = std::clamp(reward, Cents(0), std::max(t.base, Cents(0)));
  t.grand = t.base - t.reward;
  t.weight = orZero(weight);

  // With no subtotal there is nothing to share the discount over.
  const QList<Cents> parts = t.subtotal == 0 ? QList<Cents>(amounts.size(), 0) : shares(t.discount, amounts);
  for (int i = 0; i < t.lines.size(); ++i) {
    t.lines[i].share = parts.value(i);
    t.lines[i].withShare = t.lines[i].amount - t.lines[i].share;
    t.baseTotal += t.lines[i].withShare;
  }
  return t;
}

} // namespace sale
