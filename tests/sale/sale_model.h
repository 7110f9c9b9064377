#pragma once
// The exact model of the sale's rules and the seeded random carts the oracle suites feed both to it and to the
// product: rational numbers (Boost.Multiprecision), no cents, no scaled integers, nothing shared with the core.
#include <boost/multiprecision/cpp_int.hpp>

#include "core/money.h"
#include "core/sale/cart/cart_totals.h"
#include "core/sale/cart/tax_levels.h"

#include <QList>
#include <QStringList>
#include <charconv>
#include <random>
#include <string>

using Q = boost::multiprecision::cpp_rational;
using Z = boost::multiprecision::cpp_int;

namespace model {

// The exact value of a decimal text such as "12.345".
inline Q exact(const std::string &text) {
  Z units = 0, scale = 1;
  bool negative = false, fraction = false;
  for (char c : text) {
    if (c == '-') negative = true;
    else if (c == '.') fraction = true;
    else {
      units = units * 10 + (c - '0');
      if (fraction) scale *= 10;
    }
  }
  Q q(units, scale);
  return negative ? Q(-q) : q;
}

inline Z floorOf(const Q &x) {
  const Z n = boost::multiprecision::numerator(x), d = boost::multiprecision::denominator(x);
  Z f = n / d; // toward zero
  if (n < 0 && f * d != n) f -= 1;
  return f;
}

// Half away from zero to a whole number.
inline Z roundHalfAway(const Q &x) {
  if (x < 0) return -floorOf(-x + Q(1, 2));
  return floorOf(x + Q(1, 2));
}

// Dollars to whole cents, half away from zero.
inline Z cents(const Q &dollars) { return roundHalfAway(dollars * 100); }

struct Line {
  Q qty, list, promo, percent, amountOff, weight, deposit; // amountOff: the whole line's discount in dollars
  Q unitOff; // a document's discount per unit (fractions of a cent too)
  enum Kind { None, Promo, Percent, Amount, UnitAmount } kind = None;
};

struct TaxRate {
  int level;
  bool percent;
  int value;
};

struct Cart {
  QList<Line> lines;
  QList<QList<TaxRate>> taxes; // per line
  bool cartPercent = false;
  Q cartValue;
  bool rewardPercent = false;
  Q rewardValue;
};

struct Result {
  QList<Z> amounts, shares, taxes;
  Z subtotal, discount, tax, deposit, base, reward, grand, weight;
};

// `billedRows`: the tax rows as a back office answers them (fractions of a cent too) in place of the tax the
// lines' own rates give: the cart's tax is their exact sum, rounded once.
inline Result run(const Cart &c, const QList<Q> *billedRows = nullptr) {
  Result r;
  r.subtotal = 0;
  Q weight = 0, deposit = 0;
  for (const Line &l : c.lines) {
    Z a;
    switch (l.kind) {
    case Line::Promo: a = cents(l.promo * l.qty); break;
    case Line::Percent: a = cents(l.list * l.qty * (100 - l.percent) / 100); break;
    case Line::Amount: a = cents(l.list * l.qty - l.amountOff); break;
    case Line::UnitAmount: a = cents(l.list * l.qty - l.unitOff * l.qty); break;
    case Line::None: a = cents(l.list * l.qty); break;
    }
    r.amounts.append(a);
    r.subtotal += a;
    weight += l.weight * l.qty;
    deposit += l.deposit * l.qty;
  }
  Z d = c.cartPercent ? cents(Q(r.subtotal, 100) * c.cartValue / 100) : cents(c.cartValue);
  if (d < 0) d = 0;
  if (d > r.subtotal) d = r.subtotal;
  r.discount = d;

  // Largest remainder: floors of the exact proportions, then one cent more to the largest remainders, the
  // earlier line first among equals.
  QList<Q> exactShares;
  Z given = 0;
  for (const Z &a : r.amounts) {
    const Q e = r.subtotal > 0 && a > 0 ? Q(d * a, r.subtotal) : Q(0);
    exactShares.append(e);
    r.shares.append(floorOf(e));
    given += r.shares.last();
  }
  for (Z left = d - given; left > 0; --left) {
    int best = -1;
    Q bestRest = -1;
    for (int i = 0; i < exactShares.size(); ++i) {
      const Q rest = exactShares[i] - Q(r.shares[i]);
      if (r.shares[i] != floorOf(exactShares[i])) continue; // already given its cent
      if (rest > bestRest) {
        bestRest = rest;
        best = i;
      }
    }
    r.shares[best] += 1;
  }

  // Tax on each line's amount after its share, in three compounding levels.
  r.tax = 0;
  for (int i = 0; i < c.lines.size(); ++i) {
    const Z base = r.amounts[i] - r.shares[i];
    Z running = 0;
    for (int level = 1; level <= 3; ++level) {
      const Z levelBase = base + running;
      for (const TaxRate &t : c.taxes[i]) {
        if (t.level != level) continue;
        const Z amount = t.percent ? cents(Q(levelBase, 100) * t.value / 100) : Z(t.value * 100);
        running += amount;
      }
    }
    r.taxes.append(running);
    r.tax += running;
  }
  if (billedRows) {
    Q sum = 0;
    for (const Q &row : *billedRows) sum += row;
    r.tax = cents(sum);
  }
  if (c.lines.isEmpty()) r.tax = 0;
  r.deposit = cents(deposit);
  r.weight = cents(weight);
  r.base = r.subtotal + r.deposit - r.discount + r.tax;
  Z reward = c.rewardPercent ? cents(Q(r.base, 100) * c.rewardValue / 100) : cents(c.rewardValue);
  if (reward < 0) reward = 0;
  if (reward > r.base) reward = r.base > 0 ? r.base : Z(0);
  r.reward = reward;
  r.grand = r.base - r.reward;
  return r;
}

} // namespace model

namespace oracle {

// A random decimal with `decimals` digits after the point, from lo to hi (in those units), as text.
inline std::string decimalText(std::mt19937_64 &rng, qint64 lo, qint64 hi, int decimals) {
  const qint64 units = std::uniform_int_distribution<qint64>(lo, hi)(rng);
  std::string s = std::to_string(units);
  if (decimals == 0) return s;
  while (int(s.size()) <= decimals) s.insert(0, "0");
  s.insert(s.size() - size_t(decimals), ".");
  return s;
}

inline double asDouble(const std::string &text) {
  double d = 0;
  std::from_chars(text.data(), text.data() + text.size(), d);
  return d;
}

inline money::Decimal dec(double d) { return *money::decimalOf(d); }
inline qint64 z(const Z &v) { return v.convert_to<qint64>(); }

// One random cart: the model's view and the document's doubles the core reads, side by side.
struct Case {
  model::Cart cart;
  sale::CartTotalsInput in; // without taxes
  QList<QList<sale::TaxRate>> rates;
  QStringList described;
  // A dialog check per discounted line: list, qty, percent?, value (as the dialog holds it), expected after.
};

inline Case randomCase(std::mt19937_64 &rng) {
  Case k;
  auto pick = [&](int n) { return int(std::uniform_int_distribution<int>(0, n - 1)(rng)); };
  const int lines = 1 + pick(8);
  for (int i = 0; i < lines; ++i) {
    model::Line m;
    sale::CartLine l;
    std::string qty;
    switch (pick(4)) {
    case 0: qty = decimalText(rng, 1, 6, 0); break;
    case 1: qty = decimalText(rng, 1, 40, 1); break;       // 0.1 .. 4.0
    case 2: qty = decimalText(rng, 1, 20, 2); break;       // 0.01 .. 0.20
    default: qty = decimalText(rng, 1, 5000, 3); break;    // 0.001 .. 5.000
    }
    const std::string list = pick(10) == 0 ? std::string("0") : decimalText(rng, 1, 20000, 2);
    m.qty = model::exact(qty);
    m.list = model::exact(list);
    l.qty = dec(asDouble(qty));
    l.listRate = dec(asDouble(list));
    QString what = QStringLiteral("qty %1 x %2").arg(QString::fromStdString(qty), QString::fromStdString(list));
    switch (pick(5)) {
    case 0: {
      const std::string promo = decimalText(rng, 1, 200000, 3);
      m.kind = model::Line::Promo;
      m.promo = model::exact(promo);
      l.promotionRate = dec(asDouble(promo));
      what += QStringLiteral(" promo %1").arg(QString::fromStdString(promo));
      break;
    }
    case 1: {
      const std::string pct = pick(2) ? decimalText(rng, 0, 100, 0) : decimalText(rng, 0, 1000, 1);
      m.kind = model::Line::Percent;
      m.percent = model::exact(pct);
      // What the dialog stores: the percentage and its per-unit figure.
      l.discountPercent = dec(asDouble(pct));
      l.unitDiscount = money::mul(l.listRate, money::percent(l.discountPercent));
      what += QStringLiteral(" less %1 %").arg(QString::fromStdString(pct));
      break;
    }
    case 2: {
      // An amount of whole cents, at most the list amount; the document keeps it per unit (its double).
      const qint64 listCents = z(model::cents(m.list * m.qty));
      const std::string off = decimalText(rng, 0, std::max<qint64>(listCents, 0), 2);
      m.kind = model::Line::Amount;
      m.amountOff = model::exact(off);
      const double perUnit = asDouble(off) / asDouble(qty);
      l.unitDiscount = dec(perUnit);
      what += QStringLiteral(" less $%1").arg(QString::fromStdString(off));
      break;
    }
    case 3: {
      // A document's discount per unit, to the tenth of a cent, at most the list price: rounded once with the
      // line's amount (2.5 at 1.01 less 0.001 a unit is 2.52).
      const qint64 listMills = z(model::floorOf(m.list * 1000));
      const std::string off = decimalText(rng, 0, std::max<qint64>(listMills, 0), 3);
      m.kind = model::Line::UnitAmount;
      m.unitOff = model::exact(off);
      l.unitDiscount = dec(asDouble(off));
      what += QStringLiteral(" less $%1 a unit").arg(QString::fromStdString(off));
      break;
    }
    default:
      m.kind = model::Line::None;
    }
    const std::string weight = decimalText(rng, 0, 5000, 3);
    const std::string deposit = pick(3) == 0 ? decimalText(rng, 0, 50, 2) : std::string("0");
    m.weight = model::exact(weight);
    m.deposit = model::exact(deposit);
    l.weightPerUnit = dec(asDouble(weight));
    l.depositPerUnit = dec(asDouble(deposit));
    what += QStringLiteral(" weight %1 deposit %2").arg(QString::fromStdString(weight), QString::fromStdString(deposit));

    QList<model::TaxRate> mt;
    QList<sale::TaxRate> st;
    for (int t = pick(4); t > 0; --t) {
      const model::TaxRate r{1 + pick(3), pick(6) != 0, pick(6) == 0 ? 0 : 1 + pick(15)};
      mt.append(r);
      st.append(sale::TaxRate{r.level, r.percent, r.value});
      what += QStringLiteral(" tax L%1 %2%3").arg(r.level).arg(r.value).arg(r.percent ? "%" : "$");
    }
    k.cart.lines.append(m);
    k.cart.taxes.append(mt);
    k.in.lines.append(l);
    k.rates.append(st);
    k.described << what;
  }
  switch (pick(3)) {
  case 0: {
    const std::string pct = pick(2) ? decimalText(rng, 0, 100, 0) : decimalText(rng, 0, 1000, 1);
    k.cart.cartPercent = true;
    k.cart.cartValue = model::exact(pct);
    k.in.discount = sale::CartDiscount{money::Decimal{}, dec(asDouble(pct)), true};
    k.described << QStringLiteral("cart less %1 %").arg(QString::fromStdString(pct));
    break;
  }
  case 1: {
    const std::string amt = decimalText(rng, 0, 5000, 2);
    k.cart.cartValue = model::exact(amt);
    k.in.discount = sale::CartDiscount{dec(asDouble(amt)), money::Decimal{}, false};
    k.described << QStringLiteral("cart less $%1").arg(QString::fromStdString(amt));
    break;
  }
  default:
    break;
  }
  switch (pick(3)) {
  case 0: {
    const std::string pct = decimalText(rng, 0, 200, 1);
    k.cart.rewardPercent = true;
    k.cart.rewardValue = model::exact(pct);
    k.in.reward = sale::Reward{true, dec(asDouble(pct))};
    k.described << QStringLiteral("reward %1 %").arg(QString::fromStdString(pct));
    break;
  }
  case 1: {
    const std::string amt = decimalText(rng, 0, 3000, 2);
    k.cart.rewardValue = model::exact(amt);
    k.in.reward = sale::Reward{false, dec(asDouble(amt))};
    k.described << QStringLiteral("reward $%1").arg(QString::fromStdString(amt));
    break;
  }
  default:
    break;
  }
  return k;
}

} // namespace oracle

