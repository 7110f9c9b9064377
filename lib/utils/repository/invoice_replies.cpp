#include "utils/repository/invoice_replies.h"
#include "core/json.h"
#include "core/log.h"

#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/repository/network_repository.h"
#include "utils/repository/rudido_network_repository.h"
#include "utils/repository/sign_in_replies.h"

#include <QDebug>
#include <stdexcept>

namespace invoice_replies {

Reply<ShownInvoice> readInvoiceDetails(const Json &reply) {
  const Json &body = json::at(reply, "body");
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

} // namespace invoice_replies

QCoro::Task<Reply<ShownInvoice>> InvoiceRepository::details(QObject *context, QString name) {
  const Json reply = co_await NetworkRepository::getSalesInvoiceDetails(context, name);
  if (reply.is_null()) throw std::runtime_error("the back office gave no answer");
  co_return invoice_replies::readInvoiceDetails(reply);
}

QCoro::Task<std::optional<ShownInvoice>> InvoiceRepository::kept(QString name) {
  InvoiceHiveStorage store = co_await InvoiceHiveStorage::init();
  const Json stored = store.getInvoices();
  for (const Json &entry : stored) {
    if (json::str(entry, "name") != name) continue;
    Json invoice = entry;
    invoice["formatted_date"] = json::at(entry, "creation");
    co_return invoice_records::shownInvoice(invoice, Json());
  }
  co_return std::nullopt;
}

QCoro::Task<std::optional<QList<InvoiceListRow>>> InvoiceRepository::listing(QObject *context, QString endDate, int limit,
                                                                             QString search, QString startDate) {
  const Json rows = co_await RudIdoNetworkRepository::getPosInvoiceList(context, endDate, limit, search, startDate);
  if (!rows.is_array()) co_return std::nullopt;
  co_return InvoiceListRow::listOf(rows);
}

QCoro::Task<QList<InvoiceListRow>> InvoiceRepository::keptListing(QString search) {
  InvoiceHiveStorage store = co_await InvoiceHiveStorage::init();
  co_return InvoiceListRow::listOf(store.getFormattedInvoicesForListing(search));
}
