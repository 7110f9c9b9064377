// The local back office itself: listeners per service, journal, overrides, catalogue paging, created records,
// and that its certificate is trusted only through the explicit setting.
#include "support/local_back_office.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSslConfiguration>
#include <QTimer>
#include <QtTest>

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

  void droppedConnectionGetsNoReply() {
    office.setOverride("TENANT", "GET", "tenant-info", RouteOverride{.drop = true});
    const Answer a = call("GET", office.baseUrl("TENANT") + "tenant-info", {}, {{"tenant", "demo"}});
    QCOMPARE(a.error, QNetworkReply::RemoteHostClosedError);
    QCOMPARE(a.status, 0);
    office.clearOverrides();
    QCOMPARE(call("GET", office.baseUrl("TENANT") + "tenant-info", {}, {{"tenant", "demo"}}).status, 200);
  }

  void overrideStallsUntilTheClientGivesUp() {
    office.setOverride("AUTH", "POST", "auth/*", RouteOverride{.delayMs = 20000});
    const Answer a = call("POST", office.baseUrl("AUTH") + "auth/login", "{}", {}, 300);
    QCOMPARE(a.error, QNetworkReply::OperationCanceledError);
    office.clearOverrides();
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
    const QString page0 = "items/mobile-app?variants=true&warehouse_id=&limit=200&start=0&sync=true";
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
