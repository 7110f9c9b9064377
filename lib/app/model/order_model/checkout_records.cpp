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

std::optional<QString> invoiceId(const KeptValue &invoice) {
  const Json map(invoice);
  const Json &id = json::at(map, "id");
  if (!id.is_string()) return std::nullopt;
  return QString::fromStdString(id.get<std::string>());
}

bool containsDeliveryReceipt(const KeptValue &invoice) {
  return json::boolean(Json(invoice), "containsDeliveryReceipt", false);
}

} // namespace checkout_records
