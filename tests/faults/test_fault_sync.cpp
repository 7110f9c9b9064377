// A bad page in the middle of a synchronisation, an interrupted repeated synchronisation, a first-sync screen
// left while its page drips, and item-group replies without a list, against the local back office over HTTPS:
// the catalogue in use stays whole, the session keys stay as they were and the cashier is told what happened.
#include <QtTest>
#include "app/components/confirmation_dialog.h"
#include "core/json.h"
#include <QCoroTask>

#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/auth_controller/device_id_provider.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/product_sync/product_sync_manager.h"
#include "app/controller/sales_controller/product_grid_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/sync_screen/auto_sync_product.h"
#include "app/pages/sync_screen/product_sync_screen.h"
#include "core/registry.h"
#include "support/child_process.h"
#include "support/fake_connectivity.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/temp_stores.h"
#include "support/wait_task.h"
#include "support/process_guard.h"
#include "support/terminal_controllers.h"
#include "sync/sync_support.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/passcode_hash.h"
#include "utils/local_storage/product_storage.h"
#include "utils/local_storage/record_store.h"
#include "utils/network_connectivity/network_connectivity.h"
#include "utils/network_http/network_http.h"
#include "support/back_office_reads.h"

#include <QProcess>

namespace {

using namespace std::chrono_literals;

constexpr int kCatalogueSize = 1000; // five pages of 200
// A wait of the transport that a case does not test: far past anything a case takes, within the test function's
// own time limit.
constexpr std::chrono::milliseconds kOutOfReach = 240s;

QString key(const char *k) { return QString::fromLatin1(k); }

RouteOverride page(const Json &rows, int times = 1) {
  RouteOverride o;
  o.json = Json{{"statusCode", 200}, {"totalResults", kCatalogueSize}, {"result", rows}};
  o.times = times;
  return o;
}

// The stored offline user "demo" that the sign-ins below sign in again.
SignedInUser demoUser() {
  SignedInUser u;
  u.id = QStringLiteral("USR-1");
  u.username = QStringLiteral("demo");
  u.firstName = QStringLiteral("Demo");
  u.isAdmin = true;
  u.record = QByteArrayLiteral(R"({"username":"demo","id":"USR-1"})");
  return u;
}

} // namespace

class TestFaultSync : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences | TempStores::Records};
  LocalBackOffice m_office;
  FakeConnectivity m_connectivity;
  RecordingNotifier m_toasts;
  RecordingNavigator m_nav;
  ScriptedSyncQuestion m_question;

  // A fresh manager after each removal, registered the way the entry sequence registers it.
  ProductSyncManager &manager() {
    controllers::registerEntryLate();
    return ProductSyncManager::instance();
  }

  // Runs `f` once, when the running download has gathered `count` products.
  void atFetched(int count, std::function<void()> f) {
    auto done = std::make_shared<bool>(false);
    connect(&manager().fetchedCount, &ObservableBase::changed, this, [this, count, f, done] {
      if (!*done && manager().fetchedCount.value() == count && manager().isSyncing.value()) {
        *done = true;
        f();
      }
    });
  }

  // A whole catalogue from a completed synchronisation, and the keys it wrote.
  void completeSync() {
    dataStorages().remove(key(ProductSyncManager::kSyncCompletedKey));
    Get::remove<ProductSyncManager>();
    manager(); // a fresh manager, as the entry sequence registers it
    const SyncOutcome outcome = QCoro::waitFor(manager().syncProducts());
    QVERIFY2(outcome.completed(), qPrintable(outcome.error));
    QCOMPARE(CatalogueStore::count(), kCatalogueSize);
  }

  Json storedKeys() {
    Json keys = Json::object();
    for (const char *k : {ProductSyncManager::kSyncCompletedKey, ProductSyncManager::kLastSyncTimeKey,
                          ProductSyncManager::kLastFetchedCountKey})
      keys[k] = dataStorages().read(key(k));
    return keys;
  }

  // The answer to the catalogue's third page (from the 400th product) waits at the back office until released:
  // a run killed while it waits on it has stored two pages and cannot have gone further, whatever the load.
  static RouteOverride thirdPageHeld() {
    RouteOverride o;
    o.query = QStringLiteral("start=400");
    o.hold = true;
    return o;
  }
  // The child has stored two pages and waits on the third's held answer.
  bool waitsOnThirdPage(const QByteArray &out) const { return out.contains("PAGE 400") && m_office.heldReplies() == 1; }

  int streamCount() {
    const Json streams = json::at(m_office.state(), "streams");
    return streams.is_array() ? int(streams.size()) : 0;
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(m_stores.open());
    QVERIFY2(m_office.start({.catalogueSize = kCatalogueSize, .seed = 5, .demo = false, .fixturesDir = {}, .stateDir = {}}),
             qPrintable(m_office.errorString()));
    m_office.applyEnvironment();
    NetworkConnectivity::setSource(&m_connectivity);
    NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult::Reachable));
    device_id::setProvider([] { return std::optional<QString>(QStringLiteral("connected-device-1")); });
    passcode_hash::setCost(1, 8192);
    Notifier::setInstance(&m_toasts);
    Navigator::setInstance(&m_nav);
    ProductSyncDialogs::setInstance(&m_question);
    ProductSyncManager::setStartDelay(0);
    Preferences::setTenant("demo");
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
  }
  void init() {
    m_office.clearOverrides();
    m_office.clearJournal();
    m_toasts.clear();
    m_nav.clear();
    m_question = ScriptedSyncQuestion();
    m_question.answer = true;
    NetworkHttp::setReplyLimits(NetworkHttp::defaultReplyLimits());
    NetworkHttp::setTimeouts(5000ms, 5000ms);
    // Each test starts on controllers of its own, the manager among them.
    restartTerminalControllers();
  }
  void cleanupTestCase() {
    m_guard.reset();
    passcode_hash::resetCost();
    m_office.stop();
  }

  // ------------------------------------------------------------------------------- a bad page mid-sync

  void badPageMidSync_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("after");     // products gathered when the fault comes
    QTest::addColumn<QString>("reason"); // the first sentence of the error
    QTest::newRow("result null") << "null" << 400 << "The back office sent a page without a product list.";
    QTest::newRow("an empty list") << "empty" << 600 << "The back office sent fewer products than it announced.";
    QTest::newRow("rows without a usable id") << "no id" << 200 << "The back office sent fewer products than it announced.";
    QTest::newRow("the same page twice") << "twice" << 400 << "The back office sent fewer products than it announced.";
    QTest::newRow("a dropped connection") << "drop" << 400 << "The back office did not answer.";
    QTest::newRow("a page past its deadline") << "drip" << 400
                                              << "The back office did not send a whole page within 1.5 s.";
    QTest::newRow("a page of 30 MB") << "30 MB" << 400 << "The back office sent a page too large to read (over 16 MB).";
    QTest::newRow("503") << "503" << 400 << "The back office answered with status 503. It said: \"maintenance\".";
  }

  void badPageMidSync() {
    QFETCH(QString, fault);
    QFETCH(int, after);
    QFETCH(QString, reason);
    completeSync();
    const Json keysBefore = storedKeys();
    QCOMPARE(keysBefore[ProductSyncManager::kSyncCompletedKey], Json(true));
    QCOMPARE(manager().catalogueCount.value(), kCatalogueSize);

    // The rows that the back office sent just before the fault, for "the same page twice".
    Json previousRows;
    if (fault == "twice") {
      previousRows = back_office_reads::catalogueRows(after - 200);
      QVERIFY(previousRows.is_array());
    }
    // The fault answers the page from `after` only (the page is asked for while the one before it is written).
    RouteOverride o;
    o.query = QStringLiteral("start=%1").arg(after);
    o.times = -1;
    if (fault == "null") {
      o.json = page(Json()).json;
    } else if (fault == "empty") {
      o.json = page(Json::array()).json;
    } else if (fault == "no id") {
      Json rows = Json::array();
      for (const Json &id : {Json(), Json(""), Json::object(), Json::array(), Json(true)})
        for (int i = 0; i < 40; ++i) rows.push_back(Json{{"id", id}, {"name", "No id"}});
      o.json = page(rows).json;
    } else if (fault == "twice") {
      o.json = page(previousRows).json;
    } else if (fault == "drop") {
      o.drop = true;
    } else if (fault == "drip") {
      o.stream = "drip";
      o.dripMs = 100;
      o.padTo = 100000;
      o.streamLimitMs = 20000;
      o.times = 1;
      // Only this page is slow: the deadline is shortened once the page before it is in, before this one is
      // asked for.
      atFetched(after - 200, [] {
        NetworkHttp::ReplyLimits limits = NetworkHttp::defaultReplyLimits();
        limits.pageDeadline = 1500ms;
        NetworkHttp::setReplyLimits(limits);
      });
    } else if (fault == "30 MB") {
      o.padTo = 30ll << 20;
      o.times = 1;
      // The page's size alone ends it: its declared length is over the cap as soon as its header comes. No clock of
      // the transport comes near that, however loaded the machine, so none can end the page first.
      NetworkHttp::ReplyLimits limits = NetworkHttp::defaultReplyLimits();
      limits.pageDeadline = kOutOfReach;
      NetworkHttp::setReplyLimits(limits);
      NetworkHttp::setTimeouts(kOutOfReach, kOutOfReach);
    } else if (fault == "503") {
      o.status = 503;
      o.json = Json{{"statusCode", 503}, {"message", "maintenance"}};
    }
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", o);

    // "Sync again" -> "Yes".
    const SyncOutcome outcome = QCoro::waitFor(manager().syncProducts());
    QCOMPARE(m_question.asked, 1);
    QCOMPARE(outcome.kind, SyncOutcome::Kind::Failed);
    const QString expected = reason + QStringLiteral(" %1 of %2 products were fetched; the catalogue in use is kept.")
                                          .arg(after)
                                          .arg(kCatalogueSize);
    QCOMPARE(outcome.error, expected);
    QVERIFY(m_toasts.has(expected, QStringLiteral("Sync Error")));
    QVERIFY(!m_toasts.has(QStringLiteral("Products synchronized successfully")));

    // The old catalogue whole, the keys as they were, and the figures of the catalogue in use (the run's own are
    // in its error).
    QCOMPARE(CatalogueStore::count(), kCatalogueSize);
    QCOMPARE(RecordStore::integrityCheck(), QStringLiteral("ok"));
    QCOMPARE(storedKeys(), keysBefore);
    QVERIFY(manager().isSyncCompleted.value());
    QCOMPARE(manager().fetchedCount.value(), kCatalogueSize);
    QCOMPARE(manager().totalCount.value(), kCatalogueSize);
    QCOMPARE(manager().catalogueCount.value(), kCatalogueSize);
  }

  // After a failed run the settings tab shows the figures of the catalogue in use, and why the run failed
  // after one "Last run".
  void settingsTabAfterAFailedRun() {
    completeSync();
    auto *tab = new ProductSyncScreen();
    RouteOverride second = page(Json::array());
    second.query = QStringLiteral("start=200");
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", second);
    const SyncOutcome outcome = QCoro::waitFor(manager().syncProducts());
    QCOMPARE(outcome.kind, SyncOutcome::Kind::Failed);
    QCOMPARE(tab->fetchedLabel()->text(), QStringLiteral("Fetched Products: 1000/1000"));
    QCOMPARE(tab->catalogueCountLabel()->text(), QStringLiteral("Products in use: 1000"));
    QCOMPARE(tab->lastRunLabel()->text(), QStringLiteral("Last run: Failed: ") + outcome.error);
    QVERIFY(outcome.error.contains(QStringLiteral("200 of 1000 products were fetched")));
    delete tab;
  }

  // ---------------------------------------------------------- a killed repeated sync, then a restart on 503

  void killedRepeatedSyncThenRestartOn503() {
    completeSync();
    dataStorages().write(key("username"), Json(""));
    m_stores.close();

    // The third page's answer is held at the back office, so the kill lands in the middle of the run: two pages
    // stored, the child waiting on the third.
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", thirdPageHeld());
    const KilledChild child = runThenKill(QStringLiteral(SYNC_CHILD), {m_stores.folder(), m_office.stateDir()},
                                          [this](const QByteArray &out) { return waitsOnThirdPage(out); }, 60000);
    QVERIFY2(child.reached, child.out.constData());
    QVERIFY(child.killed);

    // The restart, with the back office answering 503 to everything.
    QVERIFY(m_stores.open());
    restartTerminalControllers();
    QCOMPARE(RecordStore::integrityCheck(), QStringLiteral("ok"));
    QCOMPARE(dataStorages().read(key(ProductSyncManager::kSyncCompletedKey)), Json(false)); // the run did not finish
    QCOMPARE(CatalogueStore::count(), kCatalogueSize);
    m_office.clearOverrides();
    RouteOverride down;
    down.status = 503;
    down.json = Json{{"statusCode", 503}, {"message", "maintenance"}};
    m_office.setOverride("", "", "/**", down);

    auto *auth = Get::find<AuthenticationController>();
    QCOMPARE(waitOrThrow(auth->verifyTenant(nullptr, "demo", QStringLiteral("demo"))),
             AuthenticationController::TenantResult::OfflinePicker);
    QCOMPARE(m_nav.calls.last(), QStringLiteral("replaceAll /login_users"));
    QCOMPARE(Preferences::getTenant().value_or(QString()), QStringLiteral("demo"));

    const QString notice =
        QStringLiteral("The last synchronisation did not finish. The catalogue in use is kept; Product Sync offers it again.");
    for (int signIn = 0; signIn < 2; ++signIn) {
      const int saves = auth->offlineSavesFinished.value();
      waitOrThrow(auth->handleLoginSuccess(nullptr, demoUser(), "Welcome", "1234", "token-1", true));
      QTRY_COMPARE(auth->offlineSavesFinished.value(), saves + 1);
      QCOMPARE(m_nav.calls.last(), QStringLiteral("replaceAll /home"));
    }
    QCOMPARE(m_toasts.count(notice), 1); // said once
    QVERIFY(!m_nav.calls.contains(QStringLiteral("replaceAll /first_sync")));

    // The catalogue in use is the whole earlier one, and the tab offers the synchronisation again.
    QCOMPARE(CatalogueStore::count(), kCatalogueSize);
    QVERIFY(!manager().isSyncCompleted.value());
    QCOMPARE(manager().catalogueCount.value(), kCatalogueSize);
    m_office.clearOverrides();
    const SyncOutcome again = QCoro::waitFor(manager().syncProducts());
    QVERIFY2(again.completed(), qPrintable(again.error));
    QCOMPARE(m_question.asked, 0); // straight to the run, no "Sync Already Completed"
  }

  // The terminal's store changed (Downtown to Riverside) and the download of Riverside's catalogue is killed
  // part-way: the catalogue in use stays Downtown's, recorded as Downtown's, so the next sign-in downloads
  // Riverside's again before anyone sells rather than sell from Downtown's.
  void killedDownloadOfAnotherStoreRunsAgainAtSignIn() {
    completeSync();
    QCOMPARE(ProductStorageImp::init().getCatalogueStore()->id.value_or(QString()), QStringLiteral("WH-001"));
    const GetStoreData riverside{QStringLiteral("WH-002"), QStringLiteral("Riverside Store")};
    dataStorages().write(key("username"), Json(""));
    AuthenticationController::saveDeviceWarehouse(riverside);
    m_stores.close();

    // Killed while it waits on Riverside's third page, held at the back office.
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", thirdPageHeld());
    m_office.clearJournal();
    const KilledChild child = runThenKill(QStringLiteral(SYNC_CHILD), {m_stores.folder(), m_office.stateDir()},
                                          [this](const QByteArray &out) { return waitsOnThirdPage(out); }, 60000);
    QVERIFY2(child.reached, child.out.constData());
    QVERIFY(child.killed);
    m_office.clearOverrides();
    // The child asked for Riverside's pages.
    for (const Json &e : m_office.journal("CATALOGS"))
      if (json::str(e, "path") == QLatin1String("/api/items/mobile-app"))
        QVERIFY2(json::str(e, "query").contains(QStringLiteral("warehouse_id=WH-002")), qPrintable(json::str(e, "query")));

    QVERIFY(m_stores.open());
    restartTerminalControllers();
    QCOMPARE(RecordStore::integrityCheck(), QStringLiteral("ok"));
    QCOMPARE(CatalogueStore::count(), kCatalogueSize);
    QCOMPARE(ProductStorageImp::init().getCatalogueStore()->id.value_or(QString()), QStringLiteral("WH-001"));
    auto *auth = Get::find<AuthenticationController>();
    const int saves = auth->offlineSavesFinished.value();
    waitOrThrow(auth->handleLoginSuccess(nullptr, demoUser(), "Welcome", "1234", "token-1", true));
    QTRY_COMPARE(auth->offlineSavesFinished.value(), saves + 1);
    QCOMPARE(m_nav.calls.last(), QStringLiteral("replaceAll /first_sync"));
    QVERIFY(m_toasts.has(QStringLiteral("The catalogue in use is Downtown Store's: Riverside Store's is downloaded before selling."),
                         QStringLiteral("Store changed")));

    // The terminal back in Downtown for the other tests.
    dataStorages().write(key("username"), Json(""));
    saveSelectedWareHouseData(Json::object());
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
  }

  // Without a whole catalogue the first synchronisation is still required.
  void noCatalogueStillNeedsTheFirstSync() {
    CatalogueStore::clear();
    dataStorages().write(key(ProductSyncManager::kSyncCompletedKey), Json(false));
    auto *auth = Get::find<AuthenticationController>();
    const int saves = auth->offlineSavesFinished.value();
    waitOrThrow(auth->handleLoginSuccess(nullptr, demoUser(), "Welcome", "1234", "token-1", true));
    QTRY_COMPARE(auth->offlineSavesFinished.value(), saves + 1);
    QCOMPARE(m_nav.calls.last(), QStringLiteral("replaceAll /first_sync"));
  }

  // --------------------------------------------------------------- leaving the first-sync screen while it waits

  void firstSyncScreenCanBeLeftWhileItWaits() {
    CatalogueStore::clear();
    dataStorages().remove(key(ProductSyncManager::kSyncCompletedKey));
    RouteOverride drip;
    drip.stream = "drip";
    drip.dripMs = 200;
    drip.padTo = 100000;
    drip.streamLimitMs = 30000;
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", drip);
    const int streamsBefore = streamCount();

    auto *screen = new AutoSyncProduct();
    QTRY_VERIFY(manager().isSyncing.value());
    QTRY_COMPARE(LocalBackOffice::countRequests(m_office.journal("CATALOGS"), "GET", "/api/items/mobile-app"), 1);
    // Leaving a running download is asked first, and answered "Go Back".
    screen->backButton()->click();
    auto *question = screen->findChild<ConfirmationDialogComponent *>(QStringLiteral("leaveFirstSyncDialog"));
    QVERIFY(question);
    question->confirmButton()->click();
    QTRY_VERIFY(m_nav.calls.contains(QStringLiteral("replaceAll /login_users")));
    QCOMPARE(m_nav.calls.last(), QStringLiteral("replaceAll /login_users"));
    delete screen;

    // The page in flight is dropped at once; nothing was stored or recorded, and no error is shown for it.
    QTRY_VERIFY(!manager().isSyncing.value());
    QTRY_COMPARE(streamCount(), streamsBefore + 1);
    QCOMPARE(json::str(json::at(m_office.state(), "streams").back(), "endedBy"), QStringLiteral("client"));
    QVERIFY(!CatalogueStore::isPresent());
    QVERIFY(!dataStorages().read(key(ProductSyncManager::kSyncCompletedKey)).is_boolean());
    QVERIFY(!m_toasts.hasTitle(QStringLiteral("Sync Error")));

    // A later run works as usual.
    m_office.clearOverrides();
    const SyncOutcome outcome = QCoro::waitFor(manager().syncProducts());
    QVERIFY2(outcome.completed(), qPrintable(outcome.error));
  }

  // ---------------------------------------------------------------------------------- item groups

  void itemGroupReplies_data() {
    QTest::addColumn<QString>("replyText"); // "" : a dropped connection
    QTest::addColumn<int>("status");
    QTest::addColumn<int>("storedAfter");
    QTest::newRow("200 without result") << R"({"statusCode":200})" << 200 << 2;
    QTest::newRow("200 result null") << R"({"statusCode":200,"result":null})" << 200 << 2;
    QTest::newRow("200 result not a list") << R"({"statusCode":200,"result":"Flower"})" << 200 << 2;
    QTest::newRow("200 a list") << R"({"statusCode":200,"result":[{"id":"g9","name":"Vapes"}]})" << 200 << 1;
    QTest::newRow("200 an empty list") << R"({"statusCode":200,"result":[]})" << 200 << 0;
    QTest::newRow("500") << R"({"statusCode":500,"message":"down"})" << 500 << 2;
    QTest::newRow("no reply") << "" << 0 << 2;
  }
  void itemGroupReplies() {
    QFETCH(QString, replyText);
    QFETCH(int, status);
    QFETCH(int, storedAfter);
    ProductStorageImp store = ProductStorageImp::init();
    store.saveItemGroups(Json::array({Json{{"id", "g1"}, {"name", "Flower"}}, Json{{"id", "g2"}, {"name", "Edibles"}}}));
    RouteOverride o;
    if (replyText.isEmpty()) {
      o.drop = true;
    } else {
      o.status = status;
      o.json = *json::parse(replyText.toStdString());
    }
    m_office.setOverride("CATALOGS", "GET", "item-groups", o);
    waitOrThrow(Get::find<ProductGridController>()->getAllItemsGroup());
    QCOMPARE(int(store.getItemGroups().size()), storedAfter);
  }
};

QTEST_MAIN(TestFaultSync)
#include "test_fault_sync.moc"
