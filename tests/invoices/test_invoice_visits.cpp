// The Invoice page's visits without a screen, against the local back office: the details of an invoice a
// checkout posted (read from the back office) and of one it kept on this terminal (read from the store, nothing
// asked), the failures a details load meets, the refund's gate, the reading rules of a shown invoice; the list's
// back-office and kept invoices, the offline mode, the newest of overlapping loads, the date bounds and the pages.
#include "app/controller/invoice_controller/invoice_details_state.h"
#include "app/controller/invoice_controller/invoice_list_state.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/order_controller/checkout_state.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/model/order_model/invoice_records.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/money.h"
#include "core/registry.h"
#include "support/local_back_office.h"
#include "support/sale_builders.h"
#include "support/sale_suite.h"
#include "support/scoped_clock.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/local_storage/record_store.h"


#include <QCoroTask>
#include <QtTest>

namespace {

using office::reply;
using sale_builders::parse;

const QString kUploadFirst = QStringLiteral(
    "This invoice is kept on this terminal: upload it first with \"Sync Offline Invoices\" on the invoice list, then refund it.");

QString describeLine(const ShownInvoiceLine &l) {
  return QStringList{l.shownName(), l.name.value_or("<none>"), l.itemGroup, l.catalogSku, l.qtyText, l.refundedQtyText,
                     l.itemScanned ? (*l.itemScanned ? "yes" : "no") : "-", l.baseAmountText, l.amountText,
                     QString::number(l.qty), QString::number(l.refundedQty)}
      .join('|');
}

} // namespace

Q_DECLARE_METATYPE(Json)

class TestInvoiceVisits : public QObject, public SaleSuite {
  Q_OBJECT
  OfflineController *offline() { return Get::find<OfflineController>(); }

  // A sale of one line at `price`, paid in cash through the checkout: posted to the back office, or kept on this
  // terminal when `keptHere`. The invoice's name as the sale result page shows it.
  QString checkoutSale(double price, bool keptHere) {
    saveCartToMemory(Json{{"items", Json::array({Json{{"item_code", "ITM-000001"}, {"name", "Blue Dream"},
                                                      {"item_group", "Flower"}, {"qty", 1.0},
                                                      {"base_price_list_rate", price}, {"price_list_rate", price},
                                                      {"base_amount", price}, {"amount", price}}})}});
    QCoro::waitFor(m_sale->getCartData());
    QCoro::waitFor(m_sale->waitForTotals());
    CheckoutState checkout(true);
    QCoro::waitFor(checkout.open());
    offline()->isOfflineMode = keptHere;
    const int cash = sale_builders::paymentIndex(checkout, "Cash");
    if (cash < 0) return QString();
    checkout.select(cash);
    checkout.setAllowTender(true);
    QCoro::waitFor(checkout.confirm(price));
    const std::optional<SaleResultArgs> args = waitForSaleResult(m_nav);
    offline()->isOfflineMode = false;
    m_nav.clear();
    QCoro::waitFor(m_sale->waitForTotals());
    return args && args->isSuccess ? args->invoice.name.value_or(QString()) : QString();
  }

  // The invoices the back office lists for the Downtown store, newest first.
  QStringList downtownInvoices(const QString &from = QString()) {
    QStringList names;
    const Json all = m_office.state()["invoices"];
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      const Json &wh = (*it)["warehouse"];
      if (!wh.is_null() && wh != "Downtown Store") continue;
      if (!from.isEmpty() && json::str(*it, "posting_date") < from) continue;
      names << json::str(*it, "name");
    }
    return names;
  }
  QStringList listCalls() {
    QStringList out;
    for (const Json &e : m_office.journal("INVOICE"))
      if (e["method"] == "GET" && e["path"] == "/api/invoices") out << json::str(e, "query");
    return out;
  }
  static QStringList names(const QList<InvoiceListRow> &rows) {
    QStringList out;
    for (const InvoiceListRow &r : rows) out << r.name;
    return out;
  }
  // Runs `action` and waits for the list load it starts; that load's `applied`.
  template <class F> static std::optional<bool> loadAfter(InvoiceListState &list, F action) {
    QSignalSpy spy(&list, &InvoiceListState::loadFinished);
    action();
    if (spy.isEmpty() && !spy.wait(10000)) return std::nullopt;
    return spy.first().first().toBool();
  }
  // Keeps `n` sales on this terminal as the checkout keeps them offline, one second apart; their names.
  QStringList keepSales(int n) {
    QStringList out;
    InvoiceHiveStorage store = QCoro::waitFor(InvoiceHiveStorage::init());
    for (int i = 0; i < n; ++i) {
      // In the store's time zone: the names hold that time on any computer.
      ScopedClock clock(QDateTime(QDate(2024, 5, 7), QTime(9, 0, i), storeTimeZone()));
      Json sale{{"grand_total", 10.0 + i}, {"customer_name", "guest"}, {"items", Json::array()}, {"payments", Json::array()}};
      const std::optional<Json> kept = QCoro::waitFor(store.addInvoice(sale));
      if (kept) out << json::str(*kept, "name");
    }
    return out;
  }

private Q_SLOTS:
  void initTestCase() {
    const QString why = startSuite();
    QVERIFY2(why.isEmpty(), qPrintable(why));
  }
  void init() {
    startCase();
    quietPromotionsAndTaxes(m_office);
    offline()->isOfflineMode = false;
    RecordStore::box("invoiceList").clear();
  }
  void cleanupTestCase() { stopSuite(); }

  // ------------------------------------------------------------------------------------------ details

  // An invoice the checkout posted: read from the back office by name, with its line, payment and totals.
  void detailsOfAPostedSale() {
    const QString name = checkoutSale(42.5, false);
    QVERIFY(!name.isEmpty());
    m_office.clearJournal();
    InvoiceDetailsState visit(name);
    QSignalSpy loaded(&visit, &InvoiceDetailsState::loaded);
    QCOMPARE(visit.status(), InvoiceDetailsState::Status::Loading);
    QCoro::waitFor(visit.load());
    QCOMPARE(loaded.size(), 1);
    QCOMPARE(visit.status(), InvoiceDetailsState::Status::Shown);
    QVERIFY(!visit.keptHere());
    QCOMPARE(m_office.countRequests(m_office.journal("INVOICE"), "GET", "/api/invoices/" + name + "/mobile"), 1);
    const ShownInvoice &inv = *visit.invoice();
    QCOMPARE(inv.name, name);
    QCOMPARE(inv.lines.size(), 1);
    QCOMPARE(inv.lines[0].shownName(), QStringLiteral("Blue Dream"));
    QCOMPARE(inv.lines[0].amountText, QStringLiteral("42.5"));
    QCOMPARE(inv.lines[0].qty, 1.0);
    QCOMPARE(inv.payments, (QList<ShownInvoicePayment>{{QStringLiteral("Cash"), 42.5}}));
    QCOMPARE(money::toCents(inv.grandTotal), 4250);
    QVERIFY(!inv.isRefund());
    // A sale nothing was refunded from, without a reward: the refund opens, nothing is told.
    QVERIFY(!visit.refundBlocked());
    m_toasts.clear(); // the checkout's own notices
    QVERIFY(visit.approveRefund());
    QVERIFY(m_toasts.toasts.isEmpty());
    // The receipt gets the invoice as the back office sent it, and "Print" the same with its payments.
    const Json sent = *json::parse(visit.invoice()->document.jsonText().toStdString());
    QCOMPARE(json::str(sent, "name"), name);
    QCOMPARE(visit.invoice()->printedDocument, visit.invoice()->document);
  }

  // An invoice the checkout kept offline: shown from the store, its creation as its date; nothing is asked of the
  // back office, and the refund waits for its upload.
  void detailsOfAKeptSale() {
    const QString name = checkoutSale(20.0, true);
    QVERIFY(!name.isEmpty());
    InvoiceHiveStorage store = QCoro::waitFor(InvoiceHiveStorage::init());
    QString creation;
    for (const Json &e : store.getInvoices())
      if (json::str(e, "name") == name) creation = json::str(e, "creation");
    QVERIFY(!creation.isEmpty());
    m_office.clearJournal();
    InvoiceDetailsState visit(name);
    QCoro::waitFor(visit.load());
    QCOMPARE(visit.status(), InvoiceDetailsState::Status::Shown);
    QVERIFY(visit.keptHere());
    QCOMPARE(m_office.journal("INVOICE").size(), size_t(0));
    QCOMPARE(visit.invoice()->formattedDate, creation);
    QVERIFY(!visit.invoice()->customer);
    QVERIFY(visit.invoice()->guestSale());
    QCOMPARE(visit.invoice()->payments.size(), 1);
    QCOMPARE(visit.invoice()->payments[0].amount, 20.0);
    QVERIFY(visit.refundBlocked());
    m_toasts.clear();
    QVERIFY(!visit.approveRefund());
    QCOMPARE(m_toasts.toasts.size(), 1);
    QVERIFY(m_toasts.has(kUploadFirst, "Refund not possible", "error"));
  }

  // What a details load meets: a refusal, a reply without an invoice and a connection closed without a reply show
  // "failed"; a call that gives nothing at all (a name no request can carry) makes the page go back; without a
  // name nothing is asked.
  void detailsFailures_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("status");
    QTest::addColumn<Json>("body");
    QTest::addColumn<bool>("drop");
    QTest::addColumn<int>("expected");
    using S = InvoiceDetailsState::Status;
    QTest::newRow("refused") << "ACC-404" << 404 << Json{{"message", "Invoice not found"}} << false << int(S::Failed);
    QTest::newRow("no invoice map") << "ACC-200" << 200 << Json{{"data", Json::array()}} << false << int(S::Failed);
    QTest::newRow("no reply") << "ACC-GONE" << 0 << Json() << true << int(S::Failed);
    QTest::newRow("nothing at all") << "." << 0 << Json() << false << int(S::Unavailable);
    QTest::newRow("no name") << "" << 0 << Json() << false << int(S::Loading);
  }
  void detailsFailures() {
    QFETCH(QString, name);
    QFETCH(int, status);
    QFETCH(Json, body);
    QFETCH(bool, drop);
    QFETCH(int, expected);
    RouteOverride o;
    o.status = status;
    if (!body.is_null()) o.json = body;
    o.drop = drop;
    if (status || drop) m_office.setOverride("INVOICE", "GET", "invoices/" + name + "/mobile", o);
    InvoiceDetailsState visit(name);
    QSignalSpy failed(&visit, &InvoiceDetailsState::loadFailed);
    QSignalSpy gone(&visit, &InvoiceDetailsState::unavailable);
    QCoro::waitFor(visit.load());
    QCOMPARE(int(visit.status()), expected);
    QCOMPARE(failed.size(), expected == int(InvoiceDetailsState::Status::Failed) ? 1 : 0);
    QCOMPARE(gone.size(), expected == int(InvoiceDetailsState::Status::Unavailable) ? 1 : 0);
    QVERIFY(!visit.invoice());
    QVERIFY(!visit.keptHere());
    if (name.isEmpty() || name == ".") QCOMPARE(m_office.journal("INVOICE").size(), size_t(0));
  }

  // Reward redeemed x every line refunded, on an invoice of the back office: the refund opens only when neither
  // holds; the reward is told first.
  void refundGate_data() {
    QTest::addColumn<QString>("rewardId");
    QTest::addColumn<int>("refundedA");
    QTest::addColumn<QString>("message");
    QTest::newRow("neither") << "" << 1 << QString();
    QTest::newRow("all refunded") << "" << 2 << "All items already refunded!";
    QTest::newRow("reward") << "RW-1" << 1 << "Customer redeemed loyalty points on this order!";
    QTest::newRow("both") << "RW-1" << 2 << "Customer redeemed loyalty points on this order!";
  }
  void refundGate() {
    QFETCH(QString, rewardId);
    QFETCH(int, refundedA);
    QFETCH(QString, message);
    RouteOverride o;
    o.json = Json{{"data", {{"name", "ACC-GATE"}, {"reward_redeem_id", rewardId.toStdString()},
                            {"items", Json::array({{{"name", "A"}, {"qty", 2}, {"refunded_item_qty", refundedA}},
                                                   {{"name", "B"}, {"qty", "1.0"}, {"refunded_item_qty", 1}}})}}},
                  {"customer", nullptr}};
    m_office.setOverride("INVOICE", "GET", "invoices/ACC-GATE/mobile", o);
    InvoiceDetailsState visit(QStringLiteral("ACC-GATE"));
    QCoro::waitFor(visit.load());
    QCOMPARE(visit.status(), InvoiceDetailsState::Status::Shown);
    QCOMPARE(visit.refundBlocked(), !message.isEmpty());
    QCOMPARE(visit.approveRefund(), message.isEmpty());
    if (message.isEmpty()) {
      QVERIFY(m_toasts.toasts.isEmpty());
    } else {
      QCOMPARE(m_toasts.toasts.size(), 1);
      QVERIFY(m_toasts.has(message, "Refund not possible", "error"));
    }
  }

  // ------------------------------------------------------------------------------------ shown invoice

  // The details read every invoice they are handed: quantities in one form (a whole one without decimals, a
  // fraction with its digits), amounts as written, texts of any kind, loose amounts.
  void shownInvoiceLines_data() {
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shown");
    QTest::newRow("whole") << R"({"name":"A","item_name":"Item A","item_group":"Flower","catalog_sku":"S-1","qty":2,
                                  "refunded_item_qty":1,"item_scanned":true,"base_amount":10,"amount":20.5})"
                           << "A|A|Flower|S-1|2|1|yes|10|20.5|2|1";
    QTest::newRow("no name: the item name") << R"({"item_name":"Item A","qty":1.5})" << "Item A|<none>|||1.5|0|-|0|0|1.5|0";
    QTest::newRow("null name") << R"({"name":null,"item_name":"Item A"})" << "Item A|<none>||||0|-|0|0|0|0";
    QTest::newRow("numeric texts") << R"({"name":"A","qty":" 3 ","refunded_item_qty":"2.5"})" << "A|A|||3|2.5|-|0|0|3|2.5";
    QTest::newRow("whole quantities written as reals") << R"({"name":"A","qty":1.0,"refunded_item_qty":0.0})"
                                                       << "A|A|||1|0|-|0|0|1|0";
    QTest::newRow("not numbers") << R"({"name":7,"qty":"x","refunded_item_qty":true,"item_scanned":"yes"})"
                                 << "7|7|||x|true|-|0|0|0|0";
  }
  void shownInvoiceLines() {
    QFETCH(QString, line);
    QFETCH(QString, shown);
    const Json invoice{{"items", Json::array({parse(line.toUtf8().constData())})}};
    const ShownInvoice inv = invoice_records::shownInvoice(invoice, Json());
    QCOMPARE(inv.lines.size(), 1);
    QCOMPARE(describeLine(inv.lines[0]), shown);
  }

  void shownInvoice() {
    const Json invoice = parse(R"({"title":"Ann Lee","name":"ACC-1","formatted_date":"May 7, 2024","is_refund":"yes",
        "reward_redeem_id":0,"base_total":"12.5","total_taxes_and_charges":1.3,"discount_amount":"abc",
        "reward_redeem_amount":null,"all_deposits":0.2,"grand_total":14,"containsDeliveryReceipt":true,
        "items":[{"name":"A","qty":2,"refunded_item_qty":2},"not a line",{"name":"B","qty":1,"refunded_item_qty":"1"}],
        "payments":[{"mode_of_payment":"Cash","amount":"9.5"},"odd"]})");
    const ShownInvoice inv = invoice_records::shownInvoice(invoice, parse(R"({"customer_name":"Ann","email_id":null,"mobile_no":5551234})"));
    QCOMPARE(inv.title, QStringLiteral("Ann Lee"));
    QCOMPARE(inv.formattedDate, QStringLiteral("May 7, 2024"));
    QVERIFY(!inv.isRefund());
    QVERIFY(inv.containsDeliveryReceipt());
    QVERIFY(inv.rewardRedeemed()); // an id of 0 is an id
    QCOMPARE(inv.baseTotal, 12.5);
    QCOMPARE(inv.totalTaxesAndCharges, 1.3);
    QCOMPARE(inv.discountAmount, 0.0);
    QCOMPARE(inv.rewardRedeemAmount, 0.0);
    QCOMPARE(inv.grandTotal, 14.0);
    QCOMPARE(inv.lines.size(), 2); // the entry that is not a map is no line
    QVERIFY(inv.allLinesRefunded());
    QCOMPARE(inv.payments, (QList<ShownInvoicePayment>{{QStringLiteral("Cash"), 9.5}, {QString(), 0.0}}));
    QVERIFY(inv.customer);
    QCOMPARE(inv.customer->emailId, QString());
    QCOMPARE(inv.customer->mobileNo, QStringLiteral("5551234"));
    QVERIFY(!inv.guestSale());
    // Carried as it came; "Print" gets the payments too (null when the invoice has none).
    QCOMPARE(inv.document.jsonText(), QByteArray::fromStdString(invoice.dump()));
    const ShownInvoice bare = invoice_records::shownInvoice(parse(R"({"name":"ACC-2","items":"none","payments":{}})"), Json("none"));
    QVERIFY(bare.lines.isEmpty());
    QVERIFY(bare.payments.isEmpty());
    QVERIFY(bare.allLinesRefunded());
    QVERIFY(!bare.rewardRedeemed());
    QVERIFY(!bare.customer);
    const ShownInvoice noPayments = invoice_records::shownInvoice(parse(R"({"name":"ACC-3"})"), Json());
    QCOMPARE(noPayments.printedDocument.jsonText(), QByteArray(R"({"name":"ACC-3","payments":null})"));
    // A customer named "-", " guest " or nothing is a guest sale.
    for (const char *c : {R"({"customer_name":"-"})", R"({"customer_name":" GUEST "})", R"({"customer_name":""})", "{}"})
      QVERIFY2(invoice_records::shownInvoice(Json::object(), parse(c)).guestSale(), c);
  }

  // --------------------------------------------------------------------------------------------- list

  // The back office's invoices of the store (at most 100), then the kept ones without a request, then signed in
  // offline: the kept ones only, whatever the switch says.
  void backOfficeAndKeptLists() {
    const QString kept = checkoutSale(20.0, true);
    QVERIFY(!kept.isEmpty());
    m_office.clearJournal();
    InvoiceListState list;
    QCOMPARE(list.title(), QStringLiteral("Invoice List"));
    QCOMPARE(list.switchCaption(), QStringLiteral("View Offline Invoices"));
    QCOMPARE(loadAfter(list, [&] { list.reload(); }), std::optional<bool>(true));
    QCOMPARE(names(list.rows()), downtownInvoices());
    QVERIFY(!names(list.rows()).contains(kept));
    const QStringList calls = listCalls();
    QCOMPARE(calls.size(), 1);
    QVERIFY(calls[0].contains("warehouse=Downtown%20Store"));
    QVERIFY(calls[0].contains("limit=100"));

    m_office.clearJournal();
    QCOMPARE(loadAfter(list, [&] { list.toggleOfflineList(); }), std::optional<bool>(true));
    QVERIFY(list.showsOfflineList());
    QVERIFY(list.listsOfflineStore());
    QCOMPARE(list.title(), QStringLiteral("Offline Invoice List"));
    QCOMPARE(list.switchCaption(), QStringLiteral("View Online Invoices"));
    QCOMPARE(names(list.rows()), QStringList{kept});
    QCOMPARE(list.rows()[0].customerName, QStringLiteral("guest"));
    QCOMPARE(m_office.journal("INVOICE").size(), size_t(0));

    QCOMPARE(loadAfter(list, [&] { list.toggleOfflineList(); }), std::optional<bool>(true));
    QCOMPARE(names(list.rows()), downtownInvoices());
    m_office.clearJournal();
    QSignalSpy mode(&list, &InvoiceListState::offlineModeChanged);
    QCOMPARE(loadAfter(list, [&] { offline()->isOfflineMode = true; }), std::optional<bool>(true));
    QCOMPARE(mode.size(), 1);
    QVERIFY(list.offlineMode());
    QVERIFY(list.listsOfflineStore());
    QVERIFY(!list.showsOfflineList());
    QCOMPARE(names(list.rows()), QStringList{kept});
    QCOMPARE(m_office.journal("INVOICE").size(), size_t(0));
    offline()->isOfflineMode = false;
  }

  // A slow answer to an older search never replaces the rows of a newer one; a load without a list is a failure
  // with its cause (never an empty list), and the next load that gives a list clears it.
  void newestLoadWins() {
    InvoiceListState list;
    QVERIFY(loadAfter(list, [&] { list.reload(); }).value_or(false));
    m_office.clearJournal();
    // The older search's answer is held until the newer one's has come, whatever the machine's load.
    m_office.setOverride("INVOICE", "GET", "invoices", {.times = 1, .hold = true});
    QSignalSpy loads(&list, &InvoiceListState::loadFinished);
    list.setSearchText(QStringLiteral("1"));
    list.setSearchText(QStringLiteral("12"));
    QCOMPARE(list.searchText(), QStringLiteral("12"));
    QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 1, 10000);
    QCOMPARE(m_office.releaseHeld(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 2, 10000);
    QCOMPARE(loads[0].first().toBool(), true);
    QCOMPARE(loads[1].first().toBool(), false);
    QCOMPARE(names(list.rows()), QStringList{"ACC-PSINV-2026-00012"});

    m_office.setOverride("INVOICE", "GET", "invoices",
                         {.status = 500, .json = Json{{"message", "down"}}, .contentType = "application/json"});
    QCOMPARE(loadAfter(list, [&] { list.setSearchText(QStringLiteral("1")); }), std::optional<bool>(false));
    QCOMPARE(list.loadFailure(),
             QStringLiteral("The invoices could not be loaded. The back office failed to answer (status 500). It said: \"down\"."));
    QVERIFY(m_toasts.toasts.isEmpty());
    m_office.clearOverrides();
    QCOMPARE(loadAfter(list, [&] { list.reload(); }), std::optional<bool>(true));
    QCOMPARE(list.loadFailure(), QString());
  }

  // Each bound goes into the request as its day; a cleared bound is empty again.
  void dateBounds() {
    InvoiceListState list;
    QVERIFY(loadAfter(list, [&] { list.setStartDate(QStringLiteral("2026-12-10 00:00:00.000")); }).value_or(false));
    QCOMPARE(list.startDate(), QStringLiteral("2026-12-10 00:00:00.000"));
    QCOMPARE(names(list.rows()), downtownInvoices("2026-12-10"));
    QVERIFY(loadAfter(list, [&] { list.setEndDate(QStringLiteral("2026-12-12 00:00:00.000")); }).value_or(false));
    QVERIFY(loadAfter(list, [&] { list.setStartDate(QString()); }).value_or(false));
    const QStringList calls = listCalls();
    QCOMPARE(calls.size(), 3);
    QVERIFY(calls[0].contains("start_date=2026-12-10&end_date=&"));
    QVERIFY(calls[1].contains("start_date=2026-12-10&end_date=2026-12-12&"));
    QVERIFY(calls[2].contains("start_date=&end_date=2026-12-12&"));
  }

  // Twelve kept invoices: two pages, the second of two rows; a page out of range is the nearest; a new load shows
  // the first page again.
  void pages() {
    const QStringList kept = keepSales(12);
    QCOMPARE(kept.size(), 12);
    InvoiceListState list;
    QVERIFY(loadAfter(list, [&] { list.toggleOfflineList(); }).value_or(false));
    QCOMPARE(list.rows().size(), 12);
    QCOMPARE(list.pageCount(), 2);
    QCOMPARE(list.page(), 0);
    QCOMPARE(list.pageSummary(), QStringLiteral("1\u201310 of 12"));
    QVERIFY(!list.hasPreviousPage());
    QVERIFY(list.hasNextPage());
    QSignalSpy paged(&list, &InvoiceListState::pageChanged);
    list.setPage(1);
    QCOMPARE(paged.size(), 1);
    QCOMPARE(list.pageSummary(), QStringLiteral("11\u201312 of 12"));
    QVERIFY(list.hasPreviousPage());
    QVERIFY(!list.hasNextPage());
    list.setPage(5);
    QCOMPARE(list.page(), 1);
    list.setPage(-1);
    QCOMPARE(list.page(), 0);
    list.setPage(1);
    QVERIFY(loadAfter(list, [&] { list.setSearchText(QStringLiteral("09000")); }).value_or(false));
    QCOMPARE(list.page(), 0);
    QCOMPARE(list.rows().size(), 10); // the names hold the time kept: 09:00:00 to 09:00:09
    QVERIFY(loadAfter(list, [&] { list.setSearchText(QStringLiteral("no such invoice")); }).value_or(false));
    QCOMPARE(list.pageCount(), 0);
    QCOMPARE(list.pageSummary(), QString());
    QVERIFY(!list.hasNextPage());
  }
};

QTEST_MAIN(TestInvoiceVisits)
#include "test_invoice_visits.moc"
