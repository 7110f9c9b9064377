#include "app/model/order_model/refund_invoice.h"

#include "core/json.h"
#include "core/money.h"

#include <cmath>

namespace {

// A number of a line, whole or fractional, or a numeric text; raises when it is absent or not one.
double refundLineNumber(const Json &entry, const char *key) {
  const Json &v = json::at(entry, key);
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

QString refundLineText(const Json &entry, const char *key) {
  const Json &v = json::at(entry, key);
  if (v.is_null()) throw RefundReadError(std::string("a line has no \"") + key + "\"");
  return json::text(v);
}

// A number as the back office wrote it, a text as it is, "0" for anything else.
QString refundShownNumber(const Json &v) {
  if (v.is_number()) return QString::fromUtf8(json::dump(v));
  if (v.is_string()) return QString::fromStdString(v.get<std::string>());
  return QStringLiteral("0");
}

std::optional<QString> refundOptionalText(const Json &obj, const char *key) {
  const Json &v = json::at(obj, key);
  if (v.is_null()) return std::nullopt;
  return json::text(v);
}

// A total of the invoice: a number or a numeric text; none when absent or not a finite number.
std::optional<double> refundLooseNumber(const Json &obj, const char *key) {
  const Json &v = json::at(obj, key);
  if (v.is_null()) return std::nullopt;
  double x = NAN;
  try {
    x = money::convertToDouble(v);
  } catch (const money::NotANumber &) {
  }
  if (!std::isfinite(x)) return std::nullopt;
  return x;
}

InvoiceLine refundLineOf(const Json &entry) {
  InvoiceLine line;
  line.qty = refundLineNumber(entry, "qty");
  line.refundedQty = refundLineNumber(entry, "refunded_item_qty");
  line.itemCode = refundLineText(entry, "item_code");
  line.name = refundLineText(entry, "name");
  line.amount = refundLineNumber(entry, "amount");
  line.itemName = json::str(entry, "item_name");
  line.itemGroup = json::str(entry, "item_group");
  line.catalogSku = json::str(entry, "catalog_sku");
  line.baseAmountText = refundShownNumber(json::at(entry, "base_amount"));
  line.amountText = refundShownNumber(json::at(entry, "amount"));
  return line;
}

} // namespace

RefundInvoice RefundInvoice::fromJson(const Json &invoice, const Json &customer) {
  RefundInvoice out;
  // The lines first: a line that cannot be read is what the cashier is told about.
  const Json &items = json::at(invoice, "items");
  if (items.is_array())
    for (const Json &entry : items) out.lines.append(refundLineOf(entry));
  out.detail = InvoiceDetailModel::fromJson(invoice);
  out.title = json::str(invoice, "title");
  out.name = refundOptionalText(invoice, "name");
  out.totalTaxesAndCharges = refundLooseNumber(invoice, "total_taxes_and_charges");
  out.discountAmount = refundLooseNumber(invoice, "discount_amount");
  out.baseTotal = refundLooseNumber(invoice, "base_total");
  if (customer.is_object())
    out.customer = InvoiceCustomer{refundOptionalText(customer, "customer_name"), refundOptionalText(customer, "email_id"),
                                   refundOptionalText(customer, "mobile_no")};
  return out;
}
