#pragma once
// Included only by lib/utils/repository: the raw calls; everything else uses the typed repositories
// (<area>_repository.h), and scripts/check-layers refuses an include from elsewhere.
// The second back-office repository: tenant and device checks, open-price approval, catalogue pages,
// item groups and notes, loyalty rewards, payment terminals, promotions list, invoice list, payments,
// refunds, cash management and stock reconciliation. Same conventions as NetworkRepository
// (TR toast+raise, TN toast+null, N null, P propagates, SL storeLogs then null).
#include "core/json_fwd.h"
#include "utils/repository/cash_amount_line.h"
#include "utils/repository/network_repository.h"
#include "utils/repository/payment_terminal_exchange.h"
#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTcpSocket>
#include <optional>

class RudIdoNetworkRepository {
public:
  static RudIdoNetworkRepository &instance();

  // Card sale / card refund on the store's terminal (see payment_terminal_exchange.h): `done` gets exactly
  // one outcome, later.
  static void initiatePaymentSockets(double amount, PaymentTerminalExchange::Done done);
  static void initiatePaymentSocketsRefund(double amount, QString storedResult, PaymentTerminalExchange::Done done);

  // --- sign-in and devices
  // GET TENANT tenant-info through getHttpMethod1 (overlay always), tenant header = `tenant`. N.
  static QCoro::Task<Json> verifyTenant(QObject *context, QString tenant);
  // GET SETTING devices/connect-device/{deviceId}: the reply's "data" on 200, else null. N.
  static QCoro::Task<Json> verifyDeviceId(QString deviceId);
  // The same call, handing back its whole result map; a refusal keeps the back office's body under "body".
  static QCoro::Task<Json> connectDevice(QString deviceId);
  // GET SETTING devices/connect/{code}?device_id={deviceId} (the code is kept out of the log). N.
  static QCoro::Task<Json> verifyDeviceCode(QObject *context, QString deviceCode, QString deviceId);
  // POST AUTH auth/verify-open-product {"productId","username","userPassword"}. TN.
  static QCoro::Task<Json> verifyOpenProducts(QObject *context, QString password, QString productId,
                                              QString userName);

  // --- catalogue and settings
  // The request group of the catalogue pages: a synchronisation that is left stops its page at once.
  static constexpr const char *kCatalogueRequests = "catalogue";
  // GET CATALOGS items/mobile-app?variants=true&warehouse_id=&limit=200&start={start}&sync=true, no overlay. TR.
  // `warehouseId`: the store whose catalogue is asked for; none: the saved warehouse. Without a store nothing is
  // sent.
  static QCoro::Task<Json> getItemsList(QObject *context, int start, std::optional<QString> warehouseId = std::nullopt);
  // GET CATALOGS item-groups. P.
  static QCoro::Task<Json> gteAllAItemsGroup();
  // POST CATALOGS items/{itemId}/notes {"notes"}. P.
  static QCoro::Task<Json> updateProductNotes(QString itemId, QString notes);
  // GET SETTING springbig-rewards?page={page}. TR.
  static QCoro::Task<Json> getRewards(QObject *context, int page);
  // GET SETTING payment-hardware/formatted?is_printer=false&warehouse_id={id}; no saved warehouse: TR before
  // anything is sent.
  static QCoro::Task<Json> getPaymentTerminals(QObject *context);

  // --- customers and promotions
  // POST CUSTOMER customers/{id}/update-spring-big-points with {}. TR.
  static QCoro::Task<Json> updateCustomerSpringBigPoints(QObject *context, QString customerId);
  // GET PROMOTIONS promotions/formatted through getHttpMethod1. N.
  static QCoro::Task<Json> getPromotions(QObject *context);

  // --- invoices
  // GET INVOICE invoices?warehouse=&start=0&limit=&search=&start_date=&end_date=&customer_id= with the
  // list-view multipart form; returns the reply body's "result" (null when there is none). TN.
  static QCoro::Task<Json> getPosInvoiceList(QObject *context, QString endDate, int pageLength, QString search,
                                             QString startDate, QString customerId = QStringLiteral(""));
  // The same request; returns the transport's result map as it came (no toast), for a reader. P.
  static QCoro::Task<Json> getPosInvoiceListReply(QObject *context, QString endDate, int pageLength, QString search,
                                                  QString startDate, QString customerId = QStringLiteral(""));
  // GET INVOICE invoices/{id}/payments: the reply body only. TN.
  static QCoro::Task<Json> fetchInvoicePayments(QObject *context, QString invoiceId);
  // POST INVOICE invoices/{id}/transaction {"mode_of_payment_id","payment_transaction_details","device_id"}. TR.
  static QCoro::Task<Json> updateInvoicePaymentTransactionDetails(QObject *context, QString deviceId,
                                                                  QString invoiceId, QString modeOfPaymentId,
                                                                  Json transactionDetails);
  // POST INVOICE invoices/{id}/refund. refundLines: [{"item_code", "qty" (whole units a whole number, a
  // fraction a decimal), "invoice_item" (the invoice row's own id, when the line names one)}]; refundPaymentLines:
  // [{"modeOfPaymentId", "amount" (text or number; not a number -> 0)}]; a non-empty `clientReference` goes
  // last as "client_reference" (the back office answers a repeated one with 409 and the first result). TR.
  static QCoro::Task<Json> createInvoiceRefund(QObject *context, QString invoiceId, Json refundLines,
                                               Json refundPaymentLines, QString clientReference = QString());

  // --- cash management (CASHMANAGEMENT)
  static QCoro::Task<Json> getModeOfPayments();                                    // P
  static QCoro::Task<Json> getSafeList(QObject *context);                          // TR
  static QCoro::Task<Json> getDrawerDetails(QObject *context, QString id);         // TR; empty id: the list
  static QCoro::Task<Json> getSafeDrawerTransactions(QObject *context, QString id); // TR
  static QCoro::Task<Json> fetchLastDrawerTransaction(QObject *context, QString id); // TN
  static QCoro::Task<Json> getDrawerCloseExpectedAmounts(QObject *context, QString id); // TR
  // The cash amount lines of the rows (see cash_amount_line.h); raises on an amount that is not a number.
  static Json formatDrawerAmountsForServer(const QList<CashCountRow> &rows);
  // POST safe-drawers/cash-in {"safeDrawerId","data","deviceName":"windows","deviceId"}; `drawer` is the id
  // text or a map carrying "safeDrawerId". SL.
  static QCoro::Task<Json> openDrawerEntry(QObject *context, QList<CashCountRow> rows, Json drawer);
  // POST safe-drawers/cash-out {"safeDrawerId","notes","data","deviceId"}. SL.
  static QCoro::Task<Json> closeDrawerEntry(QObject *context, QList<CashCountRow> rows, QString drawerId,
                                            QString notes);
  // POST safe-drawers/{id}/link-device {"deviceId"}. TN.
  static QCoro::Task<Json> linkDeviceToDrawer(QObject *context, QString drawerId);
  // POST safe-drawers/{add-or-remove | cash-transfer | cash-skim}
  // {"drawer_id","safe_id","amount" (text),"remove_mode","denominations"}; no transfer flag: null. N.
  static QCoro::Task<Json> cashSkimOrTransferOrAddRemove(QObject *context, bool addOrRemove, QString amount,
                                                         Json denominations, QString drawerId, bool removeMode,
                                                         QString safeId, std::optional<bool> transfer);
  // POST safe-drawers/{id}/cash-audit {"data","audit_mode":true}. N.
  static QCoro::Task<Json> cashAudit(QObject *context, QList<CashCountRow> rows, QString id);

  // --- stock reconciliation (STOCK_RECONSILIATION)
  // GET reconciliations/inventory?page=&limit=50&search=&item_group=&warehouse_id= with an empty multipart
  // form: the reply body only. TN.
  static QCoro::Task<Json> getStockReconciliationData(QObject *context, QString itemGroup, int page,
                                                      QString search);
  // POST reconciliations {"reconciliation","reconciliation_items"}. TR.
  static QCoro::Task<Json> createReconciliation(QObject *context, Json reconciliation, Json reconciliationItems);

  // Where a failure report would be sent; sends none and completes with true.
  static QCoro::Task<bool> storeLogs(QObject *context);

  // Same as NetworkRepository::setOfflineTaxEngine.
  static void setOfflineTaxEngine(NetworkRepository::OfflineTaxEngine engine);

private:
  RudIdoNetworkRepository() = default;
};
