#include "app/model/order_model/refund_invoice.h"

#include "app/model/common/record_fields.h"
#include "core/json.h"
#include "core/money.h"

#include <cmath>

namespace {

using record::Field;
using record::Form;
using record::Nested;
using record::Rule;

// A number of a line, whole or fractional, or a numeric text; raises when it is absent or not one.
double refundLineNumber(const Json &v, const char *key) {
  if (v.is_null()) throw RefundReadError(std::string("a line has no \"") + key + "\"");
  double d = 0.0;
  try {
    d = money::convertToDouble(v);
  } catch (const money::NotANumber &) {
    d = NAN;
  }
  if (!std::isfinite(d)) throw RefundReadError(std::string("a line's \"") + key + "\" is not a number");
  return d;
}

// A line's number the refund cannot do without (refundLineNumber).
template <double InvoiceLine::*M> constexpr Nested<InvoiceLine> refundNumber() {
  return Nested<InvoiceLine>{[](InvoiceLine &r, const Json &v, const char *key, Form) { r.*M = refundLineNumber(v, key); },
                             [](const InvoiceLine &, Form) { return Json(); }};
}

// A line's text the refund cannot do without: any value in its text form; raises when it is absent.
template <QString InvoiceLine::*M> constexpr Nested<InvoiceLine> refundText() {
  return Nested<InvoiceLine>{[](InvoiceLine &r, const Json &v, const char *key, Form) {
                               if (v.is_null()) throw RefundReadError(std::string("a line has no \"") + key + "\"");
                               r.*M = json::text(v);
                             },
                             [](const InvoiceLine &, Form) { return Json(); }};
}

// In reading order: a line that cannot be read names the first value missing in this order.
const Field<InvoiceLine> kRefundLineFields[] = {
    {"qty", Rule::Custom, refundNumber<&InvoiceLine::qty>()},
    {"refunded_item_qty", Rule::Custom, refundNumber<&InvoiceLine::refundedQty>()},
    {"item_code", Rule::Custom, refundText<&InvoiceLine::itemCode>()},
    {"name", Rule::Custom, refundText<&InvoiceLine::name>()},
    {"amount", Rule::Custom, refundNumber<&InvoiceLine::amount>()},
    {"item_name", Rule::TextForm, &InvoiceLine::itemName},
    {"item_group", Rule::TextForm, &InvoiceLine::itemGroup},
    {"catalog_sku", Rule::TextForm, &InvoiceLine::catalogSku},
    {.key = "base_amount", .rule = Rule::TextOrNumber, .member = &InvoiceLine::baseAmountText, .absent = "0"},
    {.key = "amount", .rule = Rule::TextOrNumber, .member = &InvoiceLine::amountText, .absent = "0"},
};

// The lines: every entry of the list, each read whole or the invoice refused; none when it is not a list.
constexpr Nested<RefundInvoice> kRefundLines{
    [](RefundInvoice &r, const Json &v, const char *, Form form) {
      r.lines.clear();
      if (!v.is_array()) return;
      for (const Json &entry : v) {
        InvoiceLine line;
        record::readFields(line, kRefundLineFields, entry, form);
        r.lines.append(std::move(line));
      }
    },
    [](const RefundInvoice &, Form) { return Json(); }};

// The lines first: a line that cannot be read is what the cashier is told about.
const Field<RefundInvoice> kRefundLinesField[] = {
    {"items", Rule::Custom, kRefundLines},
};

// The invoice's figures are money: a number or a decimal text; one that is neither refuses the invoice with its
// key named, as a tax total read as nothing would pay back no tax.
const Field<RefundInvoice> kRefundInvoiceFields[] = {
    {"title", Rule::TextForm, &RefundInvoice::title},
    {"name", Rule::TextForm, &RefundInvoice::name},
    {"total_taxes_and_charges", Rule::NumberFromText, &RefundInvoice::totalTaxesAndCharges},
    {"discount_amount", Rule::NumberFromText, &RefundInvoice::discountAmount},
    {"base_total", Rule::NumberFromText, &RefundInvoice::baseTotal},
};

const Field<InvoiceCustomer> kInvoiceCustomerFields[] = {
    {"customer_name", Rule::TextForm, &InvoiceCustomer::customerName},
    {"email_id", Rule::TextForm, &InvoiceCustomer::emailId},
    {"mobile_no", Rule::TextForm, &InvoiceCustomer::mobileNo},
};

} // namespace

RefundInvoice RefundInvoice::fromJson(const Json &invoice, const Json &customer) {
  RefundInvoice out;
  record::readFields(out, kRefundLinesField, invoice);
  out.detail = InvoiceDetailModel::fromJson(invoice);
  record::readFields(out, kRefundInvoiceFields, invoice);
  out.payments = refund_documents::postedPayments(invoice);
  if (customer.is_object()) {
    InvoiceCustomer c;
    record::readFields(c, kInvoiceCustomerFields, customer);
    out.customer = std::move(c);
  }
  return out;
}

bool RefundInvoice::guestSale() const {
  if (!customer || !customer->customerName) return true;
  const QString n = customer->customerName->trimmed();
  return n.isEmpty() || n == QLatin1String("-") || n.compare(QLatin1String("guest"), Qt::CaseInsensitive) == 0;
}
