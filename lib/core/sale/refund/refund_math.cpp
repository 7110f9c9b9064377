#include "core/sale/refund/refund_math.h"

#include "core/sale/tender/tender_math.h"

#include <algorithm>
#include <numeric>

namespace sale {

namespace {

// Products of two amounts in cents may pass 2^63.
__extension__ typedef __int128 Wide;

// n / d rounded half away from zero; d > 0.
Cents divRound(Wide n, Wide d) {
  const Wide q = (n < 0 ? -n : n);
  const Wide r = (q * 2 + d) / (d * 2);
  return Cents(n < 0 ? -r : r);
}

// What a part `whole` of a line of `qty` units has returned after `units` of them.
Cents returnedAfter(Cents whole, qint64 qty, qint64 units) {
  if (units <= 0 || qty <= 0) return 0;
  if (units >= qty) return whole;
  return divRound(Wide(whole) * units, qty);
}

// The part of `whole` that `line`'s chosen units return now.
Cents returnedNow(Cents whole, const RefundLine &line) {
  if (line.chosen <= 0 || line.qty <= 0) return 0;
  const qint64 before = std::clamp<qint64>(line.refunded, 0, line.qty);
  const qint64 after = std::clamp<qint64>(before + line.chosen, 0, line.qty);
  return returnedAfter(whole, line.qty, after) - returnedAfter(whole, line.qty, before);
}

// `total` over the lines by `weights`; when no weight is above 0 (every line free of charge), by the lines'
// units, and failing those, evenly. A tax or a deposit of free lines is still paid back with them, never lost.
// Only the lines of `some` take part (all of them when `some` names none).
QList<Cents> shareOver(Cents total, const QList<Cents> &weights, const QList<RefundLine> &lines,
                       const QList<bool> &some = {}) {
  const int n = lines.size();
  const bool anyIn = std::find(some.cbegin(), some.cend(), true) != some.cend();
  auto in = [&](int i) { return !anyIn || (i < some.size() && some[i]); };
  QList<Cents> w, units, even;
  for (int i = 0; i < n; ++i) {
    w.append(in(i) ? weights.value(i, 0) : 0);
    units.append(in(i) ? std::max<qint64>(lines[i].qty, 0) : 0);
    even.append(in(i) ? 1 : 0);
  }
  bool placed = true;
  QList<Cents> out = money::allocate(total, w, &placed);
  if (placed) return out;
  out = money::allocate(total, units, &placed);
  if (placed) return out;
  return money::allocate(total, even);
}

// The deposits over the lines: what each line is known to have carried, and the rest over the lines whose
// deposit is not known, by their amounts. When the known deposits are more than the invoice's (the
// catalogue changed since), or every line is known, the invoice's deposits go by the known ones.
QList<Cents> depositShares(const RefundInvoice &inv, const QList<Cents> &net) {
  const int n = inv.lines.size();
  QList<bool> unknown;
  QList<Cents> known;
  Cents sumKnown = 0;
  bool anyKnown = false, anyUnknown = false;
  for (const RefundLine &l : inv.lines) {
    const Cents d = l.deposit ? std::max<Cents>(*l.deposit, 0) : 0;
    known.append(d);
    sumKnown += d;
    unknown.append(!l.deposit);
    anyKnown = anyKnown || l.deposit.has_value();
    anyUnknown = anyUnknown || !l.deposit;
  }
  if (!anyKnown) return shareOver(inv.deposits, net, inv.lines);
  if (anyUnknown && inv.deposits >= 0 && sumKnown <= inv.deposits) {
    QList<Cents> out = known;
    const QList<Cents> rest = shareOver(inv.deposits - sumKnown, net, inv.lines, unknown);
    for (int i = 0; i < n; ++i) out[i] += rest[i];
    return out;
  }
  bool placed = true;
  const QList<Cents> out = money::allocate(inv.deposits, known, &placed);
  if (placed) return out;
  return shareOver(inv.deposits, net, inv.lines, anyUnknown ? unknown : QList<bool>{});
}

} // namespace

Cents unitAmount(Cents amount, qint64 qty, qint64 perUnit) {
  return qty > 0 && perUnit > 0 ? divRound(Wide(amount) * perUnit, qty) : 0;
}

QList<Cents> allocateCents(Cents total, const QList<Cents> &weights) { return money::allocate(total, weights); }

QList<LineShare> lineShares(const RefundInvoice &inv) {
  const int n = inv.lines.size();
  QList<LineShare> out(n);
  QList<Cents> amounts, net, before;
  Cents sumAmounts = 0;
  for (const RefundLine &l : inv.lines) {
    amounts.append(std::max<Cents>(l.amount, 0));
    sumAmounts += amounts.back();
  }
  const QList<Cents> discount = allocateCents(std::clamp<Cents>(inv.cartDiscount, 0, sumAmounts), amounts);
  for (int i = 0; i < n; ++i) {
    out[i].amount = amounts[i];
    out[i].discount = discount[i];
    net.append(amounts[i] - discount[i]);
  }
  for (int k = 0; k < inv.taxes.size(); ++k) {
    const QList<Cents> t = shareOver(inv.taxes[k], net, inv.lines, inv.taxApplies.value(k));
    for (int i = 0; i < n; ++i) out[i].taxes.append(t[i]);
  }
  const QList<Cents> deposits = depositShares(inv, net);
  Cents sumBefore = 0;
  for (int i = 0; i < n; ++i) {
    out[i].deposits = deposits[i];
    Cents b = net[i] + deposits[i];
    for (Cents t : out[i].taxes) b += t;
    before.append(b);
    sumBefore += std::max<Cents>(b, 0);
  }
  // The lines together pay back what the customer paid (never less than nothing).
  const Cents lower = inv.grandTotal ? sumBefore - std::max<Cents>(*inv.grandTotal, 0) : 0;
  const QList<Cents> reward = shareOver(lower, before, inv.lines);
  for (int i = 0; i < n; ++i) {
    out[i].reward = reward[i];
    out[i].paid = before[i] - reward[i];
  }
  return out;
}

RefundFigures refundFigures(const RefundInvoice &inv) {
  const QList<LineShare> shares = lineShares(inv);
  RefundFigures f;
  f.taxes = QList<Cents>(inv.taxes.size(), 0);
  for (int i = 0; i < shares.size(); ++i) {
    const RefundLine &line = inv.lines[i];
    const LineShare &s = shares[i];
    const Cents total = returnedNow(s.paid, line);
    Cents parts = 0;
    const Cents discount = returnedNow(s.discount, line);
    const Cents deposits = returnedNow(s.deposits, line);
    const Cents reward = returnedNow(s.reward, line);
    f.discount += discount;
    f.deposits += deposits;
    f.reward += reward;
    parts += -discount + deposits - reward;
    for (int k = 0; k < s.taxes.size(); ++k) {
      const Cents t = returnedNow(s.taxes[k], line);
      f.taxes[k] += t;
      f.taxTotal += t;
      parts += t;
    }
    f.subTotal += total - parts;
    f.total += total;
    f.lines.append(total);
    f.lineAmounts.append(total - parts);
  }
  return f;
}

RefundRowsCheck checkRefundRows(const QList<QString> &rowTexts, Cents total) {
  if (rowTexts.isEmpty()) return RefundRowsCheck::NoRows;
  Cents sum = 0;
  for (const QString &t : rowTexts) {
    const std::optional<Cents> c = centsOfText(t);
    if (!c) return RefundRowsCheck::NotAdding;
    sum += *c;
  }
  return sum == total ? RefundRowsCheck::Ok : RefundRowsCheck::NotAdding;
}

std::optional<TwoRowSplit> splitTwoRows(const QString &editedText, Cents total) {
  std::optional<Cents> typed = centsOfText(editedText);
  if (!typed) {
    // More than two decimals still reads as a number: round it to the cent.
    bool ok = false;
    const double v = editedText.trimmed().toDouble(&ok);
    if (!ok || !(v >= 0)) return std::nullopt;
    bool finite = false;
    const Cents c = toCents(v, &finite);
    if (!finite) return std::nullopt;
    typed = c;
  }
  TwoRowSplit s;
  s.editedCapped = *typed > total;
  s.edited = s.editedCapped ? total : *typed;
  s.other = total - s.edited;
  return s;
}

} // namespace sale
