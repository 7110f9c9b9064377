#include "core/sale/cart/cart_totals.h"

#include <algorithm>
#include <limits>

namespace sale {

namespace {
Decimal times(const Decimal &a, const Decimal &b) {
  try {
    return money::mul(a, b);
  } catch (const money::OutOfRange &e) {
    throw LineError(e.what());
  }
}
Decimal minus(const Decimal &a, const Decimal &b) {
  try {
    return money::sub(a, b);
  } catch (const money::OutOfRange &e) {
    throw LineError(e.what());
  }
}
Decimal plus(const Decimal &a, const Decimal &b) {
  try {
    return money::add(a, b);
  } catch (const money::OutOfRange &e) {
    throw LineError(e.what());
  }
}
// The per-unit discount of a line priced by a line discount, to the cent, such that list price less it is what
// one unit was charged: (list price x qty - amount) / qty, rounded once. With a whole quantity and a charged
// amount that divides into whole cents, list - discount = charged holds exactly (5.85 at 50 % charges 2.93:
// 2.92, not 2.925 rounded up). A promotion's line keeps its stated per-unit discount, as does a line of no
// quantity or one whose figures are too large to divide.
Cents unitLineDiscount(const CartLine &l, Cents amount) {
  const Cents stated = cents(l.unitDiscount);
  if (l.promotionRate && !l.promotionRate->isZero()) return stated;
  if (l.unitDiscount.sign() <= 0 && l.discountPercent.sign() <= 0) return stated;
  const Decimal qty = money::normalized(l.qty);
  if (qty.sign() <= 0) return stated;
  try {
    const Decimal off = money::normalized(minus(times(l.listRate, l.qty), Decimal::cents(amount)));
    // off / qty in cents: off.units x 10^qty.scale x 100 / (qty.units x 10^off.scale).
    __int128 num = off.units, den = qty.units;
    for (int i = 0; i < qty.scale + 2; ++i)
      if (__builtin_mul_overflow(num, __int128(10), &num)) return stated;
    for (int i = 0; i < off.scale; ++i)
      if (__builtin_mul_overflow(den, __int128(10), &den)) return stated;
    const __int128 perUnit = money::divRound(num, den);
    if (perUnit < 0 || perUnit > std::numeric_limits<Cents>::max()) return stated;
    return Cents(perUnit);
  } catch (const std::exception &) {
    return stated;
  }
}
} // namespace

Decimal lineDiscountExact(const CartLine &l) {
  const Decimal off = times(l.unitDiscount, l.qty);
  // A whole-cent discount kept per unit over a quantity that does not divide it ($1.00 over 3 units is
  // 0.3333333333333333) comes back within the noise of a double of that cent: it is that cent. The noise is at
  // most a few parts in 10^16 of the figure; anything above a part in 10^13 (or a billionth of a dollar) is a
  // discount of its own and is kept exactly.
  const Cents nearest = cents(off);
  const Decimal noise = minus(off, Decimal::cents(nearest));
  const Decimal size{noise.units < 0 ? -noise.units : noise.units, noise.scale};
  const Decimal whole{off.units < 0 ? -off.units : off.units, off.scale};
  try {
    if (money::compare(size, Decimal{1, 9}) <= 0 || money::compare(size, money::shift(whole, 13)) <= 0)
      return Decimal::cents(nearest);
  } catch (const money::OutOfRange &e) {
    throw LineError(e.what());
  }
  return off;
}

Cents lineAmountDiscount(const CartLine &l) { return cents(lineDiscountExact(l)); }

Cents lineAmount(const CartLine &l) {
  if (l.promotionRate && !l.promotionRate->isZero()) return cents(times(*l.promotionRate, l.qty));
  const Decimal list = times(l.listRate, l.qty);
  if (l.discountPercent.sign() > 0)
    return cents(times(list, money::percent(minus(Decimal::whole(100), l.discountPercent))));
  // Rounded once: list price x qty less the line's exact discount (2.5 at 1.01 less 0.001 a unit is
  // 2.525 - 0.0025 = 2.5225, 2.52; never 2.525 less a discount already rounded to 0.00).
  return cents(minus(list, lineDiscountExact(l)));
}

Cents listAmount(const CartLine &l) { return cents(times(l.listRate, l.qty)); }

Cents cartDiscount(const CartDiscount &d, Cents subtotal) {
  const Cents discount =
      d.percentMode && d.percent.sign() > 0 ? percentOf(subtotal, d.percent) : cents(d.amount);
  return std::clamp(discount, Cents(0), std::max(subtotal, Cents(0)));
}

CartTotals cartTotals(const CartTotalsInput &in) {
  CartTotals t;
  Decimal weight, deposits;
  QList<Cents> amounts;
  for (const CartLine &l : in.lines) {
    LineTotals lt;
    lt.list = listAmount(l);
    lt.amount = lineAmount(l);
    lt.lineDiscount = unitLineDiscount(l, lt.amount);
    amounts.append(lt.amount);
    t.subtotal = addCents(t.subtotal, lt.amount);
    weight = plus(weight, times(l.weightPerUnit, l.qty));
    deposits = plus(deposits, times(l.depositPerUnit, l.qty));
    t.lines.append(lt);
  }

  t.discount = cartDiscount(in.discount, t.subtotal);

  Decimal tax;
  for (const Decimal &row : in.taxes) tax = plus(tax, row);
  t.tax = in.lines.isEmpty() ? 0 : cents(tax);
  t.deposit = cents(deposits);
  t.base = addCents(subCents(addCents(t.subtotal, t.deposit), t.discount), t.tax);

  const Cents reward = in.reward.percent ? percentOf(t.base, in.reward.value) : cents(in.reward.value);
  // The reward never takes the total below zero.
  t.reward = std::clamp(reward, Cents(0), std::max(t.base, Cents(0)));
  t.rewardCapped = reward > t.reward;
  t.grand = subCents(t.base, t.reward);
  t.weight = cents(weight); // hundredths of a gram, rounded like cents

  // The discount is shared in cents over the lines' amounts; a line of amount 0 gets nothing.
  const QList<Cents> parts = money::allocate(t.discount, amounts);
  for (int i = 0; i < t.lines.size(); ++i) {
    t.lines[i].share = parts.value(i);
    t.lines[i].withShare = t.lines[i].amount - t.lines[i].share;
    t.baseTotal = addCents(t.baseTotal, t.lines[i].withShare);
  }
  return t;
}

} // namespace sale
