// Cart document, customer and tax records, and the offline tax calculator.
#include <QtTest>
#include "core/json.h"

#include "app/model/common/record_fields.h"
#include "app/model/cart_model/cart_document.h"
#include "app/model/cart_model/cart_lines.h"
#include "app/model/cart_model/total_cart_data.h"
#include "core/money.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/model/customer/get_customer_data.h"
#include "app/model/tax_modal/tax_modal.h"
#include "support/log_capture.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/taxes/tax_calculator.h"

#include <cmath>

namespace {

// Parses a literal JSON text written into a test and hands back the value itself, so test bodies
// can build documents inline.
Json parse(const char *text) { return *json::parse(std::string(text)); }

// Golden files live under tests/cart/golden of the source tree, which the POS_SOURCE_DIR
// environment variable names at run time.
QString goldenPath(const char *name) {
  return QString::fromUtf8(qgetenv("POS_SOURCE_DIR")) + QStringLiteral("/tests/cart/golden/") + QString::fromUtf8(name);
}

// A file that cannot be opened or parsed yields a null Json, which the golden test reports
// together with the file name.
Json readGolden(const char *name) {
  QFile f(goldenPath(name));
  if (!f.open(QIODevice::ReadOnly)) return Json();
  return json::parse(f.readAll()).value_or(Json());
}

// Lists an object's keys in the order its items are visited; the key-order checks compare these
// lists, so they rely on Json keeping keys in the order they were written.
QStringList keysOf(const Json &obj) {
  QStringList out;
  for (const auto &[k, v] : obj.items()) out << QString::fromStdString(k);
  return out;
}

// Builds a complete, readable tax row: value and taxLevel are integers, valueDisplay is the value
// as text and statusDisplay follows status. Percent type and active status are the defaults; the
// refusal tests change one key of this row at a time.
Json taxDef(const char *id, int level, int value, bool percent = true, bool status = true) {
  Json t = Json::object();
  t["id"] = id;
  t["name"] = std::string("Tax ") + id;
  t["display_name"] = std::string("Display ") + id;
  t["isPercentType"] = percent;
  t["value"] = value;
  t["taxLevel"] = level;
  t["status"] = status;
  t["createdAt"] = "2024-01-02T03:04:05.000Z";
  t["updatedAt"] = "2024-01-02T03:04:05.000Z";
  t["valueDisplay"] = std::to_string(value);
  t["statusDisplay"] = status ? "Active" : "Inactive";
  return t;
}

// Builds an assignment rule: taxIds names taxes by id, and itemGroupIds and provinceIds default to
// empty lists. The calculator rows treat an empty list as "every group" or "every province".
Json rule(const char *id, Json taxIds, Json groups = Json::array(), Json provinces = Json::array()) {
  return Json{{"id", id},          {"name", id},
              {"taxIds", taxIds},  {"itemGroupIds", groups},
              {"provinceIds", provinces}, {"cities", Json::array()},
              {"createdAt", "2024-01-02T03:04:05Z"}, {"updatedAt", "2024-01-02T03:04:05Z"}};
}

// A catalogue of products {item_code -> item JSON} for the calculator.
tax::ProductLookup catalogue(const Json &items) {
  // The lookup keeps its own copy of the items and scans them in order, so the first row with a
  // matching item_code wins; an unknown code gives nullopt, which the calculator treats as an item
  // it does not hold.
  return [items](const QString &code) -> std::optional<Json> {
    for (const auto &i : items)
      if (i["item_code"] == code.toStdString()) return i;
    return std::nullopt;
  };
}

// A product names its group by name ("Flower"), while rules name groups by id; the calculator
// links the two through the itemGroups table.
Json product(const char *code, const char *group) {
  return Json{{"id", std::string("row-") + code}, {"item_code", code}, {"item_group", group}};
}

// A cart line carries the item code under "id" and its subtotal as a real; the calculator refuses
// a line whose subTotal is an integer.
Json line(const char *code, double subTotal) { return Json{{"id", code}, {"subTotal", subTotal}}; }

} // namespace

// Read, write and refusal rules for the cart document, its lines, customers, tax rows and
// assignment rules, and the answers of the offline tax calculator. Each data function feeds its
// same-named test one row at a time.
class TestCartRecords : public QObject {
  Q_OBJECT
private Q_SLOTS:
  // --- line reader: one value per row, the outcome on the read field --------------------------------
  void lineValues_data() {
    // Each row is one line document; only the field named in "field" is read and checked.
    QTest::addColumn<QByteArray>("line");
    // When false, reading the line must throw RecordReadError, and field and expected are not
    // used.
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("expected"); // NaN: expect NaN

    // NaN marks the row where a boolean qty is read as NaN; it is compared with isnan because NaN
    // never equals itself.
    const double nan = std::nan("");
    // qty takes a number held in text, and an absent qty reads 0.0; a text that is not a number
    // refuses the whole line.
    QTest::newRow("qty as text") << QByteArray(R"({"qty":"2"})") << true << "qty" << 2.0;
    QTest::newRow("qty true reads NaN") << QByteArray(R"({"qty":true})") << true << "qty" << nan;
    QTest::newRow("qty not a number") << QByteArray(R"({"qty":"two"})") << false << "" << 0.0;
    QTest::newRow("qty absent") << QByteArray(R"({})") << true << "qty" << 0.0;
    // deposit and discount must be reals: an integer such as 5 or 0 refuses the line, while 1e0
    // counts as a real and reads 1.0.
    QTest::newRow("deposit integer refused") << QByteArray(R"({"deposit":5})") << false << "" << 0.0;
    QTest::newRow("deposit real") << QByteArray(R"({"deposit":5.0})") << true << "deposit" << 5.0;
    QTest::newRow("discount integer refused") << QByteArray(R"({"discount":0})") << false << "" << 0.0;
    QTest::newRow("discount exponent is real") << QByteArray(R"({"discount":1e0})") << true << "discount" << 1.0;
    // discount_amount is the other way round from deposit: an integer is converted (2 reads 2.0)
    // but text is refused.
    QTest::newRow("discount_amount text refused") << QByteArray(R"({"discount_amount":"1.5"})") << false << "" << 0.0;
    QTest::newRow("discount_amount integer converted")
        << QByteArray(R"({"discount_amount":2})") << true << "discount_amount" << 2.0;
    // price_list_rate accepts numeric text, so "1.5" reads 1.5.
    QTest::newRow("price_list_rate text coerced")
        << QByteArray(R"({"price_list_rate":"1.5"})") << true << "price_list_rate" << 1.5;
    // Text keys refuse numbers, idx refuses text, and creation must parse as a date.
    QTest::newRow("item_code number refused") << QByteArray(R"({"item_code":12})") << false << "" << 0.0;
    QTest::newRow("idx text refused") << QByteArray(R"({"idx":"1"})") << false << "" << 0.0;
    QTest::newRow("creation not a date") << QByteArray(R"({"creation":"yesterday"})") << false << "" << 0.0;
  }
  void lineValues() {
    QFETCH(QByteArray, line);
    QFETCH(bool, readable);
    QFETCH(QString, field);
    QFETCH(double, expected);
    const Json j = *json::parse(line);
    if (!readable) {
      QVERIFY_THROWS_EXCEPTION(RecordReadError, ProductItem::fromJson(j));
      return;
    }
    const ProductItem l = ProductItem::fromJson(j);
    double got = 0;
    // deposit, discount_amount and price_list_rate are optional and are read with value(); these
    // rows always carry the key, so a value is present.
    if (field == "qty") got = l.qty;
    else if (field == "deposit") got = l.deposit.value();
    else if (field == "discount") got = l.discount;
    else if (field == "discount_amount") got = l.discount_amount.value();
    else if (field == "price_list_rate") got = l.price_list_rate.value();
    // A plain QCOMPARE would fail on NaN, so that case only checks that NaN came out.
    if (std::isnan(expected)) QVERIFY(std::isnan(got));
    else QCOMPARE(got, expected);
  }

  // discountData is read only when the line has no "discount" key: with discount 0.0 present the
  // snapshot is dropped, and without it the snapshot is kept.
  void lineSnapshotOnlyWithoutDiscount() {
    const Json snap = Json{{"itemCode", "A"}, {"subtotal", 3.0}};
    const ProductItem with = ProductItem::fromJson(Json{{"discount", 0.0}, {"discountData", snap}});
    QVERIFY(!with.discountData);
    const ProductItem without = ProductItem::fromJson(Json{{"discountData", snap}});
    QVERIFY(without.discountData);
    QCOMPARE(without.discountData->itemCode.value(), QStringLiteral("A"));
    // A discountData that is not an object refuses the line, even with nothing else in it.
    QVERIFY_THROWS_EXCEPTION(RecordReadError, ProductItem::fromJson(Json{{"discountData", Json::array()}}));
    // The writer always writes "discount", so a stored line never brings its snapshot back.
    QVERIFY(!ProductItem::fromJson(without.toJson()).discountData);
  }

  // --- document reader and writer ----------------------------------------------------------------------
  void documentRejects_data() {
    // Each row is a document that both the plain reader and the "data" wrapper must refuse.
    QTest::addColumn<QByteArray>("doc");
    QTest::newRow("deposit integer") << QByteArray(R"({"deposit":5})");
    QTest::newRow("item not an object") << QByteArray(R"({"items":[1]})");
    // A single bad line among good ones refuses the whole document, not just that line.
    QTest::newRow("one bad line") << QByteArray(R"({"items":[{"qty":1.0},{"deposit":2}]})");
    QTest::newRow("taxes not a list") << QByteArray(R"({"taxes":{}})");
    // A payment row must carry "modified"; the round-trip test shows that it is kept as text in
    // modifiedText.
    QTest::newRow("payment row without modified") << QByteArray(R"({"payment_schedule":[{"amount":1.0}]})");
    // customer_mobile_no must be text, invoice_paid and containsDeliveryReceipt must be booleans
    // (1 is refused), and total_net_weight must be a number.
    QTest::newRow("tested key not text") << QByteArray(R"({"customer_mobile_no":5})");
    QTest::newRow("invoice_paid not boolean") << QByteArray(R"({"invoice_paid":"yes"})");
    QTest::newRow("containsDeliveryReceipt not boolean") << QByteArray(R"({"containsDeliveryReceipt":1})");
    QTest::newRow("total_net_weight not a number") << QByteArray(R"({"total_net_weight":"heavy"})");
  }
  void documentRejects() {
    QFETCH(QByteArray, doc);
    QVERIFY_THROWS_EXCEPTION(RecordReadError, TotalCartData::fromJson(*json::parse(doc)));
    // The wrapper reads its "data" key with the same rules, so a refusal inside it comes out as
    // RecordReadError too.
    QVERIFY_THROWS_EXCEPTION(RecordReadError, GetAllCartDataModel::fromJson(Json{{"data", *json::parse(doc)}}));
  }

  // An empty object is a valid document: lists come back empty, numbers 0.0, optionals empty and
  // texts empty.
  void emptyDocumentDefaults() {
    const TotalCartData d = TotalCartData::fromJson(Json::object());
    QVERIFY(d.items.isEmpty());
    QVERIFY(d.payment_schedule.isEmpty());
    QCOMPARE(d.total_net_weight, 0.0);
    QCOMPARE(d.base_total.value(), 0.0);
    QCOMPARE(d.grand_total.value(), 0.0);
    QVERIFY(!d.deposit);
    QVERIFY(!d.name);
    QCOMPARE(d.customer_name, QString());
    QCOMPARE(d.discountNotes, QString());
    QVERIFY(!d.containsDeliveryReceipt);
    QVERIFY(!d.failed_invoice_order);
    // taxes converts to Json as a list, so an empty document gives [] rather than null.
    QCOMPARE(Json(d.taxes), Json::array());
  }

  void wrapper() {
    // An absent or null "data" leaves the wrapper empty, a text is refused, and an empty wrapper
    // writes data as null.
    QVERIFY(!GetAllCartDataModel::fromJson(Json::object()).data);
    QVERIFY(!GetAllCartDataModel::fromJson(Json{{"data", nullptr}}).data);
    QVERIFY_THROWS_EXCEPTION(RecordReadError, GetAllCartDataModel::fromJson(Json{{"data", "x"}}));
    QCOMPARE(json::dump(GetAllCartDataModel().toJson()), QByteArray(R"({"data":null})"));
  }

  // One document holding mixed kinds: base_total as an integer, grand_total as numeric text,
  // loyalty_points as a free-form value and a line with an unknown kind for batch_tracking.
  void documentRoundTrip() {
    const Json in = parse(R"({
      "name": "SO-1", "creation": "2024-05-06T07:08:09.123Z", "transaction_date": "2024-05-06 13:14:15",
      "deposit": 0.3, "reward_redeem_amount": 12.5, "loyalty_points": {"any": [1, "x"]},
      "base_total": 20, "grand_total": "17.65", "total_net_weight": 11.5, "customer": "C-1",
      "customer_name": "Ann Lee", "id": "order-1", "discountNotes": "staff",
      "items": [{"item_code": "A", "qty": 3, "deposit": 0.1, "base_price_list_rate": 4.0, "discount": 0.0,
                 "amount": 10.5, "base_amount": 4.0, "conversion_factor": 1, "batch_tracking": "yes"}],
      "payment_schedule": [{"modified": "2024-05-06T07:08:09.000Z", "payment_amount": 5.0,
                            "payment_transaction_time": "2024-05-06T07:08:10Z", "due_date": "2024-06-01"}],
      "taxes": [{"account_head": "X", "rate": 5.0}]
    })");
    // grand_total "17.65" is read through text coercion, and base_total 20 is taken as 20.0.
    const TotalCartData d = TotalCartData::fromJson(in);
    QCOMPARE(d.id.value(), QStringLiteral("order-1"));
    QCOMPARE(d.base_total.value(), 20.0);
    QCOMPARE(d.grand_total.value(), 17.65);
    // The payment row keeps its modified time as the exact text it was given, milliseconds
    // included.
    QCOMPARE(d.payment_schedule.first().modifiedText, QStringLiteral("2024-05-06T07:08:09.000Z"));
    QVERIFY(d.payment_schedule.first().payment_transaction_time);
    QCOMPARE(d.items.first().batch_tracking.value(), QStringLiteral("yes"));

    // The writer always writes its full set of 67 keys, whatever the input held.
    const Json out = d.toJson();
    QCOMPARE(out.size(), size_t(67));
    // id, discountNotes and failed_invoice_order are read but never written back.
    QVERIFY(!out.contains("id"));
    QVERIFY(!out.contains("discountNotes"));
    QVERIFY(!out.contains("failed_invoice_order"));
    QCOMPARE(out["reward_redeem_amount"], Json(12.5));
    // loyalty_points is carried through unchanged, including its nested list of mixed kinds.
    QCOMPARE(out["loyalty_points"], in["loyalty_points"]);
    // transaction_date keeps only its date part, "2024-05-06 13:14:15" becoming "2024-05-06",
    // while creation keeps its milliseconds.
    QCOMPARE(out["transaction_date"], Json("2024-05-06"));
    QCOMPARE(out["creation"], Json("2024-05-06T07:08:09.123Z"));
    // Each written line has 66 keys; batch_tracking is read but left out.
    QCOMPARE(out["items"][0].size(), size_t(66));
    QVERIFY(!out["items"][0].contains("batch_tracking"));
    QCOMPARE(out["payment_schedule"][0]["due_date"], Json("2024-06-01"));
    // Reals keep a fraction in the text, integers never get one.
    const QByteArray text = json::dump(out);
    // The integer base_total 20 and qty 3 are written as 20.0 and 3.0, while conversion_factor 1
    // stays an integer; the comma after it shows the number ends there.
    QVERIFY(text.contains(R"("base_total":20.0)"));
    QVERIFY(text.contains(R"("qty":3.0)"));
    QVERIFY(text.contains(R"("conversion_factor":1,)"));

    // Written and read again: the same document (what the writer leaves out aside).
    const TotalCartData again = TotalCartData::fromJson(*json::parse(text));
    QCOMPARE(json::dump(again.toJson()), text);
  }

  // Each row pairs a golden file with what a default-built record writes.
  void emptyRecordsKeyOrderMatchesGolden_data() {
    QTest::addColumn<QByteArray>("golden");
    QTest::addColumn<QByteArray>("written");
    QTest::newRow("TotalCartData") << QByteArray("total_cart_data_empty.json") << json::dump(TotalCartData().toJson());
    QTest::newRow("ProductItem") << QByteArray("product_item_empty.json") << json::dump(ProductItem().toJson());
  }
  void emptyRecordsKeyOrderMatchesGolden() {
    QFETCH(QByteArray, golden);
    QFETCH(QByteArray, written);
    const Json expected = readGolden(golden.constData());
    // A missing or unreadable golden file fails here, with the file name as the message.
    QVERIFY2(!expected.is_null(), golden.constData());
    const Json got = *json::parse(written);
    // Comparing the key lists first gives a readable difference when only the order has drifted;
    // the byte comparison then also checks the values.
    QCOMPARE(keysOf(got), keysOf(expected));
    QCOMPARE(written, json::dump(expected));
  }

  void deleteDocumentForm() {
    // What the local cart store writes on delete: no lines, weight 0.0, the lists empty, the rest null.
    const Json d = TotalCartData(QList<ProductItem>(), 0.0).toJson();
    QCOMPARE(d["items"], Json::array());
    // Dumped as "0.0", so the weight stays a real even when it is zero.
    QCOMPARE(json::dump(d["total_net_weight"]), QByteArray("0.0"));
    QCOMPARE(d["customer_name"], Json(""));
    QCOMPARE(d["containsDeliveryReceipt"], Json(false));
    // grand_total has no value here and is written as null, not 0.
    QVERIFY(d["grand_total"].is_null());
  }

  void notFiniteIsRefusedByTheSaleController() {
    // A coerced real read from a boolean is NaN: held in memory, never stored.
    const TotalCartData d = TotalCartData::fromJson(parse(R"({"items":[{"qty":true}]})"));
    QVERIFY(std::isnan(d.items.first().qty));
    // allFinite is checked on the written form, which still carries the NaN.
    QVERIFY(!record::allFinite(d.toJson()));
  }

  void storedUnderCartAndReadAfterRestart() {
    // Every run uses a fresh temporary directory, so nothing from an earlier run can be read back.
    QTemporaryDir dir;
    KeyValueStore::init(dir.path());
    const Json doc = parse(R"({"customer":"C-1","customer_name":"Ann","deposit":0.3,"total_net_weight":11.5,
      "items":[{"item_code":"A","qty":3.0,"deposit":0.1,"base_price_list_rate":4.0,"amount":10.5,"base_amount":4.0}]})");
    // The document is normalised through the reader and writer first, so the stored form is what
    // the app itself writes.
    const Json written = TotalCartData::fromJson(doc).toJson();
    saveCartToMemory(written);
    KeyValueStore::shutdown(); // flushes and closes
    // Reopening the same directory stands for an app restart; the cart must come from disk, not
    // memory.
    KeyValueStore::init(dir.path());
    const Json back = getCartFromMemory();
    // The stored bytes come back identical, and reading and rewriting them changes nothing either.
    QCOMPARE(json::dump(back), json::dump(written));
    QCOMPARE(json::dump(TotalCartData::fromJson(back).toJson()), json::dump(written));
    // Closed before the temporary directory is removed at the end of the test.
    KeyValueStore::shutdown();
  }

  // The charged rows in their key order: each tax's own name, its rate (0.0 for a fixed amount), "Actual",
  // its display name and its amount; the amounts add up to the tax total even when the rows' own amounts
  // carry fractions of a cent.
  void chargedTaxRowsByteForByte() {
    // Each input holds a description, an account head, an optional rate and an exact amount. The
    // amounts 1.004 + 1.606 + 2.0 make 4.61, which is the 461 passed below as the total.
    QList<sale::TaxRowInput> rows;
    rows << sale::TaxRowInput{QStringLiteral("GST 5%"), QStringLiteral("GST"), money::decimalOf(5.0), *money::decimalOf(1.004)}
         << sale::TaxRowInput{QStringLiteral("PST"), QStringLiteral("PST-ON"), money::decimalOf(8.0), *money::decimalOf(1.606)}
         << sale::TaxRowInput{QStringLiteral("Excise"), QString(), std::nullopt, *money::decimalOf(2.0)};
    TotalCartData doc;
    // 461 is the tax total in cents. Rounded, the rows give 1.00, 1.61 and 2.00, which sum to
    // 4.61, so no cent has to be moved between rows.
    cart_lines::writeTaxRows(rows, 461, doc);
    QCOMPARE(json::dump(Json(doc.taxes)),
             QByteArray(R"([{"account_head":"GST","rate":5.0,"charge_type":"Actual","description":"GST 5%","tax_amount":1.0},)"
                        R"({"account_head":"PST-ON","rate":8.0,"charge_type":"Actual","description":"PST","tax_amount":1.61},)"
                        R"({"account_head":"Excise","rate":0.0,"charge_type":"Actual","description":"Excise","tax_amount":2.0}])"));
  }

  // --- customer record -----------------------------------------------------------------------------------
  void customerRecord() {
    // id is a number here, first_name is given without last_name, and texts of several casings
    // test the enum readers.
    const GetCustomerData c = GetCustomerData::fromJson(parse(R"({"id": 42, "first_name": "Ann",
      "territory": "Quebec", "customer_group": "Person", "allow_marketing": "yes", "medical_patient": "Yes",
      "gram_limit": 30.0, "date_of_birth": "1990-04-07T00:00:00", "springBigPointsBalance": 120,
      "loyalty_program_tier": "Gold", "creation": "2024-01-02T03:04:05+02:00"})"));
    // A numeric id is read as its text, "42".
    QCOMPARE(c.id, QStringLiteral("42"));
    // name is first_name, a space and the last name; with no last name that gives "Ann ", and an
    // empty record gives " ".
    QCOMPARE(c.name, QStringLiteral("Ann "));
    // "Quebec" leaves territory empty, while "Person" maps to PERSON.
    QVERIFY(!c.territory);
    QCOMPARE(c.customer_group.value(), CustomerGroup::PERSON);
    // allow_marketing stays empty for "yes", while medical_patient maps "Yes" to YES, so these
    // readers match the text's exact casing.
    QVERIFY(!c.allow_marketing);
    QCOMPARE(c.medical_patient.value(), AllowMarketing::YES);
    // The customer writer always writes 81 keys; springBigPointsBalance is read but never written,
    // and idx is written as null.
    const Json out = c.toJson();
    QCOMPARE(out.size(), size_t(81));
    QVERIFY(!out.contains("springBigPointsBalance"));
    QVERIFY(out["idx"].is_null());
    QCOMPARE(out["name"], Json("Ann "));
    QVERIFY(out["territory"].is_null());
    QCOMPARE(out["customer_group"], Json("Person"));
    // date_of_birth keeps only its date part, and creation at +02:00 is moved to UTC with
    // milliseconds: 03:04:05+02:00 becomes 01:04:05.000Z.
    QCOMPARE(out["date_of_birth"], Json("1990-04-07"));
    QCOMPARE(out["creation"], Json("2024-01-02T01:04:05.000Z"));
    QCOMPARE(GetCustomerData::fromJson(Json::object()).name, QStringLiteral(" "));
    // territoryValues maps text to enum, so its reverse turns ONTARIO back into "Ontario".
    QCOMPARE(GetCustomerData::territoryValues().reverse().value(Territory::ONTARIO), QStringLiteral("Ontario"));
  }

  // Every customer of the local back office (the documents the picker lists and the sale keeps): the values the
  // terminal only carries come back in toJson as they came, kind and digits included, and the typed ones read.
  void customerCarriedValuesComeBackAsSent() {
    // The fixture file lies under the source tree named by POS_SOURCE_DIR; opening it must
    // succeed, or the test stops.
    QFile file(QString::fromUtf8(qgetenv("POS_SOURCE_DIR")) + QStringLiteral("/tools/fake_backoffice/fixtures/customers.json"));
    QVERIFY(file.open(QIODevice::ReadOnly));
    const Json customers = *json::parse(file.readAll());
    // More than ten customers, so the checks cover a spread of kinds and not one sample.
    QVERIFY(customers.size() > 10);
    // Keys the terminal does not interpret but must hand back exactly as received.
    const char *carried[] = {"parent", "salutation", "gender", "image", "loyalty_program_tier", "location",
                             "favourite_store", "notes", "loyaltyPoints", "loyaltyPointsValue", "phone_no",
                             "government_id", "government_id_number", "api_data", "_user_tags"};
    for (const Json &doc : customers) {
      const GetCustomerData c = GetCustomerData::fromJson(doc);
      const Json out = c.toJson();
      QCOMPARE(out.size(), size_t(81));
      // Compared as dumped text, so a real with a zero fraction or a digit string would fail if
      // its kind changed; json::at is used so a key the fixture lacks is still compared.
      for (const char *key : carried) QCOMPARE(json::dump(out[key]), json::dump(json::at(doc, key)));
      // loyaltyPoints keeps its value in a form that can give back the original text, and
      // loyaltyPointsValue converts back to the same Json.
      QCOMPARE(c.loyaltyPoints.text(), json::text(json::at(doc, "loyaltyPoints")));
      QCOMPARE(Json(c.loyaltyPointsValue), json::at(doc, "loyaltyPointsValue"));
      // Read back, the written form writes itself again unchanged.
      QCOMPARE(json::dump(GetCustomerData::fromJson(out).toJson()), json::dump(out));
    }
    // Kinds the fixtures do not hold: a real with a zero fraction, a map, a list, a text of digits.
    const Json odd = *json::parse(std::string(
        R"({"loyaltyPoints":20.0,"api_data":{"b":1,"a":[1,2.50]},"_user_tags":["x"],"phone_no":"0012","gender":null})"));
    // 20.0 has a zero fraction, api_data nests a map and a list with 2.50, phone_no has leading
    // zeros and gender is null.
    const GetCustomerData c = GetCustomerData::fromJson(odd);
    const Json out = c.toJson();
    for (const char *key : {"loyaltyPoints", "api_data", "_user_tags", "phone_no", "gender"})
      QCOMPARE(json::dump(out[key]), json::dump(odd[key]));
    // The written loyaltyPoints stays "20.0" rather than becoming 20, and it reads as the number
    // 20.0 but not as an integer.
    QCOMPARE(json::dump(out["loyaltyPoints"]), QByteArray("20.0"));
    QCOMPARE(c.loyaltyPoints.number(), std::optional<double>(20.0));
    QVERIFY(!c.loyaltyPoints.integer());
    // The digits "0012" stay text with their leading zeros, and a null gender stays null.
    QCOMPARE(c.phone_no.text(), QStringLiteral("0012"));
    QVERIFY(c.gender.isNull());
  }

  void customerRejects_data() {
    // Each row breaks one typed customer key.
    QTest::addColumn<QByteArray>("customer");
    QTest::newRow("gram_limit not a number") << QByteArray(R"({"gram_limit":"thirty"})");
    // docstatus takes only an integer, so 1.0 is refused; mobile_no refuses a number, and
    // date_of_birth refuses a date that is not ISO-8601.
    QTest::newRow("docstatus real") << QByteArray(R"({"docstatus":1.0})");
    QTest::newRow("mobile_no number") << QByteArray(R"({"mobile_no":5551234})");
    QTest::newRow("date_of_birth not ISO") << QByteArray(R"({"date_of_birth":"07/04/1990"})");
  }
  void customerRejects() {
    QFETCH(QByteArray, customer);
    QVERIFY_THROWS_EXCEPTION(RecordReadError, GetCustomerData::fromJson(*json::parse(customer)));
    // One bad customer is skipped and logged by its id; the rest of the page is listed.
    Json bad = *json::parse(customer);
    // The bad record gets an id so the log line can be checked for it.
    bad["id"] = "C-BAD";
    // total_records says 3, but only the two readable customers are listed; the count is not
    // checked against the list.
    const Json page = Json{{"message", {{"total_records", 3}, {"customers", {Json{{"id", "C-1"}}, bad, Json{{"id", "C-3"}}}}}}};
    // Captures log output while it is in scope, so the skip can be checked below.
    LogCapture log;
    const GetAllCustomerModel m = GetAllCustomerModel::fromJson(page);
    // Order is kept: the entries before and after the bad one stay in place.
    QCOMPARE(m.message->customers.size(), 2);
    QCOMPARE(m.message->customers[0].id, QStringLiteral("C-1"));
    QCOMPARE(m.message->customers[1].id, QStringLiteral("C-3"));
    QVERIFY(log.text().contains("C-BAD"));
  }

  // gram_limit and default_commission_rate accept an integer, a real or numeric text; the third
  // row reads "28.5" as 28.5.
  void customerRealKeysTakeIntegralNumbers_data() {
    QTest::addColumn<QByteArray>("customer");
    QTest::addColumn<double>("gramLimit");
    QTest::newRow("integer") << QByteArray(R"({"gram_limit":30,"default_commission_rate":5})") << 30.0;
    QTest::newRow("real") << QByteArray(R"({"gram_limit":30.0,"default_commission_rate":5.0})") << 30.0;
    QTest::newRow("numeric text") << QByteArray(R"({"gram_limit":"28.5","default_commission_rate":5})") << 28.5;
  }
  void customerRealKeysTakeIntegralNumbers() {
    QFETCH(QByteArray, customer);
    QFETCH(double, gramLimit);
    const GetCustomerData c = GetCustomerData::fromJson(*json::parse(customer));
    QCOMPARE(c.gram_limit.value(), gramLimit);
    QCOMPARE(c.default_commission_rate.value(), 5.0);
    // Whatever kind came in, gram_limit is written back as a real.
    QCOMPARE(c.toJson()["gram_limit"], Json(gramLimit));
  }

  void customerBirthDateIsTheTextsOwnDate() {
    // A birth date sent at midnight UTC stays that calendar date in the store's time zone.
    const QByteArray tz = qgetenv("TZ");
    // New York is behind UTC, so reading midnight UTC through local time would fall on 6 April;
    // the written date must stay 7 April.
    qputenv("TZ", "America/New_York");
    const GetCustomerData c = GetCustomerData::fromJson(Json{{"date_of_birth", "1990-04-07T00:00:00Z"}});
    QCOMPARE(c.toJson()["date_of_birth"], Json("1990-04-07"));
    // Restores the saved TZ value for the tests that follow.
    qputenv("TZ", tz);
  }

  void customerPage() {
    // An absent "message" leaves the page empty; a message without "customers" gives an empty
    // list.
    QVERIFY(!GetAllCustomerModel::fromJson(Json::object()).message);
    const auto m = GetAllCustomerModel::fromJson(Json{{"message", {{"total_records", 0}}}});
    QVERIFY(m.message && m.message->customers.isEmpty());
  }

  // --- tax table records ---------------------------------------------------------------------------------
  void taxRecords() {
    // The expected form below is the input with its keys in the writer's order: the six identity
    // keys, then taxAmount as null, then status and the dates and display texts.
    const TaxModal t = TaxModal::fromJson(taxDef("T1", 1, 13));
    QCOMPARE(json::dump(t.toJson()), json::dump([&] {
               Json e = taxDef("T1", 1, 13);
               Json out = Json::object();
               for (const char *k : {"id", "name", "display_name", "isPercentType", "value", "taxLevel"}) out[k] = e[k];
               out["taxAmount"] = nullptr;
               for (const char *k : {"status", "createdAt", "updatedAt", "valueDisplay", "statusDisplay"}) out[k] = e[k];
               return out;
             }()));
    Json bad = taxDef("T1", 1, 13);
    // value must be an integer, so 13.0 is refused, and taxAmount refuses the integer 2.
    bad["value"] = 13.0;
    QVERIFY_THROWS_EXCEPTION(RecordReadError, TaxModal::fromJson(bad));
    bad = taxDef("T1", 1, 13);
    bad["taxAmount"] = 2;
    QVERIFY_THROWS_EXCEPTION(RecordReadError, TaxModal::fromJson(bad));
    bad = taxDef("T1", 1, 13);
    // status "true" is text, not a boolean; listFromJson then refuses the whole list, not just the
    // bad element.
    bad["status"] = "true";
    QVERIFY_THROWS_EXCEPTION(RecordReadError, TaxModal::listFromJson(Json::array({taxDef("T0", 1, 1), bad})));
    Json r = rule("R1", Json::array({"T1"}));
    // An absent cities list is written as [].
    r.erase("cities");
    QCOMPARE(TaxAssignmentModal::fromJson(r).toJson()["cities"], Json::array());
    // taxIds must hold texts only, so a number inside it refuses the rule.
    r["taxIds"] = Json::array({1});
    QVERIFY_THROWS_EXCEPTION(RecordReadError, TaxAssignmentModal::fromJson(r));
  }

  // An assignment rule is stored as it came: its id lists keep their elements' kinds and order, an absent or
  // null list is stored as the empty list, and the keys keep the table's order.
  void taxAssignmentStoredForm_data() {
    // Each row pairs a sent rule with the exact bytes it must be stored as.
    QTest::addColumn<QByteArray>("sent");
    QTest::addColumn<QByteArray>("stored");
    // The stored form: id and name, the lists, then the dates as the writer writes them.
    auto storedAs = [](const char *lists) -> QByteArray {
      // Dates sent as "…05Z" are written with milliseconds, "…05.000Z".
      return QByteArray(R"({"id":"R1","name":"Rule",)") + lists +
             R"(,"createdAt":"2024-01-02T03:04:05.000Z","updatedAt":"2024-01-02T03:04:05.000Z"})";
    };
    // The input starts with updatedAt, but the output follows the table's key order. itemGroupIds
    // keeps the number 7, and cities keeps an object element.
    QTest::newRow("every list given")
        << QByteArray(R"({"updatedAt":"2024-01-02T03:04:05Z","id":"R1","name":"Rule","taxIds":["T1","T2"],"itemGroupIds":["G1",7,"G2"],"provinceIds":["WH-1"],"cities":["Toronto",{"a":1}],"createdAt":"2024-01-02T03:04:05Z"})")
        << storedAs(R"("taxIds":["T1","T2"],"itemGroupIds":["G1",7,"G2"],"provinceIds":["WH-1"],"cities":["Toronto",{"a":1}])");
    // Absent, null and empty lists all store as [].
    QTest::newRow("lists absent")
        << QByteArray(R"({"id":"R1","name":"Rule","createdAt":"2024-01-02T03:04:05Z","updatedAt":"2024-01-02T03:04:05Z"})")
        << storedAs(R"("taxIds":[],"itemGroupIds":[],"provinceIds":[],"cities":[])");
    QTest::newRow("lists null")
        << QByteArray(R"({"id":"R1","name":"Rule","taxIds":null,"itemGroupIds":null,"provinceIds":null,"cities":null,"createdAt":"2024-01-02T03:04:05Z","updatedAt":"2024-01-02T03:04:05Z"})")
        << storedAs(R"("taxIds":[],"itemGroupIds":[],"provinceIds":[],"cities":[])");
    QTest::newRow("lists empty")
        << QByteArray(R"({"id":"R1","name":"Rule","taxIds":[],"itemGroupIds":[],"provinceIds":[],"cities":[],"createdAt":"2024-01-02T03:04:05Z","updatedAt":"2024-01-02T03:04:05Z"})")
        << storedAs(R"("taxIds":[],"itemGroupIds":[],"provinceIds":[],"cities":[])");
  }
  void taxAssignmentStoredForm() {
    QFETCH(QByteArray, sent);
    QFETCH(QByteArray, stored);
    // The sent text is in the row; parse it and write the rule.
    const TaxAssignmentModal rule = TaxAssignmentModal::fromJson(Json::parse(sent.toStdString()));
    QCOMPARE(json::dump(rule.toJson()), stored);
    // Read back from its stored form, it is stored the same again.
    QCOMPARE(json::dump(TaxAssignmentModal::fromJson(rule.toJson()).toJson()), stored);
  }

  // A required value that is absent, null or of another kind refuses the record, naming the key.
  void taxRecordRefusals_data() {
    // true checks an assignment rule from rule(); false checks a tax row from taxDef().
    QTest::addColumn<bool>("assignment");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value"); // JSON text; empty: the key is removed
    QTest::addColumn<QString>("error");
    // The error text is the key, a colon and the reason, and it is compared in full.
    QTest::newRow("id absent") << false << "id" << "" << "id: a text is required";
    QTest::newRow("name a number") << false << "name" << "5" << "name: a text is required";
    QTest::newRow("status null") << false << "status" << "null" << "status: true or false is required";
    QTest::newRow("taxLevel absent") << false << "taxLevel" << "" << "taxLevel: an integer is required";
    QTest::newRow("createdAt null") << false << "createdAt" << "null" << "createdAt: a date text is required";
    // A present text that does not parse as a date gets its own message, apart from the null case.
    QTest::newRow("updatedAt no date") << false << "updatedAt" << "\"soon\"" << "updatedAt: the text is not an ISO-8601 date";
    QTest::newRow("rule id null") << true << "id" << "null" << "id: a text is required";
    // One non-text element fails the whole list; a text in place of a list gets the "list"
    // message.
    QTest::newRow("taxIds a number") << true << "taxIds" << "[\"T1\", 2]" << "taxIds: every element must be a text";
    QTest::newRow("groups a text") << true << "itemGroupIds" << "\"g\"" << "itemGroupIds: a list is required";
    QTest::newRow("rule createdAt absent") << true << "createdAt" << "" << "createdAt: a date text is required";
  }
  void taxRecordRefusals() {
    QFETCH(bool, assignment);
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, error);
    Json doc = assignment ? rule("R1", Json::array({"T1"})) : taxDef("T1", 1, 13);
    // An empty value removes the key; otherwise the key is set to the parsed JSON value.
    if (value.isEmpty()) doc.erase(key.toStdString());
    else doc[key.toStdString()] = Json::parse(value.toStdString());
    try {
      if (assignment) TaxAssignmentModal::fromJson(doc);
      else TaxModal::fromJson(doc);
      // Reached only if reading succeeded, which fails the row.
      QFAIL("the record was read");
    } catch (const RecordReadError &e) {
      QCOMPARE(QString::fromUtf8(e.what()), error);
    }
  }

  // --- offline tax calculator ----------------------------------------------------------------------------
  void offlineTax_data() {
    // Each row gives the tax table, the rules and the cart lines, then the expected merged taxes
    // and per-line totals.
    QTest::addColumn<QByteArray>("taxes");
    QTest::addColumn<QByteArray>("rules");
    QTest::addColumn<QByteArray>("lines");
    QTest::addColumn<QByteArray>("result");      // [[tax id, amount], ...] merged entries in order
    QTest::addColumn<QByteArray>("lineTotals"); // [[item code, totalTax, subTotal], ...]

    // Joins tax rows into one JSON list text for the row.
    auto taxes = [](std::initializer_list<Json> ts) {
      Json a = Json::array();
      for (const auto &t : ts) a.push_back(t);
      return json::dump(a);
    };
    // Products: A, B, C in groups G-A, G-B, G-C; D in a group that is not stored.
    QTest::newRow("X1 percentages rounded half away from zero")
        << taxes({taxDef("P1", 1, 1), taxDef("P13", 1, 13), taxDef("P5", 1, 5)})
        << json::dump(Json::array({rule("RA", {"P1"}, {"gid-A"}), rule("RB", {"P13"}, {"gid-B"}),
                                   rule("RC", {"P5"}, {"gid-C"})}))
        << json::dump(Json::array({line("A", 2.50), line("B", 12.50), line("C", 20.50)}))
        << QByteArray(R"([["P1",0.03],["P13",1.63],["P5",1.03]])")
        << QByteArray(R"([["A",0.03,2.53],["B",1.63,14.13],["C",1.03,21.53]])");
    // Taxes are applied by level, not in the rule's order. L1 is 10% of 100 = 10; L2 is 5% of 110
    // = 5.5; L3 is 1% of 115.5 = 1.155 → 1.16; the total is 16.66 and the subtotal 116.66.
    QTest::newRow("X2 levels compound")
        << taxes({taxDef("L3", 3, 1), taxDef("L1", 1, 10), taxDef("L2", 2, 5)})
        << json::dump(Json::array({rule("R", {"L3", "L2", "L1"})}))
        << json::dump(Json::array({line("A", 100.0)}))
        << QByteArray(R"([["L1",10.0],["L2",5.5],["L3",1.16]])") << QByteArray(R"([["A",16.66,116.66]])");
    // Two level-1 taxes both use the bare 10.0, so each is 0.5, not 0.5 then 0.525.
    QTest::newRow("same level does not compound")
        << taxes({taxDef("F1", 1, 5), taxDef("F2", 1, 5)}) << json::dump(Json::array({rule("R", {"F1", "F2"})}))
        << json::dump(Json::array({line("A", 10.0)})) << QByteArray(R"([["F1",0.5],["F2",0.5]])")
        << QByteArray(R"([["A",1.0,11.0]])");
    // A fixed tax adds its value, 2, to the line, however large the subtotal.
    QTest::newRow("fixed amount whatever the quantity")
        << taxes({taxDef("FX", 1, 2, false)}) << json::dump(Json::array({rule("R", {"FX"})}))
        << json::dump(Json::array({line("A", 37.0)})) << QByteArray(R"([["FX",2.0]])")
        << QByteArray(R"([["A",2.0,39.0]])");
    // Inactive taxes and taxes at level 4 are skipped, so only ON's 1.0 is charged.
    QTest::newRow("status false and level 4 never applied")
        << taxes({taxDef("OFF", 1, 10, true, false), taxDef("L4", 4, 10), taxDef("ON", 1, 10)})
        << json::dump(Json::array({rule("R", {"OFF", "L4", "ON"})})) << json::dump(Json::array({line("A", 10.0)}))
        << QByteArray(R"([["ON",1.0]])") << QByteArray(R"([["A",1.0,11.0]])");
    // R1 covers every group and R2 covers gid-A, so A reaches T twice but is charged 1.0 once.
    QTest::newRow("a tax reached twice is applied once")
        << taxes({taxDef("T", 1, 10)}) << json::dump(Json::array({rule("R1", {"T"}), rule("R2", {"T"}, {"gid-A"})}))
        << json::dump(Json::array({line("A", 10.0)})) << QByteArray(R"([["T",1.0]])")
        << QByteArray(R"([["A",1.0,11.0]])");
    // The request's warehouse WH-1 matches R1's provinces; R2 names WH-2 and is skipped; R3 has no
    // provinces and applies everywhere: 1.0 + 0.1 = 1.1.
    QTest::newRow("province filter")
        << taxes({taxDef("HERE", 1, 10), taxDef("THERE", 1, 20), taxDef("ALL", 1, 1)})
        << json::dump(Json::array({rule("R1", {"HERE"}, Json::array(), {"WH-1"}),
                                   rule("R2", {"THERE"}, Json::array(), {"WH-2"}), rule("R3", {"ALL"})}))
        << json::dump(Json::array({line("A", 10.0)})) << QByteArray(R"([["HERE",1.0],["ALL",0.1]])")
        << QByteArray(R"([["A",1.1,11.1]])");
    // D is in "Seeds", which has no stored group id, so only rules with an empty group list reach
    // it.
    QTest::newRow("unknown group: only rules for every group")
        << taxes({taxDef("GRP", 1, 10), taxDef("ALL", 1, 1)})
        << json::dump(Json::array({rule("R1", {"GRP"}, {"gid-A", "gid-B"}), rule("R2", {"ALL"})}))
        << json::dump(Json::array({line("D", 10.0)})) << QByteArray(R"([["ALL",0.1]])")
        << QByteArray(R"([["D",0.1,10.1]])");
    // ZZ is missing from the catalogue and is left out of both lists; only A shows up.
    QTest::newRow("item not stored contributes nothing")
        << taxes({taxDef("T", 1, 10)}) << json::dump(Json::array({rule("R", {"T"})}))
        << json::dump(Json::array({line("ZZ", 10.0), line("A", 10.0)})) << QByteArray(R"([["T",1.0]])")
        << QByteArray(R"([["A",1.0,11.0]])");
    // Each line rounds on its own, then the amounts are merged: 1.625 → 1.63 and 0.325 → 0.33 give
    // T 1.96.
    QTest::newRow("one tax merged across lines")
        << taxes({taxDef("T", 1, 13)}) << json::dump(Json::array({rule("R", {"T"})}))
        << json::dump(Json::array({line("A", 12.50), line("B", 2.50)})) << QByteArray(R"([["T",1.96]])")
        << QByteArray(R"([["A",1.63,14.13],["B",0.33,2.83]])");
    // With no rules there is no merged tax, yet the line still appears with 0 tax, and its
    // subtotal 12.345 rounds to 12.35.
    QTest::newRow("no assignments") << taxes({taxDef("T", 1, 13)}) << QByteArray("[]")
                                    << json::dump(Json::array({line("A", 12.345)})) << QByteArray("[]")
                                    << QByteArray(R"([["A",0.0,12.35]])");
    // An empty cart gives empty result lists.
    QTest::newRow("empty cart") << taxes({taxDef("T", 1, 13)}) << json::dump(Json::array({rule("R", {"T"})}))
                                << QByteArray("[]") << QByteArray("[]") << QByteArray("[]");
  }
  void offlineTax() {
    QFETCH(QByteArray, taxes);
    QFETCH(QByteArray, rules);
    QFETCH(QByteArray, lines);
    QFETCH(QByteArray, result);
    QFETCH(QByteArray, lineTotals);
    TaxCalculationRelatedData data;
    // The same four products serve every row: A, B and C in stored groups, D in "Seeds", which has
    // no group entry.
    data.products = catalogue(Json::array({product("A", "Flower"), product("B", "Edibles"), product("C", "Vapes"),
                                           product("D", "Seeds")}));
    // Maps group names to the ids that rules list.
    data.itemGroups = parse(R"([{"id":"gid-A","name":"Flower"},{"id":"gid-B","name":"Edibles"},
                                {"id":"gid-C","name":"Vapes"}])");
    data.taxes = TaxModal::listFromJson(*json::parse(taxes));
    data.assignments = TaxAssignmentModal::listFromJson(*json::parse(rules));
    // WH-1 is the store's warehouse for every row, which the province filter tests.
    const Json answer = TaxCalculator::answer(Json{{"warehouse_id", "WH-1"}, {"cart_items", *json::parse(lines)}}, data);

    const Json expected = *json::parse(result);
    QCOMPARE(answer["result"].size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
      QCOMPARE(answer["result"][i]["id"], expected[i][0]);
      // Merged amounts are compared in whole cents, so a sum that lands a fraction off still
      // matches.
      QCOMPARE(money::toCents(answer["result"][i]["taxAmount"].get<double>()),
               money::toCents(expected[i][1].get<double>()));
      // Each merged entry carries display_name; its value is not checked here.
      QVERIFY(answer["result"][i].contains("display_name"));
    }
    const Json perLine = *json::parse(lineTotals);
    QCOMPARE(answer["taxAppliedResult"].size(), perLine.size());
    for (size_t i = 0; i < perLine.size(); ++i) {
      const Json &got = answer["taxAppliedResult"][i];
      QCOMPARE(got["id"], perLine[i][0]);
      // Per-line totals are compared exactly as doubles, unlike the merged amounts above.
      QCOMPARE(got["totalTax"].get<double>(), perLine[i][1].get<double>());
      QCOMPARE(got["subTotal"].get<double>(), perLine[i][2].get<double>());
    }
  }

  void offlineTaxLevelsAndCounts() {
    TaxCalculationRelatedData data;
    data.products = catalogue(Json::array({product("A", "Flower")}));
    data.taxes = TaxModal::listFromJson(Json::array({taxDef("L1", 1, 10), taxDef("L2", 2, 5), taxDef("L3", 3, 1)}));
    data.assignments = TaxAssignmentModal::listFromJson(Json::array({rule("R", {"L1", "L2", "L3"})}));
    // An empty warehouse id still gets the rule, which has no province list.
    const Json answer = TaxCalculator::answer(Json{{"warehouse_id", ""}, {"cart_items", {line("A", 100.0)}}}, data);
    const Json &l = answer["taxAppliedResult"][0];
    // Each level counts the taxes applied at it, one each here, and the subtotal before tax is
    // kept as 100.0.
    QCOMPARE(l["totalLevel1Taxes"], Json(1));
    QCOMPARE(l["totalLevel2Taxes"], Json(1));
    QCOMPARE(l["totalLevel3Taxes"], Json(1));
    QCOMPARE(l["subTotalWithoutTax"], Json(100.0));
    // The per-line entry's keys must appear in exactly this order.
    QCOMPARE(keysOf(l), (QStringList{"id", "subTotal", "itemId", "subTotalWithoutTax", "totalTax", "taxes",
                                     "totalLevel1Taxes", "totalLevel2Taxes", "totalLevel3Taxes"}));
  }

  void offlineTaxBadRequests_data() {
    QTest::addColumn<QByteArray>("request");
    // A null item code, an integer subTotal, a non-text warehouse or cart_items that is not a list
    // makes the request unreadable.
    QTest::newRow("item code null") << QByteArray(R"({"warehouse_id":"W","cart_items":[{"id":null,"subTotal":1.0}]})");
    QTest::newRow("subTotal integer") << QByteArray(R"({"warehouse_id":"W","cart_items":[{"id":"A","subTotal":1}]})");
    QTest::newRow("warehouse not text") << QByteArray(R"({"warehouse_id":7,"cart_items":[]})");
    QTest::newRow("cart_items not a list") << QByteArray(R"({"warehouse_id":"W","cart_items":{}})");
  }
  void offlineTaxBadRequests() {
    QFETCH(QByteArray, request);
    TaxCalculationRelatedData data;
    data.products = catalogue(Json::array({product("A", "Flower")}));
    data.taxes = TaxModal::listFromJson(Json::array({taxDef("T", 1, 10)}));
    data.assignments = TaxAssignmentModal::listFromJson(Json::array({rule("R", {"T"})}));
    // No tax, and said: the sale cannot take this answer for a tax of $0.
    QCOMPARE(json::dump(TaxCalculator::answer(*json::parse(request), data)),
             QByteArray(R"({"result":[],"taxAppliedResult":[],"unreadable":true})"));
  }

  // A line whose item the tables do not hold is named in the answer: its tax is unknown, never $0.
  void offlineTaxNamesItemsNotFound() {
    TaxCalculationRelatedData data;
    data.products = catalogue(Json::array({product("A", "Flower")}));
    data.taxes = TaxModal::listFromJson(Json::array({taxDef("T", 1, 10)}));
    data.assignments = TaxAssignmentModal::listFromJson(Json::array({rule("R", {"T"})}));
    const Json answer = TaxCalculator::answer(
        *json::parse(QByteArray(R"({"warehouse_id":"W","cart_items":[{"id":"A","subTotal":10.0},{"id":"NEW","subTotal":5.0}]})")),
        data);
    // NEW has no product row: it is listed under notWorkedOut, and only A's tax is merged.
    QCOMPARE(answer["notWorkedOut"], Json::array({"NEW"}));
    QCOMPARE(answer["result"].size(), size_t(1));
    // When the data itself is flagged unreadable, the answer says so even for an empty cart.
    data.unreadable = true;
    QCOMPARE(TaxCalculator::answer(*json::parse(QByteArray(R"({"warehouse_id":"W","cart_items":[]})")), data)["unreadable"],
             Json(true));
  }
};

// Runs the tests without a GUI application object; the moc include supplies the meta-object code
// for the Q_OBJECT class in this file.
QTEST_GUILESS_MAIN(TestCartRecords)
#include "test_cart_records.moc"
