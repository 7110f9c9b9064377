// The application shell: root application, splash routing, navigator, notices, busy overlay, dialogs,
// translations, colours, common methods.
#include <QtTest>
#include "core/json.h"
#include <QCoroTask>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkAccessManager>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>

#include "app/controller/controllers.h"
#include "app/app.h"
#include "app/components/app_navigator.h"
#include "app/components/colors.h"
#include "app/components/modal_dialog.h"
#include "app/components/process_indicator.h"
#include "app/components/toast_overlay.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/auth_controller/device_id_provider.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/login_controller/login_controller.h"
#include "app/controller/sales_controller/product_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/model/route_args.h"
#include "app/pages/splash_screen/splash_screen.h"
#include "core/clock.h"
#include "core/common_method.h"
#include "core/registry.h"
#include "utils/app_constants.h"
#include "utils/app_localizations/app_localizations.h"
#include "utils/app_paths.h"
#include "utils/environment.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/network_connectivity/network_connectivity.h"
#include "utils/network_http/network_http.h"
#include "support/scoped_clock.h"
#include "support/process_guard.h"
#include "support/fake_connectivity.h"
#include "support/waits.h"
#include "support/local_back_office.h"
#include "support/temp_stores.h"

namespace {

// The local back office's environment with the shell's own keys on top.
QHash<QString, QString> g_officeEnv;
QHash<QString, QString> baseEnv() {
  QHash<QString, QString> env = g_officeEnv;
  env.insert(QStringLiteral("APP_NAME"), QStringLiteral("Veltora"));
  env.insert(QStringLiteral("STORE_NAME"), QStringLiteral("Demo"));
  env.insert(QStringLiteral("APP_COLOR_HEX"), QStringLiteral("1A2B3C"));
  env.insert(QStringLiteral("APP_SECONDARY_COLOR_HEX"), QStringLiteral("445566"));
  env.insert(QStringLiteral("SERVER_HOST"), QStringLiteral("images.test:8080"));
  return env;
}

// Builds a wall-clock time in storeTimeZone(). The UTC row in dateFormats shows the offset it
// implies in January: 04:05:06 UTC is expected to format as 23:05:06 on the previous day, five
// hours behind.
QDateTime newYork(int y, int mo, int d, int h, int mi, int s, int ms = 0) {
  return QDateTime(QDate(y, mo, d), QTime(h, mi, s, ms), storeTimeZone());
}

} // namespace

// Member order matters: members are destroyed in reverse, so everything declared after m_guard is
// torn down before it restores the process-wide settings.
class TestShell : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends

  // Opens temporary key-value and preferences stores in initTestCase. splashVersionLine deletes
  // the preferences file under m_stores.path() to start from empty preferences.
  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences};
  // Starts with no connection and is reset to None in init. That keeps the splash offline unless a
  // test switches it to Ethernet, which lets the splash contact the back office.
  FakeConnectivity m_connectivity{QList<engine::ConnectionKind>{engine::ConnectionKind::None}};
  // A back office started once for the whole suite. Its journal records every request it gets, and
  // init clears the journal so each test sees only its own traffic.
  LocalBackOffice m_office;
  // The provider installed in initTestCase reads this field each time it is called, so a test can
  // change it before makeApp and the splash picks up the new id.
  QString m_deviceId = QStringLiteral("abc123");
  // Owns the window the app is created against. makeApp replaces it and cleanup resets it, so each
  // test gets a fresh app.
  std::unique_ptr<QWidget> m_host;
  // Route names from routeChanged, in the order they were emitted since the last makeApp.
  QStringList m_routes;

  // Destroys the previous host, if any, before building the next one. Only routes emitted after
  // the connect are recorded, so a route set while the app is being built may be missing from
  // m_routes. splashTarget allows for that case.
  VeltoraPosApp *makeApp() {
    m_host = std::make_unique<QWidget>();
    m_host->resize(1280, 800);
    VeltoraPosApp *app = VeltoraPosApp::createForTests(m_host.get());
    m_routes.clear();
    connect(app->navigator(), &AppNavigator::routeChanged, app, [this](const QString &r) { m_routes << r; });
    m_host->show();
    return app;
  }
  // The first screen the splash replaced itself with (the user picker may move on by itself, e.g. to the
  // user-name screen when no user has signed in on this terminal yet).
  QString splashTarget() const {
    // Returns the first non-splash route, and "/splash" while none has arrived, so QTRY_COMPARE
    // keeps polling. Example: recorded routes ["/splash", "/login_users", "/user_name"] give
    // "/login_users", even though the picker has already moved on.
    for (const QString &r : m_routes)
      if (r != QLatin1String("/splash")) return r;
    return QStringLiteral("/splash");
  }

private Q_SLOTS:
  // Order matters. The office must be running before its environment is copied into g_officeEnv,
  // because baseEnv reads that copy before Environment::loadFromMap. Its certificate is trusted
  // before any request is sent. The 30 ms splash wait keeps each splash test short.
  void initTestCase() {
    QVERIFY2(m_office.start(), qPrintable(m_office.errorString()));
    m_office.trustCertificate();
    g_officeEnv = m_office.environment();
    QVERIFY(m_stores.open());
    Environment::loadFromMap(baseEnv());
    ApiAppConstants::resetForTests();
    NetworkConnectivity::setSource(&m_connectivity);
    device_id::setProvider([this] { return std::optional<QString>(m_deviceId); });
    SplashScreen::setWaitMs(30);
  }

  // Restores every piece of shared state a test may have changed. The environment is loaded before
  // constants and colours are reset, so both are read again from the fresh values. The stored
  // tenant is removed, the stage is set to "prod", the network is set to offline and the device id
  // goes back to "abc123".
  void init() {
    Environment::loadFromMap(baseEnv());
    ApiAppConstants::resetForTests();
    resetAppColorsForTests();
    AppTranslations::resetForTests();
    dataStorages().erase();
    Preferences::removeTenant();
    Preferences::setStagings(QStringLiteral("prod"));
    m_connectivity.kinds = {engine::ConnectionKind::None};
    m_deviceId = QStringLiteral("abc123");
    m_office.clearJournal();
    SplashScreen::setWaitMs(30);
  }

  // Destroys the window, then delivers pending deferred deletes so screens released with
  // deleteLater are gone before the next test. It also removes any busy overlay and resets Get,
  // whose registrations the splash tests check.
  void cleanup() {
    m_host.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Circle::removeOverlay();
    Get::reset();
  }

  // --- root application and splash

  void rootAppSetsTitleAndRegistersAuthController() {
    // The Navigator and Notifier instances must be the app's own navigator and toast overlay.
    // Later tests depend on this when CommonMethod::showToast and Notifier::instance()->showBusy
    // reach the app.
    VeltoraPosApp *app = makeApp();
    QCOMPARE(app->title(), QStringLiteral("Veltora POS"));
    QVERIFY(Get::isRegistered<AuthenticationController>());
    QCOMPARE(app->navigator()->currentRoute(), QStringLiteral("/splash"));
    QCOMPARE(Navigator::instance(), static_cast<Navigator *>(app->navigator()));
    QCOMPARE(Notifier::instance(), static_cast<Notifier *>(app->toasts()));
  }

  void splashWithoutTenantOpensTenantEntry() {
    VeltoraPosApp *app = makeApp();
    // A guarded pointer, so the test can see the splash being deleted once it replaces itself.
    QPointer<QWidget> splash = app->navigator()->currentScreen();
    QVERIFY(qobject_cast<SplashScreen *>(splash.data()));
    // Every long-lived controller is there as soon as the splash screen exists.
    QVERIFY(Get::isRegistered<LoginController>());
    QVERIFY(Get::isRegistered<CashController>());
    QVERIFY(Get::isRegistered<ProductController>());
    // QTRY because the splash checks only after its 30 ms wait. With no tenant stored it replaces
    // itself with tenant entry, leaving a stack with one entry.
    QTRY_COMPARE(app->navigator()->currentRoute(), QStringLiteral("/client_id"));
    QCOMPARE(app->navigator()->routeStack(), QStringList{QStringLiteral("/client_id")});
    QTRY_VERIFY(splash.isNull());
    // The device id was read and kept in the session store.
    QCOMPARE(getDeviceId(), QStringLiteral("abc123"));
  }

  void splashWithTenantOfflineOpensUserPickerWithoutRequest() {
    // A tenant is stored but connectivity is still None from init, so the splash must go to the
    // user picker without contacting the back office. The empty journal proves that no request
    // reached it.
    Preferences::setTenant(QStringLiteral("demo"));
    VeltoraPosApp *app = makeApp();
    QTRY_COMPARE(splashTarget(), QStringLiteral("/login_users"));
    QCOMPARE(app->navigator()->routeStack().size(), 1);
    QCOMPARE(Preferences::getTenant().value_or(QString()), QStringLiteral("demo"));
    settle();
    QVERIFY(noRequestInFlight());
    QCOMPARE(m_office.journal().size(), size_t(0));
  }

  // storedTenant is the tenant left in preferences after the check; an empty value means it was
  // removed. warehouse is the name of the saved warehouse; an empty value means none was saved.
  void splashWithTenantOnline_data() {
    QTest::addColumn<QString>("tenant");
    QTest::addColumn<QString>("deviceId");
    QTest::addColumn<QString>("route");
    QTest::addColumn<QString>("storedTenant");
    QTest::addColumn<QString>("warehouse");
    QTest::newRow("known device") << "demo" << "connected-device-1" << "/login_users" << "demo" << "Downtown Store";
    QTest::newRow("known device, no warehouse") << "demo" << "connected-device-no-warehouse" << "/login_users"
                                                << "demo" << "";
    QTest::newRow("unknown device") << "demo" << "new-device" << "/device_registration" << "demo" << "";
    // The back office's refusal: the splash moves on to tenant entry.
    QTest::newRow("unknown tenant") << "nobody" << "connected-device-1" << "/client_id" << "" << "";
  }
  // Each row goes online with its own device id and stored tenant, then follows the splash's
  // requests to the back office through to the route it opens.
  void splashWithTenantOnline() {
    QFETCH(QString, tenant);
    QFETCH(QString, deviceId);
    QFETCH(QString, route);
    QFETCH(QString, storedTenant);
    QFETCH(QString, warehouse);
    m_connectivity.kinds = {engine::ConnectionKind::Ethernet};
    m_deviceId = deviceId;
    Preferences::setTenant(tenant);
    VeltoraPosApp *app = makeApp();
    // The tenant check ends with the device check (known tenant) or the tenant-info reply (unknown one).
    const QString lastPath = storedTenant.isEmpty() ? QStringLiteral("/api/tenant-info")
                                                    : QStringLiteral("/api/devices/connect-device/") + deviceId;
    // Scans the whole journal for the path that ends the check. Known-tenant rows end with
    // connect-device/<deviceId>, and the unknown tenant ends with tenant-info.
    auto lastRequestSeen = [&] {
      const Json j = m_office.journal();
      return std::any_of(j.begin(), j.end(), [&](const Json &e) { return json::str(e, "path") == lastPath; });
    };
    // Waits for the final request before checking the route, so the route is not read while the
    // splash is still waiting for replies.
    QTRY_VERIFY(lastRequestSeen());
    if (route == QLatin1String("/splash")) {
      QTRY_VERIFY(noRequestInFlight());
      settle();
      QCOMPARE(app->navigator()->currentRoute(), route);
    } else {
      QTRY_COMPARE(splashTarget(), route);
    }
    // For the "unknown tenant" row the refused tenant is expected to be removed from preferences,
    // which value_or turns into an empty string.
    QTRY_COMPARE(Preferences::getTenant().value_or(QString()), storedTenant);
    // Exactly one tenant-info request is expected, and it must carry the stored tenant in its
    // "tenant" header, including the refused one.
    const Json tenantInfo = m_office.journal("TENANT");
    QCOMPARE(tenantInfo.size(), size_t(1));
    QCOMPARE(LocalBackOffice::header(tenantInfo[0], QStringLiteral("tenant")), tenant);
    // A warehouse is saved only when the device reply names one. The no-warehouse device and the
    // unknown device leave nothing saved.
    if (!warehouse.isEmpty()) {
      QTRY_VERIFY(getSavedWareHouse().has_value());
      QCOMPARE(getSavedWareHouse()->name.value_or(QString()), warehouse);
    } else {
      QVERIFY(!getSavedWareHouse().has_value());
    }
    if (route == QLatin1String("/device_registration"))
      QCOMPARE(getDeviceId(), deviceId); // kept for the registration
  }

  void splashDisposedBeforeTheWaitEndsDoesNoCheck() {
    // A one-second wait makes sure the screen is replaced before its timer fires.
    SplashScreen::setWaitMs(1000); // long enough that the screen is left first, even in a slow instrumented build
    VeltoraPosApp *app = makeApp();
    QPointer<QWidget> splash = app->navigator()->currentScreen();
    // Replacing every route disposes the splash while its wait is still running.
    app->navigator()->replaceAll(QStringLiteral("/device_registration"));
    QTRY_VERIFY(splash.isNull());
    // Waits past the splash's timer. The route is still the one set above, which shows that no
    // check ran after the splash was disposed.
    QVERIFY(waitPastTimers(std::chrono::milliseconds(SplashScreen::waitMs())));
    // Without a tenant a check would have opened tenant entry.
    QCOMPARE(app->navigator()->currentRoute(), QStringLiteral("/device_registration"));
  }

  // The expected line is a leading space, the version, then the stage or else the tenant in
  // brackets. With neither stored, the line is empty.
  void splashVersionLine_data() {
    QTest::addColumn<QString>("stage");
    QTest::addColumn<QString>("tenant");
    QTest::addColumn<QString>("line");
    QTest::newRow("stage prod") << "prod" << "" << " " POS_VERSION " (prod)";
    QTest::newRow("no stage: tenant") << "" << "acme" << " " POS_VERSION " (acme)";
    QTest::newRow("neither: not shown") << "" << "" << "";
  }
  void splashVersionLine() {
    QFETCH(QString, stage);
    QFETCH(QString, tenant);
    QFETCH(QString, line);
    // Stored preferences are read once the splash screen starts; reset them first.
    Preferences::shutdown();
    QFile::remove(QDir(m_stores.path()).filePath(QStringLiteral("preferences.json")));
    Preferences::init(m_stores.path());
    if (!stage.isEmpty()) Preferences::setStagings(stage);
    if (!tenant.isEmpty()) Preferences::setTenant(tenant);
    // One minute is far longer than the test runs, so the splash never starts its check here.
    SplashScreen::setWaitMs(60000);
    // The splash is built directly, without an app, so the root registration the app would do is
    // done by hand first.
    controllers::registerRoot(); // the root application registers the authentication controller before the splash
    SplashScreen splash;
    splash.resize(800, 600);
    QCOMPARE(splash.versionLine(), line);
    // isLoaded is expected to be true exactly when a line is shown.
    QCOMPARE(splash.isLoaded(), !line.isEmpty());
    QCOMPARE(splash.version.value(), QStringLiteral(POS_VERSION));
    // Grabbing forces a full paint of the widget, so a failure in painting the background or the
    // line shows up here.
    splash.grab(); // paints the background and the line without failing
  }

  // Pins the build's version string, which the splashVersionLine rows embed.
  void versionOfThisBuild() { QCOMPARE(QStringLiteral(POS_VERSION), QStringLiteral("1.5.0")); }

  // The stored language "es" is taken up by the app. Spanish has its own entry for "hello", while
  // "total" and "paidReceipt" come from the French table.
  void storedLanguageSelectsTableWithFrenchFallback() {
    dataStorages().write(QStringLiteral("language"), Json("es"));
    VeltoraPosApp *app = makeApp();
    QCOMPARE(app->language(), QStringLiteral("es"));
    QCOMPARE(AppTranslations::translate(QStringLiteral("hello")), QStringLiteral("Hola"));
    QCOMPARE(AppTranslations::translate(QStringLiteral("total")), QStringLiteral("Totale"));
    QCOMPARE(AppTranslations::translate(QStringLiteral("paidReceipt")), QString::fromUtf8("REÇU PAYÉ"));
  }

  // With no stored language the app uses English, whose text here keeps a trailing space.
  void languageDefaultsToEnglish() {
    VeltoraPosApp *app = makeApp();
    QCOMPARE(app->language(), QStringLiteral("en"));
    QCOMPARE(AppTranslations::translate(QStringLiteral("paymentMethod")), QStringLiteral("PAYMENT METHOD "));
  }

  // --- translations

  void translationTable() {
    // keys() lists the languages in sorted order. English and French have the same 29 keys, and
    // Spanish has only two.
    const auto t = AppTranslations::keys();
    QCOMPARE(t.keys(), (QStringList{"en", "es", "fr"}));
    QCOMPARE(t["en"].size(), 29);
    QCOMPARE(t["fr"].size(), 29);
    QCOMPARE(t["es"].keys(), (QStringList{"hello", "welcome"}));
    QCOMPARE(t["en"].keys(), t["fr"].keys());
    QCOMPARE(t["en"]["transactionBy:"], QStringLiteral("Transaction by:"));
    QCOMPARE(t["es"]["welcome"], QString::fromUtf8("¡Bienvenido a Veltora POS!"));
  }

  // Lookup goes from the given language to French and then to the key itself. "hello" is missing
  // from both English and French, so the key comes back. An unknown language such as "de" goes
  // straight to French.
  void translationLookup_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("text");
    QTest::newRow("en") << "en" << "subTotal" << "Subtotal";
    QTest::newRow("fr") << "fr" << "subTotal" << "Total";
    QTest::newRow("es own") << "es" << "welcome" << QString::fromUtf8("¡Bienvenido a Veltora POS!");
    QTest::newRow("es -> fr") << "es" << "tip" << "Pourboire";
    QTest::newRow("en lacks hello -> fr lacks it -> key") << "en" << "hello" << "hello";
    QTest::newRow("unknown language -> fr") << "de" << "deposit" << QString::fromUtf8("Dépôt");
  }
  void translationLookup() {
    QFETCH(QString, language);
    QFETCH(QString, key);
    QFETCH(QString, text);
    QCOMPARE(AppTranslations::translate(key, language), text);
  }

  // --- colours

  void appColorFromEnvironment_data() {
    // Only exactly six hex digits, in either case, are taken as the colour, with the alpha set to
    // 0xFF. Example: "a0b1c2" becomes 0xFFA0B1C2. Empty, absent, non-hex, "#"-prefixed and
    // eight-digit values all give kDefaultAppColor.
    QTest::addColumn<bool>("present");
    QTest::addColumn<QString>("value");
    QTest::addColumn<uint>("rgba");
    QTest::newRow("six hex digits") << true << "1A2B3C" << uint(0xFF1A2B3C);
    QTest::newRow("lower case") << true << "a0b1c2" << uint(0xFFA0B1C2);
    QTest::newRow("empty") << true << "" << uint(kDefaultAppColor);
    QTest::newRow("absent") << false << "" << uint(kDefaultAppColor);
    QTest::newRow("not hex") << true << "purple" << uint(kDefaultAppColor);
    QTest::newRow("with #") << true << "#1A2B3C" << uint(kDefaultAppColor);
    QTest::newRow("eight digits") << true << "801A2B3C" << uint(kDefaultAppColor);
  }
  // Reloads the environment for the row, then resets the colours so appColor is read again from
  // the new value instead of an earlier one.
  void appColorFromEnvironment() {
    QFETCH(bool, present);
    QFETCH(QString, value);
    QFETCH(uint, rgba);
    auto env = baseEnv();
    if (present) env.insert(QStringLiteral("APP_COLOR_HEX"), value);
    else env.remove(QStringLiteral("APP_COLOR_HEX"));
    Environment::loadFromMap(env);
    resetAppColorsForTests();
    QCOMPARE(appColor().rgba(), QRgb(rgba));
    QCOMPARE(appColor().alpha(), 255);
  }

  // With no environment loaded the default colour is used. After reloading, the secondary colour
  // comes from APP_SECONDARY_COLOR_HEX "445566".
  void appColorBeforeEnvironmentLoadedIsDefault() {
    Environment::reset();
    resetAppColorsForTests();
    QCOMPARE(appColor().rgba(), kDefaultAppColor);
    Environment::loadFromMap(baseEnv());
    resetAppColorsForTests();
    QCOMPARE(secondaryAppColor().rgba(), QRgb(0xFF445566));
  }

  // --- common methods

  void dateFormats_data() {
    // One instant per row, checked against all six formats computed in the store's time zone.
    QTest::addColumn<QDateTime>("instant");
    QTest::addColumn<QString>("fullDate");
    QTest::addColumn<QString>("date");
    QTest::addColumn<QString>("isoDate");
    QTest::addColumn<QString>("time");
    QTest::addColumn<QString>("nextDate");
    QTest::addColumn<QString>("nextFullDate");
    // The fraction is one digit of tenths and is cut, not rounded: 250 ms gives ".2", 999 ms gives
    // ".9" and 40 ms gives ".0". Only the time column drops the hour's leading zero, as in
    // "9:05:03".
    QTest::newRow("23:30 New York")
        << newYork(2026, 6, 15, 23, 30, 5, 250) << "2026-06-15 23:30:05.2" << "2026-06-15 23:30:05"
        << "2026-06-15" << "23:30:05" << "2026-06-16 23:30:05" << "2026-06-16 23:30:05.2";
    QTest::newRow("given in UTC") << QDateTime(QDate(2026, 1, 10), QTime(4, 5, 6, 999), QTimeZone::utc())
                                  << "2026-01-09 23:05:06.9" << "2026-01-09 23:05:06" << "2026-01-09"
                                  << "23:05:06" << "2026-01-10 23:05:06" << "2026-01-10 23:05:06.9";
    QTest::newRow("hour unpadded") << newYork(2026, 2, 3, 9, 5, 3, 40) << "2026-02-03 09:05:03.0"
                                   << "2026-02-03 09:05:03" << "2026-02-03" << "9:05:03"
                                   << "2026-02-04 09:05:03" << "2026-02-04 09:05:03.0";
    // The next date is 24 elapsed hours later, not the same wall time. Across the spring change,
    // 12:00 becomes 13:00 the next day; across the autumn change, 12:00 becomes 11:00.
    QTest::newRow("into daylight saving") << newYork(2026, 3, 7, 12, 0, 0) << "2026-03-07 12:00:00.0"
                                          << "2026-03-07 12:00:00" << "2026-03-07" << "12:00:00"
                                          << "2026-03-08 13:00:00" << "2026-03-08 13:00:00.0";
    QTest::newRow("out of daylight saving") << newYork(2026, 10, 31, 12, 0, 0) << "2026-10-31 12:00:00.0"
                                            << "2026-10-31 12:00:00" << "2026-10-31" << "12:00:00"
                                            << "2026-11-01 11:00:00" << "2026-11-01 11:00:00.0";
  }
  // ScopedClock fixes the current time at the row's instant for this scope. The map must have
  // exactly six keys, so adding a format means updating this test.
  void dateFormats() {
    QFETCH(QDateTime, instant);
    ScopedClock clock(instant);
    const auto f = CommonMethod::currentDateFormats();
    QCOMPARE(f.size(), 6);
    QTEST(f.value("full_date"), "fullDate");
    QTEST(f.value("date"), "date");
    QTEST(f.value("iso_date"), "isoDate");
    QTEST(f.value("time"), "time");
    QTEST(f.value("next_date"), "nextDate");
    QTEST(f.value("next_full_date"), "nextFullDate");
  }

  void imageUrl_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("url");
    QTest::newRow("relative") << "items/a b.png" << "https://images.test:8080/items/a b.png";
    QTest::newRow("leading slash") << "/items/a b.png" << "https://images.test:8080/items/a b.png";
    QTest::newRow("empty") << "" << "";
  }
  void imageUrl() {
    QFETCH(QString, path);
    QTEST(ApiAppConstants::imageUrl(path), "url");
  }

  // round2 of the text "2.675" is expected to give 2.68. A null Json converts to NaN, while
  // non-numeric text throws.
  void numbersDelegateToMoney() {
    QCOMPARE(CommonMethod::round2(Json("2.675")), 2.68);
    QCOMPARE(CommonMethod::round2DisplayFixed(Json(2)), QStringLiteral("2.00"));
    QCOMPARE(CommonMethod::convertToDouble(Json("12.5")), 12.5);
    QVERIFY(std::isnan(CommonMethod::convertToDouble(Json())));
    QVERIFY_THROWS_EXCEPTION(std::exception, CommonMethod::convertToDouble(Json("abc")));
  }

  // With a null context the toast still reaches the app's overlay. The second argument is the
  // title and the kind is "success".
  void showToastForwardsToNotifier() {
    VeltoraPosApp *app = makeApp();
    CommonMethod::showToast(nullptr, QStringLiteral("Saved"), QStringLiteral("Done"));
    QVERIFY(app->toasts()->current());
    QCOMPARE(app->toasts()->current()->kind(), QStringLiteral("success"));
    QCOMPARE(app->toasts()->current()->title(), QStringLiteral("Done"));
  }

  // --- notices

  void toastColourByKind_data() {
    // Only lowercase "success" and "info" get their own colours. "warning", "Success" and an empty
    // kind all fall back to the error colour, so the match is exact and case-sensitive.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<uint>("rgba");
    QTest::newRow("success") << "success" << uint(ToastCard::kSuccessColor);
    QTest::newRow("error") << "error" << uint(ToastCard::kErrorColor);
    QTest::newRow("warning") << "warning" << uint(ToastCard::kErrorColor);
    QTest::newRow("info") << "info" << uint(ToastCard::kInfoColor);
    QTest::newRow("Success (case)") << "Success" << uint(ToastCard::kErrorColor);
    QTest::newRow("empty") << "" << uint(ToastCard::kErrorColor);
  }
  void toastColourByKind() {
    QFETCH(QString, kind);
    QFETCH(uint, rgba);
    QWidget host;
    host.resize(1000, 700);
    ToastOverlay toasts(&host);
    host.show();
    toasts.showToast(QStringLiteral("Message"), QStringLiteral("Title"), kind);
    ToastCard *card = toasts.current();
    QVERIFY(card);
    QCOMPARE(card->backgroundColor().rgba(), QRgb(rgba));
    // 480 wide, centred, near the bottom.
    QCOMPARE(card->width(), 480);
    QCOMPARE(card->geometry().center().x(), host.rect().center().x());
    QVERIFY(card->geometry().bottom() < host.height() && card->geometry().bottom() > host.height() - 60);
    // What is painted: green dominates for success, blue for news, red otherwise.
    const QImage img = card->grab().toImage();
    // Samples the painted card 12 px in from its left edge at mid-height, so the colour is checked
    // on what is drawn and not only on the property.
    const QColor px = img.pixelColor(card->cardRect().left() + 12, card->cardRect().center().y());
    if (rgba == ToastCard::kSuccessColor) QVERIFY(px.green() > px.red());
    else if (rgba == ToastCard::kInfoColor) QVERIFY(px.blue() > px.red() && px.blue() > px.green());
    else QVERIFY(px.red() > px.green());
  }

  // A notice is never cut: the card is as tall as its whole text at 480 px; a text too tall for the window at
  // that width takes a wider card; one the window cannot hold at either scrolls inside the card and stays until
  // it is tapped. A longer text stays longer, in proportion to the standard time.
  void toastHoldsItsWholeText_data() {
    // At 1000x200, eight sentences are too tall for a 480 px card, so the card widens to 960.
    // Forty sentences are too tall even at 960, so the card scrolls. A 400 px window caps the card
    // at 400.
    QTest::addColumn<QSize>("window");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("width"); // of the card's layer
    QTest::addColumn<bool>("scrolls");
    const QString sentence = QStringLiteral("The back office did not answer in time and the request was stopped. ");
    QTest::newRow("short") << QSize(1000, 700) << QStringLiteral("Short") << 480 << false;
    QTest::newRow("three lines of its own") << QSize(1000, 700) << QStringLiteral("First line\nSecond line\nThird line")
                                            << 480 << false;
    QTest::newRow("a long text") << QSize(1000, 700) << sentence.repeated(4) << 480 << false;
    QTest::newRow("too tall at 480: wider") << QSize(1000, 200) << sentence.repeated(8) << 960 << false;
    QTest::newRow("too tall at either width: it scrolls") << QSize(1000, 200) << sentence.repeated(40) << 960 << true;
    QTest::newRow("a narrow window") << QSize(400, 700) << sentence.repeated(3) << 400 << false;
  }
  void toastHoldsItsWholeText() {
    QFETCH(QSize, window);
    QFETCH(QString, message);
    QFETCH(int, width);
    QFETCH(bool, scrolls);
    QWidget host;
    host.resize(window);
    ToastOverlay toasts(&host);
    // A 60 ms display time lets the cards that do not scroll leave by themselves quickly.
    toasts.setDisplayMs(60);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    toasts.showToast(message, QStringLiteral("Error"), QStringLiteral("error"));
    QPointer<ToastCard> card = toasts.current();
    QVERIFY(card);
    QCOMPARE(card->width(), width);
    QVERIFY(host.rect().contains(card->geometry()));
    QCOMPARE(card->scrolls(), scrolls);
    // Every character is laid out, no ellipsis put in.
    QString laidOut = card->messageLabel()->visibleLines().join(QString());
    QString whole = message;
    laidOut.remove(QRegularExpression(QStringLiteral("\\s")));
    whole.remove(QRegularExpression(QStringLiteral("\\s")));
    QCOMPARE(laidOut, whole);
    const int lines = int(card->messageLabel()->visibleLines().size());
    // The label's height is a whole number of lines, so no line is cut part-way.
    QCOMPARE(card->messageLabel()->height(), lines * QFontMetrics(card->messageLabel()->font()).lineSpacing());
    QScrollArea *area = card->messageArea();
    if (scrolls) {
      // The rest is reached by scrolling; the notice waits for a tap.
      QVERIFY(area->verticalScrollBar()->isVisible());
      QVERIFY(area->verticalScrollBar()->maximum() > 0);
      // -1 means no timer is running: a scrolling notice leaves only when closed, shown here with
      // the close button.
      QCOMPARE(toasts.msLeft(), -1);
      QTest::mouseClick(card->closeButton(), Qt::LeftButton);
      QTRY_VERIFY(card.isNull());
    } else {
      // A card that does not scroll shows no scroll bar, its viewport fits the label exactly, and
      // its timer runs.
      QVERIFY(!area->verticalScrollBar()->isVisible());
      QCOMPARE(area->viewport()->height(), card->messageLabel()->height());
      QVERIFY(toasts.msLeft() > 0);
      QTRY_VERIFY(card.isNull());
    }
  }

  // The time a notice stays grows with its words past what the standard time reads (13 words a sentence).
  void aLongerNoticeStaysLonger() {
    // The standard time covers 12 words and grows in proportion beyond that. One 13-word sentence
    // at a 60 ms standard gives 60*13/12 = 65, and four sentences (52 words) give 260. Shorter
    // texts keep the standard time.
    QWidget host;
    host.resize(1000, 700);
    ToastOverlay toasts(&host);
    const QString sentence = QStringLiteral("The back office did not answer in time and the request was stopped. ");
    QCOMPARE(toasts.displayMsFor(QStringLiteral("Short")), ToastOverlay::kDefaultDisplayMs);
    toasts.setDisplayMs(60);
    QCOMPARE(toasts.displayMsFor(QStringLiteral("Short")), 60);
    QCOMPARE(toasts.displayMsFor(sentence), 60 * 13 / 12);
    QCOMPARE(toasts.displayMsFor(sentence.repeated(4)), 60 * 52 / 12);
    host.show();
    toasts.showToast(sentence.repeated(4), QStringLiteral("Error"), QStringLiteral("error"));
    // Showing the long text starts its lengthened time, not the 60 ms standard.
    QVERIFY(toasts.msLeft() > 60);
    QTRY_VERIFY(!toasts.current());
  }

  // A one-minute display time means cards leave only by a tap or the close button. The line edit
  // is there to show that keyboard focus stays where it was.
  void toastsQueueAndHideOnTap() {
    QWidget host;
    host.resize(1000, 700);
    auto *edit = new QLineEdit(&host);
    ToastOverlay toasts(&host);
    toasts.setDisplayMs(60000);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    host.activateWindow();
    edit->setFocus();
    toasts.showToast(QStringLiteral("one"), QStringLiteral("First"), QStringLiteral("success"));
    toasts.showToast(QStringLiteral("two"), QStringLiteral("Second"), QStringLiteral("error"));
    // Toasts queue: the first is shown and the second waits, counted by pendingCount.
    QCOMPARE(toasts.current()->title(), QStringLiteral("First"));
    QCOMPARE(toasts.pendingCount(), 1);
    // A notice never takes the keyboard.
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget *>(edit));
    QTest::keyClicks(edit, QStringLiteral("abc"));
    QCOMPARE(edit->text(), QStringLiteral("abc"));
    // A tap on the card hides it; the next one follows.
    QPointer<ToastCard> first = toasts.current();
    // Clicks in the middle of the drawn card, not on its button.
    QTest::mouseClick(first, Qt::LeftButton, {}, first->cardRect().center());
    QTRY_VERIFY(first.isNull());
    QTRY_VERIFY(toasts.current());
    QCOMPARE(toasts.current()->title(), QStringLiteral("Second"));
    // The close button hides it too.
    QPointer<ToastCard> second = toasts.current();
    QTest::mouseClick(second->closeButton(), Qt::LeftButton);
    QTRY_VERIFY(second.isNull());
    QVERIFY(!toasts.current());
    QCOMPARE(toasts.pendingCount(), 0);
  }

  // With a 20 ms display time the card must go away on its own, without any tap.
  void toastHidesByItself() {
    QWidget host;
    host.resize(800, 600);
    ToastOverlay toasts(&host);
    toasts.setDisplayMs(20);
    host.show();
    toasts.showToast(QStringLiteral("m"), QStringLiteral("t"), QStringLiteral("success"));
    QVERIFY(toasts.current());
    QTRY_VERIFY(!toasts.current());
  }

  // --- busy overlay

  void busyOverlayShowTwiceRemoveOnce() {
    // The click counter proves that the overlay swallows pointer input aimed at the button
    // underneath.
    QWidget host;
    host.resize(800, 600);
    auto *button = new QPushButton(QStringLiteral("Pay"), &host);
    button->setGeometry(100, 100, 200, 60);
    int clicks = 0;
    connect(button, &QPushButton::clicked, this, [&] { ++clicks; });
    host.show();
    // With no default host set, the overlay covers the window of the widget passed to show, which
    // the geometry check confirms.
    overlay::setDefaultHost(nullptr);

    // Removing an overlay that was never shown must do nothing.
    Circle::removeOverlay(); // without a show: nothing happens
    QVERIFY(!Circle::isShown());

    // Showing twice and removing once hides the overlay, so shows are not counted.
    Circle::show(button);
    Circle::show(button);
    QVERIFY(Circle::isShown());
    QVERIFY(Circle::viewEntry()->isVisible());
    QCOMPARE(Circle::viewEntry()->geometry(), host.rect());
    // Pointer input stops at the overlay.
    QCOMPARE(host.childAt(button->geometry().center()), static_cast<QWidget *>(Circle::viewEntry()));
    QTest::mouseClick(Circle::viewEntry(), Qt::LeftButton, {}, button->geometry().center());
    QCOMPARE(clicks, 0);

    Circle::removeOverlay();
    QVERIFY(!Circle::isShown());
    QVERIFY(!Circle::viewEntry()->isVisible());
    QCOMPARE(host.childAt(button->geometry().center()), static_cast<QWidget *>(button));
    // A second remove after the overlay is hidden is harmless.
    Circle::removeOverlay();
    QVERIFY(!Circle::isShown());
  }

  // When shown through the Notifier, the overlay is parented to the app widget and follows its
  // size after the window is resized.
  void busyOverlayThroughNotifierFollowsWindowSize() {
    VeltoraPosApp *app = makeApp();
    Notifier::instance()->showBusy();
    QVERIFY(Circle::isShown());
    QCOMPARE(Circle::viewEntry()->parentWidget(), static_cast<QWidget *>(app));
    m_host->resize(1400, 900);
    QTRY_COMPARE(Circle::viewEntry()->size(), app->size());
    Notifier::instance()->hideBusy();
    QVERIFY(!Circle::isShown());
  }

  // --- navigator

  void navigatorStackOperations() {
    QStackedWidget stack;
    AppNavigator nav(&stack);
    // Each factory builds a label whose text is the route followed by args.toString() and whose
    // object name is the route, so the checks can tell the screens apart.
    for (const char *r : {"/a", "/b", "/c"}) {
      const QString route = QString::fromLatin1(r);
      nav.registerRoute(route, [route](const QVariant &args) {
        auto *l = new QLabel(route + args.toString());
        l->setObjectName(route);
        return l;
      });
    }
    // An empty stack reports an empty current route.
    QCOMPARE(nav.currentRoute(), QString());
    nav.push(QStringLiteral("/a"));
    nav.push(QStringLiteral("/b"), 7);
    QCOMPARE(nav.routeStack(), (QStringList{"/a", "/b"}));
    QCOMPARE(qobject_cast<QLabel *>(nav.currentScreen())->text(), QStringLiteral("/b7"));
    QCOMPARE(stack.currentWidget(), nav.currentScreen());
    QPointer<QWidget> b = nav.currentScreen();

    // replaceThis swaps only the top entry. The old screen is removed with a deferred delete, so
    // posted events are sent before checking that it is gone.
    nav.replaceThis(QStringLiteral("/c"));
    QCOMPARE(nav.routeStack(), (QStringList{"/a", "/c"}));
    QVERIFY(nav.contains(QStringLiteral("/a")));
    QVERIFY(!nav.contains(QStringLiteral("/b")));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QVERIFY(b.isNull());

    nav.back();
    QCOMPARE(nav.routeStack(), QStringList{"/a"});
    QCOMPARE(stack.currentWidget()->objectName(), QStringLiteral("/a"));
    // back on a single-entry stack leaves it as it is.
    nav.back(); // never removes the last screen
    QCOMPARE(nav.routeStack(), QStringList{"/a"});

    nav.push(QStringLiteral("/nowhere")); // unknown: logged, nothing changes
    QCOMPARE(nav.routeStack(), QStringList{"/a"});

    // replaceAll empties the whole stack, and after the deferred deletes the stacked widget holds
    // one page.
    nav.push(QStringLiteral("/b"));
    nav.replaceAll(QStringLiteral("/c"));
    QCOMPARE(nav.routeStack(), QStringList{"/c"});
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCOMPARE(stack.count(), 1);
  }

  // A factory that throws leaves the existing stack and screen in place, so replaceAll does not
  // tear down the old routes before the new screen exists.
  void navigatorSurvivesAFailingFactory() {
    QStackedWidget stack;
    AppNavigator nav(&stack);
    nav.registerRoute(QStringLiteral("/ok"), [](const QVariant &) { return new QWidget; });
    nav.registerRoute(QStringLiteral("/bad"), [](const QVariant &) -> QWidget * { throw std::runtime_error("boom"); });
    nav.push(QStringLiteral("/ok"));
    nav.replaceAll(QStringLiteral("/bad"));
    QCOMPARE(nav.routeStack(), QStringList{"/ok"});
  }

  // A route taking a struct gets the one it was sent, or the struct's defaults when it was sent none; a value
  // of another type is a loud failure that builds nothing.
  void typedRouteGetsItsArguments_data() {
    // A missing argument gives a default-constructed PasscodeArgs with an empty username, shown as
    // "user ". Another route's struct or a bare string counts as the wrong type.
    QTest::addColumn<QVariant>("args");
    QTest::addColumn<QString>("shown"); // the screen's text; empty: no screen
    QTest::newRow("its struct") << QVariant::fromValue(PasscodeArgs{QStringLiteral("ann")}) << QStringLiteral("user ann");
    QTest::newRow("none: the defaults") << QVariant() << QStringLiteral("user ");
    QTest::newRow("another route's struct") << QVariant::fromValue(ClientIdArgs{QStringLiteral("ann")}) << QString();
    QTest::newRow("a bare text") << QVariant(QStringLiteral("ann")) << QString();
  }
  void typedRouteGetsItsArguments() {
    QFETCH(QVariant, args);
    QFETCH(QString, shown);
    QStackedWidget stack;
    AppNavigator nav(&stack);
    nav.registerRoute(QStringLiteral("/home"), [](const QVariant &) { return new QWidget; });
    nav.registerRoute<PasscodeArgs>(QStringLiteral("/passcode"),
                                    [](const PasscodeArgs &a) { return new QLabel(QStringLiteral("user ") + a.username); });
    nav.push(QStringLiteral("/home"));
    // The expected critical message is registered before the push. Besides hiding it, this makes
    // the test fail if the message never appears.
    if (shown.isEmpty())
      QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QStringLiteral("^Route /passcode takes PasscodeArgs but was given ")));
    nav.push(QStringLiteral("/passcode"), args);
    if (shown.isEmpty()) {
      QCOMPARE(nav.routeStack(), QStringList{"/home"});
      // The reason for the failure is kept in lastFailure, and the stack stays at "/home".
      QVERIFY2(nav.lastFailure().startsWith(QStringLiteral("/passcode could not be built: /passcode takes PasscodeArgs, not ")),
               qPrintable(nav.lastFailure()));
    } else {
      QCOMPARE(nav.routeStack(), (QStringList{"/home", "/passcode"}));
      QCOMPARE(qobject_cast<QLabel *>(nav.currentScreen())->text(), shown);
    }
  }

  // --- dialogs

  void dialogEndsWithItsResult() {
    QWidget host;
    host.resize(900, 700);
    host.show();
    overlay::setDefaultHost(nullptr);
    // A fixed 423x281 card with a button inside, used to check centring, painting and where the
    // focus goes.
    auto *content = new DialogCard;
    content->setFixedSize(423, 281);
    auto *ok = new QPushButton(QStringLiteral("Yes"), content);
    ok->move(200, 200);
    // The dialog opens at once; the returned task finishes only when the dialog closes.
    auto task = showAppDialog(&host, content);
    QVERIFY(hasOpenDialog());
    QCOMPARE(content->geometry().center(), host.rect().center());
    // The dimmed barrier around a white card.
    const QImage shot = host.grab().toImage();
    // The corner pixel is grey (equal red and blue, below 200), showing the dimmed barrier. The
    // pixel 60 px above the card's centre is the card's white background.
    QCOMPARE(shot.pixelColor(5, 5).red(), shot.pixelColor(5, 5).blue());
    QVERIFY(shot.pixelColor(5, 5).red() < 200);
    QCOMPARE(shot.pixelColor(content->geometry().center() + QPoint(0, -60)), QColor(Qt::white));
    // The keyboard went into the dialog.
    QCOMPARE(host.focusWidget(), static_cast<QWidget *>(ok));
    // Closes from the event loop, which QCoro::waitFor runs while waiting, passing 42 through a
    // widget inside the dialog.
    QTimer::singleShot(0, ok, [ok] { closeAppDialog(ok, 42); });
    const QVariant result = QCoro::waitFor(std::move(task));
    QCOMPARE(result.toInt(), 42);
    QVERIFY(!hasOpenDialog());
  }

  void dialogBarrierTapClosesWithoutResult() {
    QWidget host;
    host.resize(900, 700);
    host.show();
    overlay::setDefaultHost(nullptr);
    auto *content = new QWidget;
    content->setFixedSize(300, 200);
    DialogBarrier *barrier = openAppDialog(&host, content);
    QVERIFY(barrier);
    // The state is kept in a local so done and result can still be read after the dialog closes.
    auto state = barrier->state();
    // A tap inside the content leaves it open.
    QTest::mouseClick(barrier, Qt::LeftButton, {}, content->geometry().center());
    QVERIFY(!state->done);
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    QVERIFY(state->done);
    QVERIFY(!state->result.isValid());
  }

  void dialogNotDismissibleByBarrier() {
    QWidget host;
    host.resize(900, 700);
    host.show();
    overlay::setDefaultHost(nullptr);
    auto *content = new QWidget;
    content->setFixedSize(300, 200);
    // Passing false makes the dialog ignore both barrier taps and Escape; only closeAllDialogs
    // closes it.
    DialogBarrier *barrier = openAppDialog(&host, content, false);
    auto state = barrier->state();
    QTest::mouseClick(barrier, Qt::LeftButton, {}, QPoint(5, 5));
    QTest::keyClick(barrier, Qt::Key_Escape);
    QVERIFY(!state->done);
    closeAllDialogs();
    QVERIFY(state->done);
  }

  void navigationClosesDialogs() {
    VeltoraPosApp *app = makeApp();
    auto *c1 = new QWidget;
    c1->setFixedSize(200, 100);
    auto *c2 = new QWidget;
    c2->setFixedSize(200, 100);
    auto s1 = openAppDialog(app, c1)->state();
    auto s2 = openAppDialog(app, c2)->state();
    // back closes the top dialog first, the screen stays.
    app->navigator()->back();
    QVERIFY(s2->done);
    QVERIFY(!s1->done);
    QCOMPARE(app->navigator()->currentRoute(), QStringLiteral("/splash"));
    // Replacing all routes closes every remaining dialog.
    app->navigator()->replaceAll(QStringLiteral("/login_users"));
    QVERIFY(s1->done);
    QVERIFY(!hasOpenDialog());
  }

  void dialogTaskEndsWhenItsWindowGoesAway() {
    auto host = std::make_unique<QWidget>();
    host->resize(600, 400);
    host->show();
    overlay::setDefaultHost(nullptr);
    auto task = showAppDialog(host.get(), new QWidget);
    // Destroying the window must finish the task with an invalid result instead of leaving waitFor
    // blocked.
    host.reset();
    const QVariant result = QCoro::waitFor(std::move(task));
    QVERIFY(!result.isValid());
  }
};

// Provides main() for the suite; the moc output is included because the class is declared in this
// .cpp file.
QTEST_MAIN(TestShell)
#include "test_shell.moc"
