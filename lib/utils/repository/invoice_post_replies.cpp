#include "utils/repository/invoice_post_replies.h"
#include "core/log.h"
#include "core/shown_text.h"
#include "utils/repository/sign_in_replies.h"

#include <QDebug>

namespace {

std::optional<int> postStatus(const Json &reply) {
  const Json &s = json::at(reply, "statusCode");
  if (s.is_number_integer()) return int(s.get<qint64>());
  return std::nullopt;
}

BackOfficeFailure postUnreadable(const Json &reply, const char *what) {
  qCWarning(lcBackOffice).noquote() << "Unreadable invoice post reply:" << what;
  return sign_in_replies::failureOf(reply, BackOfficeFailure::Kind::Unreadable);
}

PostedInvoice postedOf(const Json &invoice, int status, const QString &name) {
  PostedInvoice made;
  made.invoice = invoice.is_object() ? invoice : Json::object();
  if (!invoice_post_replies::namesItself(made.invoice)) made.invoice["name"] = name.toStdString();
  made.status = status;
  made.name = name;
  made.id = json::str(made.invoice, "id", name);
  if (made.id.isEmpty()) made.id = name;
  return made;
}

} // namespace

namespace invoice_post_replies {

bool isName(const QString &name) { return shown_text::namesSomething(name); }

bool namesItself(const Json &invoice) {
  const Json &name = json::at(invoice, "name");
  return name.is_string() && isName(json::str(invoice, "name"));
}

Reply<PostedInvoice> read(const Json &reply, const QString &clientReference) {
  const std::optional<int> status = postStatus(reply);
  if (!status) return sign_in_replies::failureOf(reply, BackOfficeFailure::Kind::NoReply);
  const Json &body = json::at(reply, "body");
  const Json &created = json::at(body, "result");
  if (*status >= 200 && *status < 300) {
    // Made only when the reply holds the invoice and it names itself: a success status without it (its words may
    // name a failure) leaves the sale kept, since the back office may still hold it under the reference.
    if (!sign_in_replies::isDone(reply) || !created.is_object() || !namesItself(created))
      return postUnreadable(reply, "a success status without an invoice that names itself");
    return postedOf(created, *status, json::str(created, "name"));
  }
  if (*status == 409 && body.is_object() && !clientReference.isEmpty() &&
      json::str(body, "client_reference") == clientReference) {
    // It holds an invoice under this reference; one it does not name is no answer to go on.
    if (created.is_object() && namesItself(created)) return postedOf(created, 409, json::str(created, "name"));
    if (namesItself(body)) return postedOf(created, 409, json::str(body, "name"));
    return postUnreadable(reply, "the invoice held under this sale's reference is not named");
  }
  return sign_in_replies::failureOf(reply, BackOfficeFailure::Kind::Refused);
}

} // namespace invoice_post_replies
