#include "core/sale/refund/refund_math.h"

#include "core/sale/tender/tender_math.h"

#include <algorithm>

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

// round(x * part / whole): x's share of `part` out of `whole`; no whole, no share.
Cents shareOf(Cents x, Cents part, Cents whole) {
  if (whole == 0) return 0;
  Wide n = Wide(x) * Wide(part);
  Wide d = whole;
  if (d < 0) {
    n = -n;
    d = -d;
  }
  return divRound(n, d);
}

} // namespace

Cents unitAmount(Cents amount, qint64 qty) {
  if (qty <= 0) return 0;
  return divRound(amount, qty);
}

Cents returnedAfter(Cents amount, qint64 qty, qint64 units) {
  if (units <= 0) return 0;
  if (units >= qty) return amount;
  const Wide all = Wide(unitAmount(amount, qty)) * units;
  // The units never return more than the line's amount (a negative line: never less).
  return amount >= 0 ? Cents(std::min<Wide>(all, amount)) : Cents(std::max<Wide>(all, amount));
}

Cents lineRefund(const RefundLine &line) {
  if (line.chosen <= 0) return 0;
  const qint64 before = std::max<qint64>(line.refunded, 0);
  return returnedAfter(line.amount, line.qty, before + line.chosen) - returnedAfter(line.amount, line.qty, before);
}

namespace {

struct Progress {
  Cents whole = 0, before = 0, now = 0;
};

Progress progressOf(const QList<RefundLine> &lines) {
  Progress p;
  for (const RefundLine &l : lines) {
    p.whole += l.amount;
    p.before += returnedAfter(l.amount, l.qty, l.refunded);
    p.now += lineRefund(l);
  }
  return p;
}

Cents shareNow(Cents x, const Progress &p) {
  return shareOf(x, p.before + p.now, p.whole) - shareOf(x, p.before, p.whole);
}

} // namespace

Cents refundShare(Cents whole, const QList<RefundLine> &lines) { return shareNow(whole, progressOf(lines)); }

RefundFigures refundFigures(const QList<RefundLine> &lines, const QList<Cents> &taxes, Cents deposits,
                            std::optional<Cents> grandTotal) {
  const Progress p = progressOf(lines);
  RefundFigures f;
  f.subTotal = p.now;
  Cents earlier = p.before + shareOf(deposits, p.before, p.whole);
  for (Cents t : taxes) {
    f.taxes += shareNow(t, p);
    earlier += shareOf(t, p.before, p.whole);
  }
  f.deposits = shareNow(deposits, p);
  f.total = f.subTotal + f.taxes + f.deposits;
  if (grandTotal) {
    const Cents left = std::max<Cents>(*grandTotal - earlier, 0);
    if (f.total > left) f.total = left;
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
