// The first-sync screen and the "Product Sync" settings tab on real widgets, against the local back office:
// where the first synchronisation leads, its failure and retry, the percentage, the button's state with the
// connection, and the success notice only after a completed run. Also the repeat question as a dialog.
#include <QtTest>
#include "core/json.h"

#include "app/components/confirmation_dialog.h"
#include "app/components/modal_dialog.h"
#include "app/components/overlay_layer.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/model/route_args.h"
#include "app/pages/home_screen/home_registration.h"
#include "app/pages/sync_screen/auto_sync_product.h"
#include "app/pages/sync_screen/product_sync_screen.h"
#include "app/pages/sync_screen/register_routes.h"
#include "app/pages/sync_screen/sync_dialogs.h"
#include "app/pages/sync_screen/sync_progress_block.h"
#include "core/clock.h"
#include "core/registry.h"
#include "engine/services.h"
#include "support/process_guard.h"
#include "support/terminal_controllers.h"
#include "support/waits.h"
#include "support/fake_connectivity.h"
#include "support/full_disk.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "support/temp_stores.h"
#include "sync/sync_support.h"
#include "utils/app_paths.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"
#include "utils/local_storage/record_store_file.h"
#include "utils/network_connectivity/network_connectivity.h"
#include "utils/network_http/network_http.h"

#include <QCoroTask>
#include <QPushButton>
#include <QTemporaryDir>
#include <QUrlQuery>

using engine::ConnectionKind;

namespace {
QString key(const char *k) { return QString::fromLatin1(k); }
// Each wait ends as soon as what it checks holds; the bound only ends a suite that would otherwise hang. A
// synchronisation's page work runs below the UI thread's priority, so on a loaded machine it may take far longer
// than alone: the bound is out of reach of any load.
constexpr int kBound = 180000;
} // namespace

class TestSyncScreens : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  TempStores m_stores{TempStores::KeyValue | TempStores::Records};
  LocalBackOffice m_office;
  RecordingNotifier m_toasts;
  RecordingNavigator m_nav;
  ScriptedSyncQuestion m_question;
  FakeConnectivity m_connectivity;
  FixedClock m_clock{QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89))};
  QWidget *m_host = nullptr;

  // A fresh manager after each removal, registered the way the entry sequence registers it.
  ProductSyncManager &manager() {
    controllers::registerEntryLate();
    return ProductSyncManager::instance();
  }

  template <class W> W *show(W *w) {
    w->setParent(m_host);
    w->resize(m_host->size());
    w->show();
    return w;
  }

  // A whole catalogue download comes first: under a loaded machine it may take a while.
  bool waitForNavigation() {
    return QTest::qWaitFor([&] { return !m_nav.calls.isEmpty(); }, 30000);
  }

  // The first catalogue page waits at the local back office until the case releases it.
  void holdFirstPage() {
    RouteOverride held;
    held.hold = true;
    held.times = 1;
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", held);
  }

  // The host window takes the keyboard, as the terminal's window does when it is in front.
  bool activateHost() {
    m_host->activateWindow();
    return QTest::qWaitForWindowActive(m_host);
  }

  // A key as a keyboard (or a keyboard-wedge scanner) delivers it: to the widget holding the keyboard focus, else
  // to the active window.
  static void typeKey(Qt::Key k) { QTest::keyClick(static_cast<QWidget *>(nullptr), k); }

  void setWarehouse(bool saved) {
    if (saved) saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
    else saveSelectedWareHouseData(Json::object());
  }

private Q_SLOTS:
  void initTestCase() {
    QVERIFY(m_stores.open());
    QVERIFY2(m_office.start({.catalogueSize = 250, .seed = 3, .demo = false, .fixturesDir = {}, .stateDir = {}}),
             qPrintable(m_office.errorString()));
    m_office.applyEnvironment();
    NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult::Reachable));
    NetworkHttp::setTimeouts(std::chrono::milliseconds(5000), std::chrono::milliseconds(5000));
    NetworkConnectivity::setSource(&m_connectivity);
    Notifier::setInstance(&m_toasts);
    Navigator::setInstance(&m_nav);
    ProductSyncDialogs::setInstance(&m_question);
    Clock::setInstance(&m_clock);
    ProductSyncManager::setStartDelay(0);
    m_host = new QWidget;
    m_host->resize(1028, 768);
    m_host->show();
    overlay::setDefaultHost(m_host);
  }
  void init() {
    m_office.clearOverrides();
    m_office.clearJournal();
    m_toasts.toasts.clear();
    m_nav.clear();
    m_question = ScriptedSyncQuestion();
    m_connectivity.announce({ConnectionKind::Ethernet});
    for (const char *k : {ProductSyncManager::kSyncCompletedKey, ProductSyncManager::kLastSyncTimeKey,
                          ProductSyncManager::kLastFetchedCountKey})
      dataStorages().remove(key(k));
    CatalogueStore::clear();
    Get::remove<ProductSyncManager>();
    manager(); // a fresh manager for the screens of this test
    setWarehouse(true);
  }
  void cleanup() {
    QTRY_VERIFY_WITH_TIMEOUT(!manager().isSyncing.value(), kBound);
    qDeleteAll(m_host->findChildren<QWidget *>(QString(), Qt::FindDirectChildrenOnly));
  }
  void cleanupTestCase() {
    overlay::setDefaultHost(nullptr);
    delete m_host;
    m_guard.reset();
    m_office.stop();
  }

  // ---------------------------------------------------------------- first-sync screen

  void firstSyncLeadsOn_data() {
    QTest::addColumn<bool>("warehouseSaved");
    QTest::addColumn<QString>("expected");
    QTest::newRow("warehouse saved: home") << true << "replaceAll /home";
  }
  void firstSyncLeadsOn() {
    QFETCH(bool, warehouseSaved);
    QFETCH(QString, expected);
    setWarehouse(warehouseSaved);
    QStringList percents;
    auto *screen = show(new AutoSyncProduct);
    QCOMPARE(screen->progressBlock()->percentText(), QStringLiteral("0.0%"));
    QObject listening; // the recording ends with this test, also when it stops early
    connect(&manager().fetchedCount, &ObservableBase::changed, &listening,
            [&] { percents << screen->progressBlock()->percentText(); });
    QVERIFY(waitForNavigation());
    QCOMPARE(m_nav.calls, QStringList{expected});
    QCOMPARE(dataStorages().read(key(ProductSyncManager::kSyncCompletedKey)), Json(true));
    QCOMPARE(CatalogueStore::count(), 250);
    QVERIFY(!percents.isEmpty());
    QCOMPARE(percents.last(), QStringLiteral("100.0%"));
    QVERIFY(m_question.asked == 0);
  }

  // Without a chosen warehouse the first download does not start: the warehouse selection opens first and leads
  // back here; then every catalogue page asked of the back office carries the chosen warehouse, never an empty
  // warehouse_id.
  void firstSyncWaitsForTheWarehouse() {
    setWarehouse(false);
    show(new AutoSyncProduct);
    QVERIFY(waitForNavigation());
    QCOMPARE(m_nav.calls, QStringList{"replaceAll /select_warehouse"});
    QCOMPARE(m_nav.args.first().metaType(), QMetaType::fromType<WarehouseSelectionArgs>());
    QVERIFY(!m_nav.args.first().value<WarehouseSelectionArgs>().fromSettings);
    QVERIFY(m_nav.args.first().value<WarehouseSelectionArgs>().thenFirstSync);
    QVERIFY(!manager().isSyncing.value());
    QVERIFY(m_office.journal(QStringLiteral("CATALOGS")).empty());
    QVERIFY(!dataStorages().contains(key(ProductSyncManager::kSyncCompletedKey)));

    // The warehouse is chosen; the selection leads back to the first-sync screen, which downloads now.
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-002"), QStringLiteral("Riverside Store")});
    m_nav.clear();
    show(new AutoSyncProduct);
    QVERIFY(waitForNavigation());
    QCOMPARE(m_nav.calls, QStringList{"replaceAll /home"});
    QCOMPARE(CatalogueStore::count(), 250);
    int pages = 0;
    for (const Json &e : m_office.journal(QStringLiteral("CATALOGS"))) {
      if (e["path"] != "/api/items/mobile-app") continue;
      ++pages;
      const QUrlQuery query(QString::fromStdString(e["query"].get<std::string>()));
      QCOMPARE(query.queryItemValue(QStringLiteral("warehouse_id")), QStringLiteral("WH-002"));
    }
    QVERIFY(pages >= 2);
  }

  void firstSyncWithKeyTrueMovesOnAtOnce() {
    dataStorages().write(key(ProductSyncManager::kSyncCompletedKey), Json(true));
    show(new AutoSyncProduct);
    QVERIFY(waitForNavigation());
    QCOMPARE(m_nav.calls, QStringList{"replaceAll /home"});
    QVERIFY(m_office.journal(QStringLiteral("CATALOGS")).empty());
  }

  void firstSyncRunsEvenWhenTheManagerRemembersAnOldOne() {
    // The manager was created while the key was true; tenant entry removed the key afterwards.
    Get::remove<ProductSyncManager>();
    dataStorages().write(key(ProductSyncManager::kSyncCompletedKey), Json(true));
    QVERIFY(manager().isSyncCompleted.value());
    dataStorages().remove(key(ProductSyncManager::kSyncCompletedKey));
    show(new AutoSyncProduct);
    QVERIFY(waitForNavigation());
    QCOMPARE(m_question.asked, 0);
    QVERIFY(!m_office.journal(QStringLiteral("CATALOGS")).empty());
    QCOMPARE(CatalogueStore::count(), 250);
  }

  void firstSyncFailureStaysAndRetries() {
    RouteOverride fail;
    fail.status = 500;
    fail.json = Json{{"statusCode", 500}};
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", fail);
    auto *screen = show(new AutoSyncProduct);
    QTRY_VERIFY_WITH_TIMEOUT(screen->retryButton()->isVisible(), kBound);
    QVERIFY(m_nav.calls.isEmpty());
    QVERIFY(screen->errorLabel()->text().startsWith(QStringLiteral("Sync failed: ")));
    QVERIFY(m_toasts.messages().filter(QStringLiteral("Sync failed: ")).size() == 1);
    QVERIFY(dataStorages().read(key(ProductSyncManager::kSyncCompletedKey)).is_null());

    m_office.clearOverrides();
    QTest::mouseClick(screen->retryButton(), Qt::LeftButton);
    QVERIFY(waitForNavigation());
    QCOMPARE(m_nav.calls, QStringList{"replaceAll /home"});
    QVERIFY(!screen->retryButton()->isVisible());
  }

  // ---------------------------------------------------------------- leaving the first sync

  // Keys typed while the first download runs (a cashier's, or a keyboard-wedge scanner's, which ends a code with
  // Enter) reach what holds the keyboard focus, as a keyboard's do: none of them leaves the screen or stops the
  // download the back office is holding.
  void strayKeysKeepTheFirstSync_data() {
    QTest::addColumn<QList<int>>("keys");
    QTest::newRow("Space") << QList<int>{Qt::Key_Space};
    QTest::newRow("Enter") << QList<int>{Qt::Key_Enter};
    QTest::newRow("Return") << QList<int>{Qt::Key_Return};
    QTest::newRow("Tab, then Space") << QList<int>{Qt::Key_Tab, Qt::Key_Space};
    QTest::newRow("Tab, Tab, then Enter") << QList<int>{Qt::Key_Tab, Qt::Key_Tab, Qt::Key_Enter};
    QTest::newRow("a scanned code and its Enter")
        << QList<int>{Qt::Key_0, Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_Space, Qt::Key_Enter};
  }
  void strayKeysKeepTheFirstSync() {
    QFETCH(QList<int>, keys);
    holdFirstPage();
    auto *screen = show(new AutoSyncProduct);
    QVERIFY(activateHost());
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, kBound);
    QVERIFY(manager().isSyncing.value());
    QCOMPARE(screen->backButton()->focusPolicy(), Qt::NoFocus);

    for (int k : keys) typeKey(Qt::Key(k));
    QVERIFY(QApplication::focusWidget() != screen->backButton());
    QVERIFY(m_nav.calls.isEmpty());
    QVERIFY(!hasOpenDialog());
    QVERIFY(manager().isSyncing.value());

    // The held page is answered: the same download goes on to its end and the screen moves on.
    QCOMPARE(m_office.releaseHeld(), 1);
    QVERIFY(waitForNavigation());
    QCOMPARE(m_nav.calls, QStringList{"replaceAll /home"});
    QCOMPARE(CatalogueStore::count(), 250);
    QCOMPARE(dataStorages().read(key(ProductSyncManager::kSyncCompletedKey)), Json(true));
  }

  // Leaving a running download asks first; the question's keyboard focus is on staying, so a stray key keeps the
  // download; "Go Back" stops it (nothing stored or recorded, no error shown) and opens sign-in.
  void leavingTheFirstSyncAsksThenLeaves() {
    holdFirstPage();
    auto *screen = show(new AutoSyncProduct);
    QVERIFY(activateHost());
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, kBound);

    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    auto *question = m_host->findChild<ConfirmationDialogComponent *>(QStringLiteral("leaveFirstSyncDialog"));
    QVERIFY(question);
    QCOMPARE(question->titleLabel()->text(), QStringLiteral("Stop the download?"));
    QCOMPARE(QApplication::focusWidget(), question->cancelButton());
    QVERIFY(m_nav.calls.isEmpty());
    QVERIFY(manager().isSyncing.value());
    QVERIFY2(screen_checks::clippedTexts(question).isEmpty(), qPrintable(screen_checks::clippedTexts(question).join(", ")));
    QVERIFY2(screen_checks::lowContrastTexts(question).isEmpty(), qPrintable(screen_checks::lowContrastTexts(question).join(", ")));
    QVERIFY(saveScreenshot(m_host, QStringLiteral("first_sync_leave_question")));

    // A stray key while the question is open answers "Stay".
    typeKey(Qt::Key_Space);
    QTRY_VERIFY(!hasOpenDialog());
    QVERIFY(m_nav.calls.isEmpty());
    QVERIFY(manager().isSyncing.value());
    QCOMPARE(m_office.heldReplies(), 1);

    // Asked again and answered "Go Back".
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    question = m_host->findChild<ConfirmationDialogComponent *>(QStringLiteral("leaveFirstSyncDialog"));
    QVERIFY(question);
    QTest::mouseClick(question->confirmButton(), Qt::LeftButton);
    QTRY_COMPARE(m_nav.calls, QStringList{"replaceAll /login_users"});
    QTRY_VERIFY_WITH_TIMEOUT(!manager().isSyncing.value(), kBound);
    QVERIFY(!CatalogueStore::isPresent());
    QVERIFY(!dataStorages().read(key(ProductSyncManager::kSyncCompletedKey)).is_boolean());
    QVERIFY(!m_toasts.hasTitle(QStringLiteral("Sync Error")));
    QVERIFY(!m_toasts.hasTitle(QStringLiteral("Error")));
    QTRY_VERIFY(!hasOpenDialog());
  }

  // A first sync that failed has nothing running to stop: the way back leaves at once.
  void leavingAFailedFirstSyncDoesNotAsk() {
    RouteOverride fail;
    fail.status = 500;
    fail.json = Json{{"statusCode", 500}};
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", fail);
    auto *screen = show(new AutoSyncProduct);
    QTRY_VERIFY_WITH_TIMEOUT(screen->retryButton()->isVisible(), kBound);
    QTest::mouseClick(screen->backButton(), Qt::LeftButton);
    QCOMPARE(m_nav.calls, QStringList{"replaceAll /login_users"});
    QVERIFY(!hasOpenDialog());
  }

  // ---------------------------------------------------------------- settings tab

  void settingsTabRunsAndReports() {
    auto *tab = show(new ProductSyncScreen);
    QTRY_VERIFY_WITH_TIMEOUT(tab->syncButton()->isEnabled(), kBound);
    QCOMPARE(tab->lastSyncLabel()->text(), QStringLiteral("Sync First"));
    QCOMPARE(tab->fetchedLabel()->text(), QStringLiteral("Fetched Products: 0"));
    QCOMPARE(tab->progressBlock()->percentText(), QStringLiteral("0.0%"));
    QVERIFY(!tab->notConnectedLabel()->isVisible());
    // No run, no progress shown.
    QVERIFY(!tab->progressBlock()->isVisible());
    QVERIFY(!tab->lastRunLabel()->isVisible());
    // "Sync Products" stays in its place whether a run is under way, and whether a "Last run" line is shown.
    const auto buttonAt = [tab] {
      tab->layout()->activate();
      return tab->syncButton()->mapTo(tab, QPoint(0, 0));
    };
    const QPoint placed = buttonAt();
    QVERIFY(saveScreenshot(tab, QStringLiteral("product_sync_before_a_run")));

    bool disabledWhileRunning = false;
    bool progressShownWhileRunning = false;
    bool buttonMovedWhileRunning = false;
    connect(&manager().fetchedCount, &ObservableBase::changed, this, [&] {
      if (!manager().isSyncing.value()) return;
      buttonMovedWhileRunning = buttonMovedWhileRunning || buttonAt() != placed;
      disabledWhileRunning = !tab->syncButton()->isEnabled();
      // Shown, in body text size (as large as the lines under it).
      const QLabel *percent = tab->progressBlock()->percentLabel();
      progressShownWhileRunning = tab->progressBlock()->isVisible() &&
                                  percent->fontInfo().pixelSize() >= tab->lastRunLabel()->fontInfo().pixelSize();
    });
    QTest::mouseClick(tab->syncButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(m_toasts.messages().contains("Products synchronized successfully"), kBound);
    QVERIFY(disabledWhileRunning);
    QVERIFY(progressShownWhileRunning);
    QVERIFY(!tab->progressBlock()->isVisible());
    QVERIFY(tab->syncButton()->isEnabled());
    QCOMPARE(tab->lastSyncLabel()->text(), QStringLiteral("2026-03-04 05:06:07"));
    QCOMPARE(tab->fetchedLabel()->text(), QStringLiteral("Fetched Products: 250/250"));
    QCOMPARE(tab->progressBlock()->percentText(), QStringLiteral("100.0%"));
    QCOMPARE(tab->lastRunLabel()->text(), QStringLiteral("Last run: 250 of 250 products stored"));
    QCOMPARE(tab->catalogueCountLabel()->text(), QStringLiteral("Products in use: 250"));
    QVERIFY(!buttonMovedWhileRunning);
    QCOMPARE(buttonAt(), placed);
    QVERIFY(saveScreenshot(tab, QStringLiteral("product_sync_after_a_run")));

    // Again: the repeat question; "No" runs nothing and shows no success.
    m_toasts.toasts.clear();
    m_office.clearJournal();
    QTest::mouseClick(tab->syncButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(m_question.asked == 1, kBound);
    settle();
    QVERIFY(noRequestInFlight());
    QVERIFY(m_toasts.toasts.isEmpty());
    QVERIFY(m_office.journal(QStringLiteral("CATALOGS")).empty());
  }

  // A sync on a full disk (the stores on a small tmpfs, filled) names the cause and what to do, not only
  // "could not be prepared", on both screens that run one; nothing is recorded as synchronised.
  void fullDiskIsNamed_data() {
    QTest::addColumn<bool>("firstSync");
    QTest::newRow("Product Sync tab") << false;
    QTest::newRow("first-sync screen") << true;
  }
  void fullDiskIsNamed() {
    QFETCH(bool, firstSync);
    FullDisk disk;
    if (!disk.mounted()) QSKIP("a tmpfs cannot be mounted here");
    QVERIFY(disk.moveStores(FullDisk::Records));
    disk.fill();
    auto isDiskText = [](const QString &text) {
      return text.contains("this terminal's disk is full") && text.endsWith("Free space on this terminal's disk");
    };
    QString shown;
    if (firstSync) {
      auto *screen = show(new AutoSyncProduct);
      QTRY_VERIFY_WITH_TIMEOUT(screen->retryButton()->isVisible(), kBound);
      shown = screen->errorLabel()->text();
      QVERIFY(screen->errorLabel()->isVisible());
      QVERIFY(m_nav.calls.isEmpty());
      QVERIFY2(screen_checks::clippedTexts(screen).isEmpty(), qPrintable(screen_checks::clippedTexts(screen).join(", ")));
      QVERIFY2(screen_checks::lowContrastTexts(screen).isEmpty(), qPrintable(screen_checks::lowContrastTexts(screen).join(", ")));
    } else {
      auto *tab = show(new ProductSyncScreen);
      QTRY_VERIFY_WITH_TIMEOUT(tab->syncButton()->isEnabled(), kBound);
      QTest::mouseClick(tab->syncButton(), Qt::LeftButton);
      QTRY_VERIFY_WITH_TIMEOUT(!m_toasts.messages().filter("Sync failed: ").isEmpty(), kBound);
      QVERIFY2(isDiskText(tab->lastRunLabel()->text()), qPrintable(tab->lastRunLabel()->text()));
    }
    if (shown.isEmpty()) shown = m_toasts.messages().filter("Sync failed: ").first();
    QVERIFY2(shown.startsWith("Sync failed: ") && isDiskText(shown), qPrintable(shown));
    QVERIFY(!m_toasts.messages().contains("Products synchronized successfully"));
    QVERIFY(!manager().isSyncCompleted.value());
  }

  void settingsTabFailureIsNoSuccess() {
    RouteOverride fail;
    fail.status = 500;
    fail.json = Json{{"statusCode", 500}};
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", fail);
    auto *tab = show(new ProductSyncScreen);
    QTRY_VERIFY_WITH_TIMEOUT(tab->syncButton()->isEnabled(), kBound);
    QTest::mouseClick(tab->syncButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!m_toasts.messages().filter("Sync failed: ").isEmpty(), kBound);
    QVERIFY(!m_toasts.messages().contains("Products synchronized successfully"));
    QCOMPARE(tab->lastSyncLabel()->text(), QStringLiteral("Sync First"));
  }

  // A repeated run that fails after a completed one: the tab keeps the figures of the catalogue in use beside it,
  // and says why the run failed after one "Last run"; every text whole and readable.
  void settingsTabAfterAFailedRerun() {
    auto *tab = show(new ProductSyncScreen);
    QTRY_VERIFY_WITH_TIMEOUT(tab->syncButton()->isEnabled(), kBound);
    QTest::mouseClick(tab->syncButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(m_toasts.messages().contains("Products synchronized successfully"), kBound);
    QCOMPARE(tab->fetchedLabel()->text(), QStringLiteral("Fetched Products: 250/250"));

    RouteOverride second;
    second.status = 500;
    second.json = Json{{"statusCode", 500}, {"message", "down"}};
    second.query = QStringLiteral("start=200");
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", second);
    m_question.answer = true;
    m_toasts.toasts.clear();
    QTest::mouseClick(tab->syncButton(), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!m_toasts.messages().filter("Sync failed: ").isEmpty(), kBound);
    QTRY_VERIFY(tab->syncButton()->isEnabled());
    QCOMPARE(tab->lastRunLabel()->text(),
             QStringLiteral("Last run: Failed: The back office answered with status 500. It said: \"down\". 200 of 250"
                            " products were fetched; the catalogue in use is kept."));
    QCOMPARE(tab->fetchedLabel()->text(), QStringLiteral("Fetched Products: 250/250"));
    QCOMPARE(tab->catalogueCountLabel()->text(), QStringLiteral("Products in use: 250"));
    // The reason takes two lines: the tab is laid out again for them.
    QTRY_VERIFY2(screen_checks::clippedTexts(tab).isEmpty(), qPrintable(screen_checks::clippedTexts(tab).join(", ")));
    QVERIFY2(screen_checks::lowContrastTexts(tab).isEmpty(), qPrintable(screen_checks::lowContrastTexts(tab).join(", ")));
    QVERIFY(saveScreenshot(tab, QStringLiteral("product_sync_after_a_failed_rerun")));
  }

  // A run that left rows out names them on the tab and in its toast; after a restart the tab shows the
  // stored count without a total it does not know (never "250/0").
  void settingsTabNamesRowsLeftOut() {
    Json rows = Json::array();
    for (int n = 1; n <= 3; ++n)
      rows.push_back(Json{{"id", "R" + std::to_string(n)}, {"item_code", "IC-" + std::to_string(n)},
                          {"item_name", "Row"}, {"price_list_rate", 5.0}, {"actual_qty", 2}});
    rows[1]["actual_qty"] = -100001;
    RouteOverride o;
    o.json = Json{{"statusCode", 200}, {"totalResults", 3}, {"result", rows}};
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", o);
    auto *tab = show(new ProductSyncScreen);
    QTRY_VERIFY_WITH_TIMEOUT(tab->syncButton()->isEnabled(), kBound);
    QTest::mouseClick(tab->syncButton(), Qt::LeftButton);
    const QString summary = QStringLiteral("2 of 3 products stored; 1 row could not be read: IC-2 (actual_qty)");
    QTRY_VERIFY_WITH_TIMEOUT(m_toasts.messages().contains(summary), kBound);
    QCOMPARE(tab->lastRunLabel()->text(), QStringLiteral("Last run: ") + summary);
    QCOMPARE(tab->fetchedLabel()->text(), QStringLiteral("Fetched Products: 2/3"));
    // The run is over: its progress reached its end, the row left out is named above.
    QCOMPARE(tab->progressBlock()->percentText(), QStringLiteral("100.0%"));
    QCOMPARE(tab->catalogueCountLabel()->text(), QStringLiteral("Products in use: 2"));
    QVERIFY2(screen_checks::clippedTexts(tab).isEmpty(), qPrintable(screen_checks::clippedTexts(tab).join(", ")));
    QVERIFY2(screen_checks::lowContrastTexts(tab).isEmpty(), qPrintable(screen_checks::lowContrastTexts(tab).join(", ")));

    // A new manager (a restart) knows the stored count only.
    delete tab;
    Get::remove<ProductSyncManager>();
    manager();
    auto *again = show(new ProductSyncScreen);
    QCOMPARE(again->fetchedLabel()->text(), QStringLiteral("Fetched Products: 2"));
    QVERIFY(!again->lastRunLabel()->isVisible());
  }

  void settingsTabFollowsTheConnection() {
    m_connectivity.announce({ConnectionKind::None});
    auto *tab = show(new ProductSyncScreen);
    QTRY_VERIFY(tab->notConnectedLabel()->isVisible());
    QVERIFY(!tab->syncButton()->isEnabled());
    m_connectivity.announce({ConnectionKind::Wifi});
    QTRY_VERIFY_WITH_TIMEOUT(tab->syncButton()->isEnabled(), kBound);
    QVERIFY(!tab->notConnectedLabel()->isVisible());
    m_connectivity.announce({ConnectionKind::Other}); // "other" alone is no connection
    QTRY_VERIFY_WITH_TIMEOUT(!tab->syncButton()->isEnabled(), kBound);
    QVERIFY(tab->notConnectedLabel()->isVisible());
  }

  void lastSyncDisplay_data() {
    QTest::addColumn<QString>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("empty") << "" << "Sync First";
    QTest::newRow("milliseconds dropped") << "2026-03-04 05:06:07.089" << "2026-03-04 05:06:07";
    QTest::newRow("with microseconds") << "2026-03-04 05:06:07.089123" << "2026-03-04 05:06:07";
  }
  void lastSyncDisplay() {
    QFETCH(QString, stored);
    QFETCH(QString, shown);
    QCOMPARE(ProductSyncScreen::lastSyncDisplay(stored), shown);
  }

  void percentText_data() {
    QTest::addColumn<int>("fetched");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("text");
    QTest::newRow("no total yet") << 200 << 0 << "0.0%";
    QTest::newRow("part") << 200 << 450 << "44.4%";
    QTest::newRow("all") << 450 << 450 << "100.0%";
  }
  void percentText() {
    QFETCH(int, fetched);
    QFETCH(int, total);
    QFETCH(QString, text);
    QCOMPARE(SyncProgressBlock::percentOf(std::min(1.0, syncFraction(fetched, total))), text);
  }

  // ---------------------------------------------------------------- repeat question and registration

  void repeatQuestionDialog_data() {
    QTest::addColumn<QString>("press");
    QTest::addColumn<bool>("answer");
    QTest::newRow("Yes") << "Yes" << true;
    QTest::newRow("No") << "No" << false;
  }
  void repeatQuestionDialog() {
    QFETCH(QString, press);
    QFETCH(bool, answer);
    AppProductSyncDialogs dialogs;
    auto task = dialogs.showSyncConfirmationDialog();
    ConfirmationDialogComponent *card = nullptr;
    QTRY_VERIFY_WITH_TIMEOUT((card = m_host->findChild<ConfirmationDialogComponent *>()) != nullptr, kBound);
    QCOMPARE(card->titleLabel()->text(), QStringLiteral("Sync Already Completed"));
    QCOMPARE(card->descriptionLabel()->text(), QStringLiteral("The sync has already been completed. Do you want to sync again?"));
    QTest::mouseClick(press == "Yes" ? card->confirmButton() : card->cancelButton(), Qt::LeftButton);
    QCOMPARE(QCoro::waitFor(std::move(task)), answer);
    QVERIFY(!hasOpenDialog());
  }

  void tabIsRegistered() {
    SettingsTabs::clearRegistrations();
    registerProductSyncTab();
    QVERIFY(SettingsTabs::hasTab(SettingsTabs::ProductSync));
    QWidget *w = SettingsTabs::tabFactory(SettingsTabs::ProductSync)();
    QVERIFY(qobject_cast<ProductSyncScreen *>(w));
    delete w;
  }
};

QTEST_MAIN(TestSyncScreens)
#include "test_sync_screens.moc"
