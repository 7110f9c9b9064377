#pragma once
// The typed calls of the Invoice page and of the refund: the requests of the network repositories unchanged,
// the replies read by invoice_replies.h and card_flow_replies.h, the documents written by the records layer.
#include "utils/repository/invoice_replies.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>

class InvoiceRepository {
public:
  // GET invoices/{name}/mobile. Raises std::runtime_error when the call gave nothing at all (it has toasted
  // why).
  static QCoro::Task<Reply<ShownInvoice>> details(QObject *context, QString name);
  // The invoice kept on this terminal under `name` (its creation shown as its date); none when none is.
  static QCoro::Task<std::optional<ShownInvoice>> kept(QString name);
  // The Invoice page's list: the back office's invoices of the store (getPosInvoiceList, at most `limit`), in
  // the order sent, or the failure that stands in its place (nothing is toasted). Rows that cannot be read are
  // left out and counted. Raises when the request could not be made.
  static QCoro::Task<Reply<InvoiceListRow::Listing>> listing(QObject *context, QString endDate, int limit,
                                                             QString search, QString startDate);
  // The invoices kept on this terminal for the list, those whose name contains `search`.
  static QCoro::Task<InvoiceListRow::Listing> keptListing(QString search);

  // ---- the refund
  // The invoice a refund works on (GET invoices/{name}/mobile), read by the refund's rules: raises
  // RefundReadError (or RecordReadError) when it cannot be read; a failure when the reply holds no invoice.
  static QCoro::Task<Reply<RefundInvoice>> refundInvoice(QObject *context, QString name);
  // The invoice's payments (GET invoices/{name}/payments); raises as that call does.
  static QCoro::Task<Reply<QList<InvoicePayment>>> payments(QObject *context, QString name);
  // Whether those payments already hold a card's record (of the mode, with the same terminal ids as
  // `transactionResult`: checkout_records::paymentsHoldCard); none when they could not be read. Raises nothing.
  static QCoro::Task<std::optional<bool>> holdsCardRecord(QObject *context, QString invoiceId, QString modeId,
                                                          QString transactionResult);
  // The refund request (POST invoices/{name}/refund) with its lines, payment rows and client reference: the
  // refund made (or the one an earlier request with this reference made). Raises when the call raised.
  static QCoro::Task<Reply<RefundMade>> refund(QObject *context, QString name, QList<RefundRequestLine> lines,
                                               QList<RefundRequestPayment> payments, QString clientReference);
  // The card a refund paid back on the terminal, recorded on its return invoice; raises when the call raised.
  static QCoro::Task<Reply<Accepted>> recordCardRefund(QObject *context, QString deviceId, QString invoiceId,
                                                       QString modeId, PaymentTerminal approved, qint64 nowMs);
  // A card's share handed back another way, recorded on its return invoice with the cash record's call (its mode
  // and the record as kept, refund_documents::keptHandedBackRecord); the reply read, since the share is handed
  // back only once the back office holds its record. Raises when the call raised.
  static QCoro::Task<Reply<Accepted>> recordHandedBack(QObject *context, QString deviceId, QString invoiceId, QString modeId,
                                                       KeptValue record);
  // The cash a refund paid back, recorded on its return invoice with the record as kept (refund_documents::
  // keptCashRecord; the reply is not read); raises when the call raised.
  static QCoro::Task<void> recordCashRefund(QObject *context, QString deviceId, QString invoiceId, QString modeId,
                                            KeptValue record);
  // An invoice's map as the back office describes it (GET invoices/{name}/mobile, without the busy overlay);
  // none when the reply holds none. Raises as the call does.
  static QCoro::Task<std::optional<KeptValue>> invoiceDocument(QString name);
};
