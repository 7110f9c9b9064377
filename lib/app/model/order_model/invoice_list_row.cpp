#include "app/model/order_model/invoice_list_row.h"

#include "core/json.h"
#include "core/money.h"

#include <cmath>
#include <exception>

namespace {

// A value in its own text form: a number as received (a whole number without decimals), a text unchanged;
// `absent` for a missing value.
QString listRowText(const Json &row, const char *key, const QString &absent) {
  const Json &v = json::at(row, key);
  if (v.is_null()) return absent;
  return json::text(v);
}

// A number, or a numeric text; 0 when absent or not a number.
double listRowNumber(const Json &row, const char *key) {
  const Json &v = json::at(row, key);
  double d = 0;
  try {
    d = v.is_null() ? 0.0 : money::convertToDouble(v);
  } catch (const std::exception &) {
    d = 0;
  }
  return std::isfinite(d) ? d : 0.0;
}

} // namespace

InvoiceListRow InvoiceListRow::fromJson(const Json &row) {
  InvoiceListRow r;
  const QString zero = QStringLiteral("0");
  r.name = listRowText(row, "name", QString());
  r.customerName = listRowText(row, "customer_name", QString());
  r.formattedDate = listRowText(row, "formatted_date", QString());
  r.isRefund = json::at(row, "is_refund").is_boolean() && json::at(row, "is_refund").get<bool>();
  r.totalQty = listRowText(row, "total_qty", zero);
  r.rewardRedeemAmount = listRowText(row, "reward_redeem_amount", zero);
  r.totalTaxesAndCharges = listRowText(row, "total_taxes_and_charges", zero);
  r.allDeposits = listRowText(row, "all_deposits", zero);
  r.grandTotal = listRowText(row, "grand_total", zero);
  r.baseTotal = listRowNumber(row, "base_total");
  r.discountAmount = QString::fromStdString(Json(money::round2(listRowNumber(row, "discount_amount"))).dump());
  return r;
}

QList<InvoiceListRow> InvoiceListRow::listOf(const Json &rows) {
  QList<InvoiceListRow> out;
  if (!rows.is_array()) return out;
  for (const Json &row : rows)
    if (row.is_object()) out.append(fromJson(row));
  return out;
}
