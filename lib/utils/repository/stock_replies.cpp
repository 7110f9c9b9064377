#include "utils/repository/stock_replies.h"
#include "core/log.h"

#include "utils/repository/rudido_network_repository.h"
#include "utils/repository/sign_in_replies.h"

#include <QDebug>

namespace stock_replies {

Reply<InventoryPage> readInventoryPage(const Json &body) {
  if (body.is_null()) return BackOfficeFailure{};
  const Json &result = json::at(body, "result");
  const Json &pages = json::at(body, "totalPages");
  if (!result.is_array() || !pages.is_number_integer()) {
    qCWarning(lcBackOffice) << "Unreadable inventory page: no result or totalPages";
    BackOfficeFailure f;
    f.kind = BackOfficeFailure::Kind::Unreadable;
    f.bodyIsMap = body.is_object();
    f.message = json::str(body, "message");
    return f;
  }
  InventoryPage page;
  for (const Json &row : result)
    if (row.is_object()) page.rows.push_back(row);
  page.totalPages = int(pages.get<qint64>());
  return page;
}

Reply<Accepted> readReconciliationCreated(const Json &reply) {
  const Json &s = json::at(reply, "statusCode");
  const std::optional<int> status = s.is_number_integer() ? std::optional<int>(int(s.get<qint64>())) : std::nullopt;
  if (status == 200) return Accepted{};
  return sign_in_replies::failureOf(reply, status ? BackOfficeFailure::Kind::Refused : BackOfficeFailure::Kind::NoReply);
}

} // namespace stock_replies

QCoro::Task<Reply<InventoryPage>> StockRepository::inventoryPage(QString itemGroup, int page, QString search) {
  const Json body = co_await RudIdoNetworkRepository::getStockReconciliationData(nullptr, itemGroup, page, search);
  co_return stock_replies::readInventoryPage(body);
}

QCoro::Task<Reply<Accepted>> StockRepository::createReconciliation(QObject *context, Json reconciliation, Json lines) {
  const Json reply =
      co_await RudIdoNetworkRepository::createReconciliation(context, std::move(reconciliation), std::move(lines));
  co_return stock_replies::readReconciliationCreated(reply);
}
