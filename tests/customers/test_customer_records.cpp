// The customer search row and the customer detail read from the back office's customer: strict keys, the
// composed name, gram_limit, the fixed values, the keys read and not written, one bad row per page, dates.
#include <QtTest>

#include "app/model/record_read_error.h"
#include "app/model/customer/customer_records.h"
#include "app/model/customer/get_customer_data.h"
#include "app/model/customer/filter_customer_model.h"
#include "core/json.h"
#include "support/log_capture.h"

using namespace customer_records;

namespace {
// Turns a literal JSON text into a Json value; the data tables hold their rows as raw bytes, and
// each test parses them here.
Json parse(const char *text) { return *json::parse(std::string(text)); }
} // namespace

class TestCustomerRecords : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void rowName_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("name");
    // The name is first_name, a space and last_name; the row's own "name" key plays no part, so
    // "ignored" does not reach the result.
    QTest::newRow("both") << QByteArray(R"({"first_name":"Ann","last_name":"Lee","name":"ignored"})") << "Ann Lee";
    // Nothing is trimmed: a missing last name leaves the trailing space, and with neither part the
    // name is a single space.
    QTest::newRow("first only") << QByteArray(R"({"first_name":"Ann"})") << "Ann ";
    QTest::newRow("neither") << QByteArray(R"({"first_name":null})") << " ";
  }
  // The same composed name must come out of the search row reader, the detail reader and the
  // search row's written document.
  void rowName() {
    QFETCH(QByteArray, row);
    QFETCH(QString, name);
    const Json j = parse(row.constData());
    QCOMPARE(readSearchRow(j).name, name);
    QCOMPARE(readCustomerDetail(j).name, name);
    QCOMPARE(searchRowDocument(readSearchRow(j))["name"], Json(json::toStd(name)));
  }

  // gram_limit is read as a whole number from text, an integer or a real. 28.5 gives 28 with its
  // fraction dropped, and an absent or null key gives 0.
  void rowGramLimit_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<qint64>("gramLimit");
    QTest::newRow("text") << QByteArray(R"({"gram_limit":"28"})") << qint64(28);
    QTest::newRow("absent") << QByteArray(R"({})") << qint64(0);
    QTest::newRow("null") << QByteArray(R"({"gram_limit":null})") << qint64(0);
    QTest::newRow("integer") << QByteArray(R"({"gram_limit":30})") << qint64(30);
    QTest::newRow("real") << QByteArray(R"({"gram_limit":28.5})") << qint64(28);
  }
  void rowGramLimit() {
    QFETCH(QByteArray, row);
    QFETCH(qint64, gramLimit);
    const FilterCustomerData r = readSearchRow(parse(row.constData()));
    QCOMPARE(r.gram_limit, gramLimit);
    // The written document holds the number that was read, so the text "28" goes out as the
    // integer 28.
    QCOMPARE(searchRowDocument(r)["gram_limit"], Json(gramLimit));
  }

  void rowWritesItsFixedKeys() {
    const FilterCustomerData r = readSearchRow(parse(
        R"({"id":"C-1","idx":7,"so_required":1,"email_id":"a@b.c","email_address":"x","springBigPointsBalance":5,
            "date_of_birth":"1990-04-07","loyaltyPoints":1250,"unknown_key":1})"));
    const Json out = searchRowDocument(r);
    // The search row's document has 80 keys, whatever the input held, with "id" first; the nine
    // keys sent here change only some of the values.
    QCOMPARE(out.size(), size_t(80));
    QCOMPARE(out.begin().key(), std::string("id"));
    // idx and so_required are read, but they are written as fixed values, 0 and null, and not as
    // they were sent.
    QCOMPARE(out["idx"], Json(0));
    QVERIFY(out["so_required"].is_null());
    QCOMPARE(out["email_id"], Json("a@b.c"));
    QCOMPARE(out["email_address"], Json("x"));
    // The balance key and an unknown key are both read, but both are left out of the document.
    QVERIFY(!out.contains("springBigPointsBalance"));
    QVERIFY(!out.contains("unknown_key"));
    // A date-only birth date is written with a midnight time added: 1990-04-07 becomes
    // 1990-04-07T00:00:00.000.
    QCOMPARE(out["date_of_birth"], Json("1990-04-07T00:00:00.000"));
    // A numeric loyaltyPoints is kept as text ("1250"); with no loyaltyPoints the optional holds
    // nothing rather than "0".
    QCOMPARE(r.loyaltyPointsText.value(), QStringLiteral("1250"));
    QVERIFY(!readSearchRow(Json::object()).loyaltyPointsText);
  }

  void detailReadsItsKinds() {
    const Data d = readCustomerDetail(parse(
        R"({"id":"C-2","so_required":true,"docstatus":1.0,"email_id":"a@b.c","date_of_birth":"1990-03-05",
            "loyaltyPoints":1250,"totalLoyaltyPointsEarned":1500,"totalLoyaltyPointsEarnedValue":15,
            "totalLoyaltyPointsRedeemed":250,"totalLoyaltyPointsRedeemedValue":2.5,"loyaltyPointsValue":12.5,
            "springBigPointsBalance":340,"idx":3})"));
    const Json out = customerDetailDocument(d);
    // The detail document has 40 keys. Unlike the search row, it keeps so_required as a bool,
    // docstatus as a real and the birth date without a time.
    QCOMPARE(out.size(), size_t(40));
    QCOMPARE(out["so_required"], Json(true));
    QCOMPARE(out["docstatus"], Json(1.0));
    QVERIFY(out["idx"].is_null());
    QCOMPARE(out["date_of_birth"], Json("1990-03-05"));
    // An absent companies key is written as an empty list.
    QCOMPARE(out["companies"], Json::array());
    // Kept for the pages, never written.
    QCOMPARE(d.email_id.value(), QStringLiteral("a@b.c"));
    QVERIFY(!out.contains("email_id"));
    QVERIFY(!out.contains("totalLoyaltyPointsRedeemedValue"));
    // figure() gives a number as text in its read form, 2.5 as "2.5" and 1250 as "1250", and gives
    // "0" when the key is absent.
    QCOMPARE(d.figure("loyaltyPoints"), QStringLiteral("1250"));
    QCOMPARE(d.figure("totalLoyaltyPointsRedeemed"), QStringLiteral("250"));
    QCOMPARE(d.figure("totalLoyaltyPointsRedeemedValue"), QStringLiteral("2.5"));
    QCOMPARE(d.figure("totalLoyaltyPointsEarned"), QStringLiteral("1500"));
    QCOMPARE(readCustomerDetail(Json::object()).figure("loyaltyPoints"), QStringLiteral("0"));
    QVERIFY(customerDetailDocument(readCustomerDetail(Json::object()))["date_of_birth"].is_null());
  }

  // TZ is set to New York, where UTC midnight is still the previous evening; the expected 7 April
  // shows that the date is taken from the text and not converted to local time.
  void birthDateIsTheTextsOwnDate() {
    const QByteArray tz = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    const Data d = readCustomerDetail(Json{{"date_of_birth", "1990-04-07T00:00:00Z"}});
    QCOMPARE(d.dateOfBirthText(), QStringLiteral("1990-04-07"));
    QCOMPARE(customerDetailDocument(d)["date_of_birth"], Json("1990-04-07"));
    qputenv("TZ", tz);
  }

  // The same key with the kind each reader refuses.
  void strictKeys_data() {
    QTest::addColumn<QByteArray>("customer");
    QTest::addColumn<bool>("rowRejects");
    QTest::addColumn<bool>("detailRejects");
    // The readers differ on kinds. The search row refuses a bool dn_required and a real docstatus,
    // both of which the detail accepts; the detail refuses an integer dn_required or so_required
    // and a numeric phone_no, which the row accepts.
    QTest::newRow("mobile_no number") << QByteArray(R"({"mobile_no":4165550101})") << true << true;
    QTest::newRow("dn_required bool") << QByteArray(R"({"dn_required":true})") << true << false;
    QTest::newRow("dn_required int") << QByteArray(R"({"dn_required":1})") << false << true;
    QTest::newRow("so_required int") << QByteArray(R"({"so_required":1})") << false << true;
    QTest::newRow("docstatus real") << QByteArray(R"({"docstatus":1.5})") << true << false;
    QTest::newRow("phone_no number") << QByteArray(R"({"phone_no":5})") << false << true;
    QTest::newRow("creation not ISO") << QByteArray(R"({"creation":"21/03/2024"})") << true << true;
    QTest::newRow("gram_limit words") << QByteArray(R"({"gram_limit":"lots"})") << true << false;
    QTest::newRow("companies map") << QByteArray(R"({"companies":{}})") << false << true;
  }
  void strictKeys() {
    QFETCH(QByteArray, customer);
    QFETCH(bool, rowRejects);
    QFETCH(bool, detailRejects);
    const Json j = parse(customer.constData());
    // Each reader runs in its own try, so a throw from the row reader still lets the detail reader
    // be checked.
    bool rowFailed = false, detailFailed = false;
    try {
      readSearchRow(j);
    } catch (const RecordReadError &) {
      rowFailed = true;
    }
    try {
      readCustomerDetail(j);
    } catch (const RecordReadError &) {
      detailFailed = true;
    }
    QCOMPARE(rowFailed, rowRejects);
    QCOMPARE(detailFailed, detailRejects);
  }

  void oneBadRowIsSkippedAndLogged() {
    LogCapture log;
    const QList<FilterCustomerData> rows = readSearchRows(parse(
        R"([{"id":"C-1"},{"id":"C-BAD","mobile_no":5},{"id":{"x":1},"docstatus":"x"},{"id":"C-4"}])"));
    // Two of the four rows are dropped: one with a numeric mobile_no and one whose id is a map.
    // The remaining two keep their order.
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows.at(0).id, QStringLiteral("C-1"));
    QCOMPARE(rows.at(1).id, QStringLiteral("C-4"));
    // The log names the skipped row by its id and by its position in the list.
    QVERIFY(log.text().contains("C-BAD"));
    QVERIFY(log.text().contains("position 2"));
    // A null reply gives no rows, but an object where a list belongs throws instead of giving an
    // empty list.
    QVERIFY(readSearchRows(Json()).isEmpty());
    QVERIFY_THROWS_EXCEPTION(RecordReadError, readSearchRows(Json{{"id", "C-1"}}));
  }

  // A placeholder row holds nothing; a read row keeps its written record, which is all that is written.
  void rowsKeepTheirRecord() {
    // A default-constructed row is a placeholder and writes an empty object, not the 80 fixed
    // keys.
    QVERIFY(FilterCustomerData().isPlaceholder());
    QCOMPARE(searchRowDocument(FilterCustomerData()), Json::object());
    const FilterCustomerData r = readSearchRow(Json{{"id", "C-9"}});
    QVERIFY(!r.isPlaceholder());
    // Writing, reading back and writing again gives the same text, so the kept record carries
    // everything that is written.
    QCOMPARE(json::dump(searchRowDocument(readSearchRow(searchRowDocument(r)))), json::dump(searchRowDocument(r)));
  }

  // The loyalty points' value the customer list shows: a number or a number text; anything else is 0.
  void loyaltyPointsAmount_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<double>("amount");
    QTest::newRow("real") << QByteArray("12.5") << 12.5;
    QTest::newRow("integer") << QByteArray("7") << 7.0;
    QTest::newRow("negative") << QByteArray("-3.25") << -3.25;
    // Number text is trimmed before it is read (" 4.75 " gives 4.75); text that overflows a
    // double, such as 1e999, counts as no number and gives 0.
    QTest::newRow("number text") << QByteArray(R"(" 4.75 ")") << 4.75;
    QTest::newRow("text of no number") << QByteArray(R"("n/a")") << 0.0;
    QTest::newRow("empty text") << QByteArray(R"("")") << 0.0;
    QTest::newRow("text of no finite number") << QByteArray(R"("1e999")") << 0.0;
    QTest::newRow("null") << QByteArray("null") << 0.0;
    QTest::newRow("true") << QByteArray("true") << 0.0;
    QTest::newRow("list") << QByteArray("[12]") << 0.0;
    QTest::newRow("map") << QByteArray(R"({"value":12})") << 0.0;
  }
  void loyaltyPointsAmount() {
    QFETCH(QByteArray, value);
    QFETCH(double, amount);
    GetCustomerData customer;
    customer.loyaltyPointsValue = KeptValue(*json::parse(value));
    QCOMPARE(customer.loyaltyPointsAmount(), amount);
  }

  void detailModel() {
    // A customer that is not an object throws; an object holding only an id still writes all 40
    // keys.
    QVERIFY_THROWS_EXCEPTION(RecordReadError, readCustomerDetail(Json("x")));
    const Data d = readCustomerDetail(Json{{"id", "C-9"}});
    QCOMPARE(d.id, QStringLiteral("C-9"));
    QCOMPARE(customerDetailDocument(d)["id"], Json("C-9"));
    QCOMPARE(customerDetailDocument(d).size(), size_t(40));
  }
};

QTEST_GUILESS_MAIN(TestCustomerRecords)
#include "test_customer_records.moc"
