// Stock reconciliation against the local back office: paging, search and group, a page reply overtaken by a
// newer fetch, scanned codes looked up in the current group, counts entered, and the body of the creation.
#include <QtTest>
#include "core/json.h"

#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/stock_reconciliation/stock_reconciliation_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/registry.h"
#include "core/task.h"
#include "support/back_office_services.h"
#include "support/full_disk.h"
#include "support/process_guard.h"
#include "support/terminal_controllers.h"
#include "support/waits.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/recording_notifier.h"
#include "support/reply_table.h"
#include "support/temp_stores.h"
#include "utils/app_paths.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"
#include "utils/network_http/network_http.h"
#include "support/back_office_reads.h"
#include "support/wait_task.h"
#include "utils/repository/stock_repository.h"
#include "utils/repository/stock_replies.h"

#include <QCoroTask>
#include <QUrlQuery>

namespace {
// The next request's answer is held at the back office until the case releases it.
RouteOverride held() {
  RouteOverride o;
  o.hold = true;
  o.times = 1;
  return o;
}
QString queryValue(const Json &entry, const QString &name) {
  return QUrlQuery(json::str(entry, "query")).queryItemValue(name, QUrl::FullyDecoded);
}
} // namespace

Json replyValue(const InventoryRow &r) {
  const auto &[id, itemCode, name, image, itemGroup, sellingPrice, frontRoomStock, backRoomStock, counted, sent] = r;
  return replyFields({"id", "itemCode", "name", "image", "itemGroup", "sellingPrice", "frontRoomStock", "backRoomStock",
                      "counted", "sent"},
                     id, itemCode, name, image, itemGroup, sellingPrice, frontRoomStock, backRoomStock, counted, sent);
}
Json replyValue(const InventoryPage &p) {
  const auto &[rows, totalPages] = p;
  return replyFields({"rows", "totalPages"}, rows, totalPages);
}

class TestReconciliation : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  TempStores m_stores{TempStores::KeyValue | TempStores::Records};
  LocalBackOffice m_office;
  RecordingNotifier m_toasts;
  Json m_catalogue;
  std::unique_ptr<StockReconciliationController> m_recon;

  StockReconciliationController &recon() { return *m_recon; }
  Json inventoryCalls() {
    Json out = Json::array();
    for (const auto &e : m_office.journal("STOCK_RECONSILIATION"))
      if (json::str(e, "path").endsWith(QStringLiteral("reconciliations/inventory"))) out.push_back(e);
    return out;
  }
  void fetch() { QCoro::waitFor(recon().getStockReconciliationData()); }
  QString firstRowCode() { return recon().rows.value()[0].itemCode; }
  const Json &item(int n) { return m_catalogue[size_t(n)]; }

private Q_SLOTS:
  void initTestCase() {
    LocalBackOffice::Options options;
    options.catalogueSize = 120;
    const QString why = startBackOfficeServices(m_stores, m_office, m_toasts, options);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    controllers::registerEntryLate(); // offline mode, as the entry sequence registers it
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
    for (int start = 0; start < 120; start += 200) {
      for (const auto &i : back_office_reads::catalogueRows(start)) m_catalogue.push_back(i);
    }
    QCOMPARE(m_catalogue.size(), size_t(120));
  }
  void init() {
    m_office.clearOverrides();
    m_office.clearJournal();
    m_toasts.toasts.clear();
    RecordStore::box(QStringLiteral("embeddedBarcode")).remove(QStringLiteral("embeddedBarcode"));
    m_recon = std::make_unique<StockReconciliationController>();
  }
  void cleanup() { m_recon.reset(); }
  void cleanupTestCase() {
    m_office.stop();
  }

  void pagesOfFiftyForTheSavedWarehouse() {
    fetch();
    QCOMPARE(recon().totalPages.value(), 3);
    QCOMPARE(recon().rows.value().size(), 50);
    QCOMPARE(firstRowCode(), json::str(item(0), "item_code"));
    recon().handlePageChange(3);
    QTRY_COMPARE(inventoryCalls().size(), size_t(2));
    QTRY_COMPARE(recon().rows.value().size(), 20);
    QCOMPARE(firstRowCode(), json::str(item(100), "item_code"));
    const Json call = inventoryCalls()[1];
    QCOMPARE(queryValue(call, "page"), QStringLiteral("3"));
    QCOMPARE(queryValue(call, "limit"), QStringLiteral("50"));
    QCOMPARE(queryValue(call, "warehouse_id"), QStringLiteral("WH-001"));
    QCOMPARE(queryValue(call, "search"), QString());
    // "All Groups" sends the group empty: the key with nothing after it, never a name such as "null".
    for (const Json &c : inventoryCalls()) {
      const QString query = QString::fromStdString(c["query"].get<std::string>());
      QVERIFY2(query.contains(QStringLiteral("&item_group=&")), qPrintable(query));
    }
  }

  void searchAndGroupStartAtPageOne() {
    // Each step waits for the reply to its own request: the rows of the step before are already there.
    QSignalSpy loaded(&recon(), &StockReconciliationController::pageLoaded);
    recon().handlePageChange(2);
    QTRY_COMPARE(loaded.size(), 1);
    QVERIFY(!recon().rows.value().empty());
    const QString code = json::str(item(42), "item_code");
    recon().setSearchText(code);
    QCOMPARE(recon().page.value(), 1);
    QTRY_COMPARE(loaded.size(), 2);
    QCOMPARE(recon().rows.value().size(), 1);
    QCOMPARE(firstRowCode(), code);
    QCOMPARE(queryValue(inventoryCalls().back(), "search"), code);

    const QString group = json::str(item(0), "item_group");
    recon().setSearchText(QString());
    recon().setGroup(group);
    QCOMPARE(recon().page.value(), 1);
    // The reply to the empty search is dropped (a newer request is on its way): one more page is applied.
    QTRY_COMPARE(loaded.size(), 3);
    QCOMPARE(queryValue(inventoryCalls().back(), "item_group"), group);
    QVERIFY(!recon().rows.value().empty());
    for (const auto &row : recon().rows.value()) QCOMPARE(row.itemGroup, group);
  }

  void olderPageReplyIsDropped() {
    // The first search's answer is held; the second answers first and must stay on screen.
    m_office.setOverride("STOCK_RECONSILIATION", "GET", "reconciliations/inventory", held());
    const QString slow = json::str(item(10), "item_code");
    const QString fast = json::str(item(20), "item_code");
    recon().setSearchText(slow);
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 10000);
    recon().setSearchText(fast);
    QTRY_COMPARE(recon().rows.value().size(), 1);
    QCOMPARE(firstRowCode(), fast);
    // The first search's answer arrives now and is handled: nothing changes.
    QCOMPARE(m_office.releaseHeld(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(noRequestInFlight(), 10000);
    settle();
    QCOMPARE(firstRowCode(), fast);
    QCOMPARE(recon().searchText.value(), fast);
  }

  void failedPageKeepsTheRows() {
    fetch();
    const QList<InventoryRow> before = recon().rows.value();
    RouteOverride o;
    o.status = 500;
    o.json = Json{{"message", "down"}};
    o.times = 1;
    m_office.setOverride("STOCK_RECONSILIATION", "GET", "reconciliations/inventory", o);
    recon().handlePageChange(2);
    QTRY_COMPARE(inventoryCalls().size(), size_t(2));
    QTRY_VERIFY(noRequestInFlight());
    settle();
    QCOMPARE(recon().rows.value(), before);
    QCOMPARE(recon().totalPages.value(), 3);
  }

  void countsEntered_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("counted");
    QTest::addColumn<qint64>("qty");
    QTest::newRow("whole number") << "7" << true << qint64(7);
    QTest::newRow("zero") << "0" << true << qint64(0);
    QTest::newRow("negative") << "-3" << true << qint64(-3);
    QTest::newRow("empty") << "" << false << qint64(0);
    QTest::newRow("letters") << "abc" << false << qint64(0);
    QTest::newRow("decimal") << "2.5" << false << qint64(0);
  }
  void countsEntered() {
    QFETCH(QString, text);
    QFETCH(bool, counted);
    QFETCH(qint64, qty);
    fetch();
    const InventoryRow row = recon().rows.value()[0];
    QCOMPARE(recon().confirmCount(row, text), counted);
    if (counted) {
      QCOMPARE(recon().countedList.value().size(), 1);
      QCOMPARE(recon().countedList.value()[0].counted, std::optional<qint64>(qty));
      QVERIFY(m_toasts.has(QStringLiteral("Item added to scanned list!"), QStringLiteral("Success"), QStringLiteral("success")));
      // A counted row leaves the items tab.
      QCOMPARE(recon().uncountedRows().size(), 49);
      // Confirming it again does not count it twice.
      QVERIFY(!recon().confirmCount(row, text));
      QCOMPARE(recon().countedList.value().size(), 1);
      recon().removeCounted(row.id);
      QCOMPARE(recon().countedList.value().size(), 0);
      QCOMPARE(recon().uncountedRows().size(), 50);
    } else {
      QCOMPARE(recon().countedList.value().size(), 0);
      QVERIFY(m_toasts.has(QStringLiteral("Please enter a valid scanned qty!"), QStringLiteral("Error"), QStringLiteral("error")));
    }
  }

  void scannedCodeLookedUpInTheGroup() {
    const Json target = item(33);
    const QString code = json::str(target, "item_code");
    auto found = QCoro::waitFor(recon().handleScannedValue(code));
    QVERIFY(found.has_value());
    QCOMPARE(found->itemCode, code);
    // The page's own rows, page and search text are untouched by the look-up.
    QCOMPARE(recon().searchText.value(), QString());
    QVERIFY(recon().rows.value().isEmpty());
    QVERIFY(recon().confirmCount(*found, QStringLiteral("4")));
    // Scanning it again: already counted, no row to count.
    QVERIFY(!QCoro::waitFor(recon().handleScannedValue(code)).has_value());
    QVERIFY(m_toasts.has(QStringLiteral("Item already added to scanned list!"), QStringLiteral("Error"), QStringLiteral("error")));
    // In another group it is not found.
    QString otherGroup;
    for (const auto &i : m_catalogue)
      if (json::str(i, "item_group") != json::str(target, "item_group")) otherGroup = json::str(i, "item_group");
    QVERIFY(!otherGroup.isEmpty());
    recon().group = otherGroup;
    m_toasts.toasts.clear();
    QVERIFY(!QCoro::waitFor(recon().handleScannedValue(json::str(item(34), "item_code") + "ZZ")).has_value());
    QVERIFY(m_toasts.has(QStringLiteral("No match found in this category!"), QStringLiteral("Failed to find match item"),
                         QStringLiteral("error")));
  }

  void scaleLabelFoundByItsSku() {
    // A GS1 scale label of 13 digits carrying the number of the item code at 2 for 6 and a price: nothing
    // matches the whole label, so its embedded code is looked up.
    RecordStore::box(QStringLiteral("embeddedBarcode"))
        .put(QStringLiteral("embeddedBarcode"), Json{{"total_digits", 13}, {"sku_starting", 2}, {"sku_length", 6},
                                                     {"price_starting", 8}, {"price_length", 5}});
    const QString code = json::str(item(12), "item_code");
    const QString digits = code.right(6);
    QCOMPARE(digits.toInt() > 0, true);
    const QString label = QStringLiteral("2") + digits + QStringLiteral("012995");
    auto found = QCoro::waitFor(recon().handleScannedValue(label));
    QVERIFY(found.has_value());
    QCOMPARE(found->itemCode, code);
    const Json calls = inventoryCalls();
    QCOMPARE(calls.size(), size_t(2));
    QCOMPARE(queryValue(calls[0], "search"), label);
    QCOMPARE(queryValue(calls[1], "search"), digits);
  }

  // A label of another shape (not a GS1 variable-measure code) is never split: only the whole code is looked up.
  void otherLabelIsNotSplit() {
    RecordStore::box(QStringLiteral("embeddedBarcode"))
        .put(QStringLiteral("embeddedBarcode"), Json{{"total_digits", 15}, {"sku_starting", 2}, {"sku_length", 10},
                                                     {"price_starting", 12}, {"price_length", 4}});
    const QString label = QStringLiteral("2") + json::str(item(12), "item_code") + QStringLiteral("1299");
    QCOMPARE(label.size(), 15);
    QVERIFY(!QCoro::waitFor(recon().handleScannedValue(label)).has_value());
    QCOMPARE(inventoryCalls().size(), size_t(1));
  }

  void creationBody() {
    fetch();
    const QList<InventoryRow> rows = recon().rows.value();
    QVERIFY(recon().confirmCount(rows[0], QStringLiteral("5")));
    QVERIFY(recon().confirmCount(rows[1], QStringLiteral("0")));
    recon().setRoom(QStringLiteral("1"));
    QSignalSpy created(&recon(), &StockReconciliationController::created);
    QVERIFY(QCoro::waitFor(recon().handleCreateReconciliation()));
    QCOMPARE(created.size(), 1);
    QVERIFY(m_toasts.has(QStringLiteral("Reconciliation created successfully!"), QStringLiteral("Success"),
                         QStringLiteral("success")));
    Json posts = Json::array();
    for (const auto &e : m_office.journal("STOCK_RECONSILIATION"))
      if (json::str(e, "method") == QStringLiteral("POST")) posts.push_back(e);
    QCOMPARE(posts.size(), size_t(1));
    const Json body = posts[0]["json"];
    QCOMPARE(body["reconciliation"], (Json{{"warehouse_id", "WH-001"}, {"is_back_room", true}}));
    const Json &lines = body["reconciliation_items"];
    QCOMPARE(lines.size(), size_t(2));
    // The inventory page as the back office sent it: each line carries its row's values back unchanged.
    const Reply<InventoryPage> page = waitOrThrow(StockRepository::inventoryPage(QString(), 1, QString()));
    QVERIFY(page && page->rows.size() >= 2);
    for (size_t i = 0; i < 2; ++i) {
      const Json row = json::parse(page->rows[int(i)].sent).value_or(Json());
      QVERIFY(row.is_object());
      QCOMPARE(json::str(row, "item_code"), rows[int(i)].itemCode);
      const Json expected{{"item_id", json::at(row, "id")},
                          {"name", json::at(row, "name")},
                          {"image", json::at(row, "image")},
                          // The inventory rows carry no "stock": the back-room stock shown is sent.
                          {"stock_qty", json::at(row, "totalBackRoomStock")},
                          {"stock_qty_reconciled", i == 0 ? 5 : 0}};
      QCOMPARE(json::dump(lines[i]), json::dump(expected));
    }
    // The count is posted: the counted list is emptied, and a second press posts nothing.
    QVERIFY(recon().countedList.value().isEmpty());
    m_toasts.toasts.clear();
    QVERIFY(!QCoro::waitFor(recon().handleCreateReconciliation()));
    QVERIFY(m_toasts.has(QStringLiteral("Please scan items to get started"), QStringLiteral("No Items added"),
                         QStringLiteral("error")));
    QCOMPARE(m_office.state()["reconciliations"].size(), size_t(1));
  }

  // Rows of other shapes than the local back office's: the lines keep each value's kind as it came (an id as a
  // number, a real stock, a null name, a "stock" of the row's own), in the same keys and order.
  void linesKeepTheSentKinds_data() {
    QTest::addColumn<QString>("row");
    QTest::addColumn<bool>("backRoom");
    QTest::addColumn<QString>("line");
    QTest::newRow("number id, real stock")
        << R"({"id":17,"name":"Kush 3.5g","image":null,"totalFrontRoomStock":4.0,"totalBackRoomStock":2})" << false
        << R"({"item_id":17,"name":"Kush 3.5g","image":null,"stock_qty":4.0,"stock_qty_reconciled":3})";
    QTest::newRow("back room")
        << R"({"id":"IT-9","name":null,"image":"https://img/9.png","totalFrontRoomStock":4,"totalBackRoomStock":"2"})"
        << true << R"({"item_id":"IT-9","name":null,"image":"https://img/9.png","stock_qty":"2","stock_qty_reconciled":3})";
    QTest::newRow("own stock") << R"({"id":"IT-1","stock":12.5,"totalFrontRoomStock":1})" << false
                               << R"({"item_id":"IT-1","name":null,"image":null,"stock_qty":12.5,"stock_qty_reconciled":3})";
    QTest::newRow("nothing known") << R"({"other":1})" << true
                                   << R"({"item_id":null,"name":null,"image":null,"stock_qty":null,"stock_qty_reconciled":3})";
  }
  void linesKeepTheSentKinds() {
    QFETCH(QString, row);
    QFETCH(bool, backRoom);
    QFETCH(QString, line);
    InventoryRow r = stock_replies::readInventoryRow(*json::parse(row.toStdString()));
    r.counted = 3;
    QCOMPARE(QString::fromUtf8(json::dump(stock_replies::reconciliationLines({r}, backRoom)[0])), line);
  }

  // The inventory page the local back office sends (recorded), read whole.
  void recordedRepliesWhole_data() {
    reply_table::wholeColumns();
    reply_table::wholeRow("reconciliations-inventory", "InventoryPage", [](const Json &r) {
      return reply_table::whole(stock_replies::readInventoryPage(json::at(r, "body")));
    });
  }
  void recordedRepliesWhole() { reply_table::checkWhole(); }

  // The shown values: text forms, a price none when absent, rows told apart by their id whatever its kind.
  void rowsAsShown() {
    const InventoryRow a = stock_replies::readInventoryRow(
        *json::parse(std::string(R"({"id":17,"item_code":12345,"name":"Kush","item_group":"Flower","selling_price":9.5,)"
                                 R"("totalFrontRoomStock":4,"totalBackRoomStock":2.5})")));
    QCOMPARE(a.itemCode, QStringLiteral("12345"));
    QCOMPARE(a.sellingPrice, std::optional<QString>(QStringLiteral("9.5")));
    QCOMPARE(a.roomStock(QStringLiteral("0")), QStringLiteral("4"));
    QCOMPARE(a.roomStock(QString()), QStringLiteral("4"));
    QCOMPARE(a.roomStock(QStringLiteral("1")), QStringLiteral("2.5"));
    const InventoryRow b = stock_replies::readInventoryRow(*json::parse(std::string(R"({"id":"17","selling_price":null})")));
    QVERIFY(!b.sellingPrice);
    QCOMPARE(b.name, QString());
    QVERIFY(a.id != b.id); // 17 and "17" are two items
    QVERIFY(StockReconciliationController::containsId({a}, a.id));
    QVERIFY(!StockReconciliationController::containsId({a}, b.id));
  }

  void creationGuards() {
    // Nothing counted.
    QVERIFY(!QCoro::waitFor(recon().handleCreateReconciliation()));
    QVERIFY(m_toasts.has(QStringLiteral("Please scan items to get started"), QStringLiteral("No Items added"),
                         QStringLiteral("error")));
    fetch();
    QVERIFY(recon().confirmCount(recon().rows.value()[0], QStringLiteral("1")));
    // Two quick presses send one reconciliation.
    m_office.setOverride("STOCK_RECONSILIATION", "POST", "reconciliations", held());
    const int before = int(m_office.state()["reconciliations"].size());
    auto first = recon().handleCreateReconciliation();
    QVERIFY(recon().busy.value());
    QVERIFY(!QCoro::waitFor(recon().handleCreateReconciliation()));
    // The first press's answer, held until the second press was refused.
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 10000);
    QCOMPARE(m_office.releaseHeld(), 1);
    QVERIFY(QCoro::waitFor(std::move(first)));
    QVERIFY(!recon().busy.value());
    QCOMPARE(int(m_office.state()["reconciliations"].size()), before + 1);
    // A refused creation.
    RouteOverride o;
    o.status = 500;
    o.json = Json{{"message", "down"}};
    o.times = 1;
    m_office.setOverride("STOCK_RECONSILIATION", "POST", "reconciliations", o);
    m_toasts.toasts.clear();
    QVERIFY(recon().confirmCount(recon().rows.value()[1], QStringLiteral("2")));
    QVERIFY(!QCoro::waitFor(recon().handleCreateReconciliation()));
    QVERIFY(m_toasts.has(QStringLiteral("Could not create reconciliation!"), QStringLiteral("An error occured"),
                         QStringLiteral("error")));
    QVERIFY(!recon().busy.value());
    // Not posted: the count stays for another press.
    QCOMPARE(recon().countedList.value().size(), 1);
  }

  // A count writes nothing on this terminal: on a full disk (the stores on a small tmpfs, filled) it is sent
  // and created as usual, and nothing speaks of the disk.
  void countOnAFullDiskIsSent() {
    FullDisk disk;
    if (!disk.mounted()) QSKIP("a tmpfs cannot be mounted here");
    QVERIFY(disk.moveStores(FullDisk::Records | FullDisk::Session));
    fetch();
    QVERIFY(recon().confirmCount(recon().rows.value()[0], QStringLiteral("4")));
    disk.fill();
    const int before = int(m_office.state()["reconciliations"].size());
    QVERIFY(QCoro::waitFor(recon().handleCreateReconciliation()));
    QCOMPARE(int(m_office.state()["reconciliations"].size()), before + 1);
    QVERIFY(m_toasts.has(QStringLiteral("Reconciliation created successfully!"), QStringLiteral("Success"),
                         QStringLiteral("success")));
    QVERIFY2(m_toasts.messages().filter(QStringLiteral("disk")).isEmpty(), qPrintable(m_toasts.messages().join(" | ")));
  }

  void shortNamesAndRoomStock() {
    QCOMPARE(StockReconciliationController::shortName(QString(45, QChar('a'))), QString(40, QChar('a')) + "...");
    QCOMPARE(StockReconciliationController::shortName(QString(40, QChar('a'))), QString(40, QChar('a')));
    InventoryRow row;
    row.frontRoomStock = QStringLiteral("7");
    row.backRoomStock = QStringLiteral("2");
    recon().setRoom(QStringLiteral("0"));
    QCOMPARE(recon().roomStock(row), QStringLiteral("7"));
    recon().setRoom(QString());
    QCOMPARE(recon().roomStock(row), QStringLiteral("7"));
    recon().setRoom(QStringLiteral("1"));
    QCOMPARE(recon().roomStock(row), QStringLiteral("2"));
  }
};

QTEST_GUILESS_MAIN(TestReconciliation)
#include "test_reconciliation.moc"
