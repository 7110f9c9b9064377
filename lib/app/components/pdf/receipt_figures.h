#pragma once
// The figures a receipt prints, in whole cents, read from the cart document (a sale's invoice, a kept invoice
// or the back office's return invoice turned into cart form). The painter prints these and works nothing out.
//
// A line prints what was charged for it before the cart discount: its list amount (list price x quantity), less
// a promotion or a line discount, shown as such. The cart discount is printed once, in its own row,
// as included in the Sub Total (base_total), so the rows add up: the lines less the cart discount are the Sub
// Total, and Sub Total + deposit + tax - reward is the Total (the reward printed in its own row).
#include "app/model/cart_model/total_cart_data.h"
#include "app/model/payment_model/payment_model.h"
#include "core/sale/cents.h"

#include <QList>
#include <QString>
#include <optional>

namespace receipt {

struct LineFigures {
  sale::Cents unitPrice = 0;    // list price of one unit
  sale::Cents listTotal = 0;    // list price x quantity, to the cent
  sale::Cents promotion = 0;    // what a promotion took off (0: none)
  sale::Cents lineDiscount = 0; // the line discount (0: none)
  sale::Cents charged = 0;      // what the line was charged, before its share of the cart discount
};

struct Figures {
  QList<LineFigures> lines;
  sale::Cents subTotal = 0; // base_total: the lines after the cart discount
  sale::Cents discount = 0; // the cart discount, included in the Sub Total
  sale::Cents deposit = 0;
  sale::Cents tax = 0;
  sale::Cents grand = 0;
  // A loyalty reward: what the Total is below Sub Total + tax + deposit (0 when none; on a return, where every
  // figure is paid back and negative, the share paid back, 0 or below). The
  // document carries the reward's id, not its amount; its rows give it.
  sale::Cents reward = 0;
  bool promotionsApplied = false; // a line was lowered by a promotion
  bool isReturn = false;          // a return invoice: amounts are paid back
};

// True for a return invoice in cart form (status "Return").
bool isReturnDocument(const TotalCartData &cart);

Figures figuresOf(const TotalCartData &cart);

// One payment row as the receipt prints it: a row of the document, or (when the document has none) the one row
// the live terminal reply makes.
struct PaymentRow {
  QString mode;
  QString transactionId;
  QString stored;          // the stored card reply (JSON text); empty when none
  QString timeText;
  bool fromLive = false;   // made from the live reply
  bool card = false;       // a card mode, or made from the live reply
  bool paid = false;       // cash, gift card or points; a card with a stored reply or the approved live reply
  sale::Cents amount = 0;  // what the row charged, its tip included; on a return, what it paid back (>= 0)
  sale::Cents tip = 0;     // the tip the row's card reply carries (0 on a return)
};

// The payment section and the rows that depend on it. A card row's tip is the one its own reply carries: its
// stored reply, or the live reply for the card row it paid. The tips are added to the rows they were charged
// with and to the Total, so the amount rows add up to the Total and the payment rows to what was charged.
struct Payments {
  QList<PaymentRow> rows;
  bool anyPaid = false;     // a row paid, or a reward covered the sale whole (no row, a total of $0.00)
  sale::Cents tip = 0;      // the Tip row: the paid rows' tips (0 on a return)
  // The Total: the grand total with the tips. A return: the money its payment rows paid back (negative), or its
  // grand total when it has no rows of its own.
  sale::Cents total = 0;
  // A return whose grand total is another amount than its rows paid back: that grand total, what the back office
  // booked (negative); none otherwise.
  std::optional<sale::Cents> booked;
  sale::Cents redeemed = 0; // the Redeem Points row: what the customer paid in points
};

// `figures` are figuresOf(*cart) (or empty without a cart); `reply` the live terminal reply, if any.
Payments paymentsOf(const TotalCartData *cart, const Figures &figures, const std::optional<PaymentTerminal> &reply);

// Whole cents as the receipt writes them: "$12.34", "-$12.34" (never "-$0.00"), with `prefix` between the sign
// and the dollar sign ("+" for the tax row).
QString dollars(sale::Cents cents, const QString &prefix = QString());

} // namespace receipt
