/*
 * Writes the JSON bodies and local records of a refund and reads back what the back office
 * returns. Request lines and payments become arrays: whole quantities are written as integers and
 * amounts come from cents. Cash records carry a status, method, amount and timestamp. On the way
 * back, postedPayments and storedCharge read money without throwing. resultInvoice picks the
 * fullest invoice at hand and reads it as a SaleResultInvoice.
 */
#include "app/model/order_model/refund_documents.h"

#include "app/model/common/record_fields.h"
#include "app/model/order_model/checkout_records.h"
#include "app/model/record_read_error.h"
#include "core/json.h"
#include "core/money.h"

#include <cmath>

namespace refund_documents {

Json quantity(double qty) {
  // 2.0 becomes integer 2 and 2.5 stays 2.5. NaN, infinities and magnitudes from 1e15 up stay
  // doubles, which keeps the qint64 cast in range.
  if (std::isfinite(qty) && qty == std::trunc(qty) && std::abs(qty) < 1e15) return Json(qint64(qty));
  return Json(qty);
}

Json requestLines(const QList<RefundRequestLine> &lines) {
  Json out = Json::array();
  for (const RefundRequestLine &l : lines) {
    Json line = Json::object();
    line["item_code"] = l.itemCode.toStdString();
    line["qty"] = quantity(l.qty);
    // An empty row leaves "invoice_item" out rather than sending an empty text.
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

KeptValue keptHandedBackRecord(sale::Cents cents, const QString &timestamp, const QString &cardModeId) {
  Json record = cashRecord(cents, timestamp);
  // A cash record plus the card mode id it was handed back for.
  record["handed_back_for"] = cardModeId.toStdString();
  return KeptValue(record);
}

namespace {
// Money by the record rule (a number or a decimal text, rounded once); none when absent or no amount.
std::optional<sale::Cents> postedMoney(const Json &v, const char *key) {
  try {
    // A RecordReadError becomes none, so one unreadable amount empties only that field and does
    // not fail the whole list.
    return record::readCents(json::at(v, key), key);
  } catch (const RecordReadError &) {
    return std::nullopt;
  }
}
} // namespace

QList<PostedPayment> postedPayments(const Json &invoice) {
  QList<PostedPayment> out;
  const Json &payments = json::at(invoice, "payments");
  if (!payments.is_array()) return out;
  for (const Json &p : payments) {
    // Non-map entries are skipped; a null id or name becomes empty text, and other kinds go
    // through json::text.
    if (!p.is_object()) continue;
    const Json &id = json::at(p, "mode_of_payment_id");
    const Json &name = json::at(p, "mode_of_payment");
    out.append(PostedPayment{id.is_null() ? QString() : json::text(id), name.is_null() ? QString() : json::text(name),
                             postedMoney(p, "amount"), postedMoney(p, "refunded_amount").value_or(0)});
  }
  return out;
}

StoredCharge storedCharge(const QString &transactionResult) {
  StoredCharge out;
  const std::optional<Json> stored = json::parse(transactionResult.toUtf8());
  // A result that does not parse or is not a map gives a default StoredCharge.
  if (!stored || !stored->is_object()) return out;
  const Json &merchant = json::at(json::at(*stored, "data"), "merchant_data");
  const Json &card = json::at(merchant, "paymentType");
  const Json &host = json::at(merchant, "host");
  // Both parts are joined in their dumped JSON form, so a text keeps its quotes.
  out.key = QString::fromUtf8(json::dump(json::at(host, "referenceNumber"))) + QLatin1Char('/') +
            QString::fromUtf8(json::dump(json::at(card, "invoiceNbr")));
  out.took = postedMoney(host, "totalAmount");
  // Refundable only when paymentType is a map and checkout_records::resultOnCashierWord is false
  // for this result.
  out.refundable = card.is_object() && !checkout_records::resultOnCashierWord(transactionResult);
  return out;
}

namespace {
// An amount paid back, written negative; nothing is 0.0, never -0.0 (shown "-0.00" or "-0.0" elsewhere).
double paidBackAmount(double amount) { return amount == 0.0 ? 0.0 : -amount; }
} // namespace

// Builds the refund from local figures: quantities are negated and amounts written negative; the
// totals are written only when figures are present.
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
  // The returned invoice when it has an items list; otherwise a fetched one with lines; otherwise
  // the document built from the local refund.
  if (!json::at(returned, "items").is_array()) shown = fetched && hasLines(*fetched) ? Json(*fetched) : localReturnDocument(local);
  // A chosen invoice without a payments list takes the returned invoice's payments; "deposit" then
  // copies "all_deposits".
  if (!json::at(shown, "payments").is_array()) shown["payments"] = json::at(returned, "payments");
  shown["deposit"] = json::at(shown, "all_deposits");
  return SaleResultInvoice::fromJson(shown);
}

std::optional<sale::Cents> bookedBack(const SaleResultInvoice &shown) {
  // None when the grand total was not read; otherwise its size, so -1250 and 1250 both give 1250.
  if (!shown.grandTotal.value) return std::nullopt;
  const sale::Cents c = *shown.grandTotal.value;
  return c < 0 ? -c : c;
}

} // namespace refund_documents
