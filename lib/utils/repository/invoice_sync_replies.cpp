#include "utils/repository/invoice_sync_replies.h"
#include "core/json.h"
#include "core/log.h"
#include "core/shown_text.h"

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

// The map's "name" is a text that shows something once cleaned.
bool readableName(const Json &map) {
  return json::at(map, "name").is_string() && shown_text::isReadable(json::str(map, "name"));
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
    // The invoice names itself: a map without a readable "name" is no invoice.
    if (!sign_in_replies::isDone(reply) || !created.is_object() || !readableName(created)) {
      qCWarning(lcBackOffice) << "Unreadable invoice upload reply: no invoice";
      return sign_in_replies::failureOf(reply, BackOfficeFailure::Kind::Unreadable);
    }
    UploadedInvoice made;
    made.id = json::str(created, "id", json::str(created, "name"));
    made.name = json::str(created, "name");
    return made;
  }
  if (*status == 409 && body.is_object() && !clientReference.isEmpty() &&
      json::str(body, "client_reference") == clientReference) {
    const Json &created = json::at(body, "result");
    // It holds an invoice under this reference; one it does not name is no answer to go on (the sale stays kept).
    if (!readableName(created) && !readableName(body)) {
      qCWarning(lcBackOffice) << "Unreadable invoice upload reply: the invoice held is not named";
      return sign_in_replies::failureOf(reply, BackOfficeFailure::Kind::Unreadable);
    }
    UploadedInvoice held;
    held.id = json::str(created, "id", json::str(body, "name"));
    held.name = readableName(created) ? json::str(created, "name") : json::str(body, "name");
    held.alreadyHeld = true;
    held.held = KeptValue(created);
    return held;
  }
  return sign_in_replies::failureOf(reply, BackOfficeFailure::Kind::Refused);
}

} // namespace invoice_sync_replies
