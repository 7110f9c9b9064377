/*
 * Turns the transport's result maps for card-flow calls into typed replies or BackOfficeFailure
 * values. The helpers read the integer "statusCode" and pick a failure kind from it. The public
 * readers check the status first and then the body's shape, and give Unreadable when a success
 * reply lacks what the caller needs. Failures are built through sign_in_replies::failureOf, so
 * they carry the reply's details the same way the sign-in readers do.
 */
#include "utils/repository/card_flow_replies.h"
#include "core/log.h"
#include "app/model/common/record_fields.h"
#include "app/model/record_read_error.h"

#include "utils/repository/sign_in_replies.h"

#include <QDebug>

namespace {

using CardFlowKind = BackOfficeFailure::Kind;

// Only an integer "statusCode" counts. A missing, null or text status gives none, and the callers
// treat that as no reply.
std::optional<int> cardFlowStatus(const Json &reply) {
  const Json &s = json::at(reply, "statusCode");
  if (s.is_number_integer()) return int(s.get<qint64>());
  return std::nullopt;
}

bool cardFlowSuccessStatus(std::optional<int> status) { return status && *status >= 200 && *status < 300; }

// The failure of a reply by its status: none is NoReply, a success status Unreadable (the shape was wrong),
// else Refused.
BackOfficeFailure cardFlowFailure(const Json &reply) {
  // Any 2xx counts as success here. For example, a status of 500 gives Refused, 204 gives
  // Unreadable and a missing status gives NoReply.
  const std::optional<int> status = cardFlowStatus(reply);
  return sign_in_replies::failureOf(reply, !status                        ? CardFlowKind::NoReply
                                           : cardFlowSuccessStatus(status) ? CardFlowKind::Unreadable
                                                                          : CardFlowKind::Refused);
}

// A payment's money by the record rule (a number or a decimal text, rounded once); none when absent or no
// amount (logged).
std::optional<sale::Cents> paymentMoney(const Json &payment, const char *key) {
  // A malformed amount becomes none instead of raising, so one bad payment row does not fail the
  // whole payment list.
  try {
    return record::readCents(json::at(payment, key), key);
  } catch (const RecordReadError &e) {
    qCWarning(lcBackOffice).noquote() << "an invoice payment's" << key << "is no amount:" << QString::fromUtf8(e.what());
    return std::nullopt;
  }
}

BackOfficeFailure cardFlowUnreadable(const Json &reply, const char *what) {
  qCWarning(lcBackOffice).noquote() << "Unreadable reply:" << what;
  return sign_in_replies::failureOf(reply, CardFlowKind::Unreadable);
}

// 200 or 201 (made), or 409 with the body naming this client reference: the record the post made.
bool cardFlowMadeByThisPost(const Json &reply, const QString &clientReference) {
  // A repeated post with the same client reference is answered with 409. Matching the reference in
  // the body reads that answer as this post's own record; a 409 naming another reference stays a
  // failure.
  const std::optional<int> status = cardFlowStatus(reply);
  return sign_in_replies::isDone(reply) ||
         (status == 409 && json::str(json::at(reply, "body"), "client_reference") == clientReference);
}

} // namespace

namespace card_flow_replies {

Reply<Accepted> readTransactionRecorded(const Json &reply) {
  if (const std::optional<BackOfficeFailure> failure = sign_in_replies::notDone(reply)) return *failure;
  return Accepted{};
}

Reply<MadeRefund> readRefund(const Json &reply, const QString &clientReference) {
  if (!cardFlowMadeByThisPost(reply, clientReference)) return cardFlowFailure(reply);
  const Json &result = json::at(json::at(reply, "body"), "result");
  const Json &invoice = json::at(result, "invoice");
  const Json &paymentResults = json::at(result, "invoicePaymentResults");
  MadeRefund made;
  made.refundInvoiceId = json::str(invoice, "id");
  // An invoice without an "id", or an empty payment list, makes the whole refund Unreadable even
  // though the status said it was made.
  if (!invoice.is_object() || made.refundInvoiceId.isEmpty() || !paymentResults.is_array() || paymentResults.empty())
    return cardFlowUnreadable(reply, "a refund without its invoice or payments");
  QList<RefundPaymentResult> payments;
  for (const Json &p : paymentResults) {
    const QString mode = json::str(p, "modeOfPaymentId");
    const Json &amount = json::at(p, "amount");
    // One result without a mode or a numeric amount drops every payment, so MadeRefund::payments
    // stays unset rather than holding a partial list.
    if (mode.isEmpty() || !amount.is_number()) {
      payments.clear();
      break;
    }
    payments.append(RefundPaymentResult{mode, amount.get<double>()});
  }
  if (!payments.isEmpty()) made.payments = std::move(payments);
  made.invoice = invoice;
  // The returned invoice keeps its own "payments" list when it has one; only when it has none are
  // the raw payment results copied in.
  if (!json::at(made.invoice, "payments").is_array()) made.invoice["payments"] = paymentResults;
  return made;
}

Reply<QList<InvoicePayment>> readInvoicePayments(const Json &body) {
  const Json &payments = json::at(body, "result");
  if (!payments.is_array()) {
    // The failure is built by hand because only the body is at hand and no status is read. It
    // keeps the body's "message" when that is a text.
    BackOfficeFailure f;
    f.kind = CardFlowKind::Unreadable;
    f.bodyIsMap = body.is_object();
    f.message = json::at(body, "message").is_string() ? json::str(body, "message") : QString();
    return f;
  }
  QList<InvoicePayment> out;
  for (const Json &payment : payments) {
    const Json &modeId = json::at(payment, "mode_of_payment_id");
    if (modeId.is_null()) continue;
    const Json &stored = json::at(payment, "payment_transaction_result");
    // The stored terminal result is passed on as text: a text or null is taken as it is, and a map
    // or list is dumped as compact JSON so it still fits in one string.
    InvoicePayment read{json::text(modeId), stored.is_string() || stored.is_null() ? json::text(stored)
                                                                                  : QString::fromUtf8(json::dump(stored))};
    read.amount = paymentMoney(payment, "amount");
    const Json &refunded = json::at(payment, "refunded_amount");
    // A null refunded amount means nothing has been refunded yet (0 cents). A malformed one is
    // none, not 0.
    read.refunded = refunded.is_null() ? std::optional<sale::Cents>(0) : paymentMoney(payment, "refunded_amount");
    out.append(read);
  }
  return out;
}

Reply<InvoiceDetails> readInvoiceDetails(const Json &reply) {
  const Json &body = json::at(reply, "body");
  const Json &data = json::at(body, "data");
  // Only "data" decides: a map there is read whatever the status is, and a missing map is classed
  // by cardFlowFailure.
  if (!data.is_object()) return cardFlowFailure(reply);
  const Json &customer = json::at(body, "customer");
  return InvoiceDetails{data, customer.is_object() ? customer : Json()};
}

} // namespace card_flow_replies
