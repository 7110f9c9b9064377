// Sign-in without screens: tenant and device checks, online and offline sign-in, the offline user store, the
// permission gate, the drawer list and the drawer-open gate, against the local back office.
#include <QtTest>
#include "core/json.h"
#include <QCoroTask>

#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/auth_controller/device_id_provider.h"
#include "app/controller/auth_controller/store_change_controller.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/model/offline/offline_auth_data_model.h"
#include "app/model/record_read_error.h"
#include "app/model/route_args.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "utils/app_paths.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/auth_hive_storage.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/passcode_hash.h"
#include "utils/local_storage/product_storage.h"
#include "utils/local_storage/record_store.h"
#include "utils/network_connectivity/network_connectivity.h"
#include "utils/network_http/call_deadlines.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/cash_amount_line.h"
#include "utils/repository/sign_in_repository.h"
#include "support/process_guard.h"
#include "support/waits.h"
#include "support/fake_connectivity.h"
#include "support/local_back_office.h"
#include "support/log_capture.h"
#include "support/network_probe.h"
#include "support/recording_navigator.h"
#include "support/recording_notifier.h"
#include "support/temp_stores.h"
#include "support/wait_task.h"
#include "support/terminal_controllers.h"

using TenantResult = AuthenticationController::TenantResult;
Q_DECLARE_METATYPE(TenantResult)
Q_DECLARE_METATYPE(RouteOverride)

namespace {

OfflineAuthData offlineRecord(const QString &tenant, const QString &userId, const QString &name, const QString &secret) {
  OfflineAuthData d;
  d.tenantId = tenant;
  d.storeId = "WH-001";
  d.storeName = "Downtown Store";
  d.authToken = "tok-" + userId;
  d.userId = userId;
  d.username = name;
  d.passcode = passcode_hash::hashNow(secret);
  d.userData = KeptValue(Json{{"username", name.toStdString()}, {"id", userId.toStdString()}});
  d.firstName = "First " + name;
  d.permissionIds = {"POS_GENERAL"};
  return d;
}

} // namespace

class TestAuth : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends

  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences | TempStores::Records, TempStores::InAppData};
  LocalBackOffice m_office;
  FakeConnectivity m_connectivity;
  RecordingNavigator m_nav;
  RecordingNotifier m_toasts;
  QString m_deviceId = QStringLiteral("connected-device-1");

  AuthenticationController *auth() { return Get::find<AuthenticationController>(); }

  void online(bool on) {
    m_connectivity.kinds = {on ? engine::ConnectionKind::Ethernet : engine::ConnectionKind::None};
  }

  // A signed-in cashier on the connected device, with the offline record saved.
  void signInOnline(const QString &user, const QString &passcode) {
    auth()->loginIdController.set(user);
    auth()->passcodeController.set(passcode);
    const int before = auth()->offlineSavesFinished.value();
    QVERIFY(waitOrThrow(auth()->userLogin(nullptr)));
    QTRY_COMPARE(auth()->offlineSavesFinished.value(), before + 1);
  }

  QList<OfflineAuthData> storedUsers() {
    AuthHiveStorage s = waitOrThrow(AuthHiveStorage::init());
    return waitOrThrow(s.getAuthDataList());
  }

private Q_SLOTS:
  void initTestCase() {
    qRegisterMetaType<TenantResult>();
    QVERIFY2(m_office.start(), qPrintable(m_office.errorString()));
    passcode_hash::setCost(1, 8192); // the lowest cost libsodium allows: fast tests
    NetworkConnectivity::setSource(&m_connectivity);
    NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult::Reachable));
    device_id::setProvider([this] { return std::optional<QString>(m_deviceId); });
    Navigator::setInstance(&m_nav);
    Notifier::setInstance(&m_toasts);
  }

  void init() {
    m_office.applyEnvironment();
    m_office.clearOverrides();
    m_office.clearJournal();
    QVERIFY(m_stores.openCase());
    dataStorages().erase();
    Preferences::setTenant("demo");
    online(true);
    m_deviceId = "connected-device-1";
    m_nav.clear();
    m_nav.stack = {"/splash"};
    m_toasts.toasts.clear();
    // The controllers as the terminal registers them at start-up; no invoice waits on this terminal.
    registerTerminalControllers();
    AuthenticationController::setPendingInvoiceCounter({});
  }

  void cleanup() {
    NetworkHttp::setDeadlineInstead(call_deadlines::lookup, std::nullopt);
    // Background saves of the last sign-in end before the store goes away.
    settle();
    Get::reset();
    RecordStore::close();
  }

  void cleanupTestCase() {
    passcode_hash::resetCost();
  }

  // ---------------------------------------------------------------------------------------- tenant check

  void tenantVerification_data() {
    QTest::addColumn<bool>("isOnline");
    QTest::addColumn<QString>("tenant");
    QTest::addColumn<bool>("startup"); // stored tenant checked at start-up (tenantDefault) vs tenant entry
    QTest::addColumn<QString>("device");
    QTest::addColumn<int>("tenantStatus"); // override of tenant-info: 0 none, -1 drop, else a status
    QTest::addColumn<TenantResult>("result");
    QTest::addColumn<QString>("route");       // "" = no navigation
    QTest::addColumn<QString>("storedTenant");
    QTest::addColumn<QString>("warehouse");   // device's warehouse id afterwards ("" none)

    QTest::newRow("offline, stored tenant") << false << "demo" << true << "connected-device-1" << 0
                                            << TenantResult::OfflinePicker << "/login_users" << "demo" << "";
    QTest::newRow("connected device with warehouse") << true << "demo" << true << "connected-device-1" << 0
                                                     << TenantResult::Picker << "/login_users" << "demo" << "WH-001";
    QTest::newRow("connected device without warehouse") << true << "demo" << true << "connected-device-no-warehouse" << 0
                                                        << TenantResult::Picker << "/login_users" << "demo" << "";
    QTest::newRow("unknown device") << true << "demo" << true << "fresh-device-7" << 0 << TenantResult::Registration
                                    << "/device_registration" << "demo" << "";
    QTest::newRow("404 unknown tenant") << true << "nobody" << true << "connected-device-1" << 0 << TenantResult::Refused
                                        << "/client_id" << "" << "";
    QTest::newRow("401: sign in again, tenant kept") << true << "demo" << true << "connected-device-1" << 401
                                                     << TenantResult::SignInAgain << "/login_users" << "demo" << "";
    QTest::newRow("no reply at start-up keeps the tenant") << true << "demo" << true << "connected-device-1" << -1
                                                           << TenantResult::OfflinePicker << "/login_users" << "demo" << "";
    QTest::newRow("503 at start-up keeps the tenant") << true << "demo" << true << "connected-device-1" << 503
                                                      << TenantResult::OfflinePicker << "/login_users" << "demo" << "";
    QTest::newRow("no reply on tenant entry") << true << "demo" << false << "connected-device-1" << -1
                                              << TenantResult::NoReply << "" << "" << "";
    QTest::newRow("tenant entry, connected") << true << "  demo " << false << "connected-device-1" << 0
                                             << TenantResult::Picker << "/login_users" << "demo" << "WH-001";
    QTest::newRow("accepted without a tenant record") << true << "demo" << true << "connected-device-1" << 200
                                                      << TenantResult::OfflinePicker << "/login_users" << "demo" << "";
    QTest::newRow("empty tenant still asks the back office") << true << "" << false << "connected-device-1" << 0
                                                             << TenantResult::Refused << "" << "" << "";
    QTest::newRow("control characters") << true << "de\nmo" << false << "connected-device-1" << 0
                                        << TenantResult::InvalidTenant << "" << "demo" << "";
  }

  void tenantVerification() {
    QFETCH(bool, isOnline);
    QFETCH(QString, tenant);
    QFETCH(bool, startup);
    QFETCH(QString, device);
    QFETCH(int, tenantStatus);
    QFETCH(TenantResult, result);
    QFETCH(QString, route);
    QFETCH(QString, storedTenant);
    QFETCH(QString, warehouse);

    online(isOnline);
    m_deviceId = device;
    if (tenantStatus == -1) m_office.setOverride("TENANT", "GET", "tenant-info", {.drop = true});
    else if (tenantStatus > 0)
      m_office.setOverride("TENANT", "GET", "tenant-info", {.status = tenantStatus, .json = Json{{"message", "no"}}});
    // The last user's name is still stored after a restart: the device's warehouse must not go to that user.
    dataStorages().write("username", Json("cashier"));

    TenantResult got;
    if (startup) {
      Preferences::setTenant(tenant);
      got = waitOrThrow(auth()->verifyTenant(nullptr, tenant, tenant));
    } else {
      auth()->tenantController.set(tenant);
      got = waitOrThrow(auth()->verifyTenant(nullptr, tenant));
    }
    QCOMPARE(got, result);
    QCOMPARE(m_nav.calls.isEmpty() ? QString() : m_nav.calls.last().section(' ', 1), route);
    if (!route.isEmpty()) QCOMPARE(m_nav.calls.last().section(' ', 0, 0), QStringLiteral("replaceAll"));
    QCOMPARE(Preferences::getTenant().value_or(QString()), storedTenant);

    const Json tenantCalls = m_office.journal("TENANT");
    if (!isOnline || result == TenantResult::InvalidTenant) QCOMPARE(int(tenantCalls.size()), 0);
    else QVERIFY(tenantCalls.size() >= 1);

    const Json map = getSavedWareHouseData();
    if (warehouse.isEmpty()) {
      QVERIFY(!json::at(map, "").is_object());
    } else {
      QCOMPARE(json::str(json::at(map, ""), "id"), warehouse);
      QCOMPARE(json::str(json::at(map, ""), "name"), QStringLiteral("Downtown Store"));
      QCOMPARE(ProductStorageImp::init().getClientId().value_or(QString()), QStringLiteral("demo"));
      QCOMPARE(getDeviceId(), device);
    }
    QVERIFY(!json::at(map, "cashier").is_object());

    if (result == TenantResult::Registration) {
      const TenantInfo tenant = m_nav.lastArgs<TenantInfo>().value_or(TenantInfo());
      QCOMPARE(tenant.name, QStringLiteral("Veltora Demo"));
      QCOMPARE(tenant.id, QStringLiteral("TEN-0001"));
      QVERIFY(m_toasts.has("Please add your Device", "Failed to retrieve Device ID"));
    }
    if (result == TenantResult::OfflinePicker && isOnline) {
      // Going on offline says why (the rows' causes are pinned by the fault suite's tenant check).
      QCOMPARE(m_toasts.countTitle("Device Offline!"), 1);
      QVERIFY(m_toasts.toasts.last().message.endsWith(QStringLiteral(" Continuing offline.")));
      QVERIFY(m_toasts.toasts.last().message.startsWith(QStringLiteral("The back office")));
    }
  }

  void deviceIdUnreadable() {
    device_id::setProvider([]() -> std::optional<QString> { throw std::runtime_error("no machine id"); });
    const TenantResult got = waitOrThrow(auth()->verifyTenant(nullptr, "demo", QStringLiteral("demo")));
    device_id::setProvider([this] { return std::optional<QString>(m_deviceId); });
    QCOMPARE(got, TenantResult::DeviceIdError);
    // The start-up goes on to sign-in with the stored device.
    QCOMPARE(m_nav.calls, QStringList{QStringLiteral("replaceAll /login_users")});
    QCOMPARE(Preferences::getTenant().value_or(QString()), QStringLiteral("demo"));
  }

  // ------------------------------------------------------------------------------------- device code, manual

  void deviceCode_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<bool>("sent");
    QTest::addColumn<QString>("storedDevice");
    QTest::addColumn<QString>("deviceStore"); // the terminal's store after it: the one the back office names
    QTest::newRow("valid code") << "5678" << true << true << "new-device-5678" << "WH-002";
    // No store named for the device: none is saved, the first user to sign in chooses it.
    QTest::newRow("valid code, no store named") << "1357" << true << true << "new-device-5678" << "";
    QTest::newRow("unknown code") << "9999" << false << true << "" << "";
    QTest::newRow("three digits") << "567" << false << false << "previous-id" << "";
    QTest::newRow("letters") << "12a4" << false << false << "previous-id" << "";
    QTest::newRow("path characters") << "../1" << false << false << "previous-id" << "";
  }

  void deviceCode() {
    QFETCH(QString, code);
    QFETCH(bool, ok);
    QFETCH(bool, sent);
    QFETCH(QString, storedDevice);
    QFETCH(QString, deviceStore);
    saveDeviceId("previous-id");
    auth()->deviceCodeController.set(code);
    QCOMPARE(waitOrThrow(auth()->verifyDeviceCode(nullptr, "new-device-5678")), ok);
    QCOMPARE(getDeviceId(), storedDevice);
    const std::optional<GetStoreData> store = AuthenticationController::deviceWarehouse();
    QCOMPARE(store ? store->id.value_or(QString()) : QString(), deviceStore);
    const Json calls = m_office.journal("SETTING");
    QCOMPARE(calls.size() > 0, sent);
    if (ok) {
      QCOMPARE(m_nav.currentRoute(), QStringLiteral("/login_users"));
      QVERIFY(m_toasts.has("Verification success", "Device code verified!"));
      QCOMPARE(ProductStorageImp::init().getDeviceId().value_or(QString()), QStringLiteral("new-device-5678"));
    } else {
      QCOMPARE(m_nav.currentRoute(), QStringLiteral("/splash"));
      QCOMPARE(m_toasts.toasts.last().title, QStringLiteral("Error in verifying device code!"));
    }
  }

  void deviceCodeNoReplyKeepsDeviceId() {
    saveDeviceId("previous-id");
    m_office.setOverride("SETTING", "GET", "devices/connect/*", {.drop = true});
    auth()->deviceCodeController.set("1234");
    QVERIFY(!waitOrThrow(auth()->verifyDeviceCode(nullptr, "new-device")));
    QCOMPARE(getDeviceId(), QStringLiteral("previous-id"));
    QCOMPARE(m_toasts.toasts.last().title, QStringLiteral("Error in verifying device code!"));
  }

  void manualRegistrationSendsOnceAndSavesDeviceWarehouse() {
    dataStorages().write("username", Json("cashier"));
    auth()->deviceNameController.set("Counter 3");
    const GetStoreData store{QStringLiteral("WH-002"), QStringLiteral("Riverside Store")};
    // Two clicks while the first request runs: one request. The first's answer is held at the back office
    // until the second click has been refused.
    m_office.setOverride("SETTING", "GET", "devices/add/manual", {.times = 1, .hold = true});
    auto first = auth()->registerDevice(nullptr, store, "  manual-device-1 ");
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 10000);
    auto second = auth()->registerDevice(nullptr, store, "manual-device-1");
    QVERIFY(!waitOrThrow(std::move(second)));
    QCOMPARE(m_office.releaseHeld(), 1);
    QVERIFY(waitOrThrow(std::move(first)));
    const Json calls = m_office.journal("SETTING");
    QCOMPARE(int(calls.size()), 1);
    const Json sentMap = calls[0]["json"];
    QCOMPARE(json::str(sentMap, "deviceId"), QStringLiteral("manual-device-1"));
    QCOMPARE(json::str(sentMap, "warehouseId"), QStringLiteral("WH-002"));
    QCOMPARE(json::str(sentMap, "deviceName"), QStringLiteral("Counter 3"));
    QCOMPARE(m_nav.currentRoute(), QStringLiteral("/login_users"));
    QVERIFY(m_toasts.has("Device added successfully.", "Registration Success"));
    const Json map = getSavedWareHouseData();
    QCOMPARE(json::str(json::at(map, ""), "id"), QStringLiteral("WH-002"));
    QVERIFY(!json::at(map, "cashier").is_object());

    // The same device again: refused with the back office's reason, the screen stays.
    m_nav.calls.clear();
    QVERIFY(!waitOrThrow(auth()->registerDevice(nullptr, store, "manual-device-1")));
    QCOMPARE(m_toasts.toasts.last().title, QStringLiteral("Registration Failed"));
    QVERIFY(m_nav.calls.isEmpty());
  }

  void emptyWarehouseIsNotAChoice() {
    AuthenticationController::saveDeviceWarehouse(GetStoreData{QStringLiteral(""), QStringLiteral("Nowhere")});
    QVERIFY(!AuthenticationController::deviceWarehouse());
    QVERIFY(!json::at(getSavedWareHouseData(), "").is_object());
  }

  // The store the device check names: a terminal without a store takes it, and so does one whose store it is (a
  // change named before is off); a terminal selling from another store keeps selling there, its drawers named
  // as they were, and the store waits to be taken; a store without a readable name is not taken at all.
  void deviceCheckNamesAStore_data() {
    QTest::addColumn<QString>("before");      // the terminal's store ("": none)
    QTest::addColumn<QString>("namedBefore"); // a store named and waiting ("": none)
    QTest::addColumn<QString>("named");       // what the device check names
    QTest::addColumn<QByteArray>("listed");   // that store's "name" in the back office's list as JSON ("": the fixture's)
    QTest::addColumn<QString>("after");       // the terminal's store afterwards
    QTest::addColumn<QString>("namedAfter");  // the store waiting afterwards
    QTest::addColumn<QString>("title");       // the notice ("": none)
    QTest::newRow("no store yet: taken") << "" << "" << "WH-002" << QByteArray() << "WH-002" << "" << "";
    QTest::newRow("its own store: the change named before is off") << "WH-002" << "WH-003" << "WH-002" << QByteArray()
                                                                     << "WH-002" << "" << "";
    QTest::newRow("another store: it waits") << "WH-001" << "" << "WH-002" << QByteArray() << "WH-001" << "WH-002"
                                             << "Store change waiting";
    QTest::newRow("another store again: it still waits") << "WH-001" << "WH-002" << "WH-002" << QByteArray() << "WH-001"
                                                         << "WH-002" << "Store change waiting";
    QTest::newRow("an empty name") << "WH-001" << "" << "WH-002" << QByteArray("\"\"") << "WH-001" << "" << "Store not taken";
    QTest::newRow("blanks and controls only") << "WH-001" << "" << "WH-002" << QByteArray("\" \\u202e\\n\\u0007 \"") << "WH-001"
                                              << "" << "Store not taken";
    QTest::newRow("no name") << "WH-001" << "" << "WH-002" << QByteArray("null") << "WH-001" << "" << "Store not taken";
    QTest::newRow("a name of another kind") << "" << "" << "WH-002" << QByteArray("{\"en\": \"Riverside\"}") << "" << ""
                                            << "Store not taken";
    QTest::newRow("an id not listed") << "WH-001" << "" << "WH-999" << QByteArray() << "WH-001" << "" << "";
  }

  void deviceCheckNamesAStore() {
    QFETCH(QString, before);
    QFETCH(QString, namedBefore);
    QFETCH(QString, named);
    QFETCH(QByteArray, listed);
    QFETCH(QString, after);
    QFETCH(QString, namedAfter);
    QFETCH(QString, title);
    const QMap<QString, QString> names{{"WH-001", "Downtown Store"}, {"WH-002", "Riverside Store"}, {"WH-003", "Airport Kiosk"}};
    if (!before.isEmpty()) AuthenticationController::saveDeviceWarehouse(GetStoreData{before, names.value(before)});
    if (!namedBefore.isEmpty()) StoreChangeController::nameStore(GetStoreData{namedBefore, names.value(namedBefore)});
    const Json drawers{{"cashier", "Till 2"}};
    saveSelectedPOSProfileNameData(drawers);
    if (!listed.isEmpty()) {
      Json stores = Json::array();
      for (const QString &id : names.keys()) {
        Json row{{"id", id.toStdString()}, {"name", names.value(id).toStdString()}};
        if (id == named) row["name"] = json::parse(listed).value_or(Json());
        stores.push_back(row);
      }
      m_office.setOverride("SETTING", "GET", "devices/warehouses", office::reply(Json{{"statusCode", 200}, {"result", stores}}));
    }

    waitOrThrow(auth()->findAndSaveWarehouse(nullptr, named));

    const std::optional<GetStoreData> terminal = AuthenticationController::deviceWarehouse();
    QCOMPARE(terminal ? terminal->id.value_or(QString()) : QString(), after);
    const std::optional<GetStoreData> waiting = StoreChangeController::namedStore();
    QCOMPARE(waiting ? waiting->id.value_or(QString()) : QString(), namedAfter);
    QCOMPARE(Get::find<StoreChangeController>()->named.value().has_value(), !namedAfter.isEmpty());
    // No drawer is forgotten by a device check: a change waits for them.
    QCOMPARE(getSelectedPOSProfileNameData(), drawers);
    for (const char *notice : {"Store change waiting", "Store not taken", "Store changed"})
      QCOMPARE(m_toasts.hasTitle(QString::fromLatin1(notice)), title == QLatin1String(notice));
    if (title == QLatin1String("Store not taken"))
      QVERIFY(m_toasts.has(QStringLiteral("The back office names store WH-002 for this terminal without a readable name: it is "
                                          "not taken.")));
    if (title == QLatin1String("Store change waiting"))
      QVERIFY(m_toasts.has(QStringLiteral("The back office names Riverside Store for this terminal: Downtown Store stays in use "
                                          "until Riverside Store's catalogue is downloaded.")));
  }

  // The store list for warehouse selection: a store without a readable name is not offered (it could not be
  // told apart nor chosen by its name); a list that fails keeps the stores offered and says why.
  void storeListOffersNamedStoresOnly() {
    const Json rows = Json::array({Json{{"id", "WH-001"}, {"name", "Downtown Store"}}, Json{{"id", "WH-009"}, {"name", ""}},
                                   Json{{"id", "WH-010"}, {"name", "\u202E\n\u0007"}}, Json{{"id", "WH-011"}},
                                   Json{{"id", "WH-012"}, {"name", Json::array({"x"})}},
                                   Json{{"id", "WH-002"}, {"name", "Riverside\nStore"}}});
    m_office.setOverride("WAREHOUSE", "GET", "warehouses", office::reply(Json{{"statusCode", 200}, {"result", rows}}, 0, 1));
    waitOrThrow(auth()->getStore());
    QStringList ids;
    for (const GetStoreData &store : auth()->allStores.value().data) ids << store.id.value_or(QString());
    QCOMPARE(ids, (QStringList{"WH-001", "WH-002"}));
    QVERIFY(auth()->storeListError.value().isEmpty());

    m_office.setOverride("WAREHOUSE", "GET", "warehouses", office::reply(Json{{"statusCode", 500}}, 0, 1, 500));
    waitOrThrow(auth()->getStore());
    QCOMPARE(auth()->storeListError.value(),
             QStringLiteral("The store list could not be loaded. The back office failed to answer (status 500)."));
    QCOMPARE(auth()->allStores.value().data.size(), 2);
    QVERIFY(!auth()->isLoadingStores.value());
  }

  // The change itself, without screens: a drawer of this terminal open holds it (and its cash-out opens the
  // change's screen); a catalogue the back office refuses leaves the terminal's store in use with the reason;
  // the catalogue that comes makes the named store the terminal's, and the user's, with its catalogue in use.
  void aNamedStoreIsTakenOnceItCanBe() {
    ProductSyncManager::setStartDelay(0);
    dataStorages().write("syncCompleted", Json(true));
    saveDeviceId(m_deviceId);
    AuthenticationController::saveDeviceWarehouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
    StoreChangeController::nameStore(GetStoreData{QStringLiteral("WH-002"), QStringLiteral("Riverside Store")});
    auto *change = Get::find<StoreChangeController>();
    auto *cash = Get::find<CashController>();
    // The drawer cashed out here is open again for the tests after this one.
    const auto restore = qScopeGuard([this] {
      m_office.control("POST", "/__control/state/forget", QByteArray(R"({"keys": ["drawers", "drawerTransactions"]})"));
    });
    signInOnline("supervisor", "5555");
    QCOMPARE(m_nav.calls.last(), QStringLiteral("replaceAll /store_change"));

    // This device (connected-device-1) holds Till 2 open in Downtown.
    m_office.clearJournal();
    QCOMPARE(waitOrThrow(change->change(nullptr)), StoreChangeController::Outcome::DrawerOpen);
    QCOMPARE(change->openDrawers.value(), QStringList{"Till 2"});
    QCOMPARE(change->notice.value(), QStringLiteral("The back office names Riverside Store for this terminal. Downtown Store "
                                                    "stays in use until Till 2 is cashed out; then Riverside Store's "
                                                    "catalogue is downloaded."));
    QVERIFY(m_toasts.has(QStringLiteral("Downtown Store stays in use until Till 2 is cashed out; then this terminal changes "
                                        "to Riverside Store."),
                         QStringLiteral("Store change waiting")));
    QCOMPARE(LocalBackOffice::countRequests(m_office.journal("CATALOGS"), "GET", "/api/items/mobile-app"), 0);

    // Till 2 cashed out: the drawer list that follows opens the change's screen.
    m_nav.clear();
    QVERIFY(waitOrThrow(cash->closeDrawerAtOnce(nullptr, {}, QStringLiteral("DRW-002"), QString())).ok());
    waitOrThrow(cash->initDrawerListData(nullptr));
    QTRY_COMPARE(m_nav.calls, QStringList{QStringLiteral("replaceAll /store_change")});
    QVERIFY(change->openDrawers.value().isEmpty());

    // Riverside's catalogue refused: Downtown stays the terminal's store, and the cashier reads why.
    RouteOverride refused = office::reply(Json{{"statusCode", 422}, {"message", "Closed for stock-taking"}}, 0, -1, 422);
    refused.query = QStringLiteral("warehouse_id=WH-002");
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", refused);
    QCOMPARE(waitOrThrow(change->change(nullptr)), StoreChangeController::Outcome::Failed);
    QCOMPARE(AuthenticationController::deviceWarehouse()->id.value_or(QString()), QStringLiteral("WH-001"));
    QCOMPARE(getSavedWareHouse()->id.value_or(QString()), QStringLiteral("WH-001"));
    QVERIFY(ProductStorageImp::init().getCatalogueStore().value_or(GetStoreData{}).id != QStringLiteral("WH-002"));
    QVERIFY2(change->notice.value().contains(QStringLiteral("Downtown Store stays in use: Riverside Store's catalogue could "
                                                            "not be downloaded. The back office answered with status 422. "
                                                            "It said: \"Closed for stock-taking\".")),
             qPrintable(change->notice.value()));
    QVERIFY(m_toasts.has(QStringLiteral("Riverside Store's catalogue could not be downloaded: Downtown Store stays in use."),
                         QStringLiteral("Store not changed")));
    QCOMPARE(StoreChangeController::namedStore()->id.value_or(QString()), QStringLiteral("WH-002"));

    // The catalogue comes: the terminal sells from Riverside.
    m_office.clearOverrides();
    m_office.clearJournal();
    QCOMPARE(waitOrThrow(change->change(nullptr)), StoreChangeController::Outcome::Changed);
    QCOMPARE(AuthenticationController::deviceWarehouse()->id.value_or(QString()), QStringLiteral("WH-002"));
    QCOMPARE(getSavedWareHouse()->id.value_or(QString()), QStringLiteral("WH-002"));
    QCOMPARE(ProductStorageImp::init().getCatalogueStore().value_or(GetStoreData{}).id.value_or(QString()), QStringLiteral("WH-002"));
    QVERIFY(!StoreChangeController::namedStore());
    QVERIFY(change->notice.value().isEmpty());
    QVERIFY(m_toasts.has(QStringLiteral("This terminal now sells from Riverside Store (was Downtown Store): Riverside Store's "
                                        "catalogue is in use."),
                         QStringLiteral("Store changed")));
    const Json storeData = Preferences::read(QStringLiteral("storeData"));
    QVERIFY(storeData.is_string() && QString::fromStdString(storeData.get<std::string>()).contains(QStringLiteral("WH-002")));
    for (const Json &e : m_office.journal("CATALOGS"))
      if (json::str(e, "path") == QLatin1String("/api/items/mobile-app"))
        QVERIFY2(json::str(e, "query").contains(QStringLiteral("warehouse_id=WH-002")), qPrintable(json::str(e, "query")));
    // Nothing is named any more: another change finds nothing to do.
    QCOMPARE(waitOrThrow(change->change(nullptr)), StoreChangeController::Outcome::NothingNamed);
  }

  // A store the cashier chose in Settings > Warehouse is taken as a named store is, catalogue first: choosing it
  // changes nothing of the terminal's store; a drawer of this terminal open refuses it (it stays chosen, and a
  // cash-out does not take it by itself); a catalogue the back office refuses leaves the terminal's store, the
  // user's, the catalogue in use and the drawer names as they were, with the reason; the catalogue that comes
  // makes it the terminal's store. It goes before the store the back office names, which it then replaces.
  void aStoreChosenInSettingsIsTakenOnceItsCatalogueComes() {
    ProductSyncManager::setStartDelay(0);
    dataStorages().write("syncCompleted", Json(true));
    saveDeviceId(m_deviceId);
    const GetStoreData downtown{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")};
    const GetStoreData riverside{QStringLiteral("WH-002"), QStringLiteral("Riverside Store")};
    AuthenticationController::saveDeviceWarehouse(downtown);
    StoreChangeController::nameStore(GetStoreData{QStringLiteral("WH-003"), QStringLiteral("Airport Kiosk")});
    auto *change = Get::find<StoreChangeController>();
    auto *cash = Get::find<CashController>();
    const auto restore = qScopeGuard([this] {
      m_office.control("POST", "/__control/state/forget", QByteArray(R"({"keys": ["drawers", "drawerTransactions"]})"));
    });
    signInOnline("supervisor", "5555");
    saveSelectedPOSProfileName(QStringLiteral("Till 2"));
    const Json drawerNames = getSelectedPOSProfileNameData();
    const Json storeDataBefore = Preferences::read(QStringLiteral("storeData"));
    const auto unchanged = [&] {
      QCOMPARE(AuthenticationController::deviceWarehouse()->id.value_or(QString()), QStringLiteral("WH-001"));
      QCOMPARE(getSavedWareHouse()->id.value_or(QString()), QStringLiteral("WH-001"));
      QVERIFY(ProductStorageImp::init().getCatalogueStore().value_or(GetStoreData{}).id != QStringLiteral("WH-002"));
      QCOMPARE(getSelectedPOSProfileNameData(), drawerNames);
      QCOMPARE(Preferences::read(QStringLiteral("storeData")), storeDataBefore);
    };

    // Chosen while the drawer list is not loaded yet: the store-change screen opens; nothing is saved.
    QVERIFY(!cash->isDrawerListLoaded.value());
    m_nav.clear();
    QCOMPARE(auth()->saveWarehouseChoice(riverside.name.value(), riverside, true), AuthenticationController::WarehouseSave::Changing);
    QCOMPARE(m_nav.calls, QStringList{QStringLiteral("replaceAll /store_change")});
    QCOMPARE(change->target()->id.value_or(QString()), QStringLiteral("WH-002"));
    unchanged();
    QVERIFY(!m_toasts.has(QStringLiteral("Warehouse Updated!")));

    // This device holds Till 2 open in Downtown: the change is refused, asks for no catalogue, and the store
    // stays chosen.
    m_office.clearJournal();
    QCOMPARE(waitOrThrow(change->change(nullptr)), StoreChangeController::Outcome::DrawerOpen);
    QCOMPARE(change->notice.value(), QStringLiteral("Riverside Store was chosen for this terminal. Downtown Store stays in use "
                                                    "while Till 2 is open on this terminal."));
    QCOMPARE(LocalBackOffice::countRequests(m_office.journal("CATALOGS"), "GET", "/api/items/mobile-app"), 0);
    QCOMPARE(change->chosen.value()->id.value_or(QString()), QStringLiteral("WH-002"));
    QVERIFY(!m_toasts.hasTitle(QStringLiteral("Store change waiting")));
    unchanged();

    // Till 2 cashed out: the change the cashier asked for waits for the cashier, not for the drawer list.
    m_nav.clear();
    QVERIFY(waitOrThrow(cash->closeDrawerAtOnce(nullptr, {}, QStringLiteral("DRW-002"), QString())).ok());
    waitOrThrow(cash->initDrawerListData(nullptr));
    QVERIFY(change->openDrawers.value().isEmpty());
    QVERIFY(m_nav.calls.isEmpty());

    // Riverside's catalogue refused: Downtown stays the terminal's store, and the cashier reads why.
    RouteOverride refused = office::reply(Json{{"statusCode", 422}, {"message", "Closed\nfor stock-taking"}}, 0, -1, 422);
    refused.query = QStringLiteral("warehouse_id=WH-002");
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", refused);
    QCOMPARE(waitOrThrow(change->change(nullptr)), StoreChangeController::Outcome::Failed);
    QVERIFY2(change->notice.value().startsWith(QStringLiteral("Riverside Store was chosen for this terminal. Downtown Store "
                                                              "stays in use: Riverside Store's catalogue could not be "
                                                              "downloaded. The back office answered with status 422. It "
                                                              "said: \"Closed for stock-taking\".")),
             qPrintable(change->notice.value()));
    QVERIFY(m_toasts.has(QStringLiteral("Riverside Store's catalogue could not be downloaded: Downtown Store stays in use."),
                         QStringLiteral("Store not changed")));
    QCOMPARE(change->chosen.value()->id.value_or(QString()), QStringLiteral("WH-002"));
    QCOMPARE(StoreChangeController::namedStore()->id.value_or(QString()), QStringLiteral("WH-003"));
    unchanged();

    // The catalogue comes: the terminal sells from Riverside, and the named store it went before is forgotten.
    m_office.clearOverrides();
    m_office.clearJournal();
    QCOMPARE(waitOrThrow(change->change(nullptr)), StoreChangeController::Outcome::Changed);
    QCOMPARE(AuthenticationController::deviceWarehouse()->id.value_or(QString()), QStringLiteral("WH-002"));
    QCOMPARE(getSavedWareHouse()->id.value_or(QString()), QStringLiteral("WH-002"));
    QCOMPARE(ProductStorageImp::init().getCatalogueStore().value_or(GetStoreData{}).id.value_or(QString()), QStringLiteral("WH-002"));
    const Json storeData = Preferences::read(QStringLiteral("storeData"));
    QVERIFY(storeData.is_string() && QString::fromStdString(storeData.get<std::string>()).contains(QStringLiteral("WH-002")));
    const Json drawerNamesAfter = getSelectedPOSProfileNameData();
    for (const auto &entry : drawerNamesAfter.items()) QCOMPARE(entry.value(), Json(""));
    QVERIFY(!change->chosen.value());
    QVERIFY(!StoreChangeController::namedStore());
    QVERIFY(change->notice.value().isEmpty());
    QVERIFY(m_toasts.has(QStringLiteral("Warehouse Updated!"), QStringLiteral("Success"), QStringLiteral("success")));
    QVERIFY(!m_toasts.hasTitle(QStringLiteral("Store changed")));
    for (const Json &e : m_office.journal("CATALOGS"))
      if (json::str(e, "path") == QLatin1String("/api/items/mobile-app"))
        QVERIFY2(json::str(e, "query").contains(QStringLiteral("warehouse_id=WH-002")), qPrintable(json::str(e, "query")));

    // A store chosen and then kept, or chosen in a session that has ended, is not taken.
    change->choose(downtown);
    QVERIFY(!change->notice.value().isEmpty());
    change->keep();
    QVERIFY(!change->chosen.value());
    QVERIFY(change->notice.value().isEmpty());
    change->choose(downtown);
    signInOnline("cashier", "1111");
    QVERIFY(!change->chosen.value());
    QCOMPARE(waitOrThrow(change->change(nullptr)), StoreChangeController::Outcome::NothingNamed);
    QCOMPARE(AuthenticationController::deviceWarehouse()->id.value_or(QString()), QStringLiteral("WH-002"));
  }

  // -------------------------------------------------------------------------------------------- sign-in

  // Without the start-up's counter, the invoices waiting are those the invoice box holds: its rows and a list an
  // earlier version left under its key; a value of another kind there counts nothing.
  void pendingInvoicesWithoutACounterAreTheBoxes() {
    QCOMPARE(AuthenticationController::pendingInvoiceCount(), 0);
    RecordBox box = RecordStore::box(QStringLiteral("invoiceList"));
    QVERIFY(box.appendRow(Json{{"name", "INV-1"}}) > 0);
    QVERIFY(box.appendRow(Json{{"name", "INV-2"}}) > 0);
    QCOMPARE(AuthenticationController::pendingInvoiceCount(), 2);
    QVERIFY(box.put(QStringLiteral("invoiceList"), Json::array({Json{{"name", "OLD-1"}}, Json{{"name", "OLD-2"}}, Json{{"name", "OLD-3"}}})));
    QCOMPARE(AuthenticationController::pendingInvoiceCount(), 5);
    QVERIFY(box.put(QStringLiteral("invoiceList"), Json{{"name", "OLD-1"}}));
    QCOMPARE(AuthenticationController::pendingInvoiceCount(), 2);
  }

  void onlineSignInFillsTheSession_data() {
    QTest::addColumn<bool>("synced");
    QTest::addColumn<int>("waitingInvoices");
    QTest::addColumn<QString>("route");
    QTest::addColumn<int>("page");
    QTest::newRow("first sign-in: first sync") << false << 2 << "/first_sync" << 0;
    QTest::newRow("synced: home") << true << 0 << "/home" << 0;
    QTest::newRow("synced, invoices waiting: Invoice page") << true << 2 << "/home" << 3;
  }

  void onlineSignInFillsTheSession() {
    QFETCH(bool, synced);
    QFETCH(int, waitingInvoices);
    QFETCH(QString, route);
    QFETCH(int, page);
    if (synced) dataStorages().write("syncCompleted", Json(true));
    AuthenticationController::setPendingInvoiceCounter([waitingInvoices] { return waitingInvoices; });
    AuthenticationController::saveDeviceWarehouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
    ProductStorageImp::init().saveClientId("demo");
    QSignalSpy signedIn(auth(), &AuthenticationController::signedIn);

    signInOnline("cashier", "1111");

    QCOMPARE(getSessionText("token"), QStringLiteral("Bearer fbo-token-cashier-91c0f5e7"));
    QCOMPARE(getSessionText("username"), QStringLiteral("cashier"));
    QCOMPARE(getSessionText("fname"), QStringLiteral("Casey"));
    QCOMPARE(getSessionText("sid"), QStringLiteral("USR-0003"));
    QCOMPARE(getSessionText("uid"), QStringLiteral("USR-0003"));
    QCOMPARE(getLoggedInUsers(), QStringList{"cashier"});
    QCOMPARE(getSavedWareHouse()->id.value_or(QString()), QStringLiteral("WH-001"));
    QCOMPARE(auth()->bearerToken, QStringLiteral("Bearer fbo-token-cashier-91c0f5e7"));
    QVERIFY(!auth()->userIsAdmin.value());
    QVERIFY(auth()->userPermissions.value().contains("POS_VIEW_INVOICE"));
    QVERIFY(auth()->currentUser.value().has_value());
    QCOMPARE(auth()->currentUser.value()->username, QStringLiteral("cashier"));
    QCOMPARE(signedIn.count(), 1);
    QCOMPARE(m_nav.currentRoute(), route);
    QVERIFY(m_toasts.has("Login successful", "Login"));
    QCOMPARE(Get::find<HomeScreenController>()->pageIndex.value(), page);
    // Typed texts are gone once the user is in.
    QVERIFY(auth()->loginIdController.value().isEmpty());
    QVERIFY(auth()->passcodeController.value().isEmpty());

    // The request carried the passcode; the stored record holds only a hash of it.
    const Json login = m_office.journal("AUTH");
    QCOMPARE(json::str(login[0]["json"], "password"), QStringLiteral("1111"));
    const QList<OfflineAuthData> users = storedUsers();
    QCOMPARE(users.size(), 1);
    QCOMPARE(users[0].username, QStringLiteral("cashier"));
    QCOMPARE(users[0].tenantId, QStringLiteral("demo"));
    QCOMPARE(users[0].storeId, QStringLiteral("WH-001"));
    QVERIFY(users[0].authToken.isEmpty()); // offline sign-in keeps no token
    QVERIFY(users[0].passcode.startsWith("$argon2id$"));
    QVERIFY(passcode_hash::verifyNow(users[0].passcode, "1111"));
    QVERIFY(!passcode_hash::verifyNow(users[0].passcode, "1112"));
  }

  void signInAgainKeepsOneRecordAtTheEnd() {
    ProductStorageImp::init().saveClientId("demo");
    signInOnline("cashier", "1111");
    signInOnline("demo", "1234");
    signInOnline("cashier", "1111");
    const QList<OfflineAuthData> users = storedUsers();
    QCOMPARE(users.size(), 2);
    QCOMPARE(users[0].username, QStringLiteral("demo"));
    QCOMPARE(users[1].username, QStringLiteral("cashier"));
    QCOMPARE(getLoggedInUsers(), (QStringList{"cashier", "demo"}));
    AuthHiveStorage s = waitOrThrow(AuthHiveStorage::init());
    QCOMPARE(waitOrThrow(s.getAuthData())->username, QStringLiteral("cashier"));
  }

  void twoUsersEachGetTheDeviceWarehouse() {
    AuthenticationController::saveDeviceWarehouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
    signInOnline("cashier", "1111");
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-003"), QStringLiteral("Airport Kiosk")}); // cashier's own choice
    signInOnline("demo", "1234");
    QCOMPARE(getSavedWareHouse()->id.value_or(QString()), QStringLiteral("WH-001"));
  }

  // A device for which the back office named no store: a user without one is sent to choose it (even with a
  // completed synchronisation), and the store a user chose on this terminal before becomes the device's, which
  // every later sign-in takes.
  void aDeviceWithoutAStoreTakesTheFirstChoice() {
    dataStorages().write("syncCompleted", Json(true));
    QVERIFY(!AuthenticationController::deviceWarehouse());
    signInOnline("demo", "1234");
    QVERIFY(!getSavedWareHouse());
    QCOMPARE(m_nav.calls.last(), QStringLiteral("replaceAll /first_sync"));

    dataStorages().write("username", Json("cashier"));
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-003"), QStringLiteral("Airport Kiosk")}); // before a sign-out
    m_nav.clear();
    signInOnline("cashier", "1111");
    QCOMPARE(AuthenticationController::deviceWarehouse()->id.value_or(QString()), QStringLiteral("WH-003"));
    QCOMPARE(m_nav.calls.last(), QStringLiteral("replaceAll /home"));
    signInOnline("demo", "1234");
    QCOMPARE(getSavedWareHouse()->id.value_or(QString()), QStringLiteral("WH-003"));
    QCOMPARE(m_nav.calls.last(), QStringLiteral("replaceAll /home"));
  }

  void wrongPasscodeOnline() {
    auth()->loginIdController.set("cashier");
    auth()->passcodeController.set("0000");
    QVERIFY(!waitOrThrow(auth()->userLogin(nullptr)));
    QVERIFY(m_toasts.has("Invalid username or password", "Authentication Error!"));
    QVERIFY(getSessionText("token").isEmpty());
    QVERIFY(m_nav.calls.isEmpty());
    QVERIFY(getLoggedInUsers().isEmpty());
  }

  void offlineSignInAfterTheBackOfficeStops() {
    // A back office of its own: this test stops it.
    LocalBackOffice office;
    QVERIFY2(office.start(), qPrintable(office.errorString()));
    office.applyEnvironment();
    ProductStorageImp::init().saveClientId("demo");
    AuthenticationController::saveDeviceWarehouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
    signInOnline("cashier", "1111");
    SignInRepository::signOut();
    auth()->onSignOut();
    QVERIFY(getSessionText("token").isEmpty());
    QVERIFY(auth()->userPermissions.value().isEmpty());

    office.stop();
    online(false);
    m_nav.calls.clear();
    m_toasts.toasts.clear();

    // Wrong passcode: refused.
    QVERIFY(!waitOrThrow(Get::find<OfflineController>()->loginOffline(nullptr, "1112", "cashier")));
    QVERIFY(m_toasts.has("Invalid credentails", "Authentication Error!"));
    QVERIFY(getSessionText("token").isEmpty());
    // User names compare exactly.
    QVERIFY(!waitOrThrow(Get::find<OfflineController>()->loginOffline(nullptr, "1111", "Cashier")));

    QVERIFY(waitOrThrow(Get::find<OfflineController>()->loginOffline(nullptr, "1111", "cashier")));
    QVERIFY(Get::find<OfflineController>()->isOfflineMode.value());
    QVERIFY(getSessionText("token").isEmpty()); // no token of the earlier online session
    QCOMPARE(getSessionText("username"), QStringLiteral("cashier"));
    QCOMPARE(getSessionText("fname"), QStringLiteral("Casey"));
    QVERIFY(auth()->checkHasPermission("POS_VIEW_INVOICE"));
    QVERIFY(!auth()->checkHasPermission("POS_WAREHOUSE"));
    QCOMPARE(getSavedWareHouse()->id.value_or(QString()), QStringLiteral("WH-001"));
    QVERIFY(m_toasts.has("Offline Login Success!", "Login"));
    QCOMPARE(m_nav.currentRoute(), QStringLiteral("/first_sync"));
    QTRY_COMPARE(auth()->offlineSavesFinished.value(), 2);
    QCOMPARE(storedUsers().size(), 1);
  }

  // The sign-in call fails without a definite refusal: a cashier whose offline record is stored signs in
  // offline, with the offline bar; without a record the message names the cause. A refusal of the back office
  // itself (4xx with its message) refuses, record or not.
  void signInWhenTheBackOfficeFails_data() {
    QTest::addColumn<RouteOverride>("answer");
    QTest::addColumn<bool>("stored");   // nora's offline record is on this terminal
    QTest::addColumn<bool>("signedIn"); // offline
    QTest::addColumn<QString>("message"); // the error toast, when not signed in
    const QString none = " No offline sign-in is stored on this terminal for this user and passcode.";
    RouteOverride down{.status = 500, .json = Json{{"message", "down"}}};
    RouteOverride gateway{.status = 502, .raw = QByteArray("<html>Bad Gateway</html>"), .contentType = "text/html"};
    RouteOverride busy{.status = 429, .json = Json{{"message", "slow down"}}};
    RouteOverride malformed{.raw = QByteArray("{\"result\": {"), .contentType = "application/json"};
    RouteOverride list{.json = Json::array({Json{{"token", "t"}}})};
    RouteOverride huge{.json = Json{{"message", "ok"}, {"result", Json{{"token", "t"}, {"user", Json{{"id", "U"}}}}}},
                       .padTo = 30ll * 1024 * 1024};
    RouteOverride silent{.json = Json{{"message", "late"}}, .delayMs = 600000};
    RouteOverride refused{.status = 401, .json = Json{{"message", "Invalid username or password"}}};
    RouteOverride forbidden{.status = 403, .json = Json{{"message", "User is blocked"}}};
    RouteOverride proxyRefusal{.status = 401, .raw = QByteArray("<html>Proxy sign-in</html>"), .contentType = "text/html"};
    QTest::newRow("500") << down << true << true << "";
    QTest::newRow("502 page") << gateway << true << true << "";
    QTest::newRow("429") << busy << true << true << "";
    QTest::newRow("200 malformed") << malformed << true << true << "";
    QTest::newRow("200 list") << list << true << true << "";
    QTest::newRow("200 of 30 MB") << huge << true << true << "";
    QTest::newRow("no answer in time") << silent << true << true << "";
    QTest::newRow("401 page of another peer") << proxyRefusal << true << true << "";
    QTest::newRow("401 with a message") << refused << true << false << "Invalid username or password";
    QTest::newRow("403 with a message") << forbidden << true << false << "User is blocked";
    QTest::newRow("500, nothing stored") << down << false << false
                                         << "The back office could not sign you in (error 500)." + none;
    QTest::newRow("30 MB, nothing stored") << huge << false << false
                                           << "The back office sent a reply too large to read" + none;
    QTest::newRow("malformed, nothing stored") << malformed << false << false
                                               << "The back office's sign-in reply could not be read." + none;
    QTest::newRow("401, nothing stored") << refused << false << false << "Invalid username or password";
  }

  void signInWhenTheBackOfficeFails() {
    QFETCH(RouteOverride, answer);
    QFETCH(bool, stored);
    QFETCH(bool, signedIn);
    QFETCH(QString, message);
    if (stored) {
      AuthHiveStorage s = waitOrThrow(AuthHiveStorage::init());
      QVERIFY(waitOrThrow(s.saveAuthData(offlineRecord("demo", "USR-77", "nora", "4321"))));
    }
    m_office.setOverride("AUTH", "POST", "auth/login", answer);
    auth()->loginIdController.set("nora");
    auth()->passcodeController.set("4321");
    QCOMPARE(waitOrThrow(auth()->userLogin(nullptr)), signedIn);
    QCOMPARE(LocalBackOffice::countRequests(m_office.journal("AUTH"), "POST", "/api/auth/login"), 1);
    QCOMPARE(Get::find<OfflineController>()->isOfflineMode.value(), signedIn);
    QCOMPARE(getSessionText("uid").isEmpty(), !signedIn);
    QVERIFY(getSessionText("token").isEmpty());
    if (signedIn) {
      QVERIFY(m_toasts.has("Offline Login Success!", "Login"));
      QCOMPARE(getSessionText("username"), QStringLiteral("nora"));
      QTRY_COMPARE(auth()->offlineSavesFinished.value(), 1);
    } else {
      QVERIFY2(m_toasts.has(message, "Authentication Error!"), qPrintable(message));
      QVERIFY(m_nav.calls.isEmpty());
    }
  }

  void offlineRefusals_data() {
    QTest::addColumn<QString>("tenant");
    QTest::addColumn<QString>("storedHash"); // "" = a real hash of 4321
    QTest::addColumn<bool>("ok");
    QTest::newRow("same tenant") << "demo" << "" << true;
    QTest::newRow("another tenant") << "northwind" << "" << false;
    QTest::newRow("plain stored passcode") << "demo" << "4321" << false;
    QTest::newRow("damaged hash") << "demo" << "$argon2id$v=19$m=8,t=1,p=1$AAAA" << false;
    QTest::newRow("empty hash") << "demo" << "$" << false;
  }

  void offlineRefusals() {
    QFETCH(QString, tenant);
    QFETCH(QString, storedHash);
    QFETCH(bool, ok);
    online(false);
    OfflineAuthData d = offlineRecord(tenant, "USR-77", "nora", "4321");
    if (!storedHash.isEmpty()) d.passcode = storedHash;
    AuthHiveStorage s = waitOrThrow(AuthHiveStorage::init());
    QVERIFY(waitOrThrow(s.saveAuthData(d)));
    QCOMPARE(waitOrThrow(Get::find<OfflineController>()->loginOffline(nullptr, "4321", "nora")), ok);
    QCOMPARE(Get::find<OfflineController>()->isOfflineMode.value(), ok);
    QCOMPARE(getSessionText("uid").isEmpty(), !ok);
    QVERIFY(getSessionText("token").isEmpty()); // an offline sign-in carries no token
    if (!ok) QVERIFY(m_toasts.has("Invalid credentails", "Authentication Error!"));
    if (ok) QTRY_COMPARE(auth()->offlineSavesFinished.value(), 1);
  }

  void offlineNoStoredUsersShowsNothing() {
    QVERIFY(!waitOrThrow(Get::find<OfflineController>()->loginOffline(nullptr, "1111", "cashier")));
    QVERIFY(m_toasts.toasts.isEmpty());
  }

  void unreadableRecordIsSkipped() {
    const OfflineAuthData good = offlineRecord("demo", "USR-1", "cashier", "1111");
    Json list = Json::array();
    list.push_back(Json{{"username", "cashier"}, {"passcode", 42}}); // damaged
    list.push_back("not a record");
    list.push_back(good.toJson());
    QVERIFY(RecordStore::box(auth_boxes::list).put(auth_boxes::list, list));
    QCOMPARE(storedUsers().size(), 1);
    QVERIFY(waitOrThrow(Get::find<OfflineController>()->loginOffline(nullptr, "1111", "cashier")));
    QCOMPARE(getSessionText("uid"), QStringLiteral("USR-1"));
    QVERIFY(getSessionText("token").isEmpty());
    QTRY_COMPARE(auth()->offlineSavesFinished.value(), 1);
  }

  void twoRecordsSameNameFirstMatchingWins() {
    AuthHiveStorage s = waitOrThrow(AuthHiveStorage::init());
    QVERIFY(waitOrThrow(s.saveAuthData(offlineRecord("demo", "USR-A", "sam", "1111"))));
    QVERIFY(waitOrThrow(s.saveAuthData(offlineRecord("demo", "USR-B", "sam", "2222"))));
    QVERIFY(waitOrThrow(s.saveAuthData(offlineRecord("demo", "USR-C", "sam", "2222"))));
    QVERIFY(waitOrThrow(Get::find<OfflineController>()->loginOffline(nullptr, "2222", "sam")));
    QCOMPARE(getSessionText("sid"), QStringLiteral("USR-B"));
    QTRY_COMPARE(auth()->offlineSavesFinished.value(), 1);
  }

  void recordRoundTripAndRejection() {
    OfflineAuthData d = offlineRecord("demo", "USR-1", "cashier", "1111");
    const Json j = d.toJson();
    QCOMPARE(int(j.size()), 13);
    QCOMPARE(QString::fromStdString(j.begin().key()), QStringLiteral("tenantId"));
    const OfflineAuthData back = OfflineAuthData::fromJson(j);
    QCOMPARE(back.toJson(), j);
    Json noAdmin = j;
    noAdmin.erase("isAdmin");
    QVERIFY(!OfflineAuthData::fromJson(noAdmin).isAdmin);
    Json nullDevice = j;
    nullDevice["deviceId"] = nullptr;
    QVERIFY(!OfflineAuthData::fromJson(nullDevice).deviceId);
    for (const char *key : {"tenantId", "passcode", "userData", "permissionIds", "firstName"}) {
      Json bad = j;
      bad[key] = 7;
      QVERIFY_THROWS_EXCEPTION(RecordReadError, OfflineAuthData::fromJson(bad));
    }
  }

  void noSecretReachesTheLog() {
    ProductStorageImp::init().saveClientId("demo");
    QString log;
    {
      LogCapture capture;
      auth()->loginIdController.set("supervisor");
      auth()->passcodeController.set("5555");
      QVERIFY(waitOrThrow(auth()->userLogin(nullptr)));
      QTRY_COMPARE(auth()->offlineSavesFinished.value(), 1);
      auth()->passcodeController.set("5556");
      auth()->loginIdController.set("supervisor");
      QVERIFY(!waitOrThrow(auth()->userLogin(nullptr)));
      SignInRepository::signOut();
      online(false);
      QVERIFY(!waitOrThrow(Get::find<OfflineController>()->loginOffline(nullptr, "5557", "supervisor")));
      QVERIFY(waitOrThrow(Get::find<OfflineController>()->loginOffline(nullptr, "5555", "supervisor")));
      QTRY_COMPARE(auth()->offlineSavesFinished.value(), 2);
      log = capture.text();
    }
    QVERIFY(!log.isEmpty());
    for (const char *secret : {"5555", "5556", "5557", "fbo-token-supervisor", "$argon2id$"})
      QVERIFY2(!log.contains(QLatin1String(secret)), secret);
  }

  void hashIsSaltedAndOffTheUiThread() {
    const QString a = waitOrThrow(passcode_hash::hash("1111"));
    const QString b = waitOrThrow(passcode_hash::hash("1111"));
    QVERIFY(a != b);
    QVERIFY(waitOrThrow(passcode_hash::verify(a, "1111")));
    QVERIFY(!waitOrThrow(passcode_hash::verify(a, "")));
    QVERIFY(!waitOrThrow(passcode_hash::verify("", "")));
  }

  // ------------------------------------------------------------------------------------- permission gate

  void permissionGate_data() {
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QStringList>("permissions");
    QTest::addColumn<QString>("code");
    QTest::addColumn<bool>("granted");
    QTest::newRow("administrator, empty list") << true << QStringList{} << "POS_GENERAL" << true;
    QTest::newRow("administrator, empty code") << true << QStringList{} << "" << true;
    QTest::newRow("code present") << false << QStringList{"POS_VIEW_CUSTOMER", "POS_GENERAL"} << "POS_GENERAL" << true;
    QTest::newRow("code absent") << false << QStringList{"POS_VIEW_CUSTOMER"} << "POS_CREATE_CUSTOMER" << false;
    QTest::newRow("case differs") << false << QStringList{"POS_GENERAL"} << "pos_general" << false;
    QTest::newRow("spacing differs") << false << QStringList{"POS_GENERAL"} << "POS_GENERAL " << false;
    QTest::newRow("empty code") << false << QStringList{"POS_GENERAL", ""} << "" << false;
  }

  void permissionGate() {
    QFETCH(bool, admin);
    QFETCH(QStringList, permissions);
    QFETCH(QString, code);
    QFETCH(bool, granted);
    QCOMPARE(permissionGranted(admin, permissions, code), granted);
    auth()->userIsAdmin.set(admin);
    auth()->userPermissions.set(permissions);
    QCOMPARE(auth()->checkHasPermission(code), granted);
  }

  void signOutForgetsTheUser() {
    auth()->userIsAdmin.set(true);
    auth()->userPermissions.set({"POS_GENERAL"});
    auth()->bearerToken = "Bearer x";
    auth()->onSignOut();
    QVERIFY(!auth()->checkHasPermission("POS_GENERAL"));
    QVERIFY(auth()->bearerToken.isEmpty());
    QVERIFY(!auth()->currentUser.value().has_value());
  }

  // ---------------------------------------------------------------------------------- drawers and the gate

  void drawerListOfThisDevice() {
    saveDeviceId("connected-device-1");
    dataStorages().write("username", Json("cashier"));
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
    CashController *cash = Get::find<CashController>();
    waitOrThrow(cash->initDrawerListData(nullptr));
    QVERIFY(cash->isDrawerListLoaded.value());
    QVERIFY(!cash->isDrawerListLoading.value());
    QCOMPARE(cash->myDrawers.value().size(), 1);
    const DrawerModelData mine = cash->myDrawers.value()[0];
    QCOMPARE(mine.name.value_or(QString()), QStringLiteral("Till 2"));
    QCOMPARE(mine.buttonName.value_or(QString()), QStringLiteral("Close"));
    QCOMPARE(mine.posProfileName.value_or(QString()), QStringLiteral("Till 2"));
    QCOMPARE(mine.id.value_or(QString()), QStringLiteral("DRW-002"));
    // Till 3 is open on another device, Till 1 is closed.
    QCOMPARE(cash->otherDrawers.value().size(), 2);
    QCOMPARE(cash->otherDrawers.value()[0].buttonName.value_or(QString()), QStringLiteral("Open"));
    QCOMPARE(cash->otherDrawers.value()[1].buttonName.value_or(QString()), QStringLiteral("Close"));
    QCOMPARE(getSelectedPOSProfileName().value_or(QString()), QStringLiteral("Till 2"));
    QVERIFY(cash->safe.value());
    QCOMPARE(cash->safe.value()->id, QStringLiteral("SAFE-001"));
    QVERIFY(cash->anyMyDrawerOpen());
    const Json calls = m_office.journal("CASHMANAGEMENT");
    QCOMPARE(QString::fromStdString(calls[0]["query"].get<std::string>()), QStringLiteral("warehouseId=WH-001"));
  }

  void drawerListFailures_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("mine");
    QTest::addColumn<int>("others");
    QTest::newRow("server error") << 500 << QByteArray(R"({"message":"down"})") << 0 << 0;
    QTest::newRow("no drawer list") << 200 << QByteArray(R"({"statusCode":200,"safe":null})") << 0 << 0;
    // A partial reply changes nothing: the lists and the stored name stay as they were.
    QTest::newRow("wrong type ends the load, nothing of it kept")
        << 200
        << QByteArray(R"({"childDrawers":[{"name":"A","isOpen":true,"openedByDeviceId":"connected-device-1"},)"
                      R"({"name":"B","isOpen":"yes"},{"name":"C","isOpen":false}]})")
        << 0 << 0;
    QTest::newRow("amount that is not a number")
        << 200 << QByteArray(R"({"childDrawers":[{"name":"A","isOpen":false,"totalAmount":"12.00"}]})") << 0 << 0;
    QTest::newRow("no drawers") << 200 << QByteArray(R"({"childDrawers":[],"safe":null})") << 0 << 0;
  }

  void drawerListFailures() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(int, mine);
    QFETCH(int, others);
    saveDeviceId("connected-device-1");
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
    saveSelectedPOSProfileName("Kept");
    m_office.setOverride("CASHMANAGEMENT", "GET", "safe-drawers",
                         {.status = status, .json = *json::parse(body)});
    CashController *cash = Get::find<CashController>();
    waitOrThrow(cash->initDrawerListData(nullptr));
    QVERIFY(cash->isDrawerListLoaded.value());
    QVERIFY(!cash->isDrawerListLoading.value());
    QCOMPARE(cash->myDrawers.value().size(), mine);
    QCOMPARE(cash->otherDrawers.value().size(), others);
    QCOMPARE(getSelectedPOSProfileName().value_or(QString()), mine ? QStringLiteral("A") : QStringLiteral("Kept"));
  }

  void drawerAmountGoesOutInTheRepositoryOrder() {
    DrawerAmount row;
    row.modeOfPaymentId = "MOP-CASH";
    row.amount = "101.03";
    row.counts = {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 3}; // one $100 bill, three cents
    const Json lines = formatCashAmountLines({row.toCashCountRow()});
    QCOMPARE(lines[0]["cash_100_bill_count"].get<double>(), 1.0);
    QCOMPARE(lines[0]["cash_1_cent_count"].get<double>(), 3.0);
    QCOMPARE(lines[0]["cash_50_bill_count"].get<double>(), 0.0);
    QCOMPARE(lines[0]["value"].get<double>(), 101.03);
  }

  // A user without a store asks for no drawer list: nothing goes out with an empty or null store id, and the
  // cashier reads which store is missing and how to set it.
  void drawerListWithoutAStoreSendsNothing_data() {
    QTest::addColumn<QString>("storeId");
    QTest::newRow("none saved") << QString();
    QTest::newRow("empty id") << QStringLiteral("");
    QTest::newRow("the text null") << QStringLiteral("null");
  }
  void drawerListWithoutAStoreSendsNothing() {
    QFETCH(QString, storeId);
    saveDeviceId("connected-device-1");
    dataStorages().write("username", Json("cashier"));
    if (!storeId.isNull()) saveSelectedWareHouse(GetStoreData{storeId, QStringLiteral("Somewhere")});
    CashController *cash = Get::find<CashController>();
    waitOrThrow(cash->initDrawerListData(nullptr));
    QVERIFY(cash->isDrawerListLoaded.value());
    QCOMPARE(LocalBackOffice::countRequests(m_office.journal("CASHMANAGEMENT"), "GET", "/api/safe-drawers"), 0);
    QVERIFY(m_toasts.has(QStringLiteral("No store is set for this terminal: the safe and drawers cannot be loaded. Choose "
                                        "one in Settings > Warehouse or sign in again."),
                         QStringLiteral("Error")));
  }

  void drawerListLoadRunsOnce() {
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
    // The first load's answer is held at the back office until the second caller is waiting on it.
    m_office.setOverride("CASHMANAGEMENT", "GET", "safe-drawers", {.times = 1, .hold = true});
    // The held answer never meets the deadline, however long the machine takes.
    NetworkHttp::setDeadlineInstead(call_deadlines::lookup, std::chrono::hours(1));
    CashController *cash = Get::find<CashController>();
    auto first = cash->initDrawerListData(nullptr);
    QVERIFY(cash->isDrawerListLoading.value());
    bool secondDone = false;
    auto secondLoad = [&]() -> QCoro::Task<void> {
      co_await cash->initDrawerListData(nullptr); // waits for the running load
      secondDone = true;
    };
    QCoro::Task<void> second = secondLoad();
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 10000);
    QVERIFY(!secondDone);
    QVERIFY(cash->isDrawerListLoading.value());
    QCOMPARE(m_office.releaseHeld(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(secondDone, 10000);
    NetworkHttp::setDeadlineInstead(call_deadlines::lookup, std::nullopt);
    QVERIFY(!cash->isDrawerListLoading.value());
    QVERIFY(cash->isDrawerListLoaded.value());
    waitOrThrow(std::move(first));
    waitOrThrow(std::move(second));
    QCOMPARE(int(m_office.journal("CASHMANAGEMENT").size()), 1);
  }

  // ------------------------------------------------------------------------- malformed replies change nothing

  // A reply whose status says success but whose body is not the expected document is a failure: the stored
  // tenant, session, signed-in user and warehouse lists stay as they were.
  void malformedRepliesChangeNothing_data() {
    QTest::addColumn<QString>("call");  // "tenant", "device", "login", "warehouses"
    QTest::addColumn<Json>("body");     // the 200 reply of that call
    QTest::newRow("tenant without a record") << "tenant" << Json{{"statusCode", 200}, {"message", "ok"}};
    QTest::newRow("tenant name a number") << "tenant" << Json{{"statusCode", 200}, {"result", Json{{"id", "T"}, {"name", 5}}}};
    QTest::newRow("device data a text") << "device" << Json{{"statusCode", 200}, {"data", "yes"}};
    QTest::newRow("device without data") << "device" << Json{{"statusCode", 200}, {"message", "Device connected"}};
    QTest::newRow("login user a text") << "login" << Json{{"statusCode", 200}, {"result", Json{{"token", "t"}, {"user", "cashier"}}}};
    QTest::newRow("login without token") << "login" << Json{{"statusCode", 200}, {"result", Json{{"user", Json{{"id", "U"}}}}}};
    QTest::newRow("login flag a text")
        << "login" << Json{{"statusCode", 200}, {"result", Json{{"token", "t"}, {"user", Json{{"id", "U"}, {"isAdmin", "yes"}}}}}};
    QTest::newRow("login permission a number")
        << "login" << Json{{"statusCode", 200},
                           {"result", Json{{"token", "t"}, {"user", Json{{"id", "U"}, {"permissionIds", Json::array({1})}}}}}};
    QTest::newRow("warehouses without a list") << "warehouses" << Json{{"statusCode", 200}, {"totalResults", 3}};
    QTest::newRow("warehouses a map") << "warehouses" << Json{{"statusCode", 200}, {"result", Json{{"id", "WH-1"}}}};
  }

  void malformedRepliesChangeNothing() {
    QFETCH(QString, call);
    QFETCH(Json, body);
    // A terminal with a signed-in user, a device warehouse and a loaded warehouse list.
    saveDeviceId(m_deviceId);
    AuthenticationController::saveDeviceWarehouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
    signInOnline("cashier", "1111");
    waitOrThrow(auth()->getStore());
    QCOMPARE(auth()->allStores.value().data.size(), 3);
    const std::optional<SignedInUser> userBefore = auth()->currentUser.value();
    QVERIFY(userBefore);
    QStringList keysBefore = dataStorages().keys();
    QList<Json> valuesBefore;
    for (const QString &k : keysBefore) valuesBefore << dataStorages().read(k);
    m_toasts.toasts.clear();
    m_nav.clear();

    if (call == "tenant") {
      m_office.setOverride("TENANT", "GET", "tenant-info", {.json = body});
      // At start-up the terminal goes on offline with what it holds.
      QCOMPARE(waitOrThrow(auth()->verifyTenant(nullptr, "demo", QStringLiteral("demo"))), TenantResult::OfflinePicker);
      QCOMPARE(Preferences::getTenant().value_or(QString()), QStringLiteral("demo"));
    } else if (call == "device") {
      m_office.setOverride("SETTING", "GET", "devices/connect-device/*", {.json = body});
      QCOMPARE(waitOrThrow(auth()->verifyTenant(nullptr, "demo", QStringLiteral("demo"))), TenantResult::DeviceUnchecked);
      QCOMPARE(m_nav.calls.last(), QStringLiteral("replaceAll /login_users"));
    } else if (call == "login") {
      // Another user, whose offline record is not stored here (the one signed in would sign in offline).
      m_office.setOverride("AUTH", "POST", "auth/login", {.json = body});
      auth()->loginIdController.set("demo");
      auth()->passcodeController.set("1234");
      QVERIFY(!waitOrThrow(auth()->userLogin(nullptr)));
      QVERIFY(m_toasts.has("The back office's sign-in reply could not be read. No offline sign-in is stored on this "
                           "terminal for this user and passcode.",
                           "Authentication Error!"));
      QVERIFY(m_nav.calls.isEmpty());
    } else {
      m_office.setOverride("WAREHOUSE", "GET", "warehouses", {.json = body});
      waitOrThrow(auth()->getStore());
      QCOMPARE(auth()->allStores.value().data.size(), 3);
    }
    QCOMPARE(auth()->currentUser.value(), userBefore);
    QCOMPARE(dataStorages().keys(), keysBefore);
    for (int i = 0; i < keysBefore.size(); ++i)
      QVERIFY2(dataStorages().read(keysBefore[i]) == valuesBefore[i], qPrintable(keysBefore[i]));
  }

  // ------------------------------------------------------------------------------ flows the screens start

  void registrationStores() {
    const auto stores = waitOrThrow(auth()->registrationStores(nullptr));
    QVERIFY(stores);
    QCOMPARE(stores->size(), 3);
    QCOMPARE(stores->first(), (GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")}));
    m_office.setOverride("SETTING", "GET", "devices/warehouses", {.json = Json{{"statusCode", 200}}});
    QVERIFY(!waitOrThrow(auth()->registrationStores(nullptr)));
    m_office.setOverride("SETTING", "GET", "devices/warehouses", {.status = 500, .json = Json{{"message", "down"}}});
    QVERIFY(!waitOrThrow(auth()->registrationStores(nullptr)));
  }

  void loginIdStep_data() {
    QTest::addColumn<bool>("isOnline");
    QTest::addColumn<QString>("loginId");
    QTest::addColumn<int>("step"); // AuthenticationController::LoginIdStep
    QTest::addColumn<QString>("route");
    QTest::newRow("online with an id") << true << "cashier" << int(AuthenticationController::LoginIdStep::Passcode)
                                       << "push /passcode";
    QTest::newRow("online without an id") << true << "" << int(AuthenticationController::LoginIdStep::Missing) << "";
    QTest::newRow("offline") << false << "cashier" << int(AuthenticationController::LoginIdStep::Offline)
                             << "replaceThis /offline_login";
  }

  void loginIdStep() {
    QFETCH(bool, isOnline);
    QFETCH(QString, loginId);
    QFETCH(int, step);
    QFETCH(QString, route);
    online(isOnline);
    auth()->loginIdController.set(loginId);
    QObject screen;
    QCOMPARE(int(waitOrThrow(auth()->submitLoginId(&screen, 5))), step);
    if (!isOnline) QVERIFY(m_toasts.has("No Internet! Please use offline login!", "Device Offline!"));
    if (route.isEmpty()) QTRY_VERIFY(m_nav.calls.isEmpty());
    else QTRY_COMPARE(m_nav.calls.value(0), route);
    if (step == int(AuthenticationController::LoginIdStep::Passcode))
      QCOMPARE(m_nav.lastArgs<PasscodeArgs>(), std::optional(PasscodeArgs{loginId}));
  }

  // The offline screen does not follow when the user-name screen is gone before the moment has passed.
  void offlineRedirectEndsWithTheScreen() {
    online(false);
    auth()->loginIdController.set("cashier");
    auto *gone = new QObject;
    QCOMPARE(waitOrThrow(auth()->submitLoginId(gone, 10)), AuthenticationController::LoginIdStep::Offline);
    delete gone;
    // A second screen that stays, with a longer delay: by the time it moves on, the first one's moment has passed.
    QObject stays;
    QCOMPARE(waitOrThrow(auth()->submitLoginId(&stays, 40)), AuthenticationController::LoginIdStep::Offline);
    QTRY_VERIFY(!m_nav.calls.isEmpty());
    QCOMPARE(m_nav.calls, QStringList{QStringLiteral("replaceThis /offline_login")});
  }

  void loginAsOther() {
    auth()->loginIdController.set("someone");
    online(false);
    QVERIFY(!waitOrThrow(auth()->loginAsOther(nullptr)));
    QVERIFY(auth()->loginIdController.value().isEmpty());
    QVERIFY(m_toasts.has("No Internet! Please use offline login!", "Device Offline!"));
    QVERIFY(m_nav.calls.isEmpty());
    online(true);
    QVERIFY(waitOrThrow(auth()->loginAsOther(nullptr)));
    QCOMPARE(m_nav.calls, QStringList{QStringLiteral("replaceAll /login")});
  }

  void warehouseChoice_data() {
    QTest::addColumn<bool>("fromSettings");
    QTest::addColumn<QString>("selectedName"); // "" nothing chosen
    QTest::addColumn<QString>("drawerName");   // saved drawer name of the user
    QTest::addColumn<bool>("drawerOpen");      // a drawer of this device is open (list loaded)
    QTest::addColumn<int>("outcome");          // AuthenticationController::WarehouseSave
    QTest::addColumn<QString>("savedAfter");   // the user's warehouse afterwards
    QTest::addColumn<QString>("drawerNameAfter");
    QTest::addColumn<int>("page");             // the home screen's page afterwards (starts at 4)
    QTest::addColumn<QString>("catalogueOf");  // the store the catalogue in use was downloaded for ("": none recorded)
    using S = AuthenticationController::WarehouseSave;
    QTest::newRow("nothing chosen") << true << "" << "Till 1" << false << int(S::NothingChosen) << "Downtown Store"
                                    << "Till 1" << 4 << "";
    QTest::newRow("settings, drawer open") << true << "Riverside Store" << "Till 1" << true << int(S::DrawerOpen)
                                           << "Downtown Store" << "Till 1" << 4 << "WH-001";
    QTest::newRow("settings, same store, drawer name kept") << true << "Downtown Store" << "Till 1" << false
                                                            << int(S::Saved) << "Downtown Store" << "Till 1" << 4 << "WH-001";
    // Another store than the terminal's is not saved here: it is chosen, and the store-change screen downloads
    // its catalogue before it is taken (StoreChangeController), whatever catalogue is in use.
    QTest::newRow("settings, another store") << true << "Riverside Store" << "Till 1" << false << int(S::Changing)
                                             << "Downtown Store" << "Till 1" << 4 << "";
    QTest::newRow("settings, same store, no drawer name") << true << "Downtown Store" << "" << false
                                                          << int(S::SavedOpenCash) << "Downtown Store" << "" << 2 << "";
    // The terminal's store changes: the drawers named were the store's before.
    QTest::newRow("first run, drawer open does not matter") << false << "Riverside Store" << "Till 1" << true
                                                            << int(S::Saved) << "Riverside Store" << "" << 4 << "";
    QTest::newRow("settings, another store, catalogue of the store before")
        << true << "Riverside Store" << "Till 1" << false << int(S::Changing) << "Downtown Store" << "Till 1" << 4 << "WH-001";
    // The catalogue in use is not the terminal's store's: that store's is downloaded first (the first-sync
    // screen), then Cash Management.
    QTest::newRow("settings, same store, catalogue of another store")
        << true << "Downtown Store" << "Till 1" << false << int(S::SavedDownload) << "Downtown Store" << "Till 1" << 4 << "WH-003";
  }

  void warehouseChoice() {
    QFETCH(bool, fromSettings);
    QFETCH(QString, selectedName);
    QFETCH(QString, drawerName);
    QFETCH(bool, drawerOpen);
    QFETCH(int, outcome);
    QFETCH(QString, savedAfter);
    QFETCH(QString, drawerNameAfter);
    QFETCH(int, page);
    QFETCH(QString, catalogueOf);
    // The terminal's store, Downtown; another user of it has a drawer open there.
    AuthenticationController::saveDeviceWarehouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
    dataStorages().write("username", Json("supervisor"));
    saveSelectedPOSProfileName(QStringLiteral("Till 3"));
    dataStorages().write("username", Json("cashier"));
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
    saveSelectedPOSProfileName(drawerName);
    ProductStorageImp catalogue = ProductStorageImp::init();
    catalogue.clearAllData();
    if (!catalogueOf.isEmpty()) {
      QVERIFY(CatalogueStore::mergeItems(Json::array({Json{{"id", "i1"}, {"item_code", "C1"}, {"item_name", "One"}}})));
      catalogue.saveCatalogueStore(GetStoreData{catalogueOf, QStringLiteral("The store before")});
    }
    Get::find<HomeScreenController>()->pageIndex.set(4);
    CashController *cash = Get::find<CashController>();
    QList<DrawerModelData> drawers(2);
    drawers[1].isOpen = drawerOpen; // any drawer of this device blocks, not only the first
    cash->myDrawers.set(drawers);
    cash->isDrawerListLoaded.set(true);
    const std::optional<GetStoreData> store =
        selectedName == "Riverside Store" ? std::optional<GetStoreData>(GetStoreData{QStringLiteral("WH-002"), selectedName})
        : selectedName.isEmpty()          ? std::nullopt
                                          : std::optional<GetStoreData>(GetStoreData{QStringLiteral("WH-001"), selectedName});

    // A store chosen before and not taken: a save of the terminal's own store drops it.
    auto *change = Get::find<StoreChangeController>();
    change->choose(GetStoreData{QStringLiteral("WH-003"), QStringLiteral("Airport Kiosk")});

    QCOMPARE(int(auth()->saveWarehouseChoice(selectedName, store, fromSettings)), outcome);
    QCOMPARE(getSavedWareHouse()->name.value_or(QString()), savedAfter);
    QCOMPARE(getSelectedPOSProfileName().value_or(QString()), drawerNameAfter);
    QCOMPARE(Get::find<HomeScreenController>()->pageIndex.value(), page);
    const bool download = outcome == int(AuthenticationController::WarehouseSave::SavedDownload);
    const bool changing = outcome == int(AuthenticationController::WarehouseSave::Changing);
    const bool saved = outcome == int(AuthenticationController::WarehouseSave::Saved) ||
                       outcome == int(AuthenticationController::WarehouseSave::SavedOpenCash) || download;
    // A saved choice is the terminal's store; a change of it forgets every user's drawer, of the store before.
    const bool storeChanged = saved && savedAfter != QLatin1String("Downtown Store");
    QCOMPARE(AuthenticationController::deviceWarehouse()->name.value_or(QString()), savedAfter);
    QCOMPARE(json::str(getSelectedPOSProfileNameData(), "supervisor"), storeChanged ? QString() : QStringLiteral("Till 3"));
    const Json storeData = Preferences::read(QStringLiteral("storeData"));
    const std::optional<Json> kept = storeData.is_string() ? json::parse(storeData.get<std::string>()) : std::nullopt;
    QCOMPARE(kept.has_value(), saved);
    if (saved) QCOMPARE(json::str(*kept, "name"), savedAfter);
    QCOMPARE(m_toasts.has("Warehouse Updated!", "Success"), saved && fromSettings);
    QCOMPARE(m_toasts.has("Please select a warehouse!", "Error"),
             outcome == int(AuthenticationController::WarehouseSave::NothingChosen));
    // The page switches inside the home screen; the first-sync screen downloads the terminal's store's catalogue
    // first; the store-change screen the chosen store's.
    QCOMPARE(m_nav.calls, download ? QStringList{QStringLiteral("replaceAll /first_sync")}
                          : changing ? QStringList{QStringLiteral("replaceAll /store_change")}
                                     : QStringList{});
    QCOMPARE(m_toasts.hasTitle(QStringLiteral("Store changed")), download);
    // The store the change goes to: the one just chosen; a save in settings of the terminal's store dropped the
    // one chosen before; a refused or first-run save leaves it.
    const QString chosenAfter = change->chosen.value().value_or(GetStoreData{}).id.value_or(QString());
    QCOMPARE(chosenAfter, changing ? QStringLiteral("WH-002") : (saved && fromSettings) ? QString() : QStringLiteral("WH-003"));
  }

  void checkDrawerOpened_data() {
    QTest::addColumn<bool>("token");
    QTest::addColumn<QString>("profile");
    QTest::addColumn<int>("page");
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("gate");
    QTest::newRow("signed in, no drawer, Sales, loaded") << true << "" << 0 << true << false;
    QTest::newRow("a drawer name is stored") << true << "Till 2" << 0 << true << true;
    QTest::newRow("list not loaded yet") << true << "" << 0 << false << true;
    QTest::newRow("nobody signed in") << false << "" << 0 << true << true;
    QTest::newRow("another page") << true << "" << 2 << true << true;
  }

  void checkDrawerOpened() {
    QFETCH(bool, token);
    QFETCH(QString, profile);
    QFETCH(int, page);
    QFETCH(bool, loaded);
    QFETCH(bool, gate);
    Get::find<HomeScreenController>()->pageIndex.set(page);
    dataStorages().write("username", Json("cashier"));
    if (token) dataStorages().write("token", Json("Bearer t"));
    saveSelectedPOSProfileName(profile);
    CashController *cash = Get::find<CashController>();
    cash->isDrawerListLoaded.set(loaded);
    QCOMPARE(cash->checkDrawerOpened(), gate);
    QCOMPARE(cash->isDrawerOpened.value(), gate);
  }
};

QTEST_MAIN(TestAuth)
#include "test_auth.moc"
