// The sign-in screens driven like a cashier against the local back office: tenant entry, device registration
// by code and manually, the user picker, passcode sign-in, the first synchronisation, warehouse selection,
// the home screen, offline sign-in after the back office is gone, and the supervisor authorisation dialog.
#include <QtTest>
#include "core/json.h"
#include <QCoroTask>
#include <QComboBox>
#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QUrlQuery>

#include "app/controller/controllers.h"
#include "app/app.h"
#include "app/components/app_navigator.h"
#include "app/components/colors.h"
#include "app/components/confirmation_dialog.h"
#include "app/components/custom_dropdown.h"
#include "app/components/modal_dialog.h"
#include "app/components/process_indicator.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/auth_controller/device_id_provider.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/model/route_args.h"
#include "app/pages/login_module/client_id_screen.h"
#include "app/pages/login_module/login_picker_new_screen.h"
#include "app/pages/login_module/offline_login_screen.h"
#include "app/pages/login_module/passcode_screen.h"
#include "app/pages/login_module/register_device.h"
#include "app/pages/login_module/user_name_screen.h"
#include "app/pages/login_module/warehouse_selection_screen.h"
#include "app/pages/splash_screen/splash_screen.h"
#include "app/widget/auth_dialog.h"
#include "app/widget/common_button.h"
#include "app/widget/dropdown_form_input.h"
#include "app/widget/form_input.h"
#include "app/widget/my_buttom.h"
#include "app/widget/pin_code_input.h"
#include "app/widget/user_account.h"
#include "core/registry.h"
#include "utils/app_constants.h"
#include "utils/app_paths.h"
#include "utils/environment.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/network_connectivity/network_connectivity.h"
#include "utils/network_http/call_deadlines.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/sign_in_repository.h"
#include "support/waits.h"
#include "support/fake_connectivity.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/log_capture.h"
#include "support/temp_stores.h"
#include "support/ui_actions.h"
#include "support/process_guard.h"
#include "signin/signin_support.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"

Q_DECLARE_METATYPE(RouteOverride)

namespace {

QHash<QString, QString> g_officeEnv;

} // namespace

class TestSignIn : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends

  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences};
  std::unique_ptr<LogCapture> m_log; // every log line of the run, to prove that no secret reaches the log
  FakeConnectivity m_connectivity;
  LocalBackOffice m_office;
  QString m_deviceId;
  std::unique_ptr<QWidget> m_host;
  VeltoraPosApp *m_app = nullptr;
  std::unique_ptr<RecordingNotifier> m_notices;

  AppNavigator *nav() const { return m_app->navigator(); }
  template <class T> T *screen() const { return qobject_cast<T *>(nav()->currentScreen()); }
  AuthenticationController *auth() const { return Get::find<AuthenticationController>(); }

  void makeApp() {
    m_host = std::make_unique<QWidget>();
    m_host->resize(1280, 800);
    m_app = VeltoraPosApp::createForTests(m_host.get());
    m_host->show();
    m_notices = std::make_unique<RecordingNotifier>(m_app->toasts());
    Notifier::setInstance(m_notices.get());
    // The entry sequence registers these beside the root application.
    controllers::registerEntry();
    controllers::registerEntryLate();
    // Stand-in for the first synchronisation when its screen is not part of this build.
    if (!nav()->hasRoute(QStringLiteral("/first_sync"))) {
      nav()->registerRoute(QStringLiteral("/first_sync"), [](const QVariant &) {
        auto *w = new QWidget();
        w->setObjectName(QStringLiteral("/first_sync"));
        QTimer::singleShot(20, w, [] {
          Navigator::instance()->replaceAll(QStringLiteral("/select_warehouse"), QVariant::fromValue(WarehouseSelectionArgs{false}));
        });
        return w;
      });
    }
  }

  // From the splash screen to the user picker of a connected device whose tenant is stored.
  void openPickerOnConnectedDevice() {
    Preferences::setTenant(QStringLiteral("demo"));
    m_deviceId = QStringLiteral("connected-device-1");
    makeApp();
  }

  // A passcode sign-in from the user-name screen (or picker) up to the request.
  void signInWithPasscode(const QString &user, const QString &passcode) { ::signInWithPasscode(nav(), user, passcode); }

private Q_SLOTS:
  void initTestCase() {
    m_log = std::make_unique<LogCapture>();
    QVERIFY2(m_office.start(), qPrintable(m_office.errorString()));
    m_office.trustCertificate();
    g_officeEnv = m_office.environment();
    g_officeEnv.insert(QStringLiteral("APP_NAME"), QStringLiteral("Veltora"));
    QVERIFY(m_stores.open());
    NetworkConnectivity::setSource(&m_connectivity);
    device_id::setProvider([this] { return std::optional<QString>(m_deviceId); });
    SplashScreen::setWaitMs(10);
    DeviceIdScreen::setOpeningDelayMs(10);
    UserNameScreen::setOfflineRedirectMs(10);
    WareHoueseSelectionScreen::setAutoMoveMs(5000);
    ProductSyncManager::setStartDelay(10);
  }

  void init() {
    Environment::loadFromMap(g_officeEnv);
    ApiAppConstants::resetForTests();
    dataStorages().erase();
    Preferences::removeTenant();
    Preferences::setStagings(QStringLiteral("prod"));
    m_connectivity.kinds = {engine::ConnectionKind::Ethernet};
    m_deviceId = QStringLiteral("new-terminal-") + QString::number(QRandomGenerator::global()->generate());
    m_office.clearOverrides();
    m_office.clearJournal();
  }

  void cleanup() {
    NetworkHttp::setDeadlineInstead(call_deadlines::signIn, std::nullopt);
    // A synchronisation still running must end before its manager goes away.
    if (auto *sync = Get::tryFind<ProductSyncManager>()) {
      sync->dispose();
      QTRY_VERIFY_WITH_TIMEOUT(!sync->isSyncing.value(), 120000);
    }
    if (Notifier::instance() == m_notices.get()) Notifier::setInstance(m_app ? m_app->toasts() : nullptr);
    closeAllDialogs();
    m_host.reset();
    m_app = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Circle::removeOverlay();
    Get::reset();
    m_notices.reset();
  }

  // --- a new terminal, all the way to the home screen

  void newTerminalByDeviceCodeReachesHome() {
    makeApp();
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/client_id"));
    auto *tenant = screen<ClientIdScreen>();
    QTRY_VERIFY(!tenant->isLoading());
    QCOMPARE(tenant->submitButton()->fillColor(), disabledFill());
    QTest::keyClicks(tenant->input(), QStringLiteral("  demo "));
    QVERIFY(tenant->submitButton()->fillColor() != disabledFill());
    QTest::keyClick(tenant->input(), Qt::Key_Return);

    // This machine is not a device of the tenant yet.
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/device_registration"));
    QCOMPARE(Preferences::getTenant().value_or(QString()), QStringLiteral("demo"));
    QCOMPARE(LocalBackOffice::header(m_office.journal("TENANT").at(0), QStringLiteral("tenant")), QStringLiteral("demo"));
    QVERIFY(m_notices->has(QStringLiteral("Please add your Device"), QStringLiteral("Failed to retrieve Device ID")));
    auto *choice = screen<RegisterDevice>();
    QCOMPARE(choice->tenantName(), QStringLiteral("Veltora Demo"));
    click(child<CommonButton>(choice, QStringLiteral("next")));
    QVERIFY(m_notices->has(QStringLiteral("Please select an option to proceed."), QStringLiteral("Error")));
    QCOMPARE(nav()->currentRoute(), QStringLiteral("/device_registration"));
    click(child<QAbstractButton>(choice, QStringLiteral("device")));
    click(child<CommonButton>(choice, QStringLiteral("next")));

    QTRY_COMPARE(nav()->currentRoute(), QString::fromLatin1(kDeviceCodeRoute));
    auto *code = screen<DeviceIdScreen>();
    QTRY_VERIFY(!code->isLoading());
    // A code for which the back office names no store: the first user to sign in chooses the terminal's.
    QTest::keyClicks(code->codeInput(), QStringLiteral("13a5"));
    QCOMPARE(code->codeInput()->text(), QStringLiteral("135"));
    QVERIFY(!code->isCodeComplete());
    click(code->submitButton()); // inert with three digits
    settle();
    QVERIFY(noRequestInFlight());
    QCOMPARE(LocalBackOffice::countRequests(m_office.journal("SETTING"), "GET", "/api/devices/connect/"), 0);
    QTest::keyClicks(code->codeInput(), QStringLiteral("7"));
    QVERIFY(code->isCodeComplete());
    // Backspace in the cells takes one digit.
    QTest::keyClick(code->codeInput(), Qt::Key_Backspace);
    QCOMPARE(code->codeInput()->text(), QStringLiteral("135"));
    QVERIFY(!code->isCodeComplete());
    QTest::keyClicks(code->codeInput(), QStringLiteral("7"));
    QVERIFY(code->isCodeComplete());
    QCOMPARE(code->submitButton()->fillColor(), QColor::fromRgba(0xFF874AC9));
    click(code->submitButton());

    // Connected: the user picker, which has nobody to offer yet and opens the user-name screen.
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/login"));
    QVERIFY(m_notices->has(QStringLiteral("Verification success"), QStringLiteral("Device code verified!")));
    QCOMPARE(getDeviceId(), m_deviceId);
    QVERIFY(!screen<UserNameScreen>()->cancelButton()->isVisible());

    signInWithPasscode(QStringLiteral("cashier"), QStringLiteral("1111"));
    QTRY_VERIFY(nav()->currentRoute() == QLatin1String("/first_sync") ||
                nav()->currentRoute() == QLatin1String("/select_warehouse"));
    QVERIFY(getSessionText("token").startsWith(QStringLiteral("Bearer ")));
    QCOMPARE(getLoggedInUsers(), QStringList{QStringLiteral("cashier")});

    // The user has no warehouse: it is chosen before the first catalogue download, which asks for nothing yet.
    QTRY_COMPARE_WITH_TIMEOUT(nav()->currentRoute(), QStringLiteral("/select_warehouse"), 20000);
    QCOMPARE(LocalBackOffice::countRequests(m_office.journal("CATALOGS"), "GET", "/api/items/mobile-app"), 0);
    auto *warehouse = screen<WareHoueseSelectionScreen>();
    QTRY_VERIFY(warehouse->isLoaded());
    QTRY_VERIFY(warehouse->dropdown()->isVisible());
    QCOMPARE(warehouse->titleLabel()->text(), QStringLiteral("Select Warehouse"));
    QVERIFY(!warehouse->button()->isVisible());
    const auto entries = warehouse->dropdown()->entries();
    QCOMPARE(entries.size(), 4);
    QCOMPARE(entries.first().label, QStringLiteral("Select an option"));
    warehouse->dropdown()->choose(2); // "Riverside Store"
    QTRY_VERIFY(warehouse->button()->isVisible());
    QCOMPARE(warehouse->button()->text(), QStringLiteral("Next"));
    click(warehouse->button());

    // Then the first synchronisation, whose every catalogue page carries the chosen warehouse, and home.
    QTRY_COMPARE_WITH_TIMEOUT(nav()->currentRoute(), QStringLiteral("/home"), 60000);
    QCOMPARE(nav()->routeStack(), QStringList{QStringLiteral("/home")});
    int pages = 0;
    for (const Json &e : m_office.journal("CATALOGS")) {
      if (e["path"] != "/api/items/mobile-app") continue;
      ++pages;
      QCOMPARE(QUrlQuery(QString::fromStdString(e["query"].get<std::string>())).queryItemValue(QStringLiteral("warehouse_id")),
               QStringLiteral("WH-002"));
    }
    QVERIFY(pages >= 1);
    QCOMPARE(getUsername(), QStringLiteral("cashier"));
    QCOMPARE(getSavedWareHouse()->id.value_or(QString()), QStringLiteral("WH-002"));
    // The first user's choice is the terminal's store.
    QCOMPARE(AuthenticationController::deviceWarehouse().value_or(GetStoreData{}).id.value_or(QString()), QStringLiteral("WH-002"));
    QCOMPARE(json::str(json::parse(Preferences::read(QStringLiteral("storeData")).is_string()
                                       ? Preferences::read(QStringLiteral("storeData")).get<std::string>()
                                       : std::string("{}"))
                           .value_or(Json::object()),
                       "name"),
             QStringLiteral("Riverside Store"));
  }

  void manualRegistrationSendsOnceAndOpensThePicker() {
    Preferences::setTenant(QStringLiteral("demo"));
    makeApp();
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/device_registration"));
    auto *choice = screen<RegisterDevice>();
    click(child<QAbstractButton>(choice, QStringLiteral("manual")));
    QCOMPARE(choice->selectedOption(), QStringLiteral("manual"));
    click(child<CommonButton>(choice, QStringLiteral("next")));
    QTRY_COMPARE(nav()->currentRoute(), QString::fromLatin1(kRegisterDeviceManualRoute));
    auto *manual = screen<RegisterDeviceManual>();
    QTRY_VERIFY(manual->isOpened());
    QCOMPARE(manual->deviceId(), m_deviceId);
    QCOMPARE(manual->storeDropdown()->items(),
             (QStringList{QStringLiteral("Downtown Store"), QStringLiteral("Riverside Store"), QStringLiteral("Airport Kiosk")}));
    QCOMPARE(manual->storeDropdown()->hintText(), QStringLiteral("Select Please select Store"));
    Q_EMIT manual->storeDropdown()->comboBox()->activated(2);
    QCOMPARE(manual->selectedStoreId().value_or(QString()), QStringLiteral("WH-003"));
    // The device's own warehouse, under the empty user name.
    QCOMPARE(json::str(json::at(getSavedWareHouseData(), ""), "id"), QStringLiteral("WH-003"));
    QTest::keyClicks(manual->deviceNameInput(), QStringLiteral("Till 2"));

    // A second click while the back office holds the first one's answer: one request.
    m_office.setOverride("SETTING", "GET", "devices/add/manual", RouteOverride{.times = 1, .hold = true});
    click(manual->nextButton());
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 10000);
    click(manual->nextButton());
    settle();
    QCOMPARE(LocalBackOffice::countRequests(m_office.journal("SETTING"), "GET", "/api/devices/add/manual"), 1);
    QCOMPARE(m_office.releaseHeld(), 1);
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/login"));
    QCOMPARE(LocalBackOffice::countRequests(m_office.journal("SETTING"), "GET", "/api/devices/add/manual"), 1);
    const Json sent = m_office.journal("SETTING");
    for (const Json &e : sent) {
      if (!json::str(e, "path").startsWith(QStringLiteral("/api/devices/add/manual"))) continue;
      const Json body = json::at(e, "json");
      QCOMPARE(json::str(body, "warehouseId"), QStringLiteral("WH-003"));
      QCOMPARE(json::str(body, "deviceId"), m_deviceId);
      QCOMPARE(json::str(body, "deviceName"), QStringLiteral("Till 2"));
    }
    QVERIFY(m_notices->has(QStringLiteral("Device added successfully."), QStringLiteral("Registration Success")));
  }

  void tenantEntryRefusals_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    QTest::addColumn<int>("requests");
    QTest::newRow("empty") << "" << "Please enter a Vendor number" << 0;
    QTest::newRow("blanks only") << "   " << "Please enter a Vendor number" << 0;
    QTest::newRow("control character") << "de\tmo" << "Please enter a Vendor number" << 0;
    // The back office's own reason is shown.
    QTest::newRow("unknown tenant") << "nobody" << "Tenant not found" << 1;
  }
  void tenantEntryRefusals() {
    QFETCH(QString, typed);
    QFETCH(QString, message);
    QFETCH(int, requests);
    makeApp();
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/client_id"));
    auto *tenant = screen<ClientIdScreen>();
    QTRY_VERIFY(!tenant->isLoading());
    auth()->tenantController.set(typed); // what the field holds (a tab cannot be typed into it)
    click(tenant->submitButton());
    QTRY_COMPARE(tenant->message(), message);
    QTRY_VERIFY(!tenant->isSubmitting());
    // The refusal stands in the line under the field, not only in the screen's state.
    auto *line = tenant->findChild<QLabel *>(QStringLiteral("message"));
    QVERIFY(line);
    QVERIFY(line->isVisible());
    QCOMPARE(line->text(), message);
    QVERIFY(saveScreenshot(m_host.get(), QStringLiteral("client_id_refused_") +
                                             QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_'))));
    QCOMPARE(int(m_office.journal("TENANT").size()), requests);
    QCOMPARE(nav()->currentRoute(), QStringLiteral("/client_id"));
    QCOMPARE(Preferences::getTenant().value_or(QString()), QString());
  }

  void wrongDeviceCodeStays() {
    Preferences::setTenant(QStringLiteral("demo"));
    makeApp();
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/device_registration"));
    click(child<QAbstractButton>(screen<RegisterDevice>(), QStringLiteral("device")));
    click(child<CommonButton>(screen<RegisterDevice>(), QStringLiteral("next")));
    QTRY_COMPARE(nav()->currentRoute(), QString::fromLatin1(kDeviceCodeRoute));
    auto *code = screen<DeviceIdScreen>();
    QTRY_VERIFY(!code->isLoading());
    QTest::keyClicks(code->codeInput(), QStringLiteral("9999"));
    click(code->submitButton());
    // The back office's reason, not a network message (the reachability probe is not consulted for a refusal).
    QTRY_VERIFY(m_notices->has(QStringLiteral("Invalid device code"), QStringLiteral("Error in verifying device code!")));
    QTRY_VERIFY(!code->isVerifying());
    QCOMPARE(nav()->currentRoute(), QString::fromLatin1(kDeviceCodeRoute));
    QCOMPARE(code->codeInput()->text(), QStringLiteral("9999"));
  }

  // --- sign-in on a connected device

  void wrongPasscodeStaysOnThePasscodeScreen() {
    openPickerOnConnectedDevice();
    signInWithPasscode(QStringLiteral("cashier"), QStringLiteral("9999"));
    QTRY_VERIFY(m_notices->has(QStringLiteral("Invalid username or password"), QStringLiteral("Authentication Error!")));
    auto *pass = screen<PasscodeScreen>();
    QVERIFY(pass);
    QTRY_VERIFY(!pass->isBusy());
    QCOMPARE(nav()->currentRoute(), QStringLiteral("/passcode"));
    QVERIFY(getSessionText("token").isEmpty());
    QVERIFY(getLoggedInUsers().isEmpty());
  }

  void passcodeDoubleClickSendsOnce() {
    openPickerOnConnectedDevice();
    // The sign-in's answer is held at the back office until the second click has been handled.
    m_office.setOverride("AUTH", "POST", "auth/login", RouteOverride{.times = 1, .hold = true});
    // The held answer never meets the deadline (an offline sign-in), however long the machine takes.
    NetworkHttp::setDeadlineInstead(call_deadlines::signIn, std::chrono::hours(1));
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/login"));
    QTest::keyClicks(screen<UserNameScreen>()->input(), QStringLiteral("cashier"));
    click(screen<UserNameScreen>()->submitButton());
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/passcode"));
    auto *pass = screen<PasscodeScreen>();
    QTest::keyClicks(pass->passcodeInput(), QStringLiteral("1111"));
    QTRY_VERIFY(auth()->passCodeStatus.value());
    click(pass->submitButton());
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 10000);
    QVERIFY(pass->isBusy());
    QCOMPARE(pass->submitButton()->label(), QStringLiteral("Logging.."));
    click(pass->submitButton());
    QVERIFY(m_notices->has(QStringLiteral("Please wait...!"), QStringLiteral("Logging in")));
    settle();
    QCOMPARE(LocalBackOffice::countRequests(m_office.journal("AUTH"), "POST", "/api/auth/login"), 1);
    QCOMPARE(m_office.releaseHeld(), 1);
    QTRY_VERIFY(nav()->currentRoute() != QLatin1String("/passcode"));
    NetworkHttp::setDeadlineInstead(call_deadlines::signIn, std::nullopt);
    QCOMPARE(LocalBackOffice::countRequests(m_office.journal("AUTH"), "POST", "/api/auth/login"), 1);
  }

  // Return submits the passcode, also after the fourth digit gave up the keyboard.
  void returnSubmitsThePasscode() {
    openPickerOnConnectedDevice();
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/login"));
    QTest::keyClicks(screen<UserNameScreen>()->input(), QStringLiteral("cashier"));
    click(screen<UserNameScreen>()->submitButton());
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/passcode"));
    auto *pass = screen<PasscodeScreen>();
    QApplication::setActiveWindow(m_host.get());
    QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
    QTest::keyClicks(pass->passcodeInput(), QStringLiteral("1111"));
    QTRY_VERIFY(auth()->passCodeStatus.value());
    QTest::keyClick(m_host->windowHandle(), Qt::Key_Return);
    QTRY_COMPARE(LocalBackOffice::countRequests(m_office.journal("AUTH"), "POST", "/api/auth/login"), 1);
    QTRY_VERIFY(nav()->currentRoute() != QLatin1String("/passcode"));
  }

  void passcodeEntryRefusesLettersAndValidates() {
    openPickerOnConnectedDevice();
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/login"));
    QTest::keyClicks(screen<UserNameScreen>()->input(), QStringLiteral("demo"));
    click(screen<UserNameScreen>()->submitButton());
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/passcode"));
    auto *pass = screen<PasscodeScreen>();
    QTest::keyClicks(pass->passcodeInput(), QStringLiteral("1a2b3"));
    QCOMPARE(auth()->passcodeController.value(), QStringLiteral("123"));
    QCOMPARE(pass->passcodeInput()->cellTexts(),
             (QStringList{QStringLiteral("•"), QStringLiteral("•"), QStringLiteral("•"), QString()}));
    QVERIFY(!auth()->passCodeStatus.value());
    click(pass->submitButton()); // inactive with three digits
    settle();
    QVERIFY(noRequestInFlight());
    QCOMPARE(LocalBackOffice::countRequests(m_office.journal("AUTH"), "POST", "/api/auth/login"), 0);
    QTest::keyClicks(pass->passcodeInput(), QStringLiteral("4"));
    QVERIFY(auth()->passCodeStatus.value());
    QVERIFY(pass->validationText().isEmpty());
  }

  // --- the supervisor authorisation dialog

  void supervisorDialog_data() {
    QTest::addColumn<QString>("user");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("how"); // "submit", "drop", "close"
    QTest::addColumn<bool>("authenticated");
    QTest::addColumn<QString>("notice");
    QTest::newRow("approved") << "supervisor" << "super1234" << "submit" << true << "";
    QTest::newRow("refused with message") << "cashier" << "cashier1234" << "submit" << false
                                          << "User is not allowed to approve open prices";
    QTest::newRow("no reply") << "supervisor" << "super1234" << "drop" << false << "Product verification failed";
    QTest::newRow("cancelled") << "supervisor" << "super1234" << "close" << false << "";
  }
  void supervisorDialog() {
    QFETCH(QString, user);
    QFETCH(QString, password);
    QFETCH(QString, how);
    QFETCH(bool, authenticated);
    QFETCH(QString, notice);
    openPickerOnConnectedDevice();
    saveLoggedInUsers({QStringLiteral("supervisor"), QStringLiteral("cashier")});
    // The picker settles first (no saved user: the user-name screen); moving on replaces every screen and closes
    // every dialog, so nothing may be opened before.
    QTRY_VERIFY(nav()->currentRoute() != QLatin1String("/splash") &&
                (nav()->currentRoute() != QLatin1String("/login_users") || !getLoggedInUsers().isEmpty()));
    if (how == QLatin1String("drop"))
      m_office.setOverride("AUTH", "POST", "auth/verify-open-product", RouteOverride{.drop = true, .times = -1});
    SwitchController *sw = switchController();
    sw->turnSwitchOn();

    std::optional<open_product_auth::Approval> result;
    auto run = [&]() -> QCoro::Task<void> { result = co_await showAuthDialog(m_app, QStringLiteral("item-7")); };
    auto task = run();
    QTRY_COMPARE(DialogBarrier::openDialogs().size(), 1);
    auto *dialog = qobject_cast<AuthDialog *>(DialogBarrier::openDialogs().last()->content());
    QVERIFY(dialog);
    QTRY_VERIFY(!sw->isSwitchOn.value()); // the dialog's fields take the keyboard

    // Step 1: an empty price is refused; typing clears the error.
    click(dialog->nextButton());
    QVERIFY(!dialog->isSecondStep());
    QVERIFY(dialog->mrpError()->isVisible());
    QTest::keyClicks(dialog->mrpInput(), QStringLiteral("12.50"));
    QVERIFY(!dialog->mrpError()->isVisible());
    click(dialog->nextButton());
    QVERIFY(dialog->isSecondStep());
    // Step 2 shows the price being approved, not as an input.
    QVERIFY(dialog->approvedPrice()->isVisible());
    QVERIFY(dialog->approvedPrice()->text().contains(QStringLiteral("12.50")));
    QCOMPARE(dialog->userNames(), (QStringList{QStringLiteral("supervisor"), QStringLiteral("cashier")}));
    QVERIFY(!dialog->submitButton()->isEnabled());
    // A tile fills the user name and hands the focus to the password.
    for (UserAccount *t : dialog->tiles()->findChildren<UserAccount *>()) {
      if (t->userName() == user) click(t);
    }
    QCOMPARE(dialog->userNameInput()->text(), user);
    QVERIFY(!dialog->submitButton()->isEnabled());
    QTest::keyClicks(dialog->passwordInput(), password);
    QVERIFY(dialog->submitButton()->isEnabled());

    if (how == QLatin1String("close")) click(dialog->closeButton());
    else click(dialog->submitButton());
    QTRY_VERIFY_WITH_TIMEOUT(result.has_value(), 15000);
    QCOMPARE(result->isAuthenticated, authenticated);
    QCOMPARE(result->enteredMrp, authenticated ? std::optional<QString>(QStringLiteral("12.50")) : std::nullopt);
    if (!notice.isEmpty()) QVERIFY(m_notices->has(notice, QStringLiteral("Error")));
    // However it closed, the scanner has the keyboard back.
    QVERIFY(sw->isSwitchOn.value());

    const int sent = LocalBackOffice::countRequests(m_office.journal("AUTH"), "POST", "/api/auth/verify-open-product");
    QVERIFY(how == QLatin1String("close") ? sent == 0 : sent >= 1);
    for (const Json &e : m_office.journal("AUTH")) {
      if (!json::str(e, "path").startsWith(QStringLiteral("/api/auth/verify-open-product"))) continue;
      const Json body = json::at(e, "json");
      QCOMPARE(json::str(body, "productId"), QStringLiteral("item-7"));
      QCOMPARE(json::str(body, "username"), user);
    }
  }

  void supervisorDialogDismissedByTheBarrier() {
    openPickerOnConnectedDevice();
    // The picker settles first (no saved user: the user-name screen); moving on replaces every screen and closes
    // every dialog, so nothing may be opened before.
    QTRY_VERIFY(nav()->currentRoute() != QLatin1String("/splash") &&
                (nav()->currentRoute() != QLatin1String("/login_users") || !getLoggedInUsers().isEmpty()));
    SwitchController *sw = switchController();
    sw->turnSwitchOn();
    std::optional<open_product_auth::Approval> result;
    auto run = [&]() -> QCoro::Task<void> { result = co_await showAuthDialog(m_app, QString()); };
    auto task = run();
    QTRY_COMPARE(DialogBarrier::openDialogs().size(), 1);
    QTRY_VERIFY(!sw->isSwitchOn.value());
    DialogBarrier *barrier = DialogBarrier::openDialogs().last();
    QTest::mouseClick(barrier, Qt::LeftButton, Qt::NoModifier, QPoint(3, 3));
    QTRY_VERIFY(result.has_value());
    QVERIFY(!result->isAuthenticated);
    QVERIFY(!result->enteredMrp);
    QVERIFY(sw->isSwitchOn.value());
  }

  // --- warehouse selection on the first run

  void firstRunWithSavedWarehouseMovesOnByItself() {
    openPickerOnConnectedDevice();
    // The picker settles first (no saved user: the user-name screen), so it cannot replace what follows.
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/login"));
    dataStorages().write(QStringLiteral("username"), Json("cashier"));
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
    WareHoueseSelectionScreen::setAutoMoveMs(50);
    nav()->replaceAll(QStringLiteral("/select_warehouse"), QVariant::fromValue(WarehouseSelectionArgs{false}));
    auto *screenNow = screen<WareHoueseSelectionScreen>();
    QVERIFY(screenNow && !screenNow->fromSettings());
    QTRY_VERIFY(screenNow->isLoaded());
    QCOMPARE(screenNow->selectedName(), QStringLiteral("Downtown Store"));
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/home"));
    QCOMPARE(nav()->routeStack(), QStringList{QStringLiteral("/home")});
    WareHoueseSelectionScreen::setAutoMoveMs(5000);
  }

  void firstRunPlaceholderRefusesTheButton() {
    openPickerOnConnectedDevice();
    // The picker settles first (no saved user: the user-name screen), so it cannot replace what follows.
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/login"));
    dataStorages().write(QStringLiteral("username"), Json("cashier"));
    nav()->replaceAll(QStringLiteral("/select_warehouse"), QVariant::fromValue(WarehouseSelectionArgs{false}));
    auto *w = screen<WareHoueseSelectionScreen>();
    QTRY_VERIFY(w->isLoaded());
    QTRY_VERIFY(w->dropdown()->isVisible());
    QVERIFY(!w->button()->isVisible()); // no warehouse yet: no button
    w->dropdown()->choose(1);
    QTRY_VERIFY(w->button()->isVisible());
    w->dropdown()->choose(0); // back to the placeholder
    QTRY_VERIFY(w->selectedName().isEmpty());
    click(w->button());
    QTRY_VERIFY(m_notices->has(QStringLiteral("Please select a warehouse!"), QStringLiteral("Error")));
    QCOMPARE(nav()->currentRoute(), QStringLiteral("/select_warehouse"));
    QVERIFY(!getSavedWareHouse());
  }

  // A store-less terminal at its first sign-in whose store list gives no store to choose once (it fails, is
  // silent, or lists no store with a readable name): the screen says why and offers Try Again and Back to Sign
  // In; Try Again lists the stores, and the one chosen becomes the terminal's. A silent list is held: the screen
  // says it waits, then names the silence after the look-up deadline, and only then is the reply let go.
  void storeListFailsThenTryAgain_data() {
    QTest::addColumn<RouteOverride>("fault");
    QTest::addColumn<QString>("cause");
    QTest::newRow("500") << office::reply(Json{{"statusCode", 500}, {"message", "database\ndown"}}, 0, 1, 500)
                         << "The store list could not be loaded. The back office failed to answer (status 500). It said: "
                            "\"database down\".";
    RouteOverride malformed;
    malformed.raw = QByteArray("{\"statusCode\": 200, \"result\": [");
    malformed.contentType = "application/json";
    malformed.times = 1;
    QTest::newRow("malformed") << malformed << "The store list could not be loaded. The back office's reply could not be read.";
    QTest::newRow("no store") << office::reply(Json{{"statusCode", 200}, {"result", Json::array()}}, 0, 1)
                              << "The back office lists no store this terminal can sell from.";
    // Rows that are no store at all are left out as well.
    QTest::newRow("rows that are no store")
        << office::reply(Json{{"statusCode", 200}, {"result", Json::array({1, "a", nullptr, Json::array()})}}, 0, 1)
        << "The back office lists no store this terminal can sell from.";
    QTest::newRow("no readable name")
        << office::reply(Json{{"statusCode", 200},
                              {"result", Json::array({Json{{"id", "WH-001"}, {"name", ""}},
                                                      Json{{"id", "WH-002"}, {"name", " \n\t\u0007\u202E "}},
                                                      Json{{"id", "WH-003"}}})}},
                         0, 1)
        << "The back office lists 3 stores, none with a readable name: none can be chosen.";
    QTest::newRow("one store without a name")
        << office::reply(Json{{"statusCode", 200}, {"result", Json::array({Json{{"id", "WH-001"}, {"name", "\r\n"}}})}}, 0, 1)
        << "The back office lists 1 store, without a readable name: it cannot be chosen.";
    RouteOverride held;
    held.hold = true;
    held.times = 1;
    QTest::newRow("silent") << held << "The store list could not be loaded. The back office did not answer in time.";
  }
  void storeListFailsThenTryAgain() {
    QFETCH(RouteOverride, fault);
    QFETCH(QString, cause);
    Preferences::setTenant(QStringLiteral("demo"));
    m_deviceId = QStringLiteral("connected-device-no-warehouse");
    makeApp();
    m_host->resize(1280, 720);
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/login"));
    // This machine's network answers: a silence is the back office's.
    NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult::Reachable));
    const auto noProbe = qScopeGuard([] { NetworkHttp::setProbe(nullptr); });
    m_office.setOverride(QStringLiteral("WAREHOUSE"), QStringLiteral("GET"), QStringLiteral("warehouses"), fault);
    signInWithPasscode(QStringLiteral("demo"), QStringLiteral("1234"));
    QTRY_COMPARE_WITH_TIMEOUT(nav()->currentRoute(), QStringLiteral("/select_warehouse"), 20000);
    auto *w = screen<WareHoueseSelectionScreen>();
    if (fault.hold) {
      // The list is on its way: the screen says so and keeps its way back.
      QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 20000);
      QTRY_VERIFY(w->isLoaded());
      QVERIFY(w->waitingLabel()->isVisible());
      QCOMPARE(w->waitingLabel()->text(), QStringLiteral("Asking the back office for its stores\u2026"));
      QVERIFY(w->backButton()->isVisible());
      QVERIFY(!w->errorLabel()->isVisible());
      QVERIFY(!w->dropdown()->isVisible());
      QVERIFY2(screen_checks::lowContrastTexts(w).isEmpty(), qPrintable(screen_checks::lowContrastTexts(w).join(", ")));
      QVERIFY(saveScreenshot(m_host.get(), QStringLiteral("store_list_waiting")));
    }
    // The look-up deadline names the silence; the held reply goes out only once the cause is on the screen.
    const int deadlineMs = int(call_deadlines::lookup.count());
    QTRY_VERIFY_WITH_TIMEOUT(w->errorLabel()->isVisible(), 3 * deadlineMs);
    if (fault.hold) m_office.releaseHeld();
    QCOMPARE(w->titleLabel()->text(), QStringLiteral("Select Warehouse"));
    QCOMPARE(w->errorLabel()->text(), cause);
    QVERIFY(!w->waitingLabel()->isVisible());
    QVERIFY(!w->dropdown()->isVisible());
    QVERIFY(w->retryButton()->isVisible());
    QVERIFY(w->backButton()->isVisible());
    QVERIFY2(screen_checks::clippedTexts(w).isEmpty(), qPrintable(screen_checks::clippedTexts(w).join(", ")));
    QVERIFY2(screen_checks::lowContrastTexts(w).isEmpty(), qPrintable(screen_checks::lowContrastTexts(w).join(", ")));
    QVERIFY(saveScreenshot(m_host.get(), QStringLiteral("store_list_failed_") + QString::fromLatin1(QTest::currentDataTag())));

    // Asked again: the list comes, and the choice is saved as the terminal's store.
    click(w->retryButton());
    QTRY_VERIFY(w->dropdown()->isVisible());
    QVERIFY(!w->errorLabel()->isVisible());
    QVERIFY(!w->retryButton()->isVisible());
    QVERIFY(!w->backButton()->isVisible());
    QVERIFY(!w->waitingLabel()->isVisible());
    QCOMPARE(LocalBackOffice::countRequests(m_office.journal("WAREHOUSE"), "GET", "/api/warehouses"), 2);
    w->dropdown()->choose(2); // "Riverside Store"
    QTRY_VERIFY(w->button()->isVisible());
    click(w->button());
    QTRY_COMPARE_WITH_TIMEOUT(nav()->currentRoute(), QStringLiteral("/home"), 30000);
    QCOMPARE(AuthenticationController::deviceWarehouse().value_or(GetStoreData{}).id.value_or(QString()), QStringLiteral("WH-002"));
    QCOMPARE(getSavedWareHouse().value_or(GetStoreData{}).id.value_or(QString()), QStringLiteral("WH-002"));
  }

  // The way back from a store list that failed, that lists no store, or that is still on its way: the sign-in
  // picker; the next sign-in asks for the list again.
  void storeListLeadsBackToSignIn_data() {
    QTest::addColumn<RouteOverride>("fault");
    QTest::addColumn<QString>("cause"); // empty: Back is tapped while the list is on its way
    QTest::newRow("503") << office::reply(Json{{"statusCode", 503}}, 0, 1, 503)
                         << "The store list could not be loaded. The back office failed to answer (status 503).";
    QTest::newRow("no store") << office::reply(Json{{"statusCode", 200}, {"result", Json::array()}}, 0, 1)
                              << "The back office lists no store this terminal can sell from.";
    RouteOverride held;
    held.hold = true;
    held.times = 1;
    QTest::newRow("on its way") << held << QString();
  }
  void storeListLeadsBackToSignIn() {
    QFETCH(RouteOverride, fault);
    QFETCH(QString, cause);
    Preferences::setTenant(QStringLiteral("demo"));
    m_deviceId = QStringLiteral("connected-device-no-warehouse");
    makeApp();
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/login"));
    m_office.setOverride(QStringLiteral("WAREHOUSE"), QStringLiteral("GET"), QStringLiteral("warehouses"), fault);
    const auto release = qScopeGuard([this] { m_office.releaseHeld(); });
    signInWithPasscode(QStringLiteral("demo"), QStringLiteral("1234"));
    QTRY_COMPARE_WITH_TIMEOUT(nav()->currentRoute(), QStringLiteral("/select_warehouse"), 20000);
    auto *w = screen<WareHoueseSelectionScreen>();
    if (cause.isEmpty()) {
      QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 20000);
      QTRY_VERIFY(w->waitingLabel()->isVisible());
    } else {
      QTRY_COMPARE_WITH_TIMEOUT(w->errorLabel()->text(), cause, 20000);
    }
    QVERIFY(w->backButton()->isVisible());
    click(w->backButton());
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/login_users"));
    QVERIFY(!AuthenticationController::deviceWarehouse());
  }

  // --- warehouse selection from settings

  void warehouseFromSettings_data() {
    QTest::addColumn<bool>("openDrawerSecond");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("drawerName");
    QTest::addColumn<bool>("blocked");
    QTest::addColumn<int>("page");
    QTest::addColumn<QString>("drawerNameAfter");
    QTest::newRow("open drawer blocks") << true << "Riverside Store" << "Till A" << true << 2 << "Till A";
    QTest::newRow("same store, drawer name kept") << false << "Downtown Store" << "Till A" << false << 4 << "Till A";
    // Another store than the terminal's goes to the store-change screen, where the change itself checks the
    // back office's drawer list: it holds Till 2 open on this device, so the change is refused in the same words
    // (and the drawer this device has open is the user's).
    QTest::newRow("other store, a drawer open on the back office's list") << false << "Riverside Store" << "Till A" << true
                                                                          << 2 << "Till 2";
    QTest::newRow("same store, no drawer name") << false << "Downtown Store" << "" << false << 2 << "";
  }
  void warehouseFromSettings() {
    QFETCH(bool, openDrawerSecond);
    QFETCH(QString, choice);
    QFETCH(QString, drawerName);
    QFETCH(bool, blocked);
    QFETCH(int, page);
    QFETCH(QString, drawerNameAfter);
    openPickerOnConnectedDevice();
    // The picker settles first (no saved user: the user-name screen), so it cannot replace what follows.
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/login"));
    dataStorages().write(QStringLiteral("username"), Json("cashier"));
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
    saveSelectedPOSProfileName(drawerName);
    auto *home = Get::find<HomeScreenController>();
    home->pageIndex.set(4);
    auto *cash = Get::find<CashController>();
    // Only a drawer after the first one is open: it still blocks the change.
    QList<DrawerModelData> drawers(2);
    drawers[0].name = QStringLiteral("Till B");
    drawers[0].isOpen = false;
    drawers[1].name = QStringLiteral("Till A");
    drawers[1].isOpen = openDrawerSecond;
    cash->myDrawers.set(drawers);
    cash->isDrawerListLoaded.set(true);
    const QStringList stackBefore = nav()->routeStack();

    auto *tab = new WareHoueseSelectionScreen(true, m_host.get());
    std::unique_ptr<QWidget> holder(tab);
    tab->resize(900, 700);
    tab->show();
    QTRY_VERIFY(tab->isLoaded());
    QTRY_VERIFY(tab->dropdown()->isVisible());
    QCOMPARE(tab->button()->text(), QStringLiteral("Save"));
    QCOMPARE(tab->dropdown()->shownText(), QStringLiteral("Downtown Store"));
    const auto entries = tab->dropdown()->entries();
    for (int i = 0; i < entries.size(); ++i) {
      if (entries[i].label == choice) tab->dropdown()->choose(i);
    }
    QTRY_COMPARE(tab->selectedName(), choice);
    click(tab->button());
    // Another store, not refused by the tab's own drawer list: the store-change screen.
    const bool changeScreen = choice != QLatin1String("Downtown Store") && !openDrawerSecond;
    if (changeScreen) QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/store_change"));
    if (blocked) {
      QTRY_COMPARE_WITH_TIMEOUT(DialogBarrier::openDialogs().size(), 1, 20000);
      auto *confirm = qobject_cast<ConfirmationDialogComponent *>(DialogBarrier::openDialogs().last()->content());
      QVERIFY(confirm);
      QCOMPARE(confirm->titleLabel()->text(), QStringLiteral("Open Drawer Exists!"));
      QCOMPARE(confirm->descriptionLabel()->text(), QStringLiteral("Please close existing drawer to change warehouse!"));
      QCOMPARE(confirm->confirmButton()->text(), QStringLiteral("Ok"));
      click(confirm->confirmButton());
      QTRY_COMPARE(DialogBarrier::openDialogs().size(), 0);
      QCOMPARE(getSavedWareHouse()->id.value_or(QString()), QStringLiteral("WH-001"));
      QCOMPARE(AuthenticationController::deviceWarehouse()->id.value_or(QString()), QStringLiteral("WH-001"));
      QVERIFY(!m_notices->has(QStringLiteral("Warehouse Updated!")));
    } else {
      QTRY_VERIFY(m_notices->has(QStringLiteral("Warehouse Updated!"), QStringLiteral("Success")));
      QCOMPARE(getSavedWareHouse()->name.value_or(QString()), choice);
    }
    QCOMPARE(home->pageIndex.value(), page);
    QCOMPARE(getSelectedPOSProfileName().value_or(QString()), drawerNameAfter);
    if (changeScreen) {
      // The home screen follows the store-change screen, alone.
      QTRY_COMPARE(nav()->routeStack(), QStringList{QStringLiteral("/home")});
      return;
    }
    // The page switched inside the home screen: no second home screen was pushed. (The picker may have moved
    // on to the user-name screen by itself meanwhile, which replaces it in place.)
    QCOMPARE(nav()->routeStack().size(), stackBefore.size());
    QCOMPARE(nav()->routeStack().count(QStringLiteral("/home")), stackBefore.count(QStringLiteral("/home")));
  }

  // The terminal was closed while another user was signed in: the checks at start and the sign-in carry none
  // of that session's token or cookie values, and a sign-out removes the new ones from the file at once.
  void signInSendsNoCredentialsOfAnEarlierSession() {
    dataStorages().write(QStringLiteral("token"), Json("Bearer EARLIER-token-5a1c"));
    dataStorages().write(QStringLiteral("sid"), Json("USR-0003"));
    dataStorages().write(QStringLiteral("uid"), Json("USR-0003"));
    dataStorages().write(QStringLiteral("fname"), Json("Casey"));
    dataStorages().write(QStringLiteral("syncCompleted"), Json(true));
    openPickerOnConnectedDevice();
    signInWithPasscode(QStringLiteral("demo"), QStringLiteral("1234"));
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/home"));

    const Json journal = m_office.journal();
    int beforeSignIn = 0;
    bool signInSeen = false;
    for (const Json &e : journal) {
      const bool isSignIn = json::str(e, "path") == QLatin1String("/api/auth/login");
      QVERIFY2(LocalBackOffice::header(e, QStringLiteral("Authorization")).isNull(), qPrintable(json::str(e, "path")));
      const QString cookie = LocalBackOffice::header(e, QStringLiteral("Cookie"));
      QVERIFY2(cookie.isNull() || cookie == QLatin1String("full_name=null; sid=null; system_user=yes; user_id=null; user_image="),
               qPrintable(cookie));
      QVERIFY(!QString::fromStdString(e.dump()).contains(QLatin1String("EARLIER-token")));
      ++beforeSignIn;
      if (isSignIn) {
        signInSeen = true;
        break;
      }
    }
    QVERIFY(signInSeen);
    QVERIFY(beforeSignIn >= 3); // the tenant check, the device check and the warehouse look-up came first
    QCOMPARE(getSessionText("token"), QStringLiteral("Bearer fbo-token-demo-7f3a9c21"));
    QCOMPARE(getSessionText("sid"), QStringLiteral("USR-0001"));

    Get::find<HomeScreenController>()->signOut(true);
    QVERIFY(auth()->bearerToken.isEmpty());
    QVERIFY(getSessionText("token").isEmpty());
    QFile file(dataStorages().filePath());
    QVERIFY(file.open(QIODevice::ReadOnly));
    const Json onDisk = json::parse(file.readAll()).value_or(Json());
    QVERIFY(onDisk.is_object());
    for (const char *key : {"token", "sid", "uid", "fname", "username"}) QVERIFY2(!onDisk.contains(key), key);
  }

  // --- offline: last, it stops the back office

  void cleanupTestCase() {
    const QString log = m_log->text();
    m_log.reset();
    // Passwords typed in the supervisor dialog and the tokens of the sign-ins never reach the log.
    QVERIFY(!log.isEmpty());
    for (const QString &line : log.split(QLatin1Char('\n'))) {
      for (const char *secret : {"super1234", "cashier1234", "fbo-token-cashier", "fbo-token-demo"})
        QVERIFY2(!line.contains(QLatin1String(secret)), qPrintable(line));
    }
  }

  void sameUserSignsInOfflineAfterTheBackOfficeStops() {
    openPickerOnConnectedDevice();
    dataStorages().write(QStringLiteral("syncCompleted"), Json(true));
    signInWithPasscode(QStringLiteral("cashier"), QStringLiteral("1111"));
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/home"));
    QTRY_VERIFY_WITH_TIMEOUT(auth()->offlineSavesFinished.value() > 0, 20000);
    SignInRepository::signOut();
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/login_users"));

    // The picker offers the user who signed in; a tile opens the passcode screen for that user.
    auto *picker = screen<LoginPickerNewScreen>();
    QTRY_COMPARE(picker->userNames(), QStringList{QStringLiteral("cashier")});
    auto *tile = picker->findChild<UserAccount *>(QStringLiteral("user:cashier"));
    QVERIFY(tile);
    QCOMPARE(tile->initials(), QStringLiteral("CR"));
    click(tile);
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/passcode"));
    QCOMPARE(screen<PasscodeScreen>()->userName(), QStringLiteral("cashier"));
    QTRY_COMPARE(auth()->loginIdController.value(), QStringLiteral("cashier"));
    QVERIFY(screen<PasscodeScreen>()->cancelButton()->isVisibleTo(screen<PasscodeScreen>()));
    click(child<QToolButton>(screen<PasscodeScreen>(), QStringLiteral("back")));
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/login_users"));

    m_office.stop();
    m_connectivity.kinds = {engine::ConnectionKind::None};
    picker = screen<LoginPickerNewScreen>();
    click(picker->refreshButton()); // hidden while online; the refresh of a returning network works the same
    QTRY_VERIFY(picker->isOffline());
    QVERIFY(picker->offlineButton()->isVisibleTo(picker));
    QVERIFY(!picker->otherButton()->isVisibleTo(picker));
    click(picker->offlineButton());
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/offline_login"));
    auto *offline = screen<OfflineLoginScreen>();
    QTRY_VERIFY(offline->isInitialized());
    QCOMPARE(offline->vendor.value(), QStringLiteral("demo"));
    QCOMPARE(offline->storeCode.value(), QStringLiteral("Downtown Store"));

    // Nothing typed: refused on the screen.
    click(offline->loginButton());
    QVERIFY(m_notices->has(QStringLiteral("Please fillup all the fields!"), QStringLiteral("Authentication Error!")));
    // A wrong passcode.
    QTest::keyClicks(offline->userNameInput(), QStringLiteral("cashier"));
    QTest::keyClicks(offline->passcodeInput(), QStringLiteral("2222"));
    click(offline->loginButton());
    QTRY_VERIFY_WITH_TIMEOUT(m_notices->has(QStringLiteral("Invalid credentails"), QStringLiteral("Authentication Error!")),
                             20000);
    QTRY_VERIFY(!offline->isBusy());
    QCOMPARE(nav()->currentRoute(), QStringLiteral("/offline_login"));
    // The right one.
    offline->passcodeInput()->clear();
    QTest::keyClicks(offline->passcodeInput(), QStringLiteral("1111"));
    click(offline->loginButton());
    QTRY_COMPARE_WITH_TIMEOUT(nav()->currentRoute(), QStringLiteral("/home"), 20000);
    QVERIFY(Get::find<OfflineController>()->isOfflineMode.value());
    QCOMPARE(getUsername(), QStringLiteral("cashier"));
  }
};

QTEST_MAIN(TestSignIn)
#include "test_signin.moc"
