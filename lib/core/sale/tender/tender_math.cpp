/*
 * Does the tender's arithmetic on lists of lines, all built on received(), which sums them with
 * addCents. change(), leftToPay() and tenderPasses() take that sum, and paidPerLine() spreads a
 * given change over the cash lines. tenderPasses() turns a LineError from the sums into a plain
 * refusal. quickAmounts(), centsOfText() and shortestDouble() serve the numpad.
 */
#include "core/sale/tender/tender_math.h"

#include <algorithm>
#include <charconv>
#include <cmath>

namespace sale {

Cents received(const QList<TenderLine> &lines) {
  Cents sum = 0;
  for (const TenderLine &l : lines) sum = addCents(sum, l.cents);
  return sum;
}

Cents change(const QList<TenderLine> &lines, Cents grandTotal) {
  bool cashHeld = false;
  for (const TenderLine &l : lines)
    if (l.cash && l.cents > 0) cashHeld = true;
  const Cents got = received(lines);
  return cashHeld && got > grandTotal ? subCents(got, grandTotal) : 0;
}

QList<Cents> paidPerLine(const QList<TenderLine> &lines, Cents changeBack) {
  Cents back = changeBack;
  QList<Cents> paid;
  paid.reserve(lines.size());
  for (const TenderLine &l : lines) {
    Cents p = l.cents;
    // Change comes off the cash lines in order, none below 0: cash 1000 and cash 3000 with change
    // 2500 leave 0 and 1500.
    if (l.cash && back > 0 && p > 0) {
      const Cents taken = std::min(p, back);
      p -= taken;
      back -= taken;
    }
    paid.append(p);
  }
  return paid;
}

Cents leftToPay(const QList<TenderLine> &lines, Cents grandTotal) { return subCents(grandTotal, received(lines)); }

bool tenderPasses(const QList<TenderLine> &lines, Cents grandTotal) {
  if (totalRefusal(grandTotal)) return false;
  try {
    // Received minus change; an overflow in the sums counts as not passing.
    return subCents(received(lines), change(lines, grandTotal)) >= grandTotal;
  } catch (const LineError &) {
    return false;
  }
}

Cents totalWithTip(Cents grandTotal, Cents tip) { return addCents(grandTotal, tip); }

int paidLineCount(const QList<TenderLine> &lines) {
  int n = 0;
  for (const TenderLine &l : lines)
    if (l.cents > 0) ++n;
  return n;
}

std::array<Cents, 3> quickAmounts(Cents amountToPay) {
  const Cents m = amountToPay < 0 ? 0 : amountToPay;
  const Cents whole = m / 100;
  const Cents ceiling = (m + 99) / 100;
  const Cents r = ceiling % 5;
  // For 2340: whole is 23, ceiling 24, r 4, second 25, giving {2300, 2500, 3000}. For 2500 the
  // first two are equal.
  const Cents second = r == 0 ? ceiling : ceiling - r + 5;
  return {whole * 100, second * 100, (second + 5) * 100};
}

std::optional<Cents> centsOfText(const QString &text) {
  const QString t = text.trimmed();
  if (t.isEmpty()) return std::nullopt;
  const qsizetype dot = t.indexOf(QLatin1Char('.'));
  const QString whole = dot < 0 ? t : t.left(dot);
  const QString frac = dot < 0 ? QString() : t.mid(dot + 1);
  // More than two decimals or twelve whole digits does not read as a number.
  if (frac.size() > 2 || whole.size() > 12) return std::nullopt;
  for (const QString &part : {whole, frac})
    for (QChar c : part)
      if (!c.isDigit() || c.unicode() > '9') return std::nullopt;
  // A lone "." has neither part and is refused, while "12." and ".5" read.
  if (whole.isEmpty() && frac.isEmpty()) return std::nullopt;
  const Cents w = whole.isEmpty() ? 0 : whole.toLongLong();
  // One decimal is tenths: "12.5" gives 1250, and "0.07" gives 7.
  const Cents f = frac.isEmpty() ? 0 : (frac.size() == 1 ? frac.toLongLong() * 10 : frac.toLongLong());
  return w * 100 + f;
}

QString shortestDouble(double value) {
  if (!std::isfinite(value)) return std::isnan(value) ? QStringLiteral("NaN") : (value > 0 ? "Infinity" : "-Infinity");
  char buf[64];
  const auto res = std::to_chars(buf, buf + sizeof buf, value);
  QString s = QString::fromLatin1(buf, res.ptr - buf);
  // to_chars prints 25.0 as "25", so ".0" is appended unless a point or exponent is present.
  if (!s.contains(QLatin1Char('.')) && !s.contains(QLatin1Char('e'))) s += QStringLiteral(".0");
  return s;
}

} // namespace sale
