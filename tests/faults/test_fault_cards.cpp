// Card charges under faults, against the local back office over HTTPS (its control port), the project's card
// terminal peer on a loopback TCP port and the invoice store's SQLite file. Every row is counted in three
// places: the invoices the back office made, the rows of the invoice store (invoices and card approvals), and
// the requests in the terminal's journal.
//
//   approval, 503, SIGKILL, restart  one charge; the payment is listed at start-up; posted once or refunded once
//   close / other ids, then Enter    one terminal request until the cashier answers
//   malformed 200 to the invoice     the sale kept; one invoice after the upload
#include "app/components/invoices/card_approvals_dialog.h"
#include "app/components/modal_dialog.h"
#include "app/controller/invoice_controller/invoice_sync_controller.h"
#include "app/controller/order_controller/card_approvals_state.h"
#include "app/controller/order_controller/checkout_state.h"
#include "app/pages/sales_screen/product_details/checkout_screen.h"
#include "core/json.h"
#include "core/money.h"
#include "support/sale_builders.h"
#include "support/sale_services.h"
#include "support/screenshots.h"
#include "support/waits.h"
#include "support/process_guard.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"
#include "utils/repository/payment_terminal_exchange.h"

#include <QCoroTask>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QtTest>

using B = FakeTerminal::Behaviour;

namespace {

using office::reply;
using sale_builders::parse;

int indexOf(const CheckoutState &s, const char *name) { return sale_builders::paymentIndex(s, name); }

} // namespace

class TestFaultCards : public QObject {
  Q_OBJECT
  ProcessGuard m_guard; // first: puts back the process-wide settings last, when the suite ends
  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences | TempStores::Records};
  LocalBackOffice m_office;
  RecordingNotifier m_toasts;
  RecordingNavigator m_nav;
  FakeTerminal m_terminal;
  SalesController *m_sale = nullptr;

  // How many invoices the back office made for this client reference.
  int madeOnBackOffice(const QString &reference) {
    int n = 0;
    const Json invoices = json::at(m_office.state(), "invoices");
    if (invoices.is_array())
      for (const Json &inv : invoices) n += json::str(inv, "client_reference") == reference;
    return n;
  }
  int postsOf(const char *pathEnd) {
    int n = 0;
    for (const Json &e : m_office.journal("INVOICE"))
      if (e["method"] == "POST" && QString::fromStdString(e["path"].get<std::string>()).endsWith(QLatin1String(pathEnd))) ++n;
    return n;
  }
  int terminalRequests(const char *command) {
    int n = 0;
    for (const FakeTerminal::Exchange &ex : m_terminal.journal())
      n += ex.request.is_object() && json::str(json::at(ex.request, "data"), "command") == QLatin1String(command);
    return n;
  }
  static int storedInvoices() { return int(InvoiceHiveStorage().rows().size()); }
  static int storedApprovals() { return InvoiceHiveStorage().cardApprovalCount(); }

  void setCart(double price) {
    saveCartToMemory(Json{{"items", Json::array({Json{{"item_code", "ITM-000001"}, {"name", "Blue Dream"},
                                                      {"qty", 1.0}, {"base_price_list_rate", price},
                                                      {"price_list_rate", price}, {"base_amount", price},
                                                      {"amount", price}}})}});
    QCoro::waitFor(m_sale->getCartData());
    QCoro::waitFor(m_sale->waitForTotals());
  }

  // Runs a card sale in a child process that answers the invoice POST with 503 and is killed with SIGKILL once
  // its tender returned. Returns the sale's client reference (from the back office's journal).
  QString chargeThenKill(double price) {
    RouteOverride unavailable;
    unavailable.status = 503;
    unavailable.json = Json{{"message", "Service Unavailable"}};
    unavailable.times = 1;
    m_office.setOverride("INVOICE", "POST", "invoices", unavailable);
    dataStorages().flush(); // the child reads the warehouse and the session from disk
    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    child.start(QStringLiteral(CARD_CHILD),
                {m_stores.folder(), m_office.stateDir(), QString::number(price, 'f', 2)});
    if (!child.waitForStarted(10000)) return QString();
    QByteArray out;
    const bool tendered = QTest::qWaitFor([&] {
      out += child.readAllStandardOutput();
      return out.contains("TENDERED") || out.contains("FAILED") || child.state() == QProcess::NotRunning;
    }, 30000);
    child.kill(); // SIGKILL: no exit handler, no chance to tidy up
    child.waitForFinished(5000);
    if (!tendered || !out.contains("APPROVED") || !out.contains("TENDERED")) {
      qWarning().noquote() << "card child said:" << out;
      return QString();
    }
    for (const Json &e : m_office.journal("INVOICE"))
      if (e["method"] == "POST" && e["path"] == "/api/invoices") return json::str(e["json"], "client_reference");
    return QString();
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
    quietPromotionsAndTaxes(m_office);
    m_office.clearJournal();
    m_terminal.clearJournal();
    m_terminal.script({});
    m_toasts.clear();
    m_nav.clear();
    RecordStore::box("invoiceList").clear();
    RecordStore::box("cardApprovals").clear();
  }
  void cleanup() { QTRY_VERIFY(!PaymentTerminalExchange::isRunning()); }
  void cleanupTestCase() {
    PaymentTerminalExchange::resetTimeouts();
    m_guard.reset();
    m_office.stop();
  }

  // ---- approval, 503, SIGKILL, restart: one charge, listed at start-up, then posted once or refunded once
  void approvalThen503ThenKillThenRestart_data() {
    QTest::addColumn<bool>("post");
    QTest::newRow("posted") << true;
    QTest::newRow("refunded") << false;
  }
  void approvalThen503ThenKillThenRestart() {
    QFETCH(bool, post);
    const QString reference = chargeThenKill(7.41);
    QVERIFY(!reference.isEmpty());
    QCOMPARE(terminalRequests("Sale"), 1);
    QCOMPARE(postsOf("/api/invoices"), 1);
    QCOMPARE(madeOnBackOffice(reference), 0);

    // The restart: the charge is on disk, and the Invoice page lists it at once.
    QCOMPARE(storedApprovals(), 1);
    QCOMPARE(storedInvoices(), 0);
    const CardApprovalSale kept = InvoiceHiveStorage().cardApprovals().first();
    QCOMPARE(kept.clientReference, reference);
    QCOMPARE(kept.amountCents(), 741);
    QCOMPARE(json::str(Json(kept.cards[0]), "card_suffix"), QStringLiteral("4321"));
    QCOMPARE(json::str(Json(kept.cards[0]), "terminal_reference"), QStringLiteral("987654"));
    QVERIFY(Json(kept.invoice)["items"].size() == 1);
    // Nothing of the card beyond its last four digits is on disk.
    QFile db(RecordStore::path());
    QVERIFY(db.open(QIODevice::ReadOnly));
    QByteArray bytes = db.readAll();
    QFile wal(RecordStore::path() + QStringLiteral("-wal"));
    if (wal.open(QIODevice::ReadOnly)) bytes += wal.readAll();
    QVERIFY(bytes.contains("4321"));
    QVERIFY(!bytes.contains("12/27"));

    CardApprovalsBanner banner;
    QCOMPARE(banner.count(), 1);
    QCOMPARE(banner.text(), QStringLiteral("1 card payment without an invoice"));

    CardApprovalsState listing;
    listing.reload();
    QCOMPARE(listing.sales.size(), 1);
    if (post) {
      QVERIFY(QCoro::waitFor(listing.postSale(reference)));
      QTRY_VERIFY_WITH_TIMEOUT(!Get::find<InvoiceSyncController>()->isSyncing.value(), 15000);
      QCOMPARE(madeOnBackOffice(reference), 1);
      QCOMPARE(postsOf("/transaction"), 1);
      // Posting again, or another upload run, makes nothing more.
      QVERIFY(!QCoro::waitFor(listing.postSale(reference)));
      QCoro::waitFor(Get::find<InvoiceSyncController>()->sync());
      QCOMPARE(madeOnBackOffice(reference), 1);
      QCOMPARE(terminalRequests("Refund"), 0);
    } else {
      QVERIFY(listing.refundCard(reference));
      QVERIFY(!listing.refundCard(reference)); // one refund at a time, and only once
      QTRY_VERIFY_WITH_TIMEOUT(!listing.refunding, 10000);
      QCOMPARE(terminalRequests("Refund"), 1);
      const Json sent = m_terminal.journal().last().request["data"]["data"]["transaction"];
      QCOMPARE(sent["totalAmount"], "7.41");
      QCOMPARE(sent["referenceNumber"], 987654);
      QCOMPARE(madeOnBackOffice(reference), 0);
    }
    QCOMPARE(terminalRequests("Sale"), 1);
    QCOMPARE(storedApprovals(), 0);
    QCOMPARE(storedInvoices(), 0);
    banner.recount();
    QCOMPARE(banner.count(), 0);
  }

  // ---- an unclear outcome, then Enter: nothing more reaches the terminal until the cashier answers
  void unclearThenEnter_data() {
    QTest::addColumn<FakeTerminal::Behaviour>("behaviour");
    QTest::addColumn<bool>("wentThrough");
    QTest::newRow("closed, did not go through") << B::Close << false;
    QTest::newRow("other ids, did not go through") << B::WrongIds << false;
    QTest::newRow("closed, went through") << B::Close << true;
    QTest::newRow("other ids, went through") << B::WrongIds << true;
  }
  void unclearThenEnter() {
    QFETCH(FakeTerminal::Behaviour, behaviour);
    QFETCH(bool, wentThrough);
    setCart(20.0);
    CheckoutScreen screen(true);
    screen.resize(1280, 720);
    screen.show();
    CheckoutState *state = screen.state();
    QTRY_VERIFY(indexOf(*state, "Debit") >= 0);
    m_terminal.script({behaviour});
    screen.tapTile(indexOf(*state, "Debit"));
    QTRY_VERIFY(screen.numpad());
    QTest::keyClick(screen.numpad(), Qt::Key_Return);
    QTRY_VERIFY_WITH_TIMEOUT(state->awaitingTerminalAnswer, 10000);
    QCOMPARE(terminalRequests("Sale"), 1);
    QTRY_VERIFY(screen.terminalQuestion());
    QVERIFY(screen.terminalQuestion()->isVisible());

    // Enter on the numpad, the Tender button and a direct tender: nothing is sent.
    if (screen.numpad()) QTest::keyClick(screen.numpad(), Qt::Key_Return);
    QCoro::waitFor(state->confirm(20.0));
    QCoro::waitFor(state->confirmTenderDirectly());
    // An exchange starts inside the confirm and a post inside the tender: neither is running or in flight now.
    settle();
    QVERIFY(!state->exchangeRunning);
    QTRY_VERIFY(noRequestInFlight());
    QCOMPARE(terminalRequests("Sale"), 1);
    QCOMPARE(postsOf("/api/invoices"), 0);
    QCOMPARE(storedApprovals(), 0);

    auto *answer = screen.terminalQuestion()->findChild<QPushButton *>(
        wentThrough ? QStringLiteral("terminalWentThrough") : QStringLiteral("terminalDidNotGoThrough"));
    QVERIFY(answer);
    answer->click();
    QVERIFY(!state->awaitingTerminalAnswer);
    QString reference = state->clientReference;
    if (wentThrough) {
      // Recorded on the cashier's word, on disk at once, and tendered without another charge.
      QCOMPARE(storedApprovals(), 1);
      QVERIFY(state->isOnTerminalWord(indexOf(*state, "Debit")));
      QCOMPARE(state->paidText(indexOf(*state, "Debit")), QStringLiteral("Paid $20.00 (approved on the terminal's word)"));
      QCoro::waitFor(state->confirmTenderDirectly());
      QVERIFY(waitForSaleResult(m_nav).value_or(SaleResultArgs()).isSuccess);
      QCOMPARE(terminalRequests("Sale"), 1);
      QCOMPARE(madeOnBackOffice(reference), 1);
      Json tx;
      for (const Json &e : m_office.journal("INVOICE"))
        if (QString::fromStdString(e["path"].get<std::string>()).endsWith(QLatin1String("/transaction"))) tx = e["json"];
      QCOMPARE(tx["payment_transaction_details"]["approved_on_terminal_word"], true);
      QVERIFY(tx["payment_transaction_details"]["transaction_result"].get<std::string>().find("APPROVED ON THE TERMINAL'S WORD") !=
              std::string::npos);
    } else {
      // One new try: it reaches the terminal, is approved, and the sale is made once.
      QCOMPARE(storedApprovals(), 0);
      QTRY_VERIFY(screen.numpad());
      QTest::keyClick(screen.numpad(), Qt::Key_Return);
      QTRY_VERIFY_WITH_TIMEOUT(state->isLocked(indexOf(*state, "Debit")), 10000);
      QCOMPARE(terminalRequests("Sale"), 2);
      QCoro::waitFor(state->confirmTenderDirectly());
      QVERIFY(waitForSaleResult(m_nav).value_or(SaleResultArgs()).isSuccess);
      QCOMPARE(madeOnBackOffice(reference), 1);
    }
    QCOMPARE(storedApprovals(), 0);
    QCOMPARE(storedInvoices(), 0);
  }

  // ---- the Invoice page's list: a refund whose outcome is unclear waits for the cashier's word, also after a
  // restart; "It did not go through" allows one new try, which is the only other refund request.
  void unclearRefundFromTheList() {
    setCart(9.99);
    {
      CheckoutState state(true);
      QCoro::waitFor(state.open());
      state.select(indexOf(state, "Debit"));
      QCoro::waitFor(state.confirm(9.99));
      QTRY_VERIFY_WITH_TIMEOUT(state.isLocked(indexOf(state, "Debit")), 10000);
      state.leave(); // the cashier walks away from the sale: it stays on disk with its card
    }
    QCOMPARE(storedApprovals(), 1);
    QWidget window;
    window.resize(1280, 720);
    window.show();
    CardApprovalsBanner banner(&window);
    banner.show();
    // The list opens by itself when the page shows with a card payment waiting.
    QTRY_VERIFY(hasOpenDialog());
    auto *dialog = qobject_cast<CardApprovalsDialog *>(DialogBarrier::openDialogs().last()->content());
    QVERIFY(dialog);
    QCOMPARE(dialog->state()->sales.size(), 1);
    QVERIFY(dialog->postButton(0)->isEnabled());
    saveScreenshot(&window, QStringLiteral("card_approvals_dialog"));

    PaymentTerminalExchange::setTimeouts(std::chrono::seconds(10), std::chrono::milliseconds(300));
    m_terminal.script({B::Silence});
    dialog->refundButton(0)->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->state()->awaitingTerminalAnswer, 10000);
    PaymentTerminalExchange::resetTimeouts();
    PaymentTerminalExchange::setSettleTime(std::chrono::milliseconds(100));
    QVERIFY(dialog->wentThroughButton()->isVisible());
    QVERIFY(!dialog->refundButton(0)->isEnabled());
    QVERIFY(!dialog->postButton(0)->isEnabled());
    QVERIFY(!dialog->closeButton()->isEnabled());
    QCOMPARE(terminalRequests("Refund"), 1);

    // A restart while the question is open: the refund is still marked sent, and asked about again.
    CardApprovalsState again;
    again.reload();
    QVERIFY(again.awaitingTerminalAnswer);
    QVERIFY(!again.refundCard(again.sales.first().clientReference));
    QCOMPARE(terminalRequests("Refund"), 1);

    dialog->didNotGoThroughButton()->click();
    QTRY_VERIFY(dialog->refundButton(0) && dialog->refundButton(0)->isEnabled());
    dialog->refundButton(0)->click();
    QTRY_VERIFY_WITH_TIMEOUT(dialog->state()->sales.isEmpty(), 10000);
    QCOMPARE(terminalRequests("Refund"), 2);
    QCOMPARE(terminalRequests("Sale"), 1);
    QCOMPARE(storedApprovals(), 0);
    QCOMPARE(storedInvoices(), 0);
    QCOMPARE(postsOf("/api/invoices"), 0);
    dialog->closeButton()->click();
    QTRY_VERIFY(!hasOpenDialog());
  }

  // ---- a malformed 200 to the invoice POST: the sale is kept; one invoice after the upload
  void malformed200KeepsTheSale() {
    setCart(12.0);
    CheckoutState state(true);
    QCoro::waitFor(state.open());
    RouteOverride broken;
    broken.status = 200;
    broken.raw = QByteArray("{\"result\": {\"name\": \"ACC-");
    broken.contentType = "application/json";
    broken.runRoute = true;
    broken.times = 1;
    m_office.setOverride("INVOICE", "POST", "invoices", broken);
    state.select(indexOf(state, "Debit"));
    QCoro::waitFor(state.confirm(12.0));
    QTRY_VERIFY_WITH_TIMEOUT(state.isLocked(indexOf(state, "Debit")), 10000);
    QCoro::waitFor(state.confirmTenderDirectly());
    QVERIFY(waitForSaleResult(m_nav).value_or(SaleResultArgs()).isSuccess);
    QVERIFY(m_toasts.hasTitle("Saved Offline"));
    QVERIFY(!m_toasts.has("Could not generate invoice!"));
    const QString reference = state.clientReference;
    // The back office made it before its answer broke; this terminal keeps it with its reference.
    QCOMPARE(madeOnBackOffice(reference), 1);
    QCOMPARE(storedInvoices(), 1);
    QCOMPARE(storedApprovals(), 0);
    QCOMPARE(InvoiceHiveStorage().rows().first().clientReference, reference);
    QCOMPARE(InvoiceHiveStorage().rows().first().cardTransactions.size(), qsizetype(1));

    QCoro::waitFor(Get::find<InvoiceSyncController>()->sync());
    QCOMPARE(madeOnBackOffice(reference), 1); // 409: the upload found it made
    QCOMPARE(storedInvoices(), 0);
    QCOMPARE(postsOf("/api/invoices"), 2);
    QCOMPARE(postsOf("/transaction"), 1);
    QCOMPARE(terminalRequests("Sale"), 1);
  }
};

QTEST_MAIN(TestFaultCards)
#include "test_fault_cards.moc"
