/*
 * Carries the stock reconciliation's two calls. Each awaits a request from RudIdoNetworkRepository
 * and hands the JSON it gets back to stock_replies for reading. Before sending,
 * createReconciliation also has stock_replies build the header map and the counted lines.
 */
#include "utils/repository/stock_repository.h"
#include "core/json.h"
#include "core/log.h"

#include "app/model/common/record_fields.h"
#include "utils/repository/rudido_network_repository.h"
#include "utils/repository/sign_in_replies.h"

#include <QDebug>

QCoro::Task<Reply<InventoryPage>> StockRepository::inventoryPage(QString itemGroup, int page, QString search) {
  // The request is made with a null context, while createReconciliation passes on the context its
  // caller gives.
  const Json body = co_await RudIdoNetworkRepository::getStockReconciliationData(nullptr, itemGroup, page, search);
  co_return stock_replies::readInventoryPage(body);
}

QCoro::Task<Reply<Accepted>> StockRepository::createReconciliation(QObject *context, ReconciliationHeader header,
                                                                   QList<InventoryRow> counted) {
  // The lines get the header's isBackRoom, so a counted row without "stock" takes its stock_qty
  // from the room this reconciliation names.
  const Json reply = co_await RudIdoNetworkRepository::createReconciliation(
      context, stock_replies::reconciliationMap(header), stock_replies::reconciliationLines(counted, header.isBackRoom));
  co_return stock_replies::readReconciliationCreated(reply);
}
