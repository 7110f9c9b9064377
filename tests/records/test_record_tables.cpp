// The records read and written by key tables, held to the documents they wrote before they were tables: each
// case of fixtures/record_documents.json is a document as the back office or a store gives it (the local back
// office's own replies and fixtures among them) and the exact bytes the record writes after reading it, or
// "refused" where reading it fails. A receipt invoice case writes the receipt's cart document with the time each
// payment row prints; its invoice may be another case's document ("inCase") or one the sale made ("inFile",
// under tests/: the posted and the kept invoice of the cart suite's golden files).
#include <QtTest>
#include "core/json.h"

#include "app/model/customer/get_customer_data.h"
#include "app/model/customer/get_store_data.h"
#include "app/model/items_model/embedded_barcode_rule.h"
#include "app/model/items_model/item_detail_data.h"
#include "app/model/items_model/item_group_data.h"
#include "app/model/items_model/main_items_model.h"
#include "utils/local_storage/product_list_model.h"
#include "app/model/order_model/invoice_detail_model.h"
#include "app/model/printer_model/printer_model.h"
#include "app/model/record_read_error.h"
#include "support/scoped_clock.h"
#include "utils/printer_utils/receipt_invoice.h"

#include <QFile>
#include <ctime>
#include <map>

namespace {

QString fixturePath() { return QStringLiteral(RECORDS_FIXTURES "/record_documents.json"); }

Json loadCases() {
  QFile f(fixturePath());
  if (!f.open(QIODevice::ReadOnly)) return Json();
  return json::parse(f.readAll()).value_or(Json());
}

Json loadFile(const QString &path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) throw std::runtime_error("cannot open " + path.toStdString());
  return json::parse(f.readAll()).value_or(Json());
}

// The receipt's cart document of an invoice, with the time each payment row prints; the time of printing
// (where the invoice has none) is a fixed one.
std::optional<Json> receiptForm(const Json &invoice) {
  ScopedClock clock(QDateTime(QDate(2026, 12, 14), QTime(15, 4, 5), Qt::UTC));
  try {
    const TotalCartData cart = mapInvoiceDataAsCartData(invoice);
    Json out = cart.toJson();
    Json times = Json::array();
    for (const PaymentSchedule &p : cart.payment_schedule) times.push_back(p.modifiedText.toStdString());
    out["paymentTimes"] = std::move(times);
    return out;
  } catch (const std::exception &) {
    return std::nullopt;
  }
}

// What the sale list's card shows of a stored item.
Json cardForm(const ProductCardRow &row) {
  Json variants = Json::array();
  for (const ProductCardRow::Variant &v : row.variants)
    variants.push_back(Json{{"grams", v.grams}, {"itemCode", v.itemCode.toStdString()}});
  return Json{{"id", row.id.toStdString()},
              {"itemCode", row.itemCode.toStdString()},
              {"catalogSku", row.catalogSku.toStdString()},
              {"itemName", row.itemName.toStdString()},
              {"priceText", row.priceText.toStdString()},
              {"actualQuantity", row.actualQuantity},
              {"supplierSku", row.supplierSku.toStdString()},
              {"itemGroup", row.itemGroup.toStdString()},
              {"variants", std::move(variants)},
              {"volume", row.volume.toStdString()},
              {"weight", row.weight}};
}

// What the record named `record` writes after reading `in`; none when it refuses the document. A list of
// catalogue items it refuses is written as the message it gives.
std::optional<Json> writtenForm(const std::string &record, const Json &in) {
  if (record == "receipt invoice") return receiptForm(in);
  if (record == "product card") return cardForm(ProductCardRow::fromJson(in));
  if (record == "catalogue items") {
    QString error;
    const std::optional<MainItemsModel> items = MainItemsModel::tryFromJson(in, &error);
    if (!items) return Json{{"refused", error.toStdString()}};
    return items->toJson();
  }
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
    std::map<std::string, Json> byName;
    for (const Json &c : cases)
      if (c.contains("in")) byName[c.at("record").get<std::string>() + ": " + c.at("name").get<std::string>()] = c.at("in");
    for (const Json &c : cases) {
      const std::string record = c.at("record").get<std::string>();
      const std::string name = record + ": " + c.at("name").get<std::string>();
      Json in = c.contains("inCase") ? byName.at(c.at("inCase").get<std::string>())
                : c.contains("inFile") ? loadFile(QStringLiteral(TESTS_DIR "/") + QString::fromStdString(c.at("inFile").get<std::string>()))
                                       : c.at("in");
      if (c.contains("inKey")) in = Json(in.at(c.at("inKey").get<std::string>()));
      if (c.contains("wrapIn")) in = Json{{c.at("wrapIn").get<std::string>(), Json::array({in})}};
      QTest::newRow(name.c_str()) << QString::fromStdString(record) << json::dump(in)
                                  << (c.at("out") == Json("refused") ? QByteArray("refused") : json::dump(c.at("out")));
    }
  }
  void documentsWrittenAsBefore() {
    QFETCH(QString, record);
    QFETCH(QByteArray, in);
    QFETCH(QByteArray, out);
    const std::optional<Json> written = writtenForm(record.toStdString(), *json::parse(in));
    if (qEnvironmentVariableIsSet("RECORDS_SHOW_WRITTEN"))
      qInfo().noquote() << "WRITTEN" << QTest::currentDataTag() << (written ? json::dump(*written) : QByteArray("refused"));
    QCOMPARE(written ? json::dump(*written) : QByteArray("refused"), out);
    if (!written) return;
    // What a record writes reads back to the same document.
    // (The warehouses are read from "result" and written under "data"; the item detail's written form is
    // the log's; a receipt invoice becomes a cart document and a stored item a card; a refused list of
    // catalogue items its message.)
    if (record == QLatin1String("stores") || record == QLatin1String("item detail") ||
        record == QLatin1String("receipt invoice") || record == QLatin1String("product card") || written->contains("refused"))
      return;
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
