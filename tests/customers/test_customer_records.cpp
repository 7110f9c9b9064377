// The customer search row and the customer detail read from the back office's customer: strict keys, the
// composed name, gram_limit, the fixed values, the keys read and not written, one bad row per page, dates.
#include <QtTest>

#include "app/model/record_read_error.h"
#include "app/model/customer/filter_customer_model.h"
#include "core/json.h"
#include "support/log_capture.h"

namespace {
Json parse(const char *text) { return *json::parse(std::string(text)); }
} // namespace

class TestCustomerRecords : public QObject {
  Q_OBJECT

private Q_SLOTS:
  void rowName_data() {
    QTest::addColumn<QByteArray>("row");
    QTest::addColumn<QString>("name");
    QTest::newRow("both") << QByteArray(R"({"first_name":"Ann","last_name":"Lee","name":"ignored"})") << "Ann Lee";
    QTest::newRow("first only") << QByteArray(R"({"first_name":"Ann"})") << "Ann ";
    QTest::newRow("neither") << QByteArray(R"({"first_name":null})") << " ";
  }
  void rowName() {
    QFETCH(QByteArray, row);
    QFETCH(QString, name);
    const Json j = parse(row.constData());
    QCOMPARE(FilterCustomerData::fromJson(j).name, name);
    QCOMPARE(Data::fromJson(j).name, name);
    QCOMPARE(FilterCustomerData::fromJson(j).toJson()["name"], Json(json::toStd(name)));
  }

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
    const FilterCustomerData r = FilterCustomerData::fromJson(parse(row.constData()));
    QCOMPARE(r.gram_limit, gramLimit);
    QCOMPARE(r.toJson()["gram_limit"], Json(gramLimit));
  }

  void rowWritesItsFixedKeys() {
    const FilterCustomerData r = FilterCustomerData::fromJson(parse(
        R"({"id":"C-1","idx":7,"so_required":1,"email_id":"a@b.c","email_address":"x","springBigPointsBalance":5,
            "date_of_birth":"1990-04-07","loyaltyPoints":1250,"unknown_key":1})"));
    const Json out = r.toJson();
    QCOMPARE(out.size(), size_t(80));
    QCOMPARE(out.begin().key(), std::string("id"));
    QCOMPARE(out["idx"], Json(0));
    QVERIFY(out["so_required"].is_null());
    QCOMPARE(out["email_id"], Json("a@b.c"));
    QCOMPARE(out["email_address"], Json("x"));
    QVERIFY(!out.contains("springBigPointsBalance"));
    QVERIFY(!out.contains("unknown_key"));
    QCOMPARE(out["date_of_birth"], Json("1990-04-07T00:00:00.000"));
    QCOMPARE(r.loyaltyPointsText.value(), QStringLiteral("1250"));
    QVERIFY(!FilterCustomerData::fromJson(Json::object()).loyaltyPointsText);
  }

  void detailReadsItsKinds() {
    const Data d = Data::fromJson(parse(
        R"({"id":"C-2","so_required":true,"docstatus":1.0,"email_id":"a@b.c","date_of_birth":"1990-03-05",
            "loyaltyPoints":1250,"totalLoyaltyPointsEarned":1500,"totalLoyaltyPointsEarnedValue":15,
            "totalLoyaltyPointsRedeemed":250,"totalLoyaltyPointsRedeemedValue":2.5,"loyaltyPointsValue":12.5,
            "springBigPointsBalance":340,"idx":3})"));
    const Json out = d.toJson();
    QCOMPARE(out.size(), size_t(40));
    QCOMPARE(out["so_required"], Json(true));
    QCOMPARE(out["docstatus"], Json(1.0));
    QVERIFY(out["idx"].is_null());
    QCOMPARE(out["date_of_birth"], Json("1990-03-05"));
    QCOMPARE(out["companies"], Json::array());
    // Kept for the pages, never written.
    QCOMPARE(d.email_id.value(), QStringLiteral("a@b.c"));
    QVERIFY(!out.contains("email_id"));
    QVERIFY(!out.contains("totalLoyaltyPointsRedeemedValue"));
    QCOMPARE(d.figure("loyaltyPoints"), QStringLiteral("1250"));
    QCOMPARE(d.figure("totalLoyaltyPointsRedeemed"), QStringLiteral("250"));
    QCOMPARE(d.figure("totalLoyaltyPointsRedeemedValue"), QStringLiteral("2.5"));
    QCOMPARE(d.figure("totalLoyaltyPointsEarned"), QStringLiteral("1500"));
    QCOMPARE(Data::fromJson(Json::object()).figure("loyaltyPoints"), QStringLiteral("0"));
    QVERIFY(Data::fromJson(Json::object()).toJson()["date_of_birth"].is_null());
  }

  void birthDateIsTheTextsOwnDate() {
    const QByteArray tz = qgetenv("TZ");
    qputenv("TZ", "America/New_York");
    const Data d = Data::fromJson(Json{{"date_of_birth", "1990-04-07T00:00:00Z"}});
    QCOMPARE(d.dateOfBirthText(), QStringLiteral("1990-04-07"));
    QCOMPARE(d.toJson()["date_of_birth"], Json("1990-04-07"));
    qputenv("TZ", tz);
  }

  // The same key with the kind each reader refuses.
  void strictKeys_data() {
    QTest::addColumn<QByteArray>("customer");
    QTest::addColumn<bool>("rowRejects");
    QTest::addColumn<bool>("detailRejects");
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
    bool rowFailed = false, detailFailed = false;
    try {
      FilterCustomerData::fromJson(j);
    } catch (const RecordReadError &) {
      rowFailed = true;
    }
    try {
      Data::fromJson(j);
    } catch (const RecordReadError &) {
      detailFailed = true;
    }
    QCOMPARE(rowFailed, rowRejects);
    QCOMPARE(detailFailed, detailRejects);
  }

  void oneBadRowIsSkippedAndLogged() {
    LogCapture log;
    const FilterCustomerModel m = FilterCustomerModel::fromJson(parse(
        R"({"data":[{"id":"C-1"},{"id":"C-BAD","mobile_no":5},{"id":{"x":1},"docstatus":"x"},{"id":"C-4"}]})"));
    QCOMPARE(m.data->size(), 2);
    QCOMPARE(m.data->at(0).id, QStringLiteral("C-1"));
    QCOMPARE(m.data->at(1).id, QStringLiteral("C-4"));
    QVERIFY(log.text().contains("C-BAD"));
    QVERIFY(log.text().contains("position 2"));
    QVERIFY(FilterCustomerModel::fromJson(Json::object()).data->isEmpty());
  }

  void detailModel() {
    QVERIFY(!GetCustomerByDetailModel::fromJson(Json::object()).data);
    QVERIFY_THROWS_EXCEPTION(RecordReadError, GetCustomerByDetailModel::fromJson(Json{{"data", "x"}}));
    const auto m = GetCustomerByDetailModel::fromJson(Json{{"data", {{"id", "C-9"}}}});
    QCOMPARE(m.data->id, QStringLiteral("C-9"));
    QCOMPARE(m.toJson()["data"]["id"], Json("C-9"));
  }
};

QTEST_GUILESS_MAIN(TestCustomerRecords)
#include "test_customer_records.moc"
