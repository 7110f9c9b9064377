#pragma once
// The readers of the customer and loyalty replies: each takes the transport's result map of one call
// ({"statusCode", "body", "error_description"}, or null when the call gave nothing) and returns the call's
// typed value or a typed failure (status 200 is the success of a read, 200 or 201 of a write). Nothing else looks
// into these maps.
#include "app/model/back_office_reply.h"
#include "app/model/customer/customer_values.h"
#include "app/model/customer/filter_customer_model.h"
#include "app/model/customer/get_customer_data.h"
#include "core/json_fwd.h"

#include <QList>
#include <QStringList>
#include <optional>

// One page of the customer search as the customers table reads it.
struct CustomerSearchPage {
  QList<FilterCustomerData> rows;    // the rows that could be read (a row that cannot is skipped and logged)
  std::optional<int> totalRecords;   // "total_records" when it is an integer
  QStringList customerGroups;        // "customerGroups": the texts of the list
};

// One page of the customer search as the sale's customer picker reads it.
struct CustomerPickPage {
  QList<GetCustomerData> customers;   // the customers that could be read
  std::optional<qint64> totalRecords; // "total_records" (absent or null: none)
};

namespace customer_replies {

// customers (search): "result" the list of rows, "total_records", "customerGroups".
Reply<CustomerSearchPage> readSearchPage(const Json &reply);
// customers (search) for the picker: "result" the list of customers, "total_records" an integer or null.
Reply<CustomerPickPage> readPickPage(const Json &reply);
// customers/{id}: the customer under "result" "customer".
Reply<Data> readCustomer(const Json &reply);
// customer-groups/groups-for-mobile: the list of groups under "result_discount".
Reply<QList<CustomerGroupRecord>> readGroups(const Json &reply);
// customers/{id}/update-spring-big-points: "result" a map with "springBigPointsBalance" (null: no balance).
Reply<LoyaltyBalance> readLoyaltyBalance(const Json &reply);
// customers and customers/{id}/update: 200 or 201 means saved, whatever the body; the id under "result" is kept
// when there is one.
Reply<CustomerSaved> readSaved(const Json &reply);
// invoices of one customer: the list the call hands back (its body's "result"), null when there was none.
Reply<QList<OrderHistoryModel>> readOrders(const Json &invoices);
// springbig-rewards: "result" the list of rewards (entries that are not maps are skipped), "total_pages",
// "total_results_with_discount_type".
Reply<RewardPage> readRewardPage(const Json &reply);

} // namespace customer_replies
