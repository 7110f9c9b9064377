#pragma once
// The customer and loyalty calls as their callers use them: each sends the request of NetworkRepository /
// RudIdoNetworkRepository unchanged and hands back the typed value its reader (customer_replies.h) found in
// the reply, or the typed failure. The failure rules of the underlying calls stay as they are (an error the
// transport raises reaches the caller after the call's own toast).
#include "app/model/back_office_reply.h"
#include "app/model/customer/customer_values.h"
#include "utils/repository/customer_replies.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>

class CustomerRepository {
public:
  // GET customers?start=&limit=&search=&limited_fields=true&search_type=, read as the customers table's page.
  static QCoro::Task<Reply<CustomerSearchPage>> search(QObject *context, CustomerSearchQuery query);
  // The same search, read as the customer picker's page.
  static QCoro::Task<Reply<CustomerPickPage>> searchForPick(QObject *context, CustomerSearchQuery query);
  // GET customers/{id}. Without a context an error of the transport reaches the caller.
  static QCoro::Task<Reply<Data>> customer(QObject *context, QString customerId);
  // GET customer-groups/groups-for-mobile.
  static QCoro::Task<Reply<QList<CustomerGroupRecord>>> groups(QObject *context);
  // The same groups read as the discount dialog's presets (name and percentage).
  static QCoro::Task<Reply<QList<DiscountPreset>>> discountPresets(QObject *context);
  // POST customers: the form's body, then the consents.
  static QCoro::Task<Reply<CustomerSaved>> create(QObject *context, CustomerForm form, CustomerConsents consents);
  // POST customers/{id}/update: the form's body.
  static QCoro::Task<Reply<CustomerSaved>> update(QObject *context, CustomerForm form, QString customerId);
  // POST customers/{id}/update-spring-big-points.
  static QCoro::Task<Reply<LoyaltyBalance>> loyaltyBalance(QObject *context, QString customerId);
  // GET invoices?...&customer_id={id}: the customer's last `limit` invoices as the order table shows them.
  static QCoro::Task<Reply<QList<OrderHistoryModel>>> orders(QObject *context, QString customerId, int limit);
  // GET springbig-rewards?page={page}.
  static QCoro::Task<Reply<RewardPage>> rewards(QObject *context, int page);
};
