// Every back-office call against the local back office over HTTPS: which service host got it, the method,
// the encoded path and query, the body, the header set; then what the log holds of secrets and what a
// request sends after sign-out.
#include "support/back_office_services.h"
#include "support/json_text.h"
#include "support/process_guard.h"
#include "support/terminal_controllers.h"
#include "support/local_back_office.h"
#include "core/json.h"
#include "support/network_probe.h"
#include "support/temp_stores.h"
#include "transport_support.h"

#include "app/model/customer/get_all_store_model.h"
#include "utils/app_constants.h"
#include "utils/app_paths.h"
#include "utils/environment.h"
#include "utils/local_preferences/preferences.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "core/registry.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/product_storage.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/network_repository.h"
#include "utils/repository/rudido_network_repository.h"

#include <QtTest>

namespace {

// The three setups applied by setSession: Nobody keeps only the device id; NoWarehouse adds the
// tenant and the stored credentials but selects no store; SignedIn adds the selected store as
// well. NoWarehouse still counts as signed in when everyCall works out the expected headers.
enum class Session { SignedIn, Nobody, NoWarehouse };

// The token that setSession stores. everyCall expects the Authorization header to carry it
// verbatim, and noOldTokenAfterSignOut expects its "tok-route-1" part to be absent from every
// request sent after sign-out.
const char *const kToken = "Bearer tok-route-1";
// Expected Cookie header once credentials are stored: full_name, sid and user_id carry the fname,
// sid and uid values that setSession writes, system_user is "yes", and user_image is empty.
const char *const kCookie = "full_name=Ann Lee; sid=u1; system_user=yes; user_id=u1; user_image=";
// Expected Cookie header when no session credentials apply: the same keys in the same order, with
// null in place of each stored value.
const char *const kNobodyCookie = "full_name=null; sid=null; system_user=yes; user_id=null; user_image=";

// One function-static QObject, handed as context to every call that takes one. Being static, it
// lives until the process ends, so coroutines that still hold it can never outlive it.
QObject *ctx() {
  static QObject context;
  return &context;
}

using Call = std::function<QCoro::Task<Json>()>;

// Adapts a call whose task yields no value so it fits the Call type of the route table. It awaits
// the task, then yields a default-constructed Json. f is captured by copy, so the std::function
// owns it.
template <class F> Call voidCall(F f) {
  return [f]() -> QCoro::Task<Json> {
    co_await f();
    co_return Json();
  };
}

// One row of the route table: the call to make under a given session, and the single journal entry
// it must produce. When service is nullptr, every expected field after it is nullptr too, and
// everyCall instead requires an empty journal and exactly one toast.
struct RouteCase {
  const char *name;
  Session session;
  Call call;
  const char *service; // nullptr: nothing may be sent
  const char *method;
  const char *path;
  // Expected query text. "" also matches an entry that has no query member, because everyCall
  // reads it with an empty default.
  const char *query;
  // When set, it is compared as raw text, so member order and number formatting count (for
  // example, 2 versus 2.0).
  const char *body;    // exact raw body; nullptr: not compared; "" : empty
  // "S", "Rg" and "T:…" mark calls made before sign-in, which must carry no Authorization header.
  // Of the sets used here, only "D" carries no cookie. The part after "T:" is the tenant header
  // expected instead of the stored one.
  const char *headers; // "S", "T:<tenant>", "Rg", "C", "D"
};

// Two cash-count rows. The first has value "5" and eleven counts, with 5 at index 4. In kLine that
// index comes out as cash_1_bill_count 5.0 (order: 1, 5, 10 and 25 cents, then the 1 bill), and
// the string value comes out as the number 5.0. The second row has an empty value and no counts.
// The expected bodies hold only the first row's line, so such a row is expected to be left out.
QList<CashCountRow> rows() { return {{"mop1", "5", {0, 0, 0, 0, 5, 0, 0, 0, 0, 0, 0}}, {"mop2", "", {}}}; }

// The exact text expected for the mop1 row: modeOfPaymentId, value, then each count in
// denomination order, all written as floating numbers. It is compared as raw text, so this key
// order is part of the expectation.
const char *const kLine =
    R"({"modeOfPaymentId":"mop1","value":5.0,"cash_1_cent_count":0.0,"cash_5_cent_count":0.0,"cash_10_cent_count":0.0,)"
    R"("cash_25_cent_count":0.0,"cash_1_bill_count":5.0,"cash_2_bill_count":0.0,"cash_5_bill_count":0.0,)"
    R"("cash_10_bill_count":0.0,"cash_20_bill_count":0.0,"cash_50_bill_count":0.0,"cash_100_bill_count":0.0})";

// Splices kLine between a prefix and a suffix, so each drawer request has one whole expected raw
// body.
std::string withLine(const char *before, const char *after) { return std::string(before) + kLine + after; }

// Built once, as a function-local static, so an index stays valid from everyCall_data to
// everyCall, and malformedReplies walks the same rows.
const QList<RouteCase> &cases() {
  using N = NetworkRepository;
  using R = RudIdoNetworkRepository;
  // The expected bodies are static strings, so the c_str() pointers stored in the table below stay
  // valid for the life of the process. The opening body names the device as "windows" and uses the
  // id "dev-1" that setSession always saves.
  static const std::string openBody = withLine(R"({"safeDrawerId":"d1","data":[)", R"(],"deviceName":"windows","deviceId":"dev-1"})");
  // When the drawer is passed as a map, only its safeDrawerId ("d2") is expected in the body. Its
  // "name" member is not sent.
  static const std::string openMapBody = withLine(R"({"safeDrawerId":"d2","data":[)", R"(],"deviceName":"windows","deviceId":"dev-1"})");
  // The closing body carries the notes and the device id, but no deviceName, unlike the opening
  // bodies.
  static const std::string closeBody = withLine(R"({"safeDrawerId":"d1","notes":"short","data":[)", R"(],"deviceId":"dev-1"})");
  // The audit body has no safe id. The cashAudit row expects "s1" in the path
  // (/api/safe-drawers/s1/cash-audit) instead.
  static const std::string auditBody = withLine(R"({"data":[)", R"(],"audit_mode":true})");
  // Ids with spaces, slashes or plus signs show the expected percent-encoding in paths and
  // queries. For example, "dev 1/+" becomes dev%201%2F%2B, and the stored store id "WH 1/+"
  // becomes warehouse_id=WH%201%2F%2B.
  static const QList<RouteCase> list{
      {"userLogin", Session::SignedIn, [] { return N::userLogin(ctx(), "cashier", "PW", ""); },
       "AUTH", "POST", "/api/auth/login", "", R"({"username":"cashier","password":"PW"})", "S"},
      {"userLogin with passcode", Session::Nobody, [] { return N::userLogin(ctx(), "cashier", "", "1234"); },
       "AUTH", "POST", "/api/auth/login", "", R"({"username":"cashier","password":"1234"})", "S"},
      {"verifyTenant", Session::SignedIn, [] { return R::verifyTenant(ctx(), "other tenant"); },
       "TENANT", "GET", "/api/tenant-info", "", nullptr, "T:other tenant"},
      {"verifyDeviceId", Session::Nobody, [] { return R::verifyDeviceId("dev 1/+"); },
       "SETTING", "GET", "/api/devices/connect-device/dev%201%2F%2B", "", nullptr, "S"},
      {"verifyDeviceCode", Session::Nobody, [] { return R::verifyDeviceCode(ctx(), "AB+12", "dev-1"); },
       "SETTING", "GET", "/api/devices/connect/AB%2B12", "device_id=dev-1", nullptr, "S"},
      {"registerDeviceAPI", Session::Nobody,
       [] { return N::registerDeviceAPI(ctx(), R"({"warehouseId": "WH-001", "deviceId": "dev-1", )"
                                               R"("deviceName": "Till"})"_json_text); },
       "SETTING", "GET", "/api/devices/add/manual", "", R"({"warehouseId":"WH-001","deviceId":"dev-1","deviceName":"Till"})", "Rg"},
      {"getStoreByStart", Session::Nobody, [] { return N::getStoreByStart(ctx()); },
       "SETTING", "GET", "/api/devices/warehouses", "", nullptr, "S"},
      {"getStore", Session::SignedIn, [] { return N::getStore(); }, "WAREHOUSE", "GET", "/api/warehouses", "", nullptr, "C"},
      {"verifyOpenProducts", Session::SignedIn, [] { return R::verifyOpenProducts(ctx(), "PW", "p1", "boss"); },
       "AUTH", "POST", "/api/auth/verify-open-product", "", R"({"productId":"p1","username":"boss","userPassword":"PW"})", "C"},
      {"getItemsByCode", Session::SignedIn, [] { return N::getItemsByCode(ctx(), "IC 1", "U+1"); },
       "CATALOGS", "GET", "/api/items/mobile-app", "item_code=IC%201&upc=U%2B1&variants=true&warehouse_id=WH%201%2F%2B", nullptr, "D"},
      // A look-up shows one store's stock: without a store nothing is sent.
      {"getItemsByCode without warehouse", Session::NoWarehouse, [] { return N::getItemsByCode(ctx(), "IC1"); },
       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
      {"getItemsList", Session::SignedIn, [] { return R::getItemsList(ctx(), 400); },
       "CATALOGS", "GET", "/api/items/mobile-app", "variants=true&warehouse_id=WH%201%2F%2B&limit=200&start=400&sync=true", nullptr, "C"},
      // The calls on one store's records send nothing without a store (the cashier is told which is missing).
      {"getItemsList without warehouse", Session::NoWarehouse, [] { return R::getItemsList(ctx(), 0); },
       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
      {"gteAllAItemsGroup", Session::SignedIn, [] { return R::gteAllAItemsGroup(); },
       "CATALOGS", "GET", "/api/item-groups", "", nullptr, "C"},
      {"updateProductNotes", Session::SignedIn, [] { return R::updateProductNotes("it/1", "keep cool"); },
       "CATALOGS", "POST", "/api/items/it%2F1/notes", "", R"({"notes":"keep cool"})", "C"},
      {"taxTable", Session::SignedIn, [] { return N::taxTable(ctx()); }, "SETTING", "GET", "/api/taxes", "limit=10000", nullptr, "C"},
      {"taxAssignmentTable", Session::SignedIn, [] { return N::taxAssignmentTable(ctx()); },
       "SETTING", "GET", "/api/tax-assignments", "limit=10000", nullptr, "C"},
      {"saveInvoiceConfiguration", Session::SignedIn, voidCall([] { return N::saveInvoiceConfiguration(); }),
       "SETTING", "GET", "/api/invoice-configuration", "", nullptr, "C"},
      {"fetchAndUpdateEmbeddedBarcodeData", Session::SignedIn, voidCall([] { return N::fetchAndUpdateEmbeddedBarcodeData(); }),
       "SETTING", "GET", "/api/embedded-barcode", "", nullptr, "C"},
      {"getRewards", Session::SignedIn, [] { return R::getRewards(ctx(), 2); },
       "SETTING", "GET", "/api/springbig-rewards", "page=2", nullptr, "C"},
      {"getPaymentTerminals", Session::SignedIn, [] { return R::getPaymentTerminals(ctx()); },
       "SETTING", "GET", "/api/payment-hardware/formatted", "is_printer=false&warehouse_id=WH%201%2F%2B", nullptr, "C"},
      {"getPaymentTerminals without warehouse", Session::NoWarehouse, [] { return R::getPaymentTerminals(ctx()); },
       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
      {"getAllCustomerbySearch", Session::SignedIn,
       [] { return N::getAllCustomerbySearch(ctx(), R"({"start": 0, "limit": 20, "query": "a b&c"})"_json_text); },
       "CUSTOMER", "GET", "/api/customers", "start=0&limit=20&search=a%20b%26c&limited_fields=true&search_type=null", nullptr, "C"},
      {"getAllCustomerbySearch with empty type", Session::SignedIn,
       [] { return N::getAllCustomerbySearch(ctx(), R"({"start": 20, "limit": 20, "query": "", )"
                                                    R"("search_type": ""})"_json_text); },
       "CUSTOMER", "GET", "/api/customers", "start=20&limit=20&search=&limited_fields=true&search_type=", nullptr, "C"},
      {"getCUstomerDetailByID", Session::SignedIn, [] { return N::getCUstomerDetailByID(ctx(), "c1"); },
       "CUSTOMER", "GET", "/api/customers/c1", "", nullptr, "C"},
      {"createNewCustomer", Session::SignedIn,
       [] { return N::createNewCustomer(ctx(), R"({"first_name": "Zed", "mobile_no": "555"})"_json_text); },
       "CUSTOMER", "POST", "/api/customers", "", R"({"first_name":"Zed","mobile_no":"555"})", "D"},
      {"updateCustomer", Session::SignedIn,
       [] { return N::updateCustomer(ctx(), R"({"first_name": "Zed", "email": "z@x"})"_json_text, "c 1"); },
       "CUSTOMER", "POST", "/api/customers/c%201/update", "", R"({"first_name":"Zed","email":"z@x"})", "D"},
      {"getCustomerGroups", Session::SignedIn, [] { return N::getCustomerGroups(ctx()); },
       "CUSTOMER", "GET", "/api/customer-groups/groups-for-mobile", "", nullptr, "C"},
      {"updateCustomerSpringBigPoints", Session::SignedIn, [] { return R::updateCustomerSpringBigPoints(ctx(), "c1"); },
       "CUSTOMER", "POST", "/api/customers/c1/update-spring-big-points", "", "{}", "C"},
      {"NetworkRepository::getPromotions", Session::SignedIn,
       [] { return N::getPromotions(R"({"cart_items": [{"id": "IC1"}], "warehouse_id": "w1"})"_json_text); },
       "PROMOTIONS", "POST", "/api/promotions/apply", "", R"({"cart_items":[{"id":"IC1"}],"warehouse_id":"w1"})", "C"},
      {"RudIdoNetworkRepository::getPromotions", Session::SignedIn, [] { return R::getPromotions(ctx()); },
       "PROMOTIONS", "GET", "/api/promotions/formatted", "", nullptr, "C"},
      {"calculateTax", Session::SignedIn,
       [] {
         // The expected body repeats the argument with warehouse_id still before cart_items, so
         // the raw comparison expects members to keep the order they were given in, not a sorted
         // order.
         return N::calculateTax(ctx(), R"({"warehouse_id": "w1", )"
                                       R"("cart_items": [{"id": "IC1", "subTotal": 2.5}]})"_json_text, false);
       },
       "INVOICE", "POST", "/api/invoices/taxes/calculate", "", R"({"warehouse_id":"w1","cart_items":[{"id":"IC1","subTotal":2.5}]})", "C"},
      {"createInvoice", Session::SignedIn, [] { return N::createInvoice(ctx(), R"({"name": "INV-1", )"
          R"("grand_total": 10.0})"_json_text); },
       "INVOICE", "POST", "/api/invoices", "", R"({"name":"INV-1","grand_total":10.0})", "C"},
      {"getPosInvoiceList", Session::SignedIn,
       [] { return R::getPosInvoiceList(ctx(), "2026-01-31 10:00:00", 100, "INV\"1", "2026-01-01 09:00:00"); },
       "INVOICE", "GET", "/api/invoices",
       "warehouse=Main%20%26%20Co&start=0&limit=100&search=INV%221&start_date=2026-01-01&end_date=2026-01-31&customer_id=", nullptr, "C"},
      {"getPosInvoiceList without warehouse", Session::NoWarehouse,
       [] { return R::getPosInvoiceList(ctx(), "", 15, "", "null", "c1"); },
       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
      {"getSalesInvoiceDetails", Session::SignedIn, [] { return N::getSalesInvoiceDetails(ctx(), "INV-1"); },
       "INVOICE", "GET", "/api/invoices/INV-1/mobile", "", nullptr, "C"},
      {"fetchInvoicePayments", Session::SignedIn, [] { return R::fetchInvoicePayments(ctx(), "INV-1"); },
       "INVOICE", "GET", "/api/invoices/INV-1/payments", "", nullptr, "C"},
      {"updateInvoicePaymentTransactionDetails", Session::SignedIn,
       [] { return R::updateInvoicePaymentTransactionDetails(ctx(), "dev-1", "INV-1", "mop1", R"({"status": "success"})"_json_text); },
       "INVOICE", "POST", "/api/invoices/INV-1/transaction", "",
       R"({"mode_of_payment_id":"mop1","payment_transaction_details":{"status":"success"},"device_id":"dev-1"})", "C"},
      {"createInvoiceRefund", Session::SignedIn,
       [] {
         // The expected body turns the amount "abc" into 0.0 and "3.5" into 3.5, puts
         // payment_methods before refund_items, and keeps the integer qty 2 as written.
         return R::createInvoiceRefund(ctx(), "INV-1", R"([{"item_code": "IC1", "qty": 2}])"_json_text,
                                       R"([{"modeOfPaymentId": "mop1", "amount": "abc"}, )"
                                       R"({"modeOfPaymentId": "mop2", "amount": "3.5"}])"_json_text);
       },
       "INVOICE", "POST", "/api/invoices/INV-1/refund", "",
       R"({"payment_methods":[{"modeOfPaymentId":"mop1","amount":0.0},{"modeOfPaymentId":"mop2","amount":3.5}],"refund_items":[{"item_code":"IC1","qty":2}]})",
       "C"},
      // Quantities as the lines have them (a fraction never cut to its whole units), each row's id last.
      {"createInvoiceRefund of rows and fractions", Session::SignedIn,
       [] {
         // Here the qty 2.0 is expected as 2, while 0.5 and 1.25 go out unchanged. Each row's
         // invoice_item stays after its qty, the third line has none, and the extra "ref-1"
         // argument is expected to close the body as client_reference.
         return R::createInvoiceRefund(ctx(), "INV-1",
                                       R"([{"item_code": "IC1", "qty": 2.0, "invoice_item": "row-1"}, )"
                                       R"({"item_code": "IC2", "qty": 0.5, "invoice_item": "row-2"}, )"
                                       R"({"item_code": "IC2", "qty": 1.25}])"_json_text,
                                       R"([{"modeOfPaymentId": "mop1", "amount": 4.5}])"_json_text, "ref-1");
       },
       "INVOICE", "POST", "/api/invoices/INV-1/refund", "",
       R"({"payment_methods":[{"modeOfPaymentId":"mop1","amount":4.5}],"refund_items":[{"item_code":"IC1","qty":2,"invoice_item":"row-1"},)"
       R"({"item_code":"IC2","qty":0.5,"invoice_item":"row-2"},{"item_code":"IC2","qty":1.25}],"client_reference":"ref-1"})",
       "C"},
      {"updateSalesOrder without order id", Session::SignedIn, [] { return N::updateSalesOrder(R"({"name": "SO-1"})"_json_text, QString()); },
       "INVOICE", "PUT", "/api/sales-orders/null", "", R"({"name":"SO-1"})", "C"},
      {"updateOrderStatus", Session::SignedIn,
       [] { return N::updateOrderStatus(ctx(), R"({"mark_order_status": "Confirmed", )"
                                               R"("skipped_item_codes": []})"_json_text, "SO-1"); },
       "INVOICE", "PUT", "/api/sales-orders/SO-1/status", "", R"({"mark_order_status":"Confirmed","skipped_item_codes":[]})", "C"},
      {"getModeOfPayments", Session::SignedIn, [] { return R::getModeOfPayments(); },
       "CASHMANAGEMENT", "GET", "/api/mode-of-payments/for-mobile", "", nullptr, "C"},
      {"getSafeList", Session::SignedIn, [] { return R::getSafeList(ctx()); },
       "CASHMANAGEMENT", "GET", "/api/safe-drawers", "warehouseId=WH%201%2F%2B", nullptr, "C"},
      {"getSafeList without warehouse", Session::NoWarehouse, [] { return R::getSafeList(ctx()); },
       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
      {"getDrawerDetails", Session::SignedIn, [] { return R::getDrawerDetails(ctx(), "d1"); },
       "CASHMANAGEMENT", "GET", "/api/safe-drawers/d1", "", nullptr, "C"},
      {"getDrawerDetails with empty id", Session::SignedIn, [] { return R::getDrawerDetails(ctx(), ""); },
       "CASHMANAGEMENT", "GET", "/api/safe-drawers", "", nullptr, "C"},
      {"getSafeDrawerTransactions", Session::SignedIn, [] { return R::getSafeDrawerTransactions(ctx(), "d1"); },
       "CASHMANAGEMENT", "GET", "/api/safe-drawer-transactions", "safe_drawer_id=d1", nullptr, "C"},
      {"fetchLastDrawerTransaction", Session::SignedIn, [] { return R::fetchLastDrawerTransaction(ctx(), "d1"); },
       "CASHMANAGEMENT", "GET", "/api/safe-drawers/d1/last-transaction", "", nullptr, "C"},
      {"getDrawerCloseExpectedAmounts", Session::SignedIn, [] { return R::getDrawerCloseExpectedAmounts(ctx(), "d1"); },
       "CASHMANAGEMENT", "GET", "/api/safe-drawers/d1/expected-amounts", "", nullptr, "C"},
      {"openDrawerEntry", Session::SignedIn, [] { return R::openDrawerEntry(ctx(), rows(), Json("d1")); },
       "CASHMANAGEMENT", "POST", "/api/safe-drawers/cash-in", "", openBody.c_str(), "C"},
      {"openDrawerEntry with a drawer map", Session::SignedIn,
       [] { return R::openDrawerEntry(ctx(), rows(), R"({"safeDrawerId": "d2", "name": "Till 2"})"_json_text); },
       "CASHMANAGEMENT", "POST", "/api/safe-drawers/cash-in", "", openMapBody.c_str(), "C"},
      {"closeDrawerEntry", Session::SignedIn, [] { return R::closeDrawerEntry(ctx(), rows(), "d1", "short"); },
       "CASHMANAGEMENT", "POST", "/api/safe-drawers/cash-out", "", closeBody.c_str(), "C"},
      {"linkDeviceToDrawer", Session::SignedIn, [] { return R::linkDeviceToDrawer(ctx(), "d1"); },
       "CASHMANAGEMENT", "POST", "/api/safe-drawers/d1/link-device", "", R"({"deviceId":"dev-1"})", "C"},
      {"cash skim", Session::SignedIn,
       [] { return R::cashSkimOrTransferOrAddRemove(ctx(), false, "10.00", Json::array(), "d1", true, "s1", false); },
       "CASHMANAGEMENT", "POST", "/api/safe-drawers/cash-skim", "",
       R"({"drawer_id":"d1","safe_id":"s1","amount":"10.00","remove_mode":true,"denominations":[]})", "C"},
      {"cash transfer", Session::SignedIn,
       [] { return R::cashSkimOrTransferOrAddRemove(ctx(), false, "3", Json::array(), "d1", false, "s1", true); },
       "CASHMANAGEMENT", "POST", "/api/safe-drawers/cash-transfer", "",
       R"({"drawer_id":"d1","safe_id":"s1","amount":"3","remove_mode":false,"denominations":[]})", "C"},
      {"add or remove wins over transfer", Session::SignedIn,
       [] { return R::cashSkimOrTransferOrAddRemove(ctx(), true, "3", Json::array(), "d1", false, "s1", true); },
       "CASHMANAGEMENT", "POST", "/api/safe-drawers/add-or-remove", "", nullptr, "C"},
      {"cashAudit", Session::SignedIn, [] { return R::cashAudit(ctx(), rows(), "s1"); },
       "CASHMANAGEMENT", "POST", "/api/safe-drawers/s1/cash-audit", "", auditBody.c_str(), "C"},
      {"getStockReconciliationData", Session::SignedIn, [] { return R::getStockReconciliationData(ctx(), "Flower & Co", 3, ""); },
       "STOCK_RECONSILIATION", "GET", "/api/reconciliations/inventory",
       "page=3&limit=50&search=&item_group=Flower%20%26%20Co&warehouse_id=WH%201%2F%2B", nullptr, "C"},
      {"getStockReconciliationData without warehouse", Session::NoWarehouse,
       [] { return R::getStockReconciliationData(ctx(), "g", 1, "x"); },
       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
      {"createReconciliation without warehouse", Session::NoWarehouse,
       [] {
         // Under NoWarehouse, with an empty warehouse_id in the header map, the row expects
         // nothing to be sent and one toast to be raised.
         return R::createReconciliation(ctx(), R"({"warehouse_id": "", "is_back_room": false})"_json_text,
                                        R"([{"item_id": "i1", "stock_qty": 3}])"_json_text);
       },
       nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},
      {"createReconciliation", Session::SignedIn,
       [] {
         // The expected body wraps the two arguments, unchanged, as "reconciliation" and
         // "reconciliation_items".
         return R::createReconciliation(ctx(), R"({"warehouse_id": "w1", "is_back_room": true})"_json_text,
                                        R"([{"item_id": "i1", "stock_qty": 3}])"_json_text);
       },
       "STOCK_RECONSILIATION", "POST", "/api/reconciliations", "",
       R"({"reconciliation":{"warehouse_id":"w1","is_back_room":true},"reconciliation_items":[{"item_id":"i1","stock_qty":3}]})", "C"},
  };
  return list;
}

// Erases all key-value data and the tenant before writing anything, so no credential or store from
// an earlier case carries into the next one. The device id "dev-1" is saved for every session,
// Nobody included.
void setSession(Session session) {
  dataStorages().erase();
  Preferences::removeTenant();
  saveDeviceId("dev-1");
  // Nobody stops here with no tenant stored, so everyCall expects an empty tenant header and the
  // null-valued cookie.
  if (session == Session::Nobody) return;
  // "acme" is the tenant header expected for every SignedIn and NoWarehouse case, except the
  // tenant check, which sends its own.
  Preferences::setTenant("acme");
  dataStorages().write("username", "cashier");
  dataStorages().write("token", kToken);
  dataStorages().write("fname", "Ann Lee");
  dataStorages().write("sid", "u1");
  dataStorages().write("uid", "u1");
  // Only SignedIn gets a selected store. The id "WH 1/+" exercises encoding, and the name "Main &
  // Co" shows up in the invoice list query as warehouse=Main%20%26%20Co.
  if (session == Session::SignedIn) saveSelectedWareHouse(GetStoreData{QString("WH 1/+"), QString("Main & Co")});
}

// Counts the journal entry's headerList pairs whose first element equals name, ignoring case. This
// lets a test catch duplicates such as "Cookie" and "cookie" that one lookup by name would hide.
// An entry without headerList counts 0.
int countHeader(const Json &entry, const char *name) {
  int n = 0;
  for (const Json &h : entry.value("headerList", Json::array()))
    if (QString::fromStdString(h[0].get<std::string>()).compare(QLatin1String(name), Qt::CaseInsensitive) == 0) ++n;
  return n;
}

} // namespace

class TestRoutes : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  // Declared before m_office. Members are destroyed in reverse order, so the back office goes
  // before these stores, and m_guard goes last of all.
  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences};
  LocalBackOffice m_office;
  RecordingNotifier m_notifier;
  RecordingNavigator m_navigator;

private Q_SLOTS:
  // startBackOfficeServices returns an empty string on success, and otherwise the reason, which
  // becomes the failure message. The recording navigator is installed so that
  // noOldTokenAfterSignOut can read where sign-out led.
  void initTestCase() {
    const QString why = startBackOfficeServices(m_stores, m_office, m_notifier);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    Navigator::setInstance(&m_navigator);
  }

  // Each data row is named after its case and carries only its index into cases().
  void everyCall_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < cases().size(); ++i) QTest::newRow(cases()[i].name) << i;
  }
  // The journal and the notifier are cleared after setSession, so only this call's requests,
  // toasts and overlay counts are checked.
  void everyCall() {
    QFETCH(int, index);
    const RouteCase &c = cases()[index];
    setSession(c.session);
    m_office.clearJournal();
    m_notifier.clear();
    // An error raised by the call is a failure only for a row that expects a request. For a row
    // that expects nothing to be sent, it is tolerated.
    try {
      waitOrThrow(c.call());
    } catch (const std::exception &e) {
      if (c.service) QFAIL(e.what());
    }
    const Json journal = m_office.journal();
    // For a call that needs a store, nothing may reach the back office, and exactly one toast must
    // be raised.
    if (!c.service) {
      QCOMPARE(journal.size(), size_t(0));
      // The cashier is told which store is missing.
      QCOMPARE(m_notifier.toasts.size(), 1);
      return;
    }
    // Each call sends exactly one request, so a retry or a second request fails here.
    QCOMPARE(journal.size(), size_t(1));
    const Json &e = journal[0];
    QCOMPARE(QString::fromStdString(e["service"].get<std::string>()), QString(c.service));
    QCOMPARE(QString::fromStdString(e["method"].get<std::string>()), QString(c.method));
    QCOMPARE(QString::fromStdString(e["path"].get<std::string>()), QString(c.path));
    QCOMPARE(QString::fromStdString(e.value("query", std::string())), QString(c.query));
    // Compared as raw UTF-8 text, byte for byte, and only when the row gives a body.
    if (c.body) QCOMPARE(QString::fromStdString(e.value("body", std::string())), QString::fromUtf8(c.body));

    const QString set = QString::fromLatin1(c.headers);
    const bool signedIn = c.session != Session::Nobody;
    // The calls made before a sign-in (the sign-in itself included) carry no session credentials.
    const bool beforeSignIn = set == "S" || set == "Rg" || set.startsWith("T:");
    // Credentials are expected only when a session exists and the header set is not a pre-sign-in
    // one. For example, userLogin under SignedIn still expects no Authorization header and the
    // null-valued cookie.
    const bool withSession = signedIn && !beforeSignIn;
    // Exactly one authorization header, the stored token; none before sign-in.
    QCOMPARE(countHeader(e, "authorization"), withSession ? 1 : 0);
    if (withSession) QCOMPARE(LocalBackOffice::header(e, "Authorization"), QString(kToken));
    // The cookie comes with every set but the defaults-only one.
    if (set == "D") {
      QCOMPARE(countHeader(e, "cookie"), 0);
    } else {
      QCOMPARE(countHeader(e, "cookie"), 1);
      QCOMPARE(LocalBackOffice::header(e, "Cookie"), QString(withSession ? kCookie : kNobodyCookie));
    }
    // One tenant header: the given one for the tenant check, else the stored one (empty when none).
    QCOMPARE(countHeader(e, "tenant"), 1);
    // For "T:other tenant", mid(2) gives "other tenant", even though "acme" is stored. Otherwise
    // the header is "acme" when signed in, and empty for Nobody.
    const QString tenant = set.startsWith("T:") ? set.mid(2) : QString(signedIn ? "acme" : "");
    QCOMPARE(LocalBackOffice::header(e, "tenant"), tenant);
    // Content-Type may be absent, but never repeated.
    QCOMPARE(countHeader(e, "content-type") <= 1, true);

    // Busy overlay, as the route table's column says: none for the calls made without a context, removal only for
    // the catalogue page (indicator turned off), shown and removed for every other call.
    static const QStringList noOverlay{"verifyDeviceId", "getStore", "gteAllAItemsGroup", "updateProductNotes",
                                       "NetworkRepository::getPromotions", "updateSalesOrder without order id",
                                       "getModeOfPayments", "saveInvoiceConfiguration",
                                       "fetchAndUpdateEmbeddedBarcodeData"};
    const QString name = QString::fromLatin1(c.name);
    // Worked cases: "getStore" is in noOverlay, so shown 0 and removed 0. "getItemsList" is not,
    // so shown 0 and removed 1. "taxTable" gives 1 and 1. The "getItemsList without warehouse" row
    // returns before this point.
    const int shown = noOverlay.contains(name) || name.startsWith("getItemsList") ? 0 : 1;
    const int removed = noOverlay.contains(name) ? 0 : 1;
    QCOMPARE(m_notifier.shown, shown);
    QCOMPARE(m_notifier.hidden, removed);
  }

  // Every call against replies of the wrong shape on every route: each one ends with a value, null or a raised
  // error (its failure rule), never a crash; and nothing is sent twice.
  void malformedReplies_data() {
    // Each row gives one HTTP status, raw body bytes and content type that every route will answer
    // with.
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    QTest::newRow("a list") << 200 << QByteArray("[1,2]") << QByteArray("application/json");
    QTest::newRow("a JSON text") << 200 << QByteArray("\"text\"") << QByteArray("application/json");
    QTest::newRow("not JSON") << 200 << QByteArray("<html>oops") << QByteArray("application/json");
    QTest::newRow("members of the wrong kind") << 200
        << QByteArray(R"({"result":5,"data":"x","body":1,"message":7,"status":"200","totalResults":"many",)"
                      R"("total_records":null,"customer":[],"safe":3,"childDrawers":{},"drawerAmounts":"none"})")
        << QByteArray("application/json");
    QTest::newRow("refused with a list") << 500 << QByteArray("[\"down\"]") << QByteArray("application/json");
    QTest::newRow("refused with a numeric message") << 422 << QByteArray(R"({"message":12})") << QByteArray("application/json");
    QTest::newRow("empty 200") << 200 << QByteArray() << QByteArray("application/json");
  }
  // Runs every route case against the same bad reply. Raised errors are accepted; only a second
  // request for the same call fails the row.
  void malformedReplies() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    RouteOverride o;
    o.status = status;
    o.raw = body;
    o.contentType = contentType;
    // A wildcard override on service, method and path, so every request in the loop gets this
    // row's reply.
    m_office.setOverride("*", "*", "/**", o);
    for (const RouteCase &c : cases()) {
      setSession(c.session);
      m_office.clearJournal();
      try {
        waitOrThrow(c.call());
      } catch (const std::exception &) {
        // a raised error is a failure rule at work
      }
      // The case name is the failure message, so a failing row names the call that sent twice.
      QVERIFY2(m_office.journal().size() <= 1, c.name);
    }
    // Cleared so that the tests after this one see the back office's normal replies.
    m_office.clearOverrides();
  }

  // A request that changes data goes out once: when the connection closes before any reply, the back office may
  // already have acted on it, so the client reports the failure instead of sending the body again.
  void changingRequestIsSentOnce_data() {
    // The call name picks the branch in changingRequestIsSentOnce. The path is an override pattern
    // without the /api prefix, with * standing for one id segment.
    QTest::addColumn<QString>("call");
    QTest::addColumn<QString>("service");
    QTest::addColumn<QString>("method");
    QTest::addColumn<QString>("path");
    QTest::newRow("invoice creation") << "createInvoice" << "INVOICE" << "POST" << "invoices";
    QTest::newRow("refund") << "createInvoiceRefund" << "INVOICE" << "POST" << "invoices/*/refund";
    QTest::newRow("sales order") << "updateOrderStatus" << "INVOICE" << "PUT" << "sales-orders/*/status";
  }
  // A one-time drop override closes the connection before any reply for the first matching request
  // only. The calls get a null context.
  void changingRequestIsSentOnce() {
    QFETCH(QString, call);
    QFETCH(QString, service);
    QFETCH(QString, method);
    QFETCH(QString, path);
    setSession(Session::SignedIn);
    m_office.clearJournal();
    RouteOverride drop;
    drop.drop = true;
    drop.times = 1;
    // Set after the journal is cleared, so the one expected entry is the dropped request itself.
    m_office.setOverride(service, method, path, drop);
    Json result;
    if (call == "createInvoice") result = QCoro::waitFor(NetworkRepository::createInvoice(nullptr, R"({"name": "INV-R"})"_json_text));
    if (call == "createInvoiceRefund")
      result = waitOrThrow(RudIdoNetworkRepository::createInvoiceRefund(nullptr, "INV-1", Json::array(), Json::array()));
    if (call == "updateOrderStatus")
      result = QCoro::waitFor(NetworkRepository::updateOrderStatus(nullptr, R"({"mark_order_status": "Confirmed"})"_json_text, "SO-1"));
    // Cleared before the checks, so a failed check cannot leave the drop in place for later tests.
    m_office.clearOverrides();
    // One entry means the client did not resend the body after the connection closed.
    QCOMPARE(m_office.journal().size(), size_t(1));
    // The call is expected to give back a map whose statusCode is null, since no HTTP status ever
    // arrived. The message shows what came back instead.
    QVERIFY2(result.is_object() && result["statusCode"].is_null(), result.dump().c_str());
    // The next request goes out normally, body and all.
    m_office.clearJournal();
    // The override is gone, so this request must arrive once with its own body intact.
    QCoro::waitFor(NetworkRepository::createInvoice(nullptr, R"({"name": "INV-S"})"_json_text));
    QCOMPARE(m_office.journal().size(), size_t(1));
    QCOMPARE(m_office.journal()[0]["body"].get<std::string>(), std::string(R"({"name":"INV-S"})"));
  }

  // The invoice list goes out as a multipart form, with its parts in a fixed order. last starts at
  // -1 and indexOf gives -1 for a missing name, so a missing first part fails the at > last check.
  void invoiceListForm() {
    setSession(Session::SignedIn);
    m_office.clearJournal();
    QCoro::waitFor(RudIdoNetworkRepository::getPosInvoiceList(ctx(), "", 100, "IN\"V", "2026-02-03 08:00:00"));
    const Json e = m_office.journal()[0];
    QVERIFY(LocalBackOffice::header(e, "content-type").startsWith("multipart/form-data"));
    const QString body = QString::fromStdString(e["body"].get<std::string>());
    const QStringList names{"doctype", "fields", "filters", "order_by", "start", "page_length", "view", "group_by", "with_comment_count"};
    qsizetype last = -1;
    for (const QString &n : names) {
      const qsizetype at = body.indexOf("name=\"" + n + "\"");
      QVERIFY2(at > last, qPrintable(n));
      last = at;
    }
    // The company filter uses the stored store name, read back with getStoreName, so the check
    // follows whatever setSession stored.
    const QString store = getStoreName();
    // With only a start date given, the filter on posting_date is ">=". The search text becomes a
    // "like" pattern wrapped in %, with its quote escaped inside the JSON filter.
    QVERIFY(body.contains(QStringLiteral("[[\"POS Invoice\",\"posting_date\",\">=\",\"2026-02-03 08:00:00\"],[\"POS Invoice\",\"name\",\"like\",\"%IN\\\"V%\"],[\"POS Invoice\",\"company\",\"=\",\"") + store + "\"]]"));
    QVERIFY(body.contains("`tabPOS Invoice`.`modified` desc"));

    // Date conditions: both dates, an end date only, a picker closed without a choice.
    const QString company = QStringLiteral("[\"POS Invoice\",\"company\",\"=\",\"") + store + "\"]";
    // Each tuple holds start, end and the expected filters. Both dates give one Between condition,
    // an end only gives "<=", and start "null" with an empty end leaves just the company
    // condition.
    const QList<std::tuple<QString, QString, QString>> dates{
        {"2026-01-01 09:00:00", "2026-01-31 10:00:00",
         "[[\"POS Invoice\",\"posting_date\",\"Between\",[\"2026-01-01 09:00:00\",\"2026-01-31 10:00:00\"]]," + company + "]"},
        {"", "2026-01-31 10:00:00", "[[\"POS Invoice\",\"posting_date\",\"<=\",\"2026-01-31 10:00:00\"]," + company + "]"},
        {"null", "", "[" + company + "]"}};
    for (const auto &[start, end, filters] : dates) {
      m_office.clearJournal();
      // The end date comes before the limit and the search, and the start date comes last.
      QCoro::waitFor(RudIdoNetworkRepository::getPosInvoiceList(ctx(), end, 100, "", start));
      const QString sent = QString::fromStdString(m_office.journal()[0]["body"].get<std::string>());
      // A multipart part's value sits between a blank CRLF line and the next CRLF, so matching
      // that span checks the whole filters value, not a prefix.
      QVERIFY2(sent.contains("name=\"filters\"\r\n\r\n" + filters + "\r\n"), qPrintable(sent));
      // The query carries only the calendar days, and nothing for a date that was not picked.
      const QString query = QString::fromStdString(m_office.journal()[0]["query"].get<std::string>());
      // A picked value in the form "YYYY-MM-DD hh:mm:ss" keeps its first ten characters, the day.
      // An empty value or "null" gives an empty day, so the query expects
      // "&start_date=&end_date=…".
      const auto day = [](const QString &d) { return d.isEmpty() || d == "null" ? QString() : d.left(10); };
      QVERIFY2(query.contains("&start_date=" + day(start) + "&end_date=" + day(end) + "&customer_id="), qPrintable(query));
    }
    // body still holds the first request's form, so this checks the start of its field list.
    QVERIFY(body.contains("[\"`tabPOS Invoice`.`name`\",\"`tabPOS Invoice`.`total_qty`\""));
  }

  // A refused login under tenant "demo" comes back as a value, not an error: a map with statusCode
  // 401 and a body holding a message. An unknown device id gives null.
  void resultsReachTheCaller() {
    setSession(Session::Nobody);
    Preferences::setTenant("demo");
    const Json login = QCoro::waitFor(NetworkRepository::userLogin(ctx(), "wrong-user", "nope", ""));
    QCOMPARE(login["statusCode"], 401);
    QVERIFY(login["body"].contains("message"));
    const Json unknown = QCoro::waitFor(RudIdoNetworkRepository::verifyDeviceId("never-seen"));
    QVERIFY(unknown.is_null());
  }

  // answer sets a one-time override on a SETTING GET path, so each following call sees exactly one
  // crafted reply. After each call the stored value is read back through the product store.
  void storingCalls() {
    setSession(Session::SignedIn);
    ProductStorageImp store = ProductStorageImp::init();
    auto answer = [this](const char *path, int status, const Json &body) {
      RouteOverride o;
      o.status = status;
      o.json = body;
      o.times = 1;
      m_office.setOverride("SETTING", "GET", path, o);
    };
    // Stored exactly as received; an empty map is present, so it replaces what was there.
    answer("invoice-configuration", 200, R"({"result": {"INVOICE_CONFIG_LOGO": "logo.png", "X": 1}})"_json_text);
    QCoro::waitFor(NetworkRepository::saveInvoiceConfiguration());
    QCOMPARE(store.getInvoiceConfiguration(), (R"({"INVOICE_CONFIG_LOGO": "logo.png", "X": 1})"_json_text));
    // A refused request, and then a 200 with no "result", both leave the stored configuration as
    // it was, as the X value shows.
    answer("invoice-configuration", 500, R"({"message": "down"})"_json_text);
    QCoro::waitFor(NetworkRepository::saveInvoiceConfiguration());
    QCOMPARE(store.getInvoiceConfiguration()["X"], 1);
    answer("invoice-configuration", 200, R"({"statusCode": 200})"_json_text);
    QCoro::waitFor(NetworkRepository::saveInvoiceConfiguration());
    QCOMPARE(store.getInvoiceConfiguration()["X"], 1);
    // A "result" that is not a map never replaces the stored configuration.
    for (const Json &notAMap : {Json(nullptr), R"([1])"_json_text, Json("logo.png")}) {
      answer("invoice-configuration", 200, Json{{"result", notAMap}});
      QCoro::waitFor(NetworkRepository::saveInvoiceConfiguration());
      QCOMPARE(store.getInvoiceConfiguration()["X"], 1);
    }
    // An empty map is still a map, so it replaces the stored configuration, which becomes an empty
    // object.
    answer("invoice-configuration", 200, R"({"result": {}})"_json_text);
    QCoro::waitFor(NetworkRepository::saveInvoiceConfiguration());
    QCOMPARE(store.getInvoiceConfiguration(), Json::object());

    // The embedded-barcode rule is stored only when the body's own status is 200.
    const Json rule = R"({"total_digits": 12, "sku_starting": 1, "sku_length": 5, "price_starting": 7, )"
                      R"("price_length": 5})"_json_text;
    // The body's own status 200 together with a map under "result" stores the rule.
    answer("embedded-barcode", 200, Json{{"status", 200}, {"result", rule}});
    QCoro::waitFor(NetworkRepository::fetchAndUpdateEmbeddedBarcodeData());
    QCOMPARE(store.getEmbeddedBarcode(), rule);
    // HTTP 200 with the body's status 400, then an HTTP 404, then non-map results: none of them
    // replaces the rule stored above.
    answer("embedded-barcode", 200, R"({"status": 400, "result": {"total_digits": 1}})"_json_text);
    QCoro::waitFor(NetworkRepository::fetchAndUpdateEmbeddedBarcodeData());
    QCOMPARE(store.getEmbeddedBarcode(), rule);
    answer("embedded-barcode", 404, R"({"message": "none"})"_json_text);
    QCoro::waitFor(NetworkRepository::fetchAndUpdateEmbeddedBarcodeData());
    QCOMPARE(store.getEmbeddedBarcode(), rule);
    for (const Json &notAMap : {Json(nullptr), Json::array(), Json(12)}) {
      answer("embedded-barcode", 200, Json{{"status", 200}, {"result", notAMap}});
      QCoro::waitFor(NetworkRepository::fetchAndUpdateEmbeddedBarcodeData());
      QCOMPARE(store.getEmbeddedBarcode(), rule);
    }
    m_office.clearOverrides();
  }

  // One override object is reused throughout. times stays 1, so each setOverride answers just the
  // next call, while status and json change between calls.
  void partsOfTheReply() {
    setSession(Session::SignedIn);
    RouteOverride o;
    o.times = 1;
    // verifyDeviceId: "data" on 200, null on 404 and on a 200 without "data".
    o.json = R"({"data": {"status": 1, "warehouseId": "W"}})"_json_text;
    // A 200 with "data" gives back just the contents of "data".
    m_office.setOverride("SETTING", "GET", "devices/connect-device/*", o);
    QCOMPARE(QCoro::waitFor(RudIdoNetworkRepository::verifyDeviceId("d")), (R"({"status": 1, )"
        R"("warehouseId": "W"})"_json_text));
    // A 200 without "data", then a 404, both give null.
    o.json = R"({"message": "ok"})"_json_text;
    m_office.setOverride("SETTING", "GET", "devices/connect-device/*", o);
    QVERIFY(QCoro::waitFor(RudIdoNetworkRepository::verifyDeviceId("d")).is_null());
    o.status = 404;
    o.json = R"({"message": "Device not found"})"_json_text;
    m_office.setOverride("SETTING", "GET", "devices/connect-device/*", o);
    QVERIFY(QCoro::waitFor(RudIdoNetworkRepository::verifyDeviceId("d")).is_null());

    // The invoice list hands back "result"; a failed request toasts its error text and gives null.
    o.status = 200;
    o.json = R"({"result": [{"name": "INV-1"}]})"_json_text;
    m_office.setOverride("INVOICE", "GET", "invoices", o);
    // On success, the invoice list gives back only the "result" list.
    QCOMPARE(QCoro::waitFor(RudIdoNetworkRepository::getPosInvoiceList(ctx(), "", 100, "", "")), R"([{"name": "INV-1"}])"_json_text);
    o.status = 503;
    o.json = R"({"message": "list down"})"_json_text;
    m_office.setOverride("INVOICE", "GET", "invoices", o);
    m_notifier.clear();
    // A 503 gives null, plus one toast titled "Error" whose message is the body's message text.
    QVERIFY(QCoro::waitFor(RudIdoNetworkRepository::getPosInvoiceList(ctx(), "", 100, "", "")).is_null());
    QCOMPARE(m_notifier.toasts.size(), 1);
    QCOMPARE(m_notifier.toasts[0].message, QStringLiteral("list down"));
    QCOMPARE(m_notifier.toasts[0].title, QStringLiteral("Error"));

    // Payments and the reconciliation page hand back the body itself.
    o.status = 200;
    o.json = R"({"result": [{"mode_of_payment_id": "m1"}]})"_json_text;
    m_office.setOverride("INVOICE", "GET", "invoices/*/payments", o);
    // Unlike the invoice list, these two calls give back the whole reply body, so the
    // reconciliation caller still sees totalPages.
    QCOMPARE(QCoro::waitFor(RudIdoNetworkRepository::fetchInvoicePayments(ctx(), "INV-1")), *o.json);
    o.json = R"({"result": [], "totalPages": 4})"_json_text;
    m_office.setOverride("STOCK_RECONSILIATION", "GET", "reconciliations/inventory", o);
    QCOMPARE(QCoro::waitFor(RudIdoNetworkRepository::getStockReconciliationData(ctx(), "g", 1, "")), *o.json);
    m_office.clearOverrides();
  }

  void signOutLeavesOfflineMode() {
    setSession(Session::SignedIn);
    // Registers the offline controller, as the entry sequence does, so Get::find can return it.
    controllers::registerEntryLate(); // offline mode, as the entry sequence registers it
    auto *offline = Get::find<OfflineController>();
    offline->isOfflineMode = true;
    // Sign-out must clear offline mode and the stored token, and keep the device id, which belongs
    // to the terminal and not to the user.
    NetworkRepository::logoutUser();
    QCOMPARE(offline->isOfflineMode.value(), false);
    QVERIFY(dataStorages().read("token").is_null());
    QCOMPARE(getDeviceId(), QStringLiteral("dev-1"));
  }

  // Each marker string stands for one kind of secret: token, cookie value (through fname),
  // password, passcode, supervisor password, registration code, and a customer's name, email and
  // phone. The log may hold none of them. LogCapture collects only what is logged after it is
  // created.
  void logHoldsNoSecret() {
    setSession(Session::SignedIn);
    dataStorages().write("token", "Bearer TOKEN-c0ffee77");
    dataStorages().write("fname", "COOKIE-NAME-91");
    LogCapture log;
    QCoro::waitFor(NetworkRepository::userLogin(ctx(), "cashier", "PASSWORD-e1a5", ""));
    QCoro::waitFor(NetworkRepository::userLogin(ctx(), "cashier", "", "PASSCODE-8812"));
    QCoro::waitFor(RudIdoNetworkRepository::verifyOpenProducts(ctx(), "SUPERVISOR-PW-33", "p1", "boss"));
    QCoro::waitFor(RudIdoNetworkRepository::verifyDeviceCode(ctx(), "REGCODE-5150", "dev-1"));
    QCoro::waitFor(NetworkRepository::taxTable(ctx()));
    const Json customer = R"({"first_name": "PERSON-Quinlan", "email": "quinlan-7@example.org", )"
                          R"("mobile_no": "555-0199-77"})"_json_text;
    waitOrThrow(NetworkRepository::createNewCustomer(ctx(), customer));
    waitOrThrow(NetworkRepository::updateCustomer(ctx(), customer, "c1"));
    waitOrThrow(NetworkRepository::getAllCustomerbySearch(ctx(), R"({"start": 0, "limit": 5, )"
        R"("query": "quinlan-7@example.org"})"_json_text));
    QCoro::waitFor(NetworkRepository::createInvoice(ctx(), R"({"name": "INV-9", )"
                                                           R"("customer_name": "PERSON-Quinlan"})"_json_text));
    // Failures are logged too: make one call fail with the token still in play.
    RouteOverride fail;
    fail.status = 500;
    fail.json = R"({"message": "down"})"_json_text;
    fail.times = 1;
    m_office.setOverride("SETTING", "GET", "taxes", fail);
    QCoro::waitFor(NetworkRepository::taxTable(ctx()));
    m_office.clearOverrides();
    const QString text = log.text();
    // The request lines are present, so the log did record these requests. The markers are simply
    // left out of it.
    QVERIFY(text.contains("Requested URL: "));
    QVERIFY(text.contains("cURL Request: "));
    for (const char *secret : {"TOKEN-c0ffee77", "COOKIE-NAME-91", "PASSWORD-e1a5", "PASSCODE-8812", "SUPERVISOR-PW-33",
                               "REGCODE-5150", "PERSON-Quinlan", "quinlan-7", "555-0199-77"})
      QVERIFY2(!text.contains(QLatin1String(secret)), secret);
    // The requests themselves did carry them.
    const Json journal = m_office.journal();
    // The password is in the journal, so it was really sent and its absence from the log is not
    // because the call was skipped.
    QVERIFY(QString::fromStdString(journal.dump()).contains("PASSWORD-e1a5"));
  }

  // After sign-out, the navigator's last call must replace the stack with the login route.
  // Requests may still go out afterwards, but without the old credentials.
  void noOldTokenAfterSignOut() {
    setSession(Session::SignedIn);
    NetworkRepository::logoutUser();
    QCOMPARE(m_navigator.calls.last(), QStringLiteral("replaceAll /login_users"));
    // The terminal's own store stays for whoever signs in next.
    saveWareHouseFor(QString(), GetStoreData{QString("WH 1/+"), QString("Main & Co")});
    m_office.clearJournal();
    QCoro::waitFor(NetworkRepository::taxTable(ctx()));
    QCoro::waitFor(NetworkRepository::getItemsByCode(ctx(), "IC1"));
    QCoro::waitFor(RudIdoNetworkRepository::getModeOfPayments());
    const Json journal = m_office.journal();
    // Three calls and three entries: each call is sent exactly once.
    QCOMPARE(journal.size(), size_t(3));
    for (const Json &e : journal) {
      QCOMPARE(countHeader(e, "authorization"), 0);
      // The cookie is either absent or carries only null values, never the signed-in ones.
      QCOMPARE(LocalBackOffice::header(e, "Cookie").isNull() || LocalBackOffice::header(e, "Cookie") == kNobodyCookie, true);
    }
    // The token text appears nowhere in the three requests, headers and bodies alike.
    QVERIFY(!QString::fromStdString(journal.dump()).contains("tok-route-1"));
  }
};

// Runs the suite under a QCoreApplication, with no GUI. The .moc include below is needed because
// the Q_OBJECT class is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestRoutes)
#include "test_routes.moc"
