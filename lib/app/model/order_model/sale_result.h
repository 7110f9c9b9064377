#pragma once
// What the page after a sale or refund shows: the invoice the sale (or the refund) made, read once from its
// map, and the route's arguments. The invoice map itself is kept as text for the print buttons.
#include "app/model/payment_model/payment_model.h"
#include "app/model/kept_value.h"
#include "core/json_fwd.h"

#include <QByteArray>
#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>

struct SaleResultInvoice {
  // Amounts are whole cents, each rounded once (half away from zero) from the number the map holds; a value
  // that is not a number reads as 0.
  // One line of a refund as it went back ("item_name", else "name"; "qty" when a number, else 0; "amount").
  struct Line {
    QString name;
    double qty = 0;
    qint64 amountCents = 0;
  };
  // One payment ("mode_of_payment", else "modeOfPaymentId"; "amount").
  struct Payment {
    QString mode;
    qint64 amountCents = 0;
  };
  std::optional<QString> name; // "name" as text; none when absent or null
  qint64 grandTotalCents = 0;  // "grand_total"
  QList<Line> lines;
  QList<Payment> payments;
  QByteArray document;         // the invoice map as it came (compact JSON text): what the receipt prints

  // Never throws: a value of another kind reads as its fallback.
  static SaleResultInvoice fromJson(const Json &invoice);
  static SaleResultInvoice fromKept(const KeptValue &invoice);
};

// One row of a refund's figures as the refund worked them out: what it is ("Items", "Discount", a tax row's name,
// "Deposits", "Reward") and its amount paid back (taken-off parts negative).
struct RefundResultRow {
  QString label;
  qint64 cents = 0;
};

// The arguments of the sale result route ("/sale_result"), filled by the checkout or the refund that ended.
struct SaleResultArgs {
  bool isSuccess = false;
  SaleResultInvoice invoice;
  bool containsDeliveryReceipt = false;
  qint64 changeCents = 0; // the change handed back
  bool isRefund = false;
  QString refundedInvoice;
  // A refund's rows, which add up to what it paid back; empty for a sale.
  QList<RefundResultRow> refundRows;
  // What a refund paid back (the money its payment rows moved), and what the back office booked for it (its
  // return invoice's total, as paid back) when that is another amount; none for a sale.
  std::optional<qint64> paidBackCents;
  std::optional<qint64> bookedCents;
  std::optional<PaymentTerminal> paymentResponse; // the sale's or refund's own card approval; none: no card
};

Q_DECLARE_METATYPE(SaleResultArgs)
