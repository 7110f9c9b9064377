#include "app/model/order_model/checkout_records.h"
#include "core/json.h"

#include "app/model/cart_model/total_cart_data.h"
#include "app/model/customer/customer_values.h"
#include "app/model/common/record_fields.h"
#include "app/model/record_read_error.h"
#include "core/money.h"
#include "core/shown_text.h"

#include <algorithm>
#include <functional>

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

namespace {
// A figure of an invoice as money: a number or a decimal text, rounded once (record::readCents). `absent`: the
// key is missing, null or the empty text; `unreadable`: it holds something that is no amount.
struct InvoiceFigure {
  std::optional<qint64> cents;
  bool unreadable = false;
  QString written; // what an unreadable figure held, as the cashier may read it
};
InvoiceFigure invoiceFigure(const Json &holder, const char *key) {
  const Json &v = json::at(holder, key);
  InvoiceFigure f;
  try {
    f.cents = record::readCents(v, key);
  } catch (const RecordReadError &) {
    f.unreadable = true;
    f.written = shown_text::neutralised(v.is_string() ? json::text(v) : QString::fromUtf8(json::dump(v))).left(40);
  }
  return f;
}

// The payment lines of an invoice map with their figures as read; a line that took nothing (no amount, or 0 or
// less) is left out, one whose amount is no amount is kept (marked).
struct ReadPaymentLine {
  SalePaymentLine line;
  InvoiceFigure amount;
  QString named; // the mode's name as the line gives it ("" when it gives none)
};
QList<ReadPaymentLine> readPaymentLines(const KeptValue &invoice) {
  QList<ReadPaymentLine> out;
  const Json map(invoice);
  const Json &payments = json::at(map, "payments");
  if (!payments.is_array()) return out;
  for (const Json &p : payments) {
    const InvoiceFigure amount = invoiceFigure(p, "amount");
    if (!amount.unreadable && amount.cents.value_or(0) <= 0) continue;
    const QString id = json::str(p, "mode_of_payment_id");
    const QString named = json::str(p, "mode_of_payment");
    out.append({{named.isEmpty() ? (id.isEmpty() ? QStringLiteral("Payment") : id) : named, id, amount.cents.value_or(0)},
                amount,
                named});
  }
  return out;
}
} // namespace

QList<SalePaymentLine> paymentLinesOf(const KeptValue &invoice) {
  QList<SalePaymentLine> out;
  for (const ReadPaymentLine &p : readPaymentLines(invoice))
    if (!p.amount.unreadable) out.append(p.line);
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
// The same mode of payment on both lines, read from what each names: their ids when both give one, else their
// names (trimmed, in any case) when both give one. A line that names its mode in neither way the other can read
// is matched by its amount alone: the back office may list a payment by its mode's name only, or by its id only.
bool sameMode(const ReadPaymentLine &a, const ReadPaymentLine &b) {
  if (!a.line.modeOfPaymentId.isEmpty() && !b.line.modeOfPaymentId.isEmpty())
    return a.line.modeOfPaymentId == b.line.modeOfPaymentId;
  const QString x = a.named.trimmed(), y = b.named.trimmed();
  if (!x.isEmpty() && !y.isEmpty()) return x.compare(y, Qt::CaseInsensitive) == 0;
  return true;
}

// Each line of one invoice pairs with its own line of the other: the same mode and the same amount; a line
// whose amount is no amount pairs with none. The lines pair whatever their order (an augmenting pairing, so a
// line matched by its amount alone never takes the line a named one needs).
bool samePaidLines(const QList<ReadPaymentLine> &a, const QList<ReadPaymentLine> &b) {
  if (a.size() != b.size()) return false;
  const auto pairs = [&](qsizetype i, qsizetype j) {
    return !a[i].amount.unreadable && !b[j].amount.unreadable && a[i].line.cents == b[j].line.cents &&
           sameMode(a[i], b[j]);
  };
  QList<qsizetype> takenBy(b.size(), -1);
  const std::function<bool(qsizetype, QList<bool> &)> place = [&](qsizetype i, QList<bool> &seen) {
    for (qsizetype j = 0; j < b.size(); ++j) {
      if (seen[j] || !pairs(i, j)) continue;
      seen[j] = true;
      if (takenBy[j] < 0 || place(takenBy[j], seen)) {
        takenBy[j] = i;
        return true;
      }
    }
    return false;
  };
  for (qsizetype i = 0; i < a.size(); ++i) {
    QList<bool> seen(b.size(), false);
    if (!place(i, seen)) return false;
  }
  return true;
}

QString figureText(const InvoiceFigure &f) {
  if (f.unreadable) return QStringLiteral("\"") + f.written + QStringLiteral("\", which is no amount");
  if (!f.cents) return QStringLiteral("none");
  return QStringLiteral("$") + money::centsText(f.cents.value_or(0));
}

QString paidText(const QList<ReadPaymentLine> &lines) {
  QStringList parts;
  for (const ReadPaymentLine &p : lines) parts << shown_text::neutralised(p.line.modeName) + QLatin1Char(' ') + figureText(p.amount);
  return parts.isEmpty() ? QStringLiteral("no payment") : parts.join(QStringLiteral(" + "));
}
} // namespace

std::optional<QString> invoiceDiffers(const KeptValue &kept, const KeptValue &held) {
  const QList<ReadPaymentLine> keptLines = readPaymentLines(kept), heldLines = readPaymentLines(held);
  // A figure that is no amount is never taken for the same amount.
  const bool samePayments = samePaidLines(keptLines, heldLines);
  const InvoiceFigure a = invoiceFigure(Json(kept), "grand_total"), b = invoiceFigure(Json(held), "grand_total");
  // A total missing on either side is not compared.
  const bool sameTotal = !a.unreadable && !b.unreadable && (!a.cents || !b.cents || *a.cents == *b.cents);
  if (samePayments && sameTotal) return std::nullopt;
  QString text = paidText(heldLines) + QStringLiteral(" there, ") + paidText(keptLines) + QStringLiteral(" here");
  if (!sameTotal)
    text += QStringLiteral("; total ") + figureText(b) + QStringLiteral(" there, ") + figureText(a) + QStringLiteral(" here");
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

} // namespace checkout_records
