#pragma once
// Included only by lib/utils/repository: the raw calls; everything else uses the typed repositories
// (<area>_repository.h), and scripts/check-layers refuses an include from elsewhere.
// Back-office calls of sign-in, devices, warehouses, catalogue lookups, taxes, customers, promotions,
// invoices and sales orders; the local cart kept in the session store; sign-out.
// Every call returns the transport's result map (or the part its comment names); `context` non-null means
// the busy overlay is shown while the request runs. Failure rules are noted per call:
// TR toast+raise (RepositoryError), TN toast+null, N null, P propagates, L logged.
#include "core/json_fwd.h"
#include "utils/network_http/call_deadlines.h"
#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

class NetworkRepository {
public:
  // The one shared instance (the operations are class-level; the instance is kept for callers that hold one).
  static NetworkRepository &instance();

  // --- sign-in, devices, warehouses
  // POST AUTH auth/login, sign-in headers, body JSON text {"username","password"} where password is the
  // password when not empty, otherwise the passcode. TR.
  static QCoro::Task<Json> userLogin(QObject *context, QString userName, QString password, QString passcode);
  // GET SETTING devices/add/manual carrying the device map {"warehouseId","deviceId","deviceName"} as JSON. N.
  static QCoro::Task<Json> registerDeviceAPI(QObject *context, Json deviceMap);
  // GET SETTING devices/warehouses, sign-in headers. TN "Something went wrong while fetching stores."/"Error".
  static QCoro::Task<Json> getStoreByStart(QObject *context);
  // GET WAREHOUSE warehouses. P.
  static QCoro::Task<Json> getStore();

  // --- catalogue, taxes, settings
  // GET CATALOGS items/mobile-app?item_code=&upc=&variants=true&warehouse_id=, default headers only. TN. Without
  // a saved warehouse nothing is sent.
  // `group`: the request can be stopped with NetworkHttp::abortGroup (a scan's own deadline).
  static QCoro::Task<Json> getItemsByCode(QObject *context, QString itemCode, QString upc = QString(),
                                          QString group = QString());
  // GET SETTING taxes?limit=10000 / tax-assignments?limit=10000. N.
  static QCoro::Task<Json> taxTable(QObject *context);
  static QCoro::Task<Json> taxAssignmentTable(QObject *context);
  // GET SETTING invoice-configuration; stores body "result" as received in box/key "invoiceConfiguration". L.
  static QCoro::Task<void> saveInvoiceConfiguration();
  // GET SETTING embedded-barcode; stores "result" in box/key "embeddedBarcode" only when body "status" is 200.
  // L.
  static QCoro::Task<void> fetchAndUpdateEmbeddedBarcodeData();

  // --- customers and promotions
  // GET CUSTOMER customers?start=&limit=&search=&limited_fields=true&search_type= from the query map keys
  // "start", "limit", "query", "search_type" (absent key: null). TR.
  static QCoro::Task<Json> getAllCustomerbySearch(QObject *context, Json queryMap);
  // GET CUSTOMER customers/{id}. TN with a context; without one the error is raised (no toast).
  static QCoro::Task<Json> getCUstomerDetailByID(QObject *context, QString customerId);
  // POST CUSTOMER customers / customers/{id}/update, the map unchanged, default headers only. TR.
  static QCoro::Task<Json> createNewCustomer(QObject *context, Json customerMap);
  static QCoro::Task<Json> updateCustomer(QObject *context, Json customerMap, QString customerId);
  // GET CUSTOMER customer-groups/groups-for-mobile. TR.
  static QCoro::Task<Json> getCustomerGroups(QObject *context);
  // POST PROMOTIONS promotions/apply with a copy of {"cart_items", "warehouse_id"}; no overlay. N. Not whole
  // within `deadline`: a failure without a status.
  static QCoro::Task<Json> getPromotions(Json promotionRequest,
                                         std::chrono::milliseconds deadline = call_deadlines::pricing);

  // --- invoices and sales orders
  // POST INVOICE invoices/taxes/calculate; with `offline` nothing is sent and the answer is
  // {"message": "Taxes calculated offline", "statusCode": 200, "body": offline engine(request)}. N. Not whole
  // within `deadline`: a failure without a status.
  static QCoro::Task<Json> calculateTax(QObject *context, Json taxRequest, bool offline,
                                        std::chrono::milliseconds deadline = call_deadlines::pricing);
  // The engine used by the offline branch of calculateTax; it gets the whole tax request map.
  using OfflineTaxEngine = std::function<QCoro::Task<Json>(const Json &taxRequest)>;
  static void setOfflineTaxEngine(OfflineTaxEngine engine);
  // POST INVOICE invoices with a copy of the invoice map. TN. With a `deadline`, not whole within it: a failure
  // without a status, at once.
  static QCoro::Task<Json> createInvoice(QObject *context, Json invoiceMap,
                                         std::optional<std::chrono::milliseconds> deadline = std::nullopt);
  // GET INVOICE invoices/{id}/mobile. TN titled "Error in loading invoice list".
  static QCoro::Task<Json> getSalesInvoiceDetails(QObject *context, QString invoiceId);
  // PUT INVOICE sales-orders/{orderId}; a null orderId is written as null. P.
  static QCoro::Task<Json> updateSalesOrder(Json orderMap, QString orderId);
  // PUT INVOICE sales-orders/{orderId}/status. TN.
  static QCoro::Task<Json> updateOrderStatus(QObject *context, Json statusMap, QString orderId);

  // --- local cart (session key "cart"; no request)
  // The stored cart map ({} when none). On error: toast titled "Error", raise.
  static QCoro::Task<Json> getCart(QObject *context);
  // Replaces the stored cart. On error: toast titled "Create Cart Error"; completes normally.
  static QCoro::Task<void> createCart(QObject *context, Json cartMap);
  // Sets every top-level entry of `changes` into the stored cart. On error: toast "Error"; completes normally.
  static QCoro::Task<void> updateCart(QObject *context, Json changes);
  // Stores an empty cart document. On error: toast "Error"; completes with null.
  static QCoro::Task<Json> deleteCart(QObject *context);
  // The JSON of an empty cart document (the cart record wires its own writer; the default holds
  // {"items": [], "total_net_weight": 0.0}).
  static void setEmptyCartDocument(std::function<Json()> factory);

  // --- sign-out: offline mode off, session store cleared except its essential keys (flushed), then the
  // navigation stack replaced by the user picker "/login_users".
  static void logoutUser();

private:
  NetworkRepository() = default;
};
