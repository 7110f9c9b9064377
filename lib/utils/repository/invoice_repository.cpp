/*
 * Runs the Invoice page's and the refund's calls: an invoice's details, list and payments, from
 * the back office or from InvoiceHiveStorage; refund creation; and the recording of card, cash and
 * handed-back transactions. Each network method builds its task in a statement of its own, awaits
 * it, and passes the reply to invoice_replies or card_flow_replies. holdsCardRecord reduces an
 * invoice's payments to a yes or no, with no value when they cannot be read.
 */
#include "utils/repository/invoice_repository.h"
#include "core/json.h"
#include "core/log.h"

#include "app/model/order_model/checkout_records.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/repository/card_flow_replies.h"
#include "utils/repository/network_repository.h"
#include "utils/repository/rudido_network_repository.h"
#include "utils/repository/sign_in_replies.h"

#include <QDebug>
#include <stdexcept>

QCoro::Task<Reply<ShownInvoice>> InvoiceRepository::details(QObject *context, QString name) {
  const Json reply = co_await NetworkRepository::getSalesInvoiceDetails(context, name);
  // A null reply throws rather than becoming a NoReply failure, so callers of details see no
  // answer as an exception.
  if (reply.is_null()) throw std::runtime_error("the back office gave no answer");
  co_return invoice_replies::readInvoiceDetails(reply);
}

QCoro::Task<std::optional<ShownInvoice>> InvoiceRepository::kept(QString name) {
  InvoiceHiveStorage store = co_await InvoiceHiveStorage::init();
  const Json stored = store.getInvoices();
  // The first stored invoice with a matching name is used; a name that matches none yields
  // nullopt.
  for (const Json &entry : stored) {
    if (json::str(entry, "name") != name) continue;
    Json invoice = entry;
    // The creation time is copied into formatted_date, and the invoice is shown without a customer
    // (a null customer).
    invoice["formatted_date"] = json::at(entry, "creation");
    co_return invoice_records::shownInvoice(invoice, Json());
  }
  co_return std::nullopt;
}

QCoro::Task<Reply<InvoiceListRow::Listing>> InvoiceRepository::listing(QObject *context, QString endDate, int limit,
                                                                       QString search, QString startDate) {
  QCoro::Task<Json> asking = RudIdoNetworkRepository::getPosInvoiceListReply(context, endDate, limit, search, startDate);
  const Json reply = co_await std::move(asking);
  co_return invoice_replies::readInvoiceList(reply);
}

QCoro::Task<InvoiceListRow::Listing> InvoiceRepository::keptListing(QString search) {
  InvoiceHiveStorage store = co_await InvoiceHiveStorage::init();
  // The kept invoices are filtered by search inside the storage, then listed the same way as the
  // back office's rows.
  co_return InvoiceListRow::listingOf(store.getFormattedInvoicesForListing(search));
}

QCoro::Task<Reply<RefundInvoice>> InvoiceRepository::refundInvoice(QObject *context, QString name) {
  // Tasks are made in statements of their own: GCC 12 destroys by-value arguments made inside a co_await
  // expression twice.
  QCoro::Task<Json> fetching = NetworkRepository::getSalesInvoiceDetails(context, name);
  const Json reply = co_await std::move(fetching);
  // Reads with card_flow_replies rather than invoice_replies, unlike details(); a failure is
  // passed on unchanged as the refund invoice's failure.
  const Reply<InvoiceDetails> details = card_flow_replies::readInvoiceDetails(reply);
  if (!details) co_return Reply<RefundInvoice>(details.failure());
  co_return RefundInvoice::fromJson(details->invoice, details->customer);
}

QCoro::Task<Reply<QList<InvoicePayment>>> InvoiceRepository::payments(QObject *context, QString name) {
  QCoro::Task<Json> loading = RudIdoNetworkRepository::fetchInvoicePayments(context, name);
  const Json body = co_await std::move(loading);
  co_return card_flow_replies::readInvoicePayments(body);
}

QCoro::Task<std::optional<bool>> InvoiceRepository::holdsCardRecord(QObject *context, QString invoiceId, QString modeId,
                                                                   QString transactionResult) {
  // There are three outcomes: true or false when the payments were read, and nullopt when the read
  // failed or raised. This lets a caller tell "not recorded" apart from "unknown".
  try {
    QCoro::Task<Reply<QList<InvoicePayment>>> reading = payments(context, invoiceId);
    const Reply<QList<InvoicePayment>> read = co_await std::move(reading);
    if (!read) co_return std::nullopt;
    co_return checkout_records::paymentsHoldCard(*read, modeId, transactionResult);
  } catch (const std::exception &e) {
    // The log gives the invoice id and the exception text; a raised error never reaches the
    // caller.
    qCWarning(lcBackOffice).noquote() << "the payments of" << invoiceId << "could not be read:" << QString::fromUtf8(e.what());
    co_return std::nullopt;
  }
}

QCoro::Task<Reply<RefundMade>> InvoiceRepository::refund(QObject *context, QString name, QList<RefundRequestLine> lines,
                                                         QList<RefundRequestPayment> payments, QString clientReference) {
  QCoro::Task<Json> sending = RudIdoNetworkRepository::createInvoiceRefund(
      context, name, refund_documents::requestLines(lines), refund_documents::requestPayments(payments), clientReference);
  const Json reply = co_await std::move(sending);
  Reply<MadeRefund> made = card_flow_replies::readRefund(reply, clientReference);
  if (!made) co_return Reply<RefundMade>(made.failure());
  // Moves the value out of the reply so its invoice and payments are not copied again.
  MadeRefund m = std::move(made).take();
  RefundMade out;
  out.refundInvoiceId = m.refundInvoiceId;
  const Json &returnName = json::at(m.invoice, "name");
  // A return invoice without a name leaves out.name empty; any non-null name is kept as its text.
  if (!returnName.is_null()) out.name = json::text(returnName);
  out.invoice = KeptValue(m.invoice);
  out.payments = std::move(m.payments);
  co_return out;
}

QCoro::Task<Reply<Accepted>> InvoiceRepository::recordCardRefund(QObject *context, QString deviceId, QString invoiceId,
                                                                 QString modeId, PaymentTerminal approved, qint64 nowMs) {
  QCoro::Task<Json> recording = RudIdoNetworkRepository::updateInvoicePaymentTransactionDetails(
      context, deviceId, invoiceId, modeId, cardDetailsFromPaymentTerminal(approved, nowMs));
  const Json reply = co_await std::move(recording);
  co_return card_flow_replies::readTransactionRecorded(reply);
}

QCoro::Task<void> InvoiceRepository::recordCashRefund(QObject *context, QString deviceId, QString invoiceId, QString modeId,
                                                      KeptValue record) {
  QCoro::Task<Json> recording =
      RudIdoNetworkRepository::updateInvoicePaymentTransactionDetails(context, deviceId, invoiceId, modeId, Json(record));
  // The reply is awaited but not read, so this record gives its caller no result; recordHandedBack
  // sends the same call and reads the reply.
  co_await std::move(recording);
}

QCoro::Task<Reply<Accepted>> InvoiceRepository::recordHandedBack(QObject *context, QString deviceId, QString invoiceId,
                                                                 QString modeId, KeptValue record) {
  QCoro::Task<Json> recording =
      RudIdoNetworkRepository::updateInvoicePaymentTransactionDetails(context, deviceId, invoiceId, modeId, Json(record));
  const Json reply = co_await std::move(recording);
  co_return card_flow_replies::readTransactionRecorded(reply);
}

QCoro::Task<std::optional<KeptValue>> InvoiceRepository::invoiceDocument(QString name) {
  // Passes no context to the call; an unreadable reply yields nullopt rather than a failure.
  QCoro::Task<Json> loading = NetworkRepository::getSalesInvoiceDetails(nullptr, name);
  const Json reply = co_await std::move(loading);
  const Reply<InvoiceDetails> details = card_flow_replies::readInvoiceDetails(reply);
  if (!details) co_return std::nullopt;
  co_return KeptValue(details->invoice);
}
