// The catalogue's list-page search through its per-generation full-text table: the same results as reading
// the rows, the generation switch keeping the table in step, replaced items, pages without a count.
#include "utils/app_paths.h"
#include "core/json.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/record_store.h"
#include "utils/local_storage/sql_statement.h"
#include "store_rows.h"
#include "support/temp_stores.h"

#include <QRegularExpression>
#include <QtTest>

namespace {

qint64 scalar(const char *text) {
  sql::Statement st(RecordStore::handle(), text);
  return st.step() ? st.int64(0) : -1;
}

// Generation files beside the store: each holds one generation and its full-text table.
qint64 generationFiles() {
  const QFileInfo store(RecordStore::path());
  return QDir(store.absolutePath()).entryList({store.fileName() + ".catalogue-*"}, QDir::Files)
      .filter(QRegularExpression("\\.catalogue-[0-9]+$")).size();
}

// Full-text tables of the committed generation (their shadow tables not counted).
qint64 searchTables() {
  if (!CatalogueStore::isPresent()) return 0;
  CatalogueStore::hasItems(); // attaches the committed generation
  return scalar("SELECT COUNT(*) FROM catalogue.sqlite_master WHERE type = 'table' AND name GLOB 'catalogue_search_*' "
                "AND sql LIKE 'CREATE VIRTUAL TABLE%'");
}

bool writeGeneration(const Json &items) {
  return CatalogueStore::beginGeneration() && CatalogueStore::writeRows(items) && CatalogueStore::commitGeneration();
}

// Removes the committed generation's search table, as in a store written before such tables existed.
void dropSearchTable() {
  const qint64 committed = scalar("SELECT value FROM catalogue_state WHERE key = 'committed'");
  QVERIFY(committed >= 0);
  QVERIFY(sql::exec(RecordStore::handle(),
                    QByteArray("DROP TABLE catalogue_search_" + QByteArray::number(committed)).constData()));
}

CataloguePage search(const QString &text, int fields = CatalogueQuery::SearchName, int limit = 0, int offset = 0) {
  CatalogueQuery q;
  q.search = text;
  q.searchFields = fields;
  q.limit = limit;
  q.offset = offset;
  return CatalogueStore::page(q);
}

// Names with the characters a cashier may type and the search language would otherwise read as syntax.
Json specialCatalogue() {
  return Json::array({
      item("1", "50% Off Flower", Json{{"item_code", "SKU-001"}, {"upc", "0777123"}, {"item_group", "Flower"},
                                       {"price_list_rate", 10.5}, {"actual_qty", 3}}),
      item("2", "a_b_c Pre-Roll one", Json{{"item_code", "SKU-002"}, {"item_group", "Pre-Roll Flower"},
                                       {"price_list_rate", 2}, {"actual_qty", 0}}),
      item("3", "12\" Glass Pipe", Json{{"item_code", "ACC-3"}, {"item_group", "Accessories"},
                                        {"price_list_rate", 45}, {"actual_qty", 1}}),
      item("4", "Blue OR Green*", Json{{"item_code", "ACC-4"}, {"item_group", "Accessories"},
                                       {"price_list_rate", 12}, {"actual_qty", 2}}),
      item("5", "Éclair Crème", Json{{"item_name", "pastry ÉCLAIR"}, {"item_code", "PST-5"}, {"item_group", "Pastry"},
                                     {"price_list_rate", 20.25}, {"actual_qty", 7}}),
      item("6", "NOT (this) one", Json{{"item_code", "MISC-6"}, {"item_group", "flower"}, {"price_list_rate", 2}}),
      item("7", "Gummy Bears", Json{{"item_code", "EDB-7"}, {"upc", "0777555"}, {"item_group", "Edibles"},
                                    {"price_list_rate", 12}, {"actual_qty", 5}}),
      item("8", "gummy rings  two spaces", Json{{"item_code", "EDB-8"}, {"item_group", "Edibles"},
                                                {"price_list_rate", 99}, {"actual_qty", -1}}),
      item("", "Gummy without id", Json{{"item_code", "EDB-9"}, {"item_group", "Edibles"}}),
  });
}

} // namespace

class TestCatalogueSearch : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void init();
  void cleanup();

  void sameResultsAsReadingTheRows_data();
  void sameResultsAsReadingTheRows();
  void threeCharactersGoThroughTheSearchTable();
  void searchFollowsTheGenerationSwitch();
  void replacedItemsAreFoundByTheirNewText();
  void repeatedIdsWithinAndAcrossPages();
  void pagesWithoutCount();
  void secureDeleteIsPutBack();
  void priceSortOfManyMatches_data();
  void priceSortOfManyMatches();
  void filteredCountFollowsTheCatalogue();
  void leftoverSearchTablesAreRemoved();

private:
  TempStores m_stores{TempStores::Records};
};

void TestCatalogueSearch::init() {
  QVERIFY(m_stores.openCase());
}

void TestCatalogueSearch::cleanup() {
  CatalogueStore::abortGeneration();
  m_stores.close();
}

void TestCatalogueSearch::sameResultsAsReadingTheRows_data() {
  QTest::addColumn<QString>("search");
  QTest::addColumn<int>("fields");
  QTest::addColumn<QString>("group");
  QTest::addColumn<int>("sort");
  QTest::addColumn<bool>("inStock");
  QTest::addColumn<int>("offset");
  QTest::addColumn<int>("limit");
  QTest::addColumn<QStringList>("ids");
  QTest::addColumn<int>("total");

  const int name = CatalogueQuery::SearchName;
  const int stored = int(CatalogueQuery::Sort::Stored);
  const int priceUp = int(CatalogueQuery::Sort::PriceAscending);
  const int priceDown = int(CatalogueQuery::Sort::PriceDescending);
  const int byName = int(CatalogueQuery::Sort::NameAscending);
  QTest::newRow("percent inside") << "50% o" << name << "" << stored << false << 0 << 0 << QStringList{"1"} << 1;
  QTest::newRow("underscores") << "a_b_c" << name << "" << stored << false << 0 << 0 << QStringList{"2"} << 1;
  QTest::newRow("underscore does not match any character")
      << "a_x" << name << "" << stored << false << 0 << 0 << QStringList{} << 0;
  QTest::newRow("double quote") << "12\" g" << name << "" << stored << false << 0 << 0 << QStringList{"3"} << 1;
  QTest::newRow("OR is a word") << "blue or" << name << "" << stored << false << 0 << 0 << QStringList{"4"} << 1;
  QTest::newRow("star is a character") << "een*" << name << "" << stored << false << 0 << 0 << QStringList{"4"}
                                      << 1;
  QTest::newRow("parentheses") << "(this)" << name << "" << stored << false << 0 << 0 << QStringList{"6"} << 1;
  QTest::newRow("NOT is a word") << "not (" << name << "" << stored << false << 0 << 0 << QStringList{"6"} << 1;
  QTest::newRow("accented, upper case typed") << "ÉCLAIR C" << name << "" << stored << false << 0 << 0
                                              << QStringList{"5"} << 1;
  QTest::newRow("two spaces") << "s  t" << name << "" << stored << false << 0 << 0 << QStringList{"8"} << 1;
  QTest::newRow("one space does not match two") << "gs t" << name << "" << stored << false << 0 << 0
                                                << QStringList{} << 0;
  QTest::newRow("items without id are left out") << "gummy" << name << "" << stored << false << 0 << 0
                                                 << QStringList{"7", "8"} << 2;
  QTest::newRow("item name column") << "pastry" << int(CatalogueQuery::SearchItemName) << "" << stored << false
                                    << 0 << 0 << QStringList{"5"} << 1;
  QTest::newRow("name does not look in item name") << "pastry" << name << "" << stored << false << 0 << 0
                                                   << QStringList{} << 0;
  QTest::newRow("code column") << "sku-00" << int(CatalogueQuery::SearchItemCode) << "" << stored << false << 0 << 0
                               << QStringList{"1", "2"} << 2;
  QTest::newRow("name or upc") << "0777" << (name | CatalogueQuery::SearchUpc) << "" << stored << false << 0 << 0
                               << QStringList{"1", "7"} << 2;
  QTest::newRow("all columns") << "edb-" << (name | CatalogueQuery::SearchItemName | CatalogueQuery::SearchItemCode |
                                            CatalogueQuery::SearchUpc)
                               << "" << stored << false << 0 << 0 << QStringList{"7", "8"} << 2;
  QTest::newRow("with group") << "o" << name << "flower" << stored << false << 0 << 0 << QStringList{"1", "2", "6"}
                              << 3;
  QTest::newRow("three characters with group") << "one" << name << "flower" << stored << false << 0 << 0
                                               << QStringList{"2", "6"} << 2;
  QTest::newRow("three characters with group, out of it") << "one" << name << "edibles" << stored << false << 0
                                                          << 0 << QStringList{} << 0;
  QTest::newRow("price ascending") << "gummy" << name << "" << priceUp << false << 0 << 0 << QStringList{"7", "8"}
                                   << 2;
  QTest::newRow("price descending, ties in stored order")
      << "o" << name << "" << priceDown << false << 0 << 0 << QStringList{"8", "4", "1", "2", "6"} << 5;
  QTest::newRow("price descending, three characters, ties in stored order")
      << "one" << name << "" << priceDown << false << 0 << 0 << QStringList{"2", "6"} << 2;
  QTest::newRow("price ascending, three characters, code column")
      << "-00" << int(CatalogueQuery::SearchItemCode) << "" << priceUp << false << 0 << 0 << QStringList{"2", "1"}
      << 2;
  QTest::newRow("name order") << "ummy" << name << "" << byName << false << 0 << 0 << QStringList{"7", "8"} << 2;
  QTest::newRow("in stock") << "gummy" << name << "" << stored << true << 0 << 0 << QStringList{"7"} << 1;
  QTest::newRow("page 2 of 1") << "sku" << int(CatalogueQuery::SearchItemCode) << "" << stored << false << 1 << 1
                               << QStringList{"2"} << 2;
  QTest::newRow("page past the end") << "sku" << int(CatalogueQuery::SearchItemCode) << "" << priceUp << false << 5
                                     << 1 << QStringList{} << 2;
  QTest::newRow("NUL character") << (QStringLiteral("gum") + QChar(0) + QStringLiteral("my")) << name << "" << stored << false << 0 << 0
                                 << QStringList{} << 0;
  QTest::newRow("no match") << "zzzz" << name << "" << stored << false << 0 << 0 << QStringList{} << 0;
}

// Every row is asked through the search table and again by reading the rows (the table dropped): both give the
// expected items and count.
void TestCatalogueSearch::sameResultsAsReadingTheRows() {
  QFETCH(QString, search);
  QFETCH(int, fields);
  QFETCH(QString, group);
  QFETCH(int, sort);
  QFETCH(bool, inStock);
  QFETCH(int, offset);
  QFETCH(int, limit);
  QFETCH(QStringList, ids);
  QFETCH(int, total);

  QVERIFY(writeGeneration(specialCatalogue()));
  QCOMPARE(searchTables(), qint64(1));
  CatalogueQuery q;
  q.search = search;
  q.searchFields = fields;
  q.group = group;
  q.sort = CatalogueQuery::Sort(sort);
  q.inStock = inStock;
  q.offset = offset;
  q.limit = limit;
  for (const char *how : {"through the search table", "reading the rows"}) {
    const CataloguePage page = CatalogueStore::page(q);
    QVERIFY2(idsOf(page.items) == ids, qPrintable(QString::fromLatin1(how) + ": " + idsOf(page.items).join(',')));
    QVERIFY2(page.total == total, how);
    if (searchTables() > 0) dropSearchTable();
  }
}

// Texts of three characters or more are found through the search table; shorter ones by reading the rows.
void TestCatalogueSearch::threeCharactersGoThroughTheSearchTable() {
  QVERIFY(writeGeneration(specialCatalogue()));
  // The table's text for item 7 says "qqq": only a look-up through the table can find it there.
  QVERIFY(sql::exec(RecordStore::handle(), "UPDATE catalogue_search_1 SET name = 'qqq' WHERE rowid = 6"));
  QCOMPARE(idsOf(search("qqq").items), QStringList{"7"});
  QCOMPARE(idsOf(search("QQ").items), QStringList{});
  QCOMPARE(idsOf(search("gummy b").items), QStringList{});
}

void TestCatalogueSearch::searchFollowsTheGenerationSwitch() {
  QVERIFY(writeGeneration(Json::array({item("A", "alpha one"), item("B", "alpha two")})));

  QVERIFY(CatalogueStore::beginGeneration());
  QVERIFY(CatalogueStore::writeRows(Json::array({item("C", "beta one")})));
  // While the new generation is written, readers search the committed one.
  QCOMPARE(idsOf(search("beta").items), QStringList{});
  QCOMPARE(idsOf(search("alpha").items), QStringList({"A", "B"}));
  QCOMPARE(generationFiles(), qint64(2));
  QVERIFY(CatalogueStore::commitGeneration());
  QCOMPARE(idsOf(search("beta").items), QStringList{"C"});
  QCOMPARE(search("alpha").total, 0);
  QCOMPARE(generationFiles(), qint64(1));
  QCOMPARE(searchTables(), qint64(1));

  // A dropped generation takes its table with it; the committed one is searched as before.
  QVERIFY(CatalogueStore::beginGeneration());
  QVERIFY(CatalogueStore::writeRows(Json::array({item("D", "gamma")})));
  CatalogueStore::abortGeneration();
  QCOMPARE(generationFiles(), qint64(1));
  QCOMPARE(idsOf(search("beta").items), QStringList{"C"});
  QCOMPARE(search("gamma").total, 0);

  // Cleared: no catalogue, no table.
  QVERIFY(CatalogueStore::clear());
  QCOMPARE(generationFiles(), qint64(0));
  QCOMPARE(search("beta").total, 0);
  QVERIFY(!CatalogueStore::hasItems());

  // Saving items with no catalogue stored starts one, with its table.
  QVERIFY(CatalogueStore::mergeItems(Json::array({item("E", "delta")})));
  QCOMPARE(searchTables(), qint64(1));
  QCOMPARE(idsOf(search("delta").items), QStringList{"E"});
  QVERIFY(CatalogueStore::hasItems());

  // A catalogue without its table (written before such tables existed) still takes items and finds them.
  dropSearchTable();
  QVERIFY(CatalogueStore::mergeItems(Json::array({item("E", "delta two"), item("F", "epsilon")})));
  QCOMPARE(searchTables(), qint64(0));
  QCOMPARE(idsOf(search("epsilon").items), QStringList{"F"});
  QCOMPARE(idsOf(search("delta").items), QStringList{"E"});
}

void TestCatalogueSearch::replacedItemsAreFoundByTheirNewText() {
  // The same id twice in one generation: the later row replaces the earlier one, in its place.
  QVERIFY(writeGeneration(Json::array({item("A", "old name"), item("B", "other"), item("A", "new name")})));
  QCOMPARE(search("old").total, 0);
  QCOMPARE(idsOf(search("name").items), QStringList{"A"});
  QCOMPARE(idsOf(search("e").items), QStringList({"A", "B"}));

  // Merged into the committed catalogue.
  QVERIFY(CatalogueStore::mergeItems(Json::array({item("B", "renamed"), item("C", "third name")})));
  QCOMPARE(search("other").total, 0);
  QCOMPARE(idsOf(search("renamed").items), QStringList{"B"});
  QCOMPARE(idsOf(search("name").items), QStringList({"A", "B", "C"}));

  // An item without an id is never found, also after it was replaced in its slot.
  QVERIFY(CatalogueStore::mergeItems(Json::array({item("", "nameless one")})));
  QVERIFY(CatalogueStore::mergeItems(Json::array({item("", "nameless two")})));
  QCOMPARE(search("nameless").total, 0);
  QCOMPARE(search("name").total, 3);
}

// One page holding an id twice, then a later page replacing it: the search table follows the last text, once.
void TestCatalogueSearch::repeatedIdsWithinAndAcrossPages() {
  QVERIFY(CatalogueStore::beginGeneration());
  QVERIFY(CatalogueStore::writeRows(Json::array({item("1", "first alpha"), item("2", "beta"), item("1", "first gamma")})));
  QVERIFY(CatalogueStore::writeRows(Json::array({item("3", "delta"), item("1", "first omega")})));
  QVERIFY(CatalogueStore::commitGeneration());
  QCOMPARE(idsOf(search("first").items), QStringList{"1"});
  QCOMPARE(idsOf(search("omega").items), QStringList{"1"});
  QCOMPARE(idsOf(search("gamma").items), QStringList{});
  QCOMPARE(idsOf(search("alpha").items), QStringList{});
}

void TestCatalogueSearch::pagesWithoutCount() {
  Json items = Json::array();
  for (int i = 0; i < 5; ++i) items.push_back(item("P" + std::to_string(i), "match " + std::to_string(i)));
  items.push_back(item("Z", "other"));
  QVERIFY(writeGeneration(items));

  for (const QString &text : {QStringLiteral("match"), QStringLiteral("m")}) {
    CatalogueQuery q;
    q.search = text;
    q.limit = 2;
    q.countTotal = false;
    QList<bool> more;
    QStringList ids;
    for (int offset : {0, 2, 4, 6}) {
      q.offset = offset;
      const CataloguePage page = CatalogueStore::page(q);
      QCOMPARE(page.total, -1);
      more << page.hasMore;
      ids << idsOf(page.items);
    }
    QCOMPARE(more, (QList<bool>{true, true, false, false}));
    QCOMPARE(ids, QStringList({"P0", "P1", "P2", "P3", "P4"}));

    // With the count, the same page says how many matched.
    q.countTotal = true;
    q.offset = 2;
    const CataloguePage counted = CatalogueStore::page(q);
    QCOMPARE(counted.total, 5);
    QVERIFY(counted.hasMore);
  }
}

// Removing an old generation skips zeroing its pages, and leaves the store's own setting as it found it (the rest
// of the store keeps its deleted rows overwritten).
void TestCatalogueSearch::secureDeleteIsPutBack() {
  for (const auto &[setting, value] : {std::pair{"1", 1}, std::pair{"FAST", 2}}) {
    QVERIFY(sql::exec(RecordStore::handle(), QByteArray("PRAGMA secure_delete=").append(setting).constData()));
    QVERIFY(writeGeneration(specialCatalogue()));
    QVERIFY(writeGeneration(specialCatalogue())); // removes the first after its switch
    QVERIFY(CatalogueStore::beginGeneration());
    CatalogueStore::abortGeneration();
    QCOMPARE(scalar("PRAGMA secure_delete"), qint64(value));
    QCOMPARE(scalar("SELECT COUNT(DISTINCT generation) FROM catalogue_items"), qint64(1));
  }
}

void TestCatalogueSearch::priceSortOfManyMatches_data() {
  QTest::addColumn<bool>("descending");
  QTest::addColumn<QString>("group");
  QTest::addColumn<bool>("inStock");
  QTest::addColumn<bool>("countTotal");
  for (bool descending : {false, true})
    for (const char *group : {"", "flower"})
      for (bool inStock : {false, true}) {
        const QByteArray name = QByteArray(descending ? "down" : "up") + (*group ? ", group" : "") +
                                (inStock ? ", in stock" : "");
        QTest::newRow(name.constData()) << descending << QString::fromLatin1(group) << inStock << true;
        QTest::newRow(QByteArray(name + ", no count").constData()) << descending << QString::fromLatin1(group) << inStock << false;
      }
}

// A search most of the catalogue matches, sorted by price, read page by page from the first to past the last:
// the pages follow the price order (ties and items without a price in stored order, no price as 0) with the
// filters applied, whichever way each page is found.
void TestCatalogueSearch::priceSortOfManyMatches() {
  QFETCH(bool, descending);
  QFETCH(QString, group);
  QFETCH(bool, inStock);
  QFETCH(bool, countTotal);

  struct Row {
    int position;
    std::string id;
    double price;
    bool matches, inGroup, stocked;
  };
  QList<Row> rows;
  Json items = Json::array();
  for (int i = 0; i < 60; ++i) {
    const bool matches = i % 4 != 3; // 45 of 60 are "kush"
    Json extra{{"item_group", i % 3 == 0 ? "Edibles" : "Pre-Roll Flower"}, {"actual_qty", i % 5 == 0 ? 0 : 2}};
    double price = 0;
    if (i % 7 != 0) { // every seventh has no price: sorted as 0
      price = double((i * 37) % 11); // many ties
      extra["price_list_rate"] = price;
    }
    const std::string id = std::to_string(100 + i);
    items.push_back(item(id, (matches ? "Kush " : "Haze ") + std::to_string(i), extra));
    rows << Row{i, id, price, matches, i % 3 != 0, i % 5 != 0};
  }
  items.push_back(item("", "Kush without id", Json{{"price_list_rate", 1}})); // never listed
  QVERIFY(writeGeneration(items));

  QList<Row> expected;
  for (const Row &r : rows)
    if (r.matches && (group.isEmpty() || r.inGroup) && (!inStock || r.stocked)) expected << r;
  std::stable_sort(expected.begin(), expected.end(), [descending](const Row &a, const Row &b) {
    return descending ? a.price > b.price : a.price < b.price;
  });
  QStringList wanted;
  for (const Row &r : expected) wanted << QString::fromStdString(r.id);

  CatalogueQuery q;
  q.search = QStringLiteral("kush");
  q.group = group;
  q.inStock = inStock;
  q.sort = descending ? CatalogueQuery::Sort::PriceDescending : CatalogueQuery::Sort::PriceAscending;
  q.limit = 4;
  q.countTotal = countTotal;
  QStringList got;
  for (q.offset = 0; q.offset <= int(wanted.size()) + 4; q.offset += q.limit) {
    const CataloguePage page = CatalogueStore::page(q);
    got << idsOf(page.items);
    QCOMPARE(page.hasMore, q.offset + q.limit < wanted.size());
    QCOMPARE(page.total, countTotal ? int(wanted.size()) : -1);
  }
  QCOMPARE(got, wanted);
}

// A search with the count and filters, asked again after what readers see changed: items merged in, another
// generation; the stock filters as the list states them (no quantity counts as 0, below 0 is neither).
void TestCatalogueSearch::filteredCountFollowsTheCatalogue() {
  QVERIFY(writeGeneration(Json::array({item("A", "kush one", Json{{"item_group", "Flower"}, {"actual_qty", 3}}),
                                       item("B", "kush two", Json{{"item_group", "Edibles"}, {"actual_qty", 0}}),
                                       item("C", "kush three", Json{{"item_group", "Flower"}, {"actual_qty", -1}}),
                                       item("D", "kush four", Json{{"item_group", "Flower"}})})));
  CatalogueQuery q;
  q.search = QStringLiteral("kush");
  q.group = QStringLiteral("flower");
  auto listed = [&]() -> QString {
    const CataloguePage page = CatalogueStore::page(q);
    return idsOf(page.items).join(',') + " / " + QString::number(page.total);
  };
  QCOMPARE(listed(), QStringLiteral("A,C,D / 3"));
  q.outOfStock = true;
  QCOMPARE(listed(), QStringLiteral("D / 1"));
  q.outOfStock = false;
  q.inStock = true;
  QCOMPARE(listed(), QStringLiteral("A / 1"));
  q.inStock = false;
  q.group.clear();
  q.sort = CatalogueQuery::Sort::PriceDescending;
  QVERIFY(CatalogueStore::mergeItems(
      Json::array({item("E", "kush five", Json{{"item_group", "Pre-Roll Flower"}, {"price_list_rate", 9}}),
                   item("B", "kush two", Json{{"item_group", "Flower"}, {"price_list_rate", 4}})})));
  QCOMPARE(listed(), QStringLiteral("E,B,A,C,D / 5"));
  q.group = QStringLiteral("flower");
  QCOMPARE(listed(), QStringLiteral("E,B,A,C,D / 5"));
  QVERIFY(writeGeneration(Json::array({item("F", "kush six", Json{{"item_group", "Flower"}}),
                                       item("G", "kush seven", Json{{"item_group", "Vapes"}})})));
  QCOMPARE(listed(), QStringLiteral("F / 1"));
}

void TestCatalogueSearch::leftoverSearchTablesAreRemoved() {
  QVERIFY(writeGeneration(Json::array({item("A", "alpha")})));
  // What a writer killed in the middle of a generation leaves behind: the number it took, its file half written.
  QVERIFY(sql::exec(RecordStore::handle(), "UPDATE catalogue_state SET value = value + 1 WHERE key = 'next'"));
  const qint64 left = scalar("SELECT value FROM catalogue_state WHERE key = 'next'") - 1;
  QFile leftover(CatalogueStore::generationPath(RecordStore::path(), left));
  QVERIFY(leftover.open(QIODevice::WriteOnly));
  leftover.write(QByteArray(8192, 'x'));
  leftover.close();
  QCOMPARE(generationFiles(), qint64(2));
  QCOMPARE(idsOf(search("alpha").items), QStringList{"A"});
  QVERIFY(writeGeneration(Json::array({item("B", "beta")})));
  QCOMPARE(generationFiles(), qint64(1));
  QVERIFY(!leftover.exists());
  QCOMPARE(searchTables(), qint64(1));
  QCOMPARE(idsOf(search("beta").items), QStringList{"B"});
  QCOMPARE(RecordStore::integrityCheck(), QString("ok"));
}

QTEST_GUILESS_MAIN(TestCatalogueSearch)
#include "test_catalogue_search.moc"
