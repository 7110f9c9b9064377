// Codes written otherwise: a scanned code finds its item without regard to letter case and in its GTIN-14 form
// (leading zeros, a catalogue value kept as a number, a UPC-E), additional codes match as whole entries only,
// and a catalogue written by an earlier build gains these forms in place when the store opens.
#include "app/model/items_model/catalogue_codes.h"
#include "support/json_text.h"
#include "core/json.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/record_store.h"
#include "utils/local_storage/sql_statement.h"
#include "store_rows.h"
#include "support/temp_stores.h"

#include <QtTest>

Q_DECLARE_METATYPE(Json)

namespace {

bool writeGeneration(const Json &items) {
  return CatalogueStore::beginGeneration() && CatalogueStore::writeRows(items) && CatalogueStore::commitGeneration();
}

QString idOf(const std::optional<Json> &item) { return item ? json::str(*item, "id") : QStringLiteral("<none>"); }

// The exact look-ups first, then the other forms: what scan-to-cart does with a scanned code.
QString scanFinds(const QString &code) {
  if (auto exact = CatalogueStore::findFirstMatch(code, code, std::nullopt)) return idOf(exact);
  return idOf(CatalogueStore::findByCodeForms(code));
}

qint64 scalar(const char *text) {
  sql::Statement st(RecordStore::handle(), text);
  return st.step() ? st.int64(0) : -1;
}

} // namespace

class TestCatalogueCodes : public QObject {
  Q_OBJECT
  TempStores m_stores{TempStores::Records};

private Q_SLOTS:
  void init() { QVERIFY(m_stores.openCase()); }
  void cleanup() {
    CatalogueStore::abortGeneration();
    m_stores.close();
  }

  void codeForms_data() {
    QTest::addColumn<Json>("stored"); // extra keys of the one catalogue item "target"
    QTest::addColumn<QString>("scanned");
    QTest::addColumn<bool>("found");
    QTest::newRow("EAN-13 of a stored UPC-A") << R"({"upc": "036000291452"})"_json_text << "0036000291452" << true;
    QTest::newRow("UPC-A of a stored EAN-13") << R"({"upc": "0042100005264"})"_json_text << "042100005264" << true;
    QTest::newRow("GTIN-14 of a stored UPC-A") << R"({"upc": "036000291452"})"_json_text << "00036000291452" << true;
    QTest::newRow("UPC-A of a stored UPC-E") << R"({"upc": "04252614"})"_json_text << "042100005264" << true;
    QTest::newRow("UPC-E of a stored UPC-A") << R"({"upc": "042100005264"})"_json_text << "04252614" << true;
    QTest::newRow("UPC-A of a value kept as a number") << R"({"upc": 12345678905})"_json_text << "012345678905" << true;
    QTest::newRow("UPC-A of a text without its zero") << R"({"upc": "12345678905"})"_json_text << "012345678905" << true;
    QTest::newRow("additional code kept as a number")
        << Json{{"additional_upc_list", Json::array({36000291452LL})}} << "036000291452" << true;
    QTest::newRow("letters of another case") << R"({"upc": "lot-2026-b7"})"_json_text << "LOT-2026-B7" << true;
    QTest::newRow("item code of another case") << R"({"item_code": "Pre-Roll-5"})"_json_text << "PRE-ROLL-5" << true;
    QTest::newRow("additional entry of another case")
        << R"({"additional_upc_list": "abc-1, Lot-9"})"_json_text << "LOT-9" << true;
    QTest::newRow("whole entry of a text list") << R"({"additional_upc_list": "096385074514, 096385074521"})"_json_text
                                                << "096385074521" << true;
    QTest::newRow("blank-separated entries") << R"({"additional_upc_list": "X1 X2\tX3"})"_json_text << "X3" << true;
    QTest::newRow("entries inside a list element")
        << R"({"additional_upc_list": ["096385074514, 096385074521"]})"_json_text << "096385074521" << true;
    // Faults: a short code found inside another code's digits, or a number read as a shorter barcode.
    QTest::newRow("EAN-8 inside a text list") << R"({"additional_upc_list": "096385074514, 096385074521"})"_json_text
                                              << "96385074" << false;
    QTest::newRow("EAN-8 inside a list element")
        << R"({"additional_upc_list": ["096385074514, 096385074521"]})"_json_text << "96385074" << false;
    QTest::newRow("wrong check digit is no GTIN") << R"({"upc": "036000291453"})"_json_text << "0036000291453" << false;
    QTest::newRow("item code is not a barcode") << R"({"item_code": "36000291452"})"_json_text << "036000291452" << false;
    QTest::newRow("other code") << R"({"upc": "036000291452"})"_json_text << "036000291469" << false;
  }
  void codeForms() {
    QFETCH(Json, stored);
    QFETCH(QString, scanned);
    QFETCH(bool, found);
    Json items = Json::array({item("first", "other", R"({"item_code": "OTHER", "upc": "5000000000009"})"_json_text),
                              item("target", "target", stored)});
    QVERIFY(writeGeneration(items));
    QCOMPARE(scanFinds(scanned), found ? QStringLiteral("target") : QStringLiteral("<none>"));
  }

  void firstInStoredOrderWins() {
    QVERIFY(writeGeneration(Json::array({item("a", "a", R"({"upc": "0036000291452"})"_json_text),
                                         item("b", "b", R"({"upc": "036000291452"})"_json_text)})));
    // Both meet the 14-digit form; the first in stored order wins, as with the exact look-ups.
    QCOMPARE(idOf(CatalogueStore::findByCodeForms("00036000291452")), QStringLiteral("a"));
    // An exact match keeps its priority over a form of another item.
    QCOMPARE(scanFinds("036000291452"), QStringLiteral("b"));
  }

  void replacedItemLosesItsOldForms() {
    QVERIFY(CatalogueStore::mergeItems(Json::array({item("a", "a", R"({"upc": "Lot-1"})"_json_text)})));
    QCOMPARE(idOf(CatalogueStore::findByCodeForms("LOT-1")), QStringLiteral("a"));
    QVERIFY(CatalogueStore::mergeItems(Json::array({item("a", "a", R"({"upc": "Lot-2"})"_json_text)})));
    QCOMPARE(idOf(CatalogueStore::findByCodeForms("LOT-1")), QStringLiteral("<none>"));
    QCOMPARE(idOf(CatalogueStore::findByCodeForms("LOT-2")), QStringLiteral("a"));
  }

  void gtinHelpers() {
    QCOMPARE(catalogue_codes::expandUpcE("04252614"), QStringLiteral("042100005264"));
    QCOMPARE(catalogue_codes::expandUpcE("96385074"), QString()); // number system 9: an EAN-8, no UPC-E
    QVERIFY(catalogue_codes::hasValidCheckDigit("96385074"));
    QVERIFY(catalogue_codes::hasValidCheckDigit("4006381333931"));
    QVERIFY(!catalogue_codes::hasValidCheckDigit("4006381333932"));
    QCOMPARE(catalogue_codes::scannedKeys("AbC"), QStringList{"abc"});
    // Lengths other than 8, 12, 13 and 14 are not read as GTINs when scanned.
    QCOMPARE(catalogue_codes::scannedKeys("12345678905"), QStringList{"12345678905"});
  }

  // A store written by the previous build: additional codes kept as one text, no code forms. Opening it
  // migrates in place; nothing is lost and no synchronisation is needed.
  void earlierCatalogueIsMigratedInPlace() {
    QVERIFY(writeGeneration(Json::array({
        item("a", "alpha", R"({"item_code": "A-1", "upc": "12345678905"})"_json_text),
        item("b", "beta", R"({"item_code": "B-1", "additional_upc_list": "096385074514, 096385074521"})"_json_text),
        item("c", "gamma", R"({"item_code": "C-1", "additional_upc_list": ["Lot-7"]})"_json_text),
    })));
    const QString path = RecordStore::path();
    QVERIFY(toMainFileLayout());
    // Back to the earlier layout: the text kept whole, no side rows for it, no code forms table.
    sqlite3 *h = nullptr;
    QCOMPARE(sqlite3_open(path.toUtf8().constData(), &h), SQLITE_OK);
    QVERIFY(sql::exec(h, "DELETE FROM catalogue_upcs WHERE upc LIKE '0963850745%';"
                         "UPDATE catalogue_items SET additional_upc_text = '096385074514, 096385074521' "
                         "WHERE item_id = 'b';"
                         "DROP TABLE catalogue_codes; PRAGMA user_version = 2;"));
    sqlite3_close(h);
    RecordStore::open(path);

    QCOMPARE(scalar("PRAGMA user_version"), 4);
    QCOMPARE(CatalogueStore::count(), 3);
    QCOMPARE(CatalogueStore::allItems()->size(), size_t(3));
    QCOMPARE(scanFinds("012345678905"), QStringLiteral("a"));
    QCOMPARE(scanFinds("096385074521"), QStringLiteral("b"));
    QCOMPARE(scanFinds("96385074"), QStringLiteral("<none>"));
    QCOMPARE(scanFinds("LOT-7"), QStringLiteral("c"));
    QCOMPARE(scanFinds("b-1"), QStringLiteral("b"));
    QCOMPARE(scalar("SELECT COUNT(*) FROM catalogue_items WHERE additional_upc_text IS NOT NULL"), 0);

    // Opening it again changes nothing.
    const qint64 forms = scalar("SELECT COUNT(*) FROM catalogue_codes");
    RecordStore::close();
    RecordStore::open(path);
    QCOMPARE(CatalogueStore::count(), 3);
    QCOMPARE(scalar("SELECT COUNT(*) FROM catalogue_codes"), forms);
  }
};

QTEST_GUILESS_MAIN(TestCatalogueCodes)
#include "test_catalogue_codes.moc"
