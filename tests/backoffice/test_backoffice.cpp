// The local back office itself: listeners per service, journal, overrides, catalogue paging, created records,
// its documents' store time, and that its certificate is trusted only through the explicit setting.
#include "support/local_back_office.h"
#include "core/json.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTimeZone>
#include <QTimer>
#include <QScopeGuard>
#include <QtTest>
#include <algorithm>
#include <cmath>

Q_DECLARE_METATYPE(RouteOverride)

namespace {

struct Answer {
  int status = 0;
  QNetworkReply::NetworkError error = QNetworkReply::NoError;
  QByteArray body;
  Json json() const {
    auto j = json::parse(body);
    return j ? *j : Json();
  }
};

// One request with a local event loop (tests only); `timeoutMs` aborts a request that gets no answer.
Answer call(const QByteArray &method, const QString &url, const QByteArray &body = QByteArray(),
            const QList<QPair<QByteArray, QByteArray>> &headers = {}, int timeoutMs = 15000,
            std::optional<QSslConfiguration> ssl = std::nullopt) {
  QNetworkAccessManager nam;
  QNetworkRequest req{QUrl(url)};
  if (ssl) req.setSslConfiguration(*ssl);
  req.setTransferTimeout(timeoutMs);
  req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
  for (const auto &h : headers) req.setRawHeader(h.first, h.second);
  QNetworkReply *reply = nam.sendCustomRequest(req, method, body);
  QEventLoop loop;
  QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
  loop.exec();
  Answer a;
  a.status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
  a.error = reply->error();
  a.body = reply->readAll();
  reply->deleteLater();
  return a;
}

} // namespace

class TestBackOffice : public QObject {
  Q_OBJECT
  LocalBackOffice office;

private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(office.start({.catalogueSize = 450, .seed = 7}), qPrintable(office.errorString()));
  }

  // Must stay first: after it the certificate is trusted process-wide.
  void certificateIsTrustedOnlyThroughTheExplicitSetting() {
    const QString url = office.baseUrl("TENANT") + "tenant-info";
    const Answer before = call("GET", url, {}, {{"tenant", "demo"}});
    QCOMPARE(before.error, QNetworkReply::SslHandshakeFailedError);

    office.applyEnvironment();
    const Answer after = call("GET", url, {}, {{"tenant", "demo"}});
    QCOMPARE(after.status, 200);
    QCOMPARE(after.json()["result"]["name"], "Veltora Demo");

    // The environment file names every service host, the collector, the update description and the certificate.
    const auto env = office.environment();
    for (const char *service : {"AUTH", "SETTING", "TENANT", "INVOICE", "PROMOTIONS", "CATALOGS", "CASHMANAGEMENT",
                                "CUSTOMER", "WAREHOUSE", "STOCK_RECONSILIATION"})
      QCOMPARE(env.value(QString("SERVER_HOST_") + service), office.host(service));
    QCOMPARE(env.value("SERVER_HOST"), office.host("SERVER_HOST"));
    QVERIFY(env.value("SENTRY_DSN").contains(office.host("SENTRY")));
    QVERIFY(env.value("APP_UPDATE_JSON").startsWith("https://" + office.host("UPDATE")));
    QCOMPARE(env.value("EXTRA_CA_CERT"), office.certificatePath());
  }

  void eachServiceAnswersOnlyOnItsOwnHost_data() {
    QTest::addColumn<QString>("service");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("status");
    QTest::newRow("sign-in on AUTH") << "AUTH" << QByteArray("POST") << "auth/login"
                                     << QByteArray(R"({"username":"demo","password":"demo1234"})") << 200;
    QTest::newRow("sign-in with a wrong password") << "AUTH" << QByteArray("POST") << "auth/login"
                                                   << QByteArray(R"({"username":"demo","password":"x"})") << 401;
    QTest::newRow("sign-in on TENANT") << "TENANT" << QByteArray("POST") << "auth/login"
                                       << QByteArray(R"({"username":"demo","password":"demo1234"})") << 404;
    QTest::newRow("tenant-info on TENANT") << "TENANT" << QByteArray("GET") << "tenant-info" << QByteArray() << 200;
    QTest::newRow("tenant-info on AUTH") << "AUTH" << QByteArray("GET") << "tenant-info" << QByteArray() << 404;
    QTest::newRow("warehouses on WAREHOUSE") << "WAREHOUSE" << QByteArray("GET") << "warehouses" << QByteArray() << 200;
    QTest::newRow("warehouses on SETTING") << "SETTING" << QByteArray("GET") << "warehouses" << QByteArray() << 404;
  }
  void eachServiceAnswersOnlyOnItsOwnHost() {
    QFETCH(QString, service);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(int, status);
    const Answer a = call(method, office.baseUrl(service) + path, body, {{"tenant", "demo"}});
    QCOMPARE(a.status, status);
  }

  void journalKeepsWhatWasSent() {
    office.clearJournal();
    const QByteArray device = R"({"warehouseId":"WH-002","deviceId":"dev 42/x","deviceName":"Till 3"})";
    const Answer a = call("GET", office.baseUrl("SETTING") + "devices/add/manual", device,
                          {{"tenant", "demo"}, {"Cookie", "full_name=null"}});
    QCOMPARE(a.status, 200);
    QCOMPARE(a.json()["message"], "Device added successfully.");
    call("GET", office.baseUrl("SETTING") + "devices/connect/1234?device_id=a%2Bb%2Fc&x=1");

    const Json entries = office.journal("SETTING");
    QCOMPARE(entries.size(), size_t(2));
    const Json &first = entries[0];
    QCOMPARE(first["method"], "GET");
    QCOMPARE(first["service"], "SETTING");
    QCOMPARE(first["path"], "/api/devices/add/manual");
    QCOMPARE(first["body"], device.toStdString());
    QCOMPARE(first["json"]["deviceId"], "dev 42/x");
    QCOMPARE(LocalBackOffice::header(first, "TENANT"), QString("demo"));
    QCOMPARE(LocalBackOffice::header(first, "cookie"), QString("full_name=null"));
    QVERIFY(LocalBackOffice::header(first, "Authorization").isNull());
    QCOMPARE(entries[1]["query"], "device_id=a%2Bb%2Fc&x=1");

    // Paths are journaled as the client encoded them, and routes see the decoded segment.
    office.clearJournal();
    QCOMPARE(call("GET", office.baseUrl("SETTING") + "devices/connect-device/a%2Bb%2Fc%20d").status, 404);
    QCOMPARE(office.journal()[0]["path"], "/api/devices/connect-device/a%2Bb%2Fc%20d");

    // Both registrations are now connected devices, with their warehouses.
    const Json devices = office.state()["devices"];
    QCOMPARE(devices["dev 42/x"]["warehouseId"], "WH-002");
    QCOMPARE(devices["a+b/c"]["warehouseId"], "WH-001");
    const Answer connected = call("GET", office.baseUrl("SETTING") + "devices/connect-device/dev%2042%2Fx");
    QCOMPARE(connected.json()["data"]["status"], 1);
    QCOMPARE(connected.json()["data"]["warehouseId"], "WH-002");
    QCOMPARE(call("GET", office.baseUrl("SETTING") + "devices/connect-device/unknown").status, 404);
  }

  void overrides_data() {
    QTest::addColumn<RouteOverride>("override");
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QNetworkReply::NetworkError>("error");
    // The client resends a request whose connection closed without a reply, so a drop for one request
    // is not seen by it; drops are tested with `times` -1 below.
    QTest::newRow("status and JSON body")
        << RouteOverride{.status = 503, .json = Json{{"message", "maintenance"}}} << 503
        << QByteArray(R"({"message":"maintenance"})") << QNetworkReply::ServiceUnavailableError;
    QTest::newRow("raw text") << RouteOverride{.raw = QByteArray("plain words")} << 200 << QByteArray("plain words")
                              << QNetworkReply::NoError;
    QTest::newRow("status only keeps the route's body")
        << RouteOverride{.status = 201} << 201 << QByteArray() << QNetworkReply::NoError;
    QTest::newRow("delayed") << RouteOverride{.json = Json{{"late", true}}, .delayMs = 300} << 200
                             << QByteArray(R"({"late":true})") << QNetworkReply::NoError;
  }
  void overrides() {
    QFETCH(RouteOverride, override);
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(QNetworkReply::NetworkError, error);
    override.times = 1;
    office.setOverride("TENANT", "GET", "tenant-info", override);
    const QString url = office.baseUrl("TENANT") + "tenant-info";
    const Answer a = call("GET", url, {}, {{"tenant", "demo"}});
    QCOMPARE(a.error, error);
    QCOMPARE(a.status, status);
    if (!body.isEmpty()) QCOMPARE(a.body, body);
    else if (status == 201) QCOMPARE(a.json()["result"]["name"], "Veltora Demo");
    // `times` = 1: the next request gets the route's own reply again.
    const Answer next = call("GET", url, {}, {{"tenant", "demo"}});
    QCOMPARE(next.status, 200);
    QCOMPARE(next.json()["result"]["id"], "TEN-0001");
  }

  // A held reply waits for the suite's release, however long that takes; then it is the route's own reply.
  void heldReplyWaitsForTheRelease() {
    RouteOverride held;
    held.hold = true;
    held.times = 1;
    office.setOverride("TENANT", "GET", "tenant-info", held);
    QNetworkAccessManager nam;
    QNetworkRequest req{QUrl(office.baseUrl("TENANT") + "tenant-info")};
    req.setRawHeader("tenant", "demo");
    std::unique_ptr<QNetworkReply> reply(nam.get(req));
    QTRY_COMPARE(office.heldReplies(), 1);
    QTest::qWait(300); // the client is free to read meanwhile: nothing comes
    QVERIFY(!reply->isFinished());
    QCOMPARE(office.releaseHeld(), 1);
    QTRY_VERIFY(reply->isFinished());
    QCOMPARE(reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt(), 200);
    QCOMPARE(json::parse(reply->readAll()).value_or(Json())["result"]["id"], "TEN-0001");
    QCOMPARE(office.heldReplies(), 0);
    QCOMPARE(office.releaseHeld(), 0);
  }

  void droppedConnectionGetsNoReply() {
    office.setOverride("TENANT", "GET", "tenant-info", RouteOverride{.drop = true});
    const Answer a = call("GET", office.baseUrl("TENANT") + "tenant-info", {}, {{"tenant", "demo"}});
    QCOMPARE(a.error, QNetworkReply::RemoteHostClosedError);
    QCOMPARE(a.status, 0);
    office.clearOverrides();
    QCOMPARE(call("GET", office.baseUrl("TENANT") + "tenant-info", {}, {{"tenant", "demo"}}).status, 200);
  }

  void overrideStallsUntilTheClientGivesUp() {
    // Held until the release, which comes only after the client gave up.
    office.setOverride("AUTH", "POST", "auth/*", RouteOverride{.hold = true});
    const Answer a = call("POST", office.baseUrl("AUTH") + "auth/login", "{}", {}, 300);
    QCOMPARE(a.error, QNetworkReply::OperationCanceledError);
    office.clearOverrides();
    office.releaseHeld(); // to a client that has gone
    QCOMPARE(call("POST", office.baseUrl("AUTH") + "auth/login", "{}").status, 401);
  }

  void cataloguePagesAreSeededAndComplete() {
    QSet<QString> codes;
    Json firstItem;
    for (int start = 0; start < 450; start += 200) {
      const Answer a = call("GET", office.baseUrl("CATALOGS") +
                                       QString("items/mobile-app?variants=true&warehouse_id=WH-001&limit=200&start=%1"
                                               "&sync=true").arg(start));
      QCOMPARE(a.status, 200);
      const Json page = a.json();
      QCOMPARE(page["totalResults"], 450);
      QCOMPARE(page["result"].size(), size_t(std::min(200, 450 - start)));
      for (const auto &item : page["result"]) {
        QCOMPARE(item.size(), size_t(164));
        QVERIFY(item["id"].is_string());
        QVERIFY(item["price_list_rate"].is_number());
        codes.insert(QString::fromStdString(item["item_code"].get<std::string>()));
      }
      if (start == 0) firstItem = page["result"][0];
    }
    QCOMPARE(codes.size(), 450);

    // The same seed gives the same catalogue; another seed another one.
    LocalBackOffice same, other;
    QVERIFY(same.start({.catalogueSize = 5, .seed = 7}));
    QVERIFY(other.start({.catalogueSize = 5, .seed = 8}));
    same.trustCertificate();  // each instance makes its own certificate
    other.trustCertificate();
    const QString page0 = "items/mobile-app?variants=true&warehouse_id=WH-001&limit=200&start=0&sync=true";
    QCOMPARE(call("GET", same.baseUrl("CATALOGS") + page0).json()["result"][0], firstItem);
    QVERIFY(call("GET", other.baseUrl("CATALOGS") + page0).json()["result"][0] != firstItem);

    // Look-up by code and by an additional barcode.
    const Answer byCode = call("GET", office.baseUrl("CATALOGS") +
                                          "items/mobile-app?item_code=ITM-000010&upc=&variants=true&warehouse_id=WH-001");
    QCOMPARE(byCode.status, 200);
    const Json item = byCode.json()["data"];
    QCOMPARE(item["item_code"], "ITM-000010");
    QCOMPARE(item["product_code"], "ITM-000010");
    QVERIFY(byCode.json()["stockData"].size() > 0);
    const std::string extra = item["additional_upc_list"][0];
    const Answer byUpc = call("GET", office.baseUrl("CATALOGS") + "items/mobile-app?item_code=&upc=" +
                                         QString::fromStdString(extra) + "&variants=true&warehouse_id=");
    QCOMPARE(byUpc.json()["data"]["item_code"], "ITM-000010");
    QCOMPARE(call("GET", office.baseUrl("CATALOGS") + "items/mobile-app?item_code=NOPE&upc=").status, 404);
  }

  // A cart's pricing finds its items by their codes without building the catalogue: the promotions answer
  // prices exactly the items the catalogue's pages hold under those codes, by the first promotion of their group or
  // code, and nothing for a code no item has (another padding, case, a variant's form, out of range). Once the
  // whole catalogue is built (a note saved), the same cart gets the same answer and a look-up by code shows the
  // note: the item found is the one kept.
  void pricingFindsItemsByTheirCode() {
    LocalBackOffice fresh;
    QVERIFY2(fresh.start({.catalogueSize = 60, .seed = 7}), qPrintable(fresh.errorString()));
    fresh.trustCertificate();
    const Json page = call("GET", fresh.baseUrl("CATALOGS") +
                                      "items/mobile-app?variants=true&warehouse_id=WH-001&limit=200&start=0&sync=true")
                          .json();
    QCOMPARE(page["result"].size(), size_t(60));
    const Json promotions = call("GET", fresh.baseUrl("PROMOTIONS") + "promotions/formatted").json().at("result");
    QVERIFY(promotions.size() >= 3);

    Json cart = Json::array();
    Json expected = Json::array();
    for (const Json &item : page["result"]) {
      cart.push_back({{"id", item["item_code"]}});
      for (const Json &p : promotions) {
        const bool byGroup = std::find(p["itemGroups"].begin(), p["itemGroups"].end(), item["item_group"]) != p["itemGroups"].end();
        const bool byCode = std::find(p["itemCodes"].begin(), p["itemCodes"].end(), item["item_code"]) != p["itemCodes"].end();
        if (!byGroup && !byCode) continue;
        const double price = item["price_list_rate"].get<double>();
        expected.push_back({{"itemCode", item["item_code"]},
                            {"discountedSellingPrice", std::floor(price * (1.0 - p["discountPercent"].get<double>() / 100.0) * 100.0 + 0.5 + 1e-9) / 100.0},
                            {"promotionId", p["id"]}});
        break;
      }
    }
    QVERIFY(expected.size() >= 3);
    for (const char *none : {"ITM-00003", "itm-000003", "ITM-0000003", "ITM-000000", "ITM-000061", "ITM-+00003",
                             "ITM-000007-V1", "ITM- 00003", ""})
      cart.push_back({{"id", none}});
    const QByteArray body = QByteArray::fromStdString(Json{{"cart_items", cart}, {"warehouse_id", "WH-001"}}.dump());
    const auto priced = [&] {
      const Answer a = call("POST", fresh.baseUrl("PROMOTIONS") + "promotions/apply", body);
      const Json answer = a.json();
      Json got = Json::array();
      for (const Json &d : answer["discountedItems"])
        got.push_back({{"itemCode", d["itemCode"]}, {"discountedSellingPrice", d["discountedSellingPrice"]},
                       {"promotionId", d["promotionId"]}});
      return got;
    };
    const Json firstPricing = priced();
    QVERIFY2(firstPricing == expected, (firstPricing.dump() + "\n" + expected.dump()).c_str());

    const QString code = QString::fromStdString(expected[0]["itemCode"].get<std::string>());
    QCOMPARE(call("POST", fresh.baseUrl("CATALOGS") + "items/" + code + "/notes", R"({"notes":"Keep cool"})").status, 200);
    QCOMPARE(priced(), expected);
    const Json found = call("GET", fresh.baseUrl("CATALOGS") + "items/mobile-app?item_code=" + code + "&upc=").json().at("data");
    QCOMPARE(found["item_code"], Json(code.toStdString()));
    QCOMPARE(found["notes"], "Keep cool");
  }

  // One row per route the terminal calls: answered on its own host with the key its caller reads.
  void everyRouteAnswers_data() {
    QTest::addColumn<QString>("service");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("key");
    const auto row = [](const char *name, const char *service, const char *method, const char *path, const char *body,
                        const char *key) {
      QTest::newRow(name) << QString(service) << QByteArray(method) << QString(path) << QByteArray(body) << QString(key);
    };
    row("userLogin", "AUTH", "POST", "auth/login", R"({"username":"cashier","password":"1111"})", "result");
    row("verifyTenant", "TENANT", "GET", "tenant-info", "", "result");
    row("verifyDeviceId", "SETTING", "GET", "devices/connect-device/connected-device-1", "", "data");
    row("verifyDeviceCode", "SETTING", "GET", "devices/connect/5678?device_id=new-device", "", "message");
    row("registerDeviceAPI", "SETTING", "GET", "devices/add/manual",
        R"({"warehouseId":"WH-003","deviceId":"manual-1","deviceName":"Kiosk"})", "message");
    row("getStoreByStart", "SETTING", "GET", "devices/warehouses", "", "result");
    row("getStore", "WAREHOUSE", "GET", "warehouses", "", "result");
    row("verifyOpenProducts", "AUTH", "POST", "auth/verify-open-product",
        R"({"productId":"item-7-000037","username":"supervisor","userPassword":"super1234"})", "result");
    row("getItemsByCode", "CATALOGS", "GET", "items/mobile-app?item_code=ITM-000002&upc=&variants=true&warehouse_id=",
        "", "stockData");
    row("getItemsList", "CATALOGS", "GET", "items/mobile-app?variants=true&warehouse_id=WH-002&limit=200&start=0&sync=true",
        "", "totalResults");
    row("gteAllAItemsGroup", "CATALOGS", "GET", "item-groups", "", "result");
    row("updateProductNotes", "CATALOGS", "POST", "items/ITM-000004/notes", R"({"notes":"Keep cool"})", "result");
    row("taxTable", "SETTING", "GET", "taxes?limit=10000", "", "result");
    row("taxAssignmentTable", "SETTING", "GET", "tax-assignments?limit=10000", "", "result");
    row("saveInvoiceConfiguration", "SETTING", "GET", "invoice-configuration", "", "result");
    row("fetchAndUpdateEmbeddedBarcodeData", "SETTING", "GET", "embedded-barcode", "", "result");
    row("getRewards", "SETTING", "GET", "springbig-rewards?page=2", "", "total_results_with_discount_type");
    row("getPaymentTerminals", "SETTING", "GET", "payment-hardware/formatted?is_printer=false&warehouse_id=WH-001", "",
        "result");
    row("getAllCustomerbySearch", "CUSTOMER", "GET",
        "customers?start=0&limit=10&search=Lee&limited_fields=true&search_type=null", "", "total_records");
    row("getCUstomerDetailByID", "CUSTOMER", "GET", "customers/CUST-2024-00002", "", "result");
    row("createNewCustomer", "CUSTOMER", "POST", "customers",
        R"({"first_name":"Mia","last_name":"Chen","email_id":"mia@example.com"})", "result");
    row("updateCustomer", "CUSTOMER", "POST", "customers/CUST-2024-00003/update", R"({"notes":"VIP"})", "result");
    row("getCustomerGroups", "CUSTOMER", "GET", "customer-groups/groups-for-mobile", "", "result_discount");
    row("updateCustomerSpringBigPoints", "CUSTOMER", "POST", "customers/CUST-2024-00001/update-spring-big-points", "{}",
        "result");
    row("promotions apply", "PROMOTIONS", "POST", "promotions/apply",
        R"({"cart_items":[{"id":"ITM-000001"}],"warehouse_id":"WH-001"})", "discountedItems");
    row("promotions formatted", "PROMOTIONS", "GET", "promotions/formatted", "", "result");
    row("calculateTax", "INVOICE", "POST", "invoices/taxes/calculate",
        R"({"warehouse_id":"WH-001","cart_items":[{"id":"ITM-000001","subTotal":10.0}]})", "result");
    row("createInvoice", "INVOICE", "POST", "invoices",
        R"({"customer":"CUST-2024-00001","items":[{"item_code":"ITM-000001","qty":1,"rate":38.99}]})", "result");
    row("getPosInvoiceList", "INVOICE", "GET",
        "invoices?warehouse=null&start=0&limit=100&search=&start_date=&end_date=&customer_id=", "", "result");
    row("getSalesInvoiceDetails", "INVOICE", "GET", "invoices/ACC-PSINV-2026-00001/mobile", "", "customer");
    row("fetchInvoicePayments", "INVOICE", "GET", "invoices/ACC-PSINV-2026-00001/payments", "", "result");
    row("updateInvoicePaymentTransactionDetails", "INVOICE", "POST", "invoices/ACC-PSINV-2026-00001/transaction",
        R"({"mode_of_payment_id":"MOP-DEBIT","payment_transaction_details":{},"device_id":"d1"})", "result");
    row("updateSalesOrder", "INVOICE", "PUT", "sales-orders/SO-0001", R"({"items":[]})", "result");
    row("updateOrderStatus", "INVOICE", "PUT", "sales-orders/SO-0001/status",
        R"({"mark_order_status":"Confirmed","skipped_item_codes":[]})", "result");
    row("getModeOfPayments", "CASHMANAGEMENT", "GET", "mode-of-payments/for-mobile", "", "result");
    row("getSafeList", "CASHMANAGEMENT", "GET", "safe-drawers?warehouseId=WH-001", "", "childDrawers");
    row("getDrawerDetails", "CASHMANAGEMENT", "GET", "safe-drawers/DRW-002", "", "drawerAmounts");
    row("getSafeDrawerTransactions", "CASHMANAGEMENT", "GET", "safe-drawer-transactions?safe_drawer_id=DRW-002", "",
        "result");
    row("getDrawerCloseExpectedAmounts", "CASHMANAGEMENT", "GET", "safe-drawers/DRW-002/expected-amounts", "",
        "result_open_amounts");
    row("linkDeviceToDrawer", "CASHMANAGEMENT", "POST", "safe-drawers/DRW-003/link-device", R"({"deviceId":"d1"})",
        "result");
    row("cash add", "CASHMANAGEMENT", "POST", "safe-drawers/add-or-remove",
        R"({"drawer_id":"DRW-002","safe_id":"SAFE-001","amount":"20","remove_mode":false,"denominations":[]})", "result");
    row("cashAudit", "CASHMANAGEMENT", "POST", "safe-drawers/DRW-002/cash-audit", R"({"data":[],"audit_mode":true})",
        "result");
    row("fetchLastDrawerTransaction", "CASHMANAGEMENT", "GET", "safe-drawers/DRW-002/last-transaction", "", "result");
    row("getStockReconciliationData", "STOCK_RECONSILIATION", "GET",
        "reconciliations/inventory?page=1&limit=50&search=&item_group=&warehouse_id=WH-001", "", "totalPages");
    row("createReconciliation", "STOCK_RECONSILIATION", "POST", "reconciliations",
        R"({"reconciliation":{"warehouse_id":"WH-001","is_back_room":true},"reconciliation_items":[{"item_id":"x","stock_qty":1,"stock_qty_reconciled":2}]})",
        "result");
    row("error collector", "SENTRY", "POST", "/api/1/envelope/", "{}", "id");
    row("update description", "UPDATE", "GET", "/update.json", "", "version");
  }
  void everyRouteAnswers() {
    QFETCH(QString, service);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, key);
    const QString root = office.baseUrl(service);
    const QString url = path.startsWith('/') ? root.left(root.size() - 5) + path : root + path;
    const Answer a = call(method, url, body, {{"tenant", "demo"}});
    QVERIFY2(a.status == 200, a.body.constData());
    QVERIFY2(a.json().contains(key.toStdString()), a.body.constData());
  }

  // Each store keeps its own stock: the synchronisation page, the inventory and the look-up of a store show the
  // same quantity for an item, one the stores' list ("stockData") gives that store, and the stores differ.
  void stockIsKeptPerStore() {
    int differ = 0;
    QMap<QString, QMap<QString, Json>> syncQty; // store -> item code -> actual_qty
    for (const char *store : {"WH-001", "WH-002", "WH-003"}) {
      const Answer a = call("GET", office.baseUrl("CATALOGS") +
                                       QString("items/mobile-app?variants=true&warehouse_id=%1&limit=200&start=0&sync=true")
                                           .arg(QLatin1String(store)));
      QCOMPARE(a.status, 200);
      const Json page = a.json();
      QCOMPARE(page["result"].size(), size_t(200));
      for (const Json &item : page["result"])
        syncQty[store][QString::fromStdString(item["item_code"].get<std::string>())] = item["actual_qty"];
    }
    const QStringList codes{"ITM-000001", "ITM-000002", "ITM-000003", "ITM-000004", "ITM-000005", "ITM-000006"};
    for (const QString &code : codes) {
      const Answer look = call("GET", office.baseUrl("CATALOGS") + "items/mobile-app?item_code=" + code +
                                          "&upc=&variants=true&warehouse_id=WH-002");
      QCOMPARE(look.status, 200);
      const Json rows = look.json()["stockData"];
      QCOMPARE(rows.size(), size_t(3));
      const QStringList names{"Downtown Store", "Riverside Store", "Airport Kiosk"};
      const QStringList ids{"WH-001", "WH-002", "WH-003"};
      for (int i = 0; i < 3; ++i) {
        QCOMPARE(rows[size_t(i)]["warehouse"], Json(names[i].toStdString()));
        QVERIFY(syncQty[ids[i]][code].is_number());
        QCOMPARE(rows[size_t(i)]["stock"], syncQty[ids[i]][code]);
      }
      // The look-up names its store's quantity.
      QCOMPARE(look.json()["data"]["product_qty"], syncQty["WH-002"][code]);
      differ += syncQty["WH-001"][code] != syncQty["WH-002"][code];

      // The inventory of a store splits that store's stock between its rooms.
      const Answer inv = call("GET", office.baseUrl("STOCK_RECONSILIATION") +
                                         "reconciliations/inventory?page=1&limit=50&search=" + code + "&item_group=&warehouse_id=WH-002");
      QCOMPARE(inv.status, 200);
      const Json row = inv.json()["result"][0];
      const Json qty = syncQty["WH-002"][code];
      const int stock = qty.is_number() ? qty.get<int>() : 0;
      QCOMPARE(row["totalFrontRoomStock"].get<int>() + row["totalBackRoomStock"].get<int>(), stock);
    }
    QVERIFY(differ > 0);
  }

  // The routes of one store's stock and cash refuse a request that names no store, or one they do not know, with
  // the reason: nothing is served for "no store".
  void storeRoutesRefuseWithoutAStore_data() {
    QTest::addColumn<QString>("service");
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QString>("path"); // "%1" stands for the store
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("store");
    const char *sync = "items/mobile-app?variants=true&warehouse_id=%1&limit=200&start=0&sync=true";
    const char *inventory = "reconciliations/inventory?page=1&limit=50&search=&item_group=&warehouse_id=%1";
    const char *count =
        R"({"reconciliation":{"warehouse_id":"%1","is_back_room":false},"reconciliation_items":[{"item_id":"x","stock_qty":1}]})";
    for (const char *store : {"", "null", "WH-999"}) {
      const QString tag = QString::fromLatin1(*store ? store : "empty");
      QTest::newRow(qPrintable("synchronisation page, " + tag)) << "CATALOGS" << QByteArray("GET") << sync << QByteArray() << "warehouse_id" << store;
      QTest::newRow(qPrintable("inventory, " + tag)) << "STOCK_RECONSILIATION" << QByteArray("GET") << inventory << QByteArray() << "warehouse_id" << store;
      QTest::newRow(qPrintable("count, " + tag)) << "STOCK_RECONSILIATION" << QByteArray("POST") << "reconciliations"
                                                 << QByteArray(count) << "warehouse_id" << store;
      QTest::newRow(qPrintable("safe and drawers, " + tag)) << "CASHMANAGEMENT" << QByteArray("GET") << "safe-drawers?warehouseId=%1"
                                                            << QByteArray() << "warehouseId" << store;
    }
    QTest::newRow("count without a store key") << "STOCK_RECONSILIATION" << QByteArray("POST") << "reconciliations"
        << QByteArray(R"({"reconciliation":{"is_back_room":false},"reconciliation_items":[{"item_id":"x","stock_qty":1}]})")
        << "warehouse_id" << "";
    QTest::newRow("count with a store null") << "STOCK_RECONSILIATION" << QByteArray("POST") << "reconciliations"
        << QByteArray(R"({"reconciliation":{"warehouse_id":null},"reconciliation_items":[{"item_id":"x","stock_qty":1}]})")
        << "warehouse_id" << "";
  }
  void storeRoutesRefuseWithoutAStore() {
    QFETCH(QString, service);
    QFETCH(QByteArray, method);
    QFETCH(QString, path);
    QFETCH(QByteArray, body);
    QFETCH(QString, key);
    QFETCH(QString, store);
    const int before = int(office.state()["reconciliations"].size());
    const Answer a = call(method, office.baseUrl(service) + (path.contains("%1") ? path.arg(store) : path),
                          body.replace("%1", store.toUtf8()));
    QCOMPARE(a.status, 422);
    const QString message = QString::fromStdString(a.json().value("message", std::string()));
    const bool known = store.isEmpty() || store == "null";
    const QString expected = known ? QString(key + " is required: stock is kept per store, and the request names no store")
                                   : QString("Unknown warehouse " + store);
    QCOMPARE(message, expected);
    QCOMPARE(int(office.state()["reconciliations"].size()), before); // no count booked
  }

  // A sale belongs to the store of its invoice (the store name it sends, else the store its id names); a store's
  // invoice list holds its own sales only, and a sale that names no store is in no store's list (the list of every
  // store, "null", still holds it).
  void salesAreKeptPerStore() {
    const auto post = [&](const char *body) {
      const Answer a = call("POST", office.baseUrl("INVOICE") + "invoices", body);
      return a.status == 200 ? QString::fromStdString(a.json()["result"]["name"].get<std::string>()) : QString();
    };
    const QString kiosk = post(R"({"items":[{"item_code":"ITM-000003","qty":1}],"set_warehouse":"Airport Kiosk","warehouse_id":"WH-003"})");
    const QString riverside = post(R"({"items":[{"item_code":"ITM-000003","qty":1}],"warehouse_id":"WH-002"})");
    const QString none = post(R"({"items":[{"item_code":"ITM-000003","qty":1}]})");
    QVERIFY(!kiosk.isEmpty() && !riverside.isEmpty() && !none.isEmpty());
    // The sales in a store's list; a sale of another store in it is named as "other store".
    const auto listed = [&](const QString &store) {
      QSet<QString> names;
      const Json list = call("GET", office.baseUrl("INVOICE") + "invoices?warehouse=" + QUrl::toPercentEncoding(store) +
                                        "&start=0&limit=1000&search=&start_date=&end_date=&customer_id=")
                            .json();
      for (const Json &row : list["result"]) {
        names.insert(QString::fromStdString(row["name"].get<std::string>()));
        if (store != "null" && row["warehouse"] != Json(store.toStdString())) names.insert(QStringLiteral("other store"));
      }
      return names;
    };
    const QSet<QString> downtown = listed("Downtown Store");
    QVERIFY(!downtown.contains(kiosk) && !downtown.contains(riverside) && !downtown.contains(none));
    QVERIFY(!downtown.contains(QStringLiteral("other store")));
    QVERIFY(!downtown.isEmpty()); // the store's own earlier sales
    const QSet<QString> airport = listed("Airport Kiosk");
    QVERIFY(airport.contains(kiosk) && !airport.contains(riverside) && !airport.contains(none));
    const QSet<QString> river = listed("Riverside Store");
    QVERIFY(river.contains(riverside) && !river.contains(kiosk) && !river.contains(none));
    const QSet<QString> every = listed("null");
    QVERIFY(every.contains(kiosk) && every.contains(riverside) && every.contains(none));
  }

  // The count page's search finds an item as the terminal's search and scan do: by a part of its name or item code
  // in any case, or by the whole of its barcode (whatever leading zeros it is scanned with), of an additional
  // barcode or of its supplier SKU.
  void countPageSearchFindsBarcodes_data() {
    QTest::addColumn<QString>("key");  // the item's key the search text comes from
    QTest::addColumn<QString>("part"); // "whole", "part" (its middle), "lower", "zero" (a leading zero added)
    QTest::newRow("name, a part") << "item_name" << "part";
    QTest::newRow("item code, lowered") << "item_code" << "lower";
    QTest::newRow("barcode") << "upc" << "whole";
    QTest::newRow("barcode as an EAN-13") << "upc" << "zero";
    QTest::newRow("additional barcode") << "additional_upc_list" << "whole";
    QTest::newRow("supplier SKU") << "supplier_sku" << "whole";
  }
  void countPageSearchFindsBarcodes() {
    QFETCH(QString, key);
    QFETCH(QString, part);
    const Json item = call("GET", office.baseUrl("CATALOGS") +
                                      "items/mobile-app?item_code=ITM-000010&upc=&variants=true&warehouse_id=WH-001")
                          .json()["data"];
    const Json &value = item[key.toStdString()];
    QString text = QString::fromStdString(value.is_array() ? value[0].get<std::string>() : value.get<std::string>());
    QVERIFY(!text.isEmpty());
    if (part == "part") text = text.mid(1, text.size() - 2);
    if (part == "lower") text = text.toLower();
    if (part == "zero") text.prepend('0');
    const Answer a = call("GET", office.baseUrl("STOCK_RECONSILIATION") + "reconciliations/inventory?page=1&limit=50&search=" +
                                     QUrl::toPercentEncoding(text) + "&item_group=&warehouse_id=WH-001");
    QCOMPARE(a.status, 200);
    const Json found = a.json();
    QStringList codes;
    for (const Json &row : found["result"]) codes << QString::fromStdString(row["item_code"].get<std::string>());
    QVERIFY2(codes.contains("ITM-000010"), qPrintable(text + ": " + codes.join(QLatin1Char(','))));
    // A barcode found whole is that item alone.
    if (key == "upc" || key == "additional_upc_list") QCOMPARE(codes, QStringList{"ITM-000010"});
  }

  // A part of a barcode is no barcode: it finds nothing (a scan is a whole code).
  void countPageSearchTakesBarcodesWhole() {
    const Json item = call("GET", office.baseUrl("CATALOGS") +
                                      "items/mobile-app?item_code=ITM-000010&upc=&variants=true&warehouse_id=WH-001")
                          .json()["data"];
    const QString upc = QString::fromStdString(item["upc"].get<std::string>());
    for (const QString &text : QStringList{upc.left(upc.size() - 1), upc + QLatin1Char('1'), QStringLiteral("no-such-code-42")}) {
      const Answer a = call("GET", office.baseUrl("STOCK_RECONSILIATION") + "reconciliations/inventory?page=1&limit=50&search=" +
                                       text + "&item_group=&warehouse_id=WH-001");
      QCOMPARE(a.status, 200);
      QVERIFY2(a.json()["result"].empty(), qPrintable(text));
    }
  }

  void createdRecordsAreServedBack() {
    // A created customer can be fetched and found.
    const Answer created = call("POST", office.baseUrl("CUSTOMER") + "customers",
                                R"({"first_name":"Zed","last_name":"Quill","email_id":"zed.quill@example.com"})");
    QCOMPARE(created.status, 200);
    const QString id = QString::fromStdString(created.json()["result"]["id"].get<std::string>());
    QCOMPARE(call("GET", office.baseUrl("CUSTOMER") + "customers/" + id).json()["result"]["customer"]["first_name"],
             "Zed");
    const Json found = call("GET", office.baseUrl("CUSTOMER") +
                                       "customers?start=0&limit=10&search=quill&limited_fields=true&search_type=").json();
    QCOMPARE(found["total_records"], 1);
    QCOMPARE(found["result"][0]["id"], id.toStdString());
    QCOMPARE(call("POST", office.baseUrl("CUSTOMER") + "customers", R"({"first_name":"Zed","email_id":"ZED.QUILL@example.com"})")
                 .status,
             409);

    // A created invoice is listed first, can be refunded once, and not beyond what was sold.
    const Answer invoice = call("POST", office.baseUrl("INVOICE") + "invoices",
                                R"({"items":[{"item_code":"ITM-000005","item_name":"x","qty":2,"rate":10.0}],"name":"offline-1"})");
    QCOMPARE(invoice.status, 200);
    const std::string name = invoice.json()["result"]["name"];
    const Json list = call("GET", office.baseUrl("INVOICE") +
                                      "invoices?warehouse=null&start=0&limit=5&search=&start_date=&end_date=&customer_id=")
                          .json();
    QCOMPARE(list["result"][0]["name"], name);
    const QString refund = office.baseUrl("INVOICE") + "invoices/" + QString::fromStdString(name) + "/refund";
    const QByteArray twoBack = R"({"payment_methods":[{"modeOfPaymentId":"MOP-CASH","amount":20.0}],"refund_items":[{"item_code":"ITM-000005","qty":2}]})";
    QCOMPARE(call("POST", refund, twoBack).status, 200);
    QCOMPARE(call("POST", refund, twoBack).status, 422);

    // An invoice is made once per client_reference: the repeat names the invoice already made.
    const QByteArray withReference = R"({"items":[{"item_code":"ITM-000005","qty":1}],"client_reference":"ref-1"})";
    const Answer made = call("POST", office.baseUrl("INVOICE") + "invoices", withReference);
    QCOMPARE(made.status, 200);
    const Answer repeated = call("POST", office.baseUrl("INVOICE") + "invoices", withReference);
    QCOMPARE(repeated.status, 409);
    QCOMPARE(repeated.json()["client_reference"], "ref-1");
    QCOMPARE(repeated.json()["result"]["name"], made.json()["result"]["name"]);
    QCOMPARE(repeated.json()["result"]["id"], made.json()["result"]["id"]);

    // A payment record sent again unchanged (its reply lost) is the record already held; another one is added.
    const QString made1 = QString::fromStdString(made.json()["result"]["name"].get<std::string>());
    const QString transaction = office.baseUrl("INVOICE") + "invoices/" + made1 + "/transaction";
    const QByteArray cash = R"({"mode_of_payment_id":"MOP-CASH","payment_transaction_details":{"status":"success",)"
                            R"("method":"Cash","amount":5.0,"timestamp":"2026-12-15T10:00:00.000"},"device_id":"d1"})";
    const auto recordsOf = [&] {
      int n = 0;
      const Json st = office.state();
      for (const auto &t : st["paymentTransactions"]) n += t["invoice"] == made1.toStdString();
      return n;
    };
    QCOMPARE(call("POST", transaction, cash).status, 200);
    QCOMPARE(call("POST", transaction, cash).status, 200);
    QCOMPARE(recordsOf(), 1);
    QByteArray later = cash;
    later.replace("10:00:00.000", "10:00:01.000");
    QCOMPARE(call("POST", transaction, later).status, 200);
    QCOMPARE(recordsOf(), 2);

    // Opening a drawer from this device makes it this device's open drawer; a second opening is refused.
    const QByteArray open = R"({"safeDrawerId":"DRW-001","data":[{"modeOfPaymentId":"MOP-CASH","value":150.0}],"deviceName":"windows","deviceId":"dev-9"})";
    QCOMPARE(call("POST", office.baseUrl("CASHMANAGEMENT") + "safe-drawers/cash-in", open).status, 200);
    QCOMPARE(call("POST", office.baseUrl("CASHMANAGEMENT") + "safe-drawers/cash-in", open).status, 409);
    const Json state = office.state();
    bool seen = false;
    for (const auto &dr : state["drawers"])
      if (dr["id"] == "DRW-001") {
        seen = true;
        QCOMPARE(dr["isOpen"], true);
        QCOMPARE(dr["openedByDeviceId"], "dev-9");
      }
    QVERIFY(seen);

    // The open drawer's expected cash follows the counter's cash: a cash sale adds what it took, a card sale
    // nothing, a cash refund takes off what it paid back.
    const QString expected = office.baseUrl("CASHMANAGEMENT") + "safe-drawers/DRW-001/expected-amounts";
    auto cashExpected = [&] {
      const Json reply = call("GET", expected).json();
      for (const auto &row : reply.value("result", Json::array()))
        if (row.value("modeOfPaymentId", std::string()) == "MOP-CASH") return row.value("value", -2.0);
      return -1.0;
    };
    QCOMPARE(cashExpected(), 150.0);
    const Answer cashSale = call("POST", office.baseUrl("INVOICE") + "invoices",
                                 R"({"items":[{"item_code":"ITM-000005","item_name":"x","qty":2,"rate":10.0,"amount":20.0}],)"
                                 R"("grand_total":20.0,"payments":[{"mode_of_payment":"Cash",)"
                                 R"("mode_of_payment_id":"MOP-CASH","amount":20.0}]})");
    QCOMPARE(cashSale.status, 200);
    QCOMPARE(cashExpected(), 170.0);
    QCOMPARE(call("POST", office.baseUrl("INVOICE") + "invoices",
                  R"({"items":[{"item_code":"ITM-000005","qty":1}],"payments":[{"mode_of_payment":"Credit Card",)"
                  R"("mode_of_payment_id":"MOP-CREDIT","amount":10.0}]})")
                 .status,
             200);
    QCOMPARE(cashExpected(), 170.0);
    const QString cashRefund = office.baseUrl("INVOICE") + "invoices/" +
                               QString::fromStdString(cashSale.json()["result"]["name"].get<std::string>()) + "/refund";
    QCOMPARE(call("POST", cashRefund,
                  R"({"payment_methods":[{"modeOfPaymentId":"MOP-CASH","amount":5.0}],"refund_items":[{"item_code":"ITM-000005","qty":1}]})")
                 .status,
             200);
    QCOMPARE(cashExpected(), 165.0);
  }

  // What a refund gives back to each mode: never more than the mode's payments took less what went back to them
  // (two card charges of one mode filled in order, over several refunds), nothing to a mode the invoice was not
  // paid with, cash any mode's money. A card record on the return goes on the payment of its own mode (a
  // payment refunded on two charges split by their records), and one of a mode the return paid nothing back to
  // is refused. The payments list and the invoice's details drop the keys a setting names.
  void refundsGiveEachModeWhatItHasLeft() {
    const QString invoices = office.baseUrl("INVOICE") + "invoices";
    const Answer made = call("POST", invoices,
                             R"({"items":[{"item_code":"ITM-000005","item_name":"x","qty":5,"rate":9.5,"amount":47.5}],)"
                             R"("grand_total":47.5,"payments":[)"
                             R"({"mode_of_payment":"Debit","mode_of_payment_id":"MOP-DEBIT","amount":20.0,"payment_transaction_result":"one"},)"
                             R"({"mode_of_payment":"Debit","mode_of_payment_id":"MOP-DEBIT","amount":8.0,"payment_transaction_result":"two"},)"
                             R"({"mode_of_payment":"Cash","mode_of_payment_id":"MOP-CASH","amount":19.5}]})");
    QCOMPARE(made.status, 200);
    const QString name = QString::fromStdString(made.json()["result"]["name"].get<std::string>());
    const auto refund = [&](const char *mode, double amount, int units) {
      const Json body{{"payment_methods", Json::array({Json{{"modeOfPaymentId", mode}, {"amount", amount}}})},
                      {"refund_items", Json::array({Json{{"item_code", "ITM-000005"}, {"qty", units}}})}};
      return call("POST", invoices + "/" + name + "/refund", json::dump(body));
    };
    const auto refundedPerPayment = [&] {
      QList<double> out;
      const Json listed = call("GET", invoices + "/" + name + "/payments").json();
      for (const Json &p : listed["result"])
        out << p.value("refunded_amount", Json(0.0)).get<double>();
      return out;
    };
    const Answer over = refund("MOP-DEBIT", 28.01, 4);
    QCOMPARE(over.status, 422);
    QCOMPARE(over.json()["message"], "The refund gives Debit $28.01, more than it paid less what went back to it ($28.00)");
    QCOMPARE(refund("MOP-CREDIT", 1.0, 1).json()["message"], "Credit Card paid nothing on this invoice");
    QCOMPARE(refundedPerPayment(), (QList<double>{0.0, 0.0, 0.0}));
    // Debit 15.00, then 13.00: the first charge up to what it took, the second the rest.
    const Answer first = refund("MOP-DEBIT", 15.0, 2);
    QCOMPARE(first.status, 200);
    QCOMPARE(refundedPerPayment(), (QList<double>{15.0, 0.0, 0.0}));
    QCOMPARE(refund("MOP-DEBIT", 13.01, 2).json()["message"],
             "The refund gives Debit $13.01, more than it paid less what went back to it ($13.00)");
    const Answer second = refund("MOP-DEBIT", 13.0, 2);
    QCOMPARE(second.status, 200);
    QCOMPARE(refundedPerPayment(), (QList<double>{20.0, 8.0, 0.0}));
    QCOMPARE(refund("MOP-DEBIT", 0.01, 1).json()["message"], "The refund gives Debit $0.01, more than it paid less what went back to it ($0.00)");
    // The second refund's return paid back Debit 13.00 on two cards: a record of each, on its own payment.
    const QString returned = QString::fromStdString(second.json()["result"]["invoice"]["id"].get<std::string>());
    const QString transaction = invoices + "/" + returned + "/transaction";
    const auto record = [&](const char *mode, double amount, const char *result) {
      const Json body{{"mode_of_payment_id", mode},
                      {"payment_transaction_details", Json{{"amount", amount}, {"transaction_result", result}}},
                      {"device_id", "d1"}};
      return call("POST", transaction, json::dump(body));
    };
    QCOMPARE(record("MOP-CREDIT", 13.0, "credit").status, 422);
    QCOMPARE(record("MOP-DEBIT", 5.0, "debit-1").status, 200);
    QCOMPARE(record("MOP-DEBIT", 8.0, "debit-2").status, 200);
    QStringList listed;
    const Json returnPayments = call("GET", invoices + "/" + returned + "/payments").json();
    for (const Json &p : returnPayments["result"])
      listed << QStringLiteral("%1 %2 %3").arg(json::str(p, "mode_of_payment_id")).arg(p["amount"].get<double>())
                    .arg(json::str(p, "payment_transaction_result"));
    QCOMPARE(listed, (QStringList{"MOP-DEBIT -5 debit-1", "MOP-DEBIT -8 debit-2"}));
    // Without the keys a setting names, in the list and in the details.
    QCOMPARE(office.control("POST", "/__control/settings",
                            R"({"paymentsListWithout":["amount","refunded_amount"],"invoicePaymentsWithout":["amount"]})")
                 .is_object(),
             true);
    const auto clearSettings = qScopeGuard([&] { office.control("POST", "/__control/clear"); });
    const Json withoutKeys = call("GET", invoices + "/" + name + "/payments").json();
    QCOMPARE(withoutKeys["result"].size(), size_t(3));
    for (const Json &p : withoutKeys["result"]) {
      QVERIFY(!p.contains("amount") && !p.contains("refunded_amount"));
      QVERIFY(p.contains("mode_of_payment_id"));
    }
    const Json details = call("GET", invoices + "/" + name + "/mobile").json();
    QCOMPARE(details["data"]["payments"].size(), size_t(3));
    for (const Json &p : details["data"]["payments"]) {
      QVERIFY(!p.contains("amount"));
      QCOMPARE(p.contains("refunded_amount"), p["mode_of_payment_id"] == "MOP-DEBIT");
    }
  }

  // A refund takes its units from the invoice row each item names (without a row, from the item's rows in
  // order), whole units or a fraction; it refuses 0 or less, what is no number, more than a row has left, and a
  // row or item not on the invoice, saying why. Rows of one name are told apart by the names the back office
  // gives them. Each case refunds a fresh invoice: 2.5 and 1 of ITM-000001 under one name, 1 of ITM-000010.
  void refundTakesTheNamedRows_data() {
    QTest::addColumn<QByteArray>("items");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QList<double>>("refunded"); // per row, after
    // One refund item: its code, its quantity (as JSON) and the row it names (none: nullptr).
    auto item = [](const char *code, const char *qty, const char *row = nullptr) {
      Json i{{"item_code", code}, {"qty", *json::parse(std::string(qty))}};
      if (row) i["invoice_item"] = row;
      return i;
    };
    auto items = [](std::initializer_list<Json> list) {
      Json out = Json::array();
      for (const Json &i : list) out.push_back(i);
      return QByteArray::fromStdString(out.dump());
    };
    const QList<double> none{0, 0, 0};
    QTest::newRow("a fraction of the second row")
        << items({item("ITM-000001", "0.5", "Flower #2")}) << 200 << QString() << QList<double>{0, 0.5, 0};
    QTest::newRow("whole units, then the rest of a row")
        << items({item("ITM-000001", "2", "Flower"), item("ITM-000001", "0.5", "Flower")}) << 200 << QString()
        << QList<double>{2.5, 0, 0};
    QTest::newRow("no row named: the item's rows in order")
        << items({item("ITM-000001", "3")}) << 200 << QString() << QList<double>{2.5, 0.5, 0};
    QTest::newRow("more than the row has left") << items({item("ITM-000001", "3", "Flower")}) << 422
                                                << "Cannot refund 3 of ITM-000001: 2.5 is left of row Flower" << none;
    QTest::newRow("nothing") << items({item("ITM-000001", "0", "Flower")}) << 422 << "Cannot refund 0 of ITM-000001"
                             << none;
    QTest::newRow("less than nothing") << items({item("ITM-000001", "-1", "Flower")}) << 422
                                       << "Cannot refund -1 of ITM-000001" << none;
    QTest::newRow("no number") << items({item("ITM-000001", "\"abc\"")}) << 422
                               << "Cannot refund \"abc\" of ITM-000001" << none;
    QTest::newRow("a row not on the invoice") << items({item("ITM-000001", "1", "Flower #3")}) << 422
                                              << "Row Flower #3 is not on the invoice" << none;
    QTest::newRow("a row of another item") << items({item("ITM-000010", "1", "Flower")}) << 422
                                           << "Row Flower is not of item ITM-000010" << none;
    QTest::newRow("an item not on the invoice") << items({item("ITM-000002", "1")}) << 422
                                                << "Item ITM-000002 is not on the invoice" << none;
    // A later item that fails refunds none of the earlier ones.
    QTest::newRow("one good item, one bad") << items({item("ITM-000010", "1", "Tray"), item("ITM-000001", "1", "Tray")})
                                            << 422 << "Row Tray is not of item ITM-000001" << none;
  }
  void refundTakesTheNamedRows() {
    QFETCH(QByteArray, items);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(QList<double>, refunded);
    const Answer made = call("POST", office.baseUrl("INVOICE") + "invoices",
                             R"({"items":[{"item_code":"ITM-000001","name":"Flower","qty":2.5,"amount":25.0},)"
                             R"({"item_code":"ITM-000001","name":"Flower","qty":1,"amount":3.0},)"
                             R"({"item_code":"ITM-000010","name":"Tray","qty":1,"amount":5.0}],"grand_total":33.0})");
    QCOMPARE(made.status, 200);
    const Json result = made.json()["result"];
    const std::string name = result["name"];
    QStringList rows;
    for (const Json &row : result["items"]) rows << QString::fromStdString(row["name"].get<std::string>());
    QCOMPARE(rows, (QStringList{"Flower", "Flower #2", "Tray"}));
    const Answer refund = call("POST", office.baseUrl("INVOICE") + "invoices/" + QString::fromStdString(name) + "/refund",
                               R"({"payment_methods":[],"refund_items":)" + items + "}");
    QCOMPARE(refund.status, status);
    if (!message.isEmpty()) QCOMPARE(QString::fromStdString(refund.json().value("message", std::string())), message);
    const Json shown = call("GET", office.baseUrl("INVOICE") + "invoices/" + QString::fromStdString(name) + "/mobile").json();
    QList<double> after;
    for (const Json &row : shown["data"]["items"]) after << row["refunded_item_qty"].get<double>();
    QCOMPARE(after, refunded);
  }

  // A return books each tax row over the lines its tables charge it on; a line whose item its tables do not know
  // (no such item, no item group on the row) takes a share of every row by amount. A refund that pays back more
  // than it books is refused, and nothing is booked then; one that pays back less is booked at what these units
  // were paid, with what was paid back beside it. Each case refunds a fresh invoice: flower 30.00 (excise and
  // GST), an unknown grinder 20.00 and rolling papers 10.00 (Accessories: GST only); GST 3.00, excise 3.00.
  void refundPaysWhatItBooks_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<double>("paid");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("message");
    QTest::addColumn<double>("booked");       // the return's grand total, as paid back
    QTest::addColumn<QList<double>>("taxes"); // the return's tax rows, as paid back (GST, excise)
    // The grinder: 20.00, GST 3.00 x 20/60 = 1.00, excise 3.00 x 20/50 = 1.20 (the rule cannot tell it is not
    // cannabis, so it shares the excise by amount with the flower).
    QTest::newRow("the unknown line, as booked") << "Grinder" << 22.2 << 200 << QString() << 22.2
                                                 << QList<double>{-1.0, -1.2};
    QTest::newRow("the unknown line, a cent more") << "Grinder" << 22.21 << 422
                                                   << "The refund is more than these items were paid" << 0.0
                                                   << QList<double>{};
    QTest::newRow("the unknown line, a cent less") << "Grinder" << 22.19 << 200 << QString() << 22.2
                                                   << QList<double>{-1.0, -1.2};
    // The flower: 30.00, GST 1.50, excise 3.00 x 30/50 = 1.80.
    QTest::newRow("the flower, as booked") << "Flower" << 33.3 << 200 << QString() << 33.3 << QList<double>{-1.5, -1.8};
    // The papers: 10.00, GST 0.50 and no excise.
    QTest::newRow("the papers, as booked") << "Papers" << 10.5 << 200 << QString() << 10.5 << QList<double>{-0.5, 0.0};
    QTest::newRow("the papers with excise they never paid") << "Papers" << 11.7 << 422
                                                            << "The refund is more than these items were paid" << 0.0
                                                            << QList<double>{};
  }
  void refundPaysWhatItBooks() {
    QFETCH(QString, row);
    QFETCH(double, paid);
    QFETCH(int, status);
    QFETCH(QString, message);
    QFETCH(double, booked);
    QFETCH(QList<double>, taxes);
    const Json invoice{
        {"items", Json::array({Json{{"item_code", "ITM-000001"}, {"name", "Flower"}, {"item_group", "Flower"}, {"qty", 1},
                                    {"amount", 30.0}},
                               Json{{"item_code", "ITM-NEW-GRINDER"}, {"name", "Grinder"}, {"qty", 1}, {"amount", 20.0}},
                               Json{{"item_code", "ITM-000010"}, {"name", "Papers"}, {"item_group", "Accessories"},
                                    {"qty", 1}, {"amount", 10.0}}})},
        {"taxes", Json::array({Json{{"accountHead", "GST"}, {"taxAmount", 3.0}},
                               Json{{"accountHead", "Cannabis Excise"}, {"taxAmount", 3.0}}})},
        {"all_deposits", 0.0},
        {"total", 60.0},
        {"grand_total", 66.0},
        {"warehouse_id", "WH-001"}};
    const Answer made = call("POST", office.baseUrl("INVOICE") + "invoices", QByteArray::fromStdString(invoice.dump()));
    QCOMPARE(made.status, 200);
    const QString name = QString::fromStdString(made.json()["result"]["name"].get<std::string>());
    const Json item{{"item_code", row == "Grinder" ? "ITM-NEW-GRINDER" : row == "Flower" ? "ITM-000001" : "ITM-000010"},
                    {"qty", 1},
                    {"invoice_item", row.toStdString()}};
    const Json body{{"payment_methods", Json::array({Json{{"modeOfPaymentId", "MOP-CASH"}, {"amount", paid}}})},
                    {"refund_items", Json::array({item})}};
    const Answer refund = call("POST", office.baseUrl("INVOICE") + "invoices/" + name + "/refund",
                               QByteArray::fromStdString(body.dump()));
    QCOMPARE(refund.status, status);
    const Json shown = call("GET", office.baseUrl("INVOICE") + "invoices/" + name + "/mobile").json();
    double refunded = 0;
    for (const Json &r : shown["data"]["items"]) refunded += r["refunded_item_qty"].get<double>();
    if (status != 200) {
      QCOMPARE(QString::fromStdString(refund.json().value("message", std::string())), message);
      QCOMPARE(refunded, 0.0);
      return;
    }
    QCOMPARE(refunded, 1.0);
    // The return invoice books what these units were paid, its tax rows by the rule, and what was paid back.
    Json returned;
    const Json state = office.state();
    for (const Json &inv : state["invoices"])
      if (inv.value("return_against", Json()) == name.toStdString()) returned = inv;
    QCOMPARE(returned["grand_total"], Json(-booked));
    QCOMPARE(returned["paid_amount"], Json(-paid));
    QList<double> rows;
    for (const Json &t : returned["taxes"]) rows << t["taxAmount"].get<double>();
    QCOMPARE(rows, taxes);
  }

  // The back office stamps a sale and its return on the store's clock (Eastern time, as the terminal reads a
  // posting time), not on its machine's: here that machine keeps Tokyo time, never the store's date and hour.
  void stampsDocumentsInStoreTime() {
    const QByteArray zoneBefore = qgetenv("TZ");
    qputenv("TZ", "Asia/Tokyo");
    LocalBackOffice tokyo;
    const bool started = tokyo.start({.catalogueSize = 20});
    if (zoneBefore.isNull()) qunsetenv("TZ");
    else qputenv("TZ", zoneBefore);
    QVERIFY2(started, qPrintable(tokyo.errorString()));
    tokyo.trustCertificate();
    const QTimeZone store(QByteArrayLiteral("America/New_York"));
    // Stamps have whole seconds: the bracket starts at the second the calls began in.
    QDateTime before = QDateTime::currentDateTimeUtc().toTimeZone(store);
    before.setTime(QTime(before.time().hour(), before.time().minute(), before.time().second()));
    const Answer made = call("POST", tokyo.baseUrl("INVOICE") + "invoices",
                             R"({"items":[{"item_code":"ITM-000001","name":"Flower","qty":1,"amount":10.0}],)"
                             R"("grand_total":10.0})");
    QCOMPARE(made.status, 200);
    const Json sale = made.json()["result"];
    const QString name = QString::fromStdString(sale["name"].get<std::string>());
    const Answer refund = call("POST", tokyo.baseUrl("INVOICE") + "invoices/" + name + "/refund",
                               R"({"payment_methods":[{"modeOfPaymentId":"MOP-CASH","amount":10.0}],)"
                               R"("refund_items":[{"item_code":"ITM-000001","qty":1,"invoice_item":"Flower"}]})");
    QCOMPARE(refund.status, 200);
    const QDateTime after = QDateTime::currentDateTimeUtc().toTimeZone(store);
    const Json returned = refund.json()["result"]["invoice"];
    QCOMPARE(returned.value("return_against", Json()), Json(name.toStdString()));
    for (const Json &stamped : {sale, returned}) {
      const QDate day = QDate::fromString(QString::fromStdString(stamped["posting_date"].get<std::string>()), Qt::ISODate);
      const QTime at = QTime::fromString(QString::fromStdString(stamped["posting_time"].get<std::string>()), "HH:mm:ss");
      const QDateTime moment(day, at, store);
      QVERIFY2(moment.isValid() && before <= moment && moment <= after,
               qPrintable(moment.toString(Qt::ISODate) + " not within " + before.toString(Qt::ISODate) + " .. " +
                          after.toString(Qt::ISODate)));
      QCOMPARE(QString::fromStdString(stamped["formatted_date"].get<std::string>()), day.toString("MMM d, yyyy"));
    }
  }

  void stopsWhenAsked() {
    LocalBackOffice extra;
    QVERIFY(extra.start({.catalogueSize = 0}));
    QVERIFY(extra.isRunning());
    extra.stop();
    QVERIFY(!extra.isRunning());
  }
};

QTEST_GUILESS_MAIN(TestBackOffice)
#include "test_backoffice.moc"
