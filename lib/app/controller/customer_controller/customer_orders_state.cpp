#include "app/controller/customer_controller/customer_orders_state.h"

#include "app/model/customer/customer_log.h"
#include "core/task.h"
#include "utils/repository/customer_repository.h"

#include <QPointer>

CustomerOrdersState::CustomerOrdersState(int limit, QObject *parent) : QObject(parent), m_limit(limit) {}

void CustomerOrdersState::setCustomerId(const QString &customerId) {
  if (customerId == m_customerId) return;
  m_customerId = customerId;
  const quint64 generation = ++m_generation;
  if (m_customerId.isEmpty()) {
    // No record held: nothing is requested and nothing older may arrive.
    rows.update([](QList<OrderHistoryModel> &list) { list.clear(); });
    return;
  }
  // A request starts (or restarts) the spinner: refreshed even when it was already on, since its customer changed.
  if (loading.value()) loading.refresh();
  else loading = true;
  startTask(request(generation, m_customerId), "customer orders");
}

QCoro::Task<void> CustomerOrdersState::request(quint64 generation, QString customerId) {
  QPointer<CustomerOrdersState> self(this);
  std::optional<Reply<QList<OrderHistoryModel>>> orders;
  try {
    orders = co_await CustomerRepository::orders(this, customerId, m_limit);
  } catch (const std::exception &e) {
    qCWarning(lcCustomer) << "orders of customer" << customerId << "failed:" << e.what();
  }
  // The spinner ends however the request ended; an older request writes nothing.
  if (!self || generation != m_generation) co_return;
  rows = orders && *orders ? orders->value() : QList<OrderHistoryModel>();
  loading = false;
}
