#include "app/model/order_model/refund_documents.h"

#include "core/json.h"
#include "core/money.h"

#include <cmath>

namespace refund_documents {

Json quantity(double qty) {
  if (std::isfinite(qty) && qty == std::trunc(qty) && std::abs(qty) < 1e15) return Json(qint64(qty));
  return Json(qty);
}

Json requestLines(const QList<RefundRequestLine> &lines) {
  Json out = Json::array();
  for (const RefundRequestLine &l : lines) {
    Json line = Json::object();
    line["item_code"] = l.itemCode.toStdString();
    line["qty"] = quantity(l.qty);
    if (!l.row.isEmpty()) line["invoice_item"] = l.row.toStdString();
    out.push_back(std::move(line));
  }
  return out;
}

Json requestPayments(const QList<RefundRequestPayment> &payments) {
  Json out = Json::array();
  for (const RefundRequestPayment &p : payments) {
    Json line = Json::object();
    line["modeOfPaymentId"] = p.modeOfPaymentId.toStdString();
    line["amount"] = money::fromCents(p.cents);
    out.push_back(std::move(line));
  }
  return out;
}

Json cashRecord(sale::Cents cents, const QString &timestamp) {
  Json record = Json::object();
  record["status"] = "success";
  record["method"] = "Cash";
  record["amount"] = money::fromCents(cents);
  record["timestamp"] = timestamp.toStdString();
  return record;
}

KeptValue keptCashRecord(sale::Cents cents, const QString &timestamp) { return KeptValue(cashRecord(cents, timestamp)); }

namespace {
// An amount paid back, written negative; nothing is 0.0, never -0.0 (shown "-0.00" or "-0.0" elsewhere).
double paidBackAmount(double amount) { return amount == 0.0 ? 0.0 : -amount; }
} // namespace

Json localReturnDocument(const LocalReturnInvoice &local) {
  Json inv = Json::object();
  inv["name"] = local.name.toStdString();
  inv["id"] = local.id.toStdString();
  inv["is_return"] = 1;
  inv["is_refund"] = true;
  inv["return_against"] = local.returnAgainst.toStdString();
  Json items = Json::array();
  for (const LocalReturnInvoice::Line &l : local.lines)
    items.push_back(Json{{"item_code", l.itemCode.toStdString()}, {"name", l.name.toStdString()},
                         {"item_name", l.name.toStdString()}, {"qty", quantity(-l.qty)}, {"amount", paidBackAmount(l.amount)}});
  if (local.figures) {
    inv["base_total"] = local.figures->baseTotal;
    inv["discount_amount"] = local.figures->discountAmount;
    inv["total_taxes_and_charges"] = local.figures->totalTaxesAndCharges;
    inv["all_deposits"] = local.figures->allDeposits;
    inv["grand_total"] = local.figures->grandTotal;
  }
  inv["items"] = items;
  Json payments = Json::array();
  for (const LocalReturnInvoice::Payment &p : local.payments)
    payments.push_back(Json{{"mode_of_payment_id", p.modeId.toStdString()}, {"mode_of_payment", p.modeName.toStdString()},
                            {"amount", paidBackAmount(p.amount)}});
  inv["payments"] = payments;
  return inv;
}

bool hasLines(const KeptValue &invoice) {
  const Json doc(invoice);
  return json::at(doc, "items").is_array();
}

SaleResultInvoice resultInvoice(const RefundMade &made, const std::optional<KeptValue> &fetched, const LocalReturnInvoice &local) {
  const Json returned(made.invoice);
  Json shown = returned;
  if (!json::at(returned, "items").is_array()) shown = fetched && hasLines(*fetched) ? Json(*fetched) : localReturnDocument(local);
  if (!json::at(shown, "payments").is_array()) shown["payments"] = json::at(returned, "payments");
  shown["deposit"] = json::at(shown, "all_deposits");
  return SaleResultInvoice::fromJson(shown);
}

std::optional<sale::Cents> bookedBack(const SaleResultInvoice &shown) {
  if (!shown.grandTotal.value) return std::nullopt;
  const sale::Cents c = *shown.grandTotal.value;
  return c < 0 ? -c : c;
}

} // namespace refund_documents
