#include "app/model/order_model/checkout_records.h"
#include "core/json.h"

#include "app/model/cart_model/total_cart_data.h"
#include "app/model/customer/customer_values.h"
#include "core/money.h"

#include <algorithm>

namespace checkout_records {

KeptValue cardDetails(const PaymentTerminal &reply, qint64 nowMs, bool onTerminalWord) {
  Json details = cardDetailsFromPaymentTerminal(reply, nowMs);
  if (onTerminalWord) {
    details["approved_on_terminal_word"] = true;
    details["note"] = onCashierWordNote().toStdString();
  }
  return KeptValue(details);
}

QString onCashierWordNote() {
  return QStringLiteral("Recorded on the cashier's word that the terminal approved it: the terminal gave no transaction "
                        "id and no card number");
}

namespace {
// The stored result as JSON (null when it is not).
Json storedResult(const QString &text) {
  if (text.isEmpty()) return Json();
  const std::optional<Json> parsed = json::parse(text.toUtf8());
  return parsed && parsed->is_object() ? *parsed : Json();
}

// The terminal ids a stored result names, as texts; all empty for a result without them.
QStringList terminalIds(const Json &stored) {
  const Json &data = json::at(stored, "data");
  const Json &host = json::at(json::at(data, "merchant_data"), "host");
  QStringList ids;
  for (const Json *v : {&json::at(data, "EcrId"), &json::at(data, "requestId"), &json::at(host, "responseId"),
                        &json::at(host, "referenceNumber"), &json::at(host, "tranNo"), &json::at(host, "approvalCode")})
    ids << (v->is_null() ? QString() : json::text(*v));
  return ids;
}
} // namespace

QList<SalePaymentLine> paymentLinesOf(const KeptValue &invoice) {
  QList<SalePaymentLine> out;
  const Json map(invoice);
  const Json &payments = json::at(map, "payments");
  if (!payments.is_array()) return out;
  for (const Json &p : payments) {
    const Json &amount = json::at(p, "amount");
    const qint64 cents = amount.is_number() ? money::toCents(amount.get<double>()) : 0;
    if (cents <= 0) continue;
    const QString id = json::str(p, "mode_of_payment_id");
    out.append({json::str(p, "mode_of_payment", id.isEmpty() ? QStringLiteral("Payment") : id), id, cents});
  }
  return out;
}

QString transactionResultOf(const KeptValue &details) { return json::str(Json(details), "transaction_result"); }

std::optional<PaymentTerminal> storedReply(const QString &transactionResult) {
  const Json stored = storedResult(transactionResult);
  if (!stored.is_object()) return std::nullopt;
  try {
    return PaymentTerminal::fromStored(stored);
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

QString cardTransactionMode(const KeptValue &cardTransaction) {
  return json::str(Json(cardTransaction), "mode_of_payment_id");
}

KeptValue cardTransactionDetails(const KeptValue &cardTransaction) {
  return KeptValue(json::at(Json(cardTransaction), "payment_transaction_details"));
}

bool cardTransactionSent(const KeptValue &cardTransaction) {
  return json::boolean(Json(cardTransaction), "record_sent", false);
}

KeptValue cardTransactionMarkedSent(const KeptValue &cardTransaction) {
  Json t(cardTransaction);
  if (!t.is_object()) return cardTransaction;
  t["record_sent"] = true;
  return KeptValue(t);
}

bool resultOnCashierWord(const QString &transactionResult) {
  const Json stored = storedResult(transactionResult);
  return json::str(stored, "message") == PaymentTerminal::kOnTerminalWord ||
         json::str(json::at(json::at(json::at(stored, "data"), "merchant_data"), "host"), "responseText") ==
             PaymentTerminal::kOnTerminalWord;
}

bool paymentsHoldCard(const QList<InvoicePayment> &payments, const QString &modeOfPaymentId,
                      const QString &transactionResult) {
  const QStringList mine = terminalIds(storedResult(transactionResult));
  const bool named = std::any_of(mine.cbegin(), mine.cend(), [](const QString &id) { return !id.isEmpty(); });
  for (const InvoicePayment &p : payments) {
    if (p.modeId != modeOfPaymentId || p.transactionResult.isEmpty()) continue;
    if (named ? terminalIds(storedResult(p.transactionResult)) == mine : p.transactionResult == transactionResult)
      return true;
  }
  return false;
}

namespace {
// An invoice's paid lines as compared: the mode (its id, else its name) and the amount, in a fixed order.
QList<std::pair<QString, qint64>> paidLines(const KeptValue &invoice) {
  QList<std::pair<QString, qint64>> out;
  for (const SalePaymentLine &p : paymentLinesOf(invoice))
    out.append({p.modeOfPaymentId.isEmpty() ? p.modeName : p.modeOfPaymentId, p.cents});
  std::sort(out.begin(), out.end());
  return out;
}

QString paidText(const KeptValue &invoice) {
  QStringList parts;
  for (const SalePaymentLine &p : paymentLinesOf(invoice)) parts << p.modeName + QStringLiteral(" $") + money::centsText(p.cents);
  return parts.isEmpty() ? QStringLiteral("no payment") : parts.join(QStringLiteral(" + "));
}

std::optional<qint64> grandCents(const Json &invoice) {
  const Json &g = json::at(invoice, "grand_total");
  if (!g.is_number()) return std::nullopt;
  return money::toCents(g.get<double>());
}
} // namespace

std::optional<QString> invoiceDiffers(const KeptValue &kept, const KeptValue &held) {
  const bool samePayments = paidLines(kept) == paidLines(held);
  const std::optional<qint64> a = grandCents(Json(kept)), b = grandCents(Json(held));
  const bool sameTotal = !a || !b || *a == *b;
  if (samePayments && sameTotal) return std::nullopt;
  QString text = paidText(held) + QStringLiteral(" there, ") + paidText(kept) + QStringLiteral(" here");
  if (!sameTotal)
    text += QStringLiteral("; total $") + money::centsText(*b) + QStringLiteral(" there, $") + money::centsText(*a) +
            QStringLiteral(" here");
  return text;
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

bool sameSale(const KeptValue &cart, const KeptValue &invoice) {
  if (!sameSaleLines(cart, invoice)) return false;
  const std::optional<qint64> a = grandCents(Json(cart)), b = grandCents(Json(invoice));
  return a && b && *a == *b;
}

} // namespace checkout_records
