// The invoice map, the offline invoice store and the payment modes with their local store.
#include "app/controller/offline_controller/offline_controller.h"
#include "core/json.h"
#include "app/model/order_model/invoice_map.h"
#include "app/controller/sales_controller/payment_modes_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/payment_model/payment_mode_records.h"
#include "core/clock.h"
#include "core/registry.h"
#include "support/scoped_clock.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/temp_stores.h"
#include "support/process_guard.h"
#include "support/terminal_controllers.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/local_storage/payment_hive_storage.h"
#include "utils/local_storage/record_store.h"
#include "utils/app_paths.h"
#include "utils/network_http/network_http.h"

#include <QCoroTask>
#include <QFile>
#include <QProcess>
#include <QtTest>
#include <csignal>

namespace {

Json parse(const char *text) { return *json::parse(std::string(text)); }

Json cart() {
  return parse(R"({"company":"Veltora Cannabis","selling_price_list":"Standard Selling","apply_discount_on":"Grand Total",
    "discount_amount":2.5,"grand_total":42.5,"base_total":40.0,"base_total_taxes_and_charges":5.0,
    "total_taxes_and_charges":5.0,"deposit":0.2,"customer":"CUST-1","customer_name":"Ada Lovelace",
    "items":[{"name":"Blue Dream 3.5g","item_code":"ITM-1","image":"/img/1.png","qty":2.0,"amount_with_invoice_discount":30.0,
              "catalog_sku":"SKU-1","base_amount":15.0,"price_list_rate":16.0,"base_price_list_rate":16.0,"batch_no":"B1",
              "product_discount_amount":1.5,"discount_percentage":0,"upc":"0001"},
             {"name":"Pre-roll","item_code":"ITM-2","qty":1.0,"amount_with_invoice_discount":10.0,"catalog_sku":"SKU-2",
              "base_amount":10.0,"price_list_rate":10.0,"base_price_list_rate":10.0}],
    "taxes":[{"account_head":"HST - Q","rate":13.0,"charge_type":"On Net Total","description":"HST"},
             {"accountHead":"EXC - Q","rate":5.0,"chargeType":"Actual","description":"Excise"}]})");
}

AmountReceived line(const char *id, const char *name, qint64 cents) {
  AmountReceived l;
  l.modeOfPayment = *payment_mode_records::read(Json{{"id", id}, {"name", name}, {"type", "General"}});
  l.cents = cents;
  return l;
}

InvoiceMapSources sources() {
  InvoiceMapSources s;
  s.cart = KeptValue(cart());
  AmountReceived cash = line("MOP-CASH", "Cash", 5000);
  cash.counts = {0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  s.lines = {cash, line("MOP-DEBIT", "Debit", 0)};
  s.changeCents = 750;
  s.appliedReward = KeptValue();
  s.hasCustomer = true;
  s.warehouse = KeptValue(Json{{"id", "WH-001"}, {"name", "Downtown Store"}});
  s.posProfile = QStringLiteral("Drawer 1");
  s.deviceId = QStringLiteral("dev-1");
  s.now = QDateTime(QDate(2024, 11, 3), QTime(3, 30), QTimeZone::utc());
  return s;
}

} // namespace

class TestCheckoutStores : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences | TempStores::Records};

private Q_SLOTS:
  void initTestCase() { QVERIFY(m_stores.open()); }
  void cleanupTestCase() { m_guard.reset(); }

  // ---- invoice map
  void invoiceMapGolden() {
    QFile golden(QStringLiteral(CHECKOUT_GOLDEN_DIR "/invoice_map.json"));
    QVERIFY(golden.open(QIODevice::ReadOnly));
    QCOMPARE(QByteArray::fromStdString(buildInvoiceMap(sources()).dump(2)), golden.readAll().trimmed());
  }

  void invoiceMapVariants() {
    // W10: posting date and time in New York, due date local (UTC here).
    Json m = buildInvoiceMap(sources());
    QCOMPARE(m["posting_date"], "2024-11-02");
    QCOMPARE(m["posting_time"], "23:30:00");
    QCOMPARE(m["due_date"], "2024-11-03");
    QCOMPARE(m.size(), size_t(37));
    QCOMPARE(m["payments"].size(), size_t(1));
    QCOMPARE(json::dump(m["payments"][0]["amount"]), QByteArray("42.5"));

    InvoiceMapSources s = sources();
    s.hasCustomer = false;
    QVERIFY(buildInvoiceMap(s)["reward_redeem_amount"].is_null());
    s = sources();
    s.lines.append(line("redeem_points_id", "Redeem Points", 0));
    QCOMPARE(json::dump(buildInvoiceMap(s)["reward_redeem_amount"]), QByteArray("0.0"));
    QCOMPARE(json::dump(buildInvoiceMap(sources())["reward_redeem_amount"]), QByteArray("0"));

    s = sources();
    s.lines = {line("MOP-DUTCHIE", "Dutchie Online Payment", 4250)};
    bool delivery = false;
    QCOMPARE(buildInvoiceMap(s, &delivery)["containsDeliveryReceipt"], true);
    QVERIFY(delivery);
    s.lines = {line("MOP-X", "Dutch Online", 4250)};
    QCOMPARE(buildInvoiceMap(s)["containsDeliveryReceipt"], false);

    s = sources();
    Json doc = s.cart;
    doc.erase("customer_name");
    doc.erase("taxes");
    s.cart = KeptValue(doc);
    m = buildInvoiceMap(s);
    QCOMPARE(m["customer_name"], "guest");
    QVERIFY(m["taxes"].is_null());
    doc["customer_name"] = "";
    s.cart = KeptValue(doc);
    QCOMPARE(buildInvoiceMap(s)["customer_name"], "");

    s = sources();
    s.warehouse = KeptValue();
    QVERIFY_THROWS_EXCEPTION(std::runtime_error, buildInvoiceMap(s));
    // An invoice names its store: a saved store without an id makes none.
    for (const Json &id : {Json(), Json(""), Json("null"), Json(7)}) {
      s.warehouse = KeptValue(Json{{"id", id}, {"name", "Downtown Store"}});
      QVERIFY_THROWS_EXCEPTION(std::runtime_error, buildInvoiceMap(s));
    }

    // A mode listed with numbers for its id and its name: the payment names both as the back office sent them.
    s = sources();
    AmountReceived numbered;
    numbered.modeOfPayment = *payment_mode_records::read(Json{{"id", 12}, {"name", 40}, {"type", "General"}});
    numbered.cents = 4250;
    s.lines = {numbered};
    m = buildInvoiceMap(s);
    QCOMPARE(json::dump(m["payments"][0]["mode_of_payment_id"]), QByteArray("12"));
    QCOMPARE(json::dump(m["payments"][0]["mode_of_payment"]), QByteArray("40"));
    // A name shown clean is sent as it came.
    AmountReceived dirty;
    dirty.modeOfPayment = *payment_mode_records::read(Json{{"id", "MOP-B"}, {"name", "Bit\ncoin\u202e"}});
    QCOMPARE(dirty.name(), QStringLiteral("Bit coin"));
    dirty.cents = 4250;
    s.lines = {dirty};
    m = buildInvoiceMap(s);
    QCOMPARE(m["payments"][0]["mode_of_payment"], Json("Bit\ncoin\u202e"));
    QCOMPARE(m["payments"][0]["mode_of_payment_id"], Json("MOP-B"));
  }

  // The payments are whole cents: a card line and a cash line with change give the card's amount and the cash
  // less the change, adding up to the total to the cent; a line's discount adds its two parts exactly.
  void invoiceMapPaymentsAreExact() {
    InvoiceMapSources s = sources();
    s.lines = {line("MOP-DEBIT", "Debit", 2000), line("MOP-CASH", "Cash", 3000),
               line("redeem_points_id", "Redeem Points", 510)};
    s.changeCents = 753; // 55.10 taken against 47.57
    const Json m = buildInvoiceMap(s);
    QCOMPARE(m["payments"].size(), size_t(3));
    QCOMPARE(json::dump(m["payments"][0]["amount"]), QByteArray("20.0"));
    QCOMPARE(json::dump(m["payments"][1]["amount"]), QByteArray("22.47"));
    QCOMPARE(json::dump(m["payments"][1]["base_amount"]), QByteArray("22.47"));
    QCOMPARE(json::dump(m["payments"][2]["amount"]), QByteArray("5.1"));
    QCOMPARE(json::dump(m["reward_redeem_amount"]), QByteArray("5.1"));

    s = sources();
    Json doc = s.cart;
    doc["items"][0]["product_discount_amount"] = 0.1;
    doc["items"][0]["invoice_discount_amount"] = 0.2;
    s.cart = KeptValue(doc);
    QCOMPARE(json::dump(buildInvoiceMap(s)["items"][0]["discount_amount"]), QByteArray("0.3"));

    // Quantities add up as written: 0.1 + 0.2 is 0.3, whole ones stay whole.
    s = sources();
    doc = s.cart;
    doc["items"] = Json::array({doc["items"][0], doc["items"][0]});
    doc["items"][0]["qty"] = 0.1;
    doc["items"][1]["qty"] = 0.2;
    s.cart = KeptValue(doc);
    QCOMPARE(json::dump(buildInvoiceMap(s)["total_qty"]), QByteArray("0.3"));
    doc["items"][0]["qty"] = 2;
    doc["items"][1]["qty"] = 3;
    s.cart = KeptValue(doc);
    QCOMPARE(json::dump(buildInvoiceMap(s)["total_qty"]), QByteArray("5"));
  }

  // ---- offline store
  void offlineStoreStampsNewestFirstAndRemovesById() {
    RecordStore::box("invoiceList").clear();
    // The store's time, whatever zone the computer is set to.
    ScopedClock clock(QDateTime(QDate(2024, 5, 7), QTime(9, 5, 3, 250), storeTimeZone()));
    InvoiceHiveStorage store = QCoro::waitFor(InvoiceHiveStorage::init());
    Json first = parse(R"({"grand_total":42.5,"name":"old","creation":"old"})");
    Json second = parse(R"({"grand_total":10.0})");
    qint64 firstId = 0, secondId = 0;
    QVERIFY(QCoro::waitFor(store.addInvoice(first, "ref-1", Json::array(), &firstId)));
    QVERIFY(QCoro::waitFor(store.addInvoice(second, "ref-2", parse(R"([{"mode_of_payment_id":"MOP-DEBIT"}])"), &secondId)));
    QCOMPARE(first["name"], "20240507090503");
    QCOMPARE(first["creation"], "May 07, 2024 | 09:05:03");
    QVERIFY(QString::fromStdString(first["createdAt"].get<std::string>()).endsWith(".250Z"));
    QCOMPARE(first["createdAt"], first["updatedAt"]);

    // Same second, same name: both kept, newest first; the reference and card payments beside the map.
    const QList<StoredInvoice> rows = store.rows();
    QCOMPARE(rows.size(), 2);
    QCOMPARE(rows[0].id, secondId);
    QCOMPARE(rows[0].clientReference, QStringLiteral("ref-2"));
    QCOMPARE(rows[0].uploadState, QStringLiteral("waiting"));
    QCOMPARE(rows[0].cardTransactions.size(), qsizetype(1));
    QVERIFY(!Json(rows[0].invoice).contains("client_reference"));
    QCOMPARE(store.getInvoices()[1]["grand_total"], Json(42.5));
    QCOMPARE(store.getFormattedInvoicesForListing("20240507").size(), size_t(2));
    QCOMPARE(store.getFormattedInvoicesForListing("")[0]["customer_name"], "guest");
    QCOMPARE(store.getFormattedInvoicesForListing("")[0]["all_deposits"], Json(0.0));
    QCOMPARE(store.getFormattedInvoicesForListing("2023").size(), size_t(0));

    // Removing one of the same-second twins keeps the other.
    QVERIFY(store.removeInvoice(secondId));
    QCOMPARE(store.rows().size(), 1);
    QCOMPARE(store.rows()[0].id, firstId);
  }

  void unreadableRowIsLeftInPlace() {
    RecordStore::box("invoiceList").clear();
    const qint64 bad = RecordStore::appendRow("invoiceList", Json("not an invoice row"));
    InvoiceHiveStorage store = QCoro::waitFor(InvoiceHiveStorage::init());
    Json inv = parse(R"({"grand_total":1.0})");
    QVERIFY(QCoro::waitFor(store.addInvoice(inv)));
    QCOMPARE(store.rows().size(), 1);
    QVERIFY(RecordStore::box("invoiceList").row(bad).has_value());
  }

  void stampsUseEnglishMonthsUnderAGermanLocale() {
    RecordStore::box("invoiceList").clear();
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ScopedClock clock(QDateTime(QDate(2024, 3, 2), QTime(14, 0, 0), storeTimeZone()));
    InvoiceHiveStorage store = QCoro::waitFor(InvoiceHiveStorage::init());
    Json inv = Json::object();
    QVERIFY(QCoro::waitFor(store.addInvoice(inv)));
    QLocale::setDefault(before);
    QCOMPARE(inv["creation"], "Mar 02, 2024 | 14:00:00");
  }

  void aKilledProcessLeavesTheInvoiceStored() {
    const QString folder = m_stores.path() + "/child";
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {"--child-add", folder});
    QVERIFY(child.waitForStarted());
    QVERIFY(child.waitForReadyRead(20000));
    QCOMPARE(child.readLine().trimmed(), QByteArray("ADDED"));
    ::kill(pid_t(child.processId()), SIGKILL);
    QVERIFY(child.waitForFinished());
    RecordStore::close();
    setAppDocumentsDir(folder);
    InvoiceHiveStorage store = QCoro::waitFor(InvoiceHiveStorage::init());
    QCOMPARE(store.rows().size(), 1);
    QCOMPARE(Json(store.rows()[0].invoice)["grand_total"], Json(9.99));
    RecordStore::close();
    QVERIFY(m_stores.open());
  }

  // ---- payment modes
  void paymentModesAgainstTheBackOffice() {
    LocalBackOffice office;
    QVERIFY2(office.start(), qPrintable(office.errorString()));
    office.applyEnvironment();
    NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult::Reachable));
    RecordStore::box("paymentModes").clear();
    registerTerminalControllers();
    auto *offline = Get::find<OfflineController>();
    auto *sale = Get::find<SalesController>();
    auto *payments = Get::find<PaymentModesController>();

    // Online: sorted by lower-cased name, the cash mode stored alone.
    const Json modes = parse(R"([{"id":"V","name":"visa"},{"id":"C","name":"Cash"},{"id":"D","name":"Debit"},{"id":"e","name":"éclair"}])");
    RouteOverride o;
    o.json = Json{{"statusCode", 200}, {"result", modes}};
    office.setOverride("CASHMANAGEMENT", "GET", "mode-of-payments/for-mobile", o);
    QCoro::waitFor(payments->getModeOfPayments());
    QStringList names;
    for (const PaymentMode &m : payments->paymentModes.value()) names << m.name;
    QCOMPARE(names, (QStringList{"Cash", "Debit", "visa", "éclair"}));
    QCOMPARE(payments->cashModeId.value(), QStringLiteral("C"));
    PaymentHiveStorage store = QCoro::waitFor(PaymentHiveStorage::init());
    // The cash mode is kept as it came.
    const QList<PaymentMode> keptCash = payment_mode_records::readList(Json::array({modes[1]}));
    QCOMPARE(RecordStore::box("paymentModes").get("paymentModes"), Json::array({modes[1]}));
    QCOMPARE(store.getPaymentModes(), keptCash);

    // A chosen customer: the redeem mode first, once.
    GetCustomerData customer;
    customer.name = QStringLiteral("Ada");
    sale->selectedCustomer.set(customer);
    QCoro::waitFor(payments->getModeOfPayments());
    QCoro::waitFor(payments->getModeOfPayments());
    QCOMPARE(payments->paymentModes.value()[0].name, QStringLiteral("Redeem Points"));
    QCOMPARE(payments->paymentModes.value()[0].type, QStringLiteral("redeem"));
    QCOMPARE(payments->paymentModes.value()[1].name, QStringLiteral("Cash"));
    QCOMPARE(payments->paymentModes.value().size(), 5);

    // A failed load keeps the list; no cash mode keeps the stored one.
    RouteOverride failing;
    failing.status = 500;
    failing.json = Json{{"message", "down"}};
    office.clearOverrides();
    office.setOverride("CASHMANAGEMENT", "GET", "mode-of-payments/for-mobile", failing);
    QCoro::waitFor(payments->getModeOfPayments());
    QCOMPARE(payments->paymentModes.value().size(), 5);
    RouteOverride noCash;
    noCash.json = Json{{"statusCode", 200}, {"result", parse(R"([{"id":"G","name":"Gift"}])")}};
    office.clearOverrides();
    office.setOverride("CASHMANAGEMENT", "GET", "mode-of-payments/for-mobile", noCash);
    sale->selectedCustomer.set(std::nullopt);
    QCoro::waitFor(payments->getModeOfPayments());
    QCOMPARE(payments->paymentModes.value().size(), 1);
    QCOMPARE(store.getPaymentModes(), keptCash);

    // Overlapping loads: the newest wins even when the older answers last. The older's answer (four modes) is held
    // at the back office until the newer (one mode) has been applied.
    RouteOverride olderHeld = o;
    olderHeld.hold = true;
    olderHeld.times = 1;
    // The held answer never meets the deadline, however long the newer load takes.
    NetworkHttp::setDeadlineInstead(call_deadlines::paymentModes, std::chrono::hours(1));
    office.clearOverrides();
    office.setOverride("CASHMANAGEMENT", "GET", "mode-of-payments/for-mobile", olderHeld);
    auto older = payments->getModeOfPayments();
    QTRY_COMPARE_WITH_TIMEOUT(office.heldReplies(), 1, 10000);
    office.clearOverrides();
    office.setOverride("CASHMANAGEMENT", "GET", "mode-of-payments/for-mobile", noCash);
    QCoro::waitFor(payments->getModeOfPayments());
    QCOMPARE(payments->paymentModes.value().size(), 1);
    QCOMPARE(office.releaseHeld(), 1);
    QCoro::waitFor(std::move(older));
    NetworkHttp::setDeadlineInstead(call_deadlines::paymentModes, std::nullopt);
    QCOMPARE(payments->paymentModes.value().size(), 1);
    QCOMPARE(payments->paymentModes.value()[0].name, QStringLiteral("Gift"));

    // Offline: exactly the stored cash mode, no request, even with a customer.
    office.clearJournal();
    offline->isOfflineMode = true;
    sale->selectedCustomer.set(customer);
    QCoro::waitFor(payments->getModeOfPayments());
    QCOMPARE(payments->paymentModes.value(), keptCash);
    QCOMPARE(LocalBackOffice::countRequests(office.journal(), "GET", "/api/mode-of-payments"), 0);

    // A kept value that is not a list reads as no modes and stays as it is; entries that are not maps are left out.
    QVERIFY(RecordStore::box("paymentModes").put("paymentModes", Json{{"id", "C"}}));
    QVERIFY(store.getPaymentModes().isEmpty());
    QCOMPARE(RecordStore::box("paymentModes").get("paymentModes"), (Json{{"id", "C"}}));
    QVERIFY(RecordStore::box("paymentModes").put("paymentModes", Json::array({Json("Cash"), modes[1], Json()})));
    QCOMPARE(store.getPaymentModes(), keptCash);

    // The controllers released while a load waits for its reply (the session ended): the load ends with no
    // list and touches nothing of the controller.
    offline->isOfflineMode = false;
    RouteOverride held = o;
    held.hold = true;
    held.times = 1;
    // The held answer never meets the deadline, however long the machine takes.
    NetworkHttp::setDeadlineInstead(call_deadlines::paymentModes, std::chrono::hours(1));
    office.clearOverrides();
    office.setOverride("CASHMANAGEMENT", "GET", "mode-of-payments/for-mobile", held);
    QCoro::Task<QList<PaymentMode>> waiting = payments->getModeOfPayments();
    QTRY_COMPARE(office.heldReplies(), 1);
    Get::reset();
    QCOMPARE(office.releaseHeld(), 1);
    QVERIFY(QCoro::waitFor(std::move(waiting)).isEmpty());
    m_guard.reset(); // the controllers and this case's settings go before its back office
    office.stop();
  }
};

int main(int argc, char **argv) {
  qputenv("TZ", "UTC");
  if (argc == 3 && qstrcmp(argv[1], "--child-add") == 0) {
    QCoreApplication app(argc, argv);
    setAppDocumentsDir(QString::fromLocal8Bit(argv[2]));
    InvoiceHiveStorage store = QCoro::waitFor(InvoiceHiveStorage::init());
    Json inv = Json{{"grand_total", 9.99}};
    if (!QCoro::waitFor(store.addInvoice(inv))) return 1;
    std::printf("ADDED\n");
    std::fflush(stdout);
    // Stays alive holding the store until the test kills it (SIGKILL) after reading ADDED: no wait to end.
    for (;;) QThread::sleep(1);
  }
  QCoreApplication app(argc, argv);
  TestCheckoutStores t;
  return QTest::qExec(&t, argc, argv);
}
#include "test_checkout_stores.moc"
