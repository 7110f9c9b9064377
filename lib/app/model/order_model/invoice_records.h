#pragma once
// One invoice as the Invoice page shows it: the back office's invoice details, or an invoice kept on this
// terminal. Read once by the key tables of invoice_records.cpp; reading never refuses (a value of another
// kind reads as its text form, false or 0), so every invoice the back office or the store hands over is shown.
// The invoice itself is carried on, as it came, to the receipt buttons.
#include "app/model/kept_value.h"
#include "core/json_fwd.h"

#include <QList>
#include <QString>
#include <optional>

// One line of the lines table.
struct ShownInvoiceLine {
  std::optional<QString> name; // "name" in its text form; none when absent
  QString itemName;            // "item_name"
  QString itemGroup;           // "item_group"
  QString catalogSku;          // "catalog_sku"
  // The quantities: a number (or a text of one) with the digits it needs ("1", "2.5"; money::quantityText),
  // another text unchanged ("" or "0" when absent).
  QString qtyText;                                    // "qty"
  QString refundedQtyText = QStringLiteral("0");      // "refunded_item_qty"
  QString baseAmountText = QStringLiteral("0");       // "base_amount"
  QString amountText = QStringLiteral("0");           // "amount"
  std::optional<bool> itemScanned;                    // "item_scanned": true or false, else none
  // A number or a numeric text; 0 when absent or not a number.
  double qty = 0.0;         // "qty"
  double refundedQty = 0.0; // "refunded_item_qty"

  // What the product column names: the line's name, or its item name when it has none.
  QString shownName() const { return name.value_or(itemName); }
  bool operator==(const ShownInvoiceLine &) const = default;
};

// One payment of the payment section.
struct ShownInvoicePayment {
  QString mode;        // "mode_of_payment" in its text form
  double amount = 0.0; // "amount": a number or a numeric text; 0 otherwise

  bool operator==(const ShownInvoicePayment &) const = default;
};

// The customer the back office names beside the invoice; each value in its text form ("" when absent).
struct ShownInvoiceCustomer {
  QString customerName; // "customer_name"
  QString emailId;      // "email_id"
  QString mobileNo;     // "mobile_no"

  bool operator==(const ShownInvoiceCustomer &) const = default;
};

struct ShownInvoice {
  QString title;         // "title"
  QString name;          // "name"
  QString formattedDate; // "formatted_date"
  std::optional<bool> isRefundValue;            // "is_refund": true or false, else none
  std::optional<bool> containsDeliveryReceiptValue; // "containsDeliveryReceipt"
  std::optional<QString> rewardRedeemId;        // "reward_redeem_id" in its text form; none when absent
  // A number or a numeric text; 0 when absent or not a number.
  double baseTotal = 0.0;            // "base_total"
  double totalTaxesAndCharges = 0.0; // "total_taxes_and_charges"
  double discountAmount = 0.0;       // "discount_amount"
  double rewardRedeemAmount = 0.0;   // "reward_redeem_amount"
  double allDeposits = 0.0;          // "all_deposits"
  double grandTotal = 0.0;           // "grand_total"
  QList<ShownInvoiceLine> lines;       // "items": its maps; none when it is not a list
  QList<ShownInvoicePayment> payments; // "payments": every entry; none when it is not a list
  std::optional<ShownInvoiceCustomer> customer; // none: the reply named none (a guest, or a kept invoice)
  // The invoice as it came (with its date shown), for the receipt buttons; and the same with its payments
  // ("payments" null when it had none), for "Print".
  KeptValue document;
  KeptValue printedDocument;

  bool isRefund() const { return isRefundValue.value_or(false); }
  bool containsDeliveryReceipt() const { return containsDeliveryReceiptValue.value_or(false); }
  // A reward was redeemed on this sale: its id is there and not empty.
  bool rewardRedeemed() const { return rewardRedeemId && !rewardRedeemId->isEmpty(); }
  // Every line's units were taken back by refunds (to the cent); true for an invoice without lines.
  bool allLinesRefunded() const;
  // A sale of no named customer: no customer record, an empty name, "-" or the word "guest".
  bool guestSale() const;

  bool operator==(const ShownInvoice &) const = default;
};

namespace invoice_records {

// `invoice`: the invoice map; `customer`: the customer map, or anything else for none.
ShownInvoice shownInvoice(const Json &invoice, const Json &customer);

} // namespace invoice_records
