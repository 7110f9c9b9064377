// The catalogue through the root application, as a cashier meets it on a new terminal: sign-in with the demo
// user of the local back office, the first synchronisation filling the local catalogue over HTTPS, the home
// screen's sales page listing the synchronised products, a search, and a scan through the scanner toggle
// adding a cart line and a second scan raising it; the details panel, the reconciliation page and the General and
// Product Sync tabs are the ones the root application registers.
#include <QtTest>
#include "core/json.h"
#include <QCoroTask>

#include "app/controller/controllers.h"
#include "app/app.h"
#include "app/components/app_navigator.h"
#include "app/components/modal_dialog.h"
#include "app/components/process_indicator.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/auth_controller/device_id_provider.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/model/route_args.h"
#include "app/pages/home_screen/home_registration.h"
#include "app/pages/home_screen/home_screen.h"
#include "app/pages/login_module/passcode_screen.h"
#include "app/pages/login_module/user_name_screen.h"
#include "app/pages/sales_screen/components/product_item_wrapper.h"
#include "app/pages/sales_screen/product_details/checkout_screen.h"
#include "app/pages/sales_screen/product_details/custom_numpad.h"
#include "app/pages/sales_screen/product_details/product_details.h"
#include "app/pages/sales_screen/sale_transaction_result.h"
#include "app/widget/rewards/customer_reward_point.h"
#include "app/pages/setting_screen/payment_terminal_screen/payment_terminal_screen.h"
#include "app/pages/setting_screen/general/general_screen.h"
#include "app/pages/setting_screen/setting_screen.h"
#include "app/pages/stock_reconciliation/stock_reconciliation.h"
#include "app/pages/sync_screen/product_sync_screen.h"
#include "app/pages/sales_screen/sales_screen.h"
#include "app/pages/splash_screen/splash_screen.h"
#include "app/widget/barcode_scanner_toggle.h"
#include "app/widget/common_button.h"
#include "app/widget/form_input.h"
#include "app/widget/my_buttom.h"
#include "app/widget/pin_code_input.h"
#include "core/registry.h"
#include "signin/signin_support.h"
#include "support/fake_connectivity.h"
#include "support/local_back_office.h"
#include "support/terminal_app.h"
#include "support/ui_actions.h"
#include "utils/app_constants.h"
#include "utils/app_paths.h"
#include "utils/environment.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"
#include "utils/network_connectivity/network_connectivity.h"

namespace {

} // namespace

class TestCatalogueApp : public QObject, public TerminalAppSuite {
  Q_OBJECT
  std::unique_ptr<RecordingNotifier> m_notices;

  template <class T> T *screen() const { return qobject_cast<T *>(nav()->currentScreen()); }
  SalesController *sale() const { return Get::find<SalesController>(); }

  SalesScreen *salesScreen() const {
    auto *home = screen<HomeScreen>();
    return home ? home->findChild<SalesScreen *>() : nullptr;
  }

  QStringList cartItemCodes() const {
    QStringList codes;
    for (const ProductItem &line : sale()->activeCartItems.value()) codes << line.itemCode();
    return codes;
  }

private Q_SLOTS:
  void initTestCase() {
    LocalBackOffice::Options options;
    options.demo = true;
    QVERIFY2(m_office.start(options), qPrintable(m_office.errorString()));
    m_office.applyEnvironment();
    ApiAppConstants::resetForTests();
    QVERIFY(m_stores.open());
    NetworkConnectivity::setSource(&m_connectivity);
    device_id::setProvider([] { return std::optional<QString>(QStringLiteral("connected-device-1")); });
    SplashScreen::setWaitMs(10);
    ProductSyncManager::setStartDelay(0);
  }

  void cleanupTestCase() {
    if (auto *sync = Get::tryFind<ProductSyncManager>()) {
      sync->dispose();
      QTRY_VERIFY_WITH_TIMEOUT(!sync->isSyncing.value(), 120000);
    }
    if (m_notices && Notifier::instance() == m_notices.get()) Notifier::setInstance(m_app ? m_app->toasts() : nullptr);
    m_host.reset();
    m_app = nullptr;
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    Circle::removeOverlay();
    m_guard.reset();
    m_notices.reset();
    RecordStore::close();
  }

  // One run from a connected terminal without a catalogue to a scanned cart line.
  void signInFirstSyncListAndScan() {
    Preferences::setTenant(QStringLiteral("demo"));
    saveDeviceId(QStringLiteral("connected-device-1"));
    QVERIFY(!CatalogueStore::hasItems());

    m_host = std::make_unique<QWidget>();
    m_host->resize(1280, 800);
    m_app = VeltoraPosApp::createForTests(m_host.get());
    m_host->show();
    m_notices = std::make_unique<RecordingNotifier>(m_app->toasts());
    Notifier::setInstance(m_notices.get());
    // The entry sequence registers these beside the root application.
    controllers::registerEntry();
    controllers::registerEntryLate();

    // Sign-in with the demo user's passcode, typed like a cashier.
    QTRY_COMPARE_WITH_TIMEOUT(nav()->currentRoute(), QStringLiteral("/login"), 10000);
    auto *names = screen<UserNameScreen>();
    QVERIFY(names);
    QTest::keyClicks(names->input(), QStringLiteral("demo"));
    click(names->submitButton());
    QTRY_COMPARE(nav()->currentRoute(), QStringLiteral("/passcode"));
    auto *pass = screen<PasscodeScreen>();
    QVERIFY(pass);
    QTest::keyClicks(pass->passcodeInput(), QStringLiteral("1234"));
    QTRY_VERIFY(Get::find<AuthenticationController>()->passCodeStatus.value());
    click(pass->submitButton());

    // No catalogue yet: the first synchronisation runs, then the home screen (the demo terminal's warehouse
    // is known from its device) or the warehouse choice.
    QTRY_COMPARE_WITH_TIMEOUT(nav()->currentRoute(), QStringLiteral("/first_sync"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(nav()->currentRoute() != QLatin1String("/first_sync"), 30000);
    QCOMPARE(nav()->currentRoute(), QStringLiteral("/home"));
    QVERIFY(CatalogueStore::count() > 0);
    const int stored = CatalogueStore::count();
    QCOMPARE(dataStorages().read("syncCompleted"), Json(true));
    QCOMPARE(dataStorages().read("lastFetchedCount"), Json(stored));
    QVERIFY(LocalBackOffice::countRequests(m_office.journal("CATALOGS"), "GET", "/api/items/mobile-app") >= 2);

    // The sales page lists the synchronised products, twelve at first.
    QTRY_VERIFY_WITH_TIMEOUT(salesScreen(), 10000);
    SalesScreen *sales = salesScreen();
    QTRY_VERIFY_WITH_TIMEOUT(sales->firstLoadDone(), 10000);
    ProductListModel *list = sales->listModel();
    QTRY_COMPARE(list->rowCount(), ProductListModel::kPageSize);
    QTRY_VERIFY(sales->groupTabs()->count() > 1);

    // A search narrows the list to the products whose name holds the text.
    const MainItemData first = *list->itemAt(0);
    const QString firstName = first.itemNameText().isEmpty() ? first.nameText() : first.itemNameText();
    QVERIFY(!firstName.isEmpty());
    const QString word = firstName.left(4);
    QTest::keyClicks(sales->searchField(), word);
    QTRY_VERIFY(list->rowCount() > 0);
    for (int r = 0; r < list->rowCount(); ++r) {
      const MainItemData it = *list->itemAt(r);
      QVERIFY2(QString(it.itemNameText() + " " + it.nameText()).contains(word, Qt::CaseInsensitive),
               qPrintable(it.itemNameText()));
    }
    sales->searchField()->clear();
    QTRY_COMPARE(list->rowCount(), ProductListModel::kPageSize);

    // A scan of a stored item code adds its line to the cart.
    const QString code = list->row(1).itemCode;
    QVERIFY(!code.isEmpty());
    QVERIFY(cartItemCodes().isEmpty());
    BarcodeScannerToggle *toggle = sales->scannerToggle();
    toggle->setFocus();
    QTRY_VERIFY(toggle->hasFocus());
    QTest::keyClicks(toggle, code);
    QTest::keyClick(toggle, Qt::Key_Return);
    QTRY_COMPARE_WITH_TIMEOUT(cartItemCodes(), QStringList{code}, 10000);
    // The first line starts the cart; a second scan of the code raises that line.
    QTRY_VERIFY(m_notices->has(QStringLiteral("Cart has been created successfully."), QStringLiteral("Cart")));
    QVERIFY(!m_notices->hasTitle(QStringLiteral("Item scan success!")));
    QTest::keyClicks(toggle, code);
    QTest::keyClick(toggle, Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(m_notices->has(QStringLiteral("Item match found!"), QStringLiteral("Item scan success!")), 10000);
    QTRY_COMPARE(sale()->activeCartItems.value().size(), 1);
    QTRY_COMPARE(sale()->activeCartItems.value().first().qty, 2.0);

    // The details panel the root application plugs in shows the item from the back office.
    sales->openDetails(code);
    QTRY_VERIFY(sales->detailsPanel());
    auto *panel = qobject_cast<ProductDetailsPanel *>(sales->detailsPanel());
    QVERIFY(panel);
    QTRY_VERIFY_WITH_TIMEOUT(!panel->nameLabel()->text().isEmpty(), 10000);
    sales->closeDetails();
    QTRY_VERIFY(!sales->detailsPanel());

    // The reconciliation page and the General and Product Sync tabs are the registered ones.
    QVERIFY(HomePages::hasPage(HomePages::Reconciliation));
    std::unique_ptr<QWidget> reconciliation(HomePages::pageFactory(HomePages::Reconciliation)());
    QVERIFY(reconciliation->findChild<StockReconciliationScreen *>() ||
            qobject_cast<StockReconciliationScreen *>(reconciliation.get()));
    std::unique_ptr<QWidget> general(SettingScreen::makeTabContent(SettingsTabs::General));
    QVERIFY(qobject_cast<GeneralScreen *>(general.get()) || general->findChild<GeneralScreen *>());
    std::unique_ptr<QWidget> syncTab(SettingScreen::makeTabContent(SettingsTabs::ProductSync));
    QVERIFY(qobject_cast<ProductSyncScreen *>(syncTab.get()) || syncTab->findChild<ProductSyncScreen *>());
    std::unique_ptr<QWidget> terminalTab(SettingScreen::makeTabContent(SettingsTabs::PaymentTerminal));
    QVERIFY(qobject_cast<PaymentTerminalScreen *>(terminalTab.get()) || terminalTab->findChild<PaymentTerminalScreen *>());

    // The registered checkout: a cash sale with change reaches the result page.
    QCoro::waitFor(sale()->waitForTotals());
    auto *navigator = AppNavigator::instance();
    navigator->push(QStringLiteral("/checkout"), QVariant::fromValue(CheckoutArgs{true}));
    auto *checkout = qobject_cast<CheckoutScreen *>(navigator->currentScreen());
    QVERIFY(checkout);
    QVERIFY(checkout->findChild<CustomerRewardPoint *>());
    QTRY_VERIFY_WITH_TIMEOUT(checkout->state()->amountsReceived.size() > 0, 10000);
    int cash = -1;
    for (int i = 0; i < checkout->state()->amountsReceived.size(); ++i)
      if (checkout->state()->amountsReceived[i].name() == QLatin1String("Cash")) cash = i;
    QVERIFY(cash >= 0);
    checkout->tapTile(cash);
    QTRY_VERIFY(checkout->numpad());
    checkout->numpad()->tapKey(QStringLiteral("q2"));
    QTest::mouseClick(checkout->numpad()->tenderButton(), Qt::LeftButton);
    QTRY_COMPARE_WITH_TIMEOUT(navigator->currentRoute(), QStringLiteral("/sale_result"), 10000);
    auto *result = navigator->currentScreen();
    QVERIFY(result->findChild<QLabel *>(QStringLiteral("returnCash")));
    QCOMPARE(result->findChild<QLabel *>(QStringLiteral("resultWord"))->text(), QStringLiteral("SUCCESSFUL!"));
  }
};

QTEST_MAIN(TestCatalogueApp)
#include "test_catalogue_app.moc"
