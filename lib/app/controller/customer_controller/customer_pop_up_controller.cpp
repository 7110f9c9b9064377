#include "app/controller/customer_controller/customer_pop_up_controller.h"

#include "app/model/record_read_error.h"
#include "app/model/customer/customer_log.h"
#include "core/json.h"
#include "utils/repository/network_repository.h"

#include <QPointer>

CustomerPopUpController::CustomerPopUpController(QObject *parent) : QObject(parent) {}

QCoro::Task<void> CustomerPopUpController::getCustomers(QObject *context, int) {
  const quint64 generation = ++m_generation;
  QPointer<CustomerPopUpController> self(this);
  isLoading = true;
  Json params = Json::object();
  params["query"] = json::toStd(searchController.value());
  params["limit"] = kPageSize;
  params["start"] = 0;
  Json result;
  try {
    result = co_await NetworkRepository::getAllCustomerbySearch(context, std::move(params));
  } catch (const std::exception &) {
    // The repository has shown the error; the search ends here. Its text may carry the address with the
    // search text, so it is not logged.
    qCWarning(lcCustomer) << "pick dialog search failed";
    co_return;
  }
  if (!self || generation != m_generation) co_return;
  const Json &status = json::at(result, "statusCode");
  if (!status.is_number_integer() || status.get<int>() != 200) {
    qCInfo(lcCustomer) << "pick dialog search answered" << json::text(status);
    co_return;
  }
  Json body = json::at(result, "body");
  if (!body.is_object()) body = Json::object();
  body["message"] = Json{{"customers", json::at(body, "result")}, {"total_records", json::at(body, "total_records")}};
  GetAllCustomerModel model;
  try {
    model = GetAllCustomerModel::fromJson(body);
  } catch (const RecordReadError &e) {
    qCWarning(lcCustomer) << "pick dialog search reply unreadable:" << e.what();
    co_return;
  }
  const QList<GetCustomerData> rows = model.message ? model.message->customers : QList<GetCustomerData>();
  qCInfo(lcCustomer) << "pick dialog search answered 200 with" << rows.size() << "customers";
  customerModel.set(std::move(model));
  customers.set(rows);
  isLoading = false;
}
