#pragma once
// The last cash-out slip as plain text, 47 characters wide, for a receipt printer. Every value arrives as the
// text it is printed as; the caller turns the back office's values into those texts.
#include <QList>
#include <QString>

namespace sale {

inline constexpr int kSlipWidth = 47;

struct CashOutSlip {
  struct Bill {
    QString amount, qty, total;
  };
  struct PaymentMode {
    QString title, amount;
  };
  bool isSafe = false; // "Safe" or "Drawer" in the name and total lines
  QString cashedOutDate;
  QString cashedOutBy;
  QString location;
  QString safeDrawerName;
  QList<Bill> bills;
  QList<PaymentMode> paymentModes;
  QString total;
  QString notes; // empty: no notes section
};

// left, the blanks that make the line kSlipWidth long, right. Every character counts, line breaks included;
// no blank when left and right already fill the width.
QString separateBetweenFormat(const QString &left, const QString &right);
// An amount line: left and "$" + value + a line break at the right edge; an empty value leaves left padded
// to the full width with no line break.
QString separatedAmountForPrint(const QString &left, const QString &value);
// A line break, kSlipWidth dashes, a line break.
QString getDividerLine();

// The slip: divider, who and where, one line per bill, one per payment mode (the first of these lines is
// preceded by an empty line, and the modes by one more), divider, the total and the notes when there are some.
QString formatCashOutSlip(const CashOutSlip &slip);

} // namespace sale
