// The product synchronisation against the local back office: pages and progress, duplicate ids, a missing
// total, failing and empty pages, a back office that ignores "start", the server down, the repeat question,
// the session keys read back by a new manager, a store change's run finished after its switch, and the previous
// catalogue kept whenever a run fails.
#include <QTimer>
#include "core/json.h"
#include <QtTest>

#include "app/controller/product_sync/product_sync_manager.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/clock.h"
#include "core/registry.h"
#include "support/back_office_services.h"
#include "support/process_guard.h"
#include "support/terminal_controllers.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/temp_stores.h"
#include "sync/sync_support.h"
#include "utils/app_paths.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/product_storage.h"
#include "utils/local_storage/record_store.h"
#include "utils/network_http/network_http.h"
#include "support/back_office_reads.h"

#include "utils/local_storage/sql_statement.h"

#include <QCoroTask>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QUrlQuery>

namespace {

constexpr int kCatalogueSize = 450; // pages of 200, 200 and 50

Json row(const QString &id, const QString &name) {
  return Json{{"id", id.toStdString()}, {"name", name.toStdString()}, {"item_code", QString("IC-" + id).toStdString()},
              {"item_group", "Flower"}, {"price_list_rate", 10.0}, {"actual_qty", 5}};
}

RouteOverride page(const Json &rows, std::optional<int> total, int times = -1) {
  Json body = Json{{"statusCode", 200}};
  if (total) body["totalResults"] = *total;
  body["result"] = rows;
  RouteOverride o;
  o.json = body;
  o.times = times;
  return o;
}

// The page from `start` only.
RouteOverride pageAt(int start, const Json &rows, std::optional<int> total) {
  RouteOverride o = page(rows, total);
  o.query = QStringLiteral("start=%1").arg(start);
  return o;
}

RouteOverride status(int code) {
  RouteOverride o;
  o.status = code;
  o.json = Json{{"statusCode", code}, {"message", "failure"}};
  return o;
}

QString key(const char *k) { return QString::fromLatin1(k); }

// Generation files beside the store (sidecars not counted).
int generationFiles() {
  const QFileInfo store(RecordStore::path());
  return int(QDir(store.absolutePath())
                 .entryList({store.fileName() + QStringLiteral(".catalogue-*")}, QDir::Files)
                 .filter(QRegularExpression(QStringLiteral("\\.catalogue-[0-9]+$")))
                 .size());
}

qint64 committedGeneration() {
  sql::Statement st(RecordStore::handle(), "SELECT value FROM catalogue_state WHERE key = 'committed'");
  return st.step() ? st.int64(0) : -1;
}

} // namespace

class TestSync : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  TempStores m_stores{TempStores::KeyValue | TempStores::Records};
  LocalBackOffice m_office;
  RecordingNotifier m_toasts;
  ScriptedSyncQuestion m_question;
  FixedClock m_clock{QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89))};

  // A fresh manager after each removal, registered the way the entry sequence registers it.
  ProductSyncManager &manager() {
    controllers::registerEntryLate();
    return ProductSyncManager::instance();
  }

  SyncOutcome sync() { return QCoro::waitFor(manager().syncProducts()); }

  // The catalogue the terminal had before the run under test.
  void storePreviousCatalogue() {
    QVERIFY(CatalogueStore::beginGeneration());
    QVERIFY(CatalogueStore::writeRows(Json::array({row("OLD-1", "Old one"), row("OLD-2", "Old two"), row("OLD-3", "Old three")})));
    QVERIFY(CatalogueStore::commitGeneration());
  }
  void verifyPreviousCatalogue() {
    QCOMPARE(CatalogueStore::count(), 3);
    QVERIFY(CatalogueStore::findById(QStringLiteral("OLD-2")).has_value());
  }
  // The session keys of an earlier completed synchronisation.
  void storePreviousKeys() {
    dataStorages().write(key(ProductSyncManager::kLastSyncTimeKey), Json("2026-01-01 10:00:00.000"));
    dataStorages().write(key(ProductSyncManager::kLastFetchedCountKey), Json(3));
    dataStorages().remove(key(ProductSyncManager::kSyncCompletedKey));
  }
  void verifyPreviousKeys() {
    QCOMPARE(dataStorages().read(key(ProductSyncManager::kLastSyncTimeKey)), Json("2026-01-01 10:00:00.000"));
    QCOMPARE(dataStorages().read(key(ProductSyncManager::kLastFetchedCountKey)), Json(3));
    QVERIFY(dataStorages().read(key(ProductSyncManager::kSyncCompletedKey)).is_null());
    QVERIFY(!manager().isSyncCompleted.value());
    QCOMPARE(manager().lastSyncText.value(), QStringLiteral("2026-01-01 10:00:00.000"));
  }

  QList<int> pageStarts() {
    QList<int> starts;
    for (const Json &e : m_office.journal(QStringLiteral("CATALOGS"))) {
      if (json::str(e, "path") != QLatin1String("/api/items/mobile-app")) continue;
      starts << QUrlQuery(json::str(e, "query")).queryItemValue(QStringLiteral("start")).toInt();
    }
    return starts;
  }

  // The pages a run asked for: `used`, then at most the one asked for ahead while the last of them was written.
  void verifyPagesUsed(const QList<int> &used) {
    const QList<int> starts = pageStarts();
    QCOMPARE(starts.mid(0, used.size()), used);
    QVERIFY2(starts.size() <= used.size() + 1, qPrintable(QStringLiteral("%1 pages asked for").arg(starts.size())));
    if (starts.size() > used.size()) QCOMPARE(starts.last(), used.last() + 200);
  }

  // Calls `f` once, when the download has gathered `count` products.
  void atFetched(int count, std::function<void()> f) {
    auto done = std::make_shared<bool>(false);
    connect(&manager().fetchedCount, &ObservableBase::changed, this, [this, count, f, done] {
      if (!*done && manager().fetchedCount.value() == count && manager().isSyncing.value()) {
        *done = true;
        f();
      }
    });
  }

private Q_SLOTS:
  void initTestCase() {
    const QString why = startBackOfficeServices(
        m_stores, m_office, m_toasts,
        {.catalogueSize = kCatalogueSize, .seed = 11, .demo = false, .fixturesDir = {}, .stateDir = {}});
    QVERIFY2(why.isEmpty(), qPrintable(why));
    NetworkHttp::setTimeouts(std::chrono::milliseconds(5000), std::chrono::milliseconds(5000));
    ProductSyncDialogs::setInstance(&m_question);
    Clock::setInstance(&m_clock);
    ProductSyncManager::setStartDelay(0);
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
  }
  void init() {
    m_office.clearOverrides();
    m_office.clearJournal();
    m_toasts.toasts.clear();
    m_question = ScriptedSyncQuestion();
    CatalogueStore::clear();
    for (const char *k : {ProductSyncManager::kSyncCompletedKey, ProductSyncManager::kLastSyncTimeKey,
                          ProductSyncManager::kLastFetchedCountKey})
      dataStorages().remove(key(k));
    Get::remove<ProductSyncManager>();
  }
  void cleanupTestCase() {
    m_guard.reset();
    m_office.stop();
  }

  void pagesAndProgress() {
    QList<QPair<int, int>> progress; // (fetched, total) after each page
    connect(&manager().fetchedCount, &ObservableBase::changed, this, [&] {
      if (manager().isSyncing.value() && manager().fetchedCount.value() > 0)
        progress << qMakePair(manager().fetchedCount.value(), manager().totalCount.value());
    });
    QList<double> percents;
    connect(&manager().syncProgress, &ObservableBase::changed, this, [&] { percents << manager().syncProgress.value(); });

    const SyncOutcome outcome = sync();
    QVERIFY2(outcome.completed(), qPrintable(outcome.error));
    QCOMPARE(outcome.productCount, kCatalogueSize);
    QCOMPARE(progress, (QList<QPair<int, int>>{{200, 450}, {400, 450}, {450, 450}}));
    QCOMPARE(percents.size(), 3);
    QVERIFY(qAbs(percents[0] - 200.0 / 450.0 * 100.0) < 1e-9);
    QCOMPARE(percents.last(), 100.0);
    QCOMPARE(pageStarts(), (QList<int>{0, 200, 400, 600}));
    QCOMPARE(manager().fetchedProductNames.value().size(), kCatalogueSize);

    // The catalogue holds every item, in the back office's order.
    QCOMPARE(CatalogueStore::count(), kCatalogueSize);
    CatalogueQuery firstOnly;
    firstOnly.limit = 1;
    const CataloguePage first = CatalogueStore::page(firstOnly);
    QCOMPARE(json::str(first.items[0], "name"), manager().fetchedProductNames.value().first());

    // Recorded as completed, with the local end time and the count.
    QVERIFY(manager().isSyncCompleted.value());
    QVERIFY(!manager().isSyncing.value());
    QCOMPARE(dataStorages().read(key(ProductSyncManager::kSyncCompletedKey)), Json(true));
    QCOMPARE(dataStorages().read(key(ProductSyncManager::kLastFetchedCountKey)), Json(kCatalogueSize));
    QCOMPARE(dataStorages().read(key(ProductSyncManager::kLastSyncTimeKey)), Json("2026-03-04 05:06:07.089"));
    QCOMPARE(manager().lastSyncText.value(), QStringLiteral("2026-03-04 05:06:07.089"));

    // Taxes came along; no error was shown; the pages ran without the busy overlay.
    QVERIFY(!ProductStorageImp::init().getTaxDetails().empty());
    QVERIFY(!m_toasts.hasTitle(QStringLiteral("Sync Error")));
  }

  // The catalogue records the store it was downloaded for. A change of the terminal's store while a download
  // runs fails it: pages of two stores are not one catalogue, and the catalogue in use and its store stay.
  void aStoreChangedDuringTheDownloadKeepsTheCatalogue() {
    QVERIFY(sync().completed());
    QCOMPARE(ProductStorageImp::init().getCatalogueStore()->id.value_or(QString()), QStringLiteral("WH-001"));
    m_question.answer = true;
    atFetched(200, [] { saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-002"), QStringLiteral("Riverside Store")}); });
    const SyncOutcome outcome = sync();
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
    QCOMPARE(outcome.kind, SyncOutcome::Kind::Failed);
    QVERIFY2(outcome.error.startsWith(QStringLiteral("The terminal's store changed during the synchronisation")), qPrintable(outcome.error));
    QCOMPARE(CatalogueStore::count(), kCatalogueSize);
    QCOMPARE(ProductStorageImp::init().getCatalogueStore()->id.value_or(QString()), QStringLiteral("WH-001"));
  }

  // The run of a store change: its catalogue replaces the one in use only while the change is wanted, and the
  // switch makes the store the terminal's (so the store the change was wanted from is gone). A run no longer
  // wanted before its switch changes nothing; one switched in goes on as every synchronisation does (taxes, the
  // embedded-barcode rule, the invoice configuration) and is recorded as the last one, for the new store.
  void aStoreRunFinishesAfterItsSwitch() {
    storePreviousCatalogue();
    storePreviousKeys();
    const GetStoreData downtown{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")};
    const GetStoreData riverside{QStringLiteral("WH-002"), QStringLiteral("Riverside Store")};
    const auto restore = qScopeGuard([downtown] { saveSelectedWareHouse(downtown); });
    const auto wantedFromDowntown = [] { return getSavedWareHouse().value_or(GetStoreData{}).id == QStringLiteral("WH-001"); };
    bool wantedStill = true;
    atFetched(200, [&wantedStill] { wantedStill = false; });
    SyncOutcome outcome = QCoro::waitFor(manager().syncStore(
        riverside, [&] { return wantedStill && wantedFromDowntown(); }, [riverside] { saveSelectedWareHouse(riverside); }));
    QCOMPARE(outcome.kind, SyncOutcome::Kind::Failed);
    QCOMPARE(getSavedWareHouse().value_or(GetStoreData{}).id, downtown.id);
    verifyPreviousCatalogue();
    verifyPreviousKeys();

    m_office.clearJournal();
    outcome = QCoro::waitFor(manager().syncStore(riverside, wantedFromDowntown, [riverside] { saveSelectedWareHouse(riverside); }));
    QVERIFY2(outcome.completed(), qPrintable(outcome.error));
    QCOMPARE(getSavedWareHouse().value_or(GetStoreData{}).id, riverside.id);
    QCOMPARE(CatalogueStore::count(), kCatalogueSize);
    QCOMPARE(ProductStorageImp::init().getCatalogueStore().value_or(GetStoreData{}).id, riverside.id);
    const Json journal = m_office.journal();
    qint64 lastPage = -1;
    for (const Json &e : journal) {
      if (json::str(e, "path") != QLatin1String("/api/items/mobile-app")) continue;
      QCOMPARE(QUrlQuery(json::str(e, "query")).queryItemValue(QStringLiteral("warehouse_id")), QStringLiteral("WH-002"));
      lastPage = json::integer(e, "seq");
    }
    for (const char *path : {"/api/embedded-barcode", "/api/invoice-configuration"}) {
      int asked = 0;
      for (const Json &e : journal)
        if (json::str(e, "path") == QLatin1String(path)) {
          ++asked;
          QVERIFY2(json::integer(e, "seq") > lastPage, path);
        }
      QVERIFY2(asked == 1, path);
    }
    QVERIFY(manager().isSyncCompleted.value());
    QCOMPARE(dataStorages().read(key(ProductSyncManager::kSyncCompletedKey)), Json(true));
    QCOMPARE(dataStorages().read(key(ProductSyncManager::kLastFetchedCountKey)), Json(kCatalogueSize));
    QCOMPARE(manager().lastSyncText.value(), QStringLiteral("2026-03-04 05:06:07.089"));
    QCOMPARE(manager().lastRunText.value(), outcome.summary);
    QVERIFY(!manager().lastRunText.value().startsWith(QLatin1String("Failed")));
    QVERIFY(!m_toasts.hasTitle(QStringLiteral("Sync Error")));
  }

  // Without a store nothing is asked for: the cashier reads which store is missing.
  void noStoreNoDownload() {
    saveSelectedWareHouseData(Json::object());
    const SyncOutcome outcome = sync();
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
    QCOMPARE(outcome.kind, SyncOutcome::Kind::Failed);
    QVERIFY2(outcome.error.contains(QStringLiteral("No store is set for this terminal: the catalogue cannot be loaded.")),
             qPrintable(outcome.error));
    QCOMPARE(LocalBackOffice::countRequests(m_office.journal("CATALOGS"), "GET", "/api/items/mobile-app"), 0);
    QVERIFY(!CatalogueStore::isPresent());
  }

  void threeKeysReadBackByNewManager() {
    QVERIFY(sync().completed());
    Get::remove<ProductSyncManager>();
    ProductSyncManager &fresh = manager();
    QVERIFY(fresh.isSyncCompleted.value());
    QCOMPARE(fresh.fetchedCount.value(), kCatalogueSize);
    QCOMPARE(fresh.lastSyncText.value(), QStringLiteral("2026-03-04 05:06:07.089"));
    QCOMPARE(fresh.totalCount.value(), 0);
    QVERIFY(!fresh.isSyncing.value());
  }

  void duplicateIdsCountedOnce() {
    // The second page repeats the first one's "A" (renamed) and carries a new item twice; the third ends the run.
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", pageAt(0, Json::array({row("A", "Alpha"), row("B", "Beta")}), 4));
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app",
                         pageAt(200, Json::array({row("A", "Renamed"), row("NEW-1", "New one"),
                                                  row("NEW-1", "New one again"), row("C", "Gamma")}),
                                4));
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", pageAt(400, Json::array(), 4));
    const SyncOutcome outcome = sync();
    QVERIFY2(outcome.completed(), qPrintable(outcome.error));
    QCOMPARE(outcome.productCount, 4);
    QCOMPARE(manager().fetchedCount.value(), 4);
    QCOMPARE(manager().fetchedProductNames.value(),
             (QStringList{QStringLiteral("Alpha"), QStringLiteral("Beta"), QStringLiteral("New one"), QStringLiteral("Gamma")}));
    QCOMPARE(CatalogueStore::count(), 4);
    QCOMPARE(json::str(*CatalogueStore::findById(QStringLiteral("NEW-1")), "name"), QStringLiteral("New one"));
    QCOMPARE(json::str(*CatalogueStore::findById(QStringLiteral("A")), "name"), QStringLiteral("Alpha"));
  }

  void duplicateAcrossPagesKeepsTheFirst() {
    // Both pages carry "A": the first page's row is kept and counted once.
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app",
                         pageAt(0, Json::array({row("A", "Alpha first"), row("B", "Beta")}), 3));
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app",
                         pageAt(200, Json::array({row("A", "Alpha second"), row("C", "Gamma")}), 3));
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", pageAt(400, Json::array(), 3));
    const SyncOutcome outcome = sync();
    QVERIFY2(outcome.completed(), qPrintable(outcome.error));
    QCOMPARE(outcome.productCount, 3);
    QCOMPARE(json::str(*CatalogueStore::findById(QStringLiteral("A")), "name"), QStringLiteral("Alpha first"));
    QCOMPARE(manager().fetchedProductNames.value(),
             (QStringList{QStringLiteral("Alpha first"), QStringLiteral("Beta"), QStringLiteral("Gamma")}));
  }

  void totalResultsAbsent() {
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app",
                         page(Json::array({row("A", "Alpha"), row("B", "")}), std::nullopt));
    QList<double> percents;
    connect(&manager().syncProgress, &ObservableBase::changed, this, [&] { percents << manager().syncProgress.value(); });
    const SyncOutcome outcome = sync();
    QVERIFY2(outcome.completed(), qPrintable(outcome.error));
    QCOMPARE(manager().totalCount.value(), 0);
    QCOMPARE(percents.value(0), 100.0);
    QCOMPARE(manager().fetchedProductNames.value(), (QStringList{QStringLiteral("Alpha"), QStringLiteral("Unnamed Product")}));
    // The same page again brings no new id: the loop ends after two pages.
    verifyPagesUsed({0, 200});
  }

  void backOfficeIgnoresStart_data() {
    QTest::addColumn<bool>("totalGiven");
    QTest::newRow("no total") << false;
    QTest::newRow("a total of 1000") << true;
  }
  void backOfficeIgnoresStart() {
    QFETCH(bool, totalGiven);
    storePreviousCatalogue();
    Json rows = Json::array();
    for (int i = 0; i < 5; ++i) rows.push_back(row(QStringLiteral("S-%1").arg(i), QStringLiteral("Same %1").arg(i)));
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", page(rows, totalGiven ? std::optional<int>(1000) : std::nullopt));
    const SyncOutcome outcome = sync();
    // The same page again brings nothing new: the loop ends after two pages.
    verifyPagesUsed({0, 200});
    if (!totalGiven) {
      QVERIFY2(outcome.completed(), qPrintable(outcome.error));
      QCOMPARE(outcome.productCount, 5);
      QCOMPARE(dataStorages().read(key(ProductSyncManager::kLastFetchedCountKey)), Json(5));
      return;
    }
    // 5 of the 1000 announced: a failed run, the previous catalogue stays.
    QCOMPARE(outcome.kind, SyncOutcome::Kind::Failed);
    QVERIFY2(outcome.error.contains("5 of 1000"), qPrintable(outcome.error));
    // The figures shown are those from before the run (nothing recorded here): the run's are in its error.
    QCOMPARE(manager().fetchedCount.value(), 0);
    QCOMPARE(manager().totalCount.value(), 0);
    verifyPreviousCatalogue();
  }

  void unreadableRowSkipped() {
    Json bad = row("BAD", "Bad");
    bad["name"] = 42;            // a name must be text
    Json noId = row("X", "No id");
    noId.erase("id");
    // No total given: the readable rows make the catalogue (with a total of 4, two stored would fail the run).
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app",
                         page(Json::array({row("A", "Alpha"), bad, noId, row("B", "Beta")}), std::nullopt));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Catalogue row skipped: item BAD cannot be read"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Catalogue row skipped: it has no id"));
    const SyncOutcome outcome = sync();
    QVERIFY2(outcome.completed(), qPrintable(outcome.error));
    QCOMPARE(outcome.productCount, 2);
    QVERIFY(!CatalogueStore::findById(QStringLiteral("BAD")).has_value());
    QVERIFY(CatalogueStore::findById(QStringLiteral("B")).has_value());
  }

  // Faults in the back office's catalogue: each bad row costs its own item, named in the result, and the rest
  // of the catalogue with its new prices replaces the one in use.
  void badRowsCostTheirItemsOnly() {
    storePreviousCatalogue();
    Json rows = Json::array();
    for (int start : {0, 200, 400}) {
      for (const Json &r : back_office_reads::catalogueRows(start)) rows.push_back(r);
    }
    QCOMPARE(rows.size(), size_t(kCatalogueSize));
    struct Fault {
      size_t row;
      const char *key;
      Json value;
    };
    const Fault faults[] = {{10, "price_list_rate", 1e308},
                            {20, "price_list_rate", -5.99},
                            {30, "standard_rate", "NaN"},
                            {40, "actual_qty", 1e9}};
    QStringList named;
    for (const Fault &f : faults) {
      rows[f.row][f.key] = f.value;
      named << QStringLiteral("%1 (%2)").arg(json::str(rows[f.row], "item_code"), QLatin1String(f.key));
    }
    rows[50]["price_list_rate"] = 77.77; // a new price of a good row
    const QString repriced = json::str(rows[50], "id");
    // Every page request gets the whole catalogue: the second brings no new id and ends the run.
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", page(rows, kCatalogueSize));

    const SyncOutcome outcome = sync();
    QVERIFY2(outcome.completed(), qPrintable(outcome.error));
    QCOMPARE(outcome.productCount, kCatalogueSize - 4);
    QCOMPARE(outcome.unreadableRows, 4);
    QCOMPARE(outcome.summary, QStringLiteral("446 of 450 products stored; 4 rows could not be read: ") +
                                  named.join(QStringLiteral(", ")));
    QCOMPARE(manager().lastRunText.value(), outcome.summary);
    QCOMPARE(CatalogueStore::count(), kCatalogueSize - 4);
    QCOMPARE(manager().catalogueCount.value(), kCatalogueSize - 4);
    for (const Fault &f : faults) QVERIFY(!CatalogueStore::findById(json::str(rows[f.row], "id")).has_value());
    QVERIFY(!CatalogueStore::findById(QStringLiteral("OLD-2")).has_value());
    QCOMPARE(json::at(*CatalogueStore::findById(repriced), "price_list_rate").get<double>(), 77.77);
  }

  // One bad row among a few: named by its item code and key in the run's result.
  void oneBadRowNamed() {
    Json bad = row("BAD", "Bad");
    bad["standard_rate"] = "NaN";
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app",
                         page(Json::array({row("A", "Alpha"), bad, row("B", "Beta")}), 3));
    const SyncOutcome outcome = sync();
    QVERIFY2(outcome.completed(), qPrintable(outcome.error));
    QCOMPARE(outcome.summary, QStringLiteral("2 of 3 products stored; 1 row could not be read: IC-BAD (standard_rate)"));
  }

  // A back office that sends mostly rows the terminal cannot read sends something else than items: the
  // catalogue in use is kept.
  void mostRowsUnreadableKeepsTheCatalogue() {
    storePreviousCatalogue();
    Json rows = Json::array({row("A", "Alpha")});
    for (const char *id : {"X1", "X2"}) {
      Json bad = row(id, id);
      bad["price_list_rate"] = -1;
      rows.push_back(bad);
    }
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", page(rows, 3));
    const SyncOutcome outcome = sync();
    QCOMPARE(outcome.kind, SyncOutcome::Kind::Failed);
    QVERIFY2(outcome.error.contains("X1 (price_list_rate)"), qPrintable(outcome.error));
    verifyPreviousCatalogue();
  }

  void emptyFirstPage() {
    storePreviousCatalogue();
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", page(Json::array(), 0));
    const SyncOutcome outcome = sync();
    QVERIFY2(outcome.completed(), qPrintable(outcome.error));
    // The back office's catalogue is empty: so is ours now.
    QCOMPARE(CatalogueStore::count(), 0);
    QCOMPARE(manager().fetchedCount.value(), 0);
    QCOMPARE(dataStorages().read(key(ProductSyncManager::kLastFetchedCountKey)), Json(0));
    QCOMPARE(dataStorages().read(key(ProductSyncManager::kSyncCompletedKey)), Json(true));
  }

  void failedRunKeepsPreviousCatalogue_data() {
    QTest::addColumn<QString>("scenario");
    QTest::newRow("500 on page 3") << "page3";
    QTest::newRow("500 on page 1") << "page1";
    QTest::newRow("server down") << "down";
    QTest::newRow("reply of another shape") << "shape";
    QTest::newRow("stopped by dispose") << "dispose";
    QTest::newRow("manager deleted mid-run") << "deleted";
  }
  void failedRunKeepsPreviousCatalogue() {
    QFETCH(QString, scenario);
    storePreviousCatalogue();
    storePreviousKeys();
    if (scenario == "page3") {
      RouteOverride third = status(500);
      third.query = QStringLiteral("start=400");
      m_office.setOverride("CATALOGS", "GET", "items/mobile-app", third);
    } else if (scenario == "page1") {
      m_office.setOverride("CATALOGS", "GET", "items/mobile-app", status(500));
    } else if (scenario == "down") {
      RouteOverride drop;
      drop.drop = true;
      m_office.setOverride("CATALOGS", "GET", "items/mobile-app", drop);
    } else if (scenario == "shape") {
      RouteOverride o;
      o.json = Json{{"statusCode", 200}, {"totalResults", 3}, {"result", "not a list"}};
      m_office.setOverride("CATALOGS", "GET", "items/mobile-app", o);
    } else if (scenario == "dispose") {
      atFetched(200, [&] { manager().dispose(); });
    } else if (scenario == "deleted") {
      // Deleted between two pages (as a registry reset does), not inside its own signal.
      atFetched(200, [&] { QTimer::singleShot(0, this, [] { Get::remove<ProductSyncManager>(); }); });
    }

    const SyncOutcome outcome = sync();
    QCOMPARE(outcome.kind, SyncOutcome::Kind::Failed);
    QVERIFY(!outcome.error.isEmpty());
    if (scenario.startsWith("page")) QVERIFY2(outcome.error.contains("500"), qPrintable(outcome.error));
    QVERIFY(!manager().isSyncing.value());
    // The count of the catalogue in use, as the earlier synchronisation recorded it, is still the one shown.
    QCOMPARE(manager().fetchedCount.value(), 3);
    QVERIFY(manager().lastRunText.value().startsWith(QStringLiteral("Failed: ")) || scenario == "deleted");
    if (scenario != "deleted") QVERIFY(m_toasts.hasTitle(QStringLiteral("Sync Error")));
    verifyPreviousCatalogue();
    verifyPreviousKeys();
    QVERIFY(!CatalogueStore::isGenerationOpen());
    QTRY_COMPARE(generationFiles(), 1); // the dropped generation's file goes once its worker lets go

    // The next run (on a manager that is not disposed) replaces the catalogue as usual.
    m_office.clearOverrides();
    Get::remove<ProductSyncManager>();
    dataStorages().remove(key(ProductSyncManager::kSyncCompletedKey));
    const SyncOutcome again = sync();
    QVERIFY2(again.completed(), qPrintable(again.error));
    QCOMPARE(CatalogueStore::count(), kCatalogueSize);
    QVERIFY(!CatalogueStore::findById(QStringLiteral("OLD-2")).has_value());
  }

  void unusableTaxReplyKeepsStoredTaxes_data() {
    QTest::addColumn<QString>("reply");
    QTest::newRow("no result") << R"({"statusCode":200})";
    QTest::newRow("unreadable tax") << R"({"statusCode":200,"result":[{"id":5}]})";
    QTest::newRow("500") << "500";
  }
  void unusableTaxReplyKeepsStoredTaxes() {
    QFETCH(QString, reply);
    const Json stored = Json::array({Json{{"id", "t-kept"}, {"name", "Kept tax"}}});
    ProductStorageImp::init().saveTaxDetails(stored);
    RouteOverride o;
    if (reply == "500") {
      o = status(500);
    } else {
      o.json = *json::parse(reply.toStdString());
    }
    m_office.setOverride("SETTING", "GET", "taxes", o);
    const SyncOutcome outcome = sync();
    QVERIFY2(outcome.completed(), qPrintable(outcome.error));
    QCOMPARE(ProductStorageImp::init().getTaxDetails(), stored);
    QCOMPARE(CatalogueStore::count(), kCatalogueSize);
  }

  // While a synchronisation writes its pages (on a worker), every reader answers from the catalogue in use;
  // the switch at the end shows the new one.
  void lookUpsDuringASyncAnswerFromTheCatalogueInUse() {
    storePreviousCatalogue();
    bool checked = false;
    atFetched(200, [&] {
      checked = true;
      QCOMPARE(CatalogueStore::count(), 3);
      QVERIFY(CatalogueStore::findById(QStringLiteral("OLD-2")).has_value());
      QVERIFY(CatalogueStore::itemFirstMatch(QStringLiteral("IC-OLD-3"), std::nullopt, std::nullopt).has_value());
      CatalogueQuery q;
      q.search = QStringLiteral("old");
      q.limit = 10;
      const CataloguePage page = CatalogueStore::page(q);
      QCOMPARE(page.total, 3);
      QCOMPARE(int(page.items.size()), 3);
      QVERIFY(CatalogueStore::isGenerationOpen());
    });
    const SyncOutcome outcome = sync();
    QVERIFY2(outcome.completed(), qPrintable(outcome.error));
    QVERIFY(checked);
    QCOMPARE(CatalogueStore::count(), kCatalogueSize);
    QVERIFY(!CatalogueStore::findById(QStringLiteral("OLD-2")).has_value());
  }

  // Each re-sync switches to a new generation and gives the old one's space back: the store stays about one
  // catalogue on disk.
  void reSyncsKeepOneCatalogueOnDisk() {
    QVERIFY(sync().completed());
    QTRY_COMPARE(generationFiles(), 1);
    const qint64 afterFirst = CatalogueStore::diskBytes();
    qint64 generation = committedGeneration();
    for (int round = 0; round < 2; ++round) {
      Get::remove<ProductSyncManager>();
      dataStorages().remove(key(ProductSyncManager::kSyncCompletedKey));
      const SyncOutcome again = sync();
      QVERIFY2(again.completed(), qPrintable(again.error));
      QVERIFY(committedGeneration() > generation);
      generation = committedGeneration();
      QCOMPARE(CatalogueStore::count(), kCatalogueSize);
      QTRY_COMPARE(generationFiles(), 1);
    }
    QVERIFY2(CatalogueStore::diskBytes() <= afterFirst * 13 / 10,
             qPrintable(QStringLiteral("%1 bytes after two re-syncs, %2 after the first sync")
                            .arg(CatalogueStore::diskBytes()).arg(afterFirst)));
    QCOMPARE(RecordStore::integrityCheck(), QStringLiteral("ok"));
  }

  void syncWhileRunningDoesNothing() {
    SyncOutcome second;
    bool asked = false;
    atFetched(200, [&] {
      asked = true;
      auto t = manager().syncProducts(); // completes at once: nothing awaited
      second = QCoro::waitFor(std::move(t));
    });
    const SyncOutcome first = sync();
    QVERIFY(asked);
    QVERIFY(first.completed());
    QCOMPARE(second.kind, SyncOutcome::Kind::AlreadyRunning);
    QCOMPARE(pageStarts(), (QList<int>{0, 200, 400, 600}));
  }

  void repeatQuestion_data() {
    QTest::addColumn<bool>("answer");
    QTest::addColumn<bool>("repeatFails");
    QTest::newRow("No") << false << false;
    QTest::newRow("Yes") << true << false;
    QTest::newRow("Yes, then the run fails") << true << true;
  }
  void repeatQuestion() {
    QFETCH(bool, answer);
    QFETCH(bool, repeatFails);
    QVERIFY(sync().completed());
    const Json timeBefore = dataStorages().read(key(ProductSyncManager::kLastSyncTimeKey));
    m_office.clearJournal();
    m_clock.advanceMs(60000);
    if (repeatFails) m_office.setOverride("CATALOGS", "GET", "items/mobile-app", status(500));

    m_question.answer = answer;
    Json keyWhileAnswered;
    m_question.whileOpen = [&] { keyWhileAnswered = dataStorages().read(key(ProductSyncManager::kSyncCompletedKey)); };
    const SyncOutcome outcome = sync();
    QCOMPARE(m_question.asked, 1);
    QCOMPARE(keyWhileAnswered, Json(true));
    if (!answer) {
      QCOMPARE(outcome.kind, SyncOutcome::Kind::Declined);
      QVERIFY(pageStarts().isEmpty());
      QCOMPARE(dataStorages().read(key(ProductSyncManager::kLastSyncTimeKey)), timeBefore);
    } else if (!repeatFails) {
      QVERIFY(outcome.completed());
      QCOMPARE(pageStarts(), (QList<int>{0, 200, 400, 600}));
      QCOMPARE(dataStorages().read(key(ProductSyncManager::kLastSyncTimeKey)), Json("2026-03-04 05:07:07.089"));
    } else {
      QCOMPARE(outcome.kind, SyncOutcome::Kind::Failed);
      QCOMPARE(dataStorages().read(key(ProductSyncManager::kLastSyncTimeKey)), timeBefore);
      QCOMPARE(CatalogueStore::count(), kCatalogueSize);
    }
    // The previous catalogue is whole in every case, so the terminal stays recorded as synchronised.
    QCOMPARE(dataStorages().read(key(ProductSyncManager::kSyncCompletedKey)), Json(true));
    QVERIFY(manager().isSyncCompleted.value());
    m_clock.set(QDateTime(QDate(2026, 3, 4), QTime(5, 6, 7, 89)));
  }

  void yesWritesNotCompletedAtOnce() {
    QVERIFY(sync().completed());
    m_question.answer = true;
    Json keyDuringRun;
    atFetched(200, [&] { keyDuringRun = dataStorages().read(key(ProductSyncManager::kSyncCompletedKey)); });
    QVERIFY(sync().completed());
    QCOMPARE(keyDuringRun, Json(false));
    QCOMPARE(dataStorages().read(key(ProductSyncManager::kSyncCompletedKey)), Json(true));
  }

  void disposedManagerDoesNothing() {
    manager().dispose();
    QCOMPARE(sync().kind, SyncOutcome::Kind::AlreadyRunning);
    QVERIFY(pageStarts().isEmpty());
  }

  void percentTable_data() {
    QTest::addColumn<int>("fetched");
    QTest::addColumn<int>("total");
    QTest::addColumn<double>("percent");
    QTest::newRow("none of 450") << 0 << 450 << 0.0;
    QTest::newRow("half") << 225 << 450 << 50.0;
    QTest::newRow("no total") << 12 << 0 << 100.0;
    QTest::newRow("more than the total") << 500 << 450 << 100.0;
  }
  void percentTable() {
    QFETCH(int, fetched);
    QFETCH(int, total);
    QFETCH(double, percent);
    QCOMPARE(catalogueProgressPercent(fetched, total), percent);
  }
};

QTEST_GUILESS_MAIN(TestSync)
#include "test_sync.moc"
