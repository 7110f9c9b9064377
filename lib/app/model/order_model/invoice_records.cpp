/*
 * Reads an invoice map, and a customer map when there is one, into ShownInvoice through key tables
 * handed to record::readFields. Lines and payments have nested readers that rebuild their lists on
 * each read. Lines keep only map entries and normalise their quantity texts; payments keep every
 * entry. shownInvoice also keeps the invoice as it came, plus a copy with a "payments" key for
 * printing. allLinesRefunded and guestSale answer the page's questions from what was read.
 */
#include "app/model/order_model/invoice_records.h"

#include "app/model/common/record_fields.h"
#include "core/json.h"
#include "core/money.h"

namespace {

using record::Field;
using record::Nested;
using record::Rule;

// "qty" and "refunded_item_qty" are each read twice, as text for display and as a number for the
// refund test. The reads are independent, so a text like "two" shows as written but counts as 0.
const Field<ShownInvoiceLine> kShownLineFields[] = {
    {"name", Rule::TextForm, &ShownInvoiceLine::name},
    {"item_name", Rule::TextForm, &ShownInvoiceLine::itemName},
    {"item_group", Rule::TextForm, &ShownInvoiceLine::itemGroup},
    {"catalog_sku", Rule::TextForm, &ShownInvoiceLine::catalogSku},
    {"qty", Rule::TextForm, &ShownInvoiceLine::qtyText},
    {.key = "refunded_item_qty", .rule = Rule::TextForm, .member = &ShownInvoiceLine::refundedQtyText, .absent = "0"},
    {"item_scanned", Rule::LooseBoolean, &ShownInvoiceLine::itemScanned},
    {.key = "base_amount", .rule = Rule::TextForm, .member = &ShownInvoiceLine::baseAmountText, .absent = "0"},
    {.key = "amount", .rule = Rule::TextForm, .member = &ShownInvoiceLine::amountText, .absent = "0"},
    {"qty", Rule::LooseReal, &ShownInvoiceLine::qty},
    {"refunded_item_qty", Rule::LooseReal, &ShownInvoiceLine::refundedQty},
};

const Field<ShownInvoicePayment> kShownPaymentFields[] = {
    {"mode_of_payment", Rule::TextForm, &ShownInvoicePayment::mode},
    {"amount", Rule::LooseReal, &ShownInvoicePayment::amount},
};

const Field<ShownInvoiceCustomer> kShownCustomerFields[] = {
    {"customer_name", Rule::TextForm, &ShownInvoiceCustomer::customerName},
    {"email_id", Rule::TextForm, &ShownInvoiceCustomer::emailId},
    {"mobile_no", Rule::TextForm, &ShownInvoiceCustomer::mobileNo},
};

// The lines: the maps of the list, anything else left out; no lines when it is not a list.
constexpr Nested<ShownInvoice> kShownLines{
    [](ShownInvoice &r, const Json &v, const char *, record::Form form) {
      // Cleared first, so reading into a record that already held lines never keeps the old ones.
      r.lines.clear();
      if (!v.is_array()) return;
      for (const Json &e : v) {
        // Non-map entries are dropped without being counted.
        if (!e.is_object()) continue;
        ShownInvoiceLine line;
        // Lines are read in the same form as the invoice around them.
        record::readFields(line, kShownLineFields, e, form);
        // One form whoever wrote it: a sale of this checkout sends 1.0, the back office's own 1.
        line.qtyText = money::quantityText(line.qtyText);
        line.refundedQtyText = money::quantityText(line.refundedQtyText);
        r.lines.append(std::move(line));
      }
    },
    [](const ShownInvoice &, record::Form) { return Json(); }};

// The payments: every entry of the list (one that is not a map reads as no mode and 0); none when it is not
// a list.
constexpr Nested<ShownInvoice> kShownPayments{
    [](ShownInvoice &r, const Json &v, const char *, record::Form form) {
      // Cleared first, as with the lines.
      r.payments.clear();
      if (!v.is_array()) return;
      for (const Json &e : v) {
        ShownInvoicePayment payment;
        // A non-map entry still yields a payment (empty mode, amount 0), so the count matches the
        // list.
        record::readFields(payment, kShownPaymentFields, e, form);
        r.payments.append(std::move(payment));
      }
    },
    [](const ShownInvoice &, record::Form) { return Json(); }};

const Field<ShownInvoice> kShownInvoiceFields[] = {
    {"title", Rule::TextForm, &ShownInvoice::title},
    {"name", Rule::TextForm, &ShownInvoice::name},
    {"formatted_date", Rule::TextForm, &ShownInvoice::formattedDate},
    {"is_refund", Rule::LooseBoolean, &ShownInvoice::isRefundValue},
    {"containsDeliveryReceipt", Rule::LooseBoolean, &ShownInvoice::containsDeliveryReceiptValue},
    {"reward_redeem_id", Rule::TextForm, &ShownInvoice::rewardRedeemId},
    {"base_total", Rule::LooseReal, &ShownInvoice::baseTotal},
    {"total_taxes_and_charges", Rule::LooseReal, &ShownInvoice::totalTaxesAndCharges},
    {"discount_amount", Rule::LooseReal, &ShownInvoice::discountAmount},
    {"reward_redeem_amount", Rule::LooseReal, &ShownInvoice::rewardRedeemAmount},
    {"all_deposits", Rule::LooseReal, &ShownInvoice::allDeposits},
    {"grand_total", Rule::LooseReal, &ShownInvoice::grandTotal},
    {"items", Rule::Custom, kShownLines},
    {"payments", Rule::Custom, kShownPayments},
};

} // namespace

// Refunded and sold quantities are compared to the cent. Sold 2 and refunded 2 passes; sold 2 and
// refunded 1 stops at that line. An invoice without lines gives true.
bool ShownInvoice::allLinesRefunded() const {
  for (const ShownInvoiceLine &line : lines)
    if (!money::sameCents(line.refundedQty, line.qty)) return false;
  return true;
}

bool ShownInvoice::guestSale() const {
  if (!customer) return true;
  // Trimmed first, so " Guest " counts; the word is compared ignoring case.
  const QString n = customer->customerName.trimmed();
  return n.isEmpty() || n == QLatin1String("-") || n.compare(QLatin1String("guest"), Qt::CaseInsensitive) == 0;
}

namespace invoice_records {

ShownInvoice shownInvoice(const Json &invoice, const Json &customer) {
  ShownInvoice out;
  record::readFields(out, kShownInvoiceFields, invoice);
  // A customer that is not a map leaves customer empty, which guestSale reads as a guest.
  if (customer.is_object()) {
    ShownInvoiceCustomer c;
    record::readFields(c, kShownCustomerFields, customer);
    out.customer = std::move(c);
  }
  out.document = KeptValue(invoice);
  // A copy, so adding "payments" leaves document untouched; "payments" is null when the invoice
  // had none.
  Json printed = invoice;
  printed["payments"] = json::at(invoice, "payments");
  out.printedDocument = KeptValue(printed);
  return out;
}

} // namespace invoice_records
