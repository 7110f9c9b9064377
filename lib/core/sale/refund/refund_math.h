#pragma once
// The refund's arithmetic in whole cents: what a refund of some units of an invoice's lines returns, its
// share of the invoice's taxes and deposits, and the checks of the payment rows that carry it back. No JSON,
// no network, no screens.
//
// A line of amount A sold Q whole units; its unit amount is u = A / Q rounded to the cent. After r units it
// has returned cum(r) = min(u * r, A), and all of A once r reaches Q, so refunding a line piece by piece
// never returns more, or less, than refunding it at once. Taxes and deposits are shared by the amount
// refunded: a refund returns round(X * after / S) - round(X * before / S), S the sum of the line amounts, so
// an invoice's refunds add up to its grand total.
#include "core/sale/cents.h"

#include <QList>
#include <QString>
#include <optional>

namespace sale {

struct RefundLine {
  Cents amount = 0;    // the line's amount (A)
  qint64 qty = 0;      // whole units sold (Q)
  qint64 refunded = 0; // units refunded by earlier refunds
  qint64 chosen = 0;   // units this refund returns (0: the line is not part of it)
};

// u: the line amount over its quantity, rounded half away from zero; 0 for no quantity.
Cents unitAmount(Cents amount, qint64 qty);
// cum(units): what a line has returned after `units` of its units were refunded (never beyond its amount).
Cents returnedAfter(Cents amount, qint64 qty, qint64 units);
// What `chosen` more units of the line return now.
Cents lineRefund(const RefundLine &line);

struct RefundFigures {
  Cents subTotal = 0; // the chosen units
  Cents taxes = 0;    // their share of the invoice's taxes
  Cents deposits = 0; // their share of the invoice's deposits
  Cents total = 0;    // all three, never more than the grand total less earlier refunds
};

// The share of an invoice-wide amount (a tax line, the deposits) that this refund of `lines` returns.
Cents refundShare(Cents whole, const QList<RefundLine> &lines);

// The figures of one refund of `lines` on an invoice with these tax lines and deposits (each tax line is
// shared on its own, so each adds up to itself over all refunds). With `grandTotal` the refund never takes
// the invoice's refunds beyond it (earlier refunds counted with their shares). Nothing chosen: all 0.
RefundFigures refundFigures(const QList<RefundLine> &lines, const QList<Cents> &taxes, Cents deposits,
                            std::optional<Cents> grandTotal = std::nullopt);

// The payment rows of a refund, as the cashier typed them.
enum class RefundRowsCheck {
  Ok,
  NoRows,     // nothing to pay the refund back with
  NotAdding,  // a row is not an amount of at least 0 in cents, or the rows miss the total
};
RefundRowsCheck checkRefundRows(const QList<QString> &rowTexts, Cents total);

// After the cashier typed `editedText` into one of two rows: the edited row's amount (the total when more
// was typed) and the other row's rest of the total. std::nullopt when the text is not an amount of at
// least 0: nothing else changes.
struct TwoRowSplit {
  Cents edited = 0;
  Cents other = 0;
  bool editedCapped = false; // more than the total was typed: the edited row shows the total
};
std::optional<TwoRowSplit> splitTwoRows(const QString &editedText, Cents total);

} // namespace sale
