// The product grid over the indexed catalogue: the list model's search, group, sort and stock filters and its
// pages of 12, and the grid controller's item groups behind the category tabs online and offline.
#include <QtTest>
#include "core/json.h"

#include "app/model/items_model/main_item_records.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/sales_controller/product_grid_controller.h"
#include "support/recording_notifier.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/registry.h"
#include "support/back_office_services.h"
#include "support/process_guard.h"
#include "support/terminal_controllers.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/temp_stores.h"
#include "utils/app_paths.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/product_storage.h"
#include "utils/local_storage/record_store.h"
#include "utils/network_http/network_http.h"

#include <QCoroTask>

namespace {

// Builds one raw catalogue entry. It always has an id and an item_code of "IC-" plus the id; name,
// group, price and stock are set only when the argument is not null, so passing nullptr leaves the
// key out instead of storing a null. For example, item("4", nullptr, "Flower", 5.0, 3) has no
// "name" key.
Json item(const QString &id, const Json &name, const Json &group, const Json &price, const Json &qty) {
  Json j = Json{{"id", id.toStdString()}, {"item_code", QString("IC-" + id).toStdString()}};
  if (!name.is_null()) j["name"] = name;
  if (!group.is_null()) j["item_group"] = group;
  if (!price.is_null()) j["price_list_rate"] = price;
  if (!qty.is_null()) j["actual_qty"] = qty;
  return j;
}

// Stores the items as one catalogue generation, in the order begin, write rows, commit. Each item
// goes through main_item_records::fromJson and then toJson first, so the stored rows hold what
// that round trip keeps, not the raw Json.
void storeCatalogue(const Json &items) {
  QVERIFY(CatalogueStore::beginGeneration());
  Json records = Json::array();
  for (const Json &i : items) records.push_back(main_item_records::toJson(main_item_records::fromJson(i)));
  QVERIFY(CatalogueStore::writeRows(records));
  QVERIFY(CatalogueStore::commitGeneration());
}

// A small catalogue with the cases the filters must tell apart.
Json mixedCatalogue() {
  // The filter cases come from these values. For the low-to-high sort, 6 has no price and counts
  // as 0, then 7 (3.0), 4 (5.0), 3 (9.0), 1 (12.5), 2 (40.0) and 5 (55.0).
  return Json::array({
      item("1", "Abc Gummies", "Edibles", 12.5, 4),
      item("2", "Blue Dream 3.5g", "Flower", 40.0, 0),
      item("3", "Pre-roll Blue", "Pre-Roll Flower", 9.0, 7),
      item("4", nullptr, "Flower", 5.0, 3),          // no name: never found by a search
      item("5", "Cbd Oil 100%", "Oils", 55.0, nullptr), // no stock figure (a negative one is refused at read): passes neither stock filter
      item("6", "Gift card", nullptr, nullptr, nullptr), // no group, no price, no stock
      item("7", "Abc_Mints", "Edibles", 3.0, 1),
  });
}

// Lists the ids of the rows loaded so far, in row order. With paging this covers only the pages
// already fetched, not every stored match.
QStringList ids(const ProductListModel &model) {
  QStringList out;
  for (int r = 0; r < model.rowCount(); ++r) out << model.row(r).id;
  return out;
}

} // namespace

// Each test function works on a new ProductGridController and its model. The back office, the
// temporary stores, the notifier and the offline controller are set up once and shared by every
// test.
class TestProductListModel : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  // The flags, combined with |, choose which local stores are temporary for the suite; here these
  // are the key-value and record stores.
  TempStores m_stores{TempStores::KeyValue | TempStores::Records};
  // Per-route answers are set with setOverride and cleared in init(), so an override never carries
  // into the next test; the back office is stopped in cleanupTestCase().
  LocalBackOffice m_office;
  RecordingNotifier m_toasts;
  // Owned: made in init() and deleted in cleanup(). m_offline is not owned; it is looked up in the
  // registry.
  ProductGridController *m_grid = nullptr;
  OfflineController *m_offline = nullptr;

  ProductGridController &grid() { return *m_grid; }
  // This is the grid's own model, so filter changes made through the grid (clearSearch,
  // selectGroupTab) show up here.
  ProductListModel &model() { return *m_grid->model(); }

  // Sets all five filters in one call, in the order search, group, sort, in stock, out of stock.
  // It returns the ids of the loaded rows.
  QStringList page(const QString &search, const QString &group, const QString &sort, bool in, bool out) {
    model().setFilters({search, group, sort, in, out});
    return ids(model());
  }

  // A group with no name gives an empty tab name, so the list length always matches the group
  // count.
  QStringList tabNames() {
    QStringList out;
    for (const ItemGroupData &g : grid().itemGroups.value()) out << g.name.value_or(QString());
    return out;
  }

private Q_SLOTS:
  // A non-empty return from startBackOfficeServices is the failure reason, and QVERIFY2 prints it.
  void initTestCase() {
    const QString why = startBackOfficeServices(m_stores, m_office, m_toasts);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    NetworkHttp::setTimeouts(std::chrono::milliseconds(5000), std::chrono::milliseconds(5000));
    controllers::registerEntryLate(); // offline mode, as the entry sequence registers it
    // Finds the OfflineController that the previous line registered. Tests set its isOfflineMode
    // directly to switch between the online and offline paths.
    m_offline = Get::find<OfflineController>();
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
  }
  // The catalogue is cleared and online mode is restored before the new controller is made, so no
  // test sees an earlier test's rows or mode.
  void init() {
    m_office.clearOverrides();
    m_offline->isOfflineMode = false;
    CatalogueStore::clear();
    m_grid = new ProductGridController;
  }
  void cleanup() {
    delete m_grid;
    m_grid = nullptr;
  }
  void cleanupTestCase() {
    m_office.stop();
  }

  // In the stock rows, "in stock" keeps items with a quantity above 0: 1 (4), 3 (7), 4 (3) and 7
  // (1). "Out of stock" keeps 2 (0) and also 5 and 6, whose absent stock counts as 0. Setting both
  // flags keeps all seven, the same as setting neither.
  void filters_data() {
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("group");
    QTest::addColumn<QString>("sort");
    QTest::addColumn<bool>("inStock");
    QTest::addColumn<bool>("outOfStock");
    QTest::addColumn<QStringList>("expected");
    // The sort is chosen by these exact strings. Any other text, including the empty string, keeps
    // the stored order.
    const QString low = QStringLiteral("Price: Low to High"), high = QStringLiteral("Price: High to Low");
    QTest::newRow("everything in stored order") << "" << "" << "" << false << false
                                                << QStringList{"1", "2", "3", "4", "5", "6", "7"};
    QTest::newRow("search is case-insensitive, nameless items drop out") << "ABC" << "" << "" << false << false
                                                                         << QStringList{"1", "7"};
    QTest::newRow("search matches inside the name") << "blue" << "" << "" << false << false << QStringList{"2", "3"};
    QTest::newRow("percent sign is a plain character") << "%" << "" << "" << false << false << QStringList{"5"};
    QTest::newRow("underscore is a plain character") << "_" << "" << "" << false << false << QStringList{"7"};
    // The group filter is case-insensitive and matches inside the group name: "flower" keeps
    // Flower (2, 4) and also Pre-Roll Flower (3).
    QTest::newRow("group holds the name") << "" << "flower" << "" << false << false << QStringList{"2", "3", "4"};
    QTest::newRow("group and search") << "pre" << "Flower" << "" << false << false << QStringList{"3"};
    QTest::newRow("price low to high, absent as 0") << "" << "" << low << false << false
                                                    << QStringList{"6", "7", "4", "3", "1", "2", "5"};
    QTest::newRow("price high to low") << "" << "" << high << false << false
                                       << QStringList{"5", "2", "1", "3", "4", "7", "6"};
    QTest::newRow("both stock filters keep everything") << "" << "" << "" << true << true
                                                        << QStringList{"1", "2", "3", "4", "5", "6", "7"};
    QTest::newRow("in stock only") << "" << "" << "" << true << false << QStringList{"1", "3", "4", "7"};
    QTest::newRow("out of stock only: absent is 0") << "" << "" << "" << false << true
                                                    << QStringList{"2", "5", "6"};
    // The search "abc" keeps 1 and 7. Both are in Edibles and both are in stock (4 and 1). High to
    // low then orders 12.5 before 3.0, giving 1, 7.
    QTest::newRow("search, group, sort and stock together") << "abc" << "edibles" << high << true << false
                                                            << QStringList{"1", "7"};
  }
  // init() left the catalogue empty, so each data row stores the mixed catalogue again. All seven
  // items fit in the first page of 12, so no fetchMore is needed.
  void filters() {
    QFETCH(QString, search);
    QFETCH(QString, group);
    QFETCH(QString, sort);
    QFETCH(bool, inStock);
    QFETCH(bool, outOfStock);
    QFETCH(QStringList, expected);
    storeCatalogue(mixedCatalogue());
    QCOMPARE(page(search, group, sort, inStock, outOfStock), expected);
  }

  // There are 30 items named "Match n" and one named "Other" that the search leaves out. The 30
  // matches load as pages of 12, 24 and 30 rows; setSearch loads the first page, so pageLoaded
  // fires three times in all.
  void pagesOfTwelve() {
    Json items = Json::array();
    for (int i = 0; i < 30; ++i)
      items.push_back(item(QStringLiteral("P%1").arg(i, 2, 10, QChar('0')), "Match " + std::to_string(i), "Flower", 1.0 + i, 1));
    items.push_back(item("Z", "Other", "Flower", 1.0, 1));
    storeCatalogue(items);

    QSignalSpy pages(&model(), &ProductListModel::pageLoaded);
    model().setSearch(QStringLiteral("match"));
    QCOMPARE(model().rowCount(), 12);
    QList<int> sizes;
    // Fetches until canFetchMore says no, recording the row count after each fetch.
    while (model().canFetchMore(QModelIndex())) {
      model().fetchMore(QModelIndex());
      sizes << model().rowCount();
    }
    QCOMPARE(sizes, (QList<int>{24, 30}));
    QCOMPARE(pages.count(), 3);
    QCOMPARE(model().row(0).id, QStringLiteral("P00"));
    QCOMPARE(model().row(29).id, QStringLiteral("P29"));
    // Past the last page nothing more is read or added.
    model().fetchMore(QModelIndex());
    QCOMPARE(model().rowCount(), 30);
    QCOMPARE(pages.count(), 3);

    // A change of filter starts over at the first page.
    model().setSearch(QStringLiteral("match 1"));
    // "match 1" matches "Match 1" and "Match 10" to "Match 19", 11 rows in all. That is fewer than
    // 12, so there is no second page.
    QCOMPARE(ids(model()), (QStringList{"P01", "P10", "P11", "P12", "P13", "P14", "P15", "P16", "P17", "P18", "P19"}));
    QVERIFY(!model().canFetchMore(QModelIndex()));
    // The full record of a row is read from the store.
    const auto full = model().itemAt(0);
    QVERIFY(full.has_value());
    QCOMPARE(full->idText(), QStringLiteral("P01"));
    // Only rows 0 to 10 exist, so index 11 gives no record.
    QVERIFY(!model().itemAt(11).has_value());
  }

  // The list's rows are built from the keys a card reads only: each card is the one the whole stored item gives,
  // for an item with every figure a card shows and many keys it does not read.
  void cardsFromTheirOwnKeysOnly() {
    // Carries every figure a card shows, plus keys the card does not read. The row the model
    // builds must equal ProductCardRow::fromJson of the whole stored item.
    Json full = item("w", "Brand - Gelato - 3.5g", "Flower", 24.5, 3);
    full["item_name"] = "Brand - Gelato - 3.5g";
    full["catalog_sku"] = "CAT-9";
    full["supplier_sku"] = "SUP-9";
    full["equivalent_to"] = "3.5";
    full["volume"] = "355 ml";
    full["variants"] = Json::array({Json{{"equivalent_to", "1"}, {"item_code", "V1"}},
                                    Json{{"equivalent_to", "3.5"}, {"item_code", "V3"}}});
    full["description"] = "A long text the card never shows";
    full["stockEntries"] = Json::array({Json{{"batch_no", "B1"}, {"stock_value", 3}}});
    // Fifty extra nested keys that a card never reads.
    for (int k = 0; k < 50; ++k) full["field_" + std::to_string(k)] = Json{{"nested", Json::array({k})}};
    storeCatalogue(Json::array({full}));
    // restart() rereads the catalogue under the current filters after the store has changed.
    model().restart();
    QCOMPARE(model().rowCount(), 1);
    const std::optional<Json> stored = CatalogueStore::findById(QStringLiteral("w"));
    QVERIFY(stored);
    const ProductCardRow whole = ProductCardRow::fromJson(*stored);
    const ProductCardRow &shown = model().row(0);
    QCOMPARE(shown.id, whole.id);
    QCOMPARE(shown.itemCode, whole.itemCode);
    QCOMPARE(shown.catalogSku, whole.catalogSku);
    QCOMPARE(shown.itemName, whole.itemName);
    QCOMPARE(shown.priceText, whole.priceText);
    QCOMPARE(shown.actualQuantity, whole.actualQuantity);
    QCOMPARE(shown.supplierSku, whole.supplierSku);
    QCOMPARE(shown.itemGroup, whole.itemGroup);
    QCOMPARE(shown.volume, whole.volume);
    QCOMPARE(shown.weight, whole.weight);
    QCOMPARE(shown.variants.size(), whole.variants.size());
    for (qsizetype i = 0; i < whole.variants.size(); ++i) {
      QCOMPARE(shown.variants[i].grams, whole.variants[i].grams);
      QCOMPARE(shown.variants[i].itemCode, whole.variants[i].itemCode);
    }
    // What the card shows of it, so the comparison above is not of empty values.
    QCOMPARE(shown.itemName, QStringLiteral("Brand - Gelato - 3.5g"));
    QCOMPARE(shown.priceText, QStringLiteral("24.5"));
    QCOMPARE(shown.variants.size(), qsizetype(2));
  }

  // With nothing stored, the model has no rows and nothing more to fetch. An empty committed
  // generation read by restart() gives the same result.
  void emptyStoreShowsNothing() {
    model().setSearch(QString());
    QCOMPARE(model().rowCount(), 0);
    QVERIFY(!model().canFetchMore(QModelIndex()));
    storeCatalogue(Json::array());
    model().restart();
    QCOMPARE(model().rowCount(), 0);
  }

  // The filters set here must still hold after the catalogue is replaced, and restart() applies
  // them to the new rows.
  void filtersOutlastAReadOfTheCatalogue() {
    storeCatalogue(mixedCatalogue());
    model().setFilters({QStringLiteral("abc"), QStringLiteral("Edibles"), ProductListModel::kPriceHighToLow, true, false});
    const ProductListModel::Filters f = model().filters();
    QCOMPARE(f.search, QStringLiteral("abc"));
    QCOMPARE(f.group, QStringLiteral("Edibles"));
    QCOMPARE(f.sort, ProductListModel::kPriceHighToLow);
    QVERIFY(f.inStock && !f.outOfStock);
    // A new catalogue under the same filters: a restart reads it.
    storeCatalogue(Json::array({item("9", "Abc Chews", "Edibles", 2.0, 5)}));
    model().restart();
    QCOMPARE(ids(model()), QStringList{"9"});
  }

  // clearSearch() must emit searchCleared once, empty the search filter and bring back all seven
  // rows.
  void clearSearchRestarts() {
    storeCatalogue(mixedCatalogue());
    QCOMPARE(page("abc", "", "", false, false).size(), 2);
    QSignalSpy cleared(&grid(), &ProductGridController::searchCleared);
    grid().clearSearch();
    QCOMPARE(cleared.count(), 1);
    QCOMPARE(model().filters().search, QString());
    QCOMPARE(model().rowCount(), 7);
  }

  // The back office answers beverages, Edibles and All Item Groups. The tabs become an "All Items"
  // tab first, then Edibles, then beverages; the "All Item Groups" entry does not appear as a tab
  // name.
  void itemGroupsOnline() {
    RouteOverride o;
    o.json = Json{{"statusCode", 200},
                  {"result", Json::array({Json{{"id", "g1"}, {"name", "beverages"}}, Json{{"id", "g2"}, {"name", "Edibles"}},
                                          Json{{"id", "g3"}, {"name", "All Item Groups"}}})}};
    m_office.setOverride("CATALOGS", "GET", "item-groups", o);
    QCoro::waitFor(grid().getAllItemsGroup());
    QCOMPARE(tabNames(), (QStringList{"All Items", "Edibles", "beverages"}));
    // The leading "All Items" tab carries no id.
    QVERIFY(!grid().itemGroups.value().first().id.has_value());
    QVERIFY(!grid().isLoadingItemGroups.value());
    QCOMPARE(grid().itemGroupsNotice.value(), QString());
    // Stored for offline use, as {id, name}.
    QCOMPARE(ProductStorageImp::init().getItemGroupsJson().size(), size_t(3));

    // Tab 1 selects its group for the grid.
    storeCatalogue(mixedCatalogue());
    // Tab 1 is Edibles, which narrows the grid to 1 and 7. Tab 0 clears the group, so all seven
    // rows return.
    grid().selectGroupTab(1);
    QCOMPARE(grid().selectedGroupName(), std::optional<QString>(QStringLiteral("Edibles")));
    QCOMPARE(ids(model()), (QStringList{"1", "7"}));
    grid().selectGroupTab(0);
    QCOMPARE(grid().selectedGroupName(), std::nullopt);
    QCOMPARE(model().rowCount(), 7);
  }

  // Two failures: an HTTP 500, and a dropped request that gets no status code at all.
  void itemGroupsFailedLoadKeepsEverything_data() {
    QTest::addColumn<QString>("failure");
    QTest::newRow("500") << "500";
    QTest::newRow("no answer (no status code)") << "drop";
  }
  // The first load uses the back office's own groups, because init() cleared the overrides. The
  // failing second load must leave those tabs unchanged, turn the loading flag off and set a
  // notice. A session key written beforehand must still be there afterwards.
  void itemGroupsFailedLoadKeepsEverything() {
    QFETCH(QString, failure);
    QCoro::waitFor(grid().getAllItemsGroup()); // the back office's own groups
    const QList<ItemGroupData> before = grid().itemGroups.value();
    QVERIFY(tabNames().size() > 1);
    dataStorages().write(QStringLiteral("username"), Json("cashier"));

    RouteOverride o;
    // drop gives no answer at all; otherwise the route answers with status 500.
    if (failure == "drop") o.drop = true;
    else o.status = 500;
    m_office.setOverride("CATALOGS", "GET", "item-groups", o);
    QCoro::waitFor(grid().getAllItemsGroup());
    QCOMPARE(grid().itemGroups.value(), before);
    QVERIFY(!grid().isLoadingItemGroups.value());
    QVERIFY(!grid().itemGroupsNotice.value().isEmpty());
    // Nothing is wiped: the session store keeps its keys.
    QCOMPARE(dataStorages().read(QStringLiteral("username")), Json("cashier"));
  }

  // Offline, the tabs come from the stored groups. An empty CATALOGS journal shows that no request
  // reached the back office, even though the loading flag was set beforehand.
  void itemGroupsOffline() {
    ProductStorageImp::init().saveItemGroups(Json::array({Json{{"id", "s1"}, {"name", "Stored"}}}));
    m_offline->isOfflineMode = true;
    grid().isLoadingItemGroups = true; // a back-office load flagged as under way does not matter offline
    m_office.clearJournal();
    QCoro::waitFor(grid().getAllItemsGroup());
    QCOMPARE(tabNames(), (QStringList{"All Items", "Stored"}));
    QVERIFY(m_office.journal(QStringLiteral("CATALOGS")).empty());
  }

  // The first call sets the loading flag and waits on the held reply; QTRY waits up to 10 seconds
  // for the hold to take effect. The second call returns while the flag is still on. After the
  // release, the journal holds one request, so the second call sent none.
  void secondLoadWhileOneRunsReturnsAtOnce() {
    // The first load's answer is held at the back office until the second load has returned.
    RouteOverride held;
    held.hold = true;
    held.times = 1;
    held.json = Json{{"statusCode", 200}, {"result", Json::array({Json{{"id", "g1"}, {"name", "Slow"}}})}};
    m_office.setOverride("CATALOGS", "GET", "item-groups", held);
    m_office.clearJournal();
    auto first = grid().getAllItemsGroup();
    QVERIFY(grid().isLoadingItemGroups.value());
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 10000);
    QCoro::waitFor(grid().getAllItemsGroup()); // returns at once: the first load's answer is still held
    QVERIFY(grid().isLoadingItemGroups.value());
    QCOMPARE(m_office.releaseHeld(), 1);
    QCoro::waitFor(std::move(first));
    QCOMPARE(m_office.journal(QStringLiteral("CATALOGS")).size(), size_t(1));
    QCOMPARE(tabNames(), (QStringList{"All Items", "Slow"}));
  }
};

// Runs the suite under a QCoreApplication, with no GUI.
QTEST_GUILESS_MAIN(TestProductListModel)
#include "test_product_list_model.moc"
