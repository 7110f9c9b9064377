#include "app/model/order_model/sale_result.h"
#include "core/json.h"
#include "core/money.h"

namespace {
double resultNumberOr0(const Json &v) { return v.is_number() ? v.get<double>() : 0.0; }
// Money as whole cents: the number rounded once, half away from zero; anything else 0.
qint64 resultCentsOr0(const Json &v) { return v.is_number() ? money::toCents(v.get<double>()) : 0; }
} // namespace

SaleResultInvoice SaleResultInvoice::fromJson(const Json &invoice) {
  SaleResultInvoice out;
  if (!json::at(invoice, "name").is_null()) out.name = json::str(invoice, "name");
  out.grandTotalCents = resultCentsOr0(json::at(invoice, "grand_total"));
  const Json &items = json::at(invoice, "items");
  if (items.is_array())
    for (const Json &item : items)
      out.lines.append({json::str(item, "item_name", json::str(item, "name")), resultNumberOr0(json::at(item, "qty")),
                        resultCentsOr0(json::at(item, "amount"))});
  const Json &payments = json::at(invoice, "payments");
  if (payments.is_array())
    for (const Json &p : payments)
      out.payments.append({json::str(p, "mode_of_payment", json::str(p, "modeOfPaymentId")), resultCentsOr0(json::at(p, "amount"))});
  out.document = json::dump(invoice);
  return out;
}

SaleResultInvoice SaleResultInvoice::fromKept(const KeptValue &invoice) { return fromJson(Json(invoice)); }
