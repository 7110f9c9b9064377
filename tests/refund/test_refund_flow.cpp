// Refunds without a screen, against the local back office and the fake card terminal: the lines chosen,
// the payment rows, the refund made once on the back office and paid back in cash or on the card.
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/order_controller/order_controller.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "app/controller/refund_controller/refund_payment_state.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/json.h"
#include "core/registry.h"
#include "core/task.h"
#include "support/local_back_office.h"
#include "support/log_capture.h"
#include "support/network_probe.h"
#include "support/recording_navigator.h"
#include "support/recording_notifier.h"
#include "support/sale_services.h"
#include "support/temp_stores.h"
#include "support/wait_task.h"
#include "utils/local_preferences/preferences.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/payment_terminal_exchange.h"
#include "utils/repository/rudido_network_repository.h"

#include "fake_terminal.h"
#include "refund_fixture.h"

#include <QCoroTask>
#include <QtTest>

using B = FakeTerminal::Behaviour;
using refund_fixture::makeInvoice;
using Pay = refund_fixture::Payment;

class TestRefundFlow : public QObject {
  Q_OBJECT
  TempStores m_stores{TempStores::KeyValue | TempStores::Preferences | TempStores::Records};
  LocalBackOffice m_office;
  RecordingNotifier m_toasts;
  RecordingNavigator m_nav;
  FakeTerminal m_terminal;
  RefundController *m_refund = nullptr;
  std::unique_ptr<RefundPaymentState> m_state;

  // Loads the invoice and chooses units of its lines ({item code, units}).
  void choose(const QString &name, const QList<std::pair<QString, int>> &units) {
    QVERIFY(waitOrThrow(m_refund->loadInvoiceDetails(nullptr, name)));
    for (const auto &[code, qty] : units) m_refund->updateRefundDetails(code, qty, true);
    m_state = std::make_unique<RefundPaymentState>(name);
    waitOrThrow(m_state->initModeOfPayments());
  }
  RefundPaymentState &state() { return *m_state; }
  QStringList rowTexts() const {
    QStringList out;
    for (const SelectedPaymentMethod &r : m_state->selectedMethods) out << r.amount;
    return out;
  }
  // A tap on "Refund Invoice", waiting until the submission has its outcome.
  void tap() {
    startTask(state().handleRefund(), "refund tap");
    QVERIFY(QTest::qWaitFor([&] { return !state().isProcessing; }, 15000));
  }

  Json posts(const char *suffix) {
    Json out = Json::array();
    for (const Json &e : m_office.journal("INVOICE"))
      if (e["method"] == "POST" && QString::fromStdString(e["path"].get<std::string>()).endsWith(QLatin1String(suffix)))
        out.push_back(e["json"]);
    return out;
  }
  // The refund invoices the back office made against `name`.
  int refundsOf(const QString &name) {
    int n = 0;
    const Json st = m_office.state();
    for (const Json &inv : st["invoices"])
      if (inv.value("return_against", Json()) == name.toStdString()) ++n;
    return n;
  }
  Json resultScreen() { return waitForSaleResult(m_nav); }

private Q_SLOTS:
  void initTestCase() {
    const QString why = startSaleServices(m_stores, m_office, m_toasts, m_nav, &m_terminal);
    QVERIFY2(why.isEmpty(), qPrintable(why));
    registerSaleControllers();
    m_refund = Get::put(new RefundController);
  }
  void init() {
    m_office.clearOverrides();
    m_office.clearJournal();
    m_terminal.clearJournal();
    m_terminal.script({});
    m_toasts.clear();
    m_nav.clear();
  }
  void cleanup() {
    QTRY_VERIFY(!PaymentTerminalExchange::isRunning());
    m_state.reset();
  }
  void cleanupTestCase() {
    Notifier::setInstance(nullptr);
    Navigator::setInstance(nullptr);
    Get::reset();
    m_office.stop();
  }

  // One line in cash, then the rest: each refund returns its share of taxes and deposits, and together they
  // return the grand total.
  void cashRefundsOfAnInvoice() {
    const QString name = makeInvoice({{"MOP-CASH", "Cash", 28.45}});
    QVERIFY(!name.isEmpty());
    choose(name, {{"ITM-A", 1}});
    QCOMPARE(m_refund->subTotal.value(), 10.0);
    QCOMPARE(m_refund->refundTotal.value(), 11.38);
    QCOMPARE(state().dropdownModes(), (QList<std::pair<QString, QString>>{{"MOP-CASH", "Cash"}}));
    state().chooseMode("MOP-CASH");
    QCOMPARE(rowTexts(), QStringList{"11.38"});
    tap();
    const Json args = resultScreen();
    QCOMPARE(args["isRefund"], true);
    QCOMPARE(args["isSuccess"], true);
    QCOMPARE(args["invoiceData"]["name"], name.toStdString());
    QCOMPARE(args["invoiceData"]["deposit"], Json(0.2));
    QVERIFY(m_toasts.has("Cash refund was processed successfully!", "Cash Refund Processed", "success"));
    const Json refunds = posts("/refund");
    QCOMPARE(refunds.size(), size_t(1));
    const QString sent = QStringLiteral("{\"payment_methods\":[{\"modeOfPaymentId\":\"MOP-CASH\",\"amount\":11.38}],"
                                        "\"refund_items\":[{\"item_code\":\"ITM-A\",\"qty\":1}],\"client_reference\":\"") +
                         state().clientReference + QStringLiteral("\"}");
    QCOMPARE(QString::fromUtf8(json::dump(refunds[0])), sent);
    const Json records = posts("/transaction");
    QCOMPARE(records.size(), size_t(1));
    QCOMPARE(records[0]["mode_of_payment_id"], "MOP-CASH");
    const Json &cash = records[0]["payment_transaction_details"];
    QCOMPARE(cash["status"], "success");
    QCOMPARE(cash["method"], "Cash");
    QCOMPARE(cash["amount"], Json(11.38));
    QVERIFY(QDateTime::fromString(QString::fromStdString(cash["timestamp"].get<std::string>()), Qt::ISODateWithMs).isValid());
    QCOMPARE(m_terminal.journal().size(), 0);

    // The rest: the loaded invoice now says one unit of A is refunded.
    m_nav.clear();
    choose(name, {{"ITM-A", 1}, {"ITM-B", 1}});
    QCOMPARE(m_refund->findRefundItem("ITM-A")->maxQty, 1);
    QCOMPARE(m_refund->refundTotal.value(), 17.07);
    state().chooseMode("MOP-CASH");
    tap();
    QVERIFY(!resultScreen().is_null());
    QCOMPARE(refundsOf(name), 2);
  }

  // A card refund goes to the terminal with the stored result of the sale, and its card details are recorded
  // with the refund invoice under the card mode; the log holds no card data.
  void cardRefundApproved() {
    LogCapture log;
    const QString name = makeInvoice({{"MOP-DEBIT", "Debit", 28.45, true}});
    choose(name, {{"ITM-A", 2}, {"ITM-B", 1}});
    QCOMPARE(m_refund->refundTotal.value(), 28.45);
    QVERIFY(!state().paymentTransactionResult.isEmpty());
    state().chooseMode("MOP-DEBIT");
    startTask(state().handleRefund(), "refund tap");
    QVERIFY(QTest::qWaitFor([&] { return m_terminal.journal().size() == 1; }, 10000));
    QVERIFY(state().isProcessing); // the terminal's outcome is still to come
    QCOMPARE(resultScreen()["isRefund"], true);
    QVERIFY(!state().isProcessing);
    const Json &request = m_terminal.journal()[0].request;
    QCOMPARE(request["data"]["command"], "Refund");
    QCOMPARE(request["data"]["data"]["transaction"]["totalAmount"], "28.45");
    QVERIFY(m_toasts.has("Transaction success!", "Transaction Success!", "success"));
    const Json records = posts("/transaction");
    QCOMPARE(records.size(), size_t(1));
    QCOMPARE(records[0]["mode_of_payment_id"], "MOP-DEBIT");
    QCOMPARE(records[0]["payment_transaction_details"]["card_suffix"], "4321");
    QCOMPARE(posts("/refund").size(), size_t(1));
    QVERIFY(Get::find<SalesController>()->paymentTerminal.has_value());
    const QString text = log.text();
    for (const char *secret : {"12/27", "expiryDate", "************4321", "A0000002771010", "1A2B3C4D5E6F7081",
                               "maskedPan", "9F26", "merchant_data", "paymentType"})
      QVERIFY2(!text.contains(QLatin1String(secret)), secret);
  }

  // Card and cash rows: the terminal refunds the card rows first, then the cash rows are recorded.
  void cardAndCashTerminalFirst() {
    const QString name = makeInvoice({{"MOP-DEBIT", "Debit", 20.0, true}, {"MOP-CASH", "Cash", 8.45}});
    choose(name, {{"ITM-A", 2}, {"ITM-B", 1}});
    state().chooseMode("MOP-CASH");
    state().chooseMode("MOP-DEBIT");
    QCOMPARE(rowTexts(), (QStringList{"28.45", "0"}));
    state().updateOtherAmounts(1, "20");
    QCOMPARE(rowTexts(), (QStringList{"8.45", "20"}));
    tap();
    QVERIFY(!resultScreen().is_null());
    QCOMPARE(m_terminal.journal().size(), 1);
    QCOMPARE(m_terminal.journal()[0].request["data"]["data"]["transaction"]["totalAmount"], "20.00");
    const Json records = posts("/transaction");
    QCOMPARE(records.size(), size_t(2));
    QCOMPARE(records[0]["mode_of_payment_id"], "MOP-DEBIT");
    QCOMPARE(records[1]["mode_of_payment_id"], "MOP-CASH");
    QCOMPARE(records[1]["payment_transaction_details"]["amount"], Json(8.45));
  }

  // A declined card refund leaves the back-office refund in place; the next tap runs only the terminal again.
  void cardDeclinedThenRetried() {
    const QString name = makeInvoice({{"MOP-DEBIT", "Debit", 28.45, true}});
    choose(name, {{"ITM-B", 1}});
    state().chooseMode("MOP-DEBIT");
    m_terminal.script({B::Decline});
    tap();
    QVERIFY(m_toasts.has("Payment Declined!", "Transaction Failed!", "error"));
    QVERIFY(state().refundCreated());
    QVERIFY(!m_nav.calls.contains("push /sale_result"));
    tap();
    QVERIFY(!resultScreen().is_null());
    QCOMPARE(posts("/refund").size(), size_t(1));
    QCOMPARE(refundsOf(name), 1);
    QCOMPARE(m_terminal.journal().size(), 2);
    QCOMPARE(posts("/transaction").size(), size_t(1));
  }

  // The back office made the refund but its reply was lost: the same rows go again with the same reference,
  // and the 409 naming it carries the first result.
  void replyLostThenSentAgain() {
    const QString name = makeInvoice({{"MOP-CASH", "Cash", 28.45}});
    choose(name, {{"ITM-A", 1}});
    state().chooseMode("MOP-CASH");
    RouteOverride lost;
    lost.drop = true;
    lost.delayMs = 1; // the route runs, then the connection closes without a reply
    m_office.setOverride("INVOICE", "POST", "invoices/*/refund", lost);
    tap();
    QVERIFY(m_toasts.has("Invoice could not be refunded!", "Invoice Refund Failed", "error"));
    QCOMPARE(refundsOf(name), 1);
    QVERIFY(state().rowsLocked());
    state().updateOtherAmounts(0, "5"); // the rows stay as sent
    QCOMPARE(rowTexts(), QStringList{"11.38"});
    m_office.clearOverrides();
    tap();
    QVERIFY(!resultScreen().is_null());
    QCOMPARE(refundsOf(name), 1);
    const Json refunds = posts("/refund");
    QVERIFY(refunds.size() >= 2);
    for (const Json &r : refunds) QCOMPARE(r["client_reference"], state().clientReference.toStdString());
    QCOMPARE(posts("/transaction").size(), size_t(1));
  }

  // An invoice that cannot be read loads nothing: the page goes back to the details, the last load stays whole.
  void unreadableInvoiceLoadsNothing_data() {
    QTest::addColumn<QByteArray>("body");
    QTest::newRow("a line without its refunded units")
        << QByteArray(R"({"data":{"name":"X","items":[{"item_code":"A","name":"a","qty":1,"amount":2.0}]}})");
    QTest::newRow("a line without a quantity")
        << QByteArray(R"({"data":{"name":"X","items":[{"item_code":"A","name":"a","refunded_item_qty":0,"amount":2.0}]}})");
    QTest::newRow("no invoice") << QByteArray(R"({"statusCode":200})");
    QTest::newRow("a tax amount that is no number")
        << QByteArray(R"({"data":{"name":"X","items":[],"taxes":[{"accountHead":"GST","taxAmount":[]}]}})");
  }
  void unreadableInvoiceLoadsNothing() {
    QFETCH(QByteArray, body);
    const QString name = makeInvoice({{"MOP-CASH", "Cash", 28.45}});
    QVERIFY(waitOrThrow(m_refund->loadInvoiceDetails(nullptr, name)));
    m_refund->updateRefundDetails("ITM-B", 1, true);
    RouteOverride o;
    o.json = *json::parse(body.toStdString());
    m_office.setOverride("INVOICE", "GET", "invoices/*/mobile", o);
    QVERIFY(!waitOrThrow(m_refund->loadInvoiceDetails(nullptr, name)));
    QCOMPARE(json::str(m_refund->invoiceMap(), "name"), name);
    QCOMPARE(m_refund->refundItems.value().size(), 2);
    QCOMPARE(m_refund->selectedItems().size(), 1);
  }

  // Refused before anything is sent.
  void refusedBeforeSending_data() {
    QTest::addColumn<bool>("storedCard");
    QTest::addColumn<QStringList>("modes");
    QTest::addColumn<QStringList>("edits"); // "row=text"
    QTest::addColumn<QStringList>("rows");  // the rows after the edits
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    const QString notAdding = QStringLiteral("Payment amounts must add up to the refund total.");
    const QString failed = QStringLiteral("Invoice Refund Failed");
    QTest::newRow("no row") << true << QStringList{} << QStringList{} << QStringList{}
                            << "Please select a payment method!" << "Payment Method Missing";
    QTest::newRow("a cent short") << true << QStringList{"MOP-CASH"} << QStringList{"0=11.37"} << QStringList{"11.37"}
                                  << notAdding << failed;
    QTest::newRow("a lone minus") << true << QStringList{"MOP-CASH"} << QStringList{"0=-"} << QStringList{"-"}
                                  << notAdding << failed;
    QTest::newRow("three rows: an edit changes its own row only")
        << true << QStringList{"MOP-CASH", "MOP-GIFT", "MOP-DEBIT"} << QStringList{"1=5"}
        << QStringList{"11.38", "5", "0"} << notAdding << failed;
    QTest::newRow("card row without the sale's stored result")
        << false << QStringList{"MOP-DEBIT"} << QStringList{} << QStringList{"11.38"}
        << "The card payment of this invoice cannot be found." << failed;
  }
  void refusedBeforeSending() {
    QFETCH(bool, storedCard);
    QFETCH(QStringList, modes);
    QFETCH(QStringList, edits);
    QFETCH(QStringList, rows);
    QFETCH(QString, message);
    QFETCH(QString, title);
    const QString name = makeInvoice({{"MOP-DEBIT", "Debit", 20.0, storedCard}, {"MOP-CASH", "Cash", 8.45},
                                      {"MOP-GIFT", "Gift Card", 0.0}});
    choose(name, {{"ITM-A", 1}});
    for (const QString &m : modes) state().chooseMode(m);
    for (const QString &e : edits) state().updateOtherAmounts(e.section('=', 0, 0).toInt(), e.section('=', 1));
    QCOMPARE(rowTexts(), rows);
    QCoro::waitFor(state().handleRefund());
    QVERIFY2(m_toasts.has(message, title, "error"), qPrintable(m_toasts.messages().join(" | ")));
    QVERIFY(!state().isProcessing);
    QCOMPARE(posts("/refund").size(), size_t(0));
  }

  // Two taps at once send one refund; a tap after the refund ended does nothing.
  void doubleTapSendsOnce() {
    const QString name = makeInvoice({{"MOP-CASH", "Cash", 28.45}});
    choose(name, {{"ITM-B", 1}});
    state().chooseMode("MOP-CASH");
    startTask(state().handleRefund(), "first tap");
    startTask(state().handleRefund(), "second tap");
    QVERIFY(!resultScreen().is_null());
    QVERIFY(state().finished());
    QCoro::waitFor(state().handleRefund());
    QCOMPARE(posts("/refund").size(), size_t(1));
    QCOMPARE(posts("/transaction").size(), size_t(1));
    QCOMPARE(refundsOf(name), 1);
  }

  // More units than are left: refused by the client on the line, and by the back office when the client's
  // view is out of date; money beyond what is left of the invoice is refused by the back office too.
  void tooManyUnitsRefused() {
    const QString name = makeInvoice({{"MOP-CASH", "Cash", 28.45}});
    QVERIFY(waitOrThrow(m_refund->loadInvoiceDetails(nullptr, name)));
    m_refund->updateRefundDetails("ITM-A", 3, true);
    QVERIFY(m_toasts.has("Qty must be less or equal to 2", "Error", "error"));
    m_refund->updateRefundDetails("ITM-A", 0, true);
    QVERIFY(m_toasts.has("Qty must be greater than 0", "Error", "error"));
    QVERIFY(m_refund->selectedItems().isEmpty());
    QCOMPARE(m_refund->refundTotal.value(), 0.0);

    // Someone else refunds both units of A meanwhile; this terminal still shows them.
    const Json other = waitOrThrow(RudIdoNetworkRepository::createInvoiceRefund(
        nullptr, name, Json::array({Json{{"item_code", "ITM-A"}, {"qty", 2}}}),
        Json::array({Json{{"modeOfPaymentId", "MOP-CASH"}, {"amount", 22.76}}})));
    QCOMPARE(other["statusCode"], 200);
    m_refund->updateRefundDetails("ITM-A", 1, true);
    m_state = std::make_unique<RefundPaymentState>(name);
    waitOrThrow(m_state->initModeOfPayments());
    state().chooseMode("MOP-CASH");
    tap();
    QVERIFY(m_toasts.has("Invoice could not be refunded!", "Invoice Refund Failed", "error"));
    QVERIFY(!state().rowsLocked()); // a clear refusal: nothing was made
    QCOMPARE(refundsOf(name), 1);

    const Json tooMuch = waitOrThrow(RudIdoNetworkRepository::createInvoiceRefund(
        nullptr, name, Json::array({Json{{"item_code", "ITM-B"}, {"qty", 1}}}),
        Json::array({Json{{"modeOfPaymentId", "MOP-CASH"}, {"amount", 5.70}}})));
    QCOMPARE(tooMuch["statusCode"], 422);
    QCOMPARE(refundsOf(name), 1);
  }
};

QTEST_MAIN(TestRefundFlow)
#include "test_refund_flow.moc"
