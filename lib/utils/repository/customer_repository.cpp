/*
 * Builds the request maps for the customer calls, sends each one through NetworkRepository or
 * RudIdoNetworkRepository, and hands the raw reply to its reader in customer_replies or
 * sale_replies. The search and the picker share one query builder that differs only in the order
 * of its keys. Create and update share one body builder, and create appends four consent flags
 * after its fields. Each method awaits exactly one call and returns that reader's Reply, and
 * nothing is kept between calls.
 */
#include "utils/repository/customer_repository.h"
#include "utils/repository/sale_replies.h"
#include "core/json.h"

#include "utils/repository/network_repository.h"
#include "utils/repository/rudido_network_repository.h"

namespace {

// The query map of the search call, in the order its keys have always been given.
Json customerQueryMap(const CustomerSearchQuery &q, bool pick) {
  Json params = Json::object();
  params["query"] = json::toStd(q.text);
  // The picker sends limit, start and then search_type, while the table sends search_type, start
  // and then limit. Without a searchType the key is left out rather than sent empty.
  if (pick) {
    params["limit"] = q.limit;
    params["start"] = q.start;
    if (q.searchType) params["search_type"] = json::toStd(*q.searchType);
    return params;
  }
  if (q.searchType) params["search_type"] = json::toStd(*q.searchType);
  params["start"] = q.start;
  params["limit"] = q.limit;
  return params;
}

// The body of the create and update requests, keys in the order the back office has always received them.
Json customerBody(const CustomerForm &c) {
  // A group that is absent or the literal text "None" is sent as "None", so customer_group always
  // carries a value.
  const bool noGroup = !c.customerGroup || *c.customerGroup == QLatin1String("None");
  Json b = Json::object();
  b["territory"] = "All Territories";
  // First and last names are joined by one space: "Ann" with an empty last name gives "Ann ".
  b["customer_name"] = json::toStd(c.firstName + QLatin1Char(' ') + c.lastName);
  b["customer_group"] = noGroup ? std::string("None") : json::toStd(*c.customerGroup);
  b["first_name"] = json::toStd(c.firstName);
  b["last_name"] = json::toStd(c.lastName);
  b["mobile_no"] = json::toStd(c.mobile);
  b["email_id"] = json::toStd(c.email);
  // The mobile number goes out twice, as mobile_no and as customer_primary_contact.
  b["customer_primary_contact"] = json::toStd(c.mobile);
  b["notes"] = json::toStd(c.notes);
  b["date_of_birth"] = json::toStd(c.dateOfBirth);
  b["government_id"] = json::toStd(c.governmentId);
  b["government_id_number"] = json::toStd(c.governmentIdNumber);
  b["location"] = json::toStd(c.location);
  // No favourite store sends a JSON null, not an empty text.
  b["favourite_store"] = c.favouriteStore ? Json(json::toStd(*c.favouriteStore)) : Json();
  // removeImage and base64Image go out in every body, including an update.
  b["remove_img"] = c.removeImage;
  b["base64Image"] = json::toStd(c.base64Image);
  return b;
}

} // namespace

QCoro::Task<Reply<CustomerSearchPage>> CustomerRepository::search(QObject *context, CustomerSearchQuery query) {
  const Json reply = co_await NetworkRepository::getAllCustomerbySearch(context, customerQueryMap(query, false));
  co_return customer_replies::readSearchPage(reply);
}

QCoro::Task<Reply<CustomerPickPage>> CustomerRepository::searchForPick(QObject *context, CustomerSearchQuery query) {
  const Json reply = co_await NetworkRepository::getAllCustomerbySearch(context, customerQueryMap(query, true));
  co_return customer_replies::readPickPage(reply);
}

QCoro::Task<Reply<Data>> CustomerRepository::customer(QObject *context, QString customerId) {
  const Json reply = co_await NetworkRepository::getCUstomerDetailByID(context, customerId);
  co_return customer_replies::readCustomer(reply);
}

QCoro::Task<Reply<QList<CustomerGroupRecord>>> CustomerRepository::groups(QObject *context) {
  const Json reply = co_await NetworkRepository::getCustomerGroups(context);
  co_return customer_replies::readGroups(reply);
}

QCoro::Task<Reply<QList<DiscountPreset>>> CustomerRepository::discountPresets(QObject *context) {
  const Json reply = co_await NetworkRepository::getCustomerGroups(context);
  // Makes the same groups call as groups(); only the reader differs, so each method asks the back
  // office separately.
  co_return sale_replies::readDiscountPresets(reply);
}

QCoro::Task<Reply<CustomerSaved>> CustomerRepository::create(QObject *context, CustomerForm form,
                                                             CustomerConsents consents) {
  Json body = customerBody(form);
  // The consents follow the form's keys; update() sends none of them.
  body["optedEmailClicked"] = consents.optedEmailClicked;
  body["optedSMSClicked"] = consents.optedSmsClicked;
  body["allowed_email"] = consents.allowedEmail;
  body["allowed_sms"] = consents.allowedSms;
  const Json reply = co_await NetworkRepository::createNewCustomer(context, std::move(body));
  co_return customer_replies::readSaved(reply);
}

QCoro::Task<Reply<CustomerSaved>> CustomerRepository::update(QObject *context, CustomerForm form, QString customerId) {
  const Json reply = co_await NetworkRepository::updateCustomer(context, customerBody(form), customerId);
  co_return customer_replies::readSaved(reply);
}

QCoro::Task<Reply<LoyaltyBalance>> CustomerRepository::loyaltyBalance(QObject *context, QString customerId) {
  const Json reply = co_await RudIdoNetworkRepository::updateCustomerSpringBigPoints(context, customerId);
  co_return customer_replies::readLoyaltyBalance(reply);
}

QCoro::Task<Reply<RewardPage>> CustomerRepository::rewards(QObject *context, int page) {
  const Json reply = co_await RudIdoNetworkRepository::getRewards(context, page);
  co_return customer_replies::readRewardPage(reply);
}

QCoro::Task<Reply<QList<OrderHistoryModel>>> CustomerRepository::orders(QObject *context, QString customerId,
                                                                        int limit) {
  const Json invoices =
      co_await RudIdoNetworkRepository::getPosInvoiceList(context, QString(), limit, QString(), QString(), customerId);
  // This call hands back the list itself rather than a result map, which is why readOrders checks
  // for null and list shape only.
  co_return customer_replies::readOrders(invoices);
}
