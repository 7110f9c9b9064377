// A start-up that fails says so: the root application's first screen that cannot be built ends the entry
// sequence with one clear message in the window instead of a blank one. Controllers are registered in the order
// their constructors look each other up and released in the reverse order while QApplication exists.
#include <QtTest>
#include <QCoroTask>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <typeindex>

#include "app/app.h"
#include "app/components/app_navigator.h"
#include "app/components/startup_error_view.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/auth_controller/store_change_controller.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/controllers.h"
#include "app/controller/customer_controller/customer_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/invoice_controller/invoice_sync_controller.h"
#include "app/controller/login_controller/login_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/order_controller/order_controller.h"
#include "app/controller/printer_controller/printer_controller.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "app/controller/reward_controller/reward_controller.h"
#include "app/controller/sales_controller/cart_panel_controller.h"
#include "app/controller/sales_controller/product_controller.h"
#include "app/controller/sales_controller/product_details_controller.h"
#include "app/controller/sales_controller/payment_modes_controller.h"
#include "app/controller/sales_controller/product_grid_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "app/pages/splash_screen/splash_screen.h"
#include "core/registry.h"
#include "utils/app_paths.h"
#include "app/controller/app_startup.h"
#include "utils/environment.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"
#include "support/temp_stores.h"

namespace {

int positionOf(const std::vector<std::type_index> &order, const std::type_index &type) {
  const auto it = std::find(order.begin(), order.end(), type);
  return it == order.end() ? -1 : int(it - order.begin());
}
template <class T> int positionOf(const std::vector<std::type_index> &order) { return positionOf(order, typeid(T)); }

// Records the type of each controller as it is deleted, and whether QApplication still existed then.
struct TeardownLog {
  std::vector<std::type_index> deleted;
  bool applicationGone = false;
  template <class T> void watch() {
    T *c = Get::tryFind<T>();
    if (!c) return;
    QObject::connect(c, &QObject::destroyed, [this] {
      deleted.push_back(typeid(T));
      if (!QCoreApplication::instance()) applicationGone = true;
    });
  }
};

} // namespace

class TestStartupFailure : public QObject {
  Q_OBJECT
  TempStores m_stores{TempStores::Preferences, TempStores::InAppData};

  // The entry sequence over a folder holding the environment file; the root application is the product's,
  // without an engine. Returns the reason the sequence handed to its failure hook (empty: none).
  QString runEntry(bool *completed) {
    QTemporaryDir assets;
    QDir().mkpath(assets.filePath(QStringLiteral("env")));
    QFile env(assets.filePath(QStringLiteral("env/.env")));
    if (!env.open(QIODevice::WriteOnly)) return QStringLiteral("no env file");
    env.write("APP_NAME=Veltora\nAPP_COLOR_HEX=1A2B3C\nAPP_SECONDARY_COLOR_HEX=445566\nSENTRY_DSN=\n");
    env.close();
    QString reason;
    app_startup::EntryHooks hooks;
    hooks.assetsPath = assets.path();
    hooks.stage = QStringLiteral("prod");
    hooks.runRootApplication = [] { runRootApplication(nullptr); };
    hooks.startupFailed = [&](const QString &why) { reason = why; };
    *completed = QCoro::waitFor(app_startup::runEntrySequence(hooks));
    return reason;
  }

private Q_SLOTS:
  void initTestCase() { SplashScreen::setWaitMs(60 * 60 * 1000); } // the tenant check is not part of this suite
  void init() { QVERIFY(m_stores.openCase()); }
  void cleanup() {
    VeltoraPosApp::replaceRouteForTests(QStringLiteral("/splash"), {});
    delete VeltoraPosApp::instance();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    controllers::releaseAll();
    RecordStore::close();
    KeyValueStore::shutdown();
    m_stores.close();
    Environment::reset();
    setAppDocumentsDir(QString());
  }

  // A constructor that looks another controller up never misses it: whatever registration point runs first,
  // what it looks up is registered before it.
  void controllersAreRegisteredBeforeThoseThatLookThemUp() {
    // The splash's registration alone (no root application before it): the cash controller finds the
    // authentication controller all the same.
    controllers::registerSplash();
    const std::vector<std::type_index> order = Get::registrationOrder();
    QVERIFY(Get::isRegistered<CashController>());
    QVERIFY(Get::isRegistered<ProductController>());
    for (int needed : {positionOf<PaymentModesController>(order), positionOf<AuthenticationController>(order),
                       positionOf<HomeScreenController>(order)}) {
      QVERIFY(needed >= 0);
      QVERIFY(needed < positionOf<CashController>(order));
    }
    QVERIFY(positionOf<SalesController>(order) < positionOf<ProductController>(order));
    QVERIFY(positionOf<CashController>(order) < positionOf<StoreChangeController>(order));
    // Every controller once, and calling again keeps the registered ones.
    CashController *cash = Get::find<CashController>();
    controllers::registerRoot();
    controllers::registerSplash();
    QCOMPARE(Get::find<CashController>(), cash);
    QCOMPARE(Get::registrationOrder().size(), order.size());
  }

  void controllersAreReleasedLastFirstWhileTheApplicationExists() {
    controllers::registerEntry();
    controllers::registerRoot();
    controllers::registerSplash();
    controllers::registerEntryLate();
    const std::vector<std::type_index> order = Get::registrationOrder();
    QCOMPARE(order.size(), size_t(20));
    TeardownLog log;
    log.watch<SwitchController>();
    log.watch<AuthenticationController>();
    log.watch<LoginController>();
    log.watch<HomeScreenController>();
    log.watch<SalesController>();
    log.watch<PaymentModesController>();
    log.watch<CashController>();
    log.watch<StoreChangeController>();
    log.watch<OrderController>();
    log.watch<RefundController>();
    log.watch<InvoiceSyncController>();
    log.watch<PrinterController>();
    log.watch<CustomerController>();
    log.watch<RewardController>();
    log.watch<ProductController>();
    log.watch<ProductDetailsController>();
    log.watch<ProductGridController>();
    log.watch<CartPanelController>();
    log.watch<ProductSyncManager>();
    log.watch<OfflineController>();
    // The home controller's destructor ends the session with the controllers registered before it still there.
    bool authAliveAtHomeTeardown = false;
    connect(Get::find<HomeScreenController>(), &QObject::destroyed, this,
            [&] { authAliveAtHomeTeardown = Get::isRegistered<AuthenticationController>() && !Get::isRegistered<CashController>(); });

    controllers::releaseAll();

    QVERIFY(Get::registrationOrder().empty());
    QVERIFY(!Get::isRegistered<SwitchController>());
    QVERIFY(!log.applicationGone);
    QVERIFY(authAliveAtHomeTeardown);
    const std::vector<std::type_index> expected(order.rbegin(), order.rend());
    QVERIFY(log.deleted == expected);
  }

  // The root application's first screen cannot be built: the entry sequence stops and hands its failure hook
  // the reason, the root application is gone (no blank window behind the message), and the message window
  // shows "The terminal could not start: " with that reason; its Close button closes the window.
  void aFirstScreenThatCannotBeBuiltEndsTheStartWithItsReason_data() {
    QTest::addColumn<bool>("throws");
    QTest::addColumn<QString>("reason");
    QTest::newRow("a controller the splash registers fails")
        << true << QStringLiteral("/splash could not be built: controller not registered: CashController");
    QTest::newRow("the route makes no screen") << false << QStringLiteral("/splash made no screen");
  }
  void aFirstScreenThatCannotBeBuiltEndsTheStartWithItsReason() {
    QFETCH(bool, throws);
    QFETCH(QString, reason);
    VeltoraPosApp::replaceRouteForTests(QStringLiteral("/splash"), [throws](const QVariant &) -> QWidget * {
      if (throws) throw std::logic_error("controller not registered: CashController");
      return nullptr;
    });
    bool completed = true;
    const QString failure = runEntry(&completed);
    QVERIFY(!completed);
    QVERIFY2(failure.contains(reason), qPrintable(failure));
    QVERIFY2(failure.contains(QLatin1String("root application")), qPrintable(failure));
    QVERIFY(!VeltoraPosApp::instance());
    // The steps after the root application did not run.
    QVERIFY(!Get::isRegistered<OfflineController>());

    QWidget window;
    window.resize(1280, 720);
    auto *layout = new QVBoxLayout(&window);
    layout->addWidget(startup_error::makeView(failure));
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *text = window.findChild<QLabel *>(QStringLiteral("startupErrorText"));
    QVERIFY(text);
    QVERIFY(text->isVisible());
    QVERIFY(text->text().startsWith(QLatin1String("The terminal could not start: ")));
    QVERIFY(text->text().contains(reason));
    auto *buttons = window.findChild<QDialogButtonBox *>();
    QVERIFY(buttons);
    QPushButton *close = buttons->button(QDialogButtonBox::Close);
    QVERIFY(close && close->isVisible());
    QTest::mouseClick(close, Qt::LeftButton);
    QTRY_VERIFY(!window.isVisible());
  }

  void theRootApplicationThatOpensItsFirstScreenStartsNormally() {
    bool completed = false;
    const QString failure = runEntry(&completed);
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    QVERIFY(completed);
    QVERIFY(VeltoraPosApp::instance());
    QCOMPARE(VeltoraPosApp::instance()->navigator()->currentRoute(), QStringLiteral("/splash"));
    QVERIFY(Get::isRegistered<OfflineController>());
  }

  void theMessageHasAReasonEvenWhenNoneIsGiven() {
    QCOMPARE(startup_error::message(QStringLiteral("  disk full ")), QStringLiteral("The terminal could not start: disk full"));
    QCOMPARE(startup_error::message(QString()), QStringLiteral("The terminal could not start: unknown error"));
  }
};

QTEST_MAIN(TestStartupFailure)
#include "test_startup_failure.moc"
