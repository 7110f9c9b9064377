// Refunds under faults, against the local back office over HTTPS, the project's card terminal peer on a loopback
// TCP port and one SQLite file. Each invoice is sold by this checkout; every unit left of it (its last units) is
// refunded in a child process that is killed (SIGKILL) part-way; after the restart the invoice says the refund
// is not finished and "Finish the refund" ends it. Counted in three places: the refunds the back office made
// and the records it holds, the Refund requests on the terminal peer, and what is left on disk.
//
//   cash, killed once the back office made it                  one refund, one cash record
//   one unit of Debit, killed before the card refund            one refund, one card request, one card record
//   one unit of Debit, killed during the card refund            the cashier is asked; no second card request;
//                                                               its journal row sent -> unclear -> settled
//   Debit and cash, killed after the card approval              the kept approval recorded, then the cash
//   a card or cash record booked, its reply held, killed        one record on the back office
//   Debit, Credit Card and cash, killed after the first card's   the Debit approval recorded, then the Credit
//   approval (before the second card's request)                  Card's one request, its record, the cash
//   Debit, Credit Card and cash, killed while the second card's  the Debit card not asked again; the cashier is
//   refund waits                                                 asked about the Credit Card; then the cash
// Each card's Refund at the peer names that card's own transaction.
#include "app/components/invoices/unfinished_refunds_banner.h"
#include "app/controller/controllers.h"
#include "app/controller/invoice_controller/invoice_details_state.h"
#include "app/controller/order_controller/checkout_state.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "app/controller/refund_controller/refund_payment_state.h"
#include "app/model/cart_model/cart_document.h"
#include "app/pages/invoice_screen/invoice_list_screen.h"
#include "core/json.h"
#include "core/money.h"
#include "support/child_process.h"
#include "support/process_guard.h"
#include "support/sale_suite.h"
#include "support/wait_task.h"
#include "support/waits.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"
#include "utils/local_storage/refund_reference_store.h"
#include "utils/repository/payment_terminal_exchange.h"

#include <QCoroTask>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

using B = FakeTerminal::Behaviour;

namespace {
// The route runs (what it books stays) and its reply is held at the back office: it never comes before the kill,
// however long the machine takes to get there.
RouteOverride heldReply() {
  RouteOverride o;
  o.hold = true;
  return o;
}
} // namespace

class TestFaultRefunds : public QObject, public SaleSuite {
  Q_OBJECT

  QString refundInvoiceOf(const QString &name) {
    const Json st = m_office.state();
    for (const Json &inv : st["invoices"])
      if (inv.value("return_against", Json()) == name.toStdString()) return json::str(inv, "name");
    return QString();
  }
  // The payment records the back office holds for the invoice, by mode.
  int recordsOf(const QString &invoice, const char *modeId) {
    int n = 0;
    const Json st = m_office.state();
    for (const Json &t : st["paymentTransactions"])
      n += json::str(t, "invoice") == invoice && json::str(t, "mode_of_payment_id") == QLatin1String(modeId);
    return n;
  }

  // The Invoice list as the cashier opens it, after its first load: the marks of its rows and its banner.
  struct ListSeen {
    QString typeCell;       // the "Invoice Type" cell of the invoice's row ("" when the row is not on the first page)
    int markedRows = 0;     // rows saying their refund is not finished
    QString banner;         // the banner's text when shown
    QString opened;         // what a tap on the banner opened
  };
  ListSeen invoiceList(const QString &name) {
    ListSeen seen;
    QWidget window;
    window.resize(1280, 720);
    auto *list = new InvoiceListScreen([&seen](const QString &opened) { seen.opened = opened; }, &window);
    list->resize(1280, 720);
    QSignalSpy loads(list, &InvoiceListScreen::loadFinished);
    window.show();
    if (!loads.wait(10000)) return seen;
    for (int r = 0; r < list->tableModel()->rowCount(); ++r) {
      const QStringList cells = list->tableModel()->cellsAt(r);
      if (list->tableModel()->nameAt(r) == name) seen.typeCell = cells.value(2);
      seen.markedRows += cells.value(2).contains(invoice_list::InvoiceDataTable::refundUnfinishedText());
    }
    UnfinishedRefundsBanner *banner = list->unfinishedRefundsBanner();
    if (banner->isVisible()) {
      seen.banner = banner->text();
      QTest::mouseClick(banner, Qt::LeftButton);
    }
    return seen;
  }

  // All the payment records the back office holds.
  int allRecords() {
    const Json st = m_office.state();
    return st["paymentTransactions"].is_array() ? int(st["paymentTransactions"].size()) : 0;
  }

  // Runs the refund in a child process until its kill point; true when it died there. "record-held": the
  // back office holds a payment record of the refund and its reply is held; the test kills the child then.
  bool refundThenKill(const QString &invoice, const QString &rows, const QString &kill) {
    dataStorages().flush(); // the child reads the warehouse and the session from disk
    // The Refund requests the peer has when the child waits on the terminal.
    const int waitFor = kill == QLatin1String("card-sent") ? 1 : kill == QLatin1String("second-card-sent") ? 2 : 0;
    const bool waiting = waitFor > 0;
    const bool recordHeld = kill == QLatin1String("record-held");
    const int recordsBefore = allRecords();
    // Killed by the test while it waits on the card terminal or on the record's reply; else it kills itself at
    // its point.
    const KilledChild child = runThenKill(
        QStringLiteral(REFUND_CHILD), {m_stores.folder(), m_office.stateDir(), invoice, rows, kill},
        [&](const QByteArray &out) {
          if (out.contains("FAILED") || out.contains("DONE")) return true;
          if (recordHeld) return allRecords() > recordsBefore;
          return waiting ? out.contains("WAITING") && terminalRequests("Refund") >= waitFor : out.contains("KILLED");
        });
    const QByteArray &out = child.out;
    const bool ok = child.reached && !out.contains("FAILED") && !out.contains("DONE") &&
                    (recordHeld || (waiting ? out.contains("WAITING") : out.contains("KILLED")));
    if (!ok) qWarning().noquote() << "refund child said:" << out;
    return ok;
  }

private Q_SLOTS:
  void initTestCase() {
    const QString why = startSuite({.drawer = true, .quickSettle = true});
    QVERIFY2(why.isEmpty(), qPrintable(why));
    // Each approval names a transaction of its own, as a card terminal's do.
    m_terminal.setDistinctTransactions(true);
  }
  void init() { startCase(); }
  void cleanup() { endCase(); }
  void cleanupTestCase() { stopSuite(); }

  // Debit, Credit Card and cash, the Credit Card's refund declined for good: the child chooses cash for its share
  // and is killed before handing it back. After the restart "Finish the refund" hands it back in cash as chosen
  // (the card is not asked again), its record once on the return, and the refund is finished.
  void owedShareChosenInCashThenKilled() {
    const Json lines = Json::array({cartLine("ITM-000001", "Blue Dream", 2, 38.99), cartLine("ITM-000010", "Rolling Tray", 1, 12.5)});
    const int firstCharge = int(m_terminal.charges().size());
    const auto [name, grand] = sellOnCards(lines, {{"Debit", 2000}, {"Credit Card", 1500}});
    QVERIFY(!name.isEmpty());
    m_terminal.setRefusedReferences({m_terminal.charges()[firstCharge + 1].referenceNumber.get<qint64>()});
    auto accept = qScopeGuard([this] { m_terminal.setRefusedReferences({}); });
    m_terminal.clearJournal();
    m_office.clearJournal();
    QVERIFY(refundThenKill(name, QStringLiteral("MOP-DEBIT,MOP-CREDIT,MOP-CASH"), QStringLiteral("owed-cash-chosen")));
    const QString returnInvoice = refundInvoiceOf(name);
    QCOMPARE(terminalRequests("Refund"), 2);
    QCOMPARE(recordsOf(returnInvoice, "MOP-DEBIT"), 1);
    QCOMPARE(recordsOf(returnInvoice, "MOP-CASH"), 1);

    const QString db = RecordStore::path();
    RecordStore::close();
    RecordStore::open(db);
    const std::optional<KeptRefund> kept = RefundReferenceStore::kept(name);
    QVERIFY(kept && kept->cardRefunds.size() == 2);
    QCOMPARE(kept->cardRefunds[1].otherModeId, QStringLiteral("MOP-CASH"));
    QVERIFY(kept->cardRefunds[1].owed());

    auto *refunds = Get::find<RefundController>();
    QVERIFY(waitOrThrow(refunds->loadInvoiceDetails(nullptr, name)));
    RefundPaymentState state(name);
    QVERIFY(state.finishing());
    waitOrThrow(state.initModeOfPayments());
    startTask(state.handleRefund(), "finish the refund");
    const SaleResultArgs args = waitForSaleResult(m_nav, 15000).value_or(SaleResultArgs());
    QVERIFY2(args.isRefund, qPrintable(m_toasts.messages().join(" | ") + " / " + state.refusal()));
    QCOMPARE(terminalRequests("Refund"), 2);
    QCOMPARE(refundsOf(name), 1);
    QCOMPARE(recordsOf(returnInvoice, "MOP-DEBIT"), 1);
    QCOMPARE(recordsOf(returnInvoice, "MOP-CREDIT"), 0);
    QCOMPARE(recordsOf(returnInvoice, "MOP-CASH"), 2);
    QVERIFY(!RefundReferenceStore::kept(name));
  }

  void killedThenFinished_data() {
    QTest::addColumn<bool>("oneUnit");  // a one-unit invoice, else three lines of several units
    QTest::addColumn<qint64>("cardCents"); // paid on Debit at the sale (the rest in cash)
    QTest::addColumn<qint64>("creditCents"); // paid on Credit Card at the sale, after Debit
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("kill");
    QTest::addColumn<int>("cardRecords");
    QTest::addColumn<int>("creditRecords");
    QTest::addColumn<int>("cashRecords");
    QTest::newRow("cash, killed once the back office made it") << false << qint64(0) << qint64(0) << "MOP-CASH" << "made" << 0 << 0 << 1;
    QTest::newRow("one unit of Debit, killed before the card refund") << true << qint64(-1) << qint64(0) << "MOP-DEBIT" << "made" << 1 << 0 << 0;
    QTest::newRow("one unit of Debit, killed during the card refund") << true << qint64(-1) << qint64(0) << "MOP-DEBIT" << "card-sent" << 1 << 0 << 0;
    QTest::newRow("Debit and cash, killed after the card approval")
        << false << qint64(2000) << qint64(0) << "MOP-DEBIT=20,MOP-CASH" << "card-approved" << 1 << 0 << 1;
    // The record reached the back office and its reply was lost: it is there once after the refund is finished.
    QTest::newRow("one unit of Debit, killed with the card record's reply held")
        << true << qint64(-1) << qint64(0) << "MOP-DEBIT" << "record-held" << 1 << 0 << 0;
    QTest::newRow("cash, killed with the cash record's reply held") << false << qint64(0) << qint64(0) << "MOP-CASH" << "record-held" << 0 << 0 << 1;
    // Two cards: killed between the first card's approval and the second card's request, and while the second
    // card's answer is awaited.
    QTest::newRow("Debit, Credit Card and cash, killed after the first card's approval")
        << false << qint64(2000) << qint64(1500) << "MOP-DEBIT,MOP-CREDIT,MOP-CASH" << "card-approved" << 1 << 1 << 1;
    QTest::newRow("Debit, Credit Card and cash, killed while the second card's refund waits")
        << false << qint64(2000) << qint64(1500) << "MOP-DEBIT,MOP-CREDIT,MOP-CASH" << "second-card-sent" << 1 << 1 << 1;
  }
  void killedThenFinished() {
    QFETCH(bool, oneUnit);
    QFETCH(qint64, cardCents);
    QFETCH(qint64, creditCents);
    QFETCH(QString, rows);
    QFETCH(QString, kill);
    QFETCH(int, cardRecords);
    QFETCH(int, creditRecords);
    QFETCH(int, cashRecords);
    const Json lines = oneUnit ? Json::array({cartLine("ITM-000010", "Rolling Tray", 1, 7.41)})
                               : Json::array({cartLine("ITM-000001", "Blue Dream", 2, 38.99),
                                              cartLine("ITM-000005", "Sparkling Tonic", 3, 4.99),
                                              cartLine("ITM-000010", "Rolling Tray", 1, 12.5)});
    const int firstCharge = int(m_terminal.charges().size());
    const auto [name, grand] = creditCents > 0 ? sellOnCards(lines, {{"Debit", cardCents}, {"Credit Card", creditCents}})
                                               : sell(lines, cardCents);
    QVERIFY(!name.isEmpty());
    m_terminal.clearJournal();
    m_office.clearJournal();
    if (kill == QLatin1String("card-sent")) m_terminal.script({B::Silence});
    if (kill == QLatin1String("second-card-sent")) m_terminal.script({B::Approve, B::Silence});
    const bool recordHeld = kill == QLatin1String("record-held");
    // The record is booked at once; its reply never comes before the kill.
    if (recordHeld) m_office.setOverride("INVOICE", "POST", "invoices/*/transaction", heldReply());
    const int cards = cardRecords + creditRecords;
    // The card refund requests out when the child is killed.
    const int requestsAtKill = kill == QLatin1String("made")               ? 0
                               : kill == QLatin1String("second-card-sent") ? 2
                               : kill == QLatin1String("card-approved")    ? 1
                                                                           : cardRecords;

    QVERIFY(refundThenKill(name, rows, kill));
    m_office.clearOverrides();
    QCOMPARE(refundsOf(name), 1);
    const QString returnInvoice = refundInvoiceOf(name);
    QCOMPARE(terminalRequests("Refund"), requestsAtKill);
    // The cash is recorded (and handed back) before any card is asked: only a kill before it leaves it out.
    QCOMPARE(recordsOf(returnInvoice, "MOP-CASH"), kill == QLatin1String("made") ? 0 : cashRecords);
    // The first card is recorded before the second card's request goes.
    QCOMPARE(recordsOf(returnInvoice, "MOP-DEBIT"), recordHeld || kill == QLatin1String("second-card-sent") ? cardRecords : 0);
    QCOMPARE(recordsOf(returnInvoice, "MOP-CREDIT"), 0);

    // The restart: the record store opened again, the refund on disk with its request.
    const QString db = RecordStore::path();
    RecordStore::close();
    RecordStore::open(db);
    const std::optional<KeptRefund> kept = RefundReferenceStore::kept(name);
    QVERIFY(kept && kept->hasRequest());
    QCOMPARE(kept->total, grand);
    // A card refund request that went out is a row of the journal of card requests, as the kill left it.
    const QList<CardRequest> before = cardRefundRequests(kept->clientReference);
    QCOMPARE(before.size(), qsizetype(requestsAtKill));
    if (kill == QLatin1String("card-sent")) QCOMPARE(before[0].state, CardRequest::kSent);
    if (kill == QLatin1String("card-approved") || (recordHeld && cardRecords > 0))
      QCOMPARE(before[0].state, CardRequest::kApproved);
    if (kill == QLatin1String("second-card-sent")) {
      QCOMPARE(before[0].state, CardRequest::kSettled);
      QCOMPARE(before[1].state, CardRequest::kSent);
    }
    // A record whose reply was lost is noted as sent: the card's is looked for, the cash one kept to go again as
    // it went.
    if (recordHeld) {
      QCOMPARE(kept->cardRefunds.value(0).recordSent, cardRecords > 0);
      QCOMPARE(kept->cashRecord.isNull(), cashRecords == 0);
    }
    QCOMPARE(kept->cardRefunds.size(), qsizetype(cards));
    for (int i = 0; i < before.size(); ++i) QCOMPARE(kept->cardRefunds.value(i).cardRequest, before[i].key);
    // The cashier meets it without opening the invoice: sign-in opens the Invoice page, whose banner names the
    // invoice and whose row says the refund is not finished.
    QCOMPARE(controllers::waitingAtSignIn(), 1);
    const ListSeen listed = invoiceList(name);
    QCOMPARE(listed.typeCell, QStringLiteral("Invoice\nRefund not finished"));
    QCOMPARE(listed.markedRows, 1);
    QCOMPARE(listed.banner, QStringLiteral("1 refund not finished: %1. Open it to finish the refund.").arg(name));
    QCOMPARE(listed.opened, name);
    InvoiceDetailsState details(name);
    QCoro::waitFor(details.load());
    QVERIFY(details.allLinesRefunded());
    QVERIFY(details.refundUnfinished());
    QVERIFY(details.approveRefund());

    // "Finish the refund".
    m_terminal.script({});
    auto *refunds = Get::find<RefundController>();
    QVERIFY(waitOrThrow(refunds->loadInvoiceDetails(nullptr, name)));
    RefundPaymentState state(name);
    QVERIFY(state.finishing());
    waitOrThrow(state.initModeOfPayments());
    startTask(state.handleRefund(), "finish the refund");
    if (kill == QLatin1String("card-sent") || kill == QLatin1String("second-card-sent")) {
      // The last card request's outcome is not known: the cashier looks at the terminal before anything more.
      QTRY_VERIFY_WITH_TIMEOUT(state.awaitingTerminalAnswer, 10000);
      QCOMPARE(terminalRequests("Refund"), requestsAtKill);
      QCOMPARE(InvoiceHiveStorage().cardRequest(before.last().key)->state, CardRequest::kUnclear);
      if (kill == QLatin1String("second-card-sent"))
        QCOMPARE(state.terminalQuestionText(), QStringLiteral("Check the payment terminal. Did the refund of Credit Card $15.00 go through?"));
      state.answerTerminalQuestion(true);
    }
    const SaleResultArgs args = waitForSaleResult(m_nav, 15000).value_or(SaleResultArgs());
    QVERIFY2(args.isRefund, qPrintable(m_toasts.messages().join(" | ")));
    QCOMPARE(money::toCents(-json::at(resultInvoice(args), "grand_total").get<double>()), grand);

    // Every refund once, and on record.
    QCOMPARE(refundsOf(name), 1);
    if (recordHeld) {
      // The card's record was found on the return invoice and not sent again; the cash record went again exactly
      // as it went the first time, and the back office took the repeat for the record it holds.
      const Json records = postsTo("/transaction");
      QCOMPARE(int(records.size()), cardRecords > 0 ? 1 : 2);
      if (cashRecords > 0) {
        QCOMPARE(records[0], records[1]);
        QCOMPARE(records[0]["payment_transaction_details"]["timestamp"], records[1]["payment_transaction_details"]["timestamp"]);
      }
    }
    QCOMPARE(terminalRequests("Refund"), cards);
    QCOMPARE(terminalRequests("Sale"), 0);
    QCOMPARE(recordsOf(returnInvoice, "MOP-DEBIT"), cardRecords);
    QCOMPARE(recordsOf(returnInvoice, "MOP-CREDIT"), creditRecords);
    QCOMPARE(recordsOf(returnInvoice, "MOP-CASH"), cashRecords);
    QVERIFY(!RefundReferenceStore::kept(name));
    // Each Refund at the peer named its own card's transaction: the first card's charge, then the second's; none
    // gave a charge back more than it took.
    const QList<FakeTerminal::Refund> atPeer = m_terminal.refunds();
    for (int i = 0; i < atPeer.size(); ++i) {
      QCOMPARE(atPeer[i].charge, firstCharge + i);
      QVERIFY(atPeer[i].cents <= m_terminal.charges()[atPeer[i].charge].cents);
    }
    // One row per card refund request, answered once and kept with its outcome.
    const QList<CardRequest> journal = cardRefundRequests(kept->clientReference);
    QCOMPARE(journal.size(), qsizetype(cards));
    for (int i = 0; i < journal.size(); ++i) {
      QCOMPARE(journal[i].state, CardRequest::kSettled);
      QCOMPARE(journal[i].outcome, QStringLiteral("refunded"));
      if (i < before.size()) QCOMPARE(journal[i].key, before[i].key);
    }
    QCOMPARE(controllers::waitingAtSignIn(), 0);
    const ListSeen finished = invoiceList(name);
    QCOMPARE(finished.typeCell, QStringLiteral("Invoice"));
    QCOMPARE(finished.markedRows, 0);
    QVERIFY(finished.banner.isEmpty());
    InvoiceDetailsState after(name);
    QCoro::waitFor(after.load());
    QVERIFY(!after.refundUnfinished());
    QVERIFY(after.refundBlocked());
  }
};

QTEST_MAIN(TestFaultRefunds)
#include "test_fault_refunds.moc"
