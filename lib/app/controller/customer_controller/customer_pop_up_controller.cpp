/*
 * Searches customers for the pick dialog: each call takes a new generation and requests the first
 * page of the search text, and only the newest successful reply fills the model and list and
 * clears isLoading.
 */
#include "app/controller/customer_controller/customer_pop_up_controller.h"

#include "app/model/customer/customer_log.h"
#include "utils/repository/customer_repository.h"

#include <QPointer>

CustomerPopUpController::CustomerPopUpController(QObject *parent) : QObject(parent) {}

QCoro::Task<void> CustomerPopUpController::getCustomers(QObject *context, int) {
  const quint64 generation = ++m_generation;
  QPointer<CustomerPopUpController> self(this);
  isLoading = true;
  CustomerSearchQuery query;
  query.text = searchController.value();
  query.limit = kPageSize;
  query.start = 0;
  std::optional<Reply<CustomerPickPage>> reply;
  try {
    reply = co_await CustomerRepository::searchForPick(context, std::move(query));
  } catch (const std::exception &) {
    // The repository has shown the error; the search ends here. Its text may carry the address with the
    // search text, so it is not logged.
    qCWarning(lcCustomer) << "pick dialog search failed";
    co_return;
  }
  // The controller may be gone after the await (QPointer), or a newer search may have started;
  // either way this reply writes nothing.
  if (!self || generation != m_generation) co_return;
  if (!*reply) {
    qCInfo(lcCustomer) << "pick dialog search answered" << reply->failure().status.value_or(0);
    co_return;
  }
  const CustomerPickPage &page = reply->value();
  GetAllCustomerModel model;
  // The page's total and customers fill the model's message, and the same customers also go to the
  // list.
  model.message = Message{page.totalRecords, page.customers};
  qCInfo(lcCustomer) << "pick dialog search answered 200 with" << page.customers.size() << "customers";
  customerModel.set(std::move(model));
  customers.set(page.customers);
  isLoading = false;
}
