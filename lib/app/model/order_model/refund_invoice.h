#pragma once
// An invoice as the refund reads it, taken once from the back office's invoice details: its lines (what each
// sold, what earlier refunds took back, its amount), the figures the refund shares out, the texts the refund
// page shows and the invoice's customer. A line that cannot be read refuses the whole invoice, so a refund
// never works on half an invoice.
#include "app/model/order_model/invoice_detail_model.h"
#include "app/model/order_model/refund_documents.h"
#include "core/json_fwd.h"

#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

// A refund line or invoice that cannot be read (the message names what is missing).
class RefundReadError : public std::runtime_error {
public:
  using std::runtime_error::runtime_error;
};

// One line of the invoice.
struct InvoiceLine {
  QString itemCode;         // "item_code" in its text form
  QString name;             // "name": the line's own name
  double qty = 0.0;         // "qty": a number or a numeric text
  double refundedQty = 0.0; // "refunded_item_qty": units taken back by earlier refunds
  double amount = 0.0;      // "amount": what the line cost
  // Shown as the back office sent them: texts ("" when absent), and the two amounts as written ("0" when
  // neither a number nor a text).
  QString itemName;       // "item_name"
  QString itemGroup;      // "item_group"
  QString catalogSku;     // "catalog_sku"
  QString baseAmountText; // "base_amount"
  QString amountText;     // "amount"

  bool operator==(const InvoiceLine &) const = default;
};

// The customer the invoice names; each value in its text form, none when absent or null.
struct InvoiceCustomer {
  std::optional<QString> customerName; // "customer_name"
  std::optional<QString> emailId;      // "email_id"
  std::optional<QString> mobileNo;     // "mobile_no"

  bool operator==(const InvoiceCustomer &) const = default;
};

struct RefundInvoice {
  QString title;               // "title" ("" when absent)
  std::optional<QString> name; // "name" in its text form
  QList<InvoiceLine> lines;    // "items" (none when it is not a list)
  // Totals the refund shares out: a number or a numeric text; none when absent or not a number.
  std::optional<double> totalTaxesAndCharges; // "total_taxes_and_charges"
  std::optional<double> discountAmount;       // "discount_amount"
  std::optional<double> baseTotal;            // "base_total"
  // Its id, tax rows, deposits, grand total and date, read by the record's strict rules.
  InvoiceDetailModel detail;
  std::optional<InvoiceCustomer> customer; // none when the reply names no customer (a guest)
  // "payments" as the invoice gives them (what each took, what went back to it), read loosely: they limit what
  // a refund gives back to a mode where the payments list does not say, and never refuse the invoice.
  QList<PostedPayment> payments;

  // A guest sale: no customer, or one without a name (empty, "-" or the word "guest").
  bool guestSale() const;

  // `invoice`: the invoice map; `customer`: the customer map, or anything else for none. Raises RefundReadError
  // for a line without its item code, name, units sold, units refunded or amount (or one of those numbers not
  // a number), and RecordReadError for a value of the invoice's record of the wrong kind.
  static RefundInvoice fromJson(const Json &invoice, const Json &customer);

  bool operator==(const RefundInvoice &) const = default;
};
