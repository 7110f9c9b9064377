/*
 * Checks how a scanned barcode is split by a stored rule into an embedded SKU and price, and how a
 * split code is then matched against a catalogue. Each split row passes a code and a rule map to
 * splitScannedCode and compares every field of the result: its outcome, the SKU, the price, the
 * whole cents and the code itself, which must stay untouched. Each lookup row passes the split
 * result and two search functions to matchScannedCode. It then checks which item came back,
 * whether it was found by SKU and what price it carries. main runs the item record tests first and
 * then these, and ORs the two statuses, so a failure in either fails the run.
 */
#include <QtTest>
#include <cmath>
#include "core/json.h"

#include "app/model/items_model/main_item_records.h"
#include "app/model/items_model/scanned_code_match.h"

// Registering Json and Outcome lets them be used as data columns and read back with QFETCH.
Q_DECLARE_METATYPE(Json)
Q_DECLARE_METATYPE(EmbeddedBarcodeSplit::Outcome)

namespace {
Json j(const char *text) { return Json::parse(text); }
using Outcome = EmbeddedBarcodeSplit::Outcome;

// Rule positions count from 1. With rule13, "2123450129953" gives SKU digits 2..6 "12345" and
// price digits 8..12 "12995", read as 129.95.
const char *rule13 = R"({"total_digits":13,"sku_starting":2,"sku_length":5,"price_starting":8,"price_length":5})";
// The "other" key is not a rule value; splitResultMap shows it is dropped when the rule is written
// back.
const char *rule12 = R"({"total_digits":12,"sku_starting":2,"sku_length":5,"price_starting":7,"price_length":5,"other":"x"})";
} // namespace

class TestEmbeddedBarcode : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void split_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<Json>("rule");
    QTest::addColumn<QString>("sku");
    QTest::addColumn<double>("price");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("priceApplies");
    // The table expects a 13-digit split never to apply its price, while the same SKU and price in
    // 12 digits do apply.
    QTest::newRow("13 digits: sku and price, price not applied") << "2123450129953" << j(rule13) << "12345" << 129.95 << Outcome::Split << false;
    QTest::newRow("12 digits: price applies") << "212345129958" << j(rule12) << "12345" << 129.95 << Outcome::Split << true;
    // All-zero price digits still split, but a zero price is not applied.
    QTest::newRow("price digits 00000") << "212345000008" << j(rule12) << "12345" << 0.0 << Outcome::Split << false;
    // Only digits 7..10 form the price here, so the X at position 11 lies outside both fields and
    // the split still succeeds.
    QTest::newRow("price 0000 of 4 digits") << "2123450000X8"
        << j(R"({"total_digits":12,"sku_starting":2,"sku_length":5,"price_starting":7,"price_length":4})") << "12345" << 0.0 << Outcome::Split << false;
    QTest::newRow("no rule stored") << "212345129958" << Json() << "" << 0.0 << Outcome::NoRule << false;
    QTest::newRow("too short") << "21234" << j(rule12) << "" << 0.0 << Outcome::LengthMismatch << false;
    QTest::newRow("too long") << "2123451299581" << j(rule12) << "" << 0.0 << Outcome::LengthMismatch << false;
    // Once the price part fails, the SKU already read is still reported, with price 0.
    QTest::newRow("non-digit price part") << "2123451A9958" << j(rule12) << "12345" << 0.0 << Outcome::PriceUnreadable << false;
    QTest::newRow("signed price part") << "212345-12958" << j(rule12) << "12345" << 0.0 << Outcome::PriceUnreadable << false;
    // Starting at 10, five SKU digits would end at 14, past the 12 digits, so no SKU is reported.
    QTest::newRow("sku past the end") << "212345129958"
        << j(R"({"total_digits":12,"sku_starting":10,"sku_length":5,"price_starting":7,"price_length":5})") << "" << 0.0 << Outcome::SkuOutOfRange << false;
    // A start of 0 is refused, since positions begin at 1.
    QTest::newRow("sku starting 0") << "212345129958"
        << j(R"({"total_digits":12,"sku_starting":0,"sku_length":5,"price_starting":7,"price_length":5})") << "" << 0.0 << Outcome::SkuOutOfRange << false;
    // Price digits 11..15 overrun the 12-digit code, but the SKU from digits 2..6 is kept.
    QTest::newRow("price past the end") << "212345129958"
        << j(R"({"total_digits":12,"sku_starting":2,"sku_length":5,"price_starting":11,"price_length":5})") << "12345" << 0.0 << Outcome::PriceUnreadable << false;
    // Rule numbers given as text are read as numbers.
    QTest::newRow("rule values as text") << "212345129958"
        << j(R"({"total_digits":"12","sku_starting":"2","sku_length":"5","price_starting":"7","price_length":"5"})") << "12345" << 129.95 << Outcome::Split << true;
    QTest::newRow("rule value not whole") << "212345129958"
        << j(R"({"total_digits":12.5,"sku_starting":2,"sku_length":5,"price_starting":7,"price_length":5})") << "" << 0.0 << Outcome::BadRule << false;
    QTest::newRow("rule value not a number") << "212345129958"
        << j(R"({"total_digits":"twelve"})") << "" << 0.0 << Outcome::BadRule << false;
    QTest::newRow("rule not a map") << "212345129958" << j("[12]") << "" << 0.0 << Outcome::BadRule << false;
    // With no keys, the required length reads as 0, so no 12-digit code can match it.
    QTest::newRow("empty rule: length 0") << "212345129958" << Json::object() << "" << 0.0 << Outcome::LengthMismatch << false;
    // Only GS1 variable-measure codes are split: first digit 2, 12 or 13 digits.
    QTest::newRow("ordinary UPC-A of the rule's length") << "012345678905" << j(rule12) << "" << 0.0 << Outcome::NotVariableMeasure << false;
    QTest::newRow("EAN-13 of prefix 40") << "4012345129955" << j(rule13) << "" << 0.0 << Outcome::NotVariableMeasure << false;
    QTest::newRow("14 digits starting with 2")
        << "21234512995811" << j(R"({"total_digits":14,"sku_starting":2,"sku_length":5,"price_starting":7,"price_length":5})")
        << "" << 0.0 << Outcome::NotVariableMeasure << false;
    // SKU digits 2..6 are " 123 ", trimmed to "123"; price digits 7..11 are still "12995".
    QTest::newRow("sku trimmed") << "2 123 129958" << j(rule12) << "123" << 129.95 << Outcome::Split << true;
    // A scanner set to EAN-13 sends a UPC-A label with a leading 0: it splits as the 12-digit label.
    QTest::newRow("EAN-13 form of a UPC-A label") << "0212345007495" << j(rule12) << "12345" << 7.49 << Outcome::Split << true;
    // Without its leading 0 this code still starts with 0, so it is not variable-measure.
    QTest::newRow("EAN-13 form of an ordinary UPC-A") << "0012345678905" << j(rule12) << "" << 0.0
                                                      << Outcome::NotVariableMeasure << false;
    // Under a 13-digit rule the code is taken whole, and it starts with 0.
    QTest::newRow("EAN-13 starting 0 under a 13-digit rule") << "0212345007495" << j(rule13) << "" << 0.0
                                                             << Outcome::NotVariableMeasure << false;
    // The SKU is digits 2..3, "12"; a nine-digit price, "234567890", is refused.
    QTest::newRow("price of 9 digits is too long") << "212345678901"
        << j(R"({"total_digits":12,"sku_starting":2,"sku_length":2,"price_starting":3,"price_length":9})") << "12"
        << 0.0 << Outcome::PriceUnreadable << false;
  }
  void split() {
    QFETCH(QString, code);
    QFETCH(Json, rule);
    QFETCH(QString, sku);
    QFETCH(double, price);
    QFETCH(Outcome, outcome);
    QFETCH(bool, priceApplies);
    const EmbeddedBarcodeSplit s = splitScannedCode(code, rule);
    QCOMPARE(s.outcome, outcome);
    QCOMPARE(s.sku, sku);
    QCOMPARE(s.price, price);
    // Rounding matters because 129.95 * 100 need not be exactly 12995 in binary floating point.
    QCOMPARE(s.priceCents, qint64(std::llround(price * 100))); // whole cents from the label's digits
    QCOMPARE(s.upc, code); // the code as delivered, never cut or trimmed
    // A split never sets a batch number.
    QVERIFY(s.batchNo.isEmpty());
    QCOMPARE(s.priceApplies(), priceApplies);
    // The error text never repeats the scanned code, unless the code is empty.
    QVERIFY(!s.error.contains(code) || code.isEmpty());
  }

  // A result's map holds sku, price, upc and batchNo in that order, with upc keeping the leading
  // space. A rule read from a map writes back only its five numeric keys.
  void splitResultMap() {
    const EmbeddedBarcodeSplit s = splitScannedCode(QStringLiteral(" 212345129958"), Json());
    QCOMPARE(json::dump(s.toJson()), QByteArray(R"({"sku":"","price":0.0,"upc":" 212345129958","batchNo":""})"));
    auto rule = EmbeddedBarcodeRule::tryFromJson(j(rule12));
    QVERIFY(rule);
    QCOMPARE(rule->totalDigits, 12);
    QCOMPARE(json::dump(rule->toJson()),
             QByteArray(R"({"total_digits":12,"sku_starting":2,"sku_length":5,"price_starting":7,"price_length":5})"));
  }

  // The whole code is looked up first; the embedded SKU only when nothing matches, and its price only on a
  // copy of an item found by that SKU.
  void lookupOrder_data() {
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("itemCode"); // empty: nothing found
    QTest::addColumn<bool>("bySku");
    QTest::addColumn<double>("price");
    QTest::newRow("12-digit UPC in the catalogue keeps its price") << "012345678905" << "UPC-ITEM" << false << 4.5;
    QTest::newRow("12-digit code found by additional UPC") << "099887766551" << "UPC-ITEM" << false << 4.5;
    // The whole code is not in the catalogue, so SKU "12345" finds SCALE-ITEM, and the label price
    // 129.95 replaces 10.0.
    QTest::newRow("12-digit scale label: SKU and price") << "212345129958" << "SCALE-ITEM" << true << 129.95;
    // A zero label price is not applied, so the item keeps its catalogue price of 10.0.
    QTest::newRow("scale label with zero price keeps price") << "212345000008" << "SCALE-ITEM" << true << 10.0;
    // Under the 12-digit rule a 13-digit code is a length mismatch, so no SKU lookup happens, and
    // the whole code matches nothing.
    QTest::newRow("13-digit label: SKU, own price") << "2123451299581" << "" << false << 0.0;
    // SKU "99999" matches no supplier_sku.
    QTest::newRow("unknown SKU") << "299999129958" << "" << false << 0.0;
  }
  void lookupOrder() {
    QFETCH(QString, code);
    QFETCH(QString, itemCode);
    QFETCH(bool, bySku);
    QFETCH(double, price);
    QList<MainItemData> catalogue;
    // "012345678905" has the rule's length; split it would give SKU 12345 and a price of 789.05.
    catalogue << main_item_records::fromJson(j(R"({"item_code":"UPC-ITEM","upc":"012345678905","additional_upc_list":["099887766551"],"price_list_rate":4.5})"));
    catalogue << main_item_records::fromJson(j(R"({"item_code":"SCALE-ITEM","supplier_sku":"12345","price_list_rate":10.0})"));
    // Kept so the catalogue can be compared after the lookup.
    const QList<MainItemData> before = catalogue;
    // byCode tries the code as both item code and UPC, and bySkuFn matches only the supplier SKU.
    // Each returns a copy of the first hit, so any price set on the match is set on that copy.
    auto byCode = [&](const QString &c) -> std::optional<MainItemData> {
      for (const auto &i : catalogue)
        if (i.matchesLookup(c, c, QString())) return i;
      return std::nullopt;
    };
    auto bySkuFn = [&](const QString &s) -> std::optional<MainItemData> {
      for (const auto &i : catalogue)
        if (i.matchesLookup(QString(), QString(), s)) return i;
      return std::nullopt;
    };
    const auto m = matchScannedCode(splitScannedCode(code, j(rule12)), byCode, bySkuFn);
    QCOMPARE(catalogue, before); // the shared records never change
    if (itemCode.isEmpty()) {
      QVERIFY(!m);
      return;
    }
    QVERIFY(m);
    QCOMPARE(m->item.itemCodeText(), itemCode);
    QCOMPARE(m->foundBySku, bySku);
    QCOMPARE(m->item.priceOrZero(), price);
  }
};

int runItemRecordTests(int argc, char **argv);

int main(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  int status = runItemRecordTests(argc, argv);
  TestEmbeddedBarcode t;
  status |= QTest::qExec(&t, argc, argv);
  return status;
}

#include "test_embedded_barcode.moc"
