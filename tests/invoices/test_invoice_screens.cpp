// The Invoice page driven like a cashier against the local back office: the permission gate, the list's cells,
// the online and offline lists, search per keystroke (a slow older reply never replaces a newer one), the date
// bounds, a scan opening the details with its path encoded, an invoice of the offline store opened without a
// request, the details of a back-office invoice, and the refund gate.
#include <QtTest>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QScrollBar>
#include <QTableView>
#include <QCalendarWidget>
#include <QUuid>
#include <QVBoxLayout>

#include "app/components/custom_date_picker.h"
#include "app/components/invoices/invoice_sync_btn.h"
#include "app/components/invoices/invoice_sync_modal.h"
#include "app/components/buttons/app_theme_btn.h"
#include "app/components/modal_dialog.h"
#include "app/components/overlay_layer.h"
#include "app/components/permission/permission_wrapper.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/auth_controller/device_id_provider.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/invoice_controller/invoice_sync_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "app/controller/switch_controller/switch_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/model/customer/get_store_data.h"
#include "app/model/order_model/invoice_detail_model.h"
#include "app/model/record_read_error.h"
#include "app/pages/invoice_screen/invoice_details_screen.h"
#include "app/pages/invoice_screen/invoice_list_screen.h"
#include "app/pages/invoice_screen/invoice_screen.h"
#include "app/widget/barcode_scanner_toggle.h"
#include "core/clock.h"
#include "core/registry.h"
#include "utils/environment.h"
#include "utils/app_constants.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"
#include "utils/network_connectivity/network_connectivity.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/checkout_repository.h"
#include "support/scoped_clock.h"
#include "support/fake_connectivity.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/recording_notifier.h"
#include "support/screen_checks.h"
#include "support/temp_stores.h"
#include "support/ui_actions.h"
#include "support/wait_task.h"
#include "support/frame_wait.h"
#include "support/process_guard.h"
#include "support/plain_http_peer.h"
#include "support/screenshots.h"
#include "support/terminal_controllers.h"

namespace {
// Delivers posted DeferredDelete events and then processes events, three rounds over. An object
// destroyed in one round can post further deleteLater calls, and the next round catches those.
// cleanup calls this after the host is dropped and before Get::reset, so widgets freed with
// deleteLater are gone before the registry they looked up is cleared.
void flushDeletes() {
  for (int i = 0; i < 3; ++i) {
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
  }
}

// Shorthand so the raw string literals of the details and record cases read as a single call.
Json parse(const char *text) { return Json::parse(text); }

// A sale as the checkout keeps it offline (the store stamps it), of the terminal's store as every invoice map is.
Json offlineSale(double total, const Json &extra = Json::object()) {
  // A submitted sale (docstatus 1) with one line of qty 2, whose amount is the total and whose
  // base_amount is half of it, and one cash payment of the whole total. Its warehouse name and id
  // match the store saved in init. For example, offlineSale(20.0) has grand_total 20, line amount
  // 20, base_amount 10 and cash 20.
  Json m = Json{{"docstatus", 1},
                {"discount_amount", 0.0},
                {"base_total", total},
                {"grand_total", total},
                {"reward_redeem_amount", nullptr},
                {"items", Json::array({{{"qty", 2}, {"name", "Blue Dream 3.5g"}, {"item_name", "Blue Dream 3.5g"},
                                        {"item_code", "BD-35"}, {"amount", total}, {"base_amount", total / 2},
                                        {"catalog_sku", "CAT-000001"}, {"item_scanned", false}}})},
                {"total_qty", 2},
                {"payments", Json::array({{{"mode_of_payment", "Cash"}, {"mode_of_payment_id", "MOP-CASH"},
                                           {"amount", total}}})},
                {"customer_name", "guest"},
                {"total_taxes_and_charges", 0},
                {"set_warehouse", "Downtown Store"},
                {"warehouse_id", "WH-001"}};
  // Each key of extra replaces the default value whole, with no merging. An "items" or "payments"
  // in extra therefore drops the default line or the cash payment. With "payments": [] the details
  // show only the redeemed points.
  for (auto it = extra.begin(); it != extra.end(); ++it) m[it.key()] = it.value();
  return m;
}

// Stored at `at`'s date and time in the store's time zone, whatever zone this computer is set to.
QString storeSale(const QDateTime &at, Json sale) {
  // Rebuilds at's wall date and time in the store's zone and holds the clock there while the sale
  // is added, so the name and date that the storage stamps follow that moment on any machine. A
  // QDateTime built without a zone is read by its date and time alone.
  ScopedClock clock(QDateTime(at.date(), at.time(), storeTimeZone()));
  // Waits on the storage's asynchronous open and then on the add. Each call opens the storage
  // afresh.
  InvoiceHiveStorage store = QCoro::waitFor(InvoiceHiveStorage::init());
  const std::optional<Json> stored = QCoro::waitFor(store.addInvoice(sale));
  // The name the storage gave the sale; an empty string when addInvoice returned nothing. Cases
  // that depend on the name check it with QVERIFY(!name.isEmpty()).
  return stored ? QString::fromStdString((*stored)["name"].get<std::string>()) : QString();
}

// The sale posted to the local back office as the checkout posts it (under a reference of its own); its name
// there.
QString postSale(double total, const Json &extra = Json::object()) {
  // Posts through the checkout repository with a freshly generated UUID as its client reference.
  // No two posts share a reference, so a repeated run never meets a reply read as "already held".
  const Reply<PostedSale> posted = waitOrThrow(CheckoutRepository::postInvoice(
      KeptValue(offlineSale(total, extra)), QUuid::createUuid().toString(QUuid::WithoutBraces)));
  // Empty when the post failed; callers check it before opening the invoice.
  return posted ? json::str(Json(posted->invoice), "name") : QString();
}

// Reads cell index col of every row on the model's current page only. Unlike names() it does not
// walk the pages. A row with fewer cells gives an empty string through value().
QStringList column(invoice_list::InvoiceDataTable *model, int col) {
  QStringList out;
  for (int r = 0; r < model->rowCount(); ++r) out << model->cellsAt(r).value(col);
  return out;
}
} // namespace

Q_DECLARE_METATYPE(Json)

class TestInvoiceScreens : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends

  // The key-value store, preferences and records live in temporary app-data folders; openCase in
  // init gives each case fresh ones.
  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences | TempStores::Records, TempStores::InAppData};
  LocalBackOffice m_office;
  FakeConnectivity m_connectivity;
  std::unique_ptr<QWidget> m_host;
  std::unique_ptr<RecordingNotifier> m_toasts;

  // The controllers come from the registry, which registerTerminalControllers fills in init and
  // Get::reset empties in cleanup. Do not keep these pointers from one case to the next.
  HomeScreenController *home() { return Get::find<HomeScreenController>(); }
  AuthenticationController *auth() { return Get::find<AuthenticationController>(); }
  // Filters the INVOICE journal by path prefix. "/api/invoices" matches the list calls and the
  // details calls under it alike; "/api/invoices/" matches only paths below it, such as the
  // details call.
  Json invoiceCalls(const QString &pathStart) {
    Json out = Json::array();
    for (const Json &e : m_office.journal("INVOICE"))
      if (QString::fromStdString(e["path"].get<std::string>()).startsWith(pathStart)) out.push_back(e);
    return out;
  }
  // The raw query string of a journal entry, still encoded. Cases look for substrings such as
  // "warehouse=Downtown%20Store" or "search=1&", whose trailing "&" keeps "search=1" apart from
  // "search=12".
  static QString query(const Json &entry) { return QString::fromStdString(entry["query"].get<std::string>()); }

  // The back office's invoices of the Downtown store dated on or after `from` (yyyy-MM-dd), newest first.
  QStringList downtownInvoices(const QString &from = QString()) {
    // Walks the office's invoice array from its end, so the expected order is newest first only if
    // the state keeps invoices in the order they were made.
    QStringList names;
    const Json all = m_office.state()["invoices"];
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
      if ((*it)["warehouse"] != "Downtown Store") continue; // a sale of no store is in no store's list
      // Plain string comparison of yyyy-MM-dd texts, which sort like dates because every part is
      // zero-padded. An empty from sets no bound.
      if (!from.isEmpty() && QString::fromStdString((*it)["posting_date"].get<std::string>()) < from) continue;
      names << QString::fromStdString((*it)["name"].get<std::string>());
    }
    return names;
  }
  // Steps through every page with setPage to collect the names, then puts the model back on page
  // 0, so a later cellsAt(0) reads the first page again. The page that was shown before the call
  // is not kept.
  static QStringList names(invoice_list::InvoiceDataTable *model) {
    QStringList out;
    for (int p = 0; p < model->pageCount(); ++p) {
      model->setPage(p);
      for (int r = 0; r < model->rowCount(); ++r) out << model->nameAt(r);
    }
    model->setPage(0);
    return out;
  }

  // Sets the auth controller's flags directly. Cases call it before openPage; init grants admin,
  // so every other case passes the gate.
  void grant(bool admin, QStringList permissions = {}) {
    auth()->userIsAdmin = admin;
    auth()->userPermissions = permissions;
  }

  // The page is a child of m_host and is added to its layout, so it is destroyed with the host in
  // cleanup.
  InvoiceScreen *openPage() {
    auto *page = new InvoiceScreen(m_host.get());
    m_host->layout()->addWidget(page);
    page->show();
    return page;
  }

  // Runs `action` and waits for the load it starts to end; that load's `applied` flag.
  template <class F> static std::optional<bool> loadAfter(InvoiceListScreen *list, F action, int timeoutMs = 10000) {
    QSignalSpy spy(list, &InvoiceListScreen::loadFinished);
    action();
    if (spy.isEmpty() && !spy.wait(timeoutMs)) return std::nullopt;
    return spy.first().first().toBool();
  }
  // Waits for a load already under way, such as the one a fresh list starts by itself.
  static std::optional<bool> nextLoad(InvoiceListScreen *list) { return loadAfter(list, [] {}); }

  // The list of a fresh page, after its first load.
  InvoiceListScreen *openList(InvoiceScreen **pageOut = nullptr) {
    InvoiceScreen *page = openPage();
    if (pageOut) *pageOut = page;
    InvoiceListScreen *list = page->list();
    if (!list) return nullptr;
    if (!nextLoad(list)) return nullptr;
    return list;
  }

private Q_SLOTS:
  // Once per suite: starts the local back office, routes connectivity and the reachability probe
  // to fakes that report a reachable network, and fixes the device id to the one init saves for
  // each case.
  void initTestCase() {
    QVERIFY2(m_office.start(), qPrintable(m_office.errorString()));
    NetworkConnectivity::setSource(&m_connectivity);
    NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult::Reachable));
    device_id::setProvider([] { return std::optional<QString>(QStringLiteral("connected-device-1")); });
  }

  void init() {
    // Points the app at the office's hosts again. failedListSaysWhyWithARetry redirects the
    // INVOICE host to a plain HTTP peer, and this undoes that before the next case.
    m_office.applyEnvironment();
    m_office.clearOverrides();
    // Fresh stores for the case; the erase below then leaves only the session values written here.
    QVERIFY(m_stores.openCase());
    dataStorages().erase();
    dataStorages().write("token", Json("tok"));
    dataStorages().write("username", Json("cashier"));
    saveDeviceId(QStringLiteral("connected-device-1"));
    GetStoreData store;
    store.id = QStringLiteral("WH-001");
    store.name = QStringLiteral("Downtown Store");
    saveSelectedWareHouse(store);
    // Registered after the session, device and store are saved, so controllers built now start on
    // this case's data.
    registerTerminalControllers();
    grant(true);
    m_host = std::make_unique<QWidget>();
    // The host is as wide as the lines-table cases treat as wide (1280 - 101) and 720 high.
    // linesTableColumnsInView narrows it for one of its rows.
    m_host->resize(1280 - 101, 720);
    new QVBoxLayout(m_host.get());
    m_host->layout()->setContentsMargins(0, 0, 0, 0);
    // Overlays and modal dialogs such as the sync modal open over this host, where the screen
    // checks and screenshots look.
    overlay::setDefaultHost(m_host.get());
    m_host->show();
    m_toasts = std::make_unique<RecordingNotifier>();
    Notifier::setInstance(m_toasts.get());
    // Cleared last, so the requests made while setting up never count in a case's journal checks.
    m_office.clearJournal();
  }

  void cleanup() {
    // A sync run still going would outlive the controllers that Get::reset drops, so cleanup waits
    // up to 20 s for it to finish before tearing anything down.
    if (auto *sync = Get::tryFind<InvoiceSyncController>(); sync && sync->isSyncing.value()) {
      QSignalSpy finished(sync, &InvoiceSyncController::runFinished);
      QVERIFY(finished.wait(20000));
    }
    closeAllDialogs();
    // Clears a refund-page hook that a case registered, so the next case gets none of that case's
    // behaviour.
    InvoicePages::registerRefundPage({});
    // The notifier and the overlay host are unhooked before the host and the recorder are
    // destroyed, so nothing reaches a freed object while the widgets go.
    Notifier::setInstance(nullptr);
    overlay::setDefaultHost(nullptr);
    m_host.reset();
    m_toasts.reset();
    flushDeletes();
    Get::reset();
    RecordStore::close();
  }

  void cleanupTestCase() {
    m_guard.reset();
  }

  // ---------------------------------------------------------------------------------------------- gate

  void gate_data() {
    // An administrator passes with no permissions at all. Anyone else needs POS_VIEW_INVOICE
    // itself, and any other permission is refused.
    QTest::addColumn<bool>("admin");
    QTest::addColumn<QStringList>("permissions");
    QTest::addColumn<bool>("allowed");
    QTest::newRow("administrator") << true << QStringList() << true;
    QTest::newRow("holds the right") << false << QStringList{"POS_VIEW_INVOICE"} << true;
    QTest::newRow("without it") << false << QStringList{"POS_VIEW_CUSTOMER"} << false;
  }
  void gate() {
    QFETCH(bool, admin);
    QFETCH(QStringList, permissions);
    QFETCH(bool, allowed);
    grant(admin, permissions);
    InvoiceScreen *page = openPage();
    QCOMPARE(page->gate()->permission(), QStringLiteral("POS_VIEW_INVOICE"));
    QCOMPARE(page->gate()->isAllowed(), allowed);
    if (allowed) {
      QVERIFY(page->list());
      QVERIFY(nextLoad(page->list()).value_or(false));
      // Exactly one list request: opening the page starts a single load.
      QCOMPARE(invoiceCalls("/api/invoices").size(), size_t(1));
    } else {
      QVERIFY(!page->list());
      QVERIFY(page->gate()->messageLabel());
      QCOMPARE(page->gate()->messageLabel()->text(), QStringLiteral("No Permission"));
      // A list would ask for its first page on opening: any such request has been answered by now.
      settle();
      QTRY_VERIFY(noRequestInFlight());
      QCOMPARE(m_office.journal("INVOICE").size(), size_t(0));
    }
  }

  // ------------------------------------------------------------------------------------------ list rows

  void listCells_data() {
    // Cell indices as the model lays them out: 0 id over customer, 1 date, 2 type, 3 qty, 4 sub
    // total, 5 reward, 6 discount, 7 taxes, 8 deposit, 9 grand total.
    QTest::addColumn<QString>("row");
    QTest::addColumn<int>("column");
    QTest::addColumn<QString>("cell");
    const QString base = R"({"name":"ACC-1","customer_name":"Ann","formatted_date":"May 7, 2024","total_qty":3,
                             "base_total":12,"reward_redeem_amount":2.5,"total_taxes_and_charges":1.3,
                             "all_deposits":0.2,"grand_total":15})";
    QTest::newRow("discount 12") << R"({"discount_amount":12})" << 6 << "$ 12.00";
    // Rounded to the cent: 3.456 shows as "$ 3.46".
    QTest::newRow("discount 3.456") << R"({"discount_amount":3.456})" << 6 << "$ 3.46";
    QTest::newRow("discount absent") << "{}" << 6 << "$ 0.00";
    // A text that does not read as a number counts as no amount and shows "$ 0.00", like an absent
    // field.
    QTest::newRow("discount not a number") << R"({"discount_amount":"abc"})" << 6 << "$ 0.00";
    QTest::newRow("sub total as text") << R"({"base_total":"12.5"})" << 4 << "$ 12.50";
    QTest::newRow("sub total 12") << base << 4 << "$ 12.00";
    QTest::newRow("sub total absent") << "{}" << 4 << "$ 0.00";
    QTest::newRow("id over customer") << base << 0 << "ACC-1\nAnn";
    QTest::newRow("type invoice") << base << 2 << "Invoice";
    QTest::newRow("type refund") << R"({"is_refund":true})" << 2 << "Refund";
    // Only a JSON boolean true makes a refund; the text "true" reads as an invoice.
    QTest::newRow("refund flag as text") << R"({"is_refund":"true"})" << 2 << "Invoice";
    QTest::newRow("qty as text") << R"({"total_qty":"2.5"})" << 3 << "2.5";
    // One form whoever wrote it: this checkout posts 1.0, the back office's own sales 1.
    QTest::newRow("qty as this checkout posts it") << R"({"total_qty":1.0})" << 3 << "1";
    // Trailing zeros of a fractional quantity are dropped: "2.50" shows as "2.5".
    QTest::newRow("qty a fraction with trailing zeros") << R"({"total_qty":"2.50"})" << 3 << "2.5";
    QTest::newRow("qty a fraction") << R"({"total_qty":0.125})" << 3 << "0.125";
    // A quantity text that is no number is shown as written rather than as 0.
    QTest::newRow("qty a text that is no number") << R"({"total_qty":"two"})" << 3 << "two";
    // Spaces around a numeric text are ignored: " 4.5 " shows as "$ 4.50".
    QTest::newRow("discount as text") << R"({"discount_amount":" 4.5 "})" << 6 << "$ 4.50";
    QTest::newRow("qty as received") << base << 3 << "3";
    QTest::newRow("qty absent") << "{}" << 3 << "0";
    // Amounts to the cent with two decimals, whatever digits the back office wrote.
    QTest::newRow("reward 2.5") << base << 5 << "$ 2.50";
    QTest::newRow("taxes 1.3") << base << 7 << "$ 1.30";
    QTest::newRow("deposit 0.2") << base << 8 << "$ 0.20";
    QTest::newRow("deposit as text") << R"({"all_deposits":"0.1"})" << 8 << "$ 0.10";
    QTest::newRow("grand total 9.9") << R"({"grand_total":9.9})" << 9 << "$ 9.90";
    QTest::newRow("deposit absent") << "{}" << 8 << "$ 0.00";
    // A stored sale's deposit written "-" keeps the dash after the currency sign instead of
    // becoming zero.
    QTest::newRow("offline deposit") << R"({"all_deposits":"-","customer_name":"guest","name":"20240507090503"})" << 8
                                     << "$ -";
    QTest::newRow("offline customer") << R"({"customer_name":"guest","name":"20240507090503"})" << 0
                                      << "20240507090503\nguest";
    QTest::newRow("grand total whole") << base << 9 << "$ 15.00";
    // A return invoice's parts that paid nothing back may be written -0.0: never shown with a sign.
    QTest::newRow("refund reward -0.0") << R"({"is_refund":true,"reward_redeem_amount":-0.0})" << 5 << "$ 0.00";
    QTest::newRow("refund discount -0.0") << R"({"is_refund":true,"discount_amount":-0.0})" << 6 << "$ 0.00";
    QTest::newRow("refund deposit -0.0 as text") << R"({"is_refund":true,"all_deposits":"-0.0"})" << 8 << "$ 0.00";
    QTest::newRow("refund sub total -0.0") << R"({"is_refund":true,"base_total":-0.0})" << 4 << "$ 0.00";
    // A real negative amount keeps its sign; only a zero loses it.
    QTest::newRow("refund grand total") << R"({"is_refund":true,"grand_total":-11.38})" << 9 << "$ -11.38";
  }
  void listCells() {
    QFETCH(QString, row);
    QFETCH(int, column);
    QFETCH(QString, cell);
    // The row is read by InvoiceListRow::fromJson and its cells are built by cellsOf, without any
    // screen. value() gives an empty string if the model built fewer cells than the index.
    QCOMPARE(invoice_list::InvoiceDataTable::cellsOf(InvoiceListRow::fromJson(Json::parse(row.toStdString()))).value(column), cell);
  }

  // A list with a row that cannot be read shows the others and one line counting what was left out; never a
  // blank id or "$ x".
  void unreadableRowIsLeftOutAndCounted_data() {
    QTest::addColumn<QString>("bad");
    // Each kind of row that fromJson cannot read: fields of the wrong JSON kind, a non-numeric
    // grand total, no name at all, or an entry that is not a map.
    QTest::newRow("kinds all wrong") << R"({"name":{"a":1},"total_qty":[1],"grand_total":"x"})";
    QTest::newRow("grand total not a number") << R"({"name":"ACC-9","grand_total":"x"})";
    QTest::newRow("no name") << R"({"grand_total":5})";
    QTest::newRow("not a map") << R"("ACC-9")";
  }
  void unreadableRowIsLeftOutAndCounted() {
    QFETCH(QString, bad);
    const Json good1 = Json::parse(R"({"name":"ACC-1","customer_name":"Ann","total_qty":3,"grand_total":15})");
    const Json good2 = Json::parse(R"({"name":"ACC-2","customer_name":"Bo","total_qty":"1","grand_total":"7.5"})");
    // The override answers the list request with the bad row between two good ones, so the check
    // also shows that the order of the good rows is kept.
    m_office.setOverride("INVOICE", "GET", "invoices",
                         {.json = Json{{"statusCode", 200}, {"result", Json::array({good1, Json::parse(bad.toStdString()), good2})}}});
    InvoiceListScreen *list = openList();
    QVERIFY(list);
    // Two rows for three entries: the unreadable one is left out rather than shown with blanks.
    QCOMPARE(list->tableModel()->totalRows(), 2);
    QCOMPARE(list->tableModel()->cellsAt(0)[0], QStringLiteral("ACC-1\nAnn"));
    QCOMPARE(list->tableModel()->cellsAt(1)[0], QStringLiteral("ACC-2\nBo"));
    for (int r = 0; r < 2; ++r)
      for (const QString &cell : list->tableModel()->cellsAt(r)) QVERIFY2(cell != "$ x", qPrintable(cell));
    QVERIFY(list->unreadableLabel()->isVisible());
    QCOMPARE(list->unreadableLabel()->text(), QStringLiteral("1 row could not be read"));
    // The count line is checked on a drawn frame, so a clipped or faint line would be reported.
    QVERIFY(waitForFrame(list));
    const QStringList faults = screen_checks::clippedTexts(list) + screen_checks::lowContrastTexts(list);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    // A list that reads whole shows no such line.
    m_office.clearOverrides();
    // With the override cleared, a reload of the whole list must hide the count line again.
    QVERIFY(loadAfter(list, [&] { list->getSalesInvoiceList(); }).value_or(false));
    QVERIFY(!list->unreadableLabel()->isVisible());
  }

  // ----------------------------------------------------------------------------------- online and offline

  void onlineAndOfflineLists() {
    // Sold at 09:05:03 and 10:00:00 in the store's time zone: named and listed so on any computer.
    const QString older = storeSale(QDateTime(QDate(2024, 5, 7), QTime(9, 5, 3), storeTimeZone()), offlineSale(20.0));
    const QString newer = storeSale(QDateTime(QDate(2024, 5, 8), QTime(10, 0, 0), storeTimeZone()),
                                    offlineSale(30.0, Json{{"deposit", 0.1}}));
    // A stored sale's name is its store-zone time as yyyyMMddHHmmss digits, so it matches the time
    // passed in whatever zone the machine runs.
    QCOMPARE(older, QStringLiteral("20240507090503"));

    InvoiceListScreen *list = openList();
    QVERIFY(list);
    // Online: the back office's invoices of the store, at most 100.
    const Json calls = invoiceCalls("/api/invoices");
    QCOMPARE(calls.size(), size_t(1));
    // The list asks for the saved store by its encoded name and for at most 100 rows.
    QVERIFY(query(calls[0]).contains("warehouse=Downtown%20Store"));
    QVERIFY(query(calls[0]).contains("limit=100"));
    QCOMPARE(names(list->tableModel()), downtownInvoices());
    QVERIFY(list->headerRow()->isVisible());
    QCOMPARE(list->titleLabel()->text(), QStringLiteral("Invoice List"));
    QCOMPARE(list->switchListButton()->text(), QStringLiteral("View Offline Invoices"));
    // The online list's first row is a back-office invoice named by the back office's own series,
    // not a stored sale.
    QVERIFY(list->tableModel()->cellsAt(0)[0].startsWith("ACC-PSINV-2026-000"));

    // The switch shows the stored invoices, newest first, without asking the back office.
    m_office.clearJournal();
    QVERIFY(loadAfter(list, [&] { click(list->switchListButton()); }).value_or(false));
    QCOMPARE(list->titleLabel()->text(), QStringLiteral("Offline Invoice List"));
    QCOMPARE(list->switchListButton()->text(), QStringLiteral("View Online Invoices"));
    QCOMPARE(list->tableModel()->totalRows(), 2);
    QCOMPARE(list->tableModel()->cellsAt(0)[0], newer + "\nguest");
    QCOMPARE(list->tableModel()->cellsAt(1)[0], older + "\nguest");
    // Only the newer sale carried a deposit (0.1), so only its row shows "$ 0.10"; the older, with
    // none, shows "$ 0.00".
    QCOMPARE(list->tableModel()->cellsAt(0)[8], QStringLiteral("$ 0.10"));
    QCOMPARE(list->tableModel()->cellsAt(1)[8], QStringLiteral("$ 0.00"));
    QCOMPARE(list->tableModel()->cellsAt(0)[1], QStringLiteral("May 08, 2024 | 10:00:00"));
    // Offline search: the stored names, in any case.
    QTest::keyClicks(list->searchField(), "0508");
    QTRY_COMPARE(list->tableModel()->totalRows(), 1);
    QCOMPARE(list->tableModel()->cellsAt(0)[0], newer + "\nguest");
    QCOMPARE(m_office.journal("INVOICE").size(), size_t(0));
    list->searchField()->clear();
    QTRY_COMPARE(list->tableModel()->totalRows(), 2);

    // Back to the back office's list.
    QVERIFY(loadAfter(list, [&] { click(list->switchListButton()); }).value_or(false));
    QCOMPARE(names(list->tableModel()), downtownInvoices());
    QCOMPARE(list->titleLabel()->text(), QStringLiteral("Invoice List"));

    // Signed in offline: no header, the stored invoices only.
    m_office.clearJournal();
    // Setting offline mode starts a load by itself. The hidden header and the empty journal show
    // that the stored invoices are listed without asking the back office.
    QVERIFY(loadAfter(list, [] { Get::find<OfflineController>()->isOfflineMode = true; }).value_or(false));
    QVERIFY(!list->headerRow()->isVisible());
    QCOMPARE(list->tableModel()->totalRows(), 2);
    QCOMPARE(m_office.journal("INVOICE").size(), size_t(0));
  }

  // Total Qty in one form: a sale of this checkout, written 1.0, reads "1" in the offline list as the back
  // office's own sales read in the online one; a fraction keeps its digits.
  void totalQtyInOneForm() {
    storeSale(QDateTime(QDate(2024, 5, 7), QTime(9, 5, 3), storeTimeZone()), offlineSale(20.0, Json{{"total_qty", 1.0}}));
    storeSale(QDateTime(QDate(2024, 5, 8), QTime(10, 0, 0), storeTimeZone()), offlineSale(30.0, Json{{"total_qty", 2.50}}));
    InvoiceListScreen *list = openList();
    QVERIFY(list);
    // In the online list, the back office's own sales show whole quantities with no decimal point.
    for (int r = 0; r < list->tableModel()->rowCount(); ++r) {
      const QString qty = list->tableModel()->cellsAt(r).value(3);
      QVERIFY2(!qty.contains('.'), qPrintable(list->tableModel()->cellsAt(r).join(" | ")));
    }
    QVERIFY(loadAfter(list, [&] { click(list->switchListButton()); }).value_or(false));
    // Offline, newest first: the sale written 2.50 reads "2.5", the one written 1.0 reads "1".
    QCOMPARE(column(list->tableModel(), 3), (QStringList{"2.5", "1"}));
    QVERIFY(waitForFrame(m_host.get()));
    QVERIFY(saveScreenshot(m_host.get(), QStringLiteral("invoice-list-total-qty")));
  }

  // The header's upload button: with a drawer open it offers the waiting invoices by itself; the completed run
  // reloads the list, which then shows the uploaded invoice.
  void uploadRunReloadsTheList() {
    // The tenant and the saved POS profile give the terminal an open drawer, which the sync button
    // needs to offer waiting invoices on its own.
    Preferences::setTenant("demo");
    saveSelectedPOSProfileName(QStringLiteral("Drawer 1 - Downtown"));
    storeSale(QDateTime(QDate(2024, 5, 7), QTime(9, 5, 3)), offlineSale(20.0));
    const QStringList before = downtownInvoices();
    InvoiceListScreen *list = openList();
    QVERIFY(list);
    QVERIFY(list->syncButton());
    QVERIFY(list->syncButton()->isVisible());
    QCOMPARE(list->syncButton()->button()->text(), QStringLiteral("Sync Offline Invoices"));
    InvoiceSyncModal *dialog = nullptr;
    // Polls the open dialogs until one of them holds the sync modal, since the button opens it
    // without a click.
    QTRY_VERIFY((dialog = [] {
      for (DialogBarrier *d : DialogBarrier::openDialogs())
        if (auto *m = d->content() ? d->content()->findChild<InvoiceSyncModal *>() : nullptr) return m;
      return static_cast<InvoiceSyncModal *>(nullptr);
    }()));
    // The run uploads and then reloads the list; 20 s allows for both.
    QVERIFY(loadAfter(list, [&] { click(dialog->syncButton()); }, 20000).value_or(false));
    const QStringList after = names(list->tableModel());
    // One more row than before, the new first row is one the office did not have, and the offline
    // storage is empty after the upload.
    QCOMPARE(after.size(), before.size() + 1);
    QVERIFY(!before.contains(after.first()));
    QCOMPARE(InvoiceHiveStorage().rows().size(), 0);
  }

  // A slow reply to an older search never replaces the rows of a newer one.
  void searchPerKeystrokeNewestLoadWins() {
    InvoiceListScreen *list = openList();
    QVERIFY(list);
    m_office.clearJournal();
    // The older search's answer is held until the newer one's has come, whatever the machine's load.
    m_office.setOverride("INVOICE", "GET", "invoices", {.times = 1, .hold = true});
    QSignalSpy loads(list, &InvoiceListScreen::loadFinished);
    // Two keystrokes start two searches, "1" and then "12", one for each text the field held.
    QTest::keyClicks(list->searchField(), "12");
    QCOMPARE(list->searchText(), QStringLiteral("12"));
    QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 1, 10000);
    // Only after the "12" load has ended is the held reply released. The later "1" load ends with
    // applied false, so its rows never replace the newer ones.
    QCOMPARE(m_office.releaseHeld(), 1);
    QTRY_COMPARE_WITH_TIMEOUT(loads.size(), 2, 10000);
    // The newer search ("12") answered first and set the rows; the older ("1") came later and was dropped.
    QCOMPARE(loads[0].first().toBool(), true);
    QCOMPARE(loads[1].first().toBool(), false);
    const Json calls = invoiceCalls("/api/invoices");
    QCOMPARE(calls.size(), size_t(2));
    QVERIFY(query(calls[0]).contains("search=1&"));
    QVERIFY(query(calls[1]).contains("search=12&"));
    QCOMPARE(list->tableModel()->totalRows(), 1);
    // The rows are those of "12" alone: a single invoice whose name holds those digits.
    QCOMPARE(list->tableModel()->nameAt(0), QStringLiteral("ACC-PSINV-2026-00012"));

    // A failed load says so in place of the rows (those of "12" are not shown for "1"), not in a passing toast.
    m_office.setOverride("INVOICE", "GET", "invoices", {.status = 500, .json = Json{{"message", "down"}}});
    // The backspace leaves "1" and starts a load that fails with the 500 override. The result is
    // engaged but false: the load ended and was not applied.
    QCOMPARE(loadAfter(list, [&] { QTest::keyClick(list->searchField(), Qt::Key_Backspace); }), std::optional<bool>(false));
    QVERIFY(list->failurePanel()->isVisible());
    QVERIFY(!list->table()->isVisible());
    QVERIFY(list->failureLabel()->text().startsWith(QStringLiteral("The invoices could not be loaded. ")));
    // The failure shows in the panel only; no toast was raised.
    QVERIFY(m_toasts->toasts.isEmpty());
  }

  // Each picker sets its bound; a picker closed without a date clears it again.
  void dateBounds() {
    InvoiceListScreen *list = openList();
    QVERIFY(list);
    m_office.clearJournal();
    list->startDatePicker()->openPicker();
    QVERIFY(list->startDatePicker()->calendar());
    // Emitting the calendar's activated signal stands for a tap on a date, which sets the start
    // bound and starts one load.
    QVERIFY(loadAfter(list, [&] { Q_EMIT list->startDatePicker()->calendar()->activated(QDate(2026, 12, 10)); }).value_or(false));
    // The start bound is kept as the day's midnight with milliseconds; the picker shows only the
    // date part.
    QCOMPARE(list->startDate(), QStringLiteral("2026-12-10 00:00:00.000"));
    QCOMPARE(list->startDatePicker()->shownText(), QStringLiteral("2026-12-10"));
    Json calls = invoiceCalls("/api/invoices");
    QCOMPARE(calls.size(), size_t(1));
    // Only the start bound is sent; the end bound goes as an empty value.
    QVERIFY(query(calls[0]).contains("start_date=2026-12-10&end_date=&"));
    QCOMPARE(names(list->tableModel()), downtownInvoices("2026-12-10"));
    // Fewer names than the unfiltered list, so the bound really filtered something.
    QVERIFY(names(list->tableModel()).size() < downtownInvoices().size());

    m_office.clearJournal();
    list->startDatePicker()->openPicker();
    QVERIFY(list->startDatePicker()->calendar());
    // Closing the picker's dialog with no date chosen clears the bound and reloads with both
    // bounds empty.
    QVERIFY(loadAfter(list, [&] { closeAppDialog(list->startDatePicker()->calendar()); }).value_or(false));
    QCOMPARE(list->startDate(), QString());
    QCOMPARE(list->startDatePicker()->shownText(), QString());
    calls = invoiceCalls("/api/invoices");
    QCOMPARE(calls.size(), size_t(1));
    QVERIFY(query(calls[0]).contains("start_date=&end_date=&"));
    QCOMPARE(names(list->tableModel()), downtownInvoices());
  }

  // The cashier can type a search: the scanner lets go of the keyboard while the search field has it, and takes
  // it back (switch on) once a tap elsewhere leaves the field.
  void searchFieldKeepsTheKeyboard() {
    InvoiceListScreen *list = openList();
    QVERIFY(list);
    QApplication::setActiveWindow(m_host.get());
    QVERIFY(QTest::qWaitForWindowActive(m_host.get()));
    // With the page shown and the window active, the scanner input holds focus and its switch is
    // on.
    QTRY_VERIFY(list->scanner()->hasFocus());
    QVERIFY(list->scanner()->switchButton()->isChecked());
    QTest::mouseClick(list->searchField(), Qt::LeftButton);
    QTRY_VERIFY(list->searchField()->hasFocus());
    QVERIFY(!list->scanner()->switchButton()->isChecked());
    // Typed characters go to the field, not to the scanner.
    QTest::keyClicks(list->searchField(), "00012");
    QCOMPARE(list->searchText(), QStringLiteral("00012"));
    QVERIFY(list->searchField()->hasFocus());
    QTest::mouseClick(list->titleLabel(), Qt::LeftButton);
    QTRY_VERIFY(list->scanner()->hasFocus());
    QVERIFY(list->scanner()->switchButton()->isChecked());
  }

  // ------------------------------------------------------------------------------------------ details

  // A scanned code opens the details for exactly that text; its path segment is encoded.
  void scannedCodeOpensDetails() {
    InvoiceScreen *page = nullptr;
    InvoiceListScreen *list = openList(&page);
    QVERIFY(list);
    m_office.clearJournal();
    QSignalSpy views(page, &InvoiceScreen::viewChanged);
    // The text passed to the scanner input holds a slash and a question mark, which must stay
    // inside one path segment.
    list->scanner()->input()->handleInput(QStringLiteral("a/b?c"));
    QVERIFY(views.wait(5000));
    InvoiceDetailsScreen *details = page->details();
    QVERIFY(details);
    QCOMPARE(details->invoiceName(), QStringLiteral("a/b?c"));
    QVERIFY(home()->invoiceDetailsShown());
    QSignalSpy failed(details, &InvoiceDetailsScreen::loadFailed);
    // No invoice has that name, so the details end in failure; the point is the request path.
    QVERIFY(failed.wait(10000));
    const Json calls = invoiceCalls("/api/invoices/");
    QCOMPARE(calls.size(), size_t(1));
    // "/" and "?" are percent-encoded as %2F and %3F, so the office sees one invoice name and no
    // query string.
    QCOMPARE(QString::fromStdString(calls[0]["path"].get<std::string>()), QStringLiteral("/api/invoices/a%2Fb%3Fc/mobile"));
    QCOMPARE(details->stateLabel()->text(), QStringLiteral("Failed to load invoice!!!"));

    // The back link returns to the list.
    click(details->backLink());
    QTRY_VERIFY(page->list());
    QVERIFY(!home()->invoiceDetailsShown());
  }

  void storedInvoiceOpensWithoutRequest() {
    const QString name = storeSale(QDateTime(QDate(2024, 5, 7), QTime(9, 5, 3)), offlineSale(20.0));
    InvoiceScreen *page = nullptr;
    InvoiceListScreen *list = openList(&page);
    QVERIFY(list);
    QVERIFY(loadAfter(list, [&] { click(list->switchListButton()); }).value_or(false));
    m_office.clearJournal();
    // A tap on the stored row opens its details.
    QTableView *table = list->table();
    // A click at the centre of column 2 of the first row, which is the newest stored sale; any
    // cell of the row opens it.
    QTest::mouseClick(table->viewport(), Qt::LeftButton, {}, table->visualRect(table->model()->index(0, 2)).center());
    QTRY_VERIFY(page->details());
    InvoiceDetailsScreen *details = page->details();
    QCOMPARE(details->invoiceName(), name);
    QTRY_VERIFY(details->isLoaded());
    // A stored sale opens from the local storage: the office saw no request at all.
    QCOMPARE(m_office.journal("INVOICE").size(), size_t(0));
    QCOMPARE(details->labelledTexts(),
             (QStringList{"Invoice Number : " + name, "Invoice Date : May 07, 2024 | 09:05:03", "Customer : Guest",
                          "Invoice Type : Invoice"}));
    // The payment line puts mode and amount on either side of the "|:" divider; the one cash
    // payment is the whole 20.00.
    QCOMPARE(details->paymentTexts(), QStringList{"Cash  |:  $20.00"});
    QCOMPARE(details->totalText("Sub Total"), QStringLiteral("$ 20.00"));
    QCOMPARE(details->totalText("All Deposit"), QStringLiteral("$ 0.00"));
    QCOMPARE(details->totalText("Reward Discounts"), QStringLiteral("$ 0.00"));
    QCOMPARE(details->totalText("Final Total:"), QStringLiteral("$ 20.00"));
    QCOMPARE(details->linesModel()->rowCount(), 1);
    QCOMPARE(details->linesModel()->headers().size(), 8);
  }

  // A back-office invoice of a guest sale names no customer: it reads "Customer : Guest", not blank fields.
  void guestInvoiceReadsGuest_data() {
    QTest::addColumn<Json>("customer");
    // Every way a guest sale can come back: an empty name, the word guest, or no customer object.
    QTest::newRow("empty name") << Json{{"customer_name", ""}, {"email_id", nullptr}, {"mobile_no", nullptr}};
    QTest::newRow("the word guest") << Json{{"customer_name", "guest"}, {"email_id", nullptr}, {"mobile_no", nullptr}};
    QTest::newRow("no customer") << Json(nullptr);
  }
  void guestInvoiceReadsGuest() {
    QFETCH(Json, customer);
    // The override answers only this invoice's details route, with a customer object taken from
    // the row.
    RouteOverride o;
    o.json = Json{{"statusCode", 200},
                  {"data", {{"name", "ACC-PSINV-2026-00077"}, {"title", "Guest sale"}, {"formatted_date", "May 07, 2024"},
                            {"items", Json::array()}, {"payments", Json::array()}, {"grand_total", 0.0}}},
                  {"customer", customer}};
    m_office.setOverride("INVOICE", "GET", "invoices/ACC-PSINV-2026-00077/mobile", o);
    InvoiceDetailsScreen shown({}, {}, QStringLiteral("ACC-PSINV-2026-00077"), m_host.get());
    QTRY_VERIFY(shown.isLoaded());
    QVERIFY2(shown.labelledTexts().contains(QStringLiteral("Customer : Guest")), qPrintable(shown.labelledTexts().join(" | ")));
    // No customer detail lines are shown for a guest, only the single Guest line.
    for (const QString &t : shown.labelledTexts()) QVERIFY2(!t.startsWith("Customer Name"), qPrintable(t));
  }

  void backOfficeInvoiceDetails() {
    // Two screens at once: each shows its own invoice's payments.
    const QString stored = storeSale(QDateTime(QDate(2024, 5, 7), QTime(9, 5, 3)),
                                     offlineSale(20.0, parse(R"({"payments":[], "reward_redeem_amount":4.5, "containsDeliveryReceipt":true})")));
    InvoiceDetailsScreen online({}, {}, QStringLiteral("ACC-PSINV-2026-00005"), m_host.get());
    InvoiceDetailsScreen offline({}, {}, stored, m_host.get());
    QSignalSpy loaded(&online, &InvoiceDetailsScreen::loaded);
    QVERIFY(loaded.wait(10000));
    QTRY_VERIFY(offline.isLoaded());
    // The online screen is built for the invoice at index 4 of the office's state; its totals and
    // line count are the expected values.
    const Json invoice = m_office.state()["invoices"][4];
    const QString grand = QString::number(invoice["grand_total"].get<double>(), 'f', 2);
    QCOMPARE(online.paymentTexts(), QStringList{"Cash  |:  $" + grand});
    // The stored sale had no payments and a redeemed reward of 4.5, so its only payment line is
    // the redeemed points.
    QCOMPARE(offline.paymentTexts(), QStringList{"  Redeem Points : |$ 4.50"});
    QCOMPARE(online.totalText("Final Total:"), "$ " + grand);
    QCOMPARE(online.totalText("Tax"), "$ " + QString::number(invoice["total_taxes_and_charges"].get<double>(), 'f', 2));
    const QStringList texts = online.labelledTexts();
    QVERIFY(texts.contains(QStringLiteral("Invoice Number : ACC-PSINV-2026-00005")));
    QVERIFY(std::any_of(texts.begin(), texts.end(), [](const QString &t) { return t.startsWith("Customer Name : "); }));
    QVERIFY(texts.contains(QStringLiteral("Invoice Type : Invoice")));
    QCOMPARE(online.linesModel()->rowCount(), int(invoice["items"].size()));
    QCOMPARE(online.linesModel()->headers().value(4), QStringLiteral("Qty Refunded"));
    // Column 4 of the online lines is the refunded quantity, which reads "0" for a line not
    // refunded.
    QCOMPARE(online.linesModel()->data(online.linesModel()->index(0, 4), Qt::DisplayRole).toString(), QStringLiteral("0"));
    QVERIFY(online.refundButton());
    // No graphics effect on the refund button means it is not faded; refundGate shows that a faded
    // button goes with a blocked refund.
    QVERIFY(!online.refundButton()->graphicsEffect());
    auto captions = [](const InvoiceDetailsScreen &d) {
      QStringList out;
      for (QAbstractButton *b : d.printButtons()) out << b->text().trimmed();
      return out;
    };
    QCOMPARE(captions(online), (QStringList{"PDF", "Print"}));
    // The stored sale set containsDeliveryReceipt, which adds a "Delivery Print" button between
    // PDF and Print.
    QCOMPARE(captions(offline), (QStringList{"PDF", "Delivery Print", "Print"}));
  }

  // A list that could not be loaded says so in place of the table, with the cause and "Try again": it never
  // reads as a day without sales. The retry lists the invoices.
  void failedListSaysWhyWithARetry_data() {
    QTest::addColumn<QString>("failing");
    QTest::addColumn<QString>("cause");
    QTest::newRow("malformed") << "malformed" << "The back office's reply could not be read.";
    QTest::newRow("no list") << "no list" << "The back office's reply could not be read.";
    QTest::newRow("500") << "500" << "The back office failed to answer (status 500). It said: \"down\".";
    QTest::newRow("429") << "429" << "The back office is too busy to answer (status 429): try again shortly.";
    QTest::newRow("30 MB") << "30 MB" << "The back office sent a reply too large to read.";
    QTest::newRow("no answer") << "drop" << "The back office did not answer.";
    QTest::newRow("plain HTTP") << "plain" << NetworkHttp::plainHttpText();
  }
  void failedListSaysWhyWithARetry() {
    QFETCH(QString, failing);
    QFETCH(QString, cause);
    // A real invoice on the office, so the retry at the end finds at least one row.
    QVERIFY(!postSale(12.0).isEmpty());
    PlainHttpPeer plain;
    RouteOverride o;
    if (failing == "malformed") {
      // A truncated JSON body sent with a JSON content type, so the reply fails in parsing and not
      // in its type.
      o.raw = "{\"result\": [";
      o.contentType = "application/json";
    } else if (failing == "no list") {
      // A well-formed body whose result is a text, not a list.
      o.json = Json{{"result", "x"}};
    } else if (failing == "500") {
      o.status = 500;
      o.json = Json{{"message", "down"}};
      o.contentType = "application/json";
    } else if (failing == "429") {
      o.status = 429;
      o.json = Json::object();
    } else if (failing == "30 MB") {
      o.json = Json{{"result", Json::array()}};
      // A valid body padded to 30 MB, so the only fault is its size.
      o.padTo = 30ll * 1024 * 1024;
    } else if (failing == "drop") {
      o.drop = true;
    }
    // This mode needs no override: the INVOICE host is pointed at a peer that speaks plain HTTP,
    // and the app constants are reset so the list is built against the changed host.
    if (failing == "plain") {
      QVERIFY(plain.listen());
      QHash<QString, QString> env = m_office.environment();
      env.insert(QStringLiteral("SERVER_HOST_INVOICE"), plain.hostPort());
      Environment::loadFromMap(env);
      ApiAppConstants::resetForTests();
    } else {
      m_office.setOverride("INVOICE", "GET", "invoices", o);
    }
    InvoiceScreen *page = openPage();
    InvoiceListScreen *list = page->list();
    QVERIFY(list);
    // The first load ends unapplied; openPage is used instead of openList, so a failed first load
    // is still seen.
    QCOMPARE(nextLoad(list), std::optional<bool>(false));
    QCOMPARE(list->failureLabel()->text(), QStringLiteral("The invoices could not be loaded. ") + cause);
    QVERIFY(list->failurePanel()->isVisible());
    QVERIFY(!list->table()->isVisible());
    QVERIFY(list->retryButton()->isVisible());
    // The page label is empty, so no page count stands beside the failure.
    QCOMPARE(list->pageLabel()->text(), QString());
    waitForFrame(m_host.get());
    const QStringList faults = screen_checks::clippedTexts(m_host.get()) + screen_checks::lowContrastTexts(m_host.get());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    saveScreenshot(m_host.get(),
                   "invoice-list-failed-" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    // The back office answers again: "Try again" lists its invoices.
    m_office.clearOverrides();
    m_office.applyEnvironment();
    // Retry must end in an applied load that shows the table and hides the panel.
    QCOMPARE(loadAfter(list, [&] { click(list->retryButton()); }), std::optional<bool>(true));
    QVERIFY(list->table()->isVisible());
    QVERIFY(!list->failurePanel()->isVisible());
    QVERIFY(list->tableModel()->rowCount() > 0);
  }

  // Invoice details that fail say why under "Failed to load invoice!!!"; an invoice in view is not replaced by a
  // failed reload (the refund page went back to it): it stays, with what failed and why above it.
  void failedDetailsSayWhyAndKeepTheInvoiceInView() {
    const QString name = postSale(25.0);
    QVERIFY(!name.isEmpty());
    RouteOverride down;
    down.status = 500;
    down.json = Json{{"message", "down"}};
    down.contentType = "application/json";
    // The wildcard fails the details of any invoice with a 500 whose message is "down".
    m_office.setOverride("INVOICE", "GET", "invoices/*/mobile", down);
    {
      // Scoped, so this failing screen is gone before the page is opened below.
      InvoiceDetailsScreen failed({}, {}, name, m_host.get());
      failed.show();
      QTRY_VERIFY_WITH_TIMEOUT(failed.hasFailed(), 10000);
      QCOMPARE(failed.stateLabel()->text(), QStringLiteral("Failed to load invoice!!!"));
      QVERIFY(failed.causeLabel());
      // The cause repeats the status and the office's message under the fixed failure title.
      QCOMPARE(failed.causeLabel()->text(), QStringLiteral("The back office failed to answer (status 500). It said: \"down\"."));
      QVERIFY(failed.causeLabel()->isVisible());
      failed.resize(m_host->size());
      QVERIFY(waitForFrame(&failed));
      const QStringList faults = screen_checks::clippedTexts(&failed) + screen_checks::lowContrastTexts(&failed);
      QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
      saveScreenshot(&failed, QStringLiteral("invoice-details-failed"));
    }
    m_office.clearOverrides();

    // The refund page could not load the invoice either and went back to its details.
    InvoicePages::registerRefundPage([this](const QString &, std::function<void()> back) {
      RouteOverride failing;
      failing.status = 503;
      failing.json = Json{{"message", "maintenance"}};
      failing.contentType = "application/json";
      m_office.setOverride("INVOICE", "GET", "invoices/*/mobile", failing);
      auto *w = new QLabel(QStringLiteral("refund"));
      QTimer::singleShot(0, w, back);
      return w;
    });
    InvoiceScreen *page = nullptr;
    InvoiceListScreen *list = openList(&page);
    QVERIFY(list);
    list->scanner()->input()->handleInput(name);
    QTRY_VERIFY_WITH_TIMEOUT(page->details() && page->details()->isLoaded(), 10000);
    const QString title = page->details()->titleLabel()->text();
    QPointer<InvoiceDetailsScreen> first = page->details();
    click(page->details()->refundButton());
    // Waits for a new details screen, not the first one, that shows a cause label: the reload
    // after the refund page.
    QTRY_VERIFY_WITH_TIMEOUT(page->details() && page->details() != first && page->details()->causeLabel(), 10000);
    InvoiceDetailsScreen *again = page->details();
    // The reload failed, yet the screen counts as loaded and not failed, and its title is the
    // earlier invoice's.
    QVERIFY(again->isLoaded());
    QVERIFY(!again->hasFailed());
    QCOMPARE(again->titleLabel()->text(), title);
    QCOMPARE(again->causeLabel()->text(),
             QStringLiteral("This invoice could not be loaded again. The back office failed to answer (status 503). "
                            "It said: \"maintenance\". It is shown as it was loaded before."));
    waitForFrame(m_host.get());
    const QStringList faults = screen_checks::clippedTexts(m_host.get()) + screen_checks::lowContrastTexts(m_host.get());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
    saveScreenshot(m_host.get(), QStringLiteral("invoice-details-kept"));
    m_office.clearOverrides();
  }

  // Reward redeemed x all lines refunded x kept on this terminal: the refund opens only when none holds; an
  // invoice kept here is told first (it must be uploaded), then the reward.
  void refundGate_data() {
    QTest::addColumn<bool>("reward");
    QTest::addColumn<bool>("allRefunded");
    QTest::addColumn<bool>("keptHere");
    QTest::addColumn<QString>("message");
    // Whenever the invoice is kept on this terminal this message wins, even with a reward
    // redeemed.
    const QString upload = QStringLiteral("This invoice is kept on this terminal: upload it first with \"Sync Offline "
                                          "Invoices\" on the invoice list, then refund it.");
    QTest::newRow("neither") << false << false << false << QString();
    QTest::newRow("all refunded") << false << true << false << "All items already refunded!";
    QTest::newRow("reward") << true << false << false << "Customer redeemed loyalty points on this order!";
    // With both a reward and all lines refunded, the reward message is the one shown.
    QTest::newRow("both") << true << true << false << "Customer redeemed loyalty points on this order!";
    QTest::newRow("kept on this terminal") << false << false << true << upload;
    QTest::newRow("kept on this terminal, with a reward") << true << false << true << upload;
  }
  void refundGate() {
    QFETCH(bool, reward);
    QFETCH(bool, allRefunded);
    QFETCH(bool, keptHere);
    QFETCH(QString, message);
    Json extra = Json::object();
    // An empty reward id stands for no reward redeemed.
    extra["reward_redeem_id"] = reward ? Json("RW-1") : Json("");
    // All refunded means refunded equals qty on both lines, 2 of 2 and 1 of 1.0. Otherwise lines
    // stand at 1 of 2 and 0 of 1, a partial refund that still allows another.
    extra["items"] = Json::array({{{"name", "A"}, {"item_code", "A"}, {"qty", 2}, {"refunded_item_qty", allRefunded ? 2 : 1}},
                                  {{"name", "B"}, {"item_code", "B"}, {"qty", 1.0}, {"refunded_item_qty", allRefunded ? 1 : 0}}});
    // A kept invoice lives only in the offline storage; the others are posted to the office.
    const QString name = keptHere ? storeSale(QDateTime(QDate(2024, 5, 7), QTime(9, 5, 3)), offlineSale(25.0, extra))
                                  : postSale(25.0, extra);
    QVERIFY(!name.isEmpty());
    QStringList refunds;
    InvoiceDetailsScreen details({}, [&](const QString &n) { refunds << n; }, name, m_host.get());
    details.show();
    QTRY_VERIFY_WITH_TIMEOUT(details.isLoaded(), 10000);
    QVERIFY(details.refundButton());
    auto *fade = qobject_cast<QGraphicsOpacityEffect *>(details.refundButton()->graphicsEffect());
    // The button is faded exactly when some rule blocks the refund, yet it stays clickable, so the
    // tap can explain why.
    QCOMPARE(fade != nullptr, reward || allRefunded || keptHere);
    click(details.refundButton());
    if (message.isEmpty()) {
      // With nothing blocking, the tap hands this invoice's name to the refund callback and raises
      // no toast.
      QCOMPARE(refunds, QStringList{name});
      QVERIFY(m_toasts->toasts.isEmpty());
    } else {
      QVERIFY(refunds.isEmpty());
      QCOMPARE(m_toasts->toasts.size(), 1);
      QCOMPARE(m_toasts->toasts[0].title, QStringLiteral("Refund not possible"));
      QCOMPARE(m_toasts->toasts[0].message, message);
      QCOMPARE(m_toasts->toasts[0].kind, QStringLiteral("error"));
    }
  }

  // After a refund, "View Order" asks for the refunded invoice: the Invoice page opens on its details, once.
  void opensOnTheRefundedInvoice() {
    const QString name = postSale(25.0);
    // Asks for this invoice before the page exists; the page opens straight on its details.
    Get::find<RefundController>()->showInvoiceNext(name);
    InvoiceScreen *page = openPage();
    QTRY_VERIFY(page->details());
    QCOMPARE(page->details()->invoiceName(), name);
    QTRY_VERIFY_WITH_TIMEOUT(page->details()->isLoaded(), 10000);
    QVERIFY(home()->invoiceDetailsShown());
    // The page is deleted and deferred deletes flushed, so the next page is built on its own.
    delete page;
    flushDeletes();
    InvoiceScreen *next = openPage();
    // The request was used once: a second page opens on the list.
    QVERIFY(!next->details());
    QVERIFY(next->list());
  }

  // The refund opens in place of the details; its back action returns to them. A refund invoice has no refund.
  void refundOpensInPlace() {
    QString backTo;
    InvoicePages::registerRefundPage([&backTo](const QString &name, std::function<void()> back) {
      auto *w = new QLabel("refund of " + name);
      w->setObjectName(QStringLiteral("refundPage"));
      QObject::connect(w, &QObject::destroyed, [] {});
      backTo = name;
      // Calls back on the next event-loop turn, so the refund page is shown before the return to
      // the details.
      QTimer::singleShot(0, w, back);
      return w;
    });
    const QString name = postSale(25.0);
    InvoiceScreen *page = nullptr;
    InvoiceListScreen *list = openList(&page);
    QVERIFY(list);
    QSignalSpy views(page, &InvoiceScreen::viewChanged);
    list->scanner()->input()->handleInput(name);
    QTRY_VERIFY_WITH_TIMEOUT(page->details() && page->details()->isLoaded(), 10000);
    click(page->details()->refundButton());
    // Refund page (in place), then back to the details of the same invoice.
    QTRY_VERIFY(views.size() >= 3);
    QCOMPARE(backTo, name);
    QTRY_VERIFY(page->details());
    QCOMPARE(page->details()->invoiceName(), name);
    QVERIFY(home()->invoiceDetailsShown());
    // The refund view is no longer shown once its back action has run.
    QVERIFY(!home()->invoiceRefundShown());

    // A stored refund sale of -5.0 flagged is_refund.
    const QString refund = storeSale(QDateTime(QDate(2024, 5, 9), QTime(8, 0, 0)),
                                     offlineSale(-5.0, parse(R"({"is_refund": true})")));
    InvoiceDetailsScreen shown({}, {}, refund, m_host.get());
    QTRY_VERIFY(shown.isLoaded());
    // A refund invoice gets no refund button and no refunded-quantity column.
    QVERIFY(!shown.refundButton());
    QVERIFY(!shown.linesModel()->showsRefundedColumn());
    QVERIFY(shown.labelledTexts().contains(QStringLiteral("Invoice Type : Refund")));
  }

  // Seven lines: five in view, the rest by scrolling; no lines: an empty table one row high.
  void linesTableShowsFiveAtATime() {
    Json seven = Json::array();
    // Seven lines of qty 1 and amount 1.0, matching the 7.0 total.
    for (int i = 0; i < 7; ++i) seven.push_back({{"name", "Line " + std::to_string(i)}, {"qty", 1}, {"amount", 1.0}});
    const QString many = storeSale(QDateTime(QDate(2024, 5, 7), QTime(9, 5, 3)), offlineSale(7.0, Json{{"items", seven}}));
    const QString none = storeSale(QDateTime(QDate(2024, 5, 7), QTime(9, 5, 4)), offlineSale(0.0, Json{{"items", Json::array()}}));
    InvoiceDetailsScreen manyLines({}, {}, many, m_host.get());
    InvoiceDetailsScreen noLines({}, {}, none, m_host.get());
    manyLines.show();
    noLines.show();
    QTRY_VERIFY(manyLines.isLoaded() && noLines.isLoaded());
    QTableView *table = manyLines.linesTable();
    const int row = table->verticalHeader()->defaultSectionSize();
    // Rows that fit whole: the viewport height divided by the row height, which must give five.
    const int rowsInView = table->viewport()->height() / row;
    QCOMPARE(rowsInView, 5);
    QCOMPARE(table->model()->rowCount(), 7);
    // A positive vertical scroll maximum means the other two rows are reached by scrolling.
    QVERIFY(table->verticalScrollBar()->maximum() > 0);
    QCOMPARE(noLines.linesTable()->model()->rowCount(), 0);
    // With no lines, the table is still exactly one row high.
    QCOMPARE(noLines.linesTable()->viewport()->height() / row, 1);
  }

  // The quantities of the lines in one form whoever wrote them: 1.0 as this checkout posts it reads "1", a
  // fraction its digits, as the back office's own sales read.
  void lineQuantitiesInOneForm() {
    Json lines = Json::array({{{"name", "Line 1"}, {"qty", 1.0}, {"refunded_item_qty", 0.0}, {"amount", 1.0}},
                              {{"name", "Line 2"}, {"qty", "2.50"}, {"refunded_item_qty", 1}, {"amount", 1.0}}});
    const QString name = storeSale(QDateTime(QDate(2024, 5, 7), QTime(9, 5, 3)), offlineSale(2.0, Json{{"items", lines}}));
    InvoiceDetailsScreen details({}, {}, name, m_host.get());
    details.show();
    QTRY_VERIFY(details.isLoaded());
    const InvoiceLinesTable *model = details.linesModel();
    QCOMPARE(model->headers().value(3), QStringLiteral("Quantity"));
    QCOMPARE(model->headers().value(4), QStringLiteral("Qty Refunded"));
    QStringList cells;
    for (int r = 0; r < model->rowCount(); ++r)
      for (int c : {3, 4}) cells << model->data(model->index(r, c), Qt::DisplayRole).toString();
    // Row by row, quantity then refunded: 1.0 and 0.0 read "1" and "0"; "2.50" and 1 read "2.5"
    // and "1".
    QCOMPARE(cells, (QStringList{"1", "0", "2.5", "1"}));
  }

  void linesTableColumnsInView_data() {
    QTest::addColumn<bool>("refund");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("productName");
    const QString gelato = QStringLiteral("Lakeshore Gelato 1g Cartridge");
    // The longest names of the store's catalogue: "Brand - Strain Format".
    const QString longest = QStringLiteral("Granite Farms - Ice Cream Cake 10x0.35g Pre-Rolls");
    // Rows cross sale and refund, the wide host and a narrow one (760), and a short and a long
    // product name.
    QTest::newRow("sale at 1280 wide") << false << 1280 - 101 << gelato;
    QTest::newRow("refund at 1280 wide") << true << 1280 - 101 << gelato;
    QTest::newRow("sale in a narrow window") << false << 760 << gelato;
    QTest::newRow("a long name at 1280 wide") << false << 1280 - 101 << longest;
    QTest::newRow("a long name on a refund at 1280 wide") << true << 1280 - 101 << longest;
  }

  // Every column of the lines table can be read: at 1280 wide all of them stand side by side with their headers
  // and the product's name whole; in a narrower window the table scrolls sideways to each of them. The Name/ID
  // column shows the whole name, on the row's second line when it is long.
  void linesTableColumnsInView() {
    QFETCH(bool, refund);
    QFETCH(int, width);
    QFETCH(QString, productName);
    m_host->resize(width, 720);
    const std::string product = productName.toStdString();
    Json extra{{"items", Json::array({{{"qty", 1}, {"name", product}, {"item_group", "Vapes"}, {"catalog_sku", "CAT-000003"},
                                       {"refunded_item_qty", 0}, {"item_scanned", true}, {"base_amount", 66.99},
                                       {"amount", 66.99}}})}};
    // A refund invoice drops the refunded-quantity column, so its table has seven columns, not
    // eight.
    if (refund) extra["is_refund"] = true;
    const QString name = storeSale(QDateTime(QDate(2024, 5, 7), QTime(9, 5, 3)), offlineSale(66.99, extra));
    InvoiceScreen *page = nullptr;
    InvoiceListScreen *list = openList(&page);
    QVERIFY(list);
    list->scanner()->input()->handleInput(name);
    QTRY_VERIFY(page->details() && page->details()->isLoaded());
    QVERIFY(waitForFrame(m_host.get()));
    QTableView *table = page->details()->linesTable();
    QHeaderView *header = table->horizontalHeader();
    QCOMPARE(header->count(), refund ? 7 : 8);
    const int last = header->count() - 1;
    QCOMPARE(table->model()->headerData(last, Qt::Horizontal, Qt::DisplayRole).toString(), QStringLiteral("Total Price"));
    // Wide means at least the host width set in init; there the table needs no sideways scroll,
    // while a narrow host must scroll.
    const bool wide = m_host->width() >= 1280 - 101;
    if (wide) QCOMPARE(table->horizontalScrollBar()->maximum(), 0);
    else QVERIFY(table->horizontalScrollBar()->maximum() > 0);
    const QFontMetrics fm = table->fontMetrics();
    // A name wider than 300 px counts as long and may wrap; a short one must fit column 0 whole.
    const bool longName = fm.horizontalAdvance(productName) > 300;
    if (!longName) QVERIFY(header->sectionSize(0) >= fm.horizontalAdvance(productName));
    // The Name/ID cell holds its name whole within the row: on one line, or on two at word breaks.
    const int textWidth = header->sectionSize(1) - 2 * (table->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, table) + 1);
    const QRect nameBox = fm.boundingRect(QRect(0, 0, textWidth, 1 << 20), Qt::TextWordWrap, productName);
    // The height of two lines in the table's font, measured from a two-line text.
    const int twoLines = fm.boundingRect(QRect(0, 0, 1000, 1000), 0, QStringLiteral("A\nA")).height();
    // The wrapped name must fit the text width, take at most two lines, and fit the row's height.
    QVERIFY2(nameBox.width() <= textWidth && nameBox.height() <= twoLines &&
                 nameBox.height() <= table->rowHeight(0),
             qPrintable(QStringLiteral("\"%1\" in %2 px: %3 x %4").arg(productName).arg(textWidth).arg(nameBox.width()).arg(nameBox.height())));
    if (longName) {
      QVERIFY(waitForFrame(m_host.get()));
      QVERIFY(saveScreenshot(m_host.get(), refund ? QStringLiteral("invoice-details-long-name-refund")
                                                  : QStringLiteral("invoice-details-long-name")));
    }
    for (int c = 0; c <= last; ++c) {
      const QString title = table->model()->headerData(c, Qt::Horizontal, Qt::DisplayRole).toString();
      // Every header is wider than its title's text.
      QVERIFY2(header->sectionSize(c) > header->fontMetrics().horizontalAdvance(title),
               qPrintable(QStringLiteral("\"%1\" in %2 px").arg(title).arg(header->sectionSize(c))));
      // Scrolls each cell into view and requires it to lie wholly inside the viewport, so in the
      // narrow window every column can still be reached.
      table->scrollTo(table->model()->index(0, c));
      const QRect cell = table->visualRect(table->model()->index(0, c));
      QVERIFY2(table->viewport()->rect().contains(cell),
               qPrintable(QStringLiteral("\"%1\" at %2..%3 in a view %4 wide").arg(title).arg(cell.left()).arg(cell.right()).arg(table->viewport()->width())));
    }
  }

  // ------------------------------------------------------------------------------------- invoice record

  void invoiceDetailRecord() {
    const Json withTaxes = parse(R"({"id":"INV-1","all_deposits":0.2,"grand_total":28,"taxes":[
        {"id":"T1","taxId":"GST","invoiceId":"INV-1","accountHead":"GST 5%","isPercent":true,"taxAmount":1.25,
         "rate":5,"charge_type":"On Net Total","description":"GST","createdAt":"c","updatedAt":"u"}],
        "formatted_date":"May 7, 2024"})");
    const InvoiceDetailModel m = InvoiceDetailModel::fromJson(withTaxes);
    QVERIFY(m.taxes && m.taxes->size() == 1);
    // toJson writes a fixed set of keys in a fixed order, whatever the input's order, and writes
    // numbers as doubles: rate 5 comes back as 5.0, grand_total 28 as 28.0.
    const Json out = m.toJson();
    QCOMPARE(QString::fromStdString(out.dump()),
             QStringLiteral(R"({"id":"INV-1","taxes":[{"id":"T1","taxId":"GST","invoiceId":"INV-1","accountHead":"GST 5%",)"
                            R"("isPercent":true,"taxAmount":1.25,"rate":5.0,"charge_type":null,"description":"GST",)"
                            R"("createdAt":"c","updatedAt":"u"}],"formatted_date":"May 7, 2024","all_deposits":0.2,)"
                            R"("grand_total":28.0})"));
    const InvoiceDetailModel bare = InvoiceDetailModel::fromJson(parse(R"({"id":"INV-2"})"));
    // With no taxes key, taxes stays empty and toJson leaves the key out.
    QVERIFY(!bare.taxes);
    QVERIFY(!bare.toJson().contains("taxes"));
    // An empty list is kept apart from none: written as an empty list; null is none, left out.
    QCOMPARE(QString::fromStdString(InvoiceDetailModel::fromJson(parse(R"({"taxes":[],"grand_total":null})")).toJson().dump()),
             QStringLiteral(R"({"id":null,"taxes":[],"formatted_date":null,"all_deposits":null,"grand_total":null})"));
    QVERIFY(!InvoiceDetailModel::fromJson(parse(R"({"taxes":null})")).taxes);
    // Read back, the written form writes itself again unchanged.
    QCOMPARE(QString::fromStdString(InvoiceDetailModel::fromJson(out).toJson().dump()), QString::fromStdString(out.dump()));
    // Each wrong JSON kind throws RecordReadError: a text for a number or a rate, a map for the
    // tax list, a number for a boolean or the id, and a list in place of the whole record.
    QVERIFY_THROWS_EXCEPTION(RecordReadError, InvoiceDetailModel::fromJson(parse(R"({"grand_total":"abc"})")));
    QVERIFY_THROWS_EXCEPTION(RecordReadError, InvoiceDetailModel::fromJson(parse(R"({"taxes":[{"rate":"x"}]})")));
    QVERIFY_THROWS_EXCEPTION(RecordReadError, InvoiceDetailModel::fromJson(parse(R"({"taxes":{}})")));
    QVERIFY_THROWS_EXCEPTION(RecordReadError, InvoiceDetailModel::fromJson(parse(R"({"taxes":[{"isPercent":1}]})")));
    QVERIFY_THROWS_EXCEPTION(RecordReadError, InvoiceDetailModel::fromJson(parse(R"({"id":7})")));
    QVERIFY_THROWS_EXCEPTION(RecordReadError, InvoiceDetailModel::fromJson(parse(R"([])")));
  }

  // ------------------------------------------------------------------------------------------- screens

  // The list and the details read at the home page's size: nothing clipped, enough contrast, all reachable.
  void screensReadWell() {
    InvoiceScreen *page = nullptr;
    InvoiceListScreen *list = openList(&page);
    QVERIFY(list);
    QVERIFY(waitForFrame(m_host.get()));
    // Collects the faults of the list, then adds those of the details, and asserts once at the
    // end, so both screenshots are saved even when the list already has faults.
    QStringList faults = screen_checks::clippedTexts(m_host.get()) + screen_checks::lowContrastTexts(m_host.get()) +
                         screen_checks::lowContrastControls(m_host.get()) +
                         screen_checks::outside(m_host.get(), m_host->rect());
    // When POS_WALK_SHOTS names a folder, the two screens are also saved there as images.
    const QString shots = qEnvironmentVariable("POS_WALK_SHOTS");
    if (!shots.isEmpty()) m_host->grab().save(shots + "/invoice_list.png");
    // Opens a back-office invoice by scanning its name, which shows the details at the same host
    // size.
    list->scanner()->input()->handleInput(QStringLiteral("ACC-PSINV-2026-00006"));
    QTRY_VERIFY(page->details() && page->details()->isLoaded());
    QVERIFY(waitForFrame(m_host.get()));
    faults += screen_checks::clippedTexts(m_host.get()) + screen_checks::lowContrastTexts(m_host.get()) +
              screen_checks::lowContrastControls(m_host.get()) + screen_checks::outside(m_host.get(), m_host->rect());
    if (!shots.isEmpty()) m_host->grab().save(shots + "/invoice_details.png");
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join('\n')));
  }
};

// QTEST_MAIN builds an application object that supports widgets, which these screens need; the
// reply tests use the GUI-less form.
QTEST_MAIN(TestInvoiceScreens)
#include "test_invoice_screens.moc"
