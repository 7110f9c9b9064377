/*
 * Builds the cash-out slip text for a receipt printer by concatenating lines.
 * separateBetweenFormat pads a left and a right text out to kSlipWidth, and
 * separatedAmountForPrint puts a dollar amount on the right. formatCashOutSlip strings together,
 * in order, the header, the bill lines, the payment-mode lines, a divider, the total and the
 * optional notes.
 */
#include "core/sale/cash/cash_out_slip.h"

namespace sale {

QString separateBetweenFormat(const QString &left, const QString &right) {
  // Line breaks count toward the size, so left "Cash" (4) and right "$12.50\n" (7) get 36 blanks
  // for 47; a pair already wider than the slip gets no blanks rather than a negative count.
  const qsizetype blanks = kSlipWidth - (left.size() + right.size());
  return left + QString(blanks > 0 ? blanks : 0, QLatin1Char(' ')) + right;
}

QString separatedAmountForPrint(const QString &left, const QString &value) {
  if (value.isEmpty()) return separateBetweenFormat(left, QString());
  return separateBetweenFormat(left, QLatin1Char('$') + value + QLatin1Char('\n'));
}

QString getDividerLine() { return QLatin1Char('\n') + QString(kSlipWidth, QLatin1Char('-')) + QLatin1Char('\n'); }

QString formatCashOutSlip(const CashOutSlip &slip) {
  const QString kind = slip.isSafe ? QStringLiteral("Safe") : QStringLiteral("Drawer");
  QString text = getDividerLine();
  text += QStringLiteral("Cashed Out: ") + slip.cashedOutDate + QLatin1Char('\n');
  text += QStringLiteral("Cashed Out By: ") + slip.cashedOutBy + QLatin1Char('\n');
  text += QStringLiteral("Location: ") + slip.location + QLatin1Char('\n');
  text += kind + QStringLiteral(": ") + slip.safeDrawerName + QLatin1Char('\n');
  // One counter runs through the bill and payment-mode lines: the first of them starts with a line break.
  int line = 0;
  const auto lead = [&line] { return line++ == 0 ? QStringLiteral("\n") : QString(); };
  for (const CashOutSlip::Bill &bill : slip.bills) {
    const QString left = lead() + QLatin1Char('$') + bill.amount + QStringLiteral(" x ") + bill.qty;
    text += separatedAmountForPrint(left, bill.total);
  }
  // Sets the payment-mode lines one empty line apart from the bill lines.
  text += QLatin1Char('\n');
  for (const CashOutSlip::PaymentMode &mode : slip.paymentModes) {
    const QString left = lead() + mode.title;
    text += separatedAmountForPrint(left, mode.amount);
  }
  text += getDividerLine();
  text += separateBetweenFormat(kind + QStringLiteral(" Total"), QLatin1Char('$') + slip.total + QLatin1Char('\n'));
  if (!slip.notes.isEmpty()) text += QStringLiteral("Notes\n") + slip.notes + QLatin1Char('\n');
  return text;
}

} // namespace sale
