// The records read and written by key tables, held to the documents they wrote before they were tables: each
// case of fixtures/record_documents.json is a document as the back office or a store gives it (the local back
// office's own replies and fixtures among them) and the exact bytes the record writes after reading it, or
// "refused" where reading it fails.
#include <QtTest>
#include "core/json.h"

#include "app/model/customer/get_customer_data.h"
#include "app/model/customer/get_store_data.h"
#include "app/model/items_model/embedded_barcode_rule.h"
#include "app/model/items_model/item_detail_data.h"
#include "app/model/items_model/item_group_data.h"
#include "app/model/order_model/invoice_detail_model.h"
#include "app/model/printer_model/printer_model.h"
#include "app/model/record_read_error.h"

#include <QFile>
#include <ctime>

namespace {

QString fixturePath() { return QStringLiteral(RECORDS_FIXTURES "/record_documents.json"); }

Json loadCases() {
  QFile f(fixturePath());
  if (!f.open(QIODevice::ReadOnly)) return Json();
  return json::parse(f.readAll()).value_or(Json());
}

// What the record named `record` writes after reading `in`; none when it refuses the document.
std::optional<Json> writtenForm(const std::string &record, const Json &in) {
  try {
    if (record == "printer") return PrinterModel::fromJson(in).toJson();
    if (record == "barcode rule") {
      const auto rule = EmbeddedBarcodeRule::tryFromJson(in);
      return rule ? std::optional<Json>(rule->toJson()) : std::nullopt;
    }
    if (record == "stores") return GetAllStoreDataModel::fromJson(in).toJson();
    if (record == "item groups") {
      const auto groups = GetAllItemsGroupModel::tryFromJson(in);
      return groups ? std::optional<Json>(groups->toJson()) : std::nullopt;
    }
    if (record == "customers page") return GetAllCustomerModel::fromJson(in).toJson();
    if (record == "item detail") return ItemDetailData::fromJson(in).toJson();
    if (record == "invoice detail") return InvoiceDetailModel::fromJson(in).toJson();
  } catch (const RecordReadError &) {
    return std::nullopt;
  }
  throw std::logic_error("unknown record " + record);
}

} // namespace

class TestRecordTables : public QObject {
  Q_OBJECT
private Q_SLOTS:
  void initTestCase() {
    // Dates without a zone keep their wall clock whatever the machine's zone.
    qputenv("TZ", "America/New_York");
    tzset();
  }

  void documentsWrittenAsBefore_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QByteArray>("in");
    QTest::addColumn<QByteArray>("out");
    const Json cases = loadCases();
    QVERIFY2(cases.is_array() && !cases.empty(), qPrintable(fixturePath()));
    for (const Json &c : cases) {
      const std::string record = c.at("record").get<std::string>();
      const std::string name = record + ": " + c.at("name").get<std::string>();
      QTest::newRow(name.c_str()) << QString::fromStdString(record) << json::dump(c.at("in"))
                                  << (c.at("out") == Json("refused") ? QByteArray("refused") : json::dump(c.at("out")));
    }
  }
  void documentsWrittenAsBefore() {
    QFETCH(QString, record);
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    const std::optional<Json> written = writtenForm(record.toStdString(), *json::parse(in));
    QCOMPARE(written ? json::dump(*written) : QByteArray("refused"), out);
    if (!written) return;
    // What a record writes reads back to the same document.
    // (The warehouses are read from "result" and written under "data"; the item detail's written form is
    // the log's.)
    if (record == QLatin1String("stores") || record == QLatin1String("item detail")) return;
    const std::optional<Json> again = writtenForm(record.toStdString(), *written);
    QVERIFY(again);
    QCOMPARE(json::dump(*again), out);
  }

  // The split of a scanned code, as the product controller hands it on.
  void scannedCodeSplitWrittenAsBefore() {
    const Json rule = Json::parse(R"({"total_digits":12,"sku_starting":2,"sku_length":5,"price_starting":7,"price_length":5})");
    QCOMPARE(json::dump(splitScannedCode(QStringLiteral("212345004995"), rule).toJson()),
             QByteArray(R"({"sku":"12345","price":4.99,"upc":"212345004995","batchNo":""})"));
    QCOMPARE(json::dump(splitScannedCode(QStringLiteral("0123"), Json()).toJson()),
             QByteArray(R"({"sku":"","price":0.0,"upc":"0123","batchNo":""})"));
    const EmbeddedBarcodeSplit bad = splitScannedCode(QStringLiteral("212345004995"), Json::parse(R"({"sku_length":"five"})"));
    QCOMPARE(bad.outcome, EmbeddedBarcodeSplit::Outcome::BadRule);
    QVERIFY2(bad.error.contains(QLatin1String("sku_length")), qPrintable(bad.error));
  }
};

QTEST_GUILESS_MAIN(TestRecordTables)
#include "test_record_tables.moc"
