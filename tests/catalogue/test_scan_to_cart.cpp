// Scan-to-cart against the local back office: where a code is looked for (local catalogue, items on screen,
// back office), the embedded-barcode rule through a scan, the weight limit, scans handled one at a time,
// open-price approval, and the product card naming its own item.
#include <QtTest>
#include "core/json.h"

#include "app/model/items_model/main_item_records.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/sales_controller/product_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/controller/sales_controller/sales_dialogs.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/model/items_model/embedded_barcode_rule.h"
#include "core/money.h"
#include "core/navigator.h"
#include "core/registry.h"
#include "core/task.h"
#include "support/back_office_services.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/recording_notifier.h"
#include "support/sale_services.h"
#include "support/temp_stores.h"
#include "support/process_guard.h"
#include "support/failing_replies.h"
#include "support/terminal_controllers.h"
#include "utils/app_paths.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/product_storage.h"
#include "utils/local_storage/record_store.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/settings_repository.h"
#include "support/back_office_reads.h"

#include <QCoroTask>

namespace {

class Dialogs : public SalesDialogs {
public:
  int overweight = 0;
  void showoverWeightCartDialog() override { ++overweight; }
};

using office::reply;

// A small item of our own for the local catalogue.
Json ownItem(const std::string &code, double price, Json weight, Json qty = 10, std::string upc = std::string()) {
  Json j = Json::object();
  j["id"] = "own-" + code;
  j["item_code"] = code;
  j["name"] = "Own " + code;
  j["item_name"] = "Own " + code;
  j["item_group"] = "Flower";
  j["stock_uom"] = "Each";
  j["price_list_rate"] = price;
  j["equivalent_to"] = weight;
  j["actual_qty"] = qty;
  j["upc"] = upc.empty() ? Json(nullptr) : Json(upc);
  j["supplier_sku"] = "S-" + code;
  return j;
}

AddToCartRequest byItemCode(const QString &code) {
  AddToCartRequest r;
  r.itemCode = code;
  return r;
}
AddToCartRequest byUpc(const QString &upc) {
  AddToCartRequest r;
  r.upc = upc;
  return r;
}

// The supervisor's answers (free coroutines: a coroutine lambda's captures would not outlive the lambda).
QCoro::Task<open_product_auth::Approval> approveLater(int ms) {
  co_await delay(ms);
  co_return open_product_auth::Approval{true, std::nullopt};
}
// The dialog's result map as the dialog's reader takes it.
QCoro::Task<open_product_auth::Approval> answerNow(Json answer) { co_return open_product_auth::approvalOf(answer); }

qint64 c(double v) { return money::toCents(v); }

int upcCheck(const QByteArray &eleven) {
  int odd = 0, even = 0;
  for (int i = 0; i < eleven.size(); ++i) (i % 2 == 0 ? odd : even) += eleven[i] - '0';
  return (10 - (odd * 3 + even) % 10) % 10;
}

// "2" + five-digit supplier SKU + five-digit price in cents + check digit.
QString embeddedCode(int sku, int cents) {
  const QByteArray eleven = "2" + QByteArray::number(sku) + QByteArray::number(cents).rightJustified(5, '0');
  return QString::fromLatin1(eleven + char('0' + upcCheck(eleven)));
}

} // namespace

class TestScanToCart : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  TempStores m_stores{TempStores::KeyValue | TempStores::Records};
  LocalBackOffice m_office;
  RecordingNotifier m_toasts;
  Dialogs m_dialogs;
  Json m_catalogue; // the back office's catalogue (40 items)
  SalesController *m_sale = nullptr;
  ProductController *m_product = nullptr;

  SalesController &sale() { return *m_sale; }
  ProductController &product() { return *m_product; }

  const Json &backOfficeItem(int n) { return m_catalogue[size_t(n - 1)]; }
  QString upcOf(int n) { return json::str(backOfficeItem(n), "upc"); }
  QString codeOf(int n) { return json::str(backOfficeItem(n), "item_code"); }

  // The local catalogue: back-office items 1..20 plus our own items.
  void storeCatalogue(const Json &extra = Json::array()) {
    Json rows = Json::array();
    for (int n = 1; n <= 20; ++n) rows.push_back(backOfficeItem(n));
    for (const auto &e : extra) rows.push_back(e);
    QVERIFY(CatalogueStore::beginGeneration());
    QVERIFY(CatalogueStore::writeRows(rows));
    QVERIFY(CatalogueStore::commitGeneration());
  }

  void scan(const QString &code) { QCoro::waitFor(product().handleAddToCartOnScannedValue(nullptr, code)); }

  QStringList lineCodes() {
    QStringList out;
    for (const auto &l : sale().activeCartItems.value()) out << l.itemCode();
    return out;
  }
  double lineRate(const QString &code) {
    for (const auto &l : sale().activeCartItems.value())
      if (l.itemCode() == code) return l.rate.value_or(-1);
    return -1;
  }
  double lineQty(const QString &code) {
    for (const auto &l : sale().activeCartItems.value())
      if (l.itemCode() == code) return l.qty;
    return 0;
  }
  int itemLookups() {
    int n = 0;
    for (const auto &e : m_office.journal("CATALOGS"))
      n += json::str(e, "path").contains("items/mobile-app") && !json::str(e, "query").contains("start");
    return n;
  }

  void storeRule() {
    QCoro::waitFor(SettingsRepository::refreshEmbeddedBarcode());
    QVERIFY(ProductStorageImp::init().getEmbeddedBarcode().is_object());
  }
  void dropRule() { RecordStore::box(QStringLiteral("embeddedBarcode")).remove(QStringLiteral("embeddedBarcode")); }

private Q_SLOTS:
  void initTestCase() {
    LocalBackOffice::Options options;
    options.catalogueSize = 40;
    options.seed = 1;
    const QString why = startBackOfficeServices(m_stores, m_office, m_toasts, options);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    SalesDialogs::setInstance(&m_dialogs);
    saveSelectedWareHouse(GetStoreData{QStringLiteral("WH-001"), QStringLiteral("Downtown Store")});
    m_catalogue = back_office_reads::catalogueRows(0);
    QCOMPARE(m_catalogue.size(), size_t(40));
    // Light items in the local catalogue, so that a few scans stay within the weight limit.
    for (auto &item : m_catalogue) item["equivalent_to"] = "1";
  }
  void init() {
    m_office.clearOverrides();
    quietPromotionsAndTaxes(m_office);
    dataStorages().remove(QStringLiteral("cart"));
    storeCatalogue();
    storeRule();
    m_office.clearJournal();
    m_toasts.toasts.clear();
    m_dialogs.overweight = 0;
    ProductController::setAuthDialog({});
    // Each test starts with its own sale and product controllers.
    restartTerminalControllers();
    m_sale = Get::find<SalesController>();
    m_product = Get::find<ProductController>();
  }
  void cleanup() {
    QTRY_COMPARE(product().pendingScans(), 0);
    QCoro::waitFor(sale().waitForTotals());
    m_product = nullptr;
  }
  void cleanupTestCase() {
    m_guard.reset();
    m_office.stop();
  }

  // ------------------------------------------------------------------ where a code is found

  void lookupOrder_data() {
    QTest::addColumn<int>("item");      // back-office item number
    QTest::addColumn<QString>("which"); // "upc", "additional", "code"
    QTest::addColumn<bool>("onScreen"); // the item is among the displayed items
    QTest::addColumn<int>("serverCalls");
    QTest::newRow("local by UPC") << 3 << "upc" << false << 0;
    QTest::newRow("local by additional UPC") << 5 << "additional" << false << 0;
    QTest::newRow("local by item code") << 6 << "code" << false << 0;
    QTest::newRow("on screen by UPC") << 22 << "upc" << true << 0;
    QTest::newRow("on screen by item code") << 23 << "code" << true << 0;
    // The on-screen search does not read the additional UPCs: the back office answers.
    QTest::newRow("on screen but by additional UPC") << 25 << "additional" << true << 1;
    QTest::newRow("back office by UPC") << 31 << "upc" << false << 1;
  }
  void lookupOrder() {
    QFETCH(int, item);
    QFETCH(QString, which);
    QFETCH(bool, onScreen);
    QFETCH(int, serverCalls);
    const Json &rec = backOfficeItem(item);
    if (onScreen) product().displayedItems.set({main_item_records::fromJson(rec)});
    const QString code = which == "upc"          ? upcOf(item)
                         : which == "additional" ? json::text(rec["additional_upc_list"][0])
                                                 : codeOf(item);
    QVERIFY(!code.isEmpty());

    scan(code);
    QCOMPARE(lineCodes(), QStringList{codeOf(item)});
    QCOMPARE(c(lineRate(codeOf(item))), c(rec["price_list_rate"].get<double>()));
    QCOMPARE(itemLookups(), serverCalls);
    QCOMPARE(m_toasts.titles(), QStringList{"Cart"}); // the new cart's own toast only
    // A record from the back office is not written into the local catalogue.
    QCOMPARE(CatalogueStore::findByItemCode(codeOf(item)).has_value(), item <= 20);

    // The same code again raises the line and says so.
    m_toasts.toasts.clear();
    scan(code);
    QCOMPARE(lineQty(codeOf(item)), 2.0);
    QCOMPARE(m_toasts.titles(), QStringList{"Item scan success!"});
    QCOMPARE(m_toasts.toasts.last().message, QStringLiteral("Item match found!"));
  }

  void notFoundAnywhere() {
    scan(QStringLiteral("999999999999"));
    QVERIFY(lineCodes().isEmpty());
    QCOMPARE(itemLookups(), 1);
    QVERIFY(m_toasts.countTitle("Item scan failed!") == 1);
    QCOMPARE(m_toasts.toasts.last().message, QStringLiteral("Item match not found!"));

    m_toasts.toasts.clear();
    scan(QString());
    QCOMPARE(m_toasts.titles(), QStringList{"Add to cart failed!"});
    QCOMPARE(m_toasts.toasts.last().message, QStringLiteral("Product scanned value is invalid!"));
  }

  // A look-up the back office failed is not a product the store does not carry: the cashier reads what failed,
  // never "Item match not found!" (the words of the back office's own 404, above).
  void failedLookUpSaysWhatFailed_data() {
    QTest::addColumn<RouteOverride>("failing");
    QTest::addColumn<QString>("cause");
    failing_replies::commonRows(Json{{"statusCode", 200}, {"data", Json::object()}});
    QTest::newRow("404 page of a proxy") << failing_replies::raw(404, "<html>Not Found</html>", "text/html")
                                         << "The back office refused the request (status 404).";
    QTest::newRow("data null") << failing_replies::status(200, Json{{"statusCode", 200}, {"data", nullptr}})
                               << "The back office's reply could not be read.";
  }
  void failedLookUpSaysWhatFailed() {
    QFETCH(RouteOverride, failing);
    QFETCH(QString, cause);
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", failing);
    scan(upcOf(33));
    QVERIFY(lineCodes().isEmpty());
    QCOMPARE(m_toasts.countTitle("Item scan failed!"), 1);
    QCOMPARE(m_toasts.toasts.last().message, upcOf(33) + QStringLiteral(" could not be looked up. ") + cause);
    QVERIFY(!m_toasts.has("Item match not found!"));
  }

  void offlineModeSellsFromTheLocalCopy() {
    Get::find<OfflineController>()->isOfflineMode = true;
    // A price label of a local item is found by its SKU without asking the back office.
    scan(embeddedCode(10003, 1299));
    QCOMPARE(lineCodes(), QStringList{codeOf(3)});
    QCOMPARE(c(lineRate(codeOf(3))), c(12.99));
    // A code only the back office knows is not found, and the back office is not asked.
    scan(upcOf(31));
    QCOMPARE(lineCodes(), QStringList{codeOf(3)});
    QCOMPARE(m_toasts.toasts.last().message, QStringLiteral("Item match not found!"));
    QCOMPARE(itemLookups(), 0);
    Get::find<OfflineController>()->isOfflineMode = false;
  }

  // ------------------------------------------------------------------ embedded-barcode rule through a scan

  void embeddedBarcode_data() {
    QTest::addColumn<bool>("rule");
    QTest::addColumn<QString>("code");
    QTest::addColumn<QString>("expectedItem"); // empty: nothing added
    QTest::addColumn<double>("expectedRate");
    QTest::newRow("price label of item 3") << true << embeddedCode(10003, 1299) << "ITM-000003" << 12.99;
    QTest::newRow("zero price keeps the item's price") << true << embeddedCode(10003, 0) << "ITM-000003" << -1.0;
    QTest::newRow("12-digit UPC of a catalogue item keeps its price") << true << QString() << "ITM-000004" << -1.0;
    QTest::newRow("12-digit UPC shaped like a price label") << true << embeddedCode(10007, 995) << "LOOKALIKE" << 5.0;
    QTest::newRow("no rule stored: a UPC only") << false << embeddedCode(10003, 1299) << "" << 0.0;
    QTest::newRow("other length: a UPC only") << true << embeddedCode(10003, 1299) + "1" << "" << 0.0;
  }
  void embeddedBarcode() {
    QFETCH(bool, rule);
    QFETCH(QString, code);
    QFETCH(QString, expectedItem);
    QFETCH(double, expectedRate);
    // An item of our own whose ordinary 12-digit UPC reads like a price label of item 7.
    storeCatalogue(Json::array({ownItem("LOOKALIKE", 5.0, "1", 4, embeddedCode(10007, 995).toStdString())}));
    if (!rule) dropRule();
    if (code.isEmpty()) code = upcOf(4);

    scan(code);
    if (expectedItem.isEmpty()) {
      QVERIFY(lineCodes().isEmpty());
      QCOMPARE(m_toasts.toasts.last().title, QStringLiteral("Item scan failed!"));
      return;
    }
    QCOMPARE(lineCodes(), QStringList{expectedItem});
    double own = 0;
    if (auto stored = CatalogueStore::findByItemCode(expectedItem)) own = json::at(*stored, "price_list_rate").get<double>();
    QCOMPARE(c(lineRate(expectedItem)), c(expectedRate < 0 ? own : expectedRate));
    // The price went onto the line's own copy: the catalogue keeps the item's price.
    QCOMPARE(c(json::at(*CatalogueStore::findByItemCode(expectedItem), "price_list_rate").get<double>()), c(own));
  }

  void embeddedPriceNeverTouchesTheRecordOnScreen() {
    // Item 27 is on screen only; its SKU is found there and the price label's price goes onto the line.
    const Json &rec = backOfficeItem(27);
    product().displayedItems.set({main_item_records::fromJson(rec)});
    scan(embeddedCode(10027, 4321));
    QCOMPARE(lineCodes(), QStringList{codeOf(27)});
    QCOMPARE(c(lineRate(codeOf(27))), c(43.21));
    QCOMPARE(c(product().displayedItems.value().first().priceOrZero()), c(rec["price_list_rate"].get<double>()));
  }

  // ------------------------------------------------------------------ real code shapes

  // Codes as scanners and catalogues really write them. The catalogue holds a scale item with SKU 12345, so
  // an ordinary UPC that misses and is wrongly split would sell it at a price read from the UPC's own digits.
  void realCodeShapes_data() {
    QTest::addColumn<bool>("offline");
    QTest::addColumn<Json>("stored");         // "upc" or "additional_upc_list" of the item "TARGET"
    QTest::addColumn<QString>("scanned");
    QTest::addColumn<QString>("expectedItem"); // empty: not found
    QTest::addColumn<double>("expectedRate");
    struct Row {
      const char *name;
      Json stored;
      const char *scanned;
      const char *item;
      double rate;
    };
    const Row rows[] = {
        {"EAN-13 of a stored UPC-A", Json{{"upc", "036000291452"}}, "0036000291452", "TARGET", 3.25},
        {"UPC-A of a stored EAN-13", Json{{"upc", "0042100005264"}}, "042100005264", "TARGET", 3.25},
        {"UPC-A of a stored UPC-E", Json{{"upc", "04252614"}}, "042100005264", "TARGET", 3.25},
        {"UPC-A of a value without its zero, never the scale item", Json{{"upc", "12345678905"}}, "012345678905",
         "TARGET", 3.25},
        {"UPC-A of an additional code kept as a number", Json{{"additional_upc_list", Json::array({12345678905LL})}},
         "012345678905", "TARGET", 3.25},
        {"scale label of SKU 12345", Json{{"upc", "036000291452"}}, "212345007495", "SCALE", 7.49},
        // The same label read by a scanner set to EAN-13.
        {"EAN-13 form of a scale label", Json{{"upc", "036000291452"}}, "0212345007495", "SCALE", 7.49},
        {"UPC kept as a number", Json{{"upc", 12345678905LL}}, "012345678905", "TARGET", 3.25},
        {"UPC kept as a number, scanned as stored", Json{{"upc", 36000291452LL}}, "36000291452", "TARGET", 3.25},
        {"letters of another case", Json{{"upc", "lot-2026-b7"}}, "LOT-2026-B7", "TARGET", 3.25},
        // Faults seen before: a UPC that misses sold as the scale item at $678.90, and an EAN-8 found inside
        // another item's list of codes.
        {"missing UPC-A is not split", Json{{"upc", "036000291452"}}, "012345678905", "", 0},
        {"EAN-8 inside a list of codes", Json{{"additional_upc_list", "096385074514, 096385074521"}}, "96385074", "",
         0},
        {"whole entry of a list of codes", Json{{"additional_upc_list", "096385074514, 096385074521"}},
         "096385074521", "TARGET", 3.25},
    };
    for (bool offline : {true, false})
      for (const Row &r : rows)
        QTest::newRow(qPrintable(QString::fromLatin1(r.name) + (offline ? " (offline)" : " (online)")))
            << offline << r.stored << QString::fromLatin1(r.scanned) << QString::fromLatin1(r.item) << r.rate;
  }
  void realCodeShapes() {
    QFETCH(bool, offline);
    QFETCH(Json, stored);
    QFETCH(QString, scanned);
    QFETCH(QString, expectedItem);
    QFETCH(double, expectedRate);
    Json target = ownItem("TARGET", 3.25, "1");
    for (auto it = stored.begin(); it != stored.end(); ++it) target[it.key()] = it.value();
    Json scale = ownItem("SCALE", 20.0, "1");
    scale["supplier_sku"] = "12345";
    storeCatalogue(Json::array({target, scale}));
    Get::find<OfflineController>()->isOfflineMode = offline;
    scan(scanned);
    Get::find<OfflineController>()->isOfflineMode = false;

    if (expectedItem.isEmpty()) {
      QVERIFY(lineCodes().isEmpty());
      QCOMPARE(m_toasts.toasts.last().message, QStringLiteral("Item match not found!"));
      QCOMPARE(itemLookups(), offline ? 0 : 1); // online, the back office was asked before giving up
      return;
    }
    QCOMPARE(lineCodes(), QStringList{expectedItem});
    QCOMPARE(c(lineRate(expectedItem)), c(expectedRate));
    // Found in the local catalogue (a label by its SKU too): the back office is never asked.
    QCOMPARE(itemLookups(), 0);
  }

  // An item the back office returns for a scanned code without a readable price (the key missing, null, a
  // text, below zero) never reaches the cart, however often it is scanned: the cashier is told the back office
  // sent no price.
  void itemWithoutAPriceNeverReachesTheCart_data() {
    QTest::addColumn<bool>("keyMissing");
    QTest::addColumn<QByteArray>("price");
    QTest::newRow("price missing") << true << QByteArray();
    QTest::newRow("price null") << false << QByteArray("null");
    QTest::newRow("price a text") << false << QByteArray(R"("twelve")");
    QTest::newRow("price below zero") << false << QByteArray("-4.5");
  }
  void itemWithoutAPriceNeverReachesTheCart() {
    QFETCH(bool, keyMissing);
    QFETCH(QByteArray, price);
    Json item = backOfficeItem(33);
    if (keyMissing) item.erase("price_list_rate");
    else item["price_list_rate"] = Json::parse(price.toStdString());
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app",
                         office::reply(Json{{"statusCode", 200}, {"success", true}, {"message", "Item found"}, {"data", item}}));
    const QString name = json::str(item, "item_name");
    for (int i = 0; i < 2; ++i) {
      m_toasts.toasts.clear();
      scan(upcOf(33));
      QVERIFY(lineCodes().isEmpty());
      QCOMPARE(m_toasts.titles(), QStringList{"Product not Available!"});
      QCOMPARE(m_toasts.toasts.last().message,
               QStringLiteral("The back office sent no price for %1: it cannot be sold until it has one.").arg(name));
    }
    QVERIFY(!sale().activeCartData.value().data);
    QCOMPARE(itemLookups(), 2);
    // With its price it sells.
    m_office.clearOverrides();
    quietPromotionsAndTaxes(m_office);
    scan(upcOf(33));
    QCOMPARE(lineCodes(), QStringList{codeOf(33)});
  }

  // ------------------------------------------------------------------ stock, weight, order

  void stockAndWeightRules() {
    storeCatalogue(Json::array({ownItem("W28", 10, "28"), ownItem("W2", 10, "2"), ownItem("W2_5", 10, "2.5"),
                                ownItem("BADW", 10, "heavy"), ownItem("NANW", 10, "nan"),
                                ownItem("NOQTY", 10, "1", nullptr), ownItem("ZEROQTY", 10, "0", 0)}));
    scan("W28");
    QCOMPARE(m_toasts.titles(), QStringList{"Cart"});

    // 28 + 2 is exactly the limit: allowed.
    scan("W2");
    QCOMPARE(lineCodes(), (QStringList{"W28", "W2"}));
    QCOMPARE(m_toasts.titles().last(), QStringLiteral("Item scan success!"));

    // 30 + 2.5: the overweight dialog, no line, and no success toast.
    m_toasts.toasts.clear();
    scan("W2_5");
    QCOMPARE(m_dialogs.overweight, 1);
    QCOMPARE(lineCodes(), (QStringList{"W28", "W2"}));
    QVERIFY(m_toasts.toasts.isEmpty());

    // A weight that is not a number is a failure, never a success.
    for (const char *code : {"BADW", "NANW"}) {
      m_toasts.toasts.clear();
      scan(code);
      QCOMPARE(m_toasts.titles(), QStringList{"Could not add product to cart!"});
      QCOMPARE(m_toasts.toasts.last().message, QStringLiteral("Please scan Barcode number"));
    }

    // No stock figure: refused; a stock of 0 passes.
    m_toasts.toasts.clear();
    scan("NOQTY");
    QCOMPARE(m_toasts.titles(), QStringList{"Product not Available!"});
    QCOMPARE(m_toasts.toasts.last().message, QStringLiteral("Stock qty is 0 for this warehouse!"));
    scan("ZEROQTY");
    QVERIFY(lineCodes().contains("ZEROQTY"));
    QCOMPARE(lineCodes().size(), 3);
  }

  // The limit compares exact weights: 28 g and 2.004 g are over 30 g although both read 30.00 to the
  // hundredth.
  void weightLimitIsExact() {
    storeCatalogue(Json::array({ownItem("W28", 10, "28"), ownItem("W2_004", 10, "2.004"), ownItem("W2", 10, "2")}));
    scan("W28");
    scan("W2_004");
    QCOMPARE(m_dialogs.overweight, 1);
    QCOMPARE(lineCodes(), QStringList{"W28"});
    scan("W2");
    QCOMPARE(lineCodes(), (QStringList{"W28", "W2"}));
  }

  // An oversold item (stock below 0) is stored, found by its code and sold like any other.
  void oversoldItemSells() {
    storeCatalogue(Json::array({ownItem("OVERSOLD", 12.5, "1", -10)}));
    const std::optional<Json> stored = CatalogueStore::findByItemCode(QStringLiteral("OVERSOLD"));
    QVERIFY(stored);
    QCOMPARE(json::at(*stored, "actual_qty"), Json(-10));
    scan("OVERSOLD");
    QCOMPARE(lineCodes(), QStringList{"OVERSOLD"});
    QVERIFY(!m_toasts.titles().contains(QStringLiteral("Product not Available!")));
    QCoro::waitFor(sale().waitForTotals());
    const TotalCartData *doc = sale().activeCartData.value().data.get();
    QVERIFY(doc);
    QCOMPARE(c(doc->grand_total.value_or(0)), c(12.5));
  }

  // ------------------------------------------------------------------ price labels are lines of their own

  void priceLabelsAreLinesOfTheirOwn() {
    // A scale item of 10 g a package, sold by labels; its ordinary UPC sells it at its own price.
    Json scale = ownItem("SCALE", 20.0, "10", 10, "036000291452");
    scale["supplier_sku"] = "12345";
    storeCatalogue(Json::array({scale}));

    scan(embeddedCode(12345, 749));
    scan(embeddedCode(12345, 310));
    // Two labels of one item: two lines, each at its label's price, quantity 1 each.
    const auto lines = sale().activeCartItems.value();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(lineCodes(), (QStringList{"SCALE", "SCALE"}));
    QCOMPARE(c(lines[0].rate.value_or(-1)), c(7.49));
    QCOMPARE(c(lines[1].rate.value_or(-1)), c(3.10));
    QCOMPARE(lines[0].qty, 1.0);
    QCOMPARE(lines[1].qty, 1.0);
    QCOMPARE(c(lines[0].amount) + c(lines[1].amount), c(10.59));
    QVERIFY(lines[0].isPriceLabel() && lines[1].isPriceLabel());
    QVERIFY(lines[0].lineKey() != lines[1].lineKey());

    // The item's own UPC: a line of its own at the item's price; nothing is merged into a label's line.
    scan(QStringLiteral("036000291452"));
    QCOMPARE(sale().activeCartItems.value().size(), 3);
    QCOMPARE(c(sale().activeCartItems.value()[2].rate.value_or(-1)), c(20.0));
    QVERIFY(!sale().activeCartItems.value()[2].isPriceLabel());
    // The plus button of a label's line adds nothing; the labels' lines stay at 1.
    QVERIFY(!QCoro::waitFor(sale().increaseLineQuantity(nullptr, lines[0].lineKey())));
    QCOMPARE(sale().activeCartItems.value()[0].qty, 1.0);
    // The weight rule counts every line: 3 x 10 g is the limit, a third label is refused.
    QCOMPARE(c(sale().cartWeight()), c(30.0));
    scan(embeddedCode(12345, 555));
    QCOMPARE(m_dialogs.overweight, 1);
    QCOMPARE(sale().activeCartItems.value().size(), 3);

    // Removing one label's line leaves the other label's line as it was.
    QCoro::waitFor(sale().removeLine(nullptr, lines[0].lineKey()));
    const auto rest = sale().activeCartItems.value();
    QCOMPARE(rest.size(), 2);
    QCOMPARE(c(rest[0].rate.value_or(-1)), c(3.10));
    QCOMPARE(rest[0].lineKey(), lines[1].lineKey());
  }

  void twoAlikeLabelsAreTwoLines() {
    Json scale = ownItem("SCALE", 20.0, "1", 10);
    scale["supplier_sku"] = "12345";
    storeCatalogue(Json::array({scale}));
    // Two packages of the same weight carry the same label: still two packages, two lines.
    scan(embeddedCode(12345, 749));
    scan(embeddedCode(12345, 749));
    const auto lines = sale().activeCartItems.value();
    QCOMPARE(lines.size(), 2);
    QCOMPARE(c(lines[0].amount) + c(lines[1].amount), c(14.98));
    QVERIFY(lines[0].lineKey() != lines[1].lineKey());
    // The lines survive a reload of the stored cart.
    QCoro::waitFor(sale().getCartData(nullptr));
    QCOMPARE(sale().activeCartItems.value().size(), 2);
    QCOMPARE(sale().activeCartItems.value()[1].lineKey(), lines[1].lineKey());
  }

  // ------------------------------------------------------------------ a back office that never answers

  void backOfficeThatNeverAnswersHoldsNoScan() {
    Json scale = ownItem("SCALE", 20.0, "1", 10);
    scale["supplier_sku"] = "12345";
    storeCatalogue(Json::array({scale, ownItem("LOCAL", 4.0, "1", 10, "036000291452")}));
    RouteOverride silent;
    silent.hold = true; // accepts the request and never answers within the test
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", silent);
    // Far longer than the scans below take on a loaded machine: they are in the cart while the look-up waits.
    ProductController::setLookupDeadline(12000);

    // A label whose SKU the terminal knows: no look-up at all, straight into the cart.
    QElapsedTimer clock;
    clock.start();
    scan(embeddedCode(12345, 749));
    QCOMPARE(lineCodes(), QStringList{"SCALE"});
    QCOMPARE(itemLookups(), 0);

    // A code only the back office could know, then a label and a UPC the terminal knows: the look-up waits
    // on the back office, the two scans after it are added meanwhile, in their order.
    auto unknown = product().handleAddToCartOnScannedValue(nullptr, QStringLiteral("099999999993"));
    QTRY_COMPARE(product().lookingUpCodes.value(), QStringList{"099999999993"});
    scan(embeddedCode(12345, 310));
    scan(QStringLiteral("036000291452"));
    QCOMPARE(lineCodes(), (QStringList{"SCALE", "SCALE", "LOCAL"}));
    // Still waiting on the back office when they were in the cart.
    QCOMPARE(product().lookingUpCodes.value(), QStringList{"099999999993"});
    qInfo("the scans after the look-up were in the cart %lld ms after the first scan", clock.elapsed());

    // The look-up gives up at its own deadline and says which code got no answer.
    QCoro::waitFor(std::move(unknown));
    QVERIFY(product().lookingUpCodes.value().isEmpty());
    QCOMPARE(m_toasts.toasts.last().title, QStringLiteral("Item scan failed!"));
    QVERIFY(m_toasts.toasts.last().message.contains("099999999993"));
    QCOMPARE(lineCodes(), (QStringList{"SCALE", "SCALE", "LOCAL"}));
    QCOMPARE(itemLookups(), 1);
    ProductController::setLookupDeadline(8000);
    m_office.clearOverrides();
    m_office.releaseHeld(); // to a client that has gone
  }

  // Open-price items whose approval takes a while: each scan waits in the middle of its handling, so
  // scans that arrive meanwhile would overtake or interleave with it unless they are queued.
  Json slowOpenItem(const std::string &code, double weight) {
    Json j = ownItem(code, 10, std::to_string(weight));
    j["isOpenProduct"] = true;
    return j;
  }
  void approveAfter(QHash<QString, int> delays) {
    ProductController::setAuthDialog([delays](QObject *, QString productId) { return approveLater(delays.value(productId, 0)); });
  }

  void twoQuickScansCannotBothPassTheWeightCheck() {
    storeCatalogue(Json::array({ownItem("W25", 10, "25"), slowOpenItem("W4", 4), slowOpenItem("W1", 1)}));
    approveAfter({{"own-W4", 40}, {"own-W1", 0}});
    scan("W25");
    m_toasts.toasts.clear();
    // Three scans arrive before the first is added: they are handled one after the other.
    auto first = product().handleAddToCartOnScannedValue(nullptr, "W4");
    auto second = product().handleAddToCartOnScannedValue(nullptr, "W4");
    auto third = product().handleAddToCartOnScannedValue(nullptr, "W1");
    QCOMPARE(product().pendingScans(), 3);
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    QCoro::waitFor(std::move(third));
    // 25 + 4 fits, a second 4 does not; the 1 g item after it still fits (30 exactly).
    QCOMPARE(m_dialogs.overweight, 1);
    QCOMPARE(lineQty("W4"), 1.0);
    QCOMPARE(lineCodes(), (QStringList{"W25", "W4", "W1"}));
    QCOMPARE(m_toasts.countTitle("Item scan success!"), 2);
    QCOMPARE(c(sale().cartWeight()), c(30.0));
  }

  void scansKeepArrivalOrder() {
    storeCatalogue(Json::array({slowOpenItem("SLOW", 1), slowOpenItem("FAST", 1)}));
    approveAfter({{"own-SLOW", 60}, {"own-FAST", 0}});
    auto a = product().handleAddToCartOnScannedValue(nullptr, "SLOW");
    auto b = product().handleAddToCartOnScannedValue(nullptr, "FAST");
    auto d = product().handleAddToCartOnScannedValue(nullptr, codeOf(9));
    QCoro::waitFor(std::move(d));
    QCoro::waitFor(std::move(a));
    QCoro::waitFor(std::move(b));
    QCOMPARE(lineCodes(), (QStringList{"SLOW", "FAST", codeOf(9)}));
  }

  // The controller goes (the terminal closes) with one scan at the open-price dialog and two waiting for their
  // turn: the waiting ones end at once as not handled, the one at the dialog when the dialog answers; none adds
  // a line, and nothing is left suspended (the sanitizer build reports a request left behind as a leak).
  void closingWithScansWaitingEndsThem() {
    storeCatalogue(Json::array({slowOpenItem("HELD", 1), ownItem("NEXT", 5, "1")}));
    approveAfter({{"own-HELD", 80}});
    auto *own = new ProductController;
    auto held = own->handleAddToCartOnScannedValue(nullptr, QStringLiteral("HELD"));
    auto next = own->handleAddToCartByUpcAndBatch(nullptr, false, byItemCode("NEXT"));
    auto last = own->handleAddToCartOnScannedValue(nullptr, QStringLiteral("NEXT"));
    QCOMPARE(own->pendingScans(), 3);
    delete own;
    QVERIFY(next.isReady());
    QVERIFY(last.isReady());
    QCOMPARE(QCoro::waitFor(std::move(next)), std::optional<bool>(false));
    QCoro::waitFor(std::move(last));
    QCoro::waitFor(std::move(held)); // the dialog answers after the controller has gone
    QVERIFY(lineCodes().isEmpty());
  }

  // The controller goes while a scan waits on the back office: the scan ends as not handled when the answer
  // comes, without the controller.
  void closingDuringABackOfficeLookUp() {
    // The look-up's answer is held at the back office until the controller has gone.
    RouteOverride held = reply(Json{{"message", "Item not found"}}, 0, 1, 404);
    held.hold = true;
    m_office.setOverride("CATALOGS", "GET", "items/mobile-app", held);
    auto *own = new ProductController;
    auto unknown = own->handleAddToCartByUpcAndBatch(nullptr, false, byUpc(QStringLiteral("099999999993")));
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 10000);
    QCOMPARE(own->lookingUpCodes.value(), QStringList{"099999999993"});
    QVERIFY(!unknown.isReady());
    delete own;
    m_office.releaseHeld(); // to the client, if it still waits
    QCOMPARE(QCoro::waitFor(std::move(unknown)), std::optional<bool>(false));
    QCOMPARE(itemLookups(), 1);
    QVERIFY(lineCodes().isEmpty());
  }

  // ------------------------------------------------------------------ open price, card

  void openPriceItem_data() {
    QTest::addColumn<Json>("answer");
    QTest::addColumn<double>("expectedRate"); // < 0: nothing added
    QTest::newRow("approved with a price") << Json{{"isAuthenticated", true}, {"enteredMRP", "7.50"}} << 7.5;
    QTest::newRow("approved, no price typed") << Json{{"isAuthenticated", true}} << 9.99;
    QTest::newRow("approved, price not a number") << Json{{"isAuthenticated", true}, {"enteredMRP", "abc"}} << 9.99;
    QTest::newRow("refused") << Json{{"isAuthenticated", false}} << -1.0;
    QTest::newRow("closed") << Json() << -1.0;
  }
  void openPriceItem() {
    QFETCH(Json, answer);
    QFETCH(double, expectedRate);
    Json open = ownItem("OPEN", 9.99, "1");
    open["isOpenProduct"] = true;
    storeCatalogue(Json::array({open}));
    QString askedFor;
    ProductController::setAuthDialog([&](QObject *, QString productId) {
      askedFor = productId;
      return answerNow(answer);
    });
    scan("OPEN");
    QCOMPARE(askedFor, QStringLiteral("own-OPEN"));
    if (expectedRate < 0) {
      QVERIFY(lineCodes().isEmpty());
      QVERIFY(m_toasts.toasts.isEmpty());
    } else {
      QCOMPARE(c(lineRate("OPEN")), c(expectedRate));
    }
  }

  void cardAddsTheTappedItem() {
    storeCatalogue(Json::array({ownItem("FIRST", 10, "1", 5, "SHARED-UPC"), ownItem("SECOND", 20, "1", 5, "SHARED-UPC"),
                                ownItem("NOUPC", 30, "1", 5)}));
    const auto r = QCoro::waitFor(product().handleAddToCartByUpcAndBatch(nullptr, false, byItemCode("SECOND")));
    QVERIFY(!r.has_value()); // a new cart
    QCOMPARE(lineCodes(), QStringList{"SECOND"});
    QCOMPARE(c(lineRate("SECOND")), c(20));

    // An empty UPC names nothing: not the first item without a UPC, and no back-office look-up.
    m_toasts.toasts.clear();
    const auto none = QCoro::waitFor(product().handleAddToCartByUpcAndBatch(nullptr, false, byUpc(QString())));
    QCOMPARE(none, std::optional<bool>(false));
    QCOMPARE(lineCodes(), QStringList{"SECOND"});
    QCOMPARE(itemLookups(), 0);
    QCOMPARE(m_toasts.titles(), QStringList{"Item scan failed!"});

    // A card add that raises a line shows no scan toast.
    m_toasts.toasts.clear();
    QCOMPARE(QCoro::waitFor(product().handleAddToCartByUpcAndBatch(nullptr, false, byItemCode("SECOND"))),
             std::optional<bool>(true));
    QCOMPARE(lineQty("SECOND"), 2.0);
    QVERIFY(m_toasts.toasts.isEmpty() || !m_toasts.titles().contains("Item scan success!"));
  }
};

QTEST_MAIN(TestScanToCart)
#include "test_scan_to_cart.moc"
