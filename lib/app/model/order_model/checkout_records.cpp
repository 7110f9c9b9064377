#include "app/model/order_model/checkout_records.h"
#include "core/json.h"

#include "app/model/cart_model/total_cart_data.h"
#include "app/model/customer/customer_values.h"

namespace checkout_records {

KeptValue cardDetails(const PaymentTerminal &reply, qint64 nowMs, bool onTerminalWord) {
  Json details = cardDetailsFromPaymentTerminal(reply, nowMs);
  if (onTerminalWord) details["approved_on_terminal_word"] = true;
  return KeptValue(details);
}

bool cardDetailsComplete(const PaymentTerminal &reply) {
  const Json d = cardDetailsFromPaymentTerminal(reply, 0);
  return d.contains("id") && !d["id"].is_null() && d.value("transaction_success", std::string()) == "SUCCESS";
}

KeptValue cardTransaction(const QString &modeOfPaymentId, const KeptValue &details) {
  Json t = Json::object();
  t["mode_of_payment_id"] = modeOfPaymentId.toStdString();
  t["payment_transaction_details"] = Json(details);
  return KeptValue(t);
}

KeptValue cartDocument(const TotalCartData &cart) { return KeptValue(cart.toJson()); }

KeptValue rewardDocument(const std::optional<RewardRecord> &reward) {
  // The reward as received (its compact JSON text); null when there is none or it cannot be read.
  if (!reward || reward->record.isEmpty()) return KeptValue();
  const std::optional<Json> parsed = json::parse(reward->record.toUtf8());
  return parsed ? KeptValue(*parsed) : KeptValue();
}

KeptValue withDeposit(const KeptValue &invoice, std::optional<double> deposit) {
  Json map(invoice);
  map["deposit"] = deposit ? Json(*deposit) : Json();
  return KeptValue(map);
}

KeptValue withCardReplies(const KeptValue &invoice, const QList<ApprovedCard> &cards) {
  Json map(invoice);
  if (!map.is_object() || !map.contains("payments") || !map["payments"].is_array()) return invoice;
  for (const ApprovedCard &card : cards) {
    for (Json &row : map["payments"]) {
      if (!row.is_object() || json::text(json::at(row, "mode_of_payment_id")) != card.modeOfPaymentId) continue;
      const Json &stored = json::at(row, "payment_transaction_result");
      if (stored.is_string() && !stored.get_ref<const std::string &>().empty()) break;
      const QString reference = card.reply.referenceText();
      row["payment_transaction_id"] = (reference.isEmpty() ? QStringLiteral("UNKNOWN") : reference).toStdString();
      row["payment_transaction_result"] = card.reply.redacted().toJson().dump();
      break;
    }
  }
  return KeptValue(map);
}

std::optional<QString> invoiceId(const KeptValue &invoice) {
  const Json map(invoice);
  const Json &id = json::at(map, "id");
  if (!id.is_string()) return std::nullopt;
  return QString::fromStdString(id.get<std::string>());
}

bool containsDeliveryReceipt(const KeptValue &invoice) {
  return json::boolean(Json(invoice), "containsDeliveryReceipt", false);
}

bool sameSaleLines(const KeptValue &cart, const KeptValue &invoice) {
  const Json cartMap(cart);
  const Json invoiceMap(invoice);
  const Json &a = json::at(cartMap, "items");
  const Json &b = json::at(invoiceMap, "items");
  if (!a.is_array() || !b.is_array() || a.empty() || a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const Json &x = a[i];
    const Json &y = b[i];
    if (json::str(x, "item_code") != json::str(y, "item_code")) return false;
    const Json &qx = json::at(x, "qty");
    const Json &qy = json::at(y, "qty");
    if (!qx.is_number() || !qy.is_number() || qx.get<double>() != qy.get<double>()) return false;
  }
  return true;
}

} // namespace checkout_records
