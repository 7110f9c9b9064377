#pragma once
// The order history beside the customer shown: that customer's last invoices, requested when the customer
// changes. Only the newest request writes: the answer of a customer left meanwhile is dropped. Made by the
// customer page for its life, not registered.
#include "app/model/customer/customer_values.h"
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

class CustomerOrdersState : public QObject {
  Q_OBJECT
public:
  explicit CustomerOrdersState(int limit, QObject *parent = nullptr);

  Rx<QList<OrderHistoryModel>> rows;
  // True from the start until the newest request has ended, however it ended.
  RxBool loading{true};

  // Requests the invoices of `customerId` when it changes; an empty id clears the rows and requests nothing.
  void setCustomerId(const QString &customerId);
  QString customerId() const { return m_customerId; }

private:
  QCoro::Task<void> request(quint64 generation, QString customerId);

  const int m_limit;
  QString m_customerId;
  quint64 m_generation = 0;
};
