// Bad replies to the start-up tenant check and to the device check, against the local back office over HTTPS:
// which reply removes the stored tenant or leads to device registration, where the terminal goes, and that the
// store's catalogue, taxes, groups and synchronisation flag survive everything but a tenant change.
#include <QtTest>
#include <QScopeGuard>
#include "core/json.h"
#include <QCoroTask>

#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/auth_controller/device_id_provider.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/model/route_args.h"
#include "app/pages/login_module/client_id_screen.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/product_storage.h"
#include "utils/local_storage/record_store.h"
#include "utils/network_connectivity/network_connectivity.h"
#include "utils/network_http/network_http.h"
#include "support/fake_connectivity.h"
#include "support/local_back_office.h"
#include "support/log_capture.h"
#include "support/network_probe.h"
#include "support/recording_navigator.h"
#include "support/recording_notifier.h"
#include "support/temp_stores.h"
#include "support/wait_task.h"
#include "support/waits.h"
#include "support/process_guard.h"
#include "support/terminal_controllers.h"

using TenantResult = AuthenticationController::TenantResult;
Q_DECLARE_METATYPE(TenantResult)

namespace {

QString key(const char *k) { return QString::fromLatin1(k); }

// A reply of the back office as the table describes it.
RouteOverride reply(const QString &kind) {
  RouteOverride o;
  if (kind == "drop") {
    o.drop = true;
  } else if (kind.startsWith("json ")) { // "json <status> <body>"
    o.status = kind.section(' ', 1, 1).toInt();
    o.json = *json::parse(kind.section(' ', 2).toStdString());
  } else if (kind.startsWith("text ")) { // "text <status> <body>"
    o.status = kind.section(' ', 1, 1).toInt();
    o.raw = kind.section(' ', 2).toUtf8();
    o.contentType = "text/html";
  } else if (kind == "endless") { // a 200 whose body never ends
    o.stream = "endless";
    o.streamLimitMs = 20000;
  } else if (kind == "drip") { // a 200 whose body comes a byte at a time
    o.stream = "drip";
    o.dripMs = 100;
    o.padTo = 100000;
    o.streamLimitMs = 20000;
  } else if (kind == "30 MB") {
    o.json = Json{{"statusCode", 200}, {"message", "Success"}, {"result", {{"id", "TEN-0001"}, {"name", "Veltora Demo"}}}};
    o.padTo = 30ll * 1024 * 1024;
  }
  return o;
}

} // namespace

class TestFaultSignIn : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends

  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences | TempStores::Records, TempStores::InAppData};
  LocalBackOffice m_office;
  FakeConnectivity m_connectivity;
  RecordingNavigator m_nav;
  RecordingNotifier m_toasts;

  AuthenticationController *auth() { return Get::find<AuthenticationController>(); }

  // What a store holds after weeks of trading: a tenant, its catalogue, taxes, groups and a completed sync.
  void storeTradingTerminal() {
    Preferences::setTenant("demo");
    ProductStorageImp store = ProductStorageImp::init();
    store.saveClientId("demo");
    QVERIFY(CatalogueStore::beginGeneration());
    Json rows = Json::array();
    for (int i = 0; i < 300; ++i)
      rows.push_back(Json{{"id", "IT-" + std::to_string(i)}, {"name", "Item " + std::to_string(i)}, {"item_code", "C" + std::to_string(i)}});
    QVERIFY(CatalogueStore::writeRows(rows));
    QVERIFY(CatalogueStore::commitGeneration());
    store.saveTaxDetails(Json::array({Json{{"id", "t1"}, {"name", "State tax"}}}));
    store.saveItemGroups(Json::array({Json{{"id", "g1"}, {"name", "Flower"}}}));
    dataStorages().write(key(session_keys::syncCompleted), Json(true));
  }

  void verifyLocalDataKept() {
    ProductStorageImp store = ProductStorageImp::init();
    QCOMPARE(CatalogueStore::count(), 300);
    QCOMPARE(int(store.getTaxDetails().size()), 1);
    QCOMPARE(int(store.getItemGroups().size()), 1);
    QCOMPARE(dataStorages().read(key(session_keys::syncCompleted)), Json(true));
  }

private Q_SLOTS:
  void initTestCase() {
    qRegisterMetaType<TenantResult>();
    QVERIFY2(m_office.start(), qPrintable(m_office.errorString()));
    NetworkConnectivity::setSource(&m_connectivity);
    NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult::Reachable));
    NetworkHttp::setTimeouts(std::chrono::milliseconds(5000), std::chrono::milliseconds(5000));
    device_id::setProvider([] { return std::optional<QString>(QStringLiteral("connected-device-1")); });
    Navigator::setInstance(&m_nav);
    Notifier::setInstance(&m_toasts);
  }

  void init() {
    m_office.applyEnvironment();
    m_office.clearOverrides();
    m_office.clearJournal();
    QVERIFY(m_stores.openCase());
    dataStorages().erase();
    storeTradingTerminal();
    m_nav.clear();
    m_nav.stack = {"/splash"};
    m_toasts.clear();
    // The controllers as the terminal registers them at start-up; no invoice waits on this terminal.
    registerTerminalControllers();
    AuthenticationController::setPendingInvoiceCounter({});
  }

  void cleanup() {
    settle(); // background saves of the last sign-in end before the store goes away
    Get::reset();
    RecordStore::close();
  }

  void cleanupTestCase() {
    m_guard.reset();
  }

  // ------------------------------------------------------------------------------- start-up tenant check

  void tenantCheckAtStartUp_data() {
    QTest::addColumn<QString>("tenantReply");
    QTest::addColumn<TenantResult>("result");
    QTest::addColumn<bool>("tenantKept");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("notice"); // "Device Offline!": the cause, then " Continuing offline." (none: "")

    const QString offline = "/login_users";
    const QString unreadable = "The back office's reply could not be read. Continuing offline.";
    QTest::newRow("200 accepted") << "" << TenantResult::Picker << true << offline << "";
    QTest::newRow("401") << R"(json 401 {"statusCode":401,"message":"Unauthorized"})" << TenantResult::SignInAgain << true
                         << offline << "";
    QTest::newRow("403 refused") << R"(json 403 {"statusCode":403,"message":"Tenant suspended"})" << TenantResult::Refused
                                 << false << "/client_id" << "";
    QTest::newRow("404 unknown") << R"(json 404 {"statusCode":404,"message":"Tenant not found"})" << TenantResult::Refused
                                 << false << "/client_id" << "";
    QTest::newRow("404 page of a proxy") << "text 404 <html>Not Found</html>" << TenantResult::OfflinePicker << true
                                         << offline << "The back office refused the request (status 404). Continuing offline.";
    QTest::newRow("408") << R"(json 408 {"message":"timeout"})" << TenantResult::OfflinePicker << true << offline
                         << "The back office refused the request (status 408). It said: \"timeout\". Continuing offline.";
    QTest::newRow("429") << R"(json 429 {"message":"slow down"})" << TenantResult::OfflinePicker << true << offline
                         << "The back office is too busy to answer (status 429): try again shortly. It said: \"slow down\". Continuing offline.";
    QTest::newRow("500") << R"(json 500 {"message":"down"})" << TenantResult::OfflinePicker << true << offline
                         << "The back office failed to answer (status 500). It said: \"down\". Continuing offline.";
    QTest::newRow("502 page") << "text 502 <html>Bad Gateway</html>" << TenantResult::OfflinePicker << true << offline
                              << "The back office failed to answer (status 502). Continuing offline.";
    QTest::newRow("503") << R"(json 503 {"message":"maintenance"})" << TenantResult::OfflinePicker << true << offline
                         << "The back office failed to answer (status 503). It said: \"maintenance\". Continuing offline.";
    QTest::newRow("no reply") << "drop" << TenantResult::OfflinePicker << true << offline
                              << "The back office did not answer. Continuing offline.";
    QTest::newRow("200 malformed") << "text 200 {\"result\":" << TenantResult::OfflinePicker << true << offline
                                   << unreadable;
    QTest::newRow("200 null") << "json 200 null" << TenantResult::OfflinePicker << true << offline << unreadable;
    QTest::newRow("200 list") << R"(json 200 [{"id":"TEN-0001"}])" << TenantResult::OfflinePicker << true << offline
                              << unreadable;
    QTest::newRow("200 wrong types") << R"(json 200 {"statusCode":"200","result":"Veltora"})" << TenantResult::OfflinePicker
                                     << true << offline << unreadable;
    QTest::newRow("200 without a tenant record") << R"(json 200 {"statusCode":200,"message":"ok"})"
                                                 << TenantResult::OfflinePicker << true << offline << unreadable;
    QTest::newRow("200 of 30 MB") << "30 MB" << TenantResult::OfflinePicker << true << offline
                                  << "The back office sent a reply too large to read. Continuing offline.";
    // A body without end is cut at the reply's size cap; one that trickles, at its deadline.
    QTest::newRow("200 without end") << "endless" << TenantResult::OfflinePicker << true << offline
                                     << "The back office sent a reply too large to read. Continuing offline.";
    QTest::newRow("200 trickling") << "drip" << TenantResult::OfflinePicker << true << offline
                                   << "The back office did not answer in time. Continuing offline.";
  }

  void tenantCheckAtStartUp() {
    QFETCH(QString, tenantReply);
    QFETCH(TenantResult, result);
    QFETCH(bool, tenantKept);
    QFETCH(QString, route);
    QFETCH(QString, notice);
    if (!tenantReply.isEmpty()) m_office.setOverride("TENANT", "GET", "tenant-info", reply(tenantReply));
    // A reply without end is given up at its deadline: a short one here.
    using namespace std::chrono_literals;
    if (tenantReply == "drip") NetworkHttp::setReplyLimits({8ll << 20, 64ll << 20, 1500ms, 1500ms});
    // A reply over the size cap is refused by its size alone, as soon as its header declares it: no clock of the
    // transport comes near that, however loaded the machine, so none can end the call first.
    if (tenantReply == "30 MB") {
      NetworkHttp::ReplyLimits limits = NetworkHttp::defaultReplyLimits();
      limits.smallDeadline = limits.largeDeadline = 240s;
      NetworkHttp::setReplyLimits(limits);
      NetworkHttp::setTimeouts(240s, 240s);
    }
    const auto limits = qScopeGuard([] {
      NetworkHttp::setReplyLimits(NetworkHttp::defaultReplyLimits());
      NetworkHttp::setTimeouts(5000ms, 5000ms);
    });

    LogCapture log;
    const TenantResult got = waitOrThrow(auth()->verifyTenant(nullptr, "demo", QStringLiteral("demo")));
    QCOMPARE(got, result);
    // The splash always moves on.
    QCOMPARE(m_nav.calls.size() > 0 ? m_nav.calls.last() : QString(), "replaceAll " + route);
    if (tenantKept) {
      QCOMPARE(Preferences::getTenant().value_or(QString()), QStringLiteral("demo"));
    } else {
      // Removed, never saved as "".
      QVERIFY(!Preferences::getTenant().has_value());
      QCOMPARE(m_nav.lastArgs<ClientIdArgs>(), std::optional(ClientIdArgs{QString::fromStdString((*reply(tenantReply).json)["message"])}));
    }
    // Going on offline says why: what the back office did, not "could not be reached" for a reply it sent.
    if (notice.isEmpty()) QVERIFY(m_toasts.countTitle("Device Offline!") == 0);
    else QVERIFY2(m_toasts.has(notice, "Device Offline!"), qPrintable(m_toasts.toasts.isEmpty() ? QString() : m_toasts.toasts.last().message));
    // Nothing of the store's data is touched by a tenant check, whatever it got.
    verifyLocalDataKept();
    QVERIFY(!log.text().contains("All local data cleared"));
  }

  // After a refusal the next start opens tenant entry: it clears nothing until another tenant is accepted.
  void tenantEntryClearsOnlyForAnotherTenant_data() {
    QTest::addColumn<QString>("entered");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("same tenant again") << "demo" << false;
    QTest::newRow("another tenant") << "northwind" << true;
  }
  void tenantEntryClearsOnlyForAnotherTenant() {
    QFETCH(QString, entered);
    QFETCH(bool, cleared);
    RouteOverride refusal = reply(R"(json 404 {"statusCode":404,"message":"Tenant not found"})");
    refusal.times = 1;
    m_office.setOverride("TENANT", "GET", "tenant-info", refusal);
    QCOMPARE(waitOrThrow(auth()->verifyTenant(nullptr, "demo", QStringLiteral("demo"))), TenantResult::Refused);
    QVERIFY(!Preferences::getTenant().has_value());

    // The restart: tenant entry opens with no tenant stored, and shows the back office's message.
    LogCapture log;
    auto *screen = new ClientIdScreen(QStringLiteral("Tenant not found"));
    QTRY_VERIFY(!screen->isLoading());
    QCOMPARE(screen->message(), QStringLiteral("Tenant not found"));
    verifyLocalDataKept();

    auth()->tenantController.set(entered);
    waitOrThrow(screen->_verifyTenant());
    QCOMPARE(m_nav.calls.last(), QStringLiteral("replaceAll /login_users"));
    QCOMPARE(Preferences::getTenant().value_or(QString()), entered);
    if (cleared) {
      QVERIFY(!CatalogueStore::isPresent());
      QVERIFY(ProductStorageImp::init().getTaxDetails().empty());
      QVERIFY(ProductStorageImp::init().getItemGroups().empty());
      QVERIFY(dataStorages().read(key(session_keys::syncCompleted)).is_null());
      QVERIFY(log.text().contains("All local data cleared"));
    } else {
      verifyLocalDataKept();
      QVERIFY(!log.text().contains("All local data cleared"));
    }
    delete screen;
  }

  // On tenant entry a failure without an answer keeps nothing of the typed tenant and says so.
  void tenantEntryWithoutAnswer() {
    Preferences::removeTenant();
    m_office.setOverride("TENANT", "GET", "tenant-info", reply("drop"));
    auto *screen = new ClientIdScreen();
    QTRY_VERIFY(!screen->isLoading());
    auth()->tenantController.set("demo");
    waitOrThrow(screen->_verifyTenant());
    QCOMPARE(screen->message(), QStringLiteral("The back office did not answer."));
    QVERIFY(!Preferences::getTenant().has_value());
    QVERIFY(m_nav.calls.isEmpty());
    verifyLocalDataKept();
    delete screen;
  }

  // ------------------------------------------------------------------------------------------ device check

  void deviceCheck_data() {
    QTest::addColumn<QString>("deviceReply");
    QTest::addColumn<TenantResult>("result");
    QTest::addColumn<bool>("offlineNotice");

    QTest::newRow("connected") << "" << TenantResult::Picker << false;
    QTest::newRow("404 unknown device") << R"(json 404 {"statusCode":404,"message":"Device not found"})"
                                        << TenantResult::Registration << false;
    QTest::newRow("200 not connected") << R"(json 200 {"statusCode":200,"data":{"status":0}})" << TenantResult::Registration
                                       << false;
    QTest::newRow("500") << R"(json 500 {"message":"down"})" << TenantResult::DeviceUnchecked << false;
    QTest::newRow("502 page") << "text 502 <html>Bad Gateway</html>" << TenantResult::DeviceUnchecked << false;
    QTest::newRow("503") << R"(json 503 {"message":"maintenance"})" << TenantResult::DeviceUnchecked << false;
    QTest::newRow("429") << R"(json 429 {"message":"slow down"})" << TenantResult::DeviceUnchecked << false;
    QTest::newRow("404 page of a proxy") << "text 404 <html>Not Found</html>" << TenantResult::DeviceUnchecked << false;
    QTest::newRow("200 without data") << R"(json 200 {"statusCode":200})" << TenantResult::DeviceUnchecked << false;
    QTest::newRow("200 malformed") << "text 200 {\"data\":" << TenantResult::DeviceUnchecked << false;
    QTest::newRow("dropped connection") << "drop" << TenantResult::DeviceUnchecked << true;
  }

  void deviceCheck() {
    QFETCH(QString, deviceReply);
    QFETCH(TenantResult, result);
    QFETCH(bool, offlineNotice);
    saveDeviceId("connected-device-1");
    if (!deviceReply.isEmpty())
      m_office.setOverride("SETTING", "GET", "devices/connect-device/*", reply(deviceReply));

    const TenantResult got = waitOrThrow(auth()->verifyTenant(nullptr, "demo", QStringLiteral("demo")));
    QCOMPARE(got, result);
    const bool registration = result == TenantResult::Registration;
    QCOMPARE(m_nav.calls.last(),
             registration ? QStringLiteral("replaceAll /device_registration") : QStringLiteral("replaceAll /login_users"));
    QCOMPARE(m_toasts.has("Please add your Device", "Failed to retrieve Device ID"), registration);
    QCOMPARE(m_toasts.has("The back office did not answer. Continuing offline.", "Device Offline!"), offlineNotice);
    // The stored device and tenant stay whatever the device check got.
    QCOMPARE(getDeviceId(), QStringLiteral("connected-device-1"));
    QCOMPARE(Preferences::getTenant().value_or(QString()), QStringLiteral("demo"));
    verifyLocalDataKept();
  }
};

QTEST_MAIN(TestFaultSignIn)
#include "test_fault_sign_in.moc"
