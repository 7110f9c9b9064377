// Refunds under faults, against the local back office over HTTPS, the project's card terminal peer on a loopback
// TCP port and one SQLite file. Each invoice is sold by this checkout; every unit left of it (its last units) is
// refunded in a child process that is killed (SIGKILL) part-way; after the restart the invoice says the refund
// is not finished and "Finish the refund" ends it. Counted in three places: the refunds the back office made
// and the records it holds, the Refund requests on the terminal peer, and what is left on disk.
//
//   cash, killed once the back office made it                  one refund, one cash record
//   one unit of Debit, killed before the card refund            one refund, one card request, one card record
//   one unit of Debit, killed during the card refund            the cashier is asked; no second card request
//   Debit and cash, killed after the card approval              the kept approval recorded, then the cash
#include "app/controller/invoice_controller/invoice_details_state.h"
#include "app/controller/order_controller/checkout_state.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "app/controller/refund_controller/refund_payment_state.h"
#include "app/model/cart_model/cart_document.h"
#include "core/json.h"
#include "core/money.h"
#include "support/process_guard.h"
#include "support/sale_services.h"
#include "support/wait_task.h"
#include "support/waits.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"
#include "utils/local_storage/refund_reference_store.h"
#include "utils/repository/payment_terminal_exchange.h"

#include <QCoroTask>
#include <QDir>
#include <QProcess>
#include <QtTest>

using B = FakeTerminal::Behaviour;

class TestFaultRefunds : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences | TempStores::Records};
  LocalBackOffice m_office;
  RecordingNotifier m_toasts;
  RecordingNavigator m_nav;
  FakeTerminal m_terminal;
  SalesController *m_sale = nullptr;

  static Json cartLine(const char *code, const char *name, double qty, double price) {
    return Json{{"item_code", code},         {"name", name},           {"qty", qty},
                {"base_price_list_rate", price}, {"price_list_rate", price}, {"base_amount", price},
                {"amount", price * qty}};
  }

  // Sells `lines` through this checkout: the first `cardCents` on Debit (the terminal approves; -1: all of it),
  // the rest in cash. Returns the invoice's name and its grand total in cents.
  std::pair<QString, qint64> sell(const Json &lines, qint64 cardCents) {
    saveCartToMemory(Json{{"items", lines}, {"taxes", Json::array()}});
    QCoro::waitFor(m_sale->getCartData());
    QCoro::waitFor(m_sale->waitForTotals());
    const double grand = m_sale->activeCartData.value().data->grand_total.value_or(0);
    const qint64 grandCents = money::toCents(grand);
    if (cardCents < 0) cardCents = grandCents;
    CheckoutState checkout(true);
    QCoro::waitFor(checkout.open());
    const int debit = sale_builders_index(checkout, "Debit");
    const int cash = sale_builders_index(checkout, "Cash");
    if (debit < 0 || cash < 0) return {};
    if (cardCents > 0) {
      checkout.select(debit);
      QCoro::waitFor(checkout.confirm(money::fromCents(cardCents)));
      if (!QTest::qWaitFor([&] { return checkout.isLocked(debit); }, 10000)) return {};
    }
    if (cardCents < grandCents) {
      checkout.select(cash);
      checkout.setAllowTender(true);
      QCoro::waitFor(checkout.confirm(money::fromCents(grandCents - cardCents)));
    } else {
      QCoro::waitFor(checkout.confirmTenderDirectly());
    }
    const std::optional<SaleResultArgs> args = waitForSaleResult(m_nav, 10000);
    m_nav.clear();
    if (!args || !args->isSuccess) {
      qWarning().noquote() << "the sale did not go through:" << m_toasts.messages().join(" | ");
      return {};
    }
    return {args->invoice.name.value_or(QString()), grandCents};
  }
  static int sale_builders_index(const CheckoutState &s, const char *name) {
    for (int i = 0; i < s.amountsReceived.size(); ++i)
      if (s.amountsReceived[i].name() == QLatin1String(name)) return i;
    return -1;
  }

  int refundsOf(const QString &name) {
    int n = 0;
    const Json st = m_office.state();
    for (const Json &inv : st["invoices"])
      if (inv.value("return_against", Json()) == name.toStdString()) ++n;
    return n;
  }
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
  int terminalRequests(const char *command) {
    int n = 0;
    for (const FakeTerminal::Exchange &ex : m_terminal.journal())
      n += ex.request.is_object() && json::str(json::at(ex.request, "data"), "command") == QLatin1String(command);
    return n;
  }

  // Runs the refund in a child process until its kill point; true when it died there.
  bool refundThenKill(const QString &invoice, const QString &rows, const QString &kill) {
    dataStorages().flush(); // the child reads the warehouse and the session from disk
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(REFUND_CHILD), {m_stores.folder(), m_office.stateDir(), invoice, rows, kill});
    if (!child.waitForStarted(10000)) return false;
    QByteArray out;
    const bool waiting = kill == QLatin1String("card-sent");
    const bool reached = QTest::qWaitFor([&] {
      out += child.readAllStandardOutput();
      if (waiting) return (out.contains("WAITING") && terminalRequests("Refund") > 0) || out.contains("FAILED") ||
                          out.contains("DONE") || child.state() == QProcess::NotRunning;
      return child.state() == QProcess::NotRunning;
    }, 30000);
    child.kill(); // SIGKILL: no exit handler, no chance to tidy up
    child.waitForFinished(5000);
    out += child.readAllStandardOutput();
    const bool ok = reached && !out.contains("FAILED") && !out.contains("DONE") &&
                    (waiting ? out.contains("WAITING") : out.contains("KILLED"));
    if (!ok) qWarning().noquote() << "refund child said:" << out;
    return ok;
  }

private Q_SLOTS:
  void initTestCase() {
    const QString why = startSaleServices(m_stores, m_office, m_toasts, m_nav, &m_terminal);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    Preferences::setTenant(QStringLiteral("demo"));
    saveSelectedPOSProfileName(QStringLiteral("Drawer 1 - Downtown"));
    m_sale = registerSaleControllers();
    PaymentTerminalExchange::setSettleTime(std::chrono::milliseconds(100));
  }
  void init() {
    m_office.clearOverrides();
    m_office.clearJournal();
    m_terminal.clearJournal();
    m_terminal.script({});
    m_toasts.clear();
    m_nav.clear();
  }
  void cleanup() { QTRY_VERIFY(!PaymentTerminalExchange::isRunning()); }
  void cleanupTestCase() {
    PaymentTerminalExchange::resetTimeouts();
    m_guard.reset();
    m_office.stop();
  }

  void killedThenFinished_data() {
    QTest::addColumn<bool>("oneUnit");  // a one-unit invoice, else three lines of several units
    QTest::addColumn<qint64>("cardCents"); // paid on Debit at the sale (the rest in cash)
    QTest::addColumn<QString>("rows");
    QTest::addColumn<QString>("kill");
    QTest::addColumn<int>("cardRecords");
    QTest::addColumn<int>("cashRecords");
    QTest::newRow("cash, killed once the back office made it") << false << qint64(0) << "MOP-CASH" << "made" << 0 << 1;
    QTest::newRow("one unit of Debit, killed before the card refund") << true << qint64(-1) << "MOP-DEBIT" << "made" << 1 << 0;
    QTest::newRow("one unit of Debit, killed during the card refund") << true << qint64(-1) << "MOP-DEBIT" << "card-sent" << 1 << 0;
    QTest::newRow("Debit and cash, killed after the card approval")
        << false << qint64(2000) << "MOP-DEBIT=20,MOP-CASH" << "card-approved" << 1 << 1;
  }
  void killedThenFinished() {
    QFETCH(bool, oneUnit);
    QFETCH(qint64, cardCents);
    QFETCH(QString, rows);
    QFETCH(QString, kill);
    QFETCH(int, cardRecords);
    QFETCH(int, cashRecords);
    const Json lines = oneUnit ? Json::array({cartLine("ITM-000010", "Rolling Tray", 1, 7.41)})
                               : Json::array({cartLine("ITM-000001", "Blue Dream", 2, 38.99),
                                              cartLine("ITM-000005", "Sparkling Tonic", 3, 4.99),
                                              cartLine("ITM-000010", "Rolling Tray", 1, 12.5)});
    const auto [name, grand] = sell(lines, cardCents);
    QVERIFY(!name.isEmpty());
    m_terminal.clearJournal();
    m_office.clearJournal();
    if (kill == QLatin1String("card-sent")) m_terminal.script({B::Silence});

    QVERIFY(refundThenKill(name, rows, kill));
    QCOMPARE(refundsOf(name), 1);
    const QString returnInvoice = refundInvoiceOf(name);
    QCOMPARE(terminalRequests("Refund"), kill == QLatin1String("made") ? 0 : 1);
    QCOMPARE(recordsOf(returnInvoice, "MOP-CASH"), 0);
    QCOMPARE(recordsOf(returnInvoice, "MOP-DEBIT"), 0);

    // The restart: the record store opened again, the refund on disk with its request.
    const QString db = RecordStore::path();
    RecordStore::close();
    RecordStore::open(db);
    const std::optional<KeptRefund> kept = RefundReferenceStore::kept(name);
    QVERIFY(kept && kept->hasRequest());
    QCOMPARE(kept->total, grand);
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
    if (kill == QLatin1String("card-sent")) {
      // The first card request's outcome is not known: the cashier looks at the terminal before anything more.
      QTRY_VERIFY_WITH_TIMEOUT(state.awaitingTerminalAnswer, 10000);
      QCOMPARE(terminalRequests("Refund"), 1);
      state.answerTerminalQuestion(true);
    }
    const SaleResultArgs args = waitForSaleResult(m_nav, 15000).value_or(SaleResultArgs());
    QVERIFY2(args.isRefund, qPrintable(m_toasts.messages().join(" | ")));
    QCOMPARE(money::toCents(-json::at(resultInvoice(args), "grand_total").get<double>()), grand);

    // Every refund once, and on record.
    QCOMPARE(refundsOf(name), 1);
    QCOMPARE(terminalRequests("Refund"), cardRecords);
    QCOMPARE(terminalRequests("Sale"), 0);
    QCOMPARE(recordsOf(returnInvoice, "MOP-DEBIT"), cardRecords);
    QCOMPARE(recordsOf(returnInvoice, "MOP-CASH"), cashRecords);
    QVERIFY(!RefundReferenceStore::kept(name));
    InvoiceDetailsState after(name);
    QCoro::waitFor(after.load());
    QVERIFY(!after.refundUnfinished());
    QVERIFY(after.refundBlocked());
  }
};

QTEST_MAIN(TestFaultRefunds)
#include "test_fault_refunds.moc"
