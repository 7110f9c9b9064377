#pragma once
// The state of one customer pick dialog: the search text, the last page read and the customers listed.
// Each search supersedes the ones before it: a reply to an older search writes nothing.
#include "app/model/customer/get_customer_data.h"
#include "core/observable.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

class CustomerPopUpController : public QObject {
  Q_OBJECT
public:
  static constexpr int kPageSize = 10;

  explicit CustomerPopUpController(QObject *parent = nullptr);

  RxString searchController;
  Rx<GetAllCustomerModel> customerModel;
  Rx<QList<GetCustomerData>> customers;
  RxBool isLoading{false};

  // One search for the first page of the search text. A failed or unreadable reply keeps isLoading set and
  // the list as it was. `start` is not used: the dialog always shows the first page.
  QCoro::Task<void> getCustomers(QObject *context = nullptr, int start = 0);

  // Bumped by every search; a reply whose generation is older writes nothing.
  quint64 generation() const { return m_generation; }

private:
  quint64 m_generation = 0;
};
