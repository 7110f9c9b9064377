/*
 * Turns each customer and loyalty call's result map into its typed value or a BackOfficeFailure.
 * Most readers first pass the reply through customerNotOk, which accepts only status 200, then
 * look under the body for their list or map. readLoyaltyBalance and readSaved judge the status
 * with sign_in_replies::notDone instead, and readOrders takes the invoice list itself rather than
 * a result map. Entries that are not maps are dropped, while a missing list or customer map makes
 * the whole reply Unreadable. That failure is logged with a fixed description and never with a
 * value from the reply.
 */
#include "utils/repository/customer_replies.h"
#include "core/json.h"

#include "app/model/customer/customer_log.h"
#include "app/model/common/record_fields.h"
#include "app/model/customer/customer_records.h"
#include "app/model/record_read_error.h"
#include "utils/repository/sign_in_replies.h"

namespace {

using CustomerFailureKind = BackOfficeFailure::Kind;

const Json &customerBodyOf(const Json &reply) { return json::at(reply, "body"); }

// A reply with a status that is not 200 (or none) as its failure; std::nullopt when the status is 200.
std::optional<BackOfficeFailure> customerNotOk(const Json &reply) {
  const Json &status = json::at(reply, "statusCode");
  // Only the integer 200 passes: a 201, a status given as text, or no status at all becomes a
  // failure.
  if (status.is_number_integer() && status.get<qint64>() == 200) return std::nullopt;
  // An integer status other than 200 means the back office answered and refused it (e.g. 404 is
  // Refused); no integer status means no answer came, so the failure is NoReply.
  return sign_in_replies::failureOf(reply, status.is_number_integer() ? CustomerFailureKind::Refused
                                                                     : CustomerFailureKind::NoReply);
}

// Never names a value of the reply: a customer's details stay out of the log.
BackOfficeFailure customerUnreadable(const Json &reply, const char *what) {
  // Only `what` reaches the log, either a fixed text or a RecordReadError's message; the failure's
  // own details come from failureOf.
  qCWarning(lcCustomer).noquote() << "Unreadable reply:" << what;
  return sign_in_replies::failureOf(reply, CustomerFailureKind::Unreadable);
}

} // namespace

namespace customer_replies {

Reply<CustomerSearchPage> readSearchPage(const Json &reply) {
  if (auto failure = customerNotOk(reply)) return *failure;
  const Json &body = customerBodyOf(reply);
  const Json &rows = json::at(body, "result");
  if (!rows.is_array()) return customerUnreadable(reply, "the customer search has no list of customers");
  CustomerSearchPage page;
  // A row that cannot be read goes to skippedSearchRow and is left out, so the page may hold fewer
  // rows than the list has.
  record::forEachReadableRow(
      rows, [&page](const Json &row) { page.rows.append(customer_records::readSearchRow(row)); },
      customer_records::skippedSearchRow);
  const Json &total = json::at(body, "total_records");
  // The total is narrowed to int here, while the picker's reader keeps it as qint64; a total that
  // is not an integer leaves totalRecords empty without failing the page.
  if (total.is_number_integer()) page.totalRecords = int(total.get<qint64>());
  // Group entries that are not texts are dropped, not refused.
  for (const Json &g : json::at(body, "customerGroups"))
    if (g.is_string()) page.customerGroups << json::toQ(g.get_ref<const std::string &>());
  return page;
}

Reply<CustomerPickPage> readPickPage(const Json &reply) {
  if (auto failure = customerNotOk(reply)) return *failure;
  const Json &body = customerBodyOf(reply);
  const Json &rows = json::at(body, "result");
  if (!rows.is_array()) return customerUnreadable(reply, "the customer search has no list of customers");
  const Json &total = json::at(body, "total_records");
  // Unlike the table's page, the picker refuses a total of the wrong type (e.g. "12" as text) by
  // making the whole page Unreadable; only null is taken as having no total.
  if (!total.is_null() && !total.is_number_integer())
    return customerUnreadable(reply, "total_records: an integer is required");
  CustomerPickPage page;
  if (total.is_number_integer()) page.totalRecords = total.get<qint64>();
  record::forEachReadableRow(
      rows, [&page](const Json &row) { page.customers.append(GetCustomerData::fromJson(row)); },
      customer_records::skippedPageRow);
  return page;
}

Reply<Data> readCustomer(const Json &reply) {
  if (auto failure = customerNotOk(reply)) return *failure;
  const Json &customer = json::at(json::at(customerBodyOf(reply), "result"), "customer");
  if (!customer.is_object()) return customerUnreadable(reply, "the reply holds no customer");
  // A field readCustomerDetail cannot read raises RecordReadError, which becomes Unreadable here;
  // any other exception passes on to the caller.
  try {
    return customer_records::readCustomerDetail(customer);
  } catch (const RecordReadError &e) {
    return customerUnreadable(reply, e.what()); // names the key, never its value
  }
}

Reply<QList<CustomerGroupRecord>> readGroups(const Json &reply) {
  if (auto failure = customerNotOk(reply)) return *failure;
  const Json &list = json::at(customerBodyOf(reply), "result_discount");
  if (!list.is_array()) return customerUnreadable(reply, "the customer groups reply has no list");
  QList<CustomerGroupRecord> groups;
  // Groups that are not maps are skipped, so an empty or all-invalid list still succeeds with no
  // groups.
  for (const Json &g : list)
    if (g.is_object()) groups.append(customer_records::readGroup(g));
  return groups;
}

Reply<LoyaltyBalance> readLoyaltyBalance(const Json &reply) {
  // This reply is judged like a write, through sign_in_replies::notDone rather than customerNotOk.
  if (auto failure = sign_in_replies::notDone(reply)) return *failure;
  const Json &result = json::at(customerBodyOf(reply), "result");
  if (!result.is_object()) return customerUnreadable(reply, "the loyalty balance reply has no result");
  LoyaltyBalance balance;
  const Json &points = json::at(result, "springBigPointsBalance");
  // A null balance leaves points unset; any other value is kept as the text json::text gives for
  // it.
  if (!points.is_null()) balance.points = json::text(points);
  return balance;
}

Reply<CustomerSaved> readSaved(const Json &reply) {
  if (auto failure = sign_in_replies::notDone(reply)) return *failure;
  CustomerSaved saved;
  const Json &id = json::at(json::at(customerBodyOf(reply), "result"), "id");
  // The id is optional: a successful save without a text or numeric id still succeeds, leaving
  // saved.id at its default.
  if (id.is_string() || id.is_number()) saved.id = json::text(id);
  return saved;
}

Reply<QList<OrderHistoryModel>> readOrders(const Json &invoices) {
  // The argument is the invoice list itself, so there is no status to check: null is taken as the
  // call giving nothing.
  if (invoices.is_null()) return sign_in_replies::failureOf(invoices, CustomerFailureKind::NoReply);
  if (!invoices.is_array()) return customerUnreadable(invoices, "the invoice list is not a list");
  QList<OrderHistoryModel> rows;
  for (const Json &inv : invoices)
    if (inv.is_object()) rows.append(customer_records::readOrderRow(inv));
  return rows;
}

Reply<RewardPage> readRewardPage(const Json &reply) {
  if (auto failure = customerNotOk(reply)) return *failure;
  const Json &body = customerBodyOf(reply);
  const Json &list = json::at(body, "result");
  if (!list.is_array()) return customerUnreadable(reply, "the reward page has no list of rewards");
  RewardPage page;
  for (const Json &r : list)
    if (r.is_object()) page.rewards.append(customer_records::readReward(r));
  // Both counts are read with 0 as their fallback, so a page without them still reads.
  page.totalPages = int(json::integer(body, "total_pages", 0));
  page.rewardsAvailable = int(json::integer(body, "total_results_with_discount_type", 0));
  return page;
}

} // namespace customer_replies
