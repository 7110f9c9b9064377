#include "utils/repository/invoice_sync_replies.h"
#include "core/json.h"
#include "core/log.h"

#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/repository/network_repository.h"
#include "utils/repository/rudido_network_repository.h"
#include "utils/repository/sign_in_replies.h"

#include <QDebug>

namespace {

std::optional<int> uploadStatus(const Json &reply) {
  const Json &s = json::at(reply, "statusCode");
  if (s.is_number_integer()) return int(s.get<qint64>());
  return std::nullopt;
}

} // namespace

namespace invoice_sync_replies {

Reply<UploadedInvoice> readUpload(const Json &reply, const QString &clientReference) {
  const std::optional<int> status = uploadStatus(reply);
  if (!status) return sign_in_replies::failureOf(reply, BackOfficeFailure::Kind::NoReply);
  const Json &body = json::at(reply, "body");
  if (*status >= 200 && *status < 300) {
    const Json &created = json::at(body, "result");
    // Made only when the reply holds the invoice: a success status without it (its words may name a failure)
    // leaves the sale kept here.
    if (!sign_in_replies::isDone(reply) || !created.is_object()) {
      qCWarning(lcBackOffice) << "Unreadable invoice upload reply: no invoice";
      return sign_in_replies::failureOf(reply, BackOfficeFailure::Kind::Unreadable);
    }
    UploadedInvoice made;
    made.id = json::str(created, "id", json::str(created, "name"));
    made.name = json::str(created, "name", json::str(body, "name"));
    return made;
  }
  if (*status == 409 && body.is_object() && !clientReference.isEmpty() &&
      json::str(body, "client_reference") == clientReference) {
    const Json &created = json::at(body, "result");
    UploadedInvoice held;
    held.id = json::str(created, "id", json::str(body, "name"));
    held.name = json::str(created, "name", json::str(body, "name"));
    held.alreadyHeld = true;
    held.held = KeptValue(created);
    return held;
  }
  return sign_in_replies::failureOf(reply, BackOfficeFailure::Kind::Refused);
}

} // namespace invoice_sync_replies
