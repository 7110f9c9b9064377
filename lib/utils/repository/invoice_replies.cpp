/*
 * Reads the Invoice page's two replies using one shared way of sorting failures. A status of 200
 * or 201 without the expected shape is Unreadable and logged. Any other integer status is Refused,
 * and no integer status is NoReply.
 */
#include "utils/repository/invoice_replies.h"
#include "core/json.h"
#include "core/log.h"

#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/repository/card_flow_replies.h"
#include "utils/repository/network_repository.h"
#include "utils/repository/rudido_network_repository.h"
#include "utils/repository/sign_in_replies.h"

#include <QDebug>
#include <stdexcept>

namespace invoice_replies {

Reply<ShownInvoice> readInvoiceDetails(const Json &reply) {
  const Json &body = json::at(reply, "body");
  // The details reader looks at the body before the status, so a data map is taken even under a
  // status other than 200 or 201.
  if (body.is_object() && json::at(body, "data").is_object())
    return invoice_records::shownInvoice(json::at(body, "data"), json::at(body, "customer"));
  const Json &s = json::at(reply, "statusCode");
  const bool answered = s.is_number_integer();
  const bool success = answered && (s.get<qint64>() == 200 || s.get<qint64>() == 201);
  if (success) qCWarning(lcBackOffice) << "Unreadable invoice details: no invoice map";
  return sign_in_replies::failureOf(reply, success    ? BackOfficeFailure::Kind::Unreadable
                                           : answered ? BackOfficeFailure::Kind::Refused
                                                      : BackOfficeFailure::Kind::NoReply);
}

Reply<InvoiceListRow::Listing> readInvoiceList(const Json &reply) {
  const Json &s = json::at(reply, "statusCode");
  const bool answered = s.is_number_integer();
  const bool success = answered && (s.get<qint64>() == 200 || s.get<qint64>() == 201);
  const Json &rows = json::at(json::at(reply, "body"), "result");
  // The list reader checks the status first, so a list inside a refused reply is never read.
  if (success && rows.is_array()) return InvoiceListRow::listingOf(rows);
  if (success) qCWarning(lcBackOffice) << "Unreadable invoice list: no list of invoices";
  return sign_in_replies::failureOf(reply, success    ? BackOfficeFailure::Kind::Unreadable
                                           : answered ? BackOfficeFailure::Kind::Refused
                                                      : BackOfficeFailure::Kind::NoReply);
}

} // namespace invoice_replies
