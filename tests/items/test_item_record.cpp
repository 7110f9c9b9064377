/*
 * Tests reading item records from JSON maps and writing them back: key order, byte-for-byte round
 * trips, per-key conversions and range limits, and the errors a failed read gives. The same value
 * table checks that storedFormOf yields exactly what tryFromJson followed by toJson would, and
 * fails with the same error. Other tests cover stock entries and batch choices, how KeptValue
 * keeps a value's text and kind, and lookup matching and index fields. They also cover the item
 * list and group list models, reply handling, and the maps the filter holders write by default.
 * runItemRecordTests is the entry point that the embedded barcode test's main calls.
 */
#include <QtTest>
#include "core/json.h"

#include "app/model/items_model/main_item_records.h"
#include "app/model/items_model/filter_models.h"
#include "app/model/items_model/item_group_data.h"
#include "app/model/items_model/main_items_model.h"
#include "app/model/record_read_error.h"

#include <QFile>

#include <ctime>

Q_DECLARE_METATYPE(Json)

namespace {

// Reads a fixture from the ITEMS_FIXTURES folder. A missing file or unparsable text gives a null
// Json, which the callers' is_object or key checks then catch.
Json loadFixture(const char *name) {
  QFile f(QStringLiteral(ITEMS_FIXTURES "/") + QLatin1String(name));
  if (!f.open(QIODevice::ReadOnly)) return Json();
  return json::parse(f.readAll()).value_or(Json());
}

// Keys come in the map's own iteration order, so comparing these lists checks key order and not
// only which keys are present.
QStringList keysOf(const Json &obj) {
  QStringList keys;
  for (auto it = obj.begin(); it != obj.end(); ++it) keys << QString::fromStdString(it.key());
  return keys;
}

Json j(const char *text) { return Json::parse(text); }

} // namespace

class TestItemRecord : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // Times without a zone keep their wall clock even where the store's zone skips an hour.
  void initTestCase() {
    // tzset makes the C library pick up the new TZ. In this zone, 2024-03-10 02:30 falls in the
    // skipped hour.
    qputenv("TZ", "America/New_York");
    tzset();
  }

  void fullFixtureRoundTripsByteForByte() {
    const Json fixture = loadFixture("item_full.json");
    QVERIFY(fixture.is_object());
    // The fixture holds one key for each field, so its size must equal kKeyCount.
    QCOMPARE(int(fixture.size()), MainItemData::kKeyCount);

    QString error;
    auto item = main_item_records::tryFromJson(fixture, &error);
    QVERIFY2(item, qPrintable(error));
    const Json written = main_item_records::toJson(*item);
    QCOMPARE(keysOf(written), keysOf(fixture));
    // Comparing dumps also checks the written form of each number, such as 2.0 against 2, not only
    // the value.
    QCOMPARE(json::dump(written), json::dump(fixture));

    // Read back from its own map: the same record.
    auto again = main_item_records::tryFromJson(written);
    QVERIFY(again);
    QVERIFY(*again == *item);

    // The members the other parts read.
    QCOMPARE(item->itemCodeText(), QStringLiteral("GEL-PR-3"));
    QCOMPARE(item->nameText(), QStringLiteral("Gélato Pre-Roll 3x0.5g"));
    QCOMPARE(item->price().value(), 24.99);
    QCOMPARE(item->stockQty().value(), 12.0);
    QCOMPARE(item->weightGrams().value(), 1.5);
    QVERIFY(item->isBatchTracked());
    QCOMPARE(item->additionalUpcs(), (QStringList{"00012345", "0099887766"}));
    QCOMPARE(item->MainItemDataEachgtin.value(), QStringLiteral("eachgtin-text"));
    QCOMPARE(Json(item->eachgtin), Json(12));
    QCOMPARE(Json(item->MainItemDataAsset), j(R"({"url":"x"})"));
  }

  void writtenKeyOrder() {
    // A default record still writes every key, in a fixed order that the fixture shares.
    const Json written = main_item_records::toJson(MainItemData());
    const QStringList keys = keysOf(written);
    QCOMPARE(keys.size(), MainItemData::kKeyCount);
    QCOMPARE(keys.at(6), QStringLiteral("stockEntries"));
    QCOMPARE(keys.at(5), QStringLiteral("owner"));
    QCOMPARE(keys.at(7), QStringLiteral("docstatus"));
    QCOMPARE(keys.last(), QStringLiteral("payment_transaction_id"));
    QCOMPARE(keys, keysOf(loadFixture("item_full.json")));
  }

  // Missing keys read as absent, except deposit and net_weight, which read as 0.0 and are written
  // as the float 0.0 rather than 0 or null.
  void emptyObjectGivesAbsentFieldsAndZeroDecimals() {
    auto item = main_item_records::tryFromJson(Json::object());
    QVERIFY(item);
    QCOMPARE(item->deposit, std::optional<double>(0.0));
    QCOMPARE(item->netWeight, std::optional<double>(0.0));
    const Json written = main_item_records::toJson(*item);
    for (auto it = written.begin(); it != written.end(); ++it) {
      if (it.key() == "deposit" || it.key() == "net_weight") {
        QVERIFY(it.value().is_number_float());
        QCOMPARE(it.value().get<double>(), 0.0);
      } else {
        QVERIFY2(it.value().is_null(), it.key().c_str());
      }
    }
    QVERIFY(json::dump(written).contains("\"deposit\":0.0"));
  }

  // One key's value in, that key's written value out (or the read fails).
  void valueConversions_data() {
    QTest::addColumn<QString>("key");
    QTest::addColumn<Json>("in");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<Json>("out");
    // Each row sets one key, says whether the read succeeds and, if it does, gives the value
    // written back for that key.
    auto row = [](const char *name, const char *key, Json in, bool ok, Json out) {
      QTest::newRow(name) << QString::fromLatin1(key) << in << ok << out;
    };
    // An empty deposit text reads as 0.0, while the same text fails for net_weight.
    row("deposit empty text", "deposit", "", true, 0.0);
    row("deposit 1.50 text", "deposit", "1.50", true, 1.5);
    row("deposit int 3", "deposit", 3, true, 3.0);
    row("deposit int 2 as real", "deposit", 2, true, 2.0);
    row("deposit null", "deposit", Json(), true, 0.0);
    // Surrounding spaces are trimmed, but text that is not a plain finite decimal, such as NaN,
    // Infinity, hex or 1e999, fails, as does a flag.
    row("deposit text padded", "deposit", " 2.25 ", true, 2.25);
    row("deposit not a number", "deposit", "abc", false, Json());
    row("deposit NaN text", "deposit", "NaN", false, Json());
    row("deposit Infinity text", "deposit", "Infinity", false, Json());
    row("deposit overflow", "deposit", "1e999", false, Json());
    row("deposit hex", "deposit", "0x10", false, Json());
    row("deposit flag", "deposit", true, false, Json());
    row("net_weight empty text", "net_weight", "", false, Json());
    row("net_weight 2.5 text", "net_weight", "2.5", true, 2.5);
    row("net_weight int", "net_weight", 4, true, 4.0);
    row("net_weight null", "net_weight", Json(), true, 0.0);
    row("net_weight garbage", "net_weight", "2,5g", false, Json());
    // thc_min, cbd_max and thc_max keep any value as text in the value's own form, so 20.0 stays
    // "20.0" and true becomes "true".
    row("thc_min int", "thc_min", 20, true, "20");
    row("thc_min real", "thc_min", 18.5, true, "18.5");
    row("thc_min real integral", "thc_min", 20.0, true, "20.0");
    row("thc_min text", "thc_min", "abc", true, "abc");
    row("cbd_max flag", "cbd_max", true, true, "true");
    row("thc_max null", "thc_max", Json(), true, Json());
    // item_code must be text; a number fails instead of being converted.
    row("item_code number", "item_code", 5, false, Json());
    row("item_code text", "item_code", "A-1", true, "A-1");
    // actual_qty must be a number, and it keeps its kind: 5 writes back as 5 and 5.0 as 5.0.
    row("actual_qty text", "actual_qty", "5", false, Json());
    row("actual_qty int stays int", "actual_qty", 5, true, 5);
    row("actual_qty real stays real", "actual_qty", 5.0, true, 5.0);
    // Money, stock and weights a store can hold: finite, from 0 up to their maximum; stock also below 0 (an
    // oversold item) down to the negative maximum.
    row("actual_qty negative", "actual_qty", -2, true, -2);
    row("actual_qty at the negative maximum", "actual_qty", -100000, true, -100000);
    // -100000.5 lies just beyond the negative maximum of -100000, and 1e9 far beyond the maximum
    // of 100000.
    row("actual_qty past the negative maximum", "actual_qty", -100000.5, false, Json());
    row("actual_qty 1e9", "actual_qty", 1e9, false, Json());
    row("actual_qty at the maximum", "actual_qty", 100000, true, 100000);
    row("price 1e308", "price_list_rate", 1e308, false, Json());
    // A price must be zero or more; 1000000 is allowed, but 1000000.01 is not.
    row("price negative", "price_list_rate", -5.99, false, Json());
    row("price at the maximum", "price_list_rate", 1000000, true, 1000000);
    row("price past the maximum", "price_list_rate", 1000000.01, false, Json());
    row("price 0", "price_list_rate", 0, true, 0);
    row("standard_rate NaN text", "standard_rate", "NaN", false, Json());
    row("standard_rate negative", "standard_rate", -1, false, Json());
    row("deposit negative", "deposit", -0.1, false, Json());
    row("deposit negative text", "deposit", "-0.10", false, Json());
    row("net_weight negative", "net_weight", -1, false, Json());
    row("weight_per_unit 1e6", "weight_per_unit", 1e6, false, Json());
    // equivalent_to is kept as text, but text that reads as a negative number fails.
    row("equivalent_to negative", "equivalent_to", "-5", false, Json());
    row("equivalent_to 3.5", "equivalent_to", "3.5", true, "3.5");
    row("equivalent_to not a number stays text", "equivalent_to", "heavy", true, "heavy");
    // Codes that arrive as numbers are read as their text.
    row("upc number", "upc", 12345678905LL, true, "12345678905");
    row("supplier_sku number", "supplier_sku", 12345, true, "12345");
    // A list where a number belongs fails.
    row("price list of", "price_list_rate", j("[1]"), false, Json());
    // Flags must be JSON booleans; the text "true" or the number 1 fails.
    row("isOpenProduct text", "isOpenProduct", "true", false, Json());
    row("isOpenProduct flag", "isOpenProduct", true, true, true);
    row("taxable number", "taxable", 1, false, Json());
    // Times are written with a T and milliseconds. An offset is converted to UTC, so 12:30 at
    // +02:30 becomes 10:00Z; a time without a zone keeps its wall clock and gets no Z.
    row("creation space", "creation", "2024-05-01 10:00:00", true, "2024-05-01T10:00:00.000");
    row("creation utc", "creation", "2024-05-01T10:00:00Z", true, "2024-05-01T10:00:00.000Z");
    row("creation offset", "creation", "2024-05-01T12:30:00+02:30", true, "2024-05-01T10:00:00.000Z");
    // Microseconds are cut to milliseconds: .123456 gives .123.
    row("creation micros", "creation", "2024-05-01T10:00:00.123456", true, "2024-05-01T10:00:00.123");
    row("creation in a DST gap", "creation", "2024-03-10T02:30:00", true, "2024-03-10T02:30:00.000");
    // A date alone becomes midnight; modified is read the same way as creation.
    row("creation date only", "modified", "2024-05-01", true, "2024-05-01T00:00:00.000");
    row("creation not iso", "creation", "01/05/2024", false, Json());
    // 30 February does not exist, so the read fails.
    row("creation no such day", "creation", "2024-02-30", false, Json());
    row("creation number", "creation", 1714557600, false, Json());
    // end_of_life keeps only the date part.
    row("end_of_life with time", "end_of_life", "2099-12-31T23:59:59", true, "2099-12-31");
    row("end_of_life date", "end_of_life", "2099-12-31", true, "2099-12-31");
    row("end_of_life bad", "end_of_life", "someday", false, Json());
    // stockEntries, variants and similar kept values come back exactly as received, whatever their
    // kind.
    row("stockEntries text", "stockEntries", "none", true, "none");
    row("stockEntries map", "stockEntries", j(R"({"a":[1,2.0]})"), true, j(R"({"a":[1,2.0]})"));
    row("variants list", "variants", j(R"([{"x":1},"y",null])"), true, j(R"([{"x":1},"y",null])"));
    row("variant_units text", "variant_units", "g", true, "g");
    row("additional_upc_list text", "additional_upc_list", "111,222", true, "111,222");
  }
  void valueConversions() {
    QFETCH(QString, key);
    QFETCH(Json, in);
    QFETCH(bool, ok);
    QFETCH(Json, out);
    Json obj = j(R"({"item_code":"X"})");
    // Both branches set the row's key; for item_code the row's value replaces "X".
    if (key != QLatin1String("item_code")) obj[key.toStdString()] = in;
    else obj["item_code"] = in;
    QString error;
    auto item = main_item_records::tryFromJson(obj, &error);
    QCOMPARE(bool(item), ok);
    if (!ok) {
      // A failed read names the key in its error, and fromJson throws RecordReadError for the same
      // map.
      QVERIFY(error.contains(key));
      QVERIFY_THROWS_EXCEPTION(RecordReadError, main_item_records::fromJson(obj));
      return;
    }
    const Json written = main_item_records::toJson(*item);
    // at() can be used because the written map always holds every key.
    QCOMPARE(json::dump(written.at(key.toStdString())), json::dump(out));
    // A second read of the written map writes the same again.
    auto again = main_item_records::tryFromJson(written);
    QVERIFY(again);
    QCOMPARE(json::dump(main_item_records::toJson(*again)), json::dump(written));
  }

  // The synchronisation stores rows through storedFormOf: it must give exactly the record written back, and
  // fail where reading the record fails, with the same error.
  void storedFormIsTheRecordWrittenBack_data() { valueConversions_data(); }
  // Reuses the value table, with a name added so both reads see the same map.
  void storedFormIsTheRecordWrittenBack() {
    QFETCH(QString, key);
    QFETCH(Json, in);
    Json obj = j(R"({"item_code":"X","name":"N"})");
    obj[key.toStdString()] = in;
    QString readError, storeError;
    const auto item = main_item_records::tryFromJson(obj, &readError);
    const auto stored = main_item_records::storedFormOf(obj, &storeError);
    // Both must agree on success and give the same error text.
    QCOMPARE(bool(stored), bool(item));
    QCOMPARE(storeError, readError);
    if (item) QCOMPARE(json::dump(*stored), json::dump(main_item_records::toJson(*item)));
    // The form that takes the row's values gives the same.
    QString takenError;
    // Json(obj) passes a temporary copy, which leaves obj as it was.
    const auto taken = main_item_records::storedFormOf(Json(obj), &takenError);
    QCOMPARE(bool(taken), bool(item));
    QCOMPARE(takenError, readError);
    if (item) QCOMPARE(json::dump(*taken), json::dump(main_item_records::toJson(*item)));
  }
  void storedFormOfWholeRecords() {
    Json reordered = Json::object(); // keys in another order than the table's, and one unknown key
    const Json fixture = loadFixture("item_full.json");
    // Walking the fixture backwards writes its keys in reverse order.
    for (auto it = fixture.rbegin(); it != fixture.rend(); ++it) reordered[it.key()] = it.value();
    reordered["not_a_field"] = 1;
    // The cases are the full fixture, the same keys reversed plus an unknown key, an empty map, a
    // numeric upc, and a list, which both reads must refuse.
    for (const Json &obj : {fixture, reordered, Json::object(), j(R"({"id":"a","upc":42})"), Json::array()}) {
      const auto item = main_item_records::tryFromJson(obj);
      const auto stored = main_item_records::storedFormOf(obj);
      QCOMPARE(bool(stored), bool(item));
      // Equal dumps show that storedFormOf writes the table's key order whatever order the row
      // came in, and drops the unknown key.
      if (item) QCOMPARE(json::dump(*stored), json::dump(main_item_records::toJson(*item)));
      const auto taken = main_item_records::storedFormOf(Json(obj));
      QCOMPARE(bool(taken), bool(item));
      if (item) QCOMPARE(json::dump(*taken), json::dump(main_item_records::toJson(*item)));
    }
  }

  void failedReadNamesKeyNotValue() {
    QString error;
    QString key;
    // Both the error and the third out-parameter name item_code, and the value 42 never appears in
    // the error.
    auto item = main_item_records::tryFromJson(j(R"({"id":"a","item_code":42,"name":"secret-name"})"), &error, &key);
    QVERIFY(!item);
    QVERIFY(error.contains(QLatin1String("item_code")));
    QCOMPARE(key, QStringLiteral("item_code"));
    QVERIFY(!error.contains(QLatin1String("42")));
    // A value out of range names its key, never the value.
    item = main_item_records::tryFromJson(j(R"({"id":"a","price_list_rate":-5.99})"), &error, &key);
    QVERIFY(!item);
    QCOMPARE(key, QStringLiteral("price_list_rate"));
    QVERIFY(!error.contains(QLatin1String("5.99")));
    QString storedKey;
    // storedFormOf accepts a null error pointer and still reports the failing key.
    QVERIFY(!main_item_records::storedFormOf(j(R"({"id":"a","actual_qty":1e9})"), nullptr, &storedKey));
    QCOMPARE(storedKey, QStringLiteral("actual_qty"));
    // A map is required; a list or a text fails.
    QVERIFY(!main_item_records::tryFromJson(Json::array()));
    QVERIFY(!main_item_records::tryFromJson(Json("text")));
  }

  void unknownKeysIgnored() {
    auto item = main_item_records::tryFromJson(j(R"({"item_code":"A","extra_key":[1],"another":{"x":1}})"));
    QVERIFY(item);
    const Json written = main_item_records::toJson(*item);
    // Every field is still written, and nothing else.
    QCOMPARE(int(written.size()), MainItemData::kKeyCount);
    QVERIFY(!written.contains("extra_key"));
  }

  void builtFromValues() {
    // fromValues builds a record straight from given values; the stock entries, quantity and
    // weight are passed as KeptValue.
    auto item = MainItemData::fromValues(QStringLiteral("CAT"), QStringLiteral("desc"), QStringLiteral("CODE"),
                                         QStringLiteral("Name"), 12.5, KeptValue(j(R"([{"batch_no":"B1","stock_value":2}])")),
                                         KeptValue(Json(4)), QStringLiteral("Nos"), KeptValue(Json(0.5)));
    QCOMPARE(item.itemCodeText(), QStringLiteral("CODE"));
    QCOMPARE(item.price().value(), 12.5);
    QCOMPARE(item.stockQty().value(), 4.0);
    QVERIFY(!item.upc);
    const Json written = main_item_records::toJson(item);
    // A built record leaves deposit and net_weight absent, so they are written as null.
    QVERIFY(written.at("deposit").is_null());
    QVERIFY(written.at("net_weight").is_null());
    auto back = main_item_records::tryFromJson(written);
    QVERIFY(back);
    // Reading back turns those nulls into 0.0, so both are reset before comparing with the built
    // record.
    QCOMPARE(back->deposit, std::optional<double>(0.0));
    back->deposit.reset();
    back->netWeight.reset();
    QVERIFY(*back == item);

    // A non-finite price is never stored.
    auto nanPrice = MainItemData::fromValues({}, {}, QStringLiteral("C"), {}, std::nan(""), KeptValue(), KeptValue(Json("x")), {}, KeptValue());
    // A NaN price and a stock quantity of "x" are both left null.
    QVERIFY(nanPrice.priceListRate.isNull());
    QVERIFY(nanPrice.actualQty.isNull());
    // setPrice returns false for an infinite value and leaves the price null; a finite value is
    // stored.
    QVERIFY(!nanPrice.setPrice(std::numeric_limits<double>::infinity()));
    QVERIFY(nanPrice.priceListRate.isNull());
    QVERIFY(nanPrice.setPrice(3.25));
    QCOMPARE(json::dump(main_item_records::toJson(nanPrice).at("price_list_rate")), QByteArray("3.25"));
  }

  void nestedStockEntries() {
    auto item = main_item_records::tryFromJson(
        j(R"({"stockEntries":[{"batch_no":"B-1","stock_value":5},"junk",{"batch_no":7,"stock_value":"2"},{}]})"));
    QVERIFY(item);
    const QList<StockEntry> entries = item->stockEntryList();
    QCOMPARE(entries.size(), 3);
    QCOMPARE(entries[0].batchNo.value(), QStringLiteral("B-1"));
    QCOMPARE(Json(entries[0].stockValue), Json(5));
    // A numeric batch_no is read as its text.
    QCOMPARE(entries[1].batchNo.value(), QStringLiteral("7"));
    QVERIFY(!entries[2].batchNo);
    QCOMPARE(json::dump(main_item_records::toJson(entries[0])), QByteArray(R"({"batch_no":"B-1","stock_value":5})"));
    // The item keeps the list exactly as received.
    QCOMPARE(main_item_records::toJson(*item).at("stockEntries").size(), size_t(4));
    // When stockEntries is a map rather than a list, no entries or batch choices are produced.
    auto noList = main_item_records::tryFromJson(j(R"({"stockEntries":{"a":1},"variants":"v"})"));
    QVERIFY(noList->stockEntryList().isEmpty());
    QVERIFY(noList->batchChoices().isEmpty());
  }

  // What the tap and the batch dialog offer, from the item as the catalogue stores it.
  void batchChoices() {
    // Unlike stockEntryList, every element gives a choice here; elements that are not maps are
    // counted but not listed.
    const auto item = main_item_records::tryFromJson(j(R"({
      "stockEntries":[{"batch_no":"B-1","stock_value":5,"description":"fresh"},"junk",{"batch_no":7},null]})"));
    QVERIFY(item);
    const QList<BatchChoice> batches = item->batchChoices();
    QCOMPARE(batches.size(), 4);
    QCOMPARE(batches[0].batchNo, QStringLiteral("B-1"));
    // The number 5 is shown as the text "5"; a missing stock value gives empty text.
    QCOMPARE(batches[0].stockValue, QStringLiteral("5"));
    QCOMPARE(batches[0].description, QStringLiteral("fresh"));
    QVERIFY(batches[0].listed);
    QVERIFY(!batches[1].listed); // counted, never offered
    QCOMPARE(batches[2].batchNo, QStringLiteral("7"));
    QCOMPARE(batches[2].stockValue, QString());
    QVERIFY(!batches[3].listed);
  }

  // A kept value gives back the value it was made from: the same text and the same kind of number.
  void keptValuesComeBackAsTheyCame_data() {
    QTest::addColumn<QByteArray>("text");
    // The values cover escapes, integers at and beyond the signed 64-bit limits, floats in
    // exponent form, and nested lists and maps.
    for (const char *t : {"null", R"("text")", "\"\u00e9 \\\"quoted\\\"\\n\\u0001\"", "\"\"", "true", "false", "0", "-7",
                          "42", "9223372036854775807", "9223372036854775808", "18446744073709551615", "-9223372036854775808",
                          "5.0", "0.1", "-2.5e-07", "1e+300", "[]", "{}", R"([1,"a",null,[2.0]])", R"({"b":1,"a":{"c":[]}})"})
      QTest::newRow(t) << QByteArray(t);
  }
  void keptValuesComeBackAsTheyCame() {
    QFETCH(QByteArray, text);
    const Json value = json::parse(text).value();
    const KeptValue kept(value);
    const Json back(kept);
    QCOMPARE(json::dump(back), json::dump(value));
    // The type must match as well as the text, so 5.0 stays a float.
    QCOMPARE(int(back.type()), int(value.type()));
    QCOMPARE(kept.jsonText(), json::dump(value));
    QCOMPARE(kept.text(), json::text(value));
    QCOMPARE(kept.isNull(), value.is_null());
    QCOMPARE(kept.isText(), value.is_string());
    QCOMPARE(kept.isList(), value.is_array());
  }

  void lookupRules_data() {
    QTest::addColumn<Json>("item");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("upc");
    QTest::addColumn<QString>("sku");
    QTest::addColumn<bool>("match");
    // listItem holds its additional UPCs as a list; textItem holds them as one comma-separated
    // text.
    const Json listItem = j(R"({"item_code":"IC","upc":"U1","supplier_sku":"S1","additional_upc_list":["A1","A2"]})");
    const Json textItem = j(R"({"item_code":"IC","additional_upc_list":"0011,0022"})");
    const Json noUpc = j(R"({"item_code":"IC","upc":""})");
    QTest::newRow("item code") << listItem << "IC" << "" << "" << true;
    QTest::newRow("upc") << listItem << "" << "U1" << "" << true;
    QTest::newRow("additional upc in list") << listItem << "" << "A2" << "" << true;
    // A UPC must equal a whole element; "A" is only part of "A1".
    QTest::newRow("part of list element") << listItem << "" << "A" << "" << false;
    // A text list is split, so "0022" matches.
    QTest::newRow("additional upc within text") << textItem << "" << "0022" << "" << true;
    QTest::newRow("supplier sku") << listItem << "" << "" << "S1" << true;
    // Only the SKU argument is checked against supplier_sku; a UPC query never matches it.
    QTest::newRow("sku is not upc") << listItem << "" << "S1" << "" << false;
    // An empty query does not match an empty upc.
    QTest::newRow("empty upc matches nothing") << noUpc << "" << "" << "" << false;
    QTest::newRow("nothing") << listItem << "X" << "Y" << "Z" << false;
  }
  void lookupRules() {
    QFETCH(Json, item);
    QFETCH(QString, code);
    QFETCH(QString, upc);
    QFETCH(QString, sku);
    QFETCH(bool, match);
    auto rec = main_item_records::tryFromJson(item);
    QVERIFY(rec);
    QCOMPARE(rec->matchesLookup(code, upc, sku), match);
  }

  void weightAndIndexFields() {
    auto item = main_item_records::tryFromJson(j(R"({"equivalent_to":"abc"})"));
    QVERIFY(item);
    // A record without equivalent_to gives 0.0 grams.
    QVERIFY(!item->weightGrams()); // a text that is not a number: the caller treats it as a failure
    QCOMPARE(MainItemData().weightGrams().value(), 0.0);

    const Json fixture = loadFixture("item_full.json");
    // indexFieldsOf reads the search fields straight from the map, and each must equal what the
    // full record reports.
    const ItemIndexFields f = main_item_records::indexFieldsOf(fixture);
    auto rec = main_item_records::fromJson(fixture);
    QCOMPARE(f.id, rec.idText());
    QCOMPARE(f.itemCode, rec.itemCodeText());
    QCOMPARE(f.upc, rec.upcText());
    QCOMPARE(f.supplierSku, rec.supplierSkuText());
    QCOMPARE(f.name, rec.nameText());
    QCOMPARE(f.itemName, rec.itemNameText());
    QCOMPARE(f.itemGroup, rec.itemGroupText());
    QCOMPARE(f.additionalUpcs, rec.additionalUpcs());
    QCOMPARE(f.price, rec.price());
    QCOMPARE(f.actualQty, rec.stockQty());
    // Commas, semicolons and spaces all separate codes, and blanks are dropped: "11, 22;33 " gives
    // three codes.
    QCOMPARE(main_item_records::additionalUpcsOf(Json("11, 22;33 ")), (QStringList{"11", "22", "33"}));
  }

  // --- list records ---

  void itemList_data() {
    QTest::addColumn<Json>("in");
    QTest::addColumn<int>("count"); // -1: the read fails
    // The list reads data first and falls back to message when data is missing or null; when
    // neither gives a list, the list is empty.
    QTest::newRow("data") << j(R"({"data":[{"item_code":"A"},{"item_code":"B"}]})") << 2;
    QTest::newRow("message when no data") << j(R"({"message":[{"item_code":"A"}]})") << 1;
    QTest::newRow("data null, message used") << j(R"({"data":null,"message":[{"item_code":"A"}]})") << 1;
    QTest::newRow("both null") << j(R"({"data":null,"message":null})") << 0;
    QTest::newRow("empty") << Json::object() << 0;
    // data or message that is present but not a list fails, as does any element that is not a
    // readable item map.
    QTest::newRow("data not a list") << j(R"({"data":{"item_code":"A"}})") << -1;
    QTest::newRow("message text") << j(R"({"message":"Not found"})") << -1;
    QTest::newRow("element not a map") << j(R"({"data":[{"item_code":"A"},3]})") << -1;
    QTest::newRow("element unreadable") << j(R"({"data":[{"item_code":"A"},{"item_code":9}]})") << -1;
  }
  void itemList() {
    QFETCH(Json, in);
    QFETCH(int, count);
    QString error;
    auto m = MainItemsModel::tryFromJson(in, &error);
    if (count < 0) {
      QVERIFY(!m);
      QVERIFY(!error.isEmpty());
      QVERIFY_THROWS_EXCEPTION(RecordReadError, MainItemsModel::fromJson(in));
      return;
    }
    QVERIFY2(m, qPrintable(error));
    QCOMPARE(m->data.size(), count);
    const Json written = m->toJson();
    // Writing always uses data, never message.
    QCOMPARE(keysOf(written), QStringList{"data"});
    QCOMPARE(int(written.at("data").size()), count);
    auto back = MainItemsModel::tryFromJson(written);
    QVERIFY(back && *back == *m);
  }

  void itemGroups_data() {
    QTest::addColumn<Json>("in");
    QTest::addColumn<int>("count");
    QTest::newRow("empty result") << j(R"({"result":[]})") << 0;
    QTest::newRow("no result") << Json::object() << 0;
    QTest::newRow("null result") << j(R"({"result":null})") << 0;
    // An id may be text or null; unknown keys such as x are dropped when writing.
    QTest::newRow("two groups") << j(R"({"result":[{"id":"1","name":"Flower"},{"id":null,"name":"Edibles","x":1}]})") << 2;
    // One number id fails the whole list.
    QTest::newRow("number id") << j(R"({"result":[{"id":"1","name":"Flower"},{"id":2,"name":"Edibles"}]})") << -1;
    QTest::newRow("element not a map") << j(R"({"result":["Flower"]})") << -1;
    QTest::newRow("result not a list") << j(R"({"result":{"id":"1"}})") << -1;
  }
  void itemGroups() {
    QFETCH(Json, in);
    QFETCH(int, count);
    auto m = GetAllItemsGroupModel::tryFromJson(in);
    QCOMPARE(bool(m), count >= 0);
    if (!m) return;
    QCOMPARE(m->result.size(), count);
    const Json written = m->toJson();
    QCOMPARE(keysOf(written), QStringList{"result"});
    // Each written group holds exactly id and name.
    for (const Json &g : written.at("result")) QCOMPARE(keysOf(g), (QStringList{"id", "name"}));
    auto back = GetAllItemsGroupModel::tryFromJson(written);
    QVERIFY(back && *back == *m);
  }

  void itemGroupsForTabs() {
    auto m = GetAllItemsGroupModel::fromJson(
        j(R"({"result":[{"id":"1","name":"beverages"},{"id":"2","name":"Edibles"},{"id":"3","name":"All Item Groups"},{"id":"4"}]})"));
    // forTabs drops the "All Item Groups" entry and puts an "All Items" entry with no id first.
    const GetAllItemsGroupModel tabs = m.forTabs();
    QStringList names;
    for (const auto &g : tabs.result) names << g.name.value_or(QStringLiteral("<none>"));
    // After "All Items" comes the nameless group, then the names with "Edibles" before
    // "beverages", as a case-sensitive comparison orders them.
    QCOMPARE(names, (QStringList{"All Items", "<none>", "Edibles", "beverages"}));
    QVERIFY(!tabs.result.first().id);
  }

  // A reply without a status code (no answer), a failed one, or one whose body cannot be read gives no
  // groups, so the caller keeps the groups it shows.
  void itemGroupsFromReply_data() {
    QTest::addColumn<Json>("reply");
    QTest::addColumn<int>("count");
    // A group list comes back only for status 200 with a map body whose result can be read; a
    // missing or null status fails, as does 500.
    QTest::newRow("no status code") << j(R"({"body":{"result":[{"id":"1","name":"A"}]}})") << -1;
    QTest::newRow("null status code") << j(R"({"statusCode":null,"body":null,"error_description":"timeout"})") << -1;
    QTest::newRow("500") << j(R"({"statusCode":500,"body":{"result":[]}})") << -1;
    QTest::newRow("200 unreadable body") << j(R"({"statusCode":200,"body":{"result":[{"id":5}]}})") << -1;
    QTest::newRow("200 body not a map") << j(R"({"statusCode":200,"body":"oops"})") << -1;
    QTest::newRow("200") << j(R"({"statusCode":200,"body":{"result":[{"id":"1","name":"A"}]}})") << 1;
    // A 200 body without result gives an empty list, not a failure.
    QTest::newRow("200 without result") << j(R"({"statusCode":200,"body":{}})") << 0;
  }
  void itemGroupsFromReply() {
    QFETCH(Json, reply);
    QFETCH(int, count);
    auto m = GetAllItemsGroupModel::fromReply(reply);
    QCOMPARE(bool(m), count >= 0);
    if (m) QCOMPARE(m->result.size(), count);
  }

  void filterHolders() {
    GetFilterTypeModel type;
    type.message = KeptValue(Json("m"));
    type.success = KeptValue(Json(true));
    // Filter holders write message, data and success, with data an empty list by default;
    // GetItemsGramsModel writes only data, null by default.
    QCOMPARE(json::dump(type.toJson()), QByteArray(R"({"message":"m","data":[],"success":true})"));
    QCOMPARE(json::dump(GetFilterWeightModel().toJson()), QByteArray(R"({"message":null,"data":[],"success":null})"));
    QCOMPARE(json::dump(GetFilterTapereneModel().toJson()), QByteArray(R"({"message":null,"data":[],"success":null})"));
    QCOMPARE(json::dump(GetItemsGramsModel().toJson()), QByteArray(R"({"data":null})"));
  }
};

// Runs this class's tests and returns QTest's status, which the other file's main combines with
// its own.
int runItemRecordTests(int argc, char **argv) {
  TestItemRecord t;
  return QTest::qExec(&t, argc, argv);
}

#include "test_item_record.moc"
