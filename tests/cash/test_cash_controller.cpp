// The cash controller against the local back office: the drawer list built aside and swapped in one step
// (overlapping loads, failed and partial replies), the count rows and denomination counts, the expected
// amounts and transactions, and the cash-out with what it sends.
#include <QtTest>
#include "core/json.h"

#include "cash_support.h"
#include "core/task.h"
#include "support/temp_stores.h"
#include "support/process_guard.h"

using namespace cash_test;

// Lets QTest data columns and QFETCH hold a Json value, as failedOrPartialLoadKeepsTheLists_data
// does with its reply bodies.
Q_DECLARE_METATYPE(Json)

class TestCashController : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends

  // Opened for each case in init and closed in cleanup, so no case sees what an earlier case
  // stored.
  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences | TempStores::Records};
  // Started once for the suite. Its overrides and its journal of received requests are cleared in
  // every init.
  LocalBackOffice m_office;
  FakeConnectivity m_connectivity;
  // Set again in every init from the registry that cleanup resets, so each case drives the
  // controller registered for it.
  CashController *m_cash = nullptr;

  // The journal's requests of `method` whose path starts with `path` on the cash service.
  int requests(const QString &method, const QString &path) {
    // The caller passes the path without "/api/". The count covers only the cash service's
    // journal.
    return LocalBackOffice::countRequests(m_office.journal("CASHMANAGEMENT"), method, "/api/" + path);
  }
  // Unlike requests(), the path must match exactly. Returns the body of the most recent such
  // request, or a null Json if none was made.
  Json lastBody(const QString &path) {
    const Json journal = m_office.journal("CASHMANAGEMENT");
    // Walks newest first so a case that posts twice reads its last body.
    for (auto it = journal.rbegin(); it != journal.rend(); ++it)
      if (QString::fromStdString((*it)["path"].get<std::string>()) == "/api/" + path) return (*it)["json"];
    return Json();
  }

  // The baseline the drawer cases start from. In the fixture, this device's drawer is "Till 2" and
  // the other two belong elsewhere, and loading also selects "Till 2" as the POS profile.
  void loadOnce() {
    waitOrThrow(m_cash->initDrawerListData(nullptr));
    QCOMPARE(names(m_cash->myDrawers()), QStringList{"Till 2"});
    QCOMPARE(names(m_cash->otherDrawers()), (QStringList{"Till 1", "Till 3"}));
    QCOMPARE(getSelectedPOSProfileName().value_or(QString()), "Till 2");
  }

private Q_SLOTS:
  void initTestCase() {
    // The suite cannot run without the back office, so its error string is reported and the suite
    // stops.
    QVERIFY2(m_office.start(), qPrintable(m_office.errorString()));
    NetworkConnectivity::setSource(&m_connectivity);
    // The probe reports the back office as reachable, so the controller makes its calls.
    NetworkHttp::setProbe(probeAnswering(NetworkHttp::ProbeResult::Reachable));
    useDevice();
  }
  void init() {
    m_office.applyEnvironment();
    m_office.clearOverrides();
    QVERIFY(m_stores.openCase());
    signInCashier();
    m_cash = registerControllers();
    setPaymentModes();
    // Cleared last, so the journal holds only the requests the case itself makes.
    m_office.clearJournal();
  }
  void cleanup() {
    // Runs even when a case fails early, so the one-hour deadline set by the overlapping-load case
    // never leaks into later cases.
    NetworkHttp::setDeadlineInstead(call_deadlines::lookup, std::nullopt);
    Get::reset();
    m_stores.close();
  }
  void cleanupTestCase() {
    m_guard.reset();
  }

  // The home screen's load and the cash page's reload overlap on a reply the back office holds: the lists are
  // never seen empty or half-filled, the second caller waits for the first load, and one request is made.
  void overlappingLoadsKeepTheListsWhole() {
    loadOnce();
    m_office.clearJournal();
    // Holds only the first GET of the drawer list. A second request, if one were made, would be
    // answered at once and show up in the request count.
    m_office.setOverride("CASHMANAGEMENT", "GET", "safe-drawers", {.times = 1, .hold = true});
    // The held reply never meets the deadline, however long the machine takes.
    NetworkHttp::setDeadlineInstead(call_deadlines::lookup, std::chrono::hours(1));
    QList<QStringList> seen;
    // Every emission of either list is recorded, so the final check can show that no intermediate
    // value was empty.
    connect(&m_cash->myDrawers, &ObservableBase::changed, this, [&] { seen << names(m_cash->myDrawers()); });
    connect(&m_cash->otherDrawers, &ObservableBase::changed, this, [&] { seen << names(m_cash->otherDrawers()); });
    bool firstDone = false;
    auto first = [&]() -> QCoro::Task<void> {
      co_await m_cash->initDrawerListData(nullptr);
      firstDone = true;
    };
    // Starts without waiting. The held reply keeps this load suspended inside initDrawerListData.
    startTask(first(), "home load");
    QVERIFY(m_cash->isDrawerListLoading());
    m_cash->isDrawerListLoaded = false; // what the cash page does when it starts its reload
    bool secondDone = false;
    auto second = [&]() -> QCoro::Task<void> {
      co_await m_cash->initDrawerListData(nullptr);
      secondDone = true;
    };
    // Started while the first load is still in flight, so the second caller overlaps it.
    startTask(second(), "cash page reload");
    // Up to ten seconds for the request to reach the office and be held.
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 10000);
    // The reply is held: neither load has ended, and the lists are as they were.
    QVERIFY(!firstDone && !secondDone);
    QVERIFY(!m_cash->isDrawerListLoaded());
    QCOMPARE(names(m_cash->myDrawers()), QStringList{"Till 2"});
    // Exactly one reply was held, and releasing it has to end both loads.
    QCOMPARE(m_office.releaseHeld(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(firstDone && secondDone, 10000);
    // Reset here as well as in cleanup, before the remaining checks, which make no held calls.
    NetworkHttp::setDeadlineInstead(call_deadlines::lookup, std::nullopt);
    QVERIFY(m_cash->isDrawerListLoaded());
    // Two callers, one request: the second load waited on the first and did not fetch again.
    QCOMPARE(requests("GET", "safe-drawers"), 1);
    for (const QStringList &list : seen) QVERIFY2(!list.isEmpty(), "a list was emptied during the load");
    QCOMPARE(names(m_cash->myDrawers()), QStringList{"Till 2"});
    QCOMPARE(names(m_cash->otherDrawers()), (QStringList{"Till 1", "Till 3"}));
    QCOMPARE(getSelectedPOSProfileName().value_or(QString()), "Till 2");
  }

  // Three bad replies: a server error, a success without the drawer list, and a list whose second
  // drawer has "isOpen" as text instead of a boolean.
  void failedOrPartialLoadKeepsTheLists_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<Json>("body");
    QTest::newRow("server error") << 500 << Json{{"message", "down"}};
    QTest::newRow("no drawer list") << 200 << Json{{"statusCode", 200}, {"safe", nullptr}};
    // The first element is well formed, but the expected result below keeps the old lists, so even
    // "New" must not appear.
    QTest::newRow("an element of the wrong type")
        << 200
        << Json{{"childDrawers", Json::array({{{"id", "DRW-009"}, {"name", "New"}, {"isOpen", false}},
                                              {{"id", "DRW-010"}, {"name", "Bad"}, {"isOpen", "yes"}}})}};
  }
  void failedOrPartialLoadKeepsTheLists() {
    QFETCH(int, status);
    QFETCH(Json, body);
    loadOnce();
    // Kept to show that a bad reply leaves the safe untouched as well as the lists.
    const std::optional<SafeRecord> safeBefore = m_cash->safe();
    QVERIFY(safeBefore);
    m_cash->isDrawerListLoaded = false;
    // No times limit, so every GET of the drawer list gets this status and body.
    m_office.setOverride("CASHMANAGEMENT", "GET", "safe-drawers", {.status = status, .json = body});
    waitOrThrow(m_cash->initDrawerListData(nullptr));
    // The load still ends: loaded is set and loading cleared, while the lists, safe and selected
    // profile stay as loadOnce left them.
    QVERIFY(m_cash->isDrawerListLoaded());
    QVERIFY(!m_cash->isDrawerListLoading());
    QCOMPARE(names(m_cash->myDrawers()), QStringList{"Till 2"});
    QCOMPARE(names(m_cash->otherDrawers()), (QStringList{"Till 1", "Till 3"}));
    QCOMPARE(m_cash->safe(), safeBefore);
    QCOMPARE(getSelectedPOSProfileName().value_or(QString()), "Till 2");
  }

  void resetCashInputsRebuildsRowsAndCounts() {
    m_cash->notes = "short";
    m_cash->cash_20_bill_count = 3;
    m_cash->cash_1_cent_count = 4;
    // A stale row that is not a payment mode, which the reset must drop.
    m_cash->countRows = QList<DrawerAmount>{{"OLD", "5", {}}};
    m_cash->resetCashInputs();
    QCOMPARE(m_cash->notes(), QString());
    QStringList ids;
    for (const DrawerAmount &row : m_cash->countRows()) {
      ids << row.modeOfPaymentId;
      QCOMPARE(row.amount, "0");
      // Each row's eleven denomination counts are back to zero.
      QCOMPARE(row.counts, (std::array<double, 11>{}));
    }
    // One row per payment mode, in the name order setPaymentModes supplies.
    QCOMPARE(ids, (QStringList{"MOP-CASH", "MOP-CREDIT", "MOP-DEBIT", "MOP-GIFT"}));
    for (RxDouble *count : m_cash->denominationCounts()) QCOMPARE(count->value(), 0.0);
  }

  void saveCashInputsWritesTheCashRow() {
    m_cash->resetCashInputs();
    m_cash->cash_20_bill_count = 3;
    m_cash->cash_1_bill_count = 7;
    m_cash->cash_25_cent_count = 13;
    m_cash->cash_5_cent_count = 2;
    // The counts add up to the amount passed: 3×20 + 7×1 + 13×0.25 + 2×0.05 = 60 + 7 + 3.25 + 0.10
    // = 70.35.
    m_cash->saveCashInputs(70.35);
    const DrawerAmount cashRow = *m_cash->countRow("MOP-CASH");
    QCOMPARE(cashRow.amount, "70.35");
    // Each count sits at its denomination's index, here $20 at index 2, $1 at 6, 25c at 7 and 5c
    // at 9.
    QCOMPARE(cashRow.counts, (std::array<double, 11>{0, 0, 3, 0, 0, 0, 7, 13, 0, 2, 0}));
    QCOMPARE(m_cash->countRow("MOP-DEBIT")->amount, "0");

    m_cash->saveCashInputs(125.5);
    // The amount is written with two decimals: 125.5 becomes "125.50".
    QCOMPARE(m_cash->countRow("MOP-CASH")->amount, "125.50");

    // A count that is not whole is never written (nor sent).
    m_cash->cash_10_bill_count = 2.5;
    m_cash->saveCashInputs(25);
    QCOMPARE(m_cash->countRow("MOP-CASH")->amount, "125.50");

    // Without a cash mode nothing changes.
    m_cash->cash_10_bill_count = 0;
    // Leaves only a debit mode, so there is no "MOP-CASH" row to write.
    setPaymentModes(Json::array({{{"id", "MOP-DEBIT"}, {"name", "Debit"}}}));
    const QList<DrawerAmount> before = m_cash->countRows();
    m_cash->saveCashInputs(1);
    QCOMPARE(m_cash->countRows(), before);
  }

  void getDrawerAmount_data() {
    QTest::addColumn<QString>("id");
    QTest::addColumn<double>("amount");
    QTest::newRow("number") << "A" << 12.5;
    QTest::newRow("empty text") << "B" << 0.0;
    // "12,50" uses a decimal comma and reads as 0.0, the same as empty text or a missing row.
    QTest::newRow("not a number") << "C" << 0.0;
    QTest::newRow("no row") << "Z" << 0.0;
  }
  void getDrawerAmount() {
    QFETCH(QString, id);
    QFETCH(double, amount);
    const QList<DrawerAmount> rows{{"A", "12.5", {}}, {"B", "", {}}, {"C", "12,50", {}}};
    QCOMPARE(CashController::getDrawerAmount(rows, id), amount);
  }

  // F1: a cash row "0" and a card row "" give one line, for cash, with value 0.0 and eleven counts 0.0.
  void cashOutSendsTheRowsWithAmounts() {
    m_cash->notes = "counted twice";
    const QList<DrawerAmount> rows{{"MOP-CASH", "0", {}}, {"MOP-DEBIT", "", {}}};
    // Only the cash row has an amount, so the debit row with empty text is not sent.
    const Reply<Accepted> reply = waitOrThrow(m_cash->closeDrawer(nullptr, rows, "DRW-002"));
    QVERIFY(reply.ok());
    const Json body = lastBody("safe-drawers/cash-out");
    QCOMPARE(body["safeDrawerId"], Json("DRW-002"));
    QCOMPARE(body["notes"], Json("counted twice"));
    QCOMPARE(body["deviceId"], Json(kDevice.toStdString()));
    QCOMPARE(body["data"].size(), size_t(1));
    const Json line = body["data"][0];
    QCOMPARE(line["modeOfPaymentId"], Json("MOP-CASH"));
    QVERIFY(line["value"].is_number_float());
    // The amount text "0" still goes out as a real, not as an integer.
    QCOMPARE(line["value"].get<double>(), 0.0);
    int counts = 0;
    // Counts only the keys ending in "_count", one per denomination, each sent as a real zero.
    for (auto it = line.begin(); it != line.end(); ++it) {
      if (!QString::fromStdString(it.key()).endsWith("_count")) continue;
      ++counts;
      QVERIFY(it.value().is_number_float());
      QCOMPARE(it.value().get<double>(), 0.0);
    }
    QCOMPARE(counts, 11);
    // The wire keeps reals: three bills go out as 3.0.
    QVERIFY(QString::fromUtf8(json::dump(line)).contains("\"value\":0.0"));
  }

  void cashOutRefusesWhatCannotBeSent_data() {
    QTest::addColumn<QString>("amount");
    QTest::addColumn<double>("count");
    QTest::newRow("decimal comma") << "12,50" << 0.0;
    QTest::newRow("fractional count") << "25.00" << 2.5;
    QTest::newRow("negative count") << "25.00" << -1.0;
  }
  void cashOutRefusesWhatCannotBeSent() {
    QFETCH(QString, amount);
    QFETCH(double, count);
    DrawerAmount row{"MOP-CASH", amount, {}};
    // Sets one count of the cash row so the fractional and negative rows can be tested.
    row.counts[3] = count;
    const Reply<Accepted> reply = waitOrThrow(m_cash->closeDrawer(nullptr, {row}, "DRW-002"));
    QVERIFY(!reply.ok());
    // Refused before any request is made, so the failure kind is NoReply and the office receives
    // no POST.
    QCOMPARE(reply.failure().kind, BackOfficeFailure::Kind::NoReply);
    QCOMPARE(requests("POST", "safe-drawers/cash-out"), 0);
  }

  void expectedAmountsKeepTheirText() {
    // The values arrive as an integer, a real and a string.
    m_office.setOverride("CASHMANAGEMENT", "GET", "safe-drawers/DRW-002/expected-amounts",
                         {.json = Json{{"result", Json::array({{{"modeOfPaymentId", "MOP-CASH"}, {"value", 250}},
                                                               {{"modeOfPaymentId", "MOP-DEBIT"}, {"value", 250.5}},
                                                               {{"modeOfPaymentId", "MOP-GIFT"}, {"value", "12"}}})}}});
    // A stale row that the load must replace rather than extend.
    m_cash->expectedRows = QList<DrawerAmount>{{"OLD", "1", {}}};
    waitOrThrow(m_cash->updateDrawerInfoToClose(nullptr, "DRW-002"));
    QStringList got;
    for (const DrawerAmount &row : m_cash->expectedRows()) got << row.modeOfPaymentId + "=" + row.amount;
    // Each amount keeps the text it arrived with: 250 is not padded to "250.00", and the string
    // "12" is taken as it is.
    QCOMPARE(got, (QStringList{"MOP-CASH=250", "MOP-DEBIT=250.5", "MOP-GIFT=12"}));
  }

  void transactionsKeepEveryRow() {
    Json rows = Json::array();
    for (int i = 0; i < 20; ++i)
      rows.push_back({{"name", "SDT-" + std::to_string(i)}, {"formatted_date", "Dec 14"},
                      {"safe_drawer_transaction_type", {{"name", "Cash In"}}}, {"modified_by", "cashier"},
                      {"totalAmount", i == 0 ? Json(100) : Json(12.5)}});
    // Only row 1 carries an expected amount; the others read as 0.0.
    rows[1]["expectedAmount"] = 99.5;
    m_office.setOverride("CASHMANAGEMENT", "GET", "safe-drawer-transactions", {.json = Json{{"result", rows}}});
    waitOrThrow(m_cash->loadSafeDrawerTransactions(nullptr, "DRW-002"));
    const QList<TransactionData> got = m_cash->transactions();
    // All twenty rows are kept.
    QCOMPARE(got.size(), 20);
    QCOMPARE(got[0].name, "SDT-0");
    QCOMPARE(got[0].amount, 100.0);
    QCOMPARE(got[0].expectedAmount, 0.0);
    QCOMPARE(got[1].expectedAmount, 99.5);
    QCOMPARE(got[1].type, "Cash In");
    QVERIFY(!m_cash->isTransactionsLoading());

    // A row without its transaction number ends the load; the rows before it stay.
    rows[2].erase("name");
    // Drops the first list's override so only the new list answers.
    m_office.clearOverrides();
    m_office.setOverride("CASHMANAGEMENT", "GET", "safe-drawer-transactions", {.json = Json{{"result", rows}}});
    waitOrThrow(m_cash->loadSafeDrawerTransactions(nullptr, "DRW-002"));
    // Rows 0 and 1 come before the broken row 2, so two remain.
    QCOMPARE(m_cash->transactions().size(), 2);
    // The loading flag is cleared even when the load ends early.
    QVERIFY(!m_cash->isTransactionsLoading());
  }
};

QTEST_MAIN(TestCashController)
#include "test_cash_controller.moc"
