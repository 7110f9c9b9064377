// The local stores on disk: the record store and its catalogue, the session store, preferences,
// connectivity and the offline-mode flags.
#include "app/controller/offline_controller/offline_controller.h"
#include "core/json.h"
#include "app/model/customer/get_all_store_model.h"
#include "utils/app_paths.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/product_storage.h"
#include "utils/local_storage/record_store.h"
#include "utils/local_storage/sql_statement.h"
#include "utils/network_connectivity/network_connectivity.h"
#include "store_rows.h"
#include "support/fake_connectivity.h"
#include "support/temp_stores.h"

#include <QCoro/QCoroTask>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

using engine::ConnectionKind;

namespace {

// Expected mode for every file the stores create: read and write for the owner only, with no
// execute, group or other bits. It is compared against modeOf, which masks the real mode to the
// same nine bits, so both sides use the same bit set.
QFileDevice::Permissions ownerOnlyFile() { return QFileDevice::ReadOwner | QFileDevice::WriteOwner; }

// Permission bits of a path, without the "user"/"other" duplicates Qt adds.
QFileDevice::Permissions modeOf(const QString &path) {
  // QFileInfo::permissions also sets the ReadUser/WriteUser/ExeUser bits for whichever user runs
  // the process. Keeping only the owner, group and other bits makes the comparisons depend on the
  // file's mode alone, not on who runs the test.
  const auto p = QFileInfo(path).permissions();
  return p & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup |
              QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther |
              QFileDevice::ExeOther);
}

// Reads the stored text straight from the box_entries table, skipping the JSON decoding a
// RecordBox does, so a test can see the exact bytes, even when they do not parse. A missing row
// comes back as an empty QString, so this helper cannot tell an absent value from stored empty
// text.
QString rawBoxValue(const QString &box, const QString &key) {
  sql::Statement st(RecordStore::handle(), "SELECT value FROM box_entries WHERE box = ?1 AND key = ?2");
  st.bind(1, box).bind(2, key);
  return st.step() ? st.text(0) : QString();
}

// Plants text directly in box_entries, replacing any row with the same box and key, so a test can
// store malformed JSON that the store's own API would not write. A failed QVERIFY here returns
// only from this helper; the calling test still records the failure.
void setRawBoxValue(const QString &box, const QString &key, const QString &text) {
  sql::Statement st(RecordStore::handle(), "INSERT OR REPLACE INTO box_entries(box, key, value) VALUES(?1, ?2, ?3)");
  st.bind(1, box).bind(2, key).bind(3, text);
  QVERIFY(st.exec());
}

} // namespace

// QList<ConnectionKind> must be a registered meta-type. Otherwise QTest::addColumn cannot carry it
// in the connectivity data table, and the QSignalSpy arguments cannot be turned back into lists
// with value<>().
Q_DECLARE_METATYPE(QList<ConnectionKind>)

class TestStores : public QObject {
  Q_OBJECT

  TempStores m_stores{TempStores::Records | TempStores::KeyValue | TempStores::Preferences, TempStores::InAppData};

private Q_SLOTS:
  // QtTest calls init before, and cleanup after, every test function, and around each row of a
  // data-driven one. Each case therefore starts from freshly opened temporary stores.
  void init();
  void cleanup();

  // record store
  void hiveFolderMarkerAndFileModes();
  void saveProductDetailsMergesById();
  void recordsWithoutIdShareOneSlotAndAreNotLoaded();
  void absentVersusEmpty();
  void clearAllDataScope();
  void vendorDetails();
  void unreadableValueIsLeftInPlace();
  void rowsHaveTheirOwnIds();
  void boxUpdateIsOneReadModifyWrite();

  // catalogue
  void generationSwitch();
  // QtTest pairs a slot ending in _data with the slot of the same name. That slot then runs once
  // per row added here, fetching the row's columns with QFETCH.
  void listPageQueries_data();
  void listPageQueries();
  void lookups();
  void killedWriterLeavesPreviousCatalogueWhole();
  void droppedGenerationNeverWritesIntoANewerOne();
  void catalogueOfTheMainFileMovesToItsOwnFile();

  // session store
  void freshSessionStoreDefaults();
  void wrongShapeGetters_data();
  void wrongShapeGetters();
  void perUserMaps();
  void addLoggedInUserKeepsOneOfEach();
  void signOutKeepsExactlyTheTenKeys();
  void signOutOnFreshStoreWritesDefaults();
  void keyValueStorePersistsAtomically();
  void backgroundWritesKeepTheNewest();
  void typedValuesReadOnlyTheirKind_data();
  void typedValuesReadOnlyTheirKind();
  void typedWritesKeepTheirKindOnDisk();
  void corruptDocumentIsKeptAside();
  void unopenableDocumentIsNeverWritten();

  // preferences
  void preferences();

  // connectivity and offline mode
  void connectivityTable_data();
  void connectivityTable();
  void connectivityChangesDeliveredOnlyOnChange();
  void toggleOfflineDrawerTwice();
};

void TestStores::init() {
  // A failed open stops this test before it touches any store, so the test cannot run against
  // half-prepared files.
  QVERIFY(m_stores.openCase());
}

void TestStores::cleanup() {
  // Any catalogue generation a test left open is dropped while the stores are still open. The
  // connectivity source is then cleared, because the FakeConnectivity objects live on test stacks
  // and are gone once the test returns.
  CatalogueStore::abortGeneration();
  m_stores.close();
  NetworkConnectivity::setSource(nullptr);
}

// --- record store ---------------------------------------------------------------------------------------

void TestStores::hiveFolderMarkerAndFileModes() {
  const QString dir = appDataDir();
  // The data folder must be app_data under the documents folder. cleanPath removes doubled or
  // trailing separators, so an equal path is not reported as different.
  QCOMPARE(dir, QDir::cleanPath(appDocumentsDir() + "/app_data"));
  // The folder is owner-only too, and keeps the owner execute bit, without which its files could
  // not be reached.
  QCOMPARE(modeOf(dir), QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
  const QString marker = dir + "/VeltoraPOS.txt";
  QFile f(marker);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), QByteArray("This is an Product data file."));
  f.close();

  // A second set-up leaves an existing marker as it is.
  QVERIFY(f.open(QIODevice::WriteOnly));
  // The marker's contents are overwritten so the next set-up can show whether it recreates the
  // file.
  f.write("changed");
  f.close();
  // The record store is closed before initHive runs again, so the set-up happens as on a fresh
  // start. Because the marker still reads "changed" afterwards, the set-up creates it only when it
  // is missing.
  RecordStore::close();
  initHive();
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), QByteArray("changed"));
  f.close();

  // The file modes are checked only after a save, so that the database file and its write-ahead
  // log beside it both exist. Both must carry the owner-only mode.
  ProductStorageImp store = ProductStorageImp::init();
  QVERIFY(store.saveProductDetails(Json::array({item("A", "a")})));
  QCOMPARE(modeOf(RecordStore::path()), ownerOnlyFile());
  QVERIFY(QFileInfo::exists(RecordStore::path() + "-wal"));
  QCOMPARE(modeOf(RecordStore::path() + "-wal"), ownerOnlyFile());
}

void TestStores::saveProductDetailsMergesById() {
  ProductStorageImp store = ProductStorageImp::init();
  // Saves merge by id. Saving A:a1, B:b1 and then A:a2, C:c1 gives ids A, B, C with names a2, b1,
  // c1. A is replaced in place, B is untouched and C is appended at the end.
  QVERIFY(store.saveProductDetails(Json::array({item("A", "a1"), item("B", "b1")})));
  QVERIFY(store.saveProductDetails(Json::array({item("A", "a2"), item("C", "c1")})));
  Json got = store.getProductDetails();
  QCOMPARE(idsOf(got), QStringList({"A", "B", "C"}));
  QCOMPARE(namesOf(got), QStringList({"a2", "b1", "c1"}));

  // A repeated id within one save: the later record wins and keeps the first position.
  QVERIFY(store.saveProductDetails(Json::array({item("D", "d1"), item("B", "b2"), item("D", "d2")})));
  // Tracing the save of D:d1, B:b2, D:d2: D is new and takes the fourth position, the later D wins
  // with d2, and B is replaced in place with b2.
  got = store.getProductDetails();
  QCOMPARE(idsOf(got), QStringList({"A", "B", "C", "D"}));
  QCOMPARE(namesOf(got), QStringList({"a2", "b2", "c1", "d2"}));
  // The replaced record's index columns follow it.
  QCOMPARE(json::str(*CatalogueStore::findById("B"), "name"), QString("b2"));

  // A list with something that is not an item fails whole and leaves the catalogue as it was.
  QVERIFY(!store.saveProductDetails(Json::array({item("E", "e1"), Json("not an item")})));
  // The refused save added nothing, not even the valid item E that came before the bad entry. The
  // whole list is therefore checked before any row is written.
  QCOMPARE(namesOf(store.getProductDetails()), QStringList({"a2", "b2", "c1", "d2"}));
  // A map instead of a list is refused as well.
  QVERIFY(!store.saveProductDetails(Json::object()));
}

void TestStores::recordsWithoutIdShareOneSlotAndAreNotLoaded() {
  ProductStorageImp store = ProductStorageImp::init();
  // Records whose id is empty get no id of their own. Here two of them surround item A, and only A
  // comes back from the load.
  QVERIFY(store.saveProductDetails(
      Json::array({item("", "first without id"), item("A", "a"), item("", "second without id")})));
  const Json got = store.getProductDetails();
  QCOMPARE(idsOf(got), QStringList({"A"}));
  QCOMPARE(CatalogueStore::count(), 1);
  // One slot is kept for the records without id, holding the last of them.
  sql::Statement st(RecordStore::handle(), "SELECT j.json FROM catalogue_items i JOIN catalogue_json j "
                                           "ON j.generation = i.generation AND j.position = i.position "
                                           "WHERE i.item_id IS NULL");
  // Index rows with a NULL item_id are the id-less slot. The join pairs each index row with its
  // JSON row through generation and position. Exactly one slot must exist, holding the later of
  // the two records, just as a repeated id keeps its later record.
  int slotCount = 0;
  while (st.step()) {
    ++slotCount;
    QCOMPARE(json::str(*json::parse(st.stdText(0)), "name"), QString("second without id"));
  }
  QCOMPARE(slotCount, 1);
  // Queries do not show it either.
  CatalogueQuery q;
  // "without" appears in the hidden slot's name, yet the page total is 0, so queries skip the
  // id-less slot too.
  q.search = "without";
  QCOMPARE(CatalogueStore::page(q).total, 0);
}

void TestStores::absentVersusEmpty() {
  ProductStorageImp store = ProductStorageImp::init();
  // Before any save, the catalogue reads as null (absent) while the list getters read as empty
  // arrays. The invoice configuration is null, and the device and client ids are nullopt.
  QVERIFY(store.getProductDetails().is_null());
  QCOMPARE(store.getTaxDetails(), Json::array());
  QCOMPARE(store.getTaxAssignmentList(), Json::array());
  QCOMPARE(store.getItemGroups(), Json::array());
  QCOMPARE(store.getItemGroupsJson(), Json::array());
  QVERIFY(store.getInvoiceConfiguration().is_null());
  QVERIFY(!store.getDeviceId().has_value());
  QVERIFY(!store.getClientId().has_value());

  // Saving an empty list makes the catalogue present but empty, so it reads as [] rather than
  // null.
  QVERIFY(store.saveProductDetails(Json::array()));
  QCOMPARE(store.getProductDetails(), Json::array());
  // Clearing goes back to absent, not to empty. isPresent confirms that no catalogue remains.
  store.clearProductDetails();
  QVERIFY(store.getProductDetails().is_null());
  QVERIFY(!CatalogueStore::isPresent());
}

void TestStores::clearAllDataScope() {
  ProductStorageImp store = ProductStorageImp::init();
  QVERIFY(store.saveProductDetails(Json::array({item("A", "a")})));
  store.saveTaxDetails(Json::array({Json{{"id", "t1"}, {"value", 5}}}));
  store.saveTaxAssignmentList(Json::array({Json{{"id", "ta1"}}}));
  store.saveItemGroups(Json::array({Json{{"id", "g1"}, {"name", "Flower"}}}));
  const Json config = Json{{"INVOICE_CONFIG_LOGO", "logo.png"}, {"INVOICE_CONFIG_REFUND_POLICY", "30 days"}};
  store.saveInvoiceConfiguration(config);
  const Json rule = Json{{"total_digits", 12}, {"sku_starting", 2}};
  store.saveEmbeddedBarcode(rule);
  store.saveDeviceId("dev-1");
  store.saveClientId("client-1");
  store.saveStoreName("Main Street");

  // clearAllData resets the product, tax, tax-assignment and item-group data to their empty
  // defaults. It keeps the invoice configuration, the embedded barcode rule, the device id, the
  // client id and the store name, as the checks below show.
  store.clearAllData();

  QVERIFY(store.getProductDetails().is_null());
  QCOMPARE(store.getTaxDetails(), Json::array());
  QCOMPARE(store.getTaxAssignmentList(), Json::array());
  QCOMPARE(store.getItemGroups(), Json::array());
  QCOMPARE(store.getInvoiceConfiguration(), config);
  QCOMPARE(store.getEmbeddedBarcode(), rule);
  QCOMPARE(store.getDeviceId().value_or(""), QString("dev-1"));
  QCOMPARE(store.getClientId().value_or(""), QString("client-1"));
  QCOMPARE(store.getStoreName().value_or(""), QString("Main Street"));
}

void TestStores::vendorDetails() {
  ProductStorageImp store = ProductStorageImp::init();
  // Surrounding whitespace and the newline are trimmed on save or read, so "  dev-42 \n" reads
  // back as "dev-42".
  store.saveDeviceId("  dev-42 \n");
  QCOMPARE(store.getDeviceId().value_or(""), QString("dev-42"));
  // Another handle sees the same boxes.
  QCOMPARE(ProductStorageImp::init().getDeviceId().value_or(""), QString("dev-42"));
}

void TestStores::unreadableValueIsLeftInPlace() {
  ProductStorageImp store = ProductStorageImp::init();
  // Truncated JSON is planted in two boxes, each stored under a key equal to its box name.
  setRawBoxValue("taxDetails", "taxDetails", "[{\"id\": broken");
  setRawBoxValue("invoiceConfiguration", "invoiceConfiguration", "{oops");
  // The plain getters fall back to the same results as an absent value: [] for taxes and null for
  // the configuration. Only the read status below can tell the two apart.
  QCOMPARE(store.getTaxDetails(), Json::array());
  QVERIFY(store.getInvoiceConfiguration().is_null());
  // RecordRead carries a status besides the value. Unreadable marks stored text that did not
  // parse, as opposed to a missing key.
  QCOMPARE(RecordStore::box("taxDetails").read("taxDetails").status, RecordRead::Status::Unreadable);

  // A read-modify-write never replaces it with a default.
  bool called = false;
  // update returns false without calling the callback when the current value cannot be parsed, so
  // a callback's default can never overwrite the stored bytes.
  QVERIFY(!RecordStore::box("taxDetails").update("taxDetails", [&](const Json &) -> std::optional<Json> {
    called = true;
    return Json::array();
  }));
  QVERIFY(!called);
  // The raw text is byte-for-byte what was planted, in both boxes.
  QCOMPARE(rawBoxValue("taxDetails", "taxDetails"), QString("[{\"id\": broken"));
  QCOMPARE(rawBoxValue("invoiceConfiguration", "invoiceConfiguration"), QString("{oops"));

  // An unreadable catalogue row: the whole load reports nothing, and the row stays.
  QVERIFY(store.saveProductDetails(Json::array({item("A", "a"), item("B", "b")})));
  // The two subqueries pick the generation and position of B's index row, so the UPDATE corrupts
  // exactly B's JSON row and nothing else.
  const char *rowOfB = "(SELECT generation FROM catalogue_items WHERE item_id = 'B') AND position = "
                       "(SELECT position FROM catalogue_items WHERE item_id = 'B')";
  sql::Statement st(RecordStore::handle(),
                    QByteArray(QByteArray("UPDATE catalogue_json SET json = '{bad' WHERE generation = ") + rowOfB).constData());
  QVERIFY(st.exec());
  // sqlite3_changes confirms that the statement hit exactly one row, so the load failure below
  // comes from B alone.
  QCOMPARE(sqlite3_changes(RecordStore::handle()), 1);
  // One bad row makes the whole catalogue load return null instead of a list with B missing.
  QVERIFY(store.getProductDetails().is_null());
  sql::Statement check(RecordStore::handle(),
                       QByteArray(QByteArray("SELECT json FROM catalogue_json WHERE generation = ") + rowOfB).constData());
  // The failed load leaves the corrupt row in place unchanged.
  QVERIFY(check.step());
  QCOMPARE(check.text(0), QString("{bad"));
  // Lookups of other items still work.
  QVERIFY(CatalogueStore::findById("A").has_value());
}

void TestStores::rowsHaveTheirOwnIds() {
  RecordBox invoices = RecordStore::box("invoiceList");
  // appendRow returns a new row id. The box handle and the static RecordStore call share one id
  // sequence, so b falls between a and c.
  const qint64 a = invoices.appendRow(Json{{"invoice", 1}});
  const qint64 b = RecordStore::appendRow("invoiceList", Json{{"invoice", 2}});
  const qint64 c = invoices.appendRow(Json{{"invoice", 3}});
  QVERIFY(a > 0 && b > a && c > b);
  // A row in another box, used below to show that row ids are scoped to their box.
  RecordStore::appendRow("otherBox", Json{{"x", 1}});

  // Removing succeeds once. A second removal of the same id finds nothing and returns false.
  QVERIFY(RecordStore::removeRow("invoiceList", b));
  QVERIFY(!RecordStore::removeRow("invoiceList", b));
  QVERIFY(!RecordStore::removeRow("otherBox", a)); // an id of another box is not touched
  // rows lists what remains in id order: a, then c, with b gone.
  const auto rows = RecordStore::rows("invoiceList");
  QCOMPARE(rows.size(), 2);
  QCOMPARE(rows[0].id, a);
  QCOMPARE(rows[0].value, (Json{{"invoice", 1}}));
  QCOMPARE(rows[1].id, c);
  // replaceRow keeps the row's id and swaps only its value.
  QVERIFY(invoices.replaceRow(c, Json{{"invoice", 33}}));
  QCOMPARE(invoices.row(c).value_or(Json()), (Json{{"invoice", 33}}));

  // Ids are never reused.
  const qint64 d = invoices.appendRow(Json{{"invoice", 4}});
  // d is larger than c even though b was removed, so ids are not handed out again. The box now
  // holds a, c and d, a count of 3.
  QVERIFY(d > c);
  QCOMPARE(invoices.rowCount(), 3);
  QCOMPARE(RecordStore::box("otherBox").rowCount(), 1);
}

void TestStores::boxUpdateIsOneReadModifyWrite() {
  RecordBox users = RecordStore::box("offlineUsers");
  QVERIFY(users.put("alice", Json{{"hash", "h1"}}));
  // The callback receives the current value, and its result becomes the stored value. Here alice's
  // hash is kept and a role is added.
  QVERIFY(users.update("alice", [](const Json &cur) -> std::optional<Json> {
    Json next = cur;
    next["role"] = "cashier";
    return next;
  }));
  QCOMPARE(users.get("alice"), (Json{{"hash", "h1"}, {"role", "cashier"}}));
  // For a key that is not present, the callback receives null JSON. Here it returns a new map,
  // which is stored under bob.
  QVERIFY(users.update("bob", [](const Json &cur) -> std::optional<Json> {
    return cur.is_null() ? std::optional<Json>(Json{{"new", true}}) : std::nullopt;
  }));
  QCOMPARE(users.get("bob"), (Json{{"new", true}}));
  QCOMPARE(users.keys(), QStringList({"alice", "bob"}));
  // A throwing update leaves the value as it was.
  QVERIFY(!users.update("alice", [](const Json &) -> std::optional<Json> { throw std::runtime_error("no"); }));
  // The exception is caught inside update, which returns false and leaves alice's value exactly as
  // it was.
  QCOMPARE(users.get("alice"), (Json{{"hash", "h1"}, {"role", "cashier"}}));
  // remove returns true for an existing key, after which contains reports the key as gone.
  QVERIFY(users.remove("bob"));
  QVERIFY(!users.contains("bob"));
}

// --- catalogue ------------------------------------------------------------------------------------------

void TestStores::generationSwitch() {
  ProductStorageImp store = ProductStorageImp::init();
  QVERIFY(store.saveProductDetails(Json::array({item("A", "old a"), item("B", "old b")})));

  // A new generation is started while the old one stays committed. Its rows are written beside the
  // committed rows, not over them.
  QVERIFY(store.beginCatalogueGeneration());
  QVERIFY(store.writeCatalogueRows(Json::array({item("X", "new x")})));
  // Readers still see the committed catalogue while the new one is written.
  QCOMPARE(namesOf(store.getProductDetails()), QStringList({"old a", "old b"}));
  QVERIFY(!CatalogueStore::findById("X").has_value());
  // Pages accumulate within one generation. X is written in both pages: the later X wins and keeps
  // its first position, so the committed order is new x2, then new y.
  QVERIFY(store.writeCatalogueRows(Json::array({item("Y", "new y"), item("X", "new x2")})));
  // Readers see the new rows only after the commit switches to the new generation.
  QVERIFY(store.commitCatalogueGeneration());
  QCOMPARE(namesOf(store.getProductDetails()), QStringList({"new x2", "new y"}));

  // An aborted generation leaves the committed one as it is.
  QVERIFY(CatalogueStore::beginGeneration());
  // The free functions and the CatalogueStore and store methods are used interchangeably here.
  // Each acts on the same open generation.
  QVERIFY(writeCatalogueRows(Json::array({item("Z", "never")})));
  abortCatalogueGeneration();
  QCOMPARE(namesOf(store.getProductDetails()), QStringList({"new x2", "new y"}));
  // Once a generation is aborted, no generation is open and writeRows is refused.
  QVERIFY(!CatalogueStore::writeRows(Json::array({item("Z", "no generation")})));

  // A page that is not a list of items is refused; the generation can still be dropped cleanly.
  QVERIFY(beginCatalogueGeneration());
  // A page holding a bare number is refused. The generation stays open only to be aborted.
  QVERIFY(!writeCatalogueRows(Json::array({Json(5)})));
  abortCatalogueGeneration();

  // Old generations leave no rows behind.
  for (const char *count : {"SELECT COUNT(*) FROM catalogue_items", "SELECT COUNT(*) FROM catalogue_json"}) {
    // Both tables hold exactly the two rows of the committed generation (X and Y). Rows of the
    // replaced generation and of both aborted ones are gone.
    sql::Statement st(RecordStore::handle(), count);
    QVERIFY(st.step());
    QCOMPARE(st.int64(0), qint64(2));
  }

  // An empty generation is an empty (present) catalogue.
  QVERIFY(beginCatalogueGeneration());
  // Committing a generation with no rows gives a present, empty catalogue: [] rather than null.
  QVERIFY(commitCatalogueGeneration());
  QCOMPARE(store.getProductDetails(), Json::array());
}

void TestStores::listPageQueries_data() {
  QTest::addColumn<QString>("search");
  QTest::addColumn<int>("fields");
  QTest::addColumn<QString>("group");
  QTest::addColumn<int>("sort");
  QTest::addColumn<bool>("inStock");
  QTest::addColumn<bool>("outOfStock");
  QTest::addColumn<int>("offset");
  QTest::addColumn<int>("limit");
  QTest::addColumn<QStringList>("ids");
  QTest::addColumn<int>("total");

  // The search fields are bit flags combined with |. The sort is carried as an int because the
  // column is declared int, and it is cast back to the enum in the test.
  const int name = CatalogueQuery::SearchName;
  const int stored = int(CatalogueQuery::Sort::Stored);
  const QStringList all{"1", "2", "3", "4", "5", "6"};
  // A limit of 0 returns all six items, with no paging.
  QTest::newRow("everything") << "" << name << "" << stored << false << false << 0 << 0 << all << 6;
  // "%" matches only "50% off Flower", so the character is matched literally and does not act as a
  // LIKE wildcard.
  QTest::newRow("percent is a plain character") << "%" << name << "" << stored << false << false << 0 << 0
                                                 << QStringList{"1"} << 1;
  // "_" matches only "a_b Pre-Roll", so it is not a single-character wildcard either.
  QTest::newRow("underscore is a plain character") << "_" << name << "" << stored << false << false << 0 << 0
                                                   << QStringList{"2"} << 1;
  QTest::newRow("percent then text") << "0% o" << name << "" << stored << false << false << 0 << 0
                                     << QStringList{"1"} << 1;
  // The upper-case search matches both "Gummy Bears" and "gummy rings".
  QTest::newRow("case-insensitive") << "GUMMY" << name << "" << stored << false << false << 0 << 0
                                    << QStringList{"3", "4"} << 2;
  // Case folding also covers non-ASCII letters: "ÉCLAIR" finds "Éclair".
  QTest::newRow("non-ASCII lower case") << "ÉCLAIR" << name << "" << stored << false << false << 0 << 0
                                        << QStringList{"5"} << 1;
  QTest::newRow("no match") << "zzz" << name << "" << stored << false << false << 0 << 0 << QStringList{} << 0;
  // With the item-code field only, the lower-case "sku-00" matches SKU-001 and SKU-002, which are
  // items 1 and 2.
  QTest::newRow("code field") << "sku-00" << int(CatalogueQuery::SearchItemCode) << "" << stored << false << false
                              << 0 << 0 << QStringList{"1", "2"} << 2;
  // Name and UPC together: "777" is not in any name but is contained in item 3's UPC "0777", so
  // UPC search matches substrings.
  QTest::newRow("name or upc") << "777" << (name | CatalogueQuery::SearchUpc) << "" << stored << false << false << 0
                               << 0 << QStringList{"3"} << 1;
  // Group filtering is containment without case: "flower" matches Flower, Pre-Roll Flower and
  // flower, which are items 1, 2 and 6.
  QTest::newRow("group containment") << "" << name << "flower" << stored << false << false << 0 << 0
                                     << QStringList{"1", "2", "6"} << 3;
  // The group "100%" matches only "100% Edibles", so % is literal here too.
  QTest::newRow("group with percent") << "" << name << "100%" << stored << false << false << 0 << 0
                                      << QStringList{"4"} << 1;
  // The ascending order by price_list_rate is 6 (missing, counted as 0), 2 (2), 1 (10.5), 3 (12),
  // 5 (20.25), 4 (99).
  QTest::newRow("price ascending, missing as 0")
      << "" << name << "" << int(CatalogueQuery::Sort::PriceAscending) << false << false << 0 << 0
      << QStringList{"6", "2", "1", "3", "5", "4"} << 6;
  QTest::newRow("price descending") << "" << name << "" << int(CatalogueQuery::Sort::PriceDescending) << false
                                    << false << 0 << 0 << QStringList{"4", "5", "3", "1", "2", "6"} << 6;
  // In stock means an actual_qty above zero: items 1 (3), 3 (1.5) and 5 (7).
  QTest::newRow("in stock") << "" << name << "" << stored << true << false << 0 << 0 << QStringList{"1", "3", "5"}
                            << 3;
  // Out of stock means a quantity of 0 or none at all: items 2 and 6. Item 4, at -1, appears in
  // neither stock filter.
  QTest::newRow("out of stock: zero or missing, not negative")
      << "" << name << "" << stored << false << true << 0 << 0 << QStringList{"2", "6"} << 2;
  // Setting both stock flags applies no stock filter, so even item 4 is listed.
  QTest::newRow("both stock filters") << "" << name << "" << stored << true << true << 0 << 0 << all << 6;
  // An offset of 4 with a limit of 4 leaves items 5 and 6, while total still counts every match
  // (6), not just the page.
  QTest::newRow("page 2 of 4") << "" << name << "" << stored << false << false << 4 << 4 << QStringList{"5", "6"}
                               << 6;
  // An offset past the end gives an empty page, yet the total is still 6.
  QTest::newRow("offset past the end") << "" << name << "" << stored << false << false << 10 << 4 << QStringList{}
                                       << 6;
  // "a" is in the names of items 2, 3, 5 and 6, and the group "flower" keeps 1, 2 and 6. Together
  // that leaves 2 and 6, a total of 2. By descending price that is 2, then 6, and offset 1 with
  // limit 1 leaves item 6.
  QTest::newRow("search, group, sort, page")
      << "a" << name << "flower" << int(CatalogueQuery::Sort::PriceDescending) << false << false << 1 << 1
      << QStringList{"6"} << 2;
}

void TestStores::listPageQueries() {
  QFETCH(QString, search);
  QFETCH(int, fields);
  QFETCH(QString, group);
  QFETCH(int, sort);
  QFETCH(bool, inStock);
  QFETCH(bool, outOfStock);
  QFETCH(int, offset);
  QFETCH(int, limit);
  QFETCH(QStringList, ids);
  QFETCH(int, total);

  // Every data row saves the same six items again, because init and cleanup rebuild the stores
  // around each row.
  ProductStorageImp store = ProductStorageImp::init();
  QVERIFY(store.saveProductDetails(Json::array({
      item("1", "50% off Flower", Json{{"item_code", "SKU-001"}, {"item_group", "Flower"}, {"price_list_rate", 10.5},
                                       {"actual_qty", 3}}),
      item("2", "a_b Pre-Roll", Json{{"item_code", "SKU-002"}, {"item_group", "Pre-Roll Flower"},
                                     {"price_list_rate", 2}, {"actual_qty", 0}}),
      item("3", "Gummy Bears", Json{{"item_code", "EDB-1"}, {"upc", "0777"}, {"item_group", "Edibles"},
                                    {"price_list_rate", 12}, {"actual_qty", 1.5}}),
      item("4", "gummy rings", Json{{"item_code", "EDB-2"}, {"item_group", "100% Edibles"}, {"price_list_rate", 99},
                                    {"actual_qty", -1}}),
      item("5", "Éclair", Json{{"item_code", "PST-1"}, {"item_group", "Pastry"}, {"price_list_rate", 20.25},
                               {"actual_qty", 7}}),
      item("6", "Ash Flower", Json{{"item_group", "flower"}}),
  })));

  CatalogueQuery q;
  q.search = search;
  q.searchFields = fields;
  q.group = group;
  q.sort = CatalogueQuery::Sort(sort);
  q.inStock = inStock;
  q.outOfStock = outOfStock;
  q.offset = offset;
  q.limit = limit;
  // page returns one page of items together with the total number of matches before paging.
  const CataloguePage page = CatalogueStore::page(q);
  QCOMPARE(idsOf(page.items), ids);
  QCOMPARE(page.total, total);
}

void TestStores::lookups() {
  ProductStorageImp store = ProductStorageImp::init();
  QVERIFY(store.saveProductDetails(Json::array({
      item("1", "one", Json{{"item_code", "C1"}, {"upc", "111"}, {"supplier_sku", "12345"}}),
      item("2", "two", Json{{"item_code", "C2"}, {"upc", "222"}, {"additional_upc_list", Json::array({"333", 444})}}),
      item("3", "three", Json{{"item_code", "C3"}, {"upc", "555"}, {"additional_upc_list", "x-999-y"}}),
      item("4", "four", Json{{"item_code", "111"}, {"upc", "666"}}),
      item("", "no id", Json{{"item_code", "C9"}, {"upc", "999999"}}),
  })));
  auto nameOf = [](const std::optional<Json> &j) { return j ? json::str(*j, "name") : QString("<none>"); };
  // Item-code lookup is exact and case-sensitive: "C2" finds item two, "c2" finds nothing.
  QCOMPARE(nameOf(CatalogueStore::findByItemCode("C2")), QString("two"));
  QCOMPARE(nameOf(CatalogueStore::findByItemCode("c2")), QString("<none>"));
  // "111" is item one's UPC and also item four's item code. findByUpc returns item one, so it
  // searches UPC fields only.
  QCOMPARE(nameOf(CatalogueStore::findByUpc("111")), QString("one"));
  // Entries of an additional_upc_list are found whether stored as text ("333") or as a number
  // (444).
  QCOMPARE(nameOf(CatalogueStore::findByUpc("333")), QString("two"));
  QCOMPARE(nameOf(CatalogueStore::findByUpc("444")), QString("two"));
  QCOMPARE(nameOf(CatalogueStore::findByUpc("x-999-y")), QString("three")); // a text list's whole entry
  QCOMPARE(nameOf(CatalogueStore::findByUpc("999")), QString("<none>"));      // never a piece of an entry
  // "%" finds nothing, so the UPC lookup does no pattern matching.
  QCOMPARE(nameOf(CatalogueStore::findByUpc("%")), QString("<none>"));
  // The supplier SKU lookup finds item one by its exact "12345".
  QCOMPARE(nameOf(CatalogueStore::findBySupplierSku("12345")), QString("one"));
  QCOMPARE(nameOf(CatalogueStore::findByItemCode("C9")), QString("<none>")); // items without id are not found
  // The first item in stored order that matches any criterion wins.
  QCOMPARE(nameOf(CatalogueStore::findFirstMatch(QString("111"), QString("111"), std::nullopt)), QString("one"));
  // "333" matches item two's extra UPC and "C3" matches item three's code. Item two comes first in
  // stored order, so it wins over item three.
  QCOMPARE(nameOf(CatalogueStore::findFirstMatch(QString("C3"), QString("333"), std::nullopt)), QString("two"));
  // Empty code and UPC texts match nothing here, so the supplier SKU alone picks item one.
  QCOMPARE(nameOf(CatalogueStore::findFirstMatch(QString(""), QString(""), QString("12345"))), QString("one"));
  // With no criteria at all, nothing is found.
  QCOMPARE(nameOf(CatalogueStore::findFirstMatch(std::nullopt, std::nullopt, std::nullopt)), QString("<none>"));

  // A replaced item's additional UPCs are replaced too.
  QVERIFY(store.saveProductDetails(Json::array({item("2", "two v2", Json{{"additional_upc_list", Json::array({"888"})}})})));
  // After item two is replaced with only "888" as extra UPC, its old "333" no longer finds
  // anything.
  QCOMPARE(nameOf(CatalogueStore::findByUpc("333")), QString("<none>"));
  QCOMPARE(nameOf(CatalogueStore::findByUpc("888")), QString("two v2"));
}

void TestStores::killedWriterLeavesPreviousCatalogueWhole() {
  // Each item carries tag 0. The child rewrites the catalogue, and the tag shows which writer a
  // visible row came from.
  const int items = 1200;
  // A committed catalogue to start from.
  QVERIFY(CatalogueStore::beginGeneration());
  Json rows = Json::array();
  for (int i = 0; i < items; ++i)
    rows.push_back(item("id-" + std::to_string(i), "base item " + std::to_string(i), Json{{"tag", 0}}));
  QVERIFY(CatalogueStore::writeRows(rows));
  QVERIFY(CatalogueStore::commitGeneration());

  for (int round = 0; round < 3; ++round) {
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setProcessEnvironment(QProcessEnvironment::systemEnvironment());
    // The child program runs as a separate process on the same store file, given the store path,
    // the item count and "100" as arguments.
    child.start(QStringLiteral(CATALOGUE_WRITER_CHILD),
                {RecordStore::path(), QString::number(items), QStringLiteral("100")});
    QVERIFY2(child.waitForStarted(10000), qPrintable(child.errorString()));
    // Wait until the child is in the middle of a generation (round 0: the first one; later rounds: after at
    // least one switch, so the catalogue it leaves may be its own).
    QByteArray out;
    // The loop reads output until the marker text for this round appears. A 30-second stall with
    // no new output fails the test.
    const QByteArray wanted = round == 0 ? QByteArray("PAGE 1 3") : QByteArray("PAGE 2 5");
    while (!out.contains(wanted)) {
      QVERIFY2(child.waitForReadyRead(30000), "the writer stopped writing");
      out += child.readAllStandardOutput();
    }
    child.kill(); // SIGKILL
    QVERIFY(child.waitForFinished(10000));
    // CrashExit confirms the child was killed, not that it ended on its own.
    QCOMPARE(child.exitStatus(), QProcess::CrashExit);

    // The database file must pass SQLite's integrity check after the writer died mid-write.
    QCOMPARE(RecordStore::integrityCheck(), QString("ok"));
    // The catalogue readers see is one whole generation.
    const auto all = CatalogueStore::allItems();
    QVERIFY(all.has_value());
    QCOMPARE(int(all->size()), items);
    // Every item must carry the same tag as the first one, so readers see one whole generation and
    // never a mix of two. In round 0 the child has not yet switched, so the tag is the base 0.
    const qint64 tag = json::integer((*all)[0], "tag", -1);
    if (round == 0) QCOMPARE(tag, qint64(0));
    for (int i = 0; i < items; ++i) {
      QCOMPARE(json::str((*all)[i], "id"), QString("id-%1").arg(i));
      QCOMPARE(json::integer((*all)[i], "tag", -1), tag);
    }
  }

  // The next synchronisation in this process removes what the killed writer left behind.
  QVERIFY(CatalogueStore::beginGeneration());
  // A commit in this process must clean up after the killed writer. Afterwards exactly one index
  // row and one JSON row remain, and no UPC rows, since the only item has no UPC.
  QVERIFY(CatalogueStore::writeRows(Json::array({item("only", "only item")})));
  QVERIFY(CatalogueStore::commitGeneration());
  const std::pair<const char *, qint64> counts[] = {{"SELECT COUNT(*) FROM catalogue_items", 1},
                                                    {"SELECT COUNT(*) FROM catalogue_json", 1},
                                                    {"SELECT COUNT(*) FROM catalogue_upcs", 0}};
  for (const auto &[query, expected] : counts) {
    sql::Statement st(RecordStore::handle(), query);
    QVERIFY(st.step());
    QCOMPARE(st.int64(0), expected);
  }
  QCOMPARE(RecordStore::integrityCheck(), QString("ok"));
}

// Two synchronisations overlap (the first was stopped while its worker still held its generation): the first one
// can write, finish or switch nothing any more, and the second one's catalogue is exactly its own.
void TestStores::droppedGenerationNeverWritesIntoANewerOne() {
  QVERIFY(CatalogueStore::beginGeneration());
  QVERIFY(CatalogueStore::writeRows(Json::array({item("A", "committed a")})));
  QVERIFY(CatalogueStore::commitGeneration());

  // A generation object is held through a shared_ptr, so it can outlive the store's own
  // bookkeeping, as when a stopped worker still holds it.
  std::shared_ptr<CatalogueGeneration> stopped = CatalogueGeneration::begin(RecordStore::path());
  QVERIFY(stopped);
  QVERIFY(stopped->writeRows(Json::array({item("S1", "stopped one")})));
  std::shared_ptr<CatalogueGeneration> newer = CatalogueGeneration::begin(RecordStore::path());
  QVERIFY(newer);
  // A generation started later gets a larger number than any earlier one.
  QVERIFY(newer->number() > stopped->number());
  // After abort, the stopped generation refuses to write, finish or commit. Its S1 row never
  // becomes visible, and readers still see "committed a".
  stopped->abort();
  QVERIFY(!stopped->writeRows(Json::array({item("S2", "stopped two")})));
  QVERIFY(!stopped->finish());
  QVERIFY(!stopped->commit());
  QCOMPARE(namesOf(*CatalogueStore::allItems()), QStringList{"committed a"});

  QVERIFY(newer->writeRows(Json::array({item("N", "newer")})));
  // finish comes before commit.
  QVERIFY(newer->finish());
  std::optional<qint64> replaced;
  // commit reports, through the pointer, the number of the generation it replaced, so that
  // generation can be removed next.
  QVERIFY(newer->commit(&replaced));
  QVERIFY(replaced.has_value());
  // Readers are moved onto the committed generation before the replaced one is removed.
  CatalogueStore::useCommitted();
  CatalogueStore::removeGeneration(RecordStore::path(), *replaced);
  // Each generation lives in its own file, derived from the store path and the generation number.
  const QString stoppedFile = CatalogueStore::generationPath(RecordStore::path(), stopped->number());
  QVERIFY(QFileInfo::exists(stoppedFile)); // still held
  // Dropping the last reference to the stopped generation deletes its file, so the file lives as
  // long as the object does.
  stopped.reset();
  QVERIFY(!QFileInfo::exists(stoppedFile));
  QCOMPARE(namesOf(*CatalogueStore::allItems()), QStringList{"newer"});
  QCOMPARE(RecordStore::integrityCheck(), QString("ok"));
}

// A store written by an earlier build kept its catalogue in the main file: opened now, the catalogue is the
// same, lives in a file of its own, the main file gives the space back, and the next synchronisation replaces it.
void TestStores::catalogueOfTheMainFileMovesToItsOwnFile() {
  const int items = 1500;
  Json rows = Json::array();
  // Each of the 1500 items has an item code, a UPC (400000 plus its index, e.g. "400077" for item
  // 77) and one extra UPC, so every index table has rows to move.
  for (int i = 0; i < items; ++i)
    rows.push_back(item("id-" + std::to_string(i), "kept item " + std::to_string(i),
                        Json{{"item_code", "CODE-" + std::to_string(i)}, {"upc", std::to_string(400000 + i)},
                             {"additional_upc_list", Json::array({"EXTRA-" + std::to_string(i)})}}));
  QVERIFY(CatalogueStore::beginGeneration());
  QVERIFY(CatalogueStore::writeRows(rows));
  QVERIFY(CatalogueStore::commitGeneration());
  // A non-catalogue value is saved so the test can check that the move leaves the rest of the main
  // file intact.
  QVERIFY(RecordStore::box(QStringLiteral("vendorDetails")).put(QStringLiteral("storeName"), Json("Main St")));
  const QString path = RecordStore::path();
  QVERIFY(toMainFileLayout());
  // This is the main file's size with the catalogue inside it, compared below once the catalogue
  // has moved out.
  const qint64 mainWithCatalogue = QFileInfo(path).size();

  // Opening the store in this layout moves the catalogue into its own file. Order, lookups and
  // search must all still work afterwards.
  RecordStore::open(path);
  QCOMPARE(CatalogueStore::count(), items);
  const auto all = CatalogueStore::allItems();
  QVERIFY(all.has_value());
  QCOMPARE(namesOf(*all).first(), QStringLiteral("kept item 0"));
  QCOMPARE(namesOf(*all).last(), QStringLiteral("kept item 1499"));
  QCOMPARE(json::str(*CatalogueStore::findByItemCode("CODE-77"), "id"), QStringLiteral("id-77"));
  QCOMPARE(json::str(*CatalogueStore::findByUpc("EXTRA-78"), "id"), QStringLiteral("id-78"));
  // findByCodeForms finds "CODE-79" from "code-79", unlike the case-sensitive findByItemCode.
  QCOMPARE(json::str(*CatalogueStore::findByCodeForms("code-79"), "id"), QStringLiteral("id-79"));
  CatalogueQuery q;
  // "item 1498" matches a single item, because no name ends in a longer number starting with 1498.
  q.search = QStringLiteral("item 1498");
  q.limit = 5;
  QCOMPARE(idsOf(CatalogueStore::page(q).items), QStringList{"id-1498"});
  QCOMPARE(RecordStore::box(QStringLiteral("vendorDetails")).get(QStringLiteral("storeName")), Json("Main St"));
  {
    // No catalogue table other than catalogue_state is left in the main file's schema.
    sql::Statement st(RecordStore::handle(), "SELECT COUNT(*) FROM main.sqlite_master WHERE name LIKE 'catalogue_%' "
                                             "AND name <> 'catalogue_state'");
    QVERIFY(st.step());
    QCOMPARE(st.int64(0), qint64(0));
  }
  // The main file shrinks to under a quarter of its size, so the freed pages were returned to the
  // file system.
  QVERIFY(QFileInfo(path).size() < mainWithCatalogue / 4);
  QCOMPARE(RecordStore::integrityCheck(), QString("ok"));

  // Opened again: nothing to move. The next synchronisation replaces it and deletes its file.
  RecordStore::close();
  // A second open finds nothing to move, and the catalogue still holds all 1500 items.
  RecordStore::open(path);
  QCOMPARE(CatalogueStore::count(), items);
  QVERIFY(CatalogueStore::beginGeneration());
  QVERIFY(CatalogueStore::writeRows(Json::array({item("only", "only item")})));
  QVERIFY(CatalogueStore::commitGeneration());
  QCOMPARE(namesOf(*CatalogueStore::allItems()), QStringList{"only item"});
  const QFileInfo store(path);
  // The glob also matches companion files whose names continue after the pattern. The regular
  // expression keeps only names ending in a digit run, and exactly one such generation file must
  // remain once the moved catalogue has been replaced.
  QCOMPARE(QDir(store.absolutePath())
               .entryList({store.fileName() + ".catalogue-*"}, QDir::Files)
               .filter(QRegularExpression("\\.catalogue-[0-9]+$"))
               .size(),
           1);
}

// --- session store --------------------------------------------------------------------------------------

void TestStores::freshSessionStoreDefaults() {
  // In a fresh session store, the device id reads as the text "null" rather than an empty text.
  // The batch lookup gives "" for any item.
  QCOMPARE(getDeviceId(), QString("null"));
  QCOMPARE(getUsername(), QString(""));
  QVERIFY(!getSavedWareHouse().has_value());
  QVERIFY(getSavedWareHouseJson().is_null());
  QCOMPARE(getLoggedInUsers(), QStringList());
  QCOMPARE(getPrinters(), Json::array());
  QCOMPARE(getPaymentTerminal(), Json::object());
  QCOMPARE(getCartFromMemory(), Json::object());
  QCOMPARE(getAutoPrintOnTender(), Json::object());
  QVERIFY(getConnectedPrinterId().is_null());
  QCOMPARE(getSavedBatchNumber("any"), Json(""));
  QVERIFY(!getSelectedPOSProfileName().has_value());
  QCOMPARE(getSelectedPOSProfileNameData(), Json::object());
  QCOMPARE(getSavedBatchNumberData(), Json::object());
}

void TestStores::wrongShapeGetters_data() {
  QTest::addColumn<QString>("key");
  // Most session values are stored as a JSON string whose text is itself JSON, so one column value
  // is JSON of JSON.
  QTest::addColumn<QString>("stored"); // the stored JSON value, as JSON text
  QTest::addColumn<QString>("getter");
  QTest::addColumn<QString>("expected"); // the getter's result, as JSON text

  // Text that does not parse, or parses to a map, makes the printer getter return [].
  QTest::newRow("printers not JSON") << "printers" << R"("[oops")" << "getPrinters" << "[]";
  QTest::newRow("printers a map") << "printers" << R"("{\"a\":1}")" << "getPrinters" << "[]";
  QTest::newRow("printers a list") << "printers" << R"("[{\"name\":\"P1\"}]")" << "getPrinters"
                                   << R"([{"name":"P1"}])";
  // A list stored already decoded, rather than as text, is accepted as well.
  QTest::newRow("printers stored decoded") << "printers" << R"([1,2])" << "getPrinters" << "[1,2]";
  QTest::newRow("terminal a list") << "payment_terminal" << R"("[1,2]")" << "getPaymentTerminal" << "{}";
  QTest::newRow("terminal a number") << "payment_terminal" << "7" << "getPaymentTerminal" << "{}";
  QTest::newRow("cart a number") << "cart" << R"("5")" << "getCartFromMemory" << "{}";
  QTest::newRow("cart not JSON") << "cart" << R"("{items")" << "getCartFromMemory" << "{}";
  QTest::newRow("warehouse a list") << "warehouse" << R"("[1]")" << "getSavedWareHouseData" << "{}";
  // With nobody signed in, the empty key is the current user's entry. An entry that is text rather
  // than a map reads as no warehouse.
  QTest::newRow("warehouse entry a text") << "warehouse" << R"("{\"\":\"main\"}")" << "getSavedWareHouse"
                                          << "null";
  // A profile stored as the JSON text of a bare string is not a map, so the whole-map getter
  // returns {}.
  QTest::newRow("profile a JSON text") << "pos_profile_name" << R"("\"Drawer 1\"")"
                                       << "getSelectedPOSProfileNameData" << "{}";
  QTest::newRow("profile empty text") << "pos_profile_name" << R"("")" << "getSelectedPOSProfileNameData" << "{}";
  QTest::newRow("profile a list") << "pos_profile_name" << R"("[1]")" << "getSelectedPOSProfileNameData" << "{}";
  QTest::newRow("profile entry a number") << "pos_profile_name" << R"("{\"\":5}")" << "getSelectedPOSProfileName"
                                          << "null";
  QTest::newRow("users a map") << "logged_in_users" << R"("{\"a\":1}")" << "getLoggedInUsers" << "[]";
  QTest::newRow("users with a number") << "logged_in_users" << R"("[\"ann\",5,\"bo\"]")" << "getLoggedInUsers"
                                       << R"(["ann","bo"])";
  // A numeric username reads as its digits, while a list reads as an empty text.
  QTest::newRow("username a number") << "username" << "42" << "getUsername" << R"("42")";
  QTest::newRow("username a list") << "username" << R"(["x"])" << "getUsername" << R"("")";
  // Stored device ids are trimmed. An empty text stays empty, unlike an absent id, which reads as
  // "null".
  QTest::newRow("device id padded") << "device_id" << R"("  dev-9 ")" << "getDeviceId" << R"("dev-9")";
  QTest::newRow("device id empty") << "device_id" << R"("")" << "getDeviceId" << R"("")";
  QTest::newRow("device id a number") << "device_id" << "77" << "getDeviceId" << R"("77")";
  QTest::newRow("printer id a list") << "connected_printer_id" << R"("[1]")" << "getConnectedPrinterId" << "null";
  // Text that decodes to a string gives that string. The plain text "P-7" does not parse as JSON,
  // so it gives null.
  QTest::newRow("printer id a text") << "connected_printer_id" << R"("\"P-7\"")" << "getConnectedPrinterId"
                                     << R"("P-7")";
  QTest::newRow("printer id not JSON") << "connected_printer_id" << R"("P-7")" << "getConnectedPrinterId"
                                       << "null";
  QTest::newRow("batches not JSON") << "batch_numbers" << R"("oops")" << "getSavedBatchNumberData" << "{}";
  QTest::newRow("batches entry a list") << "batch_numbers" << R"("{\"\":[1]}")" << "getSavedBatchNumber" << "null";
  // The text "true" decodes to a flag, and the flag is returned as it is even though the fresh
  // default is {}.
  QTest::newRow("auto print a flag") << "auto_print_on_tender" << R"("true")" << "getAutoPrintOnTender" << "true";
  QTest::newRow("auto print not JSON") << "auto_print_on_tender" << R"("yes")" << "getAutoPrintOnTender" << "{}";
}

void TestStores::wrongShapeGetters() {
  QFETCH(QString, key);
  QFETCH(QString, stored);
  QFETCH(QString, getter);
  QFETCH(QString, expected);
  // The raw value is written with write, skipping every save helper, so the getter must cope with
  // whatever shape is stored.
  dataStorages().write(key, *json::parse(stored.toStdString()));

  Json got;
  // Each getter's result is converted to JSON so that one comparison covers them all. An empty
  // optional becomes null.
  if (getter == "getPrinters") got = getPrinters();
  else if (getter == "getPaymentTerminal") got = getPaymentTerminal();
  else if (getter == "getCartFromMemory") got = getCartFromMemory();
  else if (getter == "getSavedWareHouseData") got = getSavedWareHouseData();
  else if (getter == "getSavedWareHouse") got = getSavedWareHouse() ? getSavedWareHouse()->toJson() : Json();
  else if (getter == "getSelectedPOSProfileNameData") got = getSelectedPOSProfileNameData();
  else if (getter == "getSelectedPOSProfileName")
    got = getSelectedPOSProfileName() ? Json(getSelectedPOSProfileName()->toStdString()) : Json();
  else if (getter == "getLoggedInUsers") {
    got = Json::array();
    for (const QString &u : getLoggedInUsers()) got.push_back(u.toStdString());
  } else if (getter == "getUsername") got = getUsername().toStdString();
  else if (getter == "getDeviceId") got = getDeviceId().toStdString();
  else if (getter == "getConnectedPrinterId") got = getConnectedPrinterId();
  else if (getter == "getSavedBatchNumberData") got = getSavedBatchNumberData();
  else if (getter == "getSavedBatchNumber") got = getSavedBatchNumber("item-1");
  else if (getter == "getAutoPrintOnTender") got = getAutoPrintOnTender();
  else QFAIL("unknown getter");
  // The result is compared as compact JSON text, the same form as the expected column.
  QCOMPARE(QString::fromUtf8(json::dump(got)), expected);
}

void TestStores::perUserMaps() {
  // Saved while nobody is signed in: under the empty key.
  saveSelectedWareHouse(GetStoreData{QString("w0"), QString("Device store")});
  // With no username set, the warehouse is saved under the empty key of the per-user map.
  QCOMPARE(getSavedWareHouseData(), (Json{{"", {{"id", "w0"}, {"name", "Device store"}}}}));
  QCOMPARE(getSavedWareHouse()->name.value_or(""), QString("Device store"));

  // Writing the username switches which entry of each per-user map the getters use. alice has no
  // warehouse yet.
  dataStorages().write("username", "alice");
  QVERIFY(!getSavedWareHouse().has_value());
  saveSelectedWareHouse(GetStoreData{QString("w1"), QString("North")});
  saveSelectedPOSProfileName("Drawer A");
  // The batch numbers are planted as the JSON text of a map from user to a map from item to batch.
  dataStorages().write("batch_numbers",
                       json::dump(Json{{"alice", {{"item-1", "B-7"}}}, {"bob", {{"item-1", "B-9"}}}}).toStdString());

  dataStorages().write("username", "bob");
  QVERIFY(!getSavedWareHouse().has_value());
  QVERIFY(!getSelectedPOSProfileName().has_value());
  QCOMPARE(getSavedBatchNumber("item-1"), Json("B-9"));
  // bob has a batch map, but item-2 is not in it, so the result is null. Compare carol below, who
  // has no map at all and gets "".
  QCOMPARE(getSavedBatchNumber("item-2"), Json());
  // A warehouse without a name is stored with a null name, as the full dump below shows.
  saveSelectedWareHouse(GetStoreData{QString("w2"), std::nullopt});

  dataStorages().write("username", "alice");
  QCOMPARE(getSavedWareHouse()->id.value_or(""), QString("w1"));
  QCOMPARE(getSelectedPOSProfileName().value_or(""), QString("Drawer A"));
  QCOMPARE(getSavedBatchNumber("item-1"), Json("B-7"));
  // An empty profile name is stored and read back as "", not as absent, which is why value_or("x")
  // returns the empty text.
  saveSelectedPOSProfileName("");
  QCOMPARE(getSelectedPOSProfileName().value_or("x"), QString(""));

  dataStorages().write("username", "carol");
  QCOMPARE(getSavedBatchNumber("item-1"), Json(""));

  const Json all = getSavedWareHouseData();
  // Each user's warehouse is kept in one map, including the entry saved before anyone signed in.
  QCOMPARE(QString::fromUtf8(json::dump(all)),
           QString(R"({"":{"id":"w0","name":"Device store"},"alice":{"id":"w1","name":"North"},)"
                   R"("bob":{"id":"w2","name":null}})"));
  // Stored as the JSON text of the map.
  QVERIFY(dataStorages().read("warehouse").is_string());
}

void TestStores::addLoggedInUserKeepsOneOfEach() {
  // A name already in the list is not added twice. "Ann" differs from "ann" only in case and is
  // added, so the comparison is case-sensitive. First-seen order is kept.
  addLoggedInUser("ann");
  addLoggedInUser("bo");
  addLoggedInUser("ann");
  addLoggedInUser("Ann");
  QCOMPARE(getLoggedInUsers(), QStringList({"ann", "bo", "Ann"}));
  // The list is stored as the JSON text of an array.
  QCOMPARE(dataStorages().read("logged_in_users"), Json(R"(["ann","bo","Ann"])"));
}

void TestStores::signOutKeepsExactlyTheTenKeys() {
  KeyValueStore &s = dataStorages();
  s.setFlushDelay(60000); // only an explicit flush writes
  // The device id is saved with spaces and must read back trimmed after the sign-out.
  saveDeviceId(" dev-1 ");
  saveConnectedPrinterId(Json("printer-9"));
  savePrinters(Json::array({Json{{"name", "P1"}}}));
  saveAutoPrintOnTender(Json(true));
  savePaymentTerminal(Json{{"ip", "10.0.0.5"}});
  s.write("username", "alice");
  saveSelectedWareHouse(GetStoreData{QString("w1"), QString("North")});
  saveSelectedPOSProfileName("Drawer A");
  saveLoggedInUsers({"alice", "bob"});
  saveCartToMemory(Json{{"items", Json::array()}});
  for (const char *k : {"token", "sid", "uid", "fname", "language", "app_closing_time", "customer", "qID", "qId",
                        "cartId", "salesOrderId", "batch_numbers"})
    s.write(k, "value");
  // The sync bookkeeping values are written as a flag, a text and a number, and are expected to
  // survive the sign-out with those values.
  s.write("syncCompleted", true);
  s.write("lastSyncTime", "2026-12-14 10:00:00");
  s.write("lastFetchedCount", 1234);

  keepOnlySignOutKeys();

  // Both lists are sorted, so the comparison does not depend on the order keys() returns.
  QStringList keys = s.keys();
  keys.sort();
  QStringList expected = signOutKeptKeys();
  expected.sort();
  QCOMPARE(keys, expected);
  QCOMPARE(signOutKeptKeys().size(), 10);
  QCOMPARE(getDeviceId(), QString("dev-1"));
  QCOMPARE(getConnectedPrinterId(), Json("printer-9"));
  QCOMPARE(getPrinters(), Json::array({Json{{"name", "P1"}}}));
  QCOMPARE(getPaymentTerminal(), (Json{{"ip", "10.0.0.5"}}));
  QCOMPARE(getLoggedInUsers(), QStringList({"alice", "bob"}));
  QCOMPARE(getSavedWareHouseData(), (Json{{"alice", {{"id", "w1"}, {"name", "North"}}}}));
  QCOMPARE(getSelectedPOSProfileNameData(), (Json{{"alice", "Drawer A"}}));
  QCOMPARE(s.read("syncCompleted"), Json(true));
  QCOMPARE(s.read("lastSyncTime"), Json("2026-12-14 10:00:00"));
  QCOMPARE(s.read("lastFetchedCount"), Json(1234));
  // The username and cart are not among the kept keys. They read back as their defaults, "" and
  // {}.
  QCOMPARE(getUsername(), QString(""));
  QCOMPARE(getCartFromMemory(), Json::object());

  // Written to disk before the sign-out returned.
  QFile f(s.filePath());
  // With a 60-second flush delay, no timer has fired. The file already holds exactly the kept
  // keys, so keepOnlySignOutKeys writes to disk before it returns.
  QVERIFY(f.open(QIODevice::ReadOnly));
  const auto onDisk = json::parse(f.readAll());
  QVERIFY(onDisk.has_value());
  QStringList diskKeys;
  for (auto it = onDisk->begin(); it != onDisk->end(); ++it) diskKeys << QString::fromStdString(it.key());
  diskKeys.sort();
  QCOMPARE(diskKeys, expected);
}

void TestStores::signOutOnFreshStoreWritesDefaults() {
  // On an empty store, the sign-out clear writes defaults for nine keys. syncCompleted gets none,
  // so it stays absent.
  clearDataStorageKeysExceptEssential();
  KeyValueStore &s = dataStorages();
  QVERIFY(!s.contains("syncCompleted"));
  QCOMPARE(s.keys().size(), 9);
  // The defaults are mostly texts ("null", "[]", "{}"), while lastFetchedCount gets the number 0.
  QCOMPARE(s.read("device_id"), Json("null"));
  QCOMPARE(s.read("printers"), Json("[]"));
  QCOMPARE(s.read("payment_terminal"), Json("{}"));
  QCOMPARE(s.read("connected_printer_id"), Json("null"));
  QCOMPARE(s.read("lastFetchedCount"), Json(0));
  QCOMPARE(s.read("lastSyncTime"), Json(""));
  QCOMPARE(getDeviceId(), QString("null"));
}

// A snapshot written on a worker never lands over a newer one: whichever finishes last, the document holds the
// newest values; the store's own flush() writes the newest itself.
void TestStores::backgroundWritesKeepTheNewest() {
  // A store of its own on a separate file, so the session store's file is not involved.
  const QString path = QDir(appDataDir()).filePath("kv_background.json");
  // A file that is missing or unparseable reads as null, so an early check fails cleanly instead
  // of throwing.
  auto onDisk = [&] {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) return Json();
    return json::parse(f.readAll()).value_or(Json());
  };
  KeyValueStore s(path);
  s.setFlushDelay(60000);
  // In each round, a background flush snapshots the even value, the odd value is written and
  // flushed synchronously, and only then is the background task awaited. In round 0, for example,
  // the snapshot holds a=0 and the synchronous flush holds a=1, and the file must still hold a=1
  // at the end.
  for (int round = 0; round < 20; ++round) {
    s.write("a", round * 2);
    QCoro::Task<bool> older = s.flushInBackground();
    s.write("a", round * 2 + 1);
    QVERIFY(s.flush());
    QVERIFY(QCoro::waitFor(std::move(older)));
    QCOMPARE(onDisk(), (Json{{"a", round * 2 + 1}}));
  }
  s.write("b", true);
  QVERIFY(QCoro::waitFor(s.flushInBackground()));
  // After the last round, a is 39 (2 × 19 + 1). A background flush alone then adds b.
  QCOMPARE(onDisk(), (Json{{"a", 39}, {"b", true}}));
  QCOMPARE(modeOf(path), ownerOnlyFile());
}

void TestStores::keyValueStorePersistsAtomically() {
  const QString path = QDir(appDataDir()).filePath("kv_test.json");
  {
    KeyValueStore s(path);
    s.setFlushDelay(60000);
    // 20.0 is stored as a real number, and the dump below shows it keeps that kind through a save
    // and a reload.
    s.write("a", Json{{"x", 20.0}});
    s.write("b", "text");
    // Removing b before any flush means the file never contains b.
    s.remove("b");
    QVERIFY(!QFileInfo::exists(path)); // coalesced: not written yet
  } // written when the store goes away
  // Destroying the store wrote the pending changes.
  QVERIFY(QFileInfo::exists(path));
  QCOMPARE(modeOf(path), ownerOnlyFile());
  {
    KeyValueStore s(path);
    QCOMPARE(s.keys(), QStringList({"a"}));
    QCOMPARE(json::dump(s.read("a")), QByteArray(R"({"x":20.0})"));
    // With no delay, the write is flushed soon after. QTRY_VERIFY keeps polling, with the event
    // loop running, until the file parses and holds "c".
    s.setFlushDelay(0);
    s.write("c", 1);
    QTRY_VERIFY(QFile(path).open(QIODevice::ReadOnly) && QFile(path).size() > 0 &&
                json::parse([&] {
                  QFile f(path);
                  f.open(QIODevice::ReadOnly);
                  return f.readAll();
                }())->contains("c"));
    // erase drops every key, so the flush writes an empty object.
    s.erase();
    QVERIFY(s.flush());
  }
  QFile f(path);
  QVERIFY(f.open(QIODevice::ReadOnly));
  QCOMPARE(f.readAll(), QByteArray("{}"));
  // No temporary files are left beside it.
  QCOMPARE(QDir(appDataDir()).entryList({"kv_test*"}, QDir::Files), QStringList({"kv_test.json"}));
}

void TestStores::typedValuesReadOnlyTheirKind_data() {
  QTest::addColumn<QByteArray>("stored"); // the value as the document on disk holds it
  QTest::addColumn<QVariant>("text");
  QTest::addColumn<QVariant>("flag");
  QTest::addColumn<QVariant>("integer");
  QTest::addColumn<bool>("holds");
  const QVariant none;
  // Each row stores one JSON value under "k" and lists what each typed reader should return. An
  // invalid QVariant means that reader gives nothing.
  QTest::newRow("text") << QByteArray(R"("Bearer abc")") << QVariant("Bearer abc") << none << none << true;
  QTest::newRow("empty text") << QByteArray(R"("")") << QVariant("") << none << none << true;
  QTest::newRow("true") << QByteArray("true") << none << QVariant(true) << none << true;
  QTest::newRow("false") << QByteArray("false") << none << QVariant(false) << none << true;
  QTest::newRow("integer") << QByteArray("250") << none << none << QVariant(qint64(250)) << true;
  // A real number is not read as an integer, even by truncation.
  QTest::newRow("real is no integer") << QByteArray("2.5") << none << none << none << true;
  // Text holding digits or "true" is read only as text, never converted to a number or a flag.
  QTest::newRow("number text is no integer") << QByteArray(R"("250")") << QVariant("250") << none << none << true;
  QTest::newRow("flag text is no flag") << QByteArray(R"("true")") << QVariant("true") << none << none << true;
  QTest::newRow("map") << QByteArray(R"({"a":1})") << none << none << none << true;
  // A stored null is not counted as holding a value, the same as an absent key.
  QTest::newRow("null") << QByteArray("null") << none << none << none << false;
}

void TestStores::typedValuesReadOnlyTheirKind() {
  QFETCH(QByteArray, stored);
  QFETCH(QVariant, text);
  QFETCH(QVariant, flag);
  QFETCH(QVariant, integer);
  QFETCH(bool, holds);
  const QString path = QDir(appDataDir()).filePath("kv_typed.json");
  {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The document is written by hand, so the store reads exactly the stored kind of value.
    f.write("{\"k\": " + stored + "}");
  }
  KeyValueStore s(path);
  const std::optional<QString> t = s.readText("k");
  QCOMPARE(t ? QVariant(*t) : QVariant(), text);
  const std::optional<bool> b = s.readFlag("k");
  QCOMPARE(b ? QVariant(*b) : QVariant(), flag);
  const std::optional<qint64> i = s.readInteger("k");
  QCOMPARE(i ? QVariant(*i) : QVariant(), integer);
  QCOMPARE(s.holdsValue("k"), holds);
  // An absent key reads as nothing of any kind.
  QVERIFY(!s.readText("absent") && !s.readFlag("absent") && !s.readInteger("absent") && !s.holdsValue("absent"));
}

void TestStores::typedWritesKeepTheirKindOnDisk() {
  const QString path = QDir(appDataDir()).filePath("kv_typed_writes.json");
  // Any file left by an earlier run is removed, so the store starts empty.
  QFile::remove(path);
  {
    KeyValueStore s(path);
    s.writeText("t", QStringLiteral("12:05 PM"));
    s.writeFlag("f", false);
    // The store is destroyed at the end of the block, which writes these three values to disk.
    s.writeInteger("i", 100000);
  }
  QFile f(path);
  QVERIFY(f.open(QIODevice::ReadOnly));
  // Parsing and dumping again removes differences in spacing. The text stays text, the flag stays
  // false, and the integer is written without a decimal part.
  QCOMPARE(json::dump(*json::parse(f.readAll())), QByteArray(R"({"t":"12:05 PM","f":false,"i":100000})"));
  KeyValueStore again(path);
  QCOMPARE(again.readText("t"), std::optional<QString>(QStringLiteral("12:05 PM")));
  QCOMPARE(again.readFlag("f"), std::optional<bool>(false));
  QCOMPARE(again.readInteger("i"), std::optional<qint64>(100000));
}

void TestStores::corruptDocumentIsKeptAside() {
  // The global session store is shut down first, so the garbage written next is what init finds
  // when it opens the file.
  KeyValueStore::shutdown();
  const QString path = QDir(appDataDir()).filePath("session_store.json");
  const QByteArray garbage("{\"token\": \"Bearer abc\", \"cart\": tru");
  {
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    f.write(garbage);
  }
  // An unparseable document is moved aside. The store still counts as persistent and starts empty.
  KeyValueStore::init(appDataDir());
  KeyValueStore &s = dataStorages();
  QVERIFY(s.isPersistent());
  QVERIFY(!s.setAsidePath().isEmpty());
  QCOMPARE(s.keys(), QStringList());
  saveDeviceId("dev-2");
  // The new document is written beside the set-aside file, which keeps the old bytes unchanged.
  QVERIFY(s.flush());
  // The unreadable document is kept, byte for byte.
  QFile aside(s.setAsidePath());
  QVERIFY(aside.open(QIODevice::ReadOnly));
  QCOMPARE(aside.readAll(), garbage);
  QVERIFY(QFileInfo(s.setAsidePath()).fileName().startsWith("session_store.json.corrupt-"));
  // The new document holds only what was written since.
  KeyValueStore again(path);
  // A second store on the same path sees only what was written after the reopen.
  QCOMPARE(again.keys(), QStringList({"device_id"}));
}

void TestStores::unopenableDocumentIsNeverWritten() {
  // A path that cannot be opened as a file (here: a folder) is never written over.
  const QString path = QDir(appDataDir()).filePath("blocked.json");
  // A directory with something inside sits where the document should be, so the path cannot be
  // opened as a file.
  QVERIFY(QDir().mkpath(path + "/inside"));
  KeyValueStore s(path);
  // The store reports that it cannot persist, but reads and writes still work in memory.
  QVERIFY(!s.isPersistent());
  s.write("k", 1);
  QCOMPARE(s.read("k"), Json(1)); // still usable in memory
  // flush returns false, and afterwards the directory and its content are still in place.
  QVERIFY(!s.flush());
  QVERIFY(QFileInfo(path).isDir());
  QVERIFY(QFileInfo::exists(path + "/inside"));
}

// --- preferences ----------------------------------------------------------------------------------------

void TestStores::preferences() {
  // There are three printer detail slots, and all of them start empty.
  QCOMPARE(Preferences::getPrinterDetails().size(), 3);
  for (const auto &v : Preferences::getPrinterDetails()) QVERIFY(!v.has_value());
  QVERIFY(!Preferences::isPrinterDetailAvailable());
  QVERIFY(!Preferences::getTenant().has_value());

  Preferences::setTenant("tenant-a");
  Preferences::setStagings("prod");
  Preferences::setTerminalHost("192.168.1.50");
  Preferences::setPortNo("9100");
  Preferences::setDeviceId("dev-pre");
  // An empty second detail still counts as set, so a printer is reported as available and the slot
  // reads back as "".
  Preferences::savePrinterDetails("Receipt", "");
  QVERIFY(Preferences::isPrinterDetailAvailable());
  QCOMPARE(Preferences::getPrinterDetails()[1].value_or("x"), QString(""));

  Preferences::saveStore(GetStoreData{QString("w1"), QString("North")});
  // The store is saved as the JSON text of its id and name.
  QCOMPARE(Preferences::read("storeData"), Json(R"({"id":"w1","name":"North"})"));
  // setDeviceId stores its value under deviceIdPre.
  QCOMPARE(Preferences::read("deviceIdPre"), Json("dev-pre"));

  // Every change is on disk at once, and survives a reopen.
  Preferences::shutdown();
  // Reinitialising reads the file back. The values written before the shutdown are all there, and
  // the file has the owner-only mode.
  Preferences::init(appDataDir());
  QCOMPARE(Preferences::getTenant().value_or(""), QString("tenant-a"));
  QCOMPARE(Preferences::getPrinterDetails()[0].value_or(""), QString("Receipt"));
  QCOMPARE(modeOf(QDir(appDataDir()).filePath("preferences.json")), ownerOnlyFile());

  // Clearing the printer address empties all three printer slots but leaves the tenant, staging,
  // terminal host and port alone.
  Preferences::clearPrinterAddress();
  for (const auto &v : Preferences::getPrinterDetails()) QVERIFY(!v.has_value());
  QVERIFY(!Preferences::isPrinterDetailAvailable());
  QCOMPARE(Preferences::getTenant().value_or(""), QString("tenant-a"));
  QCOMPARE(Preferences::getStagings().value_or(""), QString("prod"));
  QCOMPARE(Preferences::getTerminalHost().value_or(""), QString("192.168.1.50"));
  QCOMPARE(Preferences::getPortNo().value_or(""), QString("9100"));

  // Only the tenant is removed. The check after the sign-out clear shows that the staging value
  // outlives it too.
  Preferences::removeTenant();
  QVERIFY(!Preferences::getTenant().has_value());
  // The session store's sign-out does not touch preferences.
  clearDataStorageKeysExceptEssential();
  QCOMPARE(Preferences::getStagings().value_or(""), QString("prod"));
}

// --- connectivity and offline mode ------------------------------------------------------------------------

void TestStores::connectivityTable_data() {
  QTest::addColumn<QList<ConnectionKind>>("kinds");
  QTest::addColumn<bool>("online");
  QTest::addColumn<bool>("checked");

  QTest::newRow("none") << QList<ConnectionKind>{ConnectionKind::None} << false << false;
  QTest::newRow("empty list") << QList<ConnectionKind>{} << false << false;
  // Other alone counts as online but fails check, which accepts only the kinds listed below: wifi,
  // ethernet, mobile, VPN and Bluetooth.
  QTest::newRow("other alone") << QList<ConnectionKind>{ConnectionKind::Other} << true << false;
  // Any kind other than None makes the machine online, even next to None.
  QTest::newRow("none and other") << QList<ConnectionKind>{ConnectionKind::None, ConnectionKind::Other} << true
                                  << false;
  QTest::newRow("wifi") << QList<ConnectionKind>{ConnectionKind::Wifi} << true << true;
  QTest::newRow("ethernet") << QList<ConnectionKind>{ConnectionKind::Ethernet} << true << true;
  // One real kind in the list is enough for check, whatever else the list holds.
  QTest::newRow("none and wifi") << QList<ConnectionKind>{ConnectionKind::None, ConnectionKind::Wifi} << true << true;
  QTest::newRow("other and mobile") << QList<ConnectionKind>{ConnectionKind::Other, ConnectionKind::Mobile} << true
                                    << true;
  QTest::newRow("vpn") << QList<ConnectionKind>{ConnectionKind::Vpn} << true << true;
  QTest::newRow("bluetooth") << QList<ConnectionKind>{ConnectionKind::Bluetooth} << true << true;
}

void TestStores::connectivityTable() {
  QFETCH(QList<ConnectionKind>, kinds);
  QFETCH(bool, online);
  QFETCH(bool, checked);
  // The fake lives on this stack frame, and cleanup clears it as the source after the test.
  FakeConnectivity fake(kinds);
  NetworkConnectivity::setSource(&fake);
  // waitFor runs an event loop until the coroutine finishes, so the asynchronous checks can be
  // compared directly.
  QCOMPARE(QCoro::waitFor(isOnline()), online);
  QCOMPARE(QCoro::waitFor(isOffline()), !online);
  QCOMPARE(QCoro::waitFor(NetworkConnectivity::check()), checked);
}

void TestStores::connectivityChangesDeliveredOnlyOnChange() {
  FakeConnectivity fake({ConnectionKind::None});
  NetworkConnectivity::setSource(&fake);
  QSignalSpy spy(&NetworkConnectivity::instance(), &NetworkConnectivity::connectivityChanged);
  // A repeated announcement of the same kinds emits nothing. Of five announcements only Wifi, None
  // and Other are delivered, three signals in all.
  fake.announce({ConnectionKind::Wifi});
  fake.announce({ConnectionKind::Wifi});
  fake.announce({ConnectionKind::None});
  fake.announce({ConnectionKind::None});
  fake.announce({ConnectionKind::Other});
  QCOMPARE(spy.count(), 3);
  QCOMPARE(spy.at(0).at(0).value<QList<ConnectionKind>>(), QList<ConnectionKind>{ConnectionKind::Wifi});
  QCOMPARE(spy.at(2).at(0).value<QList<ConnectionKind>>(), QList<ConnectionKind>{ConnectionKind::Other});
  // Applying check's rule to each event: wifi counts, other does not.
  QVERIFY(NetworkConnectivity::anyRealConnection(spy.at(0).at(0).value<QList<ConnectionKind>>()));
  QVERIFY(!NetworkConnectivity::anyRealConnection(spy.at(2).at(0).value<QList<ConnectionKind>>()));

  // A source that goes away falls back to the machine's interfaces, without crashing.
  {
    FakeConnectivity shortLived({ConnectionKind::None});
    NetworkConnectivity::setSource(&shortLived);
  }
  // The check must still complete after the source it was given has been destroyed.
  QCoro::waitFor(NetworkConnectivity::check());
}

void TestStores::toggleOfflineDrawerTwice() {
  OfflineController controller;
  // A new controller starts neither in offline mode nor with the drawer open.
  QVERIFY(!controller.isOfflineMode.value());
  QVERIFY(!controller.offlineDrawerStatus.value());
  QSignalSpy spy(&controller.offlineDrawerStatus, &ObservableBase::changed);
  // Each toggle returns the drawer's new state, true and then false, and each one emits a changed
  // signal.
  QCOMPARE(controller.toggleOfflineDrawerStatus(), true);
  QCOMPARE(controller.toggleOfflineDrawerStatus(), false);
  QCOMPARE(spy.count(), 2);
  // Toggling the drawer leaves offline mode unchanged.
  QVERIFY(!controller.isOfflineMode.value());
}

// This runs the tests with a QCoreApplication and no GUI. The .moc include is needed because the
// Q_OBJECT class is declared in this source file.
QTEST_GUILESS_MAIN(TestStores)
#include "test_stores.moc"
