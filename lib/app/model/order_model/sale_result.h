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

// A figure of the invoice map, read by the record engine's money rule (a number, or a decimal text): its value;
// none when the map holds none there (absent, null or the empty text), or holds something else, which is then
// described for the cashier (`held`).
template <class T> struct ResultFigure {
  std::optional<T> value;
  QString held; // what the map holds instead of a figure: "the text \"abc\"", "a map", ...; empty otherwise
  // Why a figure the page needs cannot be shown: what the map holds in its place.
  QString whyNone() const { return held.isEmpty() ? QStringLiteral("none") : held; }
};

struct SaleResultInvoice {
  // Money is whole cents, each amount the decimal the map wrote rounded once (half away from zero). Each name is
  // as the page and the log show it (shown_text::neutralised, trimmed); one that shows nothing is none (empty).
  // One line of a refund as it went back ("item_name", else "name", else "item_code"; "qty"; "amount").
  struct Line {
    QString name;
    ResultFigure<double> qty;
    ResultFigure<qint64> amountCents;
  };
  // One payment ("mode_of_payment", else "modeOfPaymentId", else "mode_of_payment_id"; "amount").
  struct Payment {
    QString mode;
    ResultFigure<qint64> amountCents;
  };
  std::optional<QString> name;     // "name" as text; none when absent, null or showing nothing
  ResultFigure<qint64> grandTotal; // "grand_total"
  QList<Line> lines;
  QList<Payment> payments;
  QByteArray document;             // the invoice map as it came (compact JSON text): what the receipt prints

  // Never throws: a figure that cannot be read is kept as such, for the page to name.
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
  // A sale kept on this terminal because the back office answered without making the invoice: why, in its
  // words (cleaned for the screen). Empty otherwise.
  QString keptBecause;
  bool isRefund = false;
  QString refundedInvoice;
  // A refund's rows, which add up to what it paid back; empty for a sale.
  QList<RefundResultRow> refundRows;
  // What a refund paid back (the money its payment rows moved), and what the back office booked for it (its
  // return invoice's total, as paid back) when that is another amount; none for a sale.
  std::optional<qint64> paidBackCents;
  std::optional<qint64> bookedCents;
  std::optional<PaymentTerminal> paymentResponse; // the sale's or refund's own card approval; none: no card
  // The sale is kept on this terminal as an invoice to upload (the back office did not make it, or was not
  // asked): the page says so and names no invoice number, since the back office gave none.
  bool keptOnTerminal = false;
};

Q_DECLARE_METATYPE(SaleResultArgs)
