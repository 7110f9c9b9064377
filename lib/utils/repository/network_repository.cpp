/*
 * The back office's raw calls. Each call builds its URL from an endpoint root plus path segments,
 * picks a header set and a deadline, and sends through NetworkHttp inside repo::guard. The guard's
 * FailRule decides whether a failure is toasted, raised, logged or turned into a null result. Two
 * settings calls store their reply's result map in product storage on a worker. The cart calls
 * send nothing and go through getCartFromMemory and saveCartToMemory. The offline tax engine and
 * the empty-cart factory are function-local statics: their setters replace them, and each call
 * reads them.
 */
#include "utils/repository/network_repository.h"
#include "core/log.h"
#include "core/json.h"

#include "utils/repository/offline_mode.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "utils/app_constants.h"
#include "utils/local_storage/product_storage.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/repository_frame.h"

#include <QtDebug>

using repo::FailRule;
using repo::getOptions;
using repo::options;

namespace {

// Holds the engine given to setOfflineTaxEngine; it stays empty until one is set, and
// calculateTax's offline branch then raises.
NetworkRepository::OfflineTaxEngine &offlineTaxEngine() {
  static NetworkRepository::OfflineTaxEngine engine;
  return engine;
}

// Holds the factory given to setEmptyCartDocument; while it is empty, deleteCart writes its own
// built-in empty cart.
std::function<Json()> &emptyCartFactory() {
  static std::function<Json()> factory;
  return factory;
}

// A member of a caller's map as URL text: absent or null gives a null QString (written as null).
QString memberText(const Json &map, const char *key) {
  const Json &v = json::at(map, key);
  if (v.is_null()) return QString();
  const QString t = json::text(v);
  // A present value whose text comes back null is sent as an empty string, so only an absent or
  // null member is written as null.
  return t.isNull() ? QStringLiteral("") : t;
}


} // namespace

// Built on first call; the constructor is private, so this is the only instance there is.
NetworkRepository &NetworkRepository::instance() {
  static NetworkRepository repository;
  return repository;
}

// ---------------------------------------------------------------- sign-in, devices, warehouses

QCoro::Task<Json> NetworkRepository::userLogin(QObject *context, QString userName, QString password,
                                               QString passcode) {
  // ToastRaise: a failed sign-in is shown to the user and then raised, so the caller's code after
  // the await does not run.
  co_return co_await repo::guard("userLogin", FailRule::ToastRaise, [&]() -> QCoro::Task<Json> {
    const QString url = ApiAppConstants::login();
    Json body = Json::object();
    body["username"] = userName.toStdString();
    // An empty password falls back to the passcode: password "" with passcode "1234" sends "1234";
    // both empty send an empty string.
    body["password"] = (password.isEmpty() ? passcode : password).toStdString();
    qCInfo(lcBackOffice).noquote() << "userLogin" << url;
    // Sent as already encoded JSON text; the body carries the password, so it stays out of the log.
    // Past its deadline a cashier whose offline record is stored signs in offline.
    RequestOptions o = options(repo::signInSet(), true);
    o.deadline = call_deadlines::signIn;
    co_return co_await NetworkHttp::postHttpMethod(context, Json(body.dump()), url, o);
  });
}

QCoro::Task<Json> NetworkRepository::registerDeviceAPI(QObject *context, Json deviceMap) {
  // Null rule: a failed registration gives null with no toast, so the caller must check the result
  // itself.
  co_return co_await repo::guard("registerDeviceAPI", FailRule::Null, [&]() -> QCoro::Task<Json> {
    const QString url =
        repo::buildUrl(ApiAppConstants::apiEndPointSetting(), {QStringLiteral("devices"), QStringLiteral("add"), QStringLiteral("manual")});
    qCInfo(lcBackOffice).noquote() << "registerDeviceAPI" << url << json::logged(deviceMap) << "tenant:"
                      << repo::storedTenant();
    GetOptions o = getOptions(context, repo::registrationSet());
    // The device map travels as the request's data rather than in the URL's query.
    o.data = deviceMap;
    co_return co_await NetworkHttp::getHttpMethod(url, std::move(o));
  });
}

QCoro::Task<Json> NetworkRepository::getStoreByStart(QObject *context) {
  // ToastNull with its own message and title: the user sees that the store list failed, and the
  // caller gets null.
  co_return co_await repo::guard(
      "getStoreByStart", FailRule::ToastNull,
      [&]() -> QCoro::Task<Json> {
        const QString url = repo::buildUrl(ApiAppConstants::apiEndPointSetting(), {QStringLiteral("devices"), QStringLiteral("warehouses")});
        co_return co_await NetworkHttp::getHttpMethod(url, getOptions(context, repo::signInSet()));
      },
      QStringLiteral("Something went wrong while fetching stores."), QStringLiteral("Error"));
}

QCoro::Task<Json> NetworkRepository::getStore() {
  // Propagate: the error reaches the caller as raised, with no toast and no overlay.
  co_return co_await repo::guard("getStore", FailRule::Propagate, [&]() -> QCoro::Task<Json> {
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointWarehouse(), {QStringLiteral("warehouses")});
    // The store list a user waits on to choose the terminal's store: a silent back office is named in time.
    co_return co_await NetworkHttp::getHttpMethod(url, getOptions(nullptr, repo::commonSet(), call_deadlines::lookup));
  });
}

// ---------------------------------------------------------------- catalogue, taxes, settings

QCoro::Task<Json> NetworkRepository::getItemsByCode(QObject *context, QString itemCode, QString upc, QString group) {
  co_return co_await repo::guard("getItemsByCode", FailRule::ToastNull, [&]() -> QCoro::Task<Json> {
    // The look-up shows the stock of the terminal's store: without one nothing is sent.
    repo::requiredWarehouseId(QStringLiteral("the item cannot be looked up"));
    const QString url = ApiAppConstants::getItemsDetail(itemCode, upc);
    // An empty header set: the lookup carries the default headers only.
    GetOptions o = getOptions(context, {});
    o.header.group = group;
    // Its own "not found" is told apart from another peer's error page by its body.
    o.header.bodyOnFailure = true;
    co_return co_await NetworkHttp::getHttpMethod(url, std::move(o));
  });
}

QCoro::Task<Json> NetworkRepository::taxTable(QObject *context) {
  co_return co_await repo::guard("taxTable", FailRule::Null, [&]() -> QCoro::Task<Json> {
    // The whole table is asked for in one page of up to 10000 rows and flagged as a large reply;
    // taxAssignmentTable differs only in its path segment.
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointSetting(), {QStringLiteral("taxes")},
                                       repo::Query().add(QStringLiteral("limit"), QStringLiteral("10000")));
    GetOptions o = getOptions(context, repo::commonSet());
    o.header.size = ReplySize::Large;
    co_return co_await NetworkHttp::getHttpMethod(url, std::move(o));
  });
}

QCoro::Task<Json> NetworkRepository::taxAssignmentTable(QObject *context) {
  co_return co_await repo::guard("taxAssignmentTable", FailRule::Null, [&]() -> QCoro::Task<Json> {
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointSetting(), {QStringLiteral("tax-assignments")},
                                       repo::Query().add(QStringLiteral("limit"), QStringLiteral("10000")));
    GetOptions o = getOptions(context, repo::commonSet());
    o.header.size = ReplySize::Large;
    co_return co_await NetworkHttp::getHttpMethod(url, std::move(o));
  });
}

QCoro::Task<void> NetworkRepository::saveInvoiceConfiguration() {
  co_await repo::guard("saveInvoiceConfiguration", FailRule::Logged, [&]() -> QCoro::Task<Json> {
    // The store is opened before the request, but nothing is written to it unless the reply's body
    // holds a result map.
    ProductStorageImp store = ProductStorageImp::init();
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointSetting(), {QStringLiteral("invoice-configuration")});
    const Json result = co_await NetworkHttp::getHttpMethod(url, getOptions(nullptr, repo::commonSet()));
    const Json &body = json::at(result, "body");
    // Only a map replaces the stored configuration: a "result" of another kind would put a value no reader can
    // use over a good configuration.
    if (!body.is_object() || !body.contains("result") || !body["result"].is_object()) {
      // The transport's error is warned about only when the status is missing, not an integer, or
      // not 200; a 200 with an unusable body is only logged as invalid.
      if (!json::at(result, "statusCode").is_number_integer() || json::integer(result, "statusCode") != 200)
        qCWarning(lcBackOffice).noquote() << " API Error: " + json::str(result, "error_description");
      qCInfo(lcBackOffice).noquote() << " API response invalid, not updating local storage.";
      co_return Json();
    }
    // The save runs on a worker and is awaited before the configuration is read back, so the log
    // line shows what was actually stored.
    QCoro::Task<void> saving = store.saveInvoiceConfigurationOnWorker(body["result"]);
    co_await std::move(saving);
    qCInfo(lcBackOffice).noquote() << "Invoice configuration stored:" << json::logged(store.getInvoiceConfiguration());
    co_return Json();
  });
}

QCoro::Task<void> NetworkRepository::fetchAndUpdateEmbeddedBarcodeData() {
  // The guard's result is dropped: callers only await completion, and FailRule::Logged keeps
  // failures away from them.
  co_await repo::guard("fetchAndUpdateEmbeddedBarcodeData", FailRule::Logged, [&]() -> QCoro::Task<Json> {
    ProductStorageImp store = ProductStorageImp::init();
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointSetting(), {QStringLiteral("embedded-barcode")});
    const Json result = co_await NetworkHttp::getHttpMethod(url, getOptions(nullptr, repo::commonSet()));
    const Json &body = json::at(result, "body");
    // The reply's own "status" decides, not the HTTP status; only a map replaces the stored rule.
    if (body.is_object() && json::integer(body, "status", -1) == 200 && body.contains("result") &&
        body["result"].is_object()) {
      QCoro::Task<void> saving = store.saveEmbeddedBarcodeOnWorker(body["result"]);
      co_await std::move(saving);
      qCInfo(lcBackOffice).noquote() << "Embedded barcode rule stored:" << json::logged(store.getEmbeddedBarcode());
    } else {
      // The transport's error is logged only when the body is not a map; a map with another status
      // or no result map is just logged as invalid.
      if (!body.is_object()) qCWarning(lcBackOffice).noquote() << "API Error: " + json::str(result, "error_description");
      qCInfo(lcBackOffice).noquote() << " API response invalid, not updating local storage.";
    }
    co_return Json();
  });
}

// ---------------------------------------------------------------- customers and promotions

QCoro::Task<Json> NetworkRepository::getAllCustomerbySearch(QObject *context, Json queryMap) {
  co_return co_await repo::guard("getAllCustomerbySearch", FailRule::ToastRaise, [&]() -> QCoro::Task<Json> {
    const QString root = ApiAppConstants::apiEndPointCustomer();
    // The query is built twice from one map, once with the real search text for the request and
    // once with a placeholder for the logged URL. The two addresses therefore differ only in
    // search.
    auto query = [&](const QString &search) {
      // Absent members become null strings: a map without "limit" sends limit as null, as
      // memberText describes.
      return repo::Query()
          .add(QStringLiteral("start"), memberText(queryMap, "start"))
          .add(QStringLiteral("limit"), memberText(queryMap, "limit"))
          .add(QStringLiteral("search"), search)
          .add(QStringLiteral("limited_fields"), QStringLiteral("true"))
          .add(QStringLiteral("search_type"), memberText(queryMap, "search_type"));
    };
    const QString url = repo::buildUrl(root, {QStringLiteral("customers")}, query(memberText(queryMap, "query")));
    GetOptions o = getOptions(context, repo::commonSet(), call_deadlines::lookup);
    // The search text is a customer's name, phone or e-mail: the log gets the address without it.
    o.header.logUrl = repo::buildUrl(root, {QStringLiteral("customers")}, query(QStringLiteral("<redacted>")));
    co_return co_await NetworkHttp::getHttpMethod(url, std::move(o));
  });
}

QCoro::Task<Json> NetworkRepository::getCUstomerDetailByID(QObject *context, QString customerId) {
  // Shown in the given view; without one the caller gets the error.
  const FailRule rule = context ? FailRule::ToastNull : FailRule::Propagate;
  co_return co_await repo::guard("getCUstomerDetailByID", rule, [&]() -> QCoro::Task<Json> {
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointCustomer(), {QStringLiteral("customers"), customerId});
    co_return co_await NetworkHttp::getHttpMethod(url, getOptions(context, repo::commonSet(), call_deadlines::lookup));
  });
}

QCoro::Task<Json> NetworkRepository::createNewCustomer(QObject *context, Json customerMap) {
  co_return co_await repo::guard("createNewCustomer", FailRule::ToastRaise, [&]() -> QCoro::Task<Json> {
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointCustomer(), {QStringLiteral("customers")});
    // Sent with no extra header set and the record deadline, with the caller's map posted
    // unchanged; updateCustomer below does the same against customers/{id}/update.
    co_return co_await NetworkHttp::postHttpMethod(context, customerMap, url, options({}, call_deadlines::record, true));
  });
}

QCoro::Task<Json> NetworkRepository::updateCustomer(QObject *context, Json customerMap, QString customerId) {
  co_return co_await repo::guard("updateCustomer", FailRule::ToastRaise, [&]() -> QCoro::Task<Json> {
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointCustomer(),
                                       {QStringLiteral("customers"), customerId, QStringLiteral("update")});
    co_return co_await NetworkHttp::postHttpMethod(context, customerMap, url, options({}, call_deadlines::record, true));
  });
}

QCoro::Task<Json> NetworkRepository::getCustomerGroups(QObject *context) {
  co_return co_await repo::guard("getCustomerGroups", FailRule::ToastRaise, [&]() -> QCoro::Task<Json> {
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointCustomer(),
                                       {QStringLiteral("customer-groups"), QStringLiteral("groups-for-mobile")});
    co_return co_await NetworkHttp::getHttpMethod(url, getOptions(context, repo::commonSet(), call_deadlines::lookup));
  });
}

QCoro::Task<Json> NetworkRepository::getPromotions(Json promotionRequest, std::chrono::milliseconds deadline) {
  co_return co_await repo::guard("getPromotions", FailRule::Null, [&]() -> QCoro::Task<Json> {
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointPromotions(), {QStringLiteral("promotions"), QStringLiteral("apply")});
    const Json body = promotionRequest; // a copy: later changes to the caller's map do not reach the request
    qCInfo(lcBackOffice).noquote() << "getPromotions request:" << json::logged(body);
    RequestOptions o = options(repo::commonSet());
    o.deadline = deadline;
    // A null context: no busy overlay while the promotions are priced.
    Json result = co_await NetworkHttp::postHttpMethod(nullptr, body, url, o);
    // A reply that carries no statusCode is logged as "null".
    qCInfo(lcBackOffice).noquote() << "getPromotions reply status:" << json::str(result, "statusCode", QStringLiteral("null"));
    co_return result;
  });
}

// ---------------------------------------------------------------- invoices and sales orders

QCoro::Task<Json> NetworkRepository::calculateTax(QObject *context, Json taxRequest, bool offline,
                                                 std::chrono::milliseconds deadline) {
  co_return co_await repo::guard("calculateTax", FailRule::Null, [&]() -> QCoro::Task<Json> {
    // Offline: nothing is sent, and the engine's answer is wrapped in the transport's result
    // shape, so callers read statusCode and body the same way in both branches.
    if (offline) {
      // An unset engine raises inside the guard, and FailRule::Null hands the caller a null result
      // instead.
      if (!offlineTaxEngine()) throw RepositoryError(QStringLiteral("Offline tax calculation is not available"));
      Json answer = co_await offlineTaxEngine()(taxRequest);
      Json result = Json::object();
      result["message"] = "Taxes calculated offline";
      result["statusCode"] = 200;
      result["body"] = std::move(answer);
      co_return result;
    }
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointInvoice(),
                                       {QStringLiteral("invoices"), QStringLiteral("taxes"), QStringLiteral("calculate")});
    RequestOptions o = options(repo::commonSet());
    // The pricing deadline by default; a reply not whole within it comes back as a failure without
    // a status.
    o.deadline = deadline;
    co_return co_await NetworkHttp::postHttpMethod(context, taxRequest, url, o);
  });
}

void NetworkRepository::setOfflineTaxEngine(OfflineTaxEngine engine) { offlineTaxEngine() = std::move(engine); }

QCoro::Task<Json> NetworkRepository::createInvoice(QObject *context, Json invoiceMap,
                                                 std::optional<std::chrono::milliseconds> deadline) {
  // ToastNull: a failed post is shown in the given view, and the caller, the invoice upload among
  // them, receives null to read.
  co_return co_await repo::guard("createInvoice", FailRule::ToastNull, [&]() -> QCoro::Task<Json> {
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointInvoice(), {QStringLiteral("invoices")});
    // The invoice carries the customer's details: only its name goes to the log.
    qCInfo(lcBackOffice).noquote() << "CREATE INVOICE API ==> " + json::str(invoiceMap, "name", QStringLiteral("(new)"));
    // Common headers are used; nullopt for the deadline below leaves the transport's own timing in
    // place.
    RequestOptions o = options(repo::commonSet(), true);
    o.deadline = deadline;
    co_return co_await NetworkHttp::postHttpMethod(context, invoiceMap, url, o);
  });
}

QCoro::Task<Json> NetworkRepository::getSalesInvoiceDetails(QObject *context, QString invoiceId) {
  co_return co_await repo::guard(
      "getSalesInvoiceDetails", FailRule::ToastNull,
      [&]() -> QCoro::Task<Json> {
        const QString url = repo::buildUrl(ApiAppConstants::apiEndPointInvoice(),
                                           {QStringLiteral("invoices"), invoiceId, QStringLiteral("mobile")});
        co_return co_await NetworkHttp::getHttpMethod(url, getOptions(context, repo::commonSet(), call_deadlines::lookup));
      },
      QString(), QStringLiteral("Error in loading invoice list"));
}

QCoro::Task<Json> NetworkRepository::updateSalesOrder(Json orderMap, QString orderId) {
  co_return co_await repo::guard("updateSalesOrder", FailRule::Propagate, [&]() -> QCoro::Task<Json> {
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointInvoice(), {QStringLiteral("sales-orders"), orderId});
    // The PUT takes its options before the URL, the reverse of postHttpMethod's order. No context
    // means no overlay, and the record deadline applies; Propagate hands errors to the caller.
    co_return co_await NetworkHttp::putHttpMethod(nullptr, orderMap, options(repo::commonSet(), call_deadlines::record, true), url);
  });
}

QCoro::Task<Json> NetworkRepository::updateOrderStatus(QObject *context, Json statusMap, QString orderId) {
  co_return co_await repo::guard("updateOrderStatus", FailRule::ToastNull, [&]() -> QCoro::Task<Json> {
    const QString url = repo::buildUrl(ApiAppConstants::apiEndPointInvoice(),
                                       {QStringLiteral("sales-orders"), orderId, QStringLiteral("status")});
    // A status change under the record deadline, with the caller's overlay; a failure is toasted
    // and gives null.
    co_return co_await NetworkHttp::putHttpMethod(context, statusMap, options(repo::commonSet(), call_deadlines::record), url);
  });
}

// ---------------------------------------------------------------- local cart

QCoro::Task<Json> NetworkRepository::getCart(QObject *) {
  co_return co_await repo::guard("getCart", FailRule::ToastRaise, [&]() -> QCoro::Task<Json> {
    // No request: the cart comes from the session store, and a read that throws is toasted and
    // raised by ToastRaise.
    co_return getCartFromMemory();
  });
}

QCoro::Task<void> NetworkRepository::createCart(QObject *, Json cartMap) {
  co_await repo::guard(
      "createCart", FailRule::ToastNull,
      [&]() -> QCoro::Task<Json> {
        // A cart that is not a map is refused before anything is written, so the stored cart stays
        // as it was and the toast is titled Create Cart Error.
        if (!cartMap.is_object()) throw RepositoryError(QStringLiteral("The cart is not a JSON object"));
        saveCartToMemory(cartMap);
        co_return Json();
      },
      QString(), QStringLiteral("Create Cart Error"));
}

QCoro::Task<void> NetworkRepository::updateCart(QObject *, Json changes) {
  co_await repo::guard("updateCart", FailRule::ToastNull, [&]() -> QCoro::Task<Json> {
    if (!changes.is_object()) throw RepositoryError(QStringLiteral("The cart changes are not a JSON object"));
    // A shallow merge: each top-level key of changes replaces the stored one as a whole. For
    // example, cart {"items":[a],"note":"x"} with changes {"items":[]} stores
    // {"items":[],"note":"x"}.
    Json cart = getCartFromMemory();
    // A missing or non-map stored cart starts as an empty map, so the merge always writes a map.
    if (!cart.is_object()) cart = Json::object();
    for (auto it = changes.begin(); it != changes.end(); ++it) cart[it.key()] = it.value();
    saveCartToMemory(cart);
    co_return Json();
  });
}

QCoro::Task<Json> NetworkRepository::deleteCart(QObject *) {
  co_return co_await repo::guard("deleteCart", FailRule::ToastNull, [&]() -> QCoro::Task<Json> {
    Json emptyCart;
    // The factory set by setEmptyCartDocument wins; without one, a document with no items and zero
    // net weight is stored.
    if (emptyCartFactory()) {
      emptyCart = emptyCartFactory()();
    } else {
      emptyCart = Json::object();
      emptyCart["items"] = Json::array();
      emptyCart["total_net_weight"] = 0.0;
    }
    saveCartToMemory(emptyCart);
    // Null is returned even on success; a failure is known to the caller only through the toast.
    co_return Json();
  });
}

void NetworkRepository::setEmptyCartDocument(std::function<Json()> factory) { emptyCartFactory() = std::move(factory); }

// ---------------------------------------------------------------- sign-out

void NetworkRepository::logoutUser() {
  // Offline mode is left first, and only when an OfflineMode implementation is registered. The
  // session keys are cleared next, and the screen is replaced last, once the stored keys are gone.
  if (auto *offline = Get::tryFindImplementing<OfflineMode>()) offline->leaveOfflineMode();
  clearDataStorageKeysExceptEssential();
  // Without a navigator the screen stays as it is, but offline mode and the stored keys have
  // already been handled.
  if (Navigator *navigator = Navigator::instance()) navigator->replaceAll(QStringLiteral("/login_users"));
}
