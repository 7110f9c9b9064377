// The home screen and its session: side navigation clicked like a cashier, the offline bar, the inactivity
// sign-out and the drawer watch with short durations, one home screen and one session across page switches and
// repeated sign-ins, the settings tabs behind their permission codes, the profile rows, and what sign-out leaves.
#include <QtTest>
#include <QScopeGuard>
#include "core/json.h"
#include <QCoroTask>
#include <QLabel>
#include <QTabBar>

#include "app/app.h"
#include "app/components/app_navigator.h"
#include "app/components/confirmation_dialog.h"
#include "app/components/modal_dialog.h"
#include "app/components/permission/permission_wrapper.h"
#include "app/components/toast_overlay.h"
#include "app/model/sign_in/sign_in_records.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/auth_controller/device_id_provider.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/order_controller/checkout_state.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/custom_drawer/custom_drawer.h"
#include "app/pages/custom_drawer/nav_bar_item.h"
#include "app/pages/home_screen/home_registration.h"
#include "app/pages/home_screen/home_screen.h"
#include "app/pages/home_screen/placeholder_page.h"
#include "app/pages/login_module/warehouse_selection_screen.h"
#include "app/components/custom_dropdown.h"
#include "app/widget/my_buttom.h"
#include "app/pages/profile_page/profile_page.h"
#include "app/pages/setting_screen/setting_screen.h"
#include "app/pages/splash_screen/splash_screen.h"
#include "app/widget/barcode_scanner_screen.h"
#include "core/registry.h"
#include "utils/app_paths.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"
#include "utils/network_connectivity/network_connectivity.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/catalogue_repository.h"
#include "utils/repository/sign_in_repository.h"
#include "support/terminal_controllers.h"
#include "support/waits.h"
#include "support/fake_connectivity.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/frame_wait.h"
#include "support/sale_builders.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "support/terminal_app.h"
#include "support/wait_task.h"
#include "support/waits.h"
#include "utils/local_storage/sale_record.h"
#include "utils/repository/payment_terminal_exchange.h"

#include "fake_terminal.h"

using namespace std::chrono_literals;

namespace {

DrawerModelData drawer(const QString &name, const QString &button) {
  DrawerModelData d;
  d.name = name;
  d.posProfileName = name;
  d.buttonName = button;
  return d;
}

void flushDeletes() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// The labels of the widget tree below `w` (plain text as shown).
QStringList labelTexts(QWidget *w) {
  QStringList out;
  for (QLabel *l : w->findChildren<QLabel *>()) {
    if (l->isVisibleTo(w)) out.append(l->text());
  }
  return out;
}

} // namespace

class TestHome : public QObject, public TerminalAppSuite {
  Q_OBJECT
  FakeTerminal m_terminal;

  AuthenticationController *auth() { return Get::find<AuthenticationController>(); }
  HomeScreenController *home() { return Get::find<HomeScreenController>(); }
  CashController *cash() { return Get::find<CashController>(); }
  HomeScreen *homeScreen() { return qobject_cast<HomeScreen *>(nav()->currentScreen()); }

  void online(bool on) { m_connectivity.kinds = {on ? engine::ConnectionKind::Ethernet : engine::ConnectionKind::None}; }

  // Signs `user` in online; the sign-in opens the home screen. False when it did not (the caller stops there).
  bool signIn(const QString &user, const QString &passcode) {
    auth()->loginIdController.set(user);
    auth()->passcodeController.set(passcode);
    if (!waitOrThrow(auth()->userLogin(nullptr))) return false;
    return QTest::qWaitFor([this] { return nav()->currentRoute() == QLatin1String("/home"); }) && homeScreen();
  }

  // The screen's start-up loads may end while the sign-in still runs: the state is read, not only the signal.
  void waitForHomeLoads() {
    HomeScreen *screen = homeScreen();
    QVERIFY(screen);
    QTRY_VERIFY_WITH_TIMEOUT(screen->isInitialized(), 15000);
  }

  void clickEntry(int index) {
    HomeScreen *screen = homeScreen();
    QVERIFY(screen);
    NavBarItem *item = screen->drawer()->item(index);
    QVERIFY(item);
    QTest::mouseClick(item, Qt::LeftButton);
  }

  ConfirmationDialogComponent *openConfirmation() {
    const auto dialogs = DialogBarrier::openDialogs();
    for (DialogBarrier *d : dialogs) {
      if (auto *c = qobject_cast<ConfirmationDialogComponent *>(d->content())) return c;
    }
    return nullptr;
  }

  void checkSignOutKeysAndToken() {
    QVERIFY(signIn("cashier", "1111"));
    waitForHomeLoads();
    const QString token = QString::fromStdString(dataStorages().read("token").get<std::string>());
    QVERIFY(!token.isEmpty());
    saveSelectedPOSProfileName(QStringLiteral("Drawer 1"));
    const QStringList kept = signOutKeptKeys();
    const QStringList before = dataStorages().keys();
    QVERIFY(before.contains("token"));

    home()->signOut();
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/login_users"));
    for (const QString &key : dataStorages().keys()) QVERIFY2(kept.contains(key), qPrintable(key));
    for (const QString &key : kept) {
      if (before.contains(key)) QVERIFY2(dataStorages().contains(key), qPrintable(key));
    }
    QVERIFY(!Get::find<OfflineController>()->isOfflineMode());

    // Later requests carry no trace of the old token.
    m_office.clearJournal();
    try {
      waitOrThrow(CatalogueRepository::taxTable(nullptr)); // refused without a token: its failure rule raises
    } catch (const std::exception &) {
    }
    waitOrThrow(SignInRepository::warehouses());
    const Json journal = m_office.journal();
    QVERIFY(!journal.empty());
    for (const Json &entry : journal) {
      const QString dump = QString::fromStdString(entry.value("headers", Json::object()).dump());
      QVERIFY2(!dump.contains(token), "old token sent after sign-out");
    }
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY2(m_office.start(), qPrintable(m_office.errorString()));
    NetworkConnectivity::setSource(&m_connectivity);
    NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult::Reachable));
    device_id::setProvider([] { return std::optional<QString>(QStringLiteral("connected-device-1")); });
    SplashScreen::setWaitMs(3600 * 1000);
    QVERIFY(m_terminal.listen());
  }

  void init() {
    m_office.clearOverrides();
    m_office.clearJournal();
    QVERIFY(openTerminalStores(m_stores, m_office, m_connectivity)); // online
    HomeScreenController::setTiming({});
    AuthenticationController::setPendingInvoiceCounter({});
    m_app = showTerminalApp(m_host, QSize(1280, 800));
    // The splash screen registers the controllers; its wait is long enough never to route in these tests.
    QVERIFY(Get::isRegistered<HomeScreenController>());
    // The shell on its own: the pages and tabs other areas register are left out (tests register their own).
    HomePages::clearRegistrations();
    SettingsTabs::clearRegistrations();
    HomeStartup::clearRegistrations();
  }

  void cleanup() {
    m_host.reset();
    m_app = nullptr;
    flushDeletes();
    QCOMPARE(HomeScreen::liveCount(), 0);
    Get::reset();
    HomePages::clearRegistrations();
    SettingsTabs::clearRegistrations();
    HomeScreenController::setTiming({});
    RecordStore::close();
  }

  // ------------------------------------------------------------------------------------- side navigation

  // A page that waits on the card terminal holds the side bar: no entry, not even Logout, leaves it until the
  // hold is cleared; the cashier is told what it waits for.
  void sideNavigationWaitsWhileAPageHoldsIt() {
    QVERIFY(signIn("cashier", "1111"));
    clickEntry(HomePages::Invoice);
    QCOMPARE(home()->pageIndex(), int(HomePages::Invoice));
    home()->navigationHeld = true;
    clickEntry(HomePages::Sales);
    clickEntry(HomePages::Invoice);
    clickEntry(CustomDrawer::kLogoutEntry);
    QCOMPARE(home()->pageIndex(), int(HomePages::Invoice));
    QVERIFY(!openConfirmation());
    QCOMPARE(nav()->currentRoute(), QStringLiteral("/home"));
    home()->navigationHeld = false;
    clickEntry(HomePages::Sales);
    QCOMPARE(home()->pageIndex(), int(HomePages::Sales));
  }

  void cashierClicksThroughTheSideNavigation() {
    QVERIFY(signIn("cashier", "1111"));
    HomeScreen *screen = homeScreen();
    QCOMPARE(home()->pageIndex(), 0);

    // The visible entries, top to bottom; the reconciliation entry takes no room.
    QStringList labels;
    for (NavBarItem *item : screen->drawer()->items()) labels << item->label();
    QCOMPARE(labels, (QStringList{"Sales", "Customer", "Cash \nManagement", "Invoice", "Setting", "Profile", "Logout"}));
    QVERIFY(!screen->drawer()->item(HomePages::Reconciliation));
    QVERIFY(screen->drawer()->item(0)->isSelected());

    clickEntry(HomePages::Customer);
    QCOMPARE(home()->pageIndex(), 1);
    QVERIFY(screen->drawer()->item(1)->isSelected());
    QVERIFY(!screen->drawer()->item(0)->isSelected());
    auto *gate = qobject_cast<PermissionWrapper *>(screen->currentPage());
    QVERIFY(gate);
    QCOMPARE(gate->permission(), QStringLiteral("POS_VIEW_CUSTOMER"));
    QVERIFY(gate->isAllowed());

    clickEntry(HomePages::Setting);
    QCOMPARE(home()->pageIndex(), 4);
    auto *settings = qobject_cast<SettingScreen *>(screen->currentPage());
    QVERIFY(settings);
    QCOMPARE(settings->titleLabel()->text(), QStringLiteral("Setting"));

    // Leaving the settings on the Printers tab and coming back opens General again.
    QTest::mouseClick(settings->tabBar(), Qt::LeftButton, {},
                      settings->tabBar()->tabRect(SettingsTabs::Printers).center());
    QCOMPARE(settings->currentTab(), int(SettingsTabs::Printers));
    clickEntry(HomePages::Invoice);
    QCOMPARE(home()->pageIndex(), 3);
    clickEntry(HomePages::Setting);
    settings = qobject_cast<SettingScreen *>(screen->currentPage());
    QVERIFY(settings);
    QCOMPARE(settings->currentTab(), int(SettingsTabs::General));

    clickEntry(HomePages::Profile);
    auto *profile = qobject_cast<ProfilePage *>(screen->currentPage());
    QVERIFY(profile);
    QCOMPARE(profile->rowTexts().size(), 7);
    QVERIFY(profile->rowTexts().at(1).startsWith(QStringLiteral("User Name: ")));

    // Logout cancelled: nothing changes.
    clickEntry(CustomDrawer::kLogoutEntry);
    ConfirmationDialogComponent *dialog = openConfirmation();
    QVERIFY(dialog);
    QCOMPARE(dialog->descriptionLabel()->text(), QStringLiteral("Are you sure you want to Log out?"));
    QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Confirm"));
    QTest::mouseClick(dialog->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!openConfirmation());
    QCOMPARE(nav()->currentRoute(), QStringLiteral("/home"));
    QCOMPARE(home()->pageIndex(), 6);
    QVERIFY(!dataStorages().read("token").is_null());

    // Logout confirmed from the Profile page: user picker, next sign-in opens on Sales.
    cash()->drawerSelectPending = false;
    clickEntry(CustomDrawer::kLogoutEntry);
    dialog = openConfirmation();
    QVERIFY(dialog);
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/login_users"));
    QCOMPARE(nav()->routeStack(), QStringList{"/login_users"});
    QTRY_VERIFY(!openConfirmation());
    QCOMPARE(home()->pageIndex(), 0);
    QVERIFY(cash()->drawerSelectPending());
    QVERIFY(dataStorages().read("token").is_null());
    QVERIFY(!auth()->currentUser().has_value());
    QVERIFY(!home()->sessionActive());
    flushDeletes();
    QCOMPARE(HomeScreen::liveCount(), 0);
  }

  void registeredPagesReplaceThePlaceholders() {
    int made = 0;
    HomePages::registerPage(HomePages::Sales, [&made] {
      ++made;
      auto *w = new QLabel(QStringLiteral("registered sales"));
      w->setObjectName(QStringLiteral("registeredSales"));
      return w;
    });
    QVERIFY(signIn("cashier", "1111"));
    HomeScreen *screen = homeScreen();
    QCOMPARE(screen->currentPage()->objectName(), QStringLiteral("registeredSales"));
    QCOMPARE(made, 1);
    // Pages keep no state across a change of page: the page is made again when selected again.
    clickEntry(HomePages::Invoice);
    clickEntry(HomePages::Sales);
    QCOMPARE(screen->currentPage()->objectName(), QStringLiteral("registeredSales"));
    QCOMPARE(made, 2);
    // The entry of the page shown makes it anew (a page left on a finished step is never a dead end).
    clickEntry(HomePages::Sales);
    QCOMPARE(made, 3);
    QCOMPARE(screen->currentPage()->objectName(), QStringLiteral("registeredSales"));
    QCOMPARE(home()->pageIndex(), int(HomePages::Sales));
    // The reconciliation page opens only by setting the page index.
    home()->pageIndex = HomePages::Reconciliation;
    auto *gate = qobject_cast<PermissionWrapper *>(screen->currentPage());
    QVERIFY(gate);
    QCOMPARE(gate->permission(), QStringLiteral("VIEW_RECONCILIATION"));
    QVERIFY(!gate->isAllowed()); // the cashier does not hold it
    QVERIFY(gate->messageLabel());
    QCOMPARE(gate->messageLabel()->text(), QStringLiteral("No Permission"));
  }

  // ------------------------------------------------------------------------------------------ offline bar

  void offlineBarFollowsConnectivityAtOpening_data() {
    QTest::addColumn<bool>("isOnline");
    QTest::newRow("online") << true;
    QTest::newRow("offline") << false;
  }

  void offlineBarFollowsConnectivityAtOpening() {
    QFETCH(bool, isOnline);
    QVERIFY(signIn("cashier", "1111"));
    online(isOnline);
    // A fresh home screen on the current connectivity: sign out and in again with the user picker in between.
    home()->signOut();
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/login_users"));
    flushDeletes();
    m_office.clearJournal();
    int onlineLoads = 0;
    HomeStartup::registerOnlineLoad(QStringLiteral("payment modes"), [&onlineLoads](QObject *) -> QCoro::Task<void> {
      ++onlineLoads;
      co_return;
    });
    nav()->replaceAll(QStringLiteral("/home"));
    HomeScreen *screen = homeScreen();
    QVERIFY(screen);
    waitForHomeLoads();
    QTRY_COMPARE(screen->isOfflineBarShown(), !isOnline);
    QCOMPARE(screen->offlineBar()->isVisible(), !isOnline);

    // No drawer, payment-mode or tax request while offline; the drawer list is asked for online.
    bool drawerRequest = false, taxRequest = false;
    for (const Json &e : m_office.journal()) {
      const QString service = QString::fromStdString(e.value("service", ""));
      if (service == QLatin1String("CASHMANAGEMENT")) drawerRequest = true;
      const QString path = QString::fromStdString(e.value("path", ""));
      if (path.contains(QLatin1String("tax"), Qt::CaseInsensitive)) taxRequest = true;
    }
    QCOMPARE(drawerRequest, isOnline);
    QCOMPARE(taxRequest, isOnline);
    QCOMPARE(onlineLoads, isOnline ? 1 : 0);

    // Going online (or offline) later does not change the bar until the home screen opens again.
    m_connectivity.announce({isOnline ? engine::ConnectionKind::None : engine::ConnectionKind::Ethernet});
    settle();
    QCOMPARE(screen->isOfflineBarShown(), !isOnline);
  }

  // The back office fails the sign-in while the network is up: the cashier signs in with the stored offline
  // record and the home screen shows the offline bar.
  void signInAfterABackOfficeFailureShowsTheOfflineBar() {
    QVERIFY(signIn("cashier", "1111"));
    QTRY_VERIFY(auth()->offlineSavesFinished.value() >= 1); // the offline record is stored
    online(true);
    home()->signOut();
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/login_users"));
    flushDeletes();
    m_office.setOverride("AUTH", "POST", "auth/login", {.status = 503, .json = Json{{"message", "maintenance"}}});
    const auto restore = qScopeGuard([this] { m_office.clearOverrides(); });
    QVERIFY(signIn("cashier", "1111"));
    QVERIFY(Get::find<OfflineController>()->isOfflineMode.value());
    HomeScreen *screen = homeScreen();
    QVERIFY(screen);
    QTRY_VERIFY(screen->isOfflineBarShown());
    QVERIFY(screen->offlineBar()->isVisible());
  }

  // ------------------------------------------------------------------------------------- inactivity timer

  void inactivitySignsOutEvenWhileTyping() {
    HomeScreenController::setTiming({.inactivity = 400ms, .drawerTick = 300ms, .drawerRecheck = 1000ms});
    QVERIFY(signIn("cashier", "1111"));
    home()->pageIndex = HomePages::Invoice;
    QPointer<HomeScreen> screen = homeScreen();
    QVERIFY(screen);
    QSignalSpy timedOut(home(), &HomeScreenController::inactivityTimedOut);
    // A click restarts the full duration: the time the page took to open does not count against the typing.
    QTest::mouseClick(screen->currentPage(), Qt::LeftButton);
    QVERIFY(home()->inactivityTimerActive());
    // Keys and scans do not restart the timer: the sign-out comes although the cashier keeps typing (a key at
    // every turn of the event loop until the screen goes, the first before the loop runs again), and no key
    // moves the time left up.
    int keys = 0;
    int restarts = 0;
    const bool signedOut = QTest::qWaitFor(
        [&] {
          if (nav()->currentRoute() == QLatin1String("/login_users")) return true;
          if (!screen) return false;
          const bool timing = home()->inactivityTimerActive();
          const int before = home()->inactivityRemainingMs();
          QTest::keyClick(screen, Qt::Key_5);
          ++keys;
          if (timing && home()->inactivityTimerActive() && home()->inactivityRemainingMs() > before) ++restarts;
          return false;
        },
        10000);
    QVERIFY(signedOut);
    QVERIFY2(keys >= 1, qPrintable(QString::number(keys)));
    QCOMPARE(restarts, 0);
    QCOMPARE(timedOut.count(), 1);
    QCOMPARE(nav()->currentRoute(), QStringLiteral("/login_users"));
    QCOMPARE(home()->pageIndex(), 0);
    QVERIFY(dataStorages().read("token").is_null());
    QVERIFY(!auth()->currentUser().has_value());
    QVERIFY(auth()->bearerToken.isEmpty());
    QVERIFY(!home()->sessionActive());
    QVERIFY(!home()->inactivityTimerActive());
    QVERIFY(!home()->drawerWatchActive());
  }

  void pointerEventsRestartTheTimerKeysDoNot() {
    HomeScreenController::setTiming({.inactivity = 60s, .drawerTick = 300ms, .drawerRecheck = 1000ms});
    QVERIFY(signIn("cashier", "1111"));
    HomeScreen *screen = homeScreen();
    QVERIFY(home()->inactivityTimerActive());
    // Some of the minute passes, so a restart shows.
    QTRY_VERIFY(home()->inactivityRemainingMs() < 60000 - 250);
    const int beforeKey = home()->inactivityRemainingMs();
    QTest::keyClick(screen, Qt::Key_A);
    QTest::keyClick(screen, Qt::Key_Return);
    QVERIFY(home()->inactivityRemainingMs() <= beforeKey);
    const int beforeClick = home()->inactivityRemainingMs();
    QVERIFY2(beforeClick < 60000 - 250, qPrintable(QString::number(beforeClick)));
    // A click anywhere in the home screen (on a label of the page) restarts the full duration.
    QTest::mouseClick(screen->currentPage(), Qt::LeftButton);
    QVERIFY(home()->inactivityRemainingMs() > beforeClick);
    QVERIFY(home()->inactivityTimerActive());

    // A press first hides the notice on screen; a key does not.
    m_app->toasts()->clear();
    m_app->toasts()->showToast(QStringLiteral("Saved"), QStringLiteral("Done"), QStringLiteral("success"));
    QTRY_VERIFY(m_app->toasts()->current());
    QTest::keyClick(screen, Qt::Key_B);
    QVERIFY(m_app->toasts()->current());
    QTest::mousePress(screen->drawer(), Qt::LeftButton, {}, QPoint(5, screen->drawer()->height() - 5));
    QTRY_VERIFY(!m_app->toasts()->current());
    QTest::mouseRelease(screen->drawer(), Qt::LeftButton, {}, QPoint(5, screen->drawer()->height() - 5));
  }

  void withoutTokenNoInactivityTimerRuns() {
    HomeScreenController::setTiming({.inactivity = 60s, .drawerTick = 300ms, .drawerRecheck = 1000ms});
    QVERIFY(signIn("cashier", "1111"));
    QVERIFY(home()->inactivityTimerActive());
    dataStorages().remove("token");
    // The running timer stays until the next pointer event, which starts no new one.
    QVERIFY(home()->inactivityTimerActive());
    QTest::mouseClick(homeScreen()->currentPage(), Qt::LeftButton);
    QVERIFY(!home()->inactivityTimerActive());
  }

  // ------------------------------------------------------------------------------------------ drawer watch

  void drawerWatch_data() {
    QTest::addColumn<bool>("loaded");
    QTest::addColumn<bool>("answered");       // the lists are the back office's answer (else a load failed)
    QTest::addColumn<QStringList>("buttons"); // button names of this device's drawers
    QTest::addColumn<bool>("cleared");        // the user's POS profile name is cleared
    QTest::addColumn<bool>("gate");           // isDrawerOpened afterwards (home page Sales)

    QTest::newRow("no drawers once loaded") << true << true << QStringList{} << true << false;
    QTest::newRow("every drawer closed") << true << true << QStringList{"Open", "Open"} << true << false;
    QTest::newRow("one drawer open (second)") << true << true << QStringList{"Open", "Close"} << false << true;
    QTest::newRow("list not loaded") << false << false << QStringList{} << false << true;
    QTest::newRow("the load failed, nothing answered") << true << false << QStringList{} << false << true;
  }

  void drawerWatch() {
    QFETCH(bool, loaded);
    QFETCH(bool, answered);
    QFETCH(QStringList, buttons);
    QFETCH(bool, cleared);
    QFETCH(bool, gate);
    HomeScreenController::setTiming({.inactivity = 60s, .drawerTick = 20ms, .drawerRecheck = 30ms});
    // The watch of the controller alone, without a screen.
    dataStorages().write("token", Json("tok"));
    dataStorages().write("username", Json("cashier"));
    saveSelectedPOSProfileName(QStringLiteral("Drawer 1"));
    QList<DrawerModelData> drawers;
    for (int i = 0; i < buttons.size(); ++i) drawers.append(drawer(QStringLiteral("Drawer %1").arg(i + 1), buttons[i]));
    cash()->myDrawers = drawers;
    cash()->isDrawerListLoaded = loaded;
    cash()->drawerListAnswered = answered;
    cash()->isDrawerOpened = !gate;
    home()->pageIndex = 0;

    home()->startSession();
    QVERIFY(home()->drawerWatchActive());
    QTRY_COMPARE(cash()->isDrawerOpened(), gate);
    // Another full tick and recheck: the gate is set again the same way and the profile name stays as it is.
    cash()->isDrawerOpened = !gate;
    QTRY_COMPARE(cash()->isDrawerOpened(), gate);
    QCOMPARE(getSelectedPOSProfileName().value_or(QString()).isEmpty(), cleared);

    // Ending the session stops the watch and drops the pending one-second checks.
    home()->endSession();
    QVERIFY(!home()->drawerWatchActive());
    QCOMPARE(home()->pendingDrawerChecks(), 0);
    cash()->isDrawerOpened = !gate;
    QVERIFY(waitPastTimers(HomeScreenController::timing().drawerTick + HomeScreenController::timing().drawerRecheck));
    QCOMPARE(cash()->isDrawerOpened(), !gate);
  }

  // At sign-in the back office fails to give the drawer list (a reply that cannot be read, a list, a message
  // alone, an empty result, a 500): the drawer this cashier has open on this device stays open, the checkout's
  // gate lets the sale through and a cash sale is invoiced under that drawer. Only the back office's own answer
  // (the last row: its list holds no drawer open here) changes which drawer is open.
  void drawerListFailingAtSignIn_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("kept");
    QTest::newRow("malformed") << 200 << QByteArray(R"({"childDrawers": [{"id": "DRW-002", )") << true;
    QTest::newRow("a list") << 200 << QByteArray("[]") << true;
    QTest::newRow("a message alone") << 200 << QByteArray(R"({"message":"ok"})") << true;
    QTest::newRow("empty result") << 200 << QByteArray(R"({"statusCode":200,"result":{}})") << true;
    QTest::newRow("500") << 500 << QByteArray(R"({"message":"down"})") << true;
    QTest::newRow("answered: no drawer open here") << 200 << QByteArray(R"({"statusCode":200,"childDrawers":[]})")
                                                   << false;
  }
  void drawerListFailingAtSignIn() {
    QFETCH(int, status);
    QFETCH(QByteArray, body);
    QFETCH(bool, kept);
    HomeScreenController::setTiming({.inactivity = 60s, .drawerTick = 20ms, .drawerRecheck = 30ms});
    // What the cashier's last session left: the Downtown store, and Till 2 open on this device.
    saveSelectedWareHouseData(Json{{"cashier", Json{{"id", "WH-001"}, {"name", "Downtown Store"}}}});
    saveSelectedPOSProfileNameData(Json{{"cashier", "Till 2"}});
    RouteOverride reply;
    reply.status = status;
    reply.raw = body;
    reply.contentType = "application/json";
    m_office.setOverride("CASHMANAGEMENT", "GET", "safe-drawers", reply);

    QVERIFY(signIn("cashier", "1111"));
    waitForHomeLoads();
    QTRY_VERIFY(cash()->isDrawerListLoaded() && !cash()->isDrawerListLoading());
    QVERIFY(LocalBackOffice::countRequests(m_office.journal("CASHMANAGEMENT"), "GET", "/api/safe-drawers") >= 1);
    QCOMPARE(cash()->drawerListAnswered(), !kept);
    // The drawer watch has looked at the lists since (a tick and its recheck, twice).
    const auto &t = HomeScreenController::timing();
    QVERIFY(waitPastTimers(t.drawerTick + t.drawerRecheck));
    QVERIFY(waitPastTimers(t.drawerTick + t.drawerRecheck));
    QCOMPARE(getSelectedPOSProfileName().value_or(QString()), kept ? QStringLiteral("Till 2") : QString());
    home()->pageIndex = 0;
    QTRY_COMPARE(cash()->isDrawerOpened(), kept);
    if (!kept) return;

    // A cash sale checks out under the kept drawer.
    m_office.clearOverrides();
    m_office.clearJournal();
    auto *sale = Get::find<SalesController>();
    saveCartToMemory(Json{{"items", Json::array({Json{{"item_code", "ITM-000001"}, {"name", "Blue Dream"}, {"qty", 1.0},
                                                      {"base_price_list_rate", 12.0}, {"price_list_rate", 12.0},
                                                      {"base_amount", 12.0}, {"amount", 12.0}}})},
                          {"taxes", Json::array()}});
    QCoro::waitFor(sale->getCartData());
    QCoro::waitFor(sale->waitForTotals());
    QVERIFY2(!sale->totalRefusal(), qPrintable(sale->totalRefusal().value_or(QString())));
    const double grand = sale->activeCartData.value().data->grand_total.value_or(0);
    CheckoutState checkout(true);
    QCoro::waitFor(checkout.open());
    int cashLine = -1;
    for (int i = 0; i < checkout.amountsReceived.size(); ++i)
      if (checkout.isCash(i)) cashLine = i;
    QVERIFY(cashLine >= 0);
    checkout.select(cashLine);
    checkout.setAllowTender(true);
    QCoro::waitFor(checkout.confirm(grand));
    QTRY_VERIFY(checkout.isOrderCompleted);
    Json posts = Json::array();
    for (const Json &e : m_office.journal("INVOICE"))
      if (e["method"] == "POST" && e["path"] == "/api/invoices") posts.push_back(e["json"]);
    QCOMPARE(posts.size(), size_t(1));
    QCOMPARE(json::str(posts[0], "pos_profile"), QStringLiteral("Till 2"));
  }

  // ------------------------------------------------------------------------- one home screen, one session

  void oneHomeScreenAndOneSession() {
    HomeScreenController::setTiming({.inactivity = 60s, .drawerTick = 20ms, .drawerRecheck = 30ms});
    for (int round = 0; round < 2; ++round) {
      QVERIFY(signIn("cashier", "1111"));
      HomeScreen *first = homeScreen();
      QVERIFY(home()->sessionActive());
      for (int page : {1, 2, 3, 4, 6, 0}) clickEntry(page);

      // Opening home again (the way a screen pushed over it would) returns to the same screen.
      nav()->push(QStringLiteral("/login"));
      QCOMPARE(nav()->routeStack(), (QStringList{"/home", "/login"}));
      nav()->push(QStringLiteral("/home"));
      QCOMPARE(nav()->routeStack(), QStringList{"/home"});
      QCOMPARE(homeScreen(), first);
      nav()->replaceAll(QStringLiteral("/home"));
      QCOMPARE(homeScreen(), first);
      // Selecting a warehouse from the settings switches the page instead of stacking a home screen.
      home()->pageIndex = HomePages::Setting;
      home()->pageIndex = HomePages::CashManagement;
      flushDeletes();
      QCOMPARE(HomeScreen::liveCount(), 1);
      QCOMPARE(m_app->findChildren<HomeScreen *>().size(), 1);
      QVERIFY(home()->sessionActive());
      QVERIFY(home()->drawerWatchActive());
      QVERIFY(home()->inactivityTimerActive());
      // The pending one-second checks belong to one watch: a tick every 20 ms, each check after 30 ms.
      QVERIFY(waitPastTimers(200ms));
      QVERIFY2(home()->pendingDrawerChecks() <= 4, qPrintable(QString::number(home()->pendingDrawerChecks())));

      home()->signOut();
      QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/login_users"));
      flushDeletes();
      QCOMPARE(HomeScreen::liveCount(), 0);
      QVERIFY(!home()->sessionActive());
      QVERIFY(!home()->drawerWatchActive());
      QVERIFY(!home()->inactivityTimerActive());
    }
  }

  void warehouseChosenInSettingsSwitchesThePage() {
    // A terminal without a drawer open (a drawer open on it holds the store where it is).
    saveDeviceId(QStringLiteral("home-test-device"));
    QVERIFY(signIn("demo", "1234")); // an administrator: every tab shows
    waitForHomeLoads();
    clickEntry(HomePages::Setting);
    auto *settings = qobject_cast<SettingScreen *>(homeScreen()->currentPage());
    QVERIFY(settings);
    QTest::mouseClick(settings->tabBar(), Qt::LeftButton, {},
                      settings->tabBar()->tabRect(SettingsTabs::Warehouse).center());
    PermissionWrapper *gate = settings->tabGate(SettingsTabs::Warehouse);
    QVERIFY(gate && gate->isAllowed());
    auto *warehouses = qobject_cast<WareHoueseSelectionScreen *>(gate->child());
    QVERIFY(warehouses);
    QVERIFY(warehouses->fromSettings());
    QTRY_VERIFY(warehouses->isLoaded());
    // Another store than the one saved at sign-in, chosen and saved like a cashier does.
    const QString saved = getSavedWareHouse() && getSavedWareHouse()->name ? *getSavedWareHouse()->name : QString();
    QTRY_VERIFY(warehouses->dropdown()->entries().size() > 2);
    int other = -1;
    const auto entries = warehouses->dropdown()->entries();
    for (int i = 1; i < entries.size(); ++i) {
      if (entries[i].label != saved) {
        other = i;
        break;
      }
    }
    QVERIFY(other > 0);
    const QString chosen = entries[other].label;
    warehouses->dropdown()->choose(other);
    QTRY_VERIFY(warehouses->button()->isVisible());
    QTest::mouseClick(warehouses->button(), Qt::LeftButton);
    // The store-change screen downloads the store's catalogue first; the store is the user's once it is in use,
    // and the home screen that follows opens on Cash Management.
    QTRY_COMPARE_WITH_TIMEOUT(getSavedWareHouse()->name.value_or(QString()), chosen, 30000);
    QTRY_COMPARE_WITH_TIMEOUT(nav()->routeStack(), QStringList{"/home"}, 10000);
    QTRY_COMPARE(home()->pageIndex(), int(HomePages::CashManagement));
    flushDeletes();
    QCOMPARE(nav()->routeStack(), QStringList{"/home"});
    QCOMPARE(HomeScreen::liveCount(), 1);
    QCOMPARE(m_app->findChildren<HomeScreen *>().size(), 1);
    QVERIFY(home()->sessionActive());
  }

  // -------------------------------------------------------------------------------------------- sign-out

  // A cart kept with a card that paid part of it: the Logout question says what is paid, what is left and what
  // becomes of the sale; logging out ends the cart and the sale waits on the Invoice page with its card.
  void logoutWithAPartPaidCartSaysWhatBecomesOfItsMoney() {
    QVERIFY(signIn("cashier", "1111"));
    waitForHomeLoads();
    Preferences::setTerminalHost(QStringLiteral("127.0.0.1"));
    Preferences::setPortNo(QString::number(m_terminal.port()));
    m_terminal.clearJournal();
    // A cart of $7.41 (no promotion, no tax), $4.00 of it paid by a Debit card the terminal approved, left with
    // "Keep the cart".
    m_office.setOverride("PROMOTIONS", "POST", "promotions/apply",
                         office::reply(Json{{"appliedPromotions", Json::array()}, {"discountedItems", Json::array()}}));
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate", office::reply(Json{{"result", Json::array()}}));
    auto *sale = Get::find<SalesController>();
    saveCartToMemory(Json{{"items", Json::array({Json{{"item_code", "ITM-000001"}, {"name", "Blue Dream"}, {"qty", 1.0},
                                                      {"base_price_list_rate", 7.41}, {"price_list_rate", 7.41},
                                                      {"base_amount", 7.41}, {"amount", 7.41}}})},
                          {"taxes", Json::array()}});
    QCoro::waitFor(sale->getCartData());
    QCoro::waitFor(sale->waitForTotals());
    QCOMPARE(sale->totals().grand, 741);
    {
      CheckoutState checkout(true);
      QCoro::waitFor(checkout.open());
      const int debit = sale_builders::paymentIndex(checkout, "Debit");
      QVERIFY(debit >= 0);
      checkout.select(debit);
      QCoro::waitFor(checkout.confirm(4.0));
      QTRY_VERIFY_WITH_TIMEOUT(checkout.isLocked(debit), 10000);
      QVERIFY(QCoro::waitFor(checkout.leave(CheckoutState::LeaveChoice::KeepCart)));
    }
    QTRY_VERIFY(!PaymentTerminalExchange::isRunning());
    const QString reference = SaleRecord::cartReference();
    QVERIFY(!reference.isEmpty());

    m_host->resize(1280, 720);
    clickEntry(CustomDrawer::kLogoutEntry);
    ConfirmationDialogComponent *dialog = openConfirmation();
    QVERIFY(dialog);
    QCOMPARE(dialog->titleLabel()->text(), QStringLiteral("Confirm"));
    QCOMPARE(dialog->descriptionLabel()->text(),
             QStringLiteral("This cart is a sale already paid by card (Debit $4.00); $3.41 is left to pay. Logging out keeps"
                            " the sale on the Invoice page, which offers only handing its money back (\"Refund Debit"
                            " $4.00\"). Log out?"));
    QVERIFY(waitForFrame(m_host.get()));
    QVERIFY2(screen_checks::clippedTexts(dialog).isEmpty(), qPrintable(screen_checks::clippedTexts(dialog).join(", ")));
    QVERIFY2(screen_checks::lowContrastTexts(dialog).isEmpty(), qPrintable(screen_checks::lowContrastTexts(dialog).join(", ")));
    QVERIFY(saveScreenshot(m_host.get(), QStringLiteral("logout_part_paid_cart")));

    // Logged out: the cart is no sale's; the sale waits on the Invoice page, its card not charged again.
    QTest::mouseClick(dialog->confirmButton(), Qt::LeftButton);
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/login_users"));
    QVERIFY(SaleRecord::cartReference().isEmpty());
    const SaleRecord::Waiting waiting = SaleRecord::waiting();
    QCOMPARE(waiting.sales.size(), 1);
    QCOMPARE(waiting.sales[0].clientReference(), reference);
    QCOMPARE(waiting.sales[0].cardCents(), 400);
    QCOMPARE(m_terminal.journal().size(), 1);
  }

  void signOutKeepsEssentialKeysAndDropsTheToken() {
    try { checkSignOutKeysAndToken(); } catch (const std::exception &e) { QFAIL(e.what()); }
  }
  // ------------------------------------------------------------------------------------------ settings tabs

  void settingsTabsBehindPermissions_data() {
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QStringList>("permissions");
    QTest::addColumn<QList<bool>>("allowed"); // per tab, in tab order

    QTest::newRow("administrator without codes") << true << QStringList{} << QList<bool>{1, 1, 1, 1, 1, 1, 1};
    QTest::newRow("general but not printers")
        << false << QStringList{"POS_GENERAL", "POS_BARCODE_SCANNER"} << QList<bool>{1, 0, 0, 0, 1, 0, 0};
    QTest::newRow("every tab code")
        << false
        << QStringList{"POS_GENERAL", "POS_PRODUCT_SYNC", "POS_PRINTER", "POS_CASH_DRAWER", "POS_BARCODE_SCANNER",
                       "POS_WAREHOUSE", "POS_PAYMENT_TERMINAL"}
        << QList<bool>{1, 1, 1, 1, 1, 1, 1};
    QTest::newRow("codes differ in case") << false << QStringList{"pos_general", "POS_PRINTER "}
                                          << QList<bool>{0, 0, 0, 0, 0, 0, 0};
    QTest::newRow("nothing") << false << QStringList{} << QList<bool>{0, 0, 0, 0, 0, 0, 0};
  }

  void settingsTabsBehindPermissions() {
    QFETCH(bool, admin);
    QFETCH(QStringList, permissions);
    QFETCH(QList<bool>, allowed);
    SettingsTabs::registerTab(SettingsTabs::General, [] {
      auto *w = new QLabel(QStringLiteral("general content"));
      w->setObjectName(QStringLiteral("generalContent"));
      return w;
    });
    auth()->userIsAdmin = admin;
    auth()->userPermissions = permissions;

    SettingScreen settings;
    settings.resize(1000, 700);
    settings.show();
    QCOMPARE(settings.tabBar()->count(), SettingsTabs::kTabCount);
    const QStringList labels{"General", "Product Sync", "Printers", "Cash Drawers", "Barcode Scanner", "Warehouse",
                             "Payment Terminal"};
    for (int i = 0; i < SettingsTabs::kTabCount; ++i) {
      QCOMPARE(settings.tabBar()->tabText(i), labels[i]); // labels always shown
      settings.selectTab(i);
      PermissionWrapper *gate = settings.tabGate(i);
      QVERIFY(gate);
      QCOMPARE(gate->isAllowed(), allowed[i]);
      QVERIFY(gate->isVisible());
      if (!allowed[i]) {
        QVERIFY(gate->messageLabel());
        QCOMPARE(gate->messageLabel()->text(), QStringLiteral("No Permission"));
        continue;
      }
      QVERIFY(gate->child());
      if (i == SettingsTabs::General) QCOMPARE(gate->child()->objectName(), QStringLiteral("generalContent"));
      else if (i == SettingsTabs::BarcodeScanner) QVERIFY(qobject_cast<BarcodeScannerScreen *>(gate->child()));
      else if (i == SettingsTabs::Warehouse) QVERIFY(qobject_cast<WareHoueseSelectionScreen *>(gate->child()));
      else QVERIFY(qobject_cast<PlaceholderPage *>(gate->child()));
    }
  }

  void settingsOpensOnTheControllersTabAndHidesTheBar() {
    auth()->userIsAdmin = true;
    home()->settingsTabIndex = SettingsTabs::Warehouse;
    {
      SettingScreen settings;
      settings.show();
      QCOMPARE(settings.currentTab(), int(SettingsTabs::Warehouse));
      QVERIFY(settings.tabBar()->isVisible());
      home()->settingsTabBarShown = false;
      QVERIFY(!settings.tabBar()->isVisible());
      // Tabs not selected yet are not made.
      QVERIFY(!settings.tabGate(SettingsTabs::Printers));
    }
    home()->settingsTabIndex = 42;
    SettingScreen settings;
    QCOMPARE(settings.currentTab(), int(SettingsTabs::General));
  }

  // -------------------------------------------------------------------------------------------- profile

  void profileRows_data() {
    QTest::addColumn<Json>("user");
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QString>("warehouse"); // saved for the current user; "" none
    QTest::addColumn<QStringList>("rows");

    const Json full{{"full_name", "Casey Till"}, {"name", "cashier"},       {"email", "c@example.test"},
                    {"phone", "555-0100"},       {"birth_date", "1990-01-02"}, {"role_name", "Cashier"}};
    QTest::newRow("every field") << full << false << "Downtown Store"
                                 << QStringList{"Full Name: Casey Till", "User Name: cashier",
                                                "Email: c@example.test", "Phone: 555-0100", "DOB: 1990-01-02",
                                                "Role: Cashier", "Warehouse: Downtown Store"};
    QTest::newRow("administrator") << full << true << ""
                                   << QStringList{"Full Name: Casey Till", "User Name: cashier",
                                                  "Email: c@example.test", "Phone: 555-0100", "DOB: 1990-01-02",
                                                  "Role: Admin", "Warehouse: NA"};
    QTest::newRow("empty role, not admin") << Json{{"name", "x"}, {"role_name", ""}, {"email", nullptr}} << false << ""
                                           << QStringList{"Full Name: NA", "User Name: x", "Email: NA", "Phone: NA",
                                                          "DOB: NA", "Role: NA", "Warehouse: NA"};
    QTest::newRow("no user record") << Json() << false << "North"
                                    << QStringList{"Full Name: NA", "User Name: NA", "Email: NA", "Phone: NA",
                                                   "DOB: NA", "Role: NA", "Warehouse: North"};
  }

  void profileRows() {
    QFETCH(Json, user);
    QFETCH(bool, admin);
    QFETCH(QString, warehouse);
    QFETCH(QStringList, rows);
    dataStorages().write("username", Json("cashier"));
    if (!warehouse.isEmpty()) saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-9"), warehouse});
    auth()->currentUser = std::nullopt;
    auth()->userIsAdmin = false;
    ProfilePage page;
    // The page follows the signed-in user, read from the record as a sign-in reads it.
    auth()->currentUser = user.is_object() ? std::optional<SignedInUser>(sign_in_records::readUser(user)) : std::nullopt;
    auth()->userIsAdmin = admin;
    QCOMPARE(page.rowTexts(), rows);
    QVERIFY(labelTexts(&page).contains(QStringLiteral("Profile Details")));
  }
};

QTEST_MAIN(TestHome)
#include "test_home.moc"
