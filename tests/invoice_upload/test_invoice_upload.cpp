// The invoices kept on this terminal: their store, and their upload to the local back office over HTTPS with
// every fault a store network gives (refusals, 5xx before and after the invoice is made, replies that are not
// JSON, lost replies, refused connections, a terminal killed at each step), run again until clean: then the
// back office holds each sale exactly once and the store is empty.
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/controllers.h"
#include "app/controller/invoice_controller/invoice_sync_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/clock.h"
#include "core/json.h"
#include "core/registry.h"
#include "support/scoped_clock.h"
#include "support/back_office_services.h"
#include "support/process_guard.h"
#include "support/terminal_controllers.h"
#include "support/local_back_office.h"
#include "support/log_capture.h"
#include "support/network_probe.h"
#include "support/recording_notifier.h"
#include "support/temp_stores.h"
#include "utils/app_constants.h"
#include "utils/app_paths.h"
#include "utils/environment.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"
#include "utils/network_http/network_http.h"

#include <QCoroTask>
#include <QProcess>
#include <QTcpServer>
#include <QtTest>

#include <csignal>
#include <sqlite3.h>
#include <sys/types.h>
#include <unistd.h>

namespace {

Json parse(const char *text) { return *json::parse(std::string(text)); }

const char *kTenant = "demo";

// A sale as the checkout keeps it while offline: lines, payments and the customer's name.
Json sale(int n, bool withItems = true) {
  Json items = Json::array();
  if (withItems)
    for (int i = 0; i <= n % 2; ++i)
      items.push_back(Json{{"warehouse", "Downtown Store"}, {"qty", 1 + i}, {"item_code", "ITM-00000" + std::to_string(i + 1)},
                           {"amount", 10.0 + n}, {"batch_no", nullptr}});
  return Json{{"docstatus", 1},
              {"company", "Veltora Demo Store"},
              {"discount_amount", 0.0},
              {"base_total", 10.0 + n},
              {"grand_total", 11.3 + n},
              {"items", items},
              {"total_qty", int(items.size())},
              {"payments", Json::array({Json{{"mode_of_payment", "Cash"}, {"mode_of_payment_id", "MOP-CASH"}, {"amount", 11.3 + n}}})},
              {"customer", "CUST-0042"},
              {"customer_name", "Jane Privatename"},
              {"taxes", nullptr}};
}

// `held`: the reply waits at the back office until the case releases it (or for good, in a child that is killed).
RouteOverride faultOverride(int status, std::optional<Json> body = std::nullopt, int times = -1, bool held = false) {
  RouteOverride o;
  o.status = status;
  o.json = std::move(body);
  o.times = times;
  o.hold = held;
  return o;
}

} // namespace

class TestInvoiceUpload : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences | TempStores::Records};
  LocalBackOffice m_office;
  RecordingNotifier m_toasts;
  InvoiceSyncController *m_sync = nullptr;

  InvoiceHiveStorage store() { return QCoro::waitFor(InvoiceHiveStorage::init()); }

  // Stores `n` offline sales; their client references, newest first.
  QStringList addSales(int n, int emptyAt = -1) {
    InvoiceHiveStorage s = store();
    for (int i = 0; i < n; ++i) {
      Json inv = sale(i, i != emptyAt);
      if (!QCoro::waitFor(s.addInvoice(inv))) return {};
    }
    QStringList refs;
    for (const StoredInvoice &r : s.rows()) refs << r.clientReference;
    return refs;
  }

  // The bodies of POST /api/invoices the back office received, oldest first.
  Json invoicePosts() {
    Json out = Json::array();
    for (const Json &e : m_office.journal("INVOICE"))
      if (e["method"] == "POST" && e["path"] == "/api/invoices") out.push_back(e["json"]);
    return out;
  }
  int madeWith(const QString &reference) {
    int n = 0;
    const Json st = m_office.state();
    for (const Json &inv : st["invoices"])
      if (json::str(inv, "client_reference") == reference) ++n;
    return n;
  }

  // Runs uploads until the store is empty (at most `maxRuns`), then checks that the back office holds each
  // reference exactly once.
  void runUntilCleanAndCheck(const QStringList &refs, int maxRuns = 4) {
    for (int run = 0; run < maxRuns && store().pendingCount() > 0; ++run) QCoro::waitFor(m_sync->sync());
    QCOMPARE(store().pendingCount(), 0);
    for (const RecordRow &row : RecordStore::rows("invoiceList")) QVERIFY(!json::at(row.value, "invoice").is_object());
    for (const QString &ref : refs) QCOMPARE(madeWith(ref), 1);
  }

private Q_SLOTS:
  void initTestCase() {
    const QString why = startBackOfficeServices(m_stores, m_office, m_toasts);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    registerTerminalControllers();
    m_sync = Get::find<InvoiceSyncController>();
  }
  void init() {
    m_office.clearOverrides();
    m_office.clearJournal();
    m_toasts.clear();
    Preferences::setTenant(kTenant);
    saveSelectedPOSProfileName(QStringLiteral("Drawer 1 - Downtown"));
    Get::find<OfflineController>()->isOfflineMode = false;
    RecordStore::box("invoiceList").clear();
  }
  void cleanupTestCase() {
    m_office.stop();
  }

  // ---- the store

  void stampsFollowTheLocalClockWithEnglishMonths() {
    // The suite runs in America/New_York under a German default locale (see main).
    const QLocale before;
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    ScopedClock clock(QDateTime(QDate(2024, 5, 7), QTime(9, 5, 3, 250), Qt::LocalTime));
    Json inv = parse(R"({"grand_total":1.0,"name":"given","createdAt":"given"})");
    const std::optional<Json> stored = QCoro::waitFor(store().addInvoice(inv));
    QLocale::setDefault(before);
    QVERIFY(stored);
    QCOMPARE(inv["name"], "20240507090503");
    QCOMPARE(inv["creation"], "May 07, 2024 | 09:05:03");
    QCOMPARE(inv["createdAt"], "2024-05-07T13:05:03.250Z");
    QCOMPARE(inv["updatedAt"], "2024-05-07T13:05:03.250Z");
    QCOMPARE(store().getInvoices()[0], inv);
  }

  void valuesComeBackExactly() {
    Json inv = parse(R"({"int":20,"real":20.0,"tenth":23.4,"big":1e21,"null":null,"neg":-0.5,)"
                     R"("nested":{"list":[1,2.5,"x",null,{"deep":[true,false]}]},"text":"Zoë ‘quoted’ ✓"})");
    QVERIFY(QCoro::waitFor(store().addInvoice(inv)));
    RecordStore::close();
    initHive();
    const Json back = store().getInvoices()[0];
    QCOMPARE(json::dump(back), json::dump(inv));
    QCOMPARE(json::dump(back["real"]), QByteArray("20.0"));
    QCOMPARE(json::dump(back["int"]), QByteArray("20"));
  }

  void newestFirstAndSameSecondTwinsStaySeparate() {
    ScopedClock clock(QDateTime(QDate(2024, 5, 7), QTime(9, 5, 3), Qt::LocalTime));
    const QStringList refs = addSales(3);
    InvoiceHiveStorage s = store();
    const QList<StoredInvoice> rows = s.rows();
    QCOMPARE(rows.size(), 3);
    QCOMPARE(Json(rows[0].invoice)["grand_total"], Json(13.3)); // the last one stored
    QCOMPARE(Json(rows[2].invoice)["grand_total"], Json(11.3));
    QCOMPARE(Json(rows[0].invoice)["name"], Json(rows[1].invoice)["name"]);
    QVERIFY(!refs[0].isEmpty() && refs[0] != refs[1] && refs[1] != refs[2]);
    QCOMPARE(rows[1].uploadState, QStringLiteral("waiting"));
    // Marking or removing one twin never touches the other.
    QVERIFY(s.setUploadState(rows[1].id, InvoiceHiveStorage::kSending));
    QVERIFY(s.removeInvoice(rows[0].id));
    const QList<StoredInvoice> left = s.rows();
    QCOMPARE(left.size(), 2);
    QCOMPARE(left[0].uploadState, QStringLiteral("sending"));
    QCOMPARE(left[1].uploadState, QStringLiteral("waiting"));
    QCOMPARE(Json(left[0].invoice)["name"], Json(rows[1].invoice)["name"]);
    QCOMPARE(s.getFormattedInvoicesForListing(json::str(Json(rows[1].invoice), "name")).size(), size_t(2));
  }

  void aFailedWriteStoresNothing() {
    InvoiceHiveStorage s = store();
    Json first = sale(1);
    QVERIFY(QCoro::waitFor(s.addInvoice(first)));
    char *error = nullptr;
    QCOMPARE(sqlite3_exec(RecordStore::handle(),
                          "CREATE TEMP TRIGGER refuse_rows BEFORE INSERT ON box_rows BEGIN SELECT RAISE(ABORT, 'disk full'); END",
                          nullptr, nullptr, &error), SQLITE_OK);
    Json second = sale(2);
    QVERIFY(!QCoro::waitFor(s.addInvoice(second)));
    QVERIFY(!second.contains("name")); // not stamped as if stored
    sqlite3_exec(RecordStore::handle(), "DROP TRIGGER refuse_rows", nullptr, nullptr, nullptr);
    Json notAMap = Json::array();
    QVERIFY(!QCoro::waitFor(s.addInvoice(notAMap)));
    QCOMPARE(RecordStore::box("invoiceList").rowCount(), 1);
    QCOMPARE(Json(s.rows()[0].invoice)["grand_total"], first["grand_total"]);
  }

  void anUnreadableRowIsLeftInPlace() {
    addSales(1);
    const qint64 bad = RecordStore::appendRow("invoiceList", Json("not an invoice row"));
    sqlite3_exec(RecordStore::handle(), "INSERT INTO box_rows(box, value) VALUES('invoiceList', '{broken')", nullptr,
                 nullptr, nullptr);
    const QStringList refs = addSales(1);
    QCOMPARE(store().rows().size(), 2);
    runUntilCleanAndCheck(refs);
    QVERIFY(RecordStore::box("invoiceList").row(bad).has_value());
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(RecordStore::handle(), "SELECT COUNT(*) FROM box_rows WHERE box = 'invoiceList'", -1, &st, nullptr);
    QCOMPARE(sqlite3_step(st), SQLITE_ROW);
    QCOMPARE(sqlite3_column_int(st, 0), 2); // both unreadable rows are still there
    sqlite3_finalize(st);
  }

  void aStoredListMovesIntoRowsOnce() {
    RecordBox box = RecordStore::box("invoiceList");
    // An earlier version kept one list, newest first; one entry is not a map.
    Json newer = sale(2);
    newer["name"] = "20240102000000";
    Json older = sale(1);
    older["name"] = "20240101000000";
    older["client_reference"] = "kept-ref";
    QVERIFY(box.put("invoiceList", Json::array({newer, "garbage", older})));
    // Without a signed-in tenant the list names nobody: it stays where it is.
    Preferences::removeTenant();
    QCOMPARE(store().rows().size(), 0);
    QVERIFY(box.contains("invoiceList"));
    Preferences::setTenant(kTenant);
    const QList<StoredInvoice> rows = store().rows();
    QVERIFY(!box.contains("invoiceList"));
    QCOMPARE(rows.size(), 2);
    QCOMPARE(Json(rows[0].invoice), newer);
    QCOMPARE(rows[1].clientReference, QStringLiteral("kept-ref"));
    QVERIFY(!Json(rows[1].invoice).contains("client_reference"));
    QCOMPARE(rows[1].tenant, QString::fromLatin1(kTenant));
    QCOMPARE(box.rowCount(), 3); // the entry that is not a map is a row of its own, left unread
    QCOMPARE(store().rows().size(), 2); // moved once
    QCOMPARE(InvoiceSyncController::pendingCount(), 2);
  }

  void onlyTheSignedInTenantsInvoicesAreReadCountedAndSent() {
    Preferences::setTenant("northwind");
    const QStringList theirs = addSales(2);
    Preferences::setTenant(kTenant);
    const QStringList ours = addSales(1);
    QCOMPARE(InvoiceSyncController::pendingCount(), 1);
    QCOMPARE(store().getFormattedInvoicesForListing("").size(), size_t(1));
    QCoro::waitFor(m_sync->sync());
    QCOMPARE(invoicePosts().size(), size_t(1));
    QCOMPARE(invoicePosts()[0]["client_reference"], ours[0].toStdString());
    Preferences::setTenant("northwind");
    QCOMPARE(InvoiceSyncController::pendingCount(), 2);
  }

  // ---- the upload

  void allAccepted() {
    LogCapture log;
    const QStringList refs = addSales(3);
    const Json before = store().getInvoices();
    QCoro::waitFor(m_sync->sync());
    const Json posts = invoicePosts();
    QCOMPARE(posts.size(), size_t(3));
    for (size_t i = 0; i < 3; ++i) {
      // Newest first; no stamp; the reference and then "sync": true after every other key.
      QCOMPARE(posts[i]["client_reference"], refs[int(i)].toStdString());
      for (const char *stamp : {"name", "creation", "createdAt", "updatedAt"}) QVERIFY(!posts[i].contains(stamp));
      QCOMPARE(posts[i].back(), Json(true));
      QCOMPARE(std::prev(posts[i].end()).key(), std::string("sync"));
      Json expected = before[i];
      for (const char *stamp : {"name", "creation", "createdAt", "updatedAt"}) expected.erase(stamp);
      expected["client_reference"] = refs[int(i)].toStdString();
      expected["sync"] = true;
      QCOMPARE(json::dump(posts[i]), json::dump(expected));
    }
    QCOMPARE(m_sync->successCount.value(), 3);
    QCOMPARE(m_sync->failedCount.value(), 0);
    QCOMPARE(m_sync->progress.value(), 1.0);
    QVERIFY(m_toasts.has("Total 3 Invoices Processed!", "Invoice Sync Completed", "success"));
    runUntilCleanAndCheck(refs, 0);
    // The log names the reference and the line count, never the body (it carries the customer).
    QVERIFY(log.text().contains("data printing here"));
    QVERIFY(log.text().contains(refs[0]));
    QVERIFY(!log.text().contains("Privatename"));
    QVERIFY(!log.text().contains("CUST-0042"));
  }

  void middleRefused() {
    const QStringList refs = addSales(3, /*emptyAt*/ 1); // the middle sale has no line: 422
    QCoro::waitFor(m_sync->sync());
    QCOMPARE(m_sync->successCount.value(), 2);
    QCOMPARE(m_sync->failedCount.value(), 1);
    QCOMPARE(m_sync->processedCount.value(), 3);
    QCOMPARE(m_sync->progress.value(), 1.0);
    const QList<StoredInvoice> left = store().rows();
    QCOMPARE(left.size(), 1);
    QCOMPARE(left[0].clientReference, refs[1]);
    // The run says which invoice was refused, in the back office's words.
    QVERIFY2(m_toasts.has("Failed to sync all invoices Invoice " + json::str(Json(left[0].invoice), "name") +
                              ": the back office refused it (\"" + m_sync->mismatches.value().section('"', 1, 1) +
                              "\"), so it stays on this terminal.",
                          "Invoice Sync Failed", "error"),
             qPrintable(m_toasts.messages().join(" | ")));
    QVERIFY(!m_sync->mismatches.value().section('"', 1, 1).isEmpty());
    QCOMPARE(madeWith(refs[0]), 1);
    QCOMPARE(madeWith(refs[1]), 0);
    QCOMPARE(madeWith(refs[2]), 1);
  }

  // Transient faults on the first POST of a run: the next runs make every sale exactly once. A reply shaped like
  // success that does not hold an invoice naming itself is no made sale: that sale stays kept with the back
  // office's words and the run uploads the others.
  void transientFaults_data() {
    QTest::addColumn<QString>("fault");
    QTest::addColumn<bool>("stopsTheRun");
    QTest::addColumn<QString>("said"); // the line the run keeps for the sale not made ("" none)
    const QString without = QStringLiteral(": the back office answered without naming an invoice (it said: \"Error: item"
                                           " out of stock\"), so it stays on this terminal to be uploaded again.");
    QTest::newRow("5xx before the invoice is made") << "5xx-before" << false << "";
    QTest::newRow("5xx after the invoice is made") << "5xx-after" << false << "";
    QTest::newRow("200 that is not JSON")
        << "not-json" << false << ": the back office's answer could not be read, so it stays on this terminal to be uploaded again.";
    QTest::newRow("200 without the invoice") << "no-invoice" << false << without;
    QTest::newRow("200 with an empty result") << "{}" << false << without;
    QTest::newRow("200 with a result without a name") << R"({"id":"INV-X","grand_total":10})" << false << without;
    QTest::newRow("200 named with zero-width characters only")
        << R"({"id":"INV-X","name":"\u200B\u200D\uFEFF"})" << false << without;
    // A name draws a letter or a digit: the braille blank, combining marks alone and wide blanks name nothing.
    QTest::newRow("200 named with the braille blank") << R"({"id":"INV-X","name":"\u2800"})" << false << without;
    QTest::newRow("200 named with combining marks only") << R"({"id":"INV-X","name":"\u0301\u0301"})" << false << without;
    QTest::newRow("200 named with wide blanks only")
        << R"({"id":"INV-X","name":"\u00a0\u3000\u2800"})" << false << without;
    QTest::newRow("200 with a list") << R"([{"name":"ACC-1"}])" << false << without;
    QTest::newRow("200 with a text") << R"("ACC-1")" << false << without;
    QTest::newRow("reply dropped after the accept") << "dropped" << true << "";
  }
  void transientFaults() {
    QFETCH(QString, fault);
    QFETCH(bool, stopsTheRun);
    QFETCH(QString, said);
    const QStringList refs = addSales(4);
    if (fault.startsWith(QLatin1Char('{')) || fault.startsWith(QLatin1Char('[')) || fault.startsWith(QLatin1Char('"'))) {
      // Only the first upload of the run is answered so; the route itself does not run (nothing is booked).
      m_office.setOverride("INVOICE", "POST", "invoices",
                           faultOverride(200, Json{{"message", "Error: item out of stock"},
                                                   {"result", *json::parse(fault.toUtf8())}}, 1));
    } else if (fault == "5xx-before") {
      m_office.setOverride("INVOICE", "POST", "invoices", faultOverride(503, Json{{"message", "busy"}}, 1));
    } else if (fault == "5xx-after") {
      m_office.setOverride("INVOICE", "POST", "invoices", faultOverride(500, std::nullopt, 1)); // the route runs
    } else if (fault == "no-invoice") {
      m_office.setOverride("INVOICE", "POST", "invoices",
                           faultOverride(200, Json{{"message", "Error: item out of stock"}, {"result", nullptr}}, 1));
    } else if (fault == "not-json") {
      RouteOverride o = faultOverride(200);
      o.raw = QByteArray("{\"statusCode\":200,\"result\":");
      o.contentType = "application/json";
      o.times = 1;
      m_office.setOverride("INVOICE", "POST", "invoices", o);
    } else {
      RouteOverride o;
      o.dropAfterRoute = true; // lasting: the client may send the unanswered POST again on its own
      m_office.setOverride("INVOICE", "POST", "invoices", o);
    }
    QCoro::waitFor(m_sync->sync());
    if (stopsTheRun) {
      QCOMPARE(m_sync->lastOutcome, InvoiceSyncController::Outcome::Stopped);
      QVERIFY(m_toasts.has("Some error occurred.", "Invoice Sync Failed", "error"));
      QCOMPARE(store().pendingCount(), 4); // nothing after the fault was sent
      QCOMPARE(store().rows()[0].uploadState, QStringLiteral("sending"));
      if (fault == "no-invoice")
        QCOMPARE(m_sync->stopReason.value(),
                 QStringLiteral("the back office answered without naming an invoice (it said: \"Error: item out of stock\")"));
    } else {
      QCOMPARE(m_sync->lastOutcome, InvoiceSyncController::Outcome::Completed);
      QCOMPARE(m_sync->failedCount.value(), 1);
      QCOMPARE(m_sync->successCount.value(), 3);
      QCOMPARE(store().pendingCount(), 1);
      if (!said.isEmpty()) {
        // The sale not made stays with the back office's words; the back office booked each of the others once.
        const StoredInvoice left = store().rows()[0];
        QCOMPARE(m_sync->mismatches.value(),
                 QStringLiteral("Invoice ") + json::str(Json(left.invoice), "name") + said);
        QVERIFY(m_toasts.has("Failed to sync all invoices " + m_sync->mismatches.value(), "Invoice Sync Failed", "error"));
        QVERIFY(!m_toasts.has("Some error occurred."));
        QCOMPARE(madeWith(left.clientReference), 0);
        for (const QString &ref : refs)
          if (ref != left.clientReference) QCOMPARE(madeWith(ref), 1);
      }
    }
    m_office.clearOverrides();
    runUntilCleanAndCheck(refs);
  }

  // An answer about the session (the sign-in lapsed, or is not accepted) judges no invoice: the run stops at once
  // with every invoice waiting as it was and asks for a new sign-in; signed in again, each is made once.
  void aSessionAnswerStopsTheRunWithEveryInvoiceWaiting_data() {
    QTest::addColumn<int>("status");
    QTest::newRow("401") << 401;
    QTest::newRow("403") << 403;
  }
  void aSessionAnswerStopsTheRunWithEveryInvoiceWaiting() {
    QFETCH(int, status);
    const QStringList refs = addSales(3);
    m_office.setOverride("INVOICE", "POST", "invoices", faultOverride(status, Json{{"message", "Not signed in"}}));
    QCoro::waitFor(m_sync->sync());
    QCOMPARE(m_sync->lastOutcome, InvoiceSyncController::Outcome::Stopped);
    QCOMPARE(invoicePosts().size(), size_t(1));
    QCOMPARE(store().pendingCount(), 3);
    QVERIFY(m_toasts.hasTitle("Sign In Again"));
    QVERIFY(m_sync->stopReason.value().contains(QStringLiteral("(status %1)").arg(status)));
    QVERIFY(!m_toasts.has("Some error occurred."));
    m_office.clearOverrides();
    runUntilCleanAndCheck(refs);
  }

  void connectionRefused() {
    const QStringList refs = addSales(3);
    QTcpServer closed;
    QVERIFY(closed.listen(QHostAddress::LocalHost, 0));
    const quint16 port = closed.serverPort();
    closed.close();
    QHash<QString, QString> env = m_office.environment();
    env["SERVER_HOST_INVOICE"] = QStringLiteral("127.0.0.1:%1").arg(port);
    Environment::loadFromMap(env);
    ApiAppConstants::resetForTests();
    QCoro::waitFor(m_sync->sync());
    m_office.applyEnvironment();
    QCOMPARE(m_sync->lastOutcome, InvoiceSyncController::Outcome::Stopped);
    QVERIFY(m_toasts.has("Some error occurred.", "Invoice Sync Failed", "error"));
    QCOMPARE(store().pendingCount(), 3);
    runUntilCleanAndCheck(refs);
  }

  void cardPaymentsKeptWithTheSaleArePostedOnce() {
    InvoiceHiveStorage s = store();
    Json inv = sale(1);
    const Json cards = parse(R"([{"mode_of_payment_id":"MOP-DEBIT","payment_transaction_details":{"status":"success","amount":12.3}}])");
    QVERIFY(QCoro::waitFor(s.addInvoice(inv, QStringLiteral("card-sale-ref"), cards)));
    // The transaction post fails once: the invoice stays with its card payment, and is not made again.
    m_office.setOverride("INVOICE", "POST", "invoices/*/transaction", faultOverride(503, Json{{"message", "busy"}}, 1));
    QCoro::waitFor(m_sync->sync());
    QCOMPARE(m_sync->failedCount.value(), 1);
    QCOMPARE(store().rows().size(), 1);
    QCOMPARE(store().rows()[0].cardTransactions.size(), qsizetype(1));
    runUntilCleanAndCheck({QStringLiteral("card-sale-ref")});
    const Json transactions = m_office.state()["paymentTransactions"];
    int recorded = 0;
    for (const Json &t : transactions)
      if (t["invoice"] == m_office.state()["invoices"].back()["name"]) ++recorded;
    QCOMPARE(recorded, 1);
  }

  // A kept split sale whose invoice the back office made but answered 500; the next upload is answered 409 with
  // that invoice, its figures written as decimal texts ("12.30"). Read as money it is this sale: its card payment
  // is recorded on it and the upload settles, the sale made once. A figure there that is no amount is not this
  // sale, and the words say which. Payments listed by their mode's name only (no id) are read by that name.
  void heldInvoiceWithFiguresAsTexts_data() {
    QTest::addColumn<bool>("readable");
    QTest::addColumn<QString>("reference");
    QTest::addColumn<bool>("byName"); // the held invoice's payments name their mode by name only
    QTest::newRow("decimal texts") << true << "text-figures-ref" << false;
    QTest::newRow("a payment that is no amount") << false << "no-amount-ref" << false;
    QTest::newRow("payments named by their mode's name") << true << "mode-names-ref" << true;
  }
  void heldInvoiceWithFiguresAsTexts() {
    QFETCH(bool, readable);
    QFETCH(QString, reference);
    QFETCH(bool, byName);
    InvoiceHiveStorage s = store();
    Json inv = sale(1);
    inv["payments"] = Json::array({Json{{"mode_of_payment", "Debit"}, {"mode_of_payment_id", "MOP-DEBIT"}, {"amount", 5.0}},
                                   Json{{"mode_of_payment", "Cash"}, {"mode_of_payment_id", "MOP-CASH"}, {"amount", 7.3}}});
    const Json cards = parse(R"([{"mode_of_payment_id":"MOP-DEBIT","payment_transaction_details":{"status":"success","amount":5.0}}])");
    QVERIFY(QCoro::waitFor(s.addInvoice(inv, reference, cards)));
    m_office.setOverride("INVOICE", "POST", "invoices", faultOverride(500, std::nullopt, 1)); // the route runs
    QCoro::waitFor(m_sync->sync());
    QCOMPARE(store().pendingCount(), 1);
    QCOMPARE(madeWith(reference), 1);
    Json held;
    {
      const Json st = m_office.state();
      for (const Json &made : st["invoices"])
        if (json::str(made, "client_reference") == reference) held = made;
    }
    const auto asText = [](const Json &v) { return Json(QString::number(v.get<double>(), 'f', 2).toStdString()); };
    held["grand_total"] = asText(held["grand_total"]);
    for (Json &p : held["payments"]) p["amount"] = asText(p["amount"]);
    if (byName)
      for (Json &p : held["payments"]) p.erase("mode_of_payment_id");
    if (!readable) held["payments"][1]["amount"] = "seven thirty";
    QCOMPARE(held["grand_total"], Json("12.30"));
    m_office.setOverride("INVOICE", "POST", "invoices",
                         faultOverride(409, Json{{"statusCode", 409}, {"message", "Duplicate invoice"},
                                                 {"client_reference", reference.toStdString()}, {"name", held["name"]},
                                                 {"result", held}},
                                       1));
    m_office.clearJournal();
    QCoro::waitFor(m_sync->sync());
    if (!readable) {
      QCOMPARE(m_sync->failedCount.value(), 1);
      QCOMPARE(store().pendingCount(), 1);
      QVERIFY2(m_sync->mismatches.value().contains(
                   "(Debit $5.00 + Cash \"seven thirty\", which is no amount there, Debit $5.00 + Cash $7.30 here)"),
               qPrintable(m_sync->mismatches.value()));
      QCOMPARE(LocalBackOffice::countRequests(m_office.journal("INVOICE"), "POST",
                                              "/api/invoices/" + QString::fromStdString(held["name"].get<std::string>()) +
                                                  "/transaction"),
               0);
      return;
    }
    QCOMPARE(m_sync->failedCount.value(), 0);
    QCOMPARE(m_sync->successCount.value(), 1);
    QCOMPARE(store().pendingCount(), 0);
    QCOMPARE(madeWith(reference), 1);
    // The card payment went onto the invoice the back office holds, once.
    int recorded = 0;
    const Json st = m_office.state();
    for (const Json &t : st["paymentTransactions"]) recorded += t["invoice"] == held["name"];
    QCOMPARE(recorded, 1);
  }

  // ---- one run at a time

  void aSecondStartDuringARunStartsNothing() {
    const QStringList refs = addSales(3);
    // The first POST's answer is held at the back office while the second start is tried.
    m_office.setOverride("INVOICE", "POST", "invoices", faultOverride(0, std::nullopt, 1, true));
    QVERIFY(m_sync->startSync());
    QVERIFY(m_sync->isSyncing.value());
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 10000);
    QVERIFY(!m_sync->startSync());
    QCoro::Task<void> second = m_sync->sync();
    QVERIFY(second.isReady()); // returns at once: a run is under way
    QCoro::waitFor(std::move(second));
    QVERIFY(m_sync->isSyncing.value());
    QCOMPARE(invoicePosts().size(), size_t(1));
    QSignalSpy finished(m_sync, &InvoiceSyncController::runFinished);
    QCOMPARE(m_office.releaseHeld(), 1);
    QVERIFY(finished.wait(20000));
    QCOMPARE(invoicePosts().size(), size_t(3));
    runUntilCleanAndCheck(refs, 0);
  }

  void stopRequestedEndsBeforeTheNextInvoice() {
    const QStringList refs = addSales(3);
    // The first POST's answer waits until the stop has been asked for.
    RouteOverride held;
    held.hold = true;
    m_office.setOverride("INVOICE", "POST", "invoices", held);
    QSignalSpy finished(m_sync, &InvoiceSyncController::runFinished);
    QVERIFY(m_sync->startSync());
    QTRY_COMPARE(m_office.heldReplies(), 1); // the first POST is in flight
    m_sync->requestStop();
    QCOMPARE(m_office.releaseHeld(), 1);
    QVERIFY(finished.wait(20000));
    QCOMPARE(m_sync->lastOutcome, InvoiceSyncController::Outcome::Cancelled);
    QCOMPARE(invoicePosts().size(), size_t(1));
    QCOMPARE(store().pendingCount(), 2); // the one in flight was accepted and removed
    QVERIFY(!m_toasts.hasTitle("Invoice Sync Completed") && !m_toasts.hasTitle("Invoice Sync Failed"));
    m_office.clearOverrides();
    runUntilCleanAndCheck(refs);
    QCOMPARE(invoicePosts().size(), size_t(3));
  }

  void noOpenDrawerNoUpload() {
    addSales(2);
    saveSelectedPOSProfileName(QString());
    QVERIFY(!m_sync->startSync());
    QCoro::waitFor(m_sync->sync());
    QVERIFY(m_toasts.has("You must open a drawer to sync invoices!", "No open drawer found!", "error"));
    QCOMPARE(invoicePosts().size(), size_t(0));
    QCOMPARE(store().pendingCount(), 2);
  }

  void offlineNoUpload() {
    addSales(1);
    Get::find<OfflineController>()->isOfflineMode = true;
    QVERIFY(!m_sync->startSync());
    QCoro::waitFor(m_sync->sync());
    QCOMPARE(invoicePosts().size(), size_t(0));
  }

  void progressText_data() {
    QTest::addColumn<int>("processed");
    QTest::addColumn<int>("total");
    QTest::addColumn<QString>("text");
    QTest::newRow("1/3") << 1 << 3 << "Syncing invoices 1/3 (33% completed)";
    QTest::newRow("2/3") << 2 << 3 << "Syncing invoices 2/3 (67% completed)";
    QTest::newRow("1/8") << 1 << 8 << "Syncing invoices 1/8 (13% completed)";
    QTest::newRow("1/4") << 1 << 4 << "Syncing invoices 1/4 (25% completed)";
    QTest::newRow("3/8") << 3 << 8 << "Syncing invoices 3/8 (38% completed)";
  }
  void progressText() {
    QFETCH(int, processed);
    QFETCH(int, total);
    QFETCH(QString, text);
    QCOMPARE(InvoiceSyncController::progressText(processed, total, double(processed) / double(total)), text);
  }

  // Sign-in opens the Invoice page while invoices of the signed-in tenant wait: the start-up's registration
  // hands it the store's count.
  void signInCountsTheTenantsWaitingInvoices() {
    Preferences::setTenant("northwind");
    addSales(2);
    Preferences::setTenant(kTenant);
    Get::remove<InvoiceSyncController>();
    controllers::registerRoot();
    controllers::registerSplash();
    m_sync = Get::find<InvoiceSyncController>();
    QCOMPARE(AuthenticationController::pendingInvoiceCount(), 0);
    addSales(1);
    QCOMPARE(AuthenticationController::pendingInvoiceCount(), 1);
  }

  // ---- a terminal killed during the upload, then started again

  void killedDuringTheUpload_data() {
    QTest::addColumn<QString>("point");
    QTest::newRow("after the mark, before the back office made it") << "marked";
    QTest::newRow("while the back office holds an accepted reply") << "accepted";
    QTest::newRow("after the reply, before the removal") << "replied";
  }
  void killedDuringTheUpload() {
    QFETCH(QString, point);
    const QStringList refs = addSales(3);
    if (point == "marked") // the POST reaches the back office, which waits and makes nothing
      m_office.setOverride("INVOICE", "POST", "invoices", faultOverride(503, Json{{"message", "later"}}, -1, true));
    else if (point == "accepted") // the route runs at once; its answer is held past the kill
      m_office.setOverride("INVOICE", "POST", "invoices", faultOverride(0, std::nullopt, -1, true));

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    QStringList args{"--child-upload", m_stores.folder(), m_office.envFile()};
    if (point == "replied") args << "--die-after-reply";
    child.start(QCoreApplication::applicationFilePath(), args);
    QVERIFY(child.waitForStarted());
    if (point == "replied") {
      QVERIFY(child.waitForFinished(60000));
      QCOMPARE(child.exitStatus(), QProcess::CrashExit);
    } else {
      QTRY_COMPARE_WITH_TIMEOUT(invoicePosts().size(), size_t(1), 30000);
      // The mark was committed before the POST left.
      const QList<StoredInvoice> rows = store().rows();
      QCOMPARE(rows[0].uploadState, QStringLiteral("sending"));
      QCOMPARE(rows[1].uploadState, QStringLiteral("waiting"));
      ::kill(pid_t(child.processId()), SIGKILL);
      QVERIFY(child.waitForFinished(10000));
    }
    QCOMPARE(madeWith(refs[0]), point == "marked" ? 0 : 1);
    QCOMPARE(store().pendingCount(), 3);
    m_office.clearOverrides();
    // Started again: the row still marked "sending" goes with its reference; the back office names it.
    runUntilCleanAndCheck(refs);
  }
};

namespace {
// The child process of killedDuringTheUpload: the terminal's stores and session in `folder`, the local back
// office of `envFile`, one upload run. With --die-after-reply it kills itself once the first reply is in.
int childUpload(int argc, char **argv) {
  QCoreApplication app(argc, argv);
  const QString folder = QString::fromLocal8Bit(argv[2]);
  setAppDocumentsDir(folder);
  KeyValueStore::init(folder);
  Preferences::init(folder);
  initHive();
  Environment::load(QString::fromLocal8Bit(argv[3]));
  ApiAppConstants::resetForTests();
  installTrustedCertificateFromEnvironment();
  if (argc > 4 && qstrcmp(argv[4], "--die-after-reply") == 0)
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &message) {
      if (message == QLatin1String("data printing here")) ::kill(::getpid(), SIGKILL);
    });
  InvoiceSyncController sync;
  QCoro::waitFor(sync.sync());
  return 0;
}
} // namespace

int main(int argc, char **argv) {
  qputenv("TZ", "America/New_York");
  qputenv("LANG", "de_DE.UTF-8");
  if (argc >= 4 && qstrcmp(argv[1], "--child-upload") == 0) return childUpload(argc, argv);
  QCoreApplication app(argc, argv);
  TestInvoiceUpload t;
  return QTest::qExec(&t, argc, argv);
}
#include "test_invoice_upload.moc"
