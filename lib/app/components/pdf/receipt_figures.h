#pragma once
// The figures a receipt prints, in whole cents, read from the cart document (a sale's invoice, a kept invoice
// or the back office's return invoice turned into cart form). The painter prints these and works nothing out.
//
// A line prints what was charged for it before the cart discount: its list amount (list price x quantity), less
// a promotion or a line discount, shown as such. The cart discount is printed once, in its own row,
// as included in the Sub Total (base_total), so the rows add up: the lines less the cart discount are the Sub
// Total, and Sub Total + deposit + tax - reward is the Total.
#include "app/model/cart_model/total_cart_data.h"
#include "core/sale/cents.h"

#include <QList>
#include <QString>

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
  bool promotionsApplied = false; // a line was lowered by a promotion
  bool isReturn = false;          // a return invoice: amounts are paid back
};

// True for a return invoice in cart form (status "Return").
bool isReturnDocument(const TotalCartData &cart);

Figures figuresOf(const TotalCartData &cart);

// Whole cents as the receipt writes them: "$12.34", "-$12.34" (never "-$0.00"), with `prefix` between the sign
// and the dollar sign ("+" for the tax row).
QString dollars(sale::Cents cents, const QString &prefix = QString());

} // namespace receipt
