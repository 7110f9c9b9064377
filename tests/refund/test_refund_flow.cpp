// Refunds without a screen, against the local back office and the fake card terminal: the lines chosen,
// the payment rows, the refund made once on the back office and paid back in cash or on the card.
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/invoice_controller/invoice_details_state.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/order_controller/checkout_state.h"
#include "app/controller/order_controller/order_controller.h"
#include "app/controller/refund_controller/refund_controller.h"
#include "app/controller/refund_controller/refund_payment_state.h"
#include "app/controller/sales_controller/payment_modes_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/cart_model/cart_document.h"
#include "app/model/customer/get_all_store_model.h"
#include "core/json.h"
#include "core/money.h"
#include "core/sale/refund/refund_math.h"
#include "core/registry.h"
#include "core/task.h"
#include "support/local_back_office.h"
#include "support/log_capture.h"
#include "support/network_probe.h"
#include "support/recording_navigator.h"
#include "support/recording_notifier.h"
#include "support/sale_seed.h"
#include "support/sale_suite.h"
#include "support/temp_stores.h"
#include "support/wait_task.h"
#include "support/waits.h"
#include "support/process_guard.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/local_storage/catalogue_store.h"
#include "utils/local_storage/product_storage.h"
#include "utils/local_storage/record_store.h"
#include "utils/local_storage/taxes/tax_hive_storage.h"
#include "utils/repository/catalogue_repository.h"
#include "utils/local_storage/refund_reference_store.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/payment_terminal_exchange.h"

#include "fake_terminal.h"
#include "refund_fixture.h"

#include <QCoroTask>
#include <QRandomGenerator>
#include <QtTest>
#include <sqlite3.h>

using B = FakeTerminal::Behaviour;
using refund_fixture::makeInvoice;
using Pay = refund_fixture::Payment;

class TestRefundFlow : public QObject, public SaleSuite {
  Q_OBJECT
  RefundController *m_refund = nullptr;
  std::unique_ptr<RefundPaymentState> m_state;

  // Loads the invoice and chooses units of its lines ({item code, units}; each code is on one row here).
  void choose(const QString &name, const QList<std::pair<QString, int>> &units) {
    QVERIFY(waitOrThrow(m_refund->loadInvoiceDetails(nullptr, name)));
    for (const auto &[code, qty] : units) m_refund->updateRefundDetails(refund_fixture::keyOf(*m_refund, code), qty, true);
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
    QTRY_VERIFY_WITH_TIMEOUT(!state().isProcessing, 15000);
  }

  Json posts(const char *suffix) const { return postsTo(suffix); }
  std::optional<SaleResultArgs> resultScreen() { return waitForSaleResult(m_nav); }
  // The card refund requests of this step's refund in the journal of card requests, oldest first.
  QList<CardRequest> cardRequestsOfThisRefund() const { return cardRefundRequests(m_state->clientReference); }

  // A sale rung up by this checkout against the local back office (its promotions and taxes, the cart's tax
  // rows as a scan makes them), paid in cash:
  // 2 x Flower at 38.99, 3 x a beverage at 4.99 with a 0.10 deposit each, 1 accessory at 12.50. Returns the
  // invoice's name and its grand total in cents.
  std::pair<QString, qint64> sellHere() {
    return sellHere(Json::array({cartLine("ITM-000001", "Blue Dream", 2, 38.99, 0.0),
                                 cartLine("ITM-000005", "Sparkling Tonic", 3, 4.99, 0.1),
                                 cartLine("ITM-000010", "Rolling Tray", 1, 12.5, 0.0)}));
  }
  // The cart's lines sold by this checkout, paid whole in cash.
  std::pair<QString, qint64> sellHere(const Json &items) { return sell(items, 0); }

  // A card refund of one unit of B of an invoice paid whole by card, tapped while the terminal stays silent (its
  // answer given up after 300 ms); the invoice's name.
  QString tapCardRefundOnASilentTerminal() {
    const QString name = makeInvoice({{"MOP-DEBIT", "Debit", 28.45, true}});
    choose(name, {{"ITM-B", 1}});
    state().chooseMode("MOP-DEBIT");
    PaymentTerminalExchange::setTimeouts(std::chrono::seconds(10), std::chrono::milliseconds(300));
    m_terminal.script({B::Silence});
    startTask(state().handleRefund(), "refund tap");
    return name;
  }

  // The invoice as the back office keeps it.
  Json stored(const QString &name) {
    const Json st = m_office.state();
    for (const Json &inv : st["invoices"])
      if (inv.value("name", Json()) == name.toStdString()) return inv;
    return Json();
  }
  // A cash refund of `units` ({item code, units}) of the invoice, through the payment step; its total in cents.
  qint64 refundInCash(const QString &name, const QList<std::pair<QString, int>> &units) {
    choose(name, units);
    const qint64 total = money::toCents(m_refund->refundTotal.value());
    state().chooseMode("MOP-CASH");
    tap();
    const std::optional<SaleResultArgs> args = resultScreen();
    m_nav.clear();
    if (!args) return -1;
    // The back office's return invoice pays back what the step worked out.
    if (money::toCents(-json::at(resultInvoice(*args), "grand_total").get<double>()) != total) return -2;
    return total;
  }

private Q_SLOTS:
  void initTestCase() {
    const QString why = startSuite();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    m_refund = Get::find<RefundController>();
    // The catalogue and the tax tables, as a synchronised terminal keeps them: the back office tells each line's
    // taxes and deposits from the same ones.
    QVERIFY(refund_fixture::keepTheTerminalsTables());
  }
  void init() { startCase(); }
  void cleanup() {
    endCase();
    m_state.reset();
  }
  void cleanupTestCase() { stopSuite(); }

  // What line `i` alone pays back when refunded whole (the invoice loaded afresh, nothing chosen before).
  qint64 wholeLineBack(const QString &name, int i) {
    if (!waitOrThrow(m_refund->loadInvoiceDetails(nullptr, name))) return -1;
    const RefundItem line = *m_refund->refundItemAt(i);
    m_refund->updateRefundDetails(line.key, line.maxQty, true);
    return money::toCents(m_refund->refundTotal.value());
  }

  // Two price labels of one item, posted by this checkout: two rows with one item code and one name, each a
  // refund line of its own with its own units and share; ticking one leaves the other as it was.
  void labelRowsOfOneItemAreRefundLinesOfTheirOwn() {
    Json first = cartLine("ITM-000001", "Blue Dream", 1, 7.49, 0.0);
    first["price_label"] = "212345007495#1";
    Json second = cartLine("ITM-000001", "Blue Dream", 1, 3.10, 0.0);
    second["price_label"] = "212345003100#1";
    const auto [name, grand] = sellHere(Json::array({first, second, cartLine("ITM-000010", "Rolling Tray", 1, 12.5, 0.0)}));
    QVERIFY(!name.isEmpty());
    QVERIFY(waitOrThrow(m_refund->loadInvoiceDetails(nullptr, name)));
    const QList<RefundItem> lines = m_refund->refundItems.value();
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0].itemCode, lines[1].itemCode);
    QVERIFY(lines[0].key != lines[1].key);
    QCOMPARE(lines[0].amount, 7.49);
    QCOMPARE(lines[1].amount, 3.10);
    QCOMPARE(m_refund->findRefundItem(lines[1].key)->amount, 3.10);

    // The customer returns the 3.10 package: that line alone.
    m_refund->updateRefundDetails(lines[1].key, 1, true);
    QCOMPARE(m_refund->selectedItems().size(), 1);
    QCOMPARE(m_refund->selectedItems()[0].key, lines[1].key);
    QVERIFY(!m_refund->refundItemAt(0)->isSelected);
    QCOMPARE(money::toCents(m_refund->subTotal.value()), 310);
    // Each line alone pays back what it carried; together they pay back the grand total.
    qint64 sum = 0;
    for (int i = 0; i < 3; ++i) sum += wholeLineBack(name, i);
    QCOMPARE(sum, grand);
  }

  // A back-office invoice with fractional lines: whole units at their part of the line, the fraction left as
  // the last piece, a line under one unit as one piece; the pieces add up to the line.
  void fractionalLinesRefundInProportion() {
    Json items = Json::array();
    items.push_back(Json{{"item_code", "ITM-A"}, {"item_name", "Loose Flower"}, {"name", "line-a"}, {"qty", 2.5},
                         {"refunded_item_qty", 0}, {"rate", 10.0}, {"base_amount", 10.0}, {"amount", 25.0}});
    items.push_back(Json{{"item_code", "ITM-B"}, {"item_name", "Half Gram"}, {"name", "line-b"}, {"qty", 0.5},
                         {"refunded_item_qty", 0}, {"rate", 10.0}, {"base_amount", 10.0}, {"amount", 5.0}});
    const QString name = sale_seed::guestCashInvoice(items, 30.0);
    QVERIFY(waitOrThrow(m_refund->loadInvoiceDetails(nullptr, name)));
    const RefundItem a = *m_refund->findRefundItem("line-a");
    const RefundItem b = *m_refund->findRefundItem("line-b");
    QCOMPARE(a.maxQty, 3); // 1, 2, then all 2.5
    QCOMPARE(a.quantityText(), QStringLiteral("2.5"));
    QCOMPARE(a.unitAmount, 10.0);
    QCOMPARE(b.maxQty, 1);
    QCOMPARE(b.quantityText(), QStringLiteral("0.5"));
    struct Step {
      QString key;
      qint64 pieces;
      QString shown;
      qint64 cents;
    };
    for (const Step &step : {Step{"line-a", 1, "1", 1000}, Step{"line-a", 2, "2", 2000}, Step{"line-a", 3, "2.5", 2500},
                             Step{"line-b", 1, "0.5", 500}}) {
      QVERIFY(waitOrThrow(m_refund->loadInvoiceDetails(nullptr, name)));
      m_refund->updateRefundDetails(step.key, step.pieces, true);
      QCOMPARE(m_refund->findRefundItem(step.key)->quantityText(), step.shown);
      QCOMPARE(money::toCents(m_refund->refundTotal.value()), step.cents);
    }
    m_toasts.clear();
    m_refund->updateRefundDetails("line-a", 4, true);
    QVERIFY(m_toasts.has("Qty must be less or equal to 2.5", "Error", "error"));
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
    const SaleResultArgs args = resultScreen().value_or(SaleResultArgs());
    QVERIFY(args.isRefund);
    QVERIFY(args.isSuccess);
    // The page shows the refund: the back office's return invoice, amounts negative.
    QCOMPARE(args.refundedInvoice, name);
    const Json invoice = resultInvoice(args);
    QCOMPARE(invoice["is_return"], 1);
    QCOMPARE(invoice["grand_total"], Json(-11.38));
    QCOMPARE(invoice["deposit"], Json(-0.08));
    QCOMPARE(invoice["items"][0]["qty"], -1);
    QVERIFY(!args.paymentResponse);
    QVERIFY(m_toasts.has("Cash refund was processed successfully!", "Cash Refund Processed", "success"));
    const Json refunds = posts("/refund");
    QCOMPARE(refunds.size(), size_t(1));
    const QString sent = QStringLiteral("{\"payment_methods\":[{\"modeOfPaymentId\":\"MOP-CASH\",\"amount\":11.38}],"
                                        "\"refund_items\":[{\"item_code\":\"ITM-A\",\"qty\":1,\"invoice_item\":\"line-a\"}],\"client_reference\":\"") +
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
    QCOMPARE(m_refund->findRefundItem("line-a")->maxQty, 1);
    QCOMPARE(m_refund->refundTotal.value(), 17.07);
    state().chooseMode("MOP-CASH");
    tap();
    QVERIFY(resultScreen());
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
    QTRY_VERIFY_WITH_TIMEOUT(m_terminal.journal().size() == 1, 10000);
    QVERIFY(state().isProcessing); // the terminal's outcome is still to come
    const SaleResultArgs args = resultScreen().value_or(SaleResultArgs());
    QVERIFY(args.isRefund);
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
    // The result page gets this refund's approval; the sale controller's last reply is cleared.
    QVERIFY(args.paymentResponse);
    QVERIFY(!Get::find<PaymentModesController>()->paymentTerminal.has_value());
    // The request is one row of the journal of card requests, settled once the back office recorded it.
    const QList<CardRequest> journal = cardRequestsOfThisRefund();
    QCOMPARE(journal.size(), qsizetype(1));
    QCOMPARE(journal[0].state, CardRequest::kSettled);
    QCOMPARE(journal[0].outcome, QStringLiteral("refunded"));
    QCOMPARE(journal[0].amountCents, qint64(2845));
    QCOMPARE(journal[0].modeOfPaymentId, QStringLiteral("MOP-DEBIT"));
    QCOMPARE(journal[0].cardSuffix, QStringLiteral("4321"));
    const QString text = log.text();
    for (const char *secret : {"12/27", "expiryDate", "************4321", "A0000002771010", "1A2B3C4D5E6F7081",
                               "maskedPan", "9F26", "merchant_data", "paymentType"})
      QVERIFY2(!text.contains(QLatin1String(secret)), secret);
  }

  // Card and cash rows: once the back office has booked the return, the cash is recorded (and handed back) first,
  // never held behind the card's answer; then the terminal refunds the card row. Each row starts at what its mode
  // paid: cash first takes its 8.45, the card the rest.
  void cardAndCashCashFirst() {
    const QString name = makeInvoice({{"MOP-DEBIT", "Debit", 20.0, true}, {"MOP-CASH", "Cash", 8.45}});
    choose(name, {{"ITM-A", 2}, {"ITM-B", 1}});
    state().chooseMode("MOP-CASH");
    state().chooseMode("MOP-DEBIT");
    QCOMPARE(rowTexts(), (QStringList{"8.45", "20.0"}));
    state().updateOtherAmounts(1, "20");
    QCOMPARE(rowTexts(), (QStringList{"8.45", "20"}));
    tap();
    QVERIFY(resultScreen());
    QCOMPARE(m_terminal.journal().size(), 1);
    QCOMPARE(m_terminal.journal()[0].request["data"]["data"]["transaction"]["totalAmount"], "20.00");
    const Json records = posts("/transaction");
    QCOMPARE(records.size(), size_t(2));
    QCOMPARE(records[0]["mode_of_payment_id"], "MOP-CASH");
    QCOMPARE(records[0]["payment_transaction_details"]["amount"], Json(8.45));
    QCOMPARE(records[1]["mode_of_payment_id"], "MOP-DEBIT");
  }

  // A sale paid Debit 20.00 + Cash 8.45, refunded twice: each row starts within what its mode paid less what
  // was refunded to it before (read from the invoice's payments), a row above that is refused with words and
  // sends nothing, and the refunds give each mode back exactly what it paid.
  void eachModeTakesBackAtMostWhatItPaid() {
    const QString name = makeInvoice({{"MOP-DEBIT", "Debit", 20.0, true}, {"MOP-CASH", "Cash", 8.45}});
    // Both units of A (22.76): the card row starts at what the card paid, the cash row at the rest.
    choose(name, {{"ITM-A", 2}});
    state().chooseMode("MOP-DEBIT");
    state().chooseMode("MOP-CASH");
    QCOMPARE(rowTexts(), (QStringList{"20.0", "2.76"}));
    // The whole refund typed into the card row: the cash row gets 0, and the card row is refused.
    state().updateOtherAmounts(0, "22.76");
    QCOMPARE(rowTexts(), (QStringList{"22.76", "0.0"}));
    tap();
    const QString cardOver = QStringLiteral("Debit paid $20.00 on this invoice ($0.00 refunded before): at most $20.00 can go back to it.");
    QVERIFY2(m_toasts.has(cardOver, "Invoice Refund Failed", "error"), qPrintable(m_toasts.messages().join(" | ")));
    QCOMPARE(state().refusal(), cardOver);
    QCOMPARE(posts("/refund").size(), size_t(0));
    QCOMPARE(m_terminal.journal().size(), 0);
    state().updateOtherAmounts(0, "20");
    QCOMPARE(rowTexts(), (QStringList{"20", "2.76"}));
    tap();
    QVERIFY(resultScreen());
    QCOMPARE(m_terminal.journal()[0].request["data"]["data"]["transaction"]["totalAmount"], "20.00");
    // The back office keeps what went back to each payment.
    QCOMPARE(stored(name)["payments"][0]["refunded_amount"], Json(20.0));
    QCOMPARE(stored(name)["payments"][1]["refunded_amount"], Json(2.76));

    // The rest (B, 5.69): nothing is left of the card, so its row starts at 0 and the cash takes it all; the
    // card row is refused with what was refunded to it before.
    m_nav.clear();
    m_office.clearJournal();
    choose(name, {{"ITM-B", 1}});
    state().chooseMode("MOP-DEBIT");
    state().chooseMode("MOP-CASH");
    QCOMPARE(rowTexts(), (QStringList{"0", "5.69"}));
    state().updateOtherAmounts(0, "0.01");
    tap();
    QVERIFY(m_toasts.has("Debit paid $20.00 on this invoice ($20.00 refunded before): at most $0.00 can go back to it.",
                         "Invoice Refund Failed", "error"));
    QCOMPARE(posts("/refund").size(), size_t(0));
    state().updateOtherAmounts(0, "0");
    state().removeRow(0);
    QCOMPARE(rowTexts(), QStringList{"5.69"});
    tap();
    const SaleResultArgs args = resultScreen().value_or(SaleResultArgs());
    QVERIFY(args.isRefund);
    QCOMPARE(json::dump(posts("/refund")[0]["payment_methods"]), QByteArray(R"([{"modeOfPaymentId":"MOP-CASH","amount":5.69}])"));
    QCOMPARE(m_terminal.journal().size(), 1); // no second card refund
    QCOMPARE(stored(name)["payments"][0]["refunded_amount"], Json(20.0));
    QCOMPARE(stored(name)["payments"][1]["refunded_amount"], Json(8.45));
    QCOMPARE(refundsOf(name), 2);
  }

  // The invoice's payments give what each paid as a decimal text, or as something that is no amount: a text is
  // read as money, and a mode whose payment is no amount takes its limit from the invoice's own payments (the
  // 8.45 the sale paid in cash); with neither, nothing limits it but the refund total. Never a refusal for it.
  void paymentFiguresAsTexts_data() {
    QTest::addColumn<bool>("detailsGiveAmounts");
    QTest::newRow("the invoice's details give what cash paid") << true;
    QTest::newRow("nothing gives what cash paid") << false;
  }
  void paymentFiguresAsTexts() {
    QFETCH(bool, detailsGiveAmounts);
    const QString name = makeInvoice({{"MOP-DEBIT", "Debit", 20.0, true}, {"MOP-CASH", "Cash", 8.45}});
    const std::string stored = refund_fixture::storedCardResult().toStdString();
    RouteOverride o;
    o.json = Json{{"statusCode", 200},
                  {"result", Json::array({Json{{"mode_of_payment_id", "MOP-DEBIT"}, {"amount", "20.00"},
                                               {"payment_transaction_result", stored}},
                                          Json{{"mode_of_payment_id", "MOP-CASH"}, {"amount", "eight"}}})}};
    m_office.setOverride("INVOICE", "GET", "invoices/*/payments", o);
    if (!detailsGiveAmounts) m_office.setSettings(Json{{"invoicePaymentsWithout", Json::array({"amount"})}});
    choose(name, {{"ITM-A", 2}});
    state().chooseMode("MOP-DEBIT");
    state().chooseMode("MOP-CASH");
    QCOMPARE(rowTexts(), (QStringList{"20.0", "2.76"}));
    // All to cash: above what cash paid when the details say it, else nothing says no.
    state().updateOtherAmounts(1, "22.76");
    QCOMPARE(rowTexts(), (QStringList{"0.0", "22.76"}));
    tap();
    const QString over = QStringLiteral("Cash paid $8.45 on this invoice ($0.00 refunded before): at most $8.45 can go back to it.");
    if (detailsGiveAmounts) {
      QVERIFY2(m_toasts.has(over, "Invoice Refund Failed", "error"), qPrintable(m_toasts.messages().join(" | ")));
      QCOMPARE(posts("/refund").size(), size_t(0));
      state().updateOtherAmounts(1, "2.76");
      tap();
    }
    const SaleResultArgs args = resultScreen().value_or(SaleResultArgs());
    QVERIFY2(args.isRefund, qPrintable(m_toasts.messages().join(" | ")));
    QCOMPARE(posts("/refund").size(), size_t(1));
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
    QVERIFY(resultScreen());
    QCOMPARE(posts("/refund").size(), size_t(1));
    QCOMPARE(refundsOf(name), 1);
    QCOMPARE(m_terminal.journal().size(), 2);
    QCOMPARE(posts("/transaction").size(), size_t(1));
    // Two requests, two rows: the declined one kept with its outcome, the second settled.
    const QList<CardRequest> journal = cardRequestsOfThisRefund();
    QCOMPARE(journal.size(), qsizetype(2));
    QCOMPARE(journal[0].state, CardRequest::kDeclined);
    QCOMPARE(journal[1].state, CardRequest::kSettled);
  }

  // The journal cannot take the card refund's row (the disk refuses it): nothing goes to the terminal and the
  // cashier is told; once the row can be written the same refund goes on with one request.
  void cardRefundNotStartedWithoutItsRow() {
    const QString name = makeInvoice({{"MOP-DEBIT", "Debit", 28.45, true}});
    choose(name, {{"ITM-B", 1}});
    state().chooseMode("MOP-DEBIT");
    char *error = nullptr;
    QCOMPARE(sqlite3_exec(RecordStore::handle(),
                          "CREATE TEMP TRIGGER refuse_card_rows BEFORE INSERT ON box_entries WHEN NEW.box = 'cardRequests' "
                          "BEGIN SELECT RAISE(ABORT, 'disk full'); END",
                          nullptr, nullptr, &error),
             SQLITE_OK);
    tap();
    sqlite3_exec(RecordStore::handle(), "DROP TRIGGER refuse_card_rows", nullptr, nullptr, nullptr);
    // Refused by the store, not for want of space: the disk is not named.
    QVERIFY(m_toasts.has("Card refund not started: this terminal could not record it. Try again.", "Storage Error", "error"));
    QCOMPARE(state().refusal(), QStringLiteral("Card refund not started: this terminal could not record it. Try again."));
    QVERIFY(state().refundCreated());
    QCOMPARE(m_terminal.journal().size(), 0);
    QVERIFY(cardRequestsOfThisRefund().isEmpty());
    QCOMPARE(RefundReferenceStore::kept(name)->cardRefunds.value(0).card, KeptRefund::Card::None);
    tap();
    QVERIFY(resultScreen());
    QCOMPARE(m_terminal.journal().size(), 1);
    QCOMPARE(refundsOf(name), 1);
    QCOMPARE(posts("/transaction").size(), size_t(1));
    const QList<CardRequest> journal = cardRequestsOfThisRefund();
    QCOMPARE(journal.size(), qsizetype(1));
    QCOMPARE(journal[0].state, CardRequest::kSettled);
  }

  // A silent terminal on a card refund: nothing more goes to the terminal until the cashier says what it shows;
  // "It did not go through" allows one new try, "It went through" records the refund on the terminal's word.
  void silentTerminalOnACardRefund_data() {
    QTest::addColumn<bool>("wentThrough");
    QTest::newRow("did not go through, then retried") << false;
    QTest::newRow("went through") << true;
  }
  void silentTerminalOnACardRefund() {
    QFETCH(bool, wentThrough);
    const QString name = tapCardRefundOnASilentTerminal();
    QTRY_VERIFY_WITH_TIMEOUT(state().awaitingTerminalAnswer, 10000);
    PaymentTerminalExchange::resetTimeouts();
    QVERIFY(state().isProcessing);
    // Refused: the cashier has not answered. The tap's task ends once it has done whatever it would do.
    QCoro::waitFor(state().handleRefund());
    QCOMPARE(m_terminal.journal().size(), 1);
    state().answerTerminalQuestion(wentThrough);
    if (!wentThrough) {
      QVERIFY(!state().isProcessing);
      tap();
    }
    QVERIFY(resultScreen());
    QCOMPARE(m_terminal.journal().size(), wentThrough ? 1 : 2);
    QCOMPARE(posts("/refund").size(), size_t(1));
    QCOMPARE(refundsOf(name), 1);
    const Json records = posts("/transaction");
    QCOMPARE(records.size(), size_t(1));
    if (wentThrough)
      QVERIFY(records[0]["payment_transaction_details"]["transaction_result"].get<std::string>().find(
                  "APPROVED ON THE TERMINAL'S WORD") != std::string::npos);
  }

  // The refund of an invoice's last units, every reply of the back office dropped: the back office made it, and
  // this terminal keeps its request. The invoice says "This refund is not finished"; finishing it sends the same
  // request (the 409 brings the refund back), records the cash and shows the result; once, for a sale this
  // checkout posted, paid in cash (all its units at once) or on the card (one unit of Debit).
  void lastUnitsEveryReplyDroppedThenFinished_data() {
    QTest::addColumn<bool>("card");
    QTest::newRow("whole cash invoice") << false;
    QTest::newRow("one-unit Debit invoice") << true;
  }
  void lastUnitsEveryReplyDroppedThenFinished() {
    QFETCH(bool, card);
    const auto [name, grand] =
        card ? sell(Json::array({cartLine("ITM-000010", "Rolling Tray", 1, 7.41, 0.0)}), -1) : sellHere();
    QVERIFY(!name.isEmpty());
    m_terminal.clearJournal();
    m_office.clearJournal();
    QList<std::pair<QString, int>> all;
    QVERIFY(waitOrThrow(m_refund->loadInvoiceDetails(nullptr, name)));
    for (const RefundItem &item : m_refund->refundItems.value()) all.append({item.itemCode, int(item.maxQty)});
    choose(name, all);
    QCOMPARE(money::toCents(m_refund->refundTotal.value()), grand);
    state().chooseMode(card ? "MOP-DEBIT" : "MOP-CASH");
    RouteOverride lost;
    lost.dropAfterRoute = true;
    m_office.setOverride("INVOICE", "POST", "invoices/*/refund", lost);
    tap();
    QCOMPARE(refundsOf(name), 1);
    QVERIFY(!state().finished()); // no result page is on its way
    QVERIFY(!m_nav.calls.contains("push /sale_result"));
    QCOMPARE(posts("/transaction").size(), size_t(0));
    QCOMPARE(m_terminal.journal().size(), 0);
    const std::optional<KeptRefund> kept = RefundReferenceStore::kept(name);
    QVERIFY(kept && kept->hasRequest());
    QCOMPARE(kept->clientReference, state().clientReference);

    // A restart: the invoice shows the refund as not finished, and its refund opens to finish it though every
    // line is refunded.
    m_state.reset();
    m_office.clearOverrides();
    const QString db = RecordStore::path();
    RecordStore::close();
    RecordStore::open(db);
    InvoiceDetailsState details(name);
    QCoro::waitFor(details.load());
    QVERIFY(details.allLinesRefunded());
    QVERIFY(details.refundUnfinished());
    QVERIFY(!details.refundBlocked());
    QVERIFY(details.approveRefund());

    // "Finish the refund".
    m_state = std::make_unique<RefundPaymentState>(name);
    QVERIFY(state().finishing());
    QVERIFY(state().rowsLocked());
    QVERIFY(state().notice().startsWith("This refund is not finished"));
    QCOMPARE(state().finishingTotalCents(), grand);
    waitOrThrow(state().initModeOfPayments());
    tap();
    const SaleResultArgs args = resultScreen().value_or(SaleResultArgs());
    QVERIFY(args.isRefund);
    QCOMPARE(money::toCents(-json::at(resultInvoice(args), "grand_total").get<double>()), grand);
    QCOMPARE(refundsOf(name), 1);
    QCOMPARE(stored(name)["refunded_amount_cents"].get<qint64>(), grand);
    const Json records = posts("/transaction");
    QCOMPARE(records.size(), size_t(1));
    if (card) {
      QCOMPARE(m_terminal.journal().size(), 1);
      QCOMPARE(m_terminal.journal()[0].request["data"]["command"], "Refund");
      QCOMPARE(m_terminal.journal()[0].request["data"]["data"]["transaction"]["totalAmount"],
               money::round2DisplayFixed(money::fromCents(grand)).toStdString());
      QCOMPARE(records[0]["mode_of_payment_id"], "MOP-DEBIT");
    } else {
      QCOMPARE(m_terminal.journal().size(), 0);
      QCOMPARE(money::toCents(records[0]["payment_transaction_details"]["amount"].get<double>()), grand);
    }
    QVERIFY(!RefundReferenceStore::kept(name));
    InvoiceDetailsState after(name);
    QCoro::waitFor(after.load());
    QVERIFY(!after.refundUnfinished());
    QVERIFY(after.refundBlocked());
  }

  // A fractional line's last piece goes out as its fraction (0.5, never 0) with the row it comes from, and the
  // back office takes it back: its reply lost, the refund kept shows the piece as it is, and finishing it brings
  // back the refund the back office made of it (one refund, 0.5 back on the row, 5.00 paid back).
  void keptFractionalPieceShowsItsFraction() {
    Json items = Json::array();
    items.push_back(Json{{"item_code", "ITM-H"}, {"item_name", "Half Gram"}, {"name", "line-h"}, {"qty", 0.5},
                         {"refunded_item_qty", 0}, {"rate", 10.0}, {"base_amount", 10.0}, {"amount", 5.0}});
    const QString name = sale_seed::guestCashInvoice(items, 5.0);
    choose(name, {{"ITM-H", 1}});
    QCOMPARE(m_refund->selectedItems().value(0).quantityText(), QStringLiteral("0.5"));
    state().chooseMode("MOP-CASH");
    RouteOverride lost;
    lost.dropAfterRoute = true;
    m_office.setOverride("INVOICE", "POST", "invoices/*/refund", lost);
    tap();
    m_office.clearOverrides();
    const Json sent = posts("/refund");
    QVERIFY(!sent.empty());
    QCOMPARE(json::dump(sent[0]["refund_items"]), QByteArray(R"([{"item_code":"ITM-H","qty":0.5,"invoice_item":"line-h"}])"));
    // The back office made the refund whose reply was lost.
    QCOMPARE(refundsOf(name), 1);
    QCOMPARE(stored(name)["items"][0]["refunded_item_qty"], Json(0.5));
    const std::optional<KeptRefund> kept = RefundReferenceStore::kept(name);
    QVERIFY(kept && kept->hasRequest());
    QCOMPARE(kept->shownLines.size(), 1);
    QCOMPARE(kept->shownLines[0].qty, 0.5);
    QCOMPARE(kept->lines.value(0).row, QStringLiteral("line-h"));
    m_state = std::make_unique<RefundPaymentState>(name);
    QVERIFY(state().finishing());
    QCOMPARE(state().finishingLines().size(), 1);
    QCOMPARE(state().finishingLines()[0].qty, 0.5);
    QCOMPARE(state().finishingLines()[0].cents, 500);
    waitOrThrow(state().initModeOfPayments());
    tap();
    const SaleResultArgs args = resultScreen().value_or(SaleResultArgs());
    QVERIFY(args.isRefund);
    const Json returned = resultInvoice(args);
    QCOMPARE(returned["items"][0]["qty"], Json(-0.5));
    QCOMPARE(returned["grand_total"], Json(-5.0));
    QCOMPARE(args.paidBackCents, std::optional<qint64>(500));
    QVERIFY(!args.bookedCents);
    QCOMPARE(refundsOf(name), 1);
    QVERIFY(!RefundReferenceStore::kept(name));
  }

  // The card refund's outcome is not known (a silent terminal), and the page goes away: the refund is kept with
  // its card request marked, the next visit asks the cashier before any new card request, and "It did not go
  // through" lets one new request go.
  void cardRefundUnclearThenFinished() {
    const QString name = tapCardRefundOnASilentTerminal();
    QTRY_VERIFY_WITH_TIMEOUT(state().waitingForTerminal(), 10000);
    QVERIFY(state().terminalMsLeft() >= 0);
    QTRY_VERIFY_WITH_TIMEOUT(state().awaitingTerminalAnswer, 10000);
    PaymentTerminalExchange::resetTimeouts();
    QVERIFY(!state().waitingForTerminal());
    QCOMPARE(m_terminal.journal().size(), 1);
    QCOMPARE(RefundReferenceStore::kept(name)->cardRefunds.value(0).card, KeptRefund::Card::Unclear);
    // The request is a row of the journal of card requests, unclear; the kept refund names it.
    const QString reference = state().clientReference;
    QList<CardRequest> journal = cardRequestsOfThisRefund();
    QCOMPARE(journal.size(), qsizetype(1));
    QCOMPARE(journal[0].state, CardRequest::kUnclear);
    QCOMPARE(RefundReferenceStore::kept(name)->cardRefunds.value(0).cardRequest, journal[0].key);
    // Nothing of the sale's card is kept with the refund: no expiry date.
    QVERIFY(!json::dump(RecordStore::box("refundReferences").get(name)).contains("12/27"));
    m_state.reset();

    m_state = std::make_unique<RefundPaymentState>(name);
    QVERIFY(state().finishing());
    waitOrThrow(state().initModeOfPayments());
    startTask(state().handleRefund(), "finish");
    QTRY_VERIFY_WITH_TIMEOUT(state().awaitingTerminalAnswer, 10000);
    QCOMPARE(m_terminal.journal().size(), 1);
    QCOMPARE(refundsOf(name), 1);
    state().answerTerminalQuestion(false);
    QCOMPARE(RefundReferenceStore::kept(name)->cardRefunds.value(0).card, KeptRefund::Card::None);
    QCOMPARE(InvoiceHiveStorage().cardRequest(journal[0].key)->state, CardRequest::kDeclined);
    tap();
    QVERIFY(resultScreen());
    QCOMPARE(m_terminal.journal().size(), 2);
    QCOMPARE(refundsOf(name), 1);
    QCOMPARE(posts("/transaction").size(), size_t(1));
    QVERIFY(!RefundReferenceStore::kept(name));
    // Each request its own row, never deleted: the first did not go through, the second was refunded.
    QCOMPARE(state().clientReference, reference);
    journal = cardRequestsOfThisRefund();
    QCOMPARE(journal.size(), qsizetype(2));
    QCOMPARE(journal[0].state, CardRequest::kDeclined);
    QCOMPARE(journal[0].outcome, QStringLiteral("did not go through"));
    QCOMPARE(journal[1].state, CardRequest::kSettled);
    QCOMPARE(journal[1].outcome, QStringLiteral("refunded"));
  }

  // A sale paid by two Debit cards ($20.00, then $8.45), each its own payment with its own terminal result: a
  // Debit row of $22.76 goes back on the first card up to what it took and on the second for the rest, each on
  // its own transaction and with its own record; the next refund finds the first card refunded whole and goes to
  // the second alone. The back office keeps what went back to each payment.
  void oneCardRowOverTwoChargesOfItsMode() {
    const QString name = makeInvoice({{"MOP-DEBIT", "Debit", 20.0, true, 111111}, {"MOP-DEBIT", "Debit", 8.45, true, 222222}});
    choose(name, {{"ITM-A", 2}});
    state().chooseMode("MOP-DEBIT");
    QCOMPARE(rowTexts(), QStringList{"22.76"});
    tap();
    QVERIFY2(resultScreen(), qPrintable(m_toasts.messages().join(" | ")));
    const auto sent = [this](int i) {
      const Json &t = m_terminal.journal()[i].request["data"]["data"]["transaction"];
      return QStringLiteral("%1 on %2").arg(json::str(t, "totalAmount")).arg(t["referenceNumber"].get<qint64>());
    };
    QCOMPARE(m_terminal.journal().size(), 2);
    QCOMPARE(sent(0), QStringLiteral("20.00 on 111111"));
    QCOMPARE(sent(1), QStringLiteral("2.76 on 222222"));
    Json records = posts("/transaction");
    QCOMPARE(records.size(), size_t(2));
    for (const Json &r : records) QCOMPARE(r["mode_of_payment_id"], "MOP-DEBIT");
    QCOMPARE(records[0]["payment_transaction_details"]["amount"], Json(20.0));
    QCOMPARE(records[1]["payment_transaction_details"]["amount"], Json(2.76));
    QCOMPARE(cardRequestsOfThisRefund().size(), qsizetype(2));
    QCOMPARE(stored(name)["payments"][0]["refunded_amount"], Json(20.0));
    QCOMPARE(stored(name)["payments"][1]["refunded_amount"], Json(2.76));
    // The return's payments list: its one Debit payment split by its two records, each with its own result.
    QString returnName;
    const Json officeState = m_office.state();
    for (const Json &inv : officeState["invoices"])
      if (inv.value("return_against", Json()) == name.toStdString()) returnName = json::str(inv, "name");
    const Reply<QList<InvoicePayment>> listed = waitOrThrow(InvoiceRepository::payments(nullptr, returnName));
    QVERIFY(listed);
    QCOMPARE(listed->size(), qsizetype(2));
    for (int i = 0; i < 2; ++i) {
      QCOMPARE((*listed)[i].modeId, QStringLiteral("MOP-DEBIT"));
      QCOMPARE((*listed)[i].amount, std::optional<qint64>(i == 0 ? -2000 : -276));
      QCOMPARE((*listed)[i].transactionResult, json::str(records[size_t(i)]["payment_transaction_details"], "transaction_result"));
    }

    m_nav.clear();
    m_terminal.clearJournal();
    m_office.clearJournal();
    choose(name, {{"ITM-B", 1}});
    state().chooseMode("MOP-DEBIT");
    QCOMPARE(rowTexts(), QStringList{"5.69"});
    tap();
    QVERIFY2(resultScreen(), qPrintable(m_toasts.messages().join(" | ")));
    QCOMPARE(m_terminal.journal().size(), 1);
    QCOMPARE(sent(0), QStringLiteral("5.69 on 222222"));
    records = posts("/transaction");
    QCOMPARE(records.size(), size_t(1));
    QCOMPARE(records[0]["payment_transaction_details"]["amount"], Json(5.69));
    QCOMPARE(stored(name)["payments"][0]["refunded_amount"], Json(20.0));
    QCOMPARE(stored(name)["payments"][1]["refunded_amount"], Json(8.45));
  }

  // A refund kept by the version before card refunds were kept one per card charge: its card's progress in keys
  // of its own ("card", "approval", "card_record_sent"; no "card_refunds"). It still reads and finishes: a card
  // not refunded yet goes back on the invoice's card payment once, an approved one is recorded without a new
  // request; the ledger then names the charge.
  void refundKeptByTheEarlierVersionFinishes_data() {
    QTest::addColumn<bool>("approved");
    QTest::newRow("its card not refunded yet") << false;
    QTest::newRow("its card approved, not recorded") << true;
  }
  void refundKeptByTheEarlierVersionFinishes() {
    QFETCH(bool, approved);
    const QString name = makeInvoice({{"MOP-DEBIT", "Debit", 28.45, true}});
    choose(name, {{"ITM-B", 1}});
    state().chooseMode("MOP-DEBIT");
    m_office.setOverride("INVOICE", "POST", "invoices/*/refund", refund_fixture::lostReply());
    tap();
    m_office.clearOverrides();
    QCOMPARE(refundsOf(name), 1);
    QCOMPARE(m_terminal.journal().size(), 0);
    const QString reference = state().clientReference;
    m_state.reset();
    // The row as the earlier version wrote it.
    Json row = RecordStore::box("refundReferences").get(name);
    QVERIFY(row.is_object() && row.contains("card_refunds"));
    row.erase("card_refunds");
    row["card"] = approved ? "approved" : "none";
    const Json request = PaymentTerminalExchange::refundRequest(5.69, refund_fixture::storedCardResult(), "123456", "654321");
    row["approval"] = approved ? paymentTerminalFromJson(QByteArray::fromStdString(FakeTerminal::approval(request).dump()))
                                     .redacted()
                                     .toJson()
                                     .dump()
                               : "";
    row["card_record_sent"] = false;
    QVERIFY(RecordStore::box("refundReferences").put(name, row));
    const QString db = RecordStore::path();
    RecordStore::close();
    RecordStore::open(db);
    const std::optional<KeptRefund> kept = RefundReferenceStore::kept(name);
    QVERIFY(kept && kept->hasRequest());
    QCOMPARE(kept->cardRefunds.size(), qsizetype(1));
    QCOMPARE(kept->cardRefunds[0].modeId, QStringLiteral("MOP-DEBIT"));
    QCOMPARE(kept->cardRefunds[0].cents, qint64(569));
    QVERIFY(kept->cardRefunds[0].charge.isEmpty());

    m_state = std::make_unique<RefundPaymentState>(name);
    QVERIFY(state().finishing());
    QCOMPARE(state().clientReference, reference);
    waitOrThrow(state().initModeOfPayments());
    tap();
    QVERIFY2(resultScreen(), qPrintable(m_toasts.messages().join(" | ")));
    QCOMPARE(refundsOf(name), 1);
    if (approved) {
      QCOMPARE(m_terminal.journal().size(), 0);
    } else {
      QCOMPARE(m_terminal.journal().size(), 1);
      const Json &sent = m_terminal.journal()[0].request["data"]["data"]["transaction"];
      QCOMPARE(sent["totalAmount"], "5.69");
      QCOMPARE(sent["referenceNumber"], 987654);
    }
    const Json records = posts("/transaction");
    QCOMPARE(records.size(), size_t(1));
    QCOMPARE(records[0]["mode_of_payment_id"], "MOP-DEBIT");
    QVERIFY(!RefundReferenceStore::kept(name));
    const QList<RefundPaidBack> ledger = RefundReferenceStore::paidBack(name);
    QCOMPARE(ledger.size(), qsizetype(1));
    QCOMPARE(ledger[0].clientReference, reference);
    QCOMPARE(ledger[0].cents, qint64(569));
    QCOMPARE(ledger[0].charge, QStringLiteral("987654/42"));
  }

  // The back office made the refund but its reply was lost: the same rows go again with the same reference,
  // and the 409 naming it carries the first result.
  void replyLostThenSentAgain() {
    const QString name = makeInvoice({{"MOP-CASH", "Cash", 28.45}});
    choose(name, {{"ITM-A", 1}});
    state().chooseMode("MOP-CASH");
    m_office.setOverride("INVOICE", "POST", "invoices/*/refund", refund_fixture::lostReply());
    tap();
    QVERIFY(m_toasts.has("The refund may have been made. Checking with the back office…"));
    QVERIFY(!m_toasts.has("Invoice could not be refunded!"));
    QCOMPARE(refundsOf(name), 1);
    QVERIFY(state().rowsLocked());
    state().updateOtherAmounts(0, "5"); // the rows stay as sent
    QCOMPARE(rowTexts(), QStringList{"11.38"});
    m_office.clearOverrides();
    tap();
    QVERIFY(resultScreen());
    QCOMPARE(refundsOf(name), 1);
    const Json refunds = posts("/refund");
    QVERIFY(refunds.size() >= 2);
    for (const Json &r : refunds) QCOMPARE(r["client_reference"], state().clientReference.toStdString());
    QCOMPARE(posts("/transaction").size(), size_t(1));
  }

  // A sale rung up here posts its tax rows without amounts: the back office works them out from its tax total,
  // and a refund of part of it gives back its share of the taxes and deposits; the rest of the invoice,
  // refunded line by line, gives back exactly the grand total.
  void refundOfASaleRungUpHere() {
    const auto [name, grand] = sellHere();
    QVERIFY(!name.isEmpty());
    const Json inv = stored(name);
    const qint64 taxTotal = money::toCents(inv["total_taxes_and_charges"].get<double>());
    QVERIFY(taxTotal > 0);
    qint64 rows = 0;
    for (const Json &t : inv["taxes"]) rows += money::toCents(t["taxAmount"].get<double>());
    QCOMPARE(rows, taxTotal);
    QCOMPARE(inv["all_deposits"], Json(0.3));

    choose(name, {{"ITM-000001", 1}});
    // One of two units of the first line: half of that line's share of everything.
    QVERIFY(m_refund->taxShare.value() > 0);
    // Half the line as invoiced (after its promotion), within a cent (each part rounds on its own).
    const qint64 line = money::toCents(inv["items"][0]["amount"].get<double>());
    QVERIFY2(qAbs(money::toCents(m_refund->subTotal.value()) * 2 - line) <= 2,
             qPrintable(QString::fromUtf8(json::dump(inv["items"])) + " " + QString::number(m_refund->subTotal.value())));
    QCOMPARE(m_refund->refundTotal.value(), m_refund->subTotal.value() + m_refund->taxShare.value() + m_refund->depositShare.value());
    const sale::RefundInvoice core = m_refund->coreInvoice();
    const QList<sale::LineShare> shares = sale::lineShares(core);
    QCOMPARE(money::toCents(m_refund->refundTotal.value()), (shares[0].paid + 1) / 2);
    m_state.reset();
    qint64 back = refundInCash(name, {{"ITM-000001", 1}});
    QVERIFY2(back > 0, qPrintable(QString::number(back)));
    back += refundInCash(name, {{"ITM-000005", 2}});
    back += refundInCash(name, {{"ITM-000010", 1}, {"ITM-000005", 1}});
    back += refundInCash(name, {{"ITM-000001", 1}});
    QCOMPARE(back, grand);
    QCOMPARE(stored(name)["refunded_amount_cents"].get<qint64>(), grand);
    QCOMPARE(refundsOf(name), 4);
  }

  // The books hold the taxes the customer paid: the posted invoice's tax rows are the rows the checkout showed
  // (GST, PST and Excise, each with its amount, charged as worked out), and a refund's return invoice pays
  // back those same taxes.
  void chargedTaxRowsReachTheBooks() {
    const auto [name, grand] = sellHere();
    QVERIFY(!name.isEmpty());
    QVERIFY(m_shownTaxes.size() >= 2);
    const Json posted = posts("/invoices").back();
    const Json inv = stored(name);
    QCOMPARE(inv["taxes"].size(), size_t(m_shownTaxes.size()));
    qint64 sum = 0;
    QStringList heads;
    for (int i = 0; i < m_shownTaxes.size(); ++i) {
      const Json &sent = posted["taxes"][size_t(i)];
      const Json &booked = inv["taxes"][size_t(i)];
      QCOMPARE(sent["charge_type"], Json("Actual"));
      QVERIFY2(m_shownTaxes[i].label.startsWith(QString::fromStdString(sent["description"].get<std::string>())),
               qPrintable(m_shownTaxes[i].label));
      QCOMPARE(money::toCents(sent["tax_amount"].get<double>()), m_shownTaxes[i].amount);
      QCOMPARE(money::toCents(booked["taxAmount"].get<double>()), m_shownTaxes[i].amount);
      QCOMPARE(booked["accountHead"], sent["account_head"]);
      heads << QString::fromStdString(sent["account_head"].get<std::string>());
      sum += m_shownTaxes[i].amount;
    }
    QVERIFY2(!heads.filter("HST").size() && !heads.filter("ONTRIO").size(), qPrintable(heads.join(", ")));
    QCOMPARE(money::toCents(inv["total_taxes_and_charges"].get<double>()), sum);

    // The refund of the whole sale: its return invoice shows the same taxes, each paid back whole.
    choose(name, {{"ITM-000001", 2}, {"ITM-000005", 3}, {"ITM-000010", 1}});
    state().chooseMode("MOP-CASH");
    tap();
    const std::optional<SaleResultArgs> args = resultScreen();
    QVERIFY(args);
    const Json ret = resultInvoice(*args);
    QCOMPARE(ret["taxes"].size(), size_t(m_shownTaxes.size()));
    for (int i = 0; i < m_shownTaxes.size(); ++i) {
      QCOMPARE(QString::fromStdString(ret["taxes"][size_t(i)]["accountHead"].get<std::string>()), heads[i]);
      QCOMPARE(money::toCents(-ret["taxes"][size_t(i)]["taxAmount"].get<double>()), m_shownTaxes[i].amount);
    }
  }

  // The refund of a sale rung up here goes out exactly as written below: keys, their order and the kinds of the
  // values (whole units as integers, amounts as reals), lines in the invoice's order whatever order they were
  // chosen in. The refund step's own figures and the lines it read from the invoice are pinned too.
  void refundBodyOfASaleRungUpHere() {
    const auto [name, grand] = sellHere();
    QVERIFY(!name.isEmpty());
    QVERIFY(grand > 6920);
    QVERIFY(waitOrThrow(m_refund->loadInvoiceDetails(nullptr, name)));
    QStringList lines;
    for (const RefundItem &item : m_refund->refundItems.value())
      lines << QStringLiteral("%1 %2 %3/%4 %5 %6")
                   .arg(item.itemCode, item.name)
                   .arg(item.maxQty)
                   .arg(item.sold / sale::kRefundQtyScale)
                   .arg(item.amount, 0, 'f', 2)
                   .arg(item.unitAmount, 0, 'f', 2);
    QCOMPARE(lines, QStringList({QStringLiteral("ITM-000001 Blue Dream 2/2 70.18 35.09"),
                                 QStringLiteral("ITM-000005 Sparkling Tonic 3/3 14.97 4.99"),
                                 QStringLiteral("ITM-000010 Rolling Tray 1/1 12.50 12.50")}));
    choose(name, {{"ITM-000010", 1}, {"ITM-000001", 1}, {"ITM-000005", 2}});
    QCOMPARE(money::toCents(m_refund->subTotal.value()), 5757);
    // 57.57, their GST and PST (6.91), the excise of the flower and the cans alone (4.51), the cans' deposits.
    QCOMPARE(money::toCents(m_refund->refundTotal.value()), 6920);
    state().chooseMode("MOP-CASH");
    tap();
    const std::optional<SaleResultArgs> args = resultScreen();
    QVERIFY(args);
    // The back office booked what was paid back.
    QCOMPARE(money::toCents(resultInvoice(*args)["grand_total"].get<double>()), -6920);
    QVERIFY(!args->bookedCents);
    const Json refunds = posts("/refund");
    QCOMPARE(refunds.size(), size_t(1));
    const QString sent = QStringLiteral("{\"payment_methods\":[{\"modeOfPaymentId\":\"MOP-CASH\",\"amount\":69.2}],"
                                        "\"refund_items\":[{\"item_code\":\"ITM-000001\",\"qty\":1,\"invoice_item\":\"Blue Dream\"},"
                                        "{\"item_code\":\"ITM-000005\",\"qty\":2,\"invoice_item\":\"Sparkling Tonic\"},"
                                        "{\"item_code\":\"ITM-000010\",\"qty\":1,\"invoice_item\":\"Rolling Tray\"}],"
                                        "\"client_reference\":\"") +
                         state().clientReference + QStringLiteral("\"}");
    QCOMPARE(QString::fromUtf8(json::dump(refunds[0])), sent);
  }

  // Refunds unit by unit in a seeded random order, of a sale rung up here and of an invoice whose reward
  // lowered its total: they add up exactly to the grand total, and no line returns more than it was paid.
  void unitByUnitInRandomOrder_data() {
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<bool>("rungUpHere");
    QTest::newRow("sale rung up here, seed 1") << 1u << true;
    QTest::newRow("sale rung up here, seed 42") << 42u << true;
    QTest::newRow("invoice with a reward, seed 7") << 7u << false;
  }
  void unitByUnitInRandomOrder() {
    QFETCH(quint32, seed);
    QFETCH(bool, rungUpHere);
    QString name;
    qint64 grand = 0;
    if (rungUpHere) {
      std::tie(name, grand) = sellHere();
    } else {
      // Two 50.00 items and a 20.00 one with a 12.00 reward: 108.00 paid.
      Json items = Json::array();
      for (const auto &[code, amount] : {std::pair{"ITM-A", 50.0}, std::pair{"ITM-B", 50.0}, std::pair{"ITM-C", 20.0}})
        items.push_back(Json{{"item_code", code}, {"item_name", code}, {"name", code}, {"qty", 1},
                             {"refunded_item_qty", 0}, {"rate", amount}, {"base_amount", amount}, {"amount", amount}});
      Json body{{"items", items}, {"taxes", Json::array()}, {"all_deposits", 0.0}, {"total", 120.0},
                {"base_total", 120.0}, {"reward_redeem_amount", 12.0}, {"grand_total", 108.0},
                {"payments", Json::array({Json{{"mode_of_payment_id", "MOP-CASH"}, {"mode_of_payment", "Cash"}, {"amount", 108.0}}})}};
      name = sale_seed::postInvoice(body);
      grand = 10800;
    }
    QVERIFY(!name.isEmpty());
    QVERIFY(QTest::qWaitFor([&] { return waitOrThrow(m_refund->loadInvoiceDetails(nullptr, name)); }, 5000));
    QList<std::pair<QString, int>> units;
    for (const RefundItem &item : m_refund->refundItems.value())
      for (qint64 k = 0; k < item.maxQty; ++k) units.append({item.itemCode, 1});
    QRandomGenerator rng(seed);
    std::shuffle(units.begin(), units.end(), rng);
    qint64 back = 0;
    for (const auto &unit : units) {
      const qint64 one = refundInCash(name, {unit});
      QVERIFY2(one >= 0, qPrintable(QStringLiteral("seed %1: %2 gave %3").arg(seed).arg(unit.first).arg(one)));
      back += one;
    }
    QCOMPARE(back, grand);
    if (!rungUpHere) {
      // One of the two 50.00 items with the reward shared: 45.00.
      QCOMPARE(sale::lineShares(m_refund->coreInvoice())[0].paid, 4500);
    }
  }

  // The reply of a refund is lost, the cashier goes back and refunds again (other lines even, or after a
  // restart): the refund goes out with the first one's reference, the back office answers with the first
  // refund, and that is the refund shown. One refund on the back office.
  void lostReplyThenBackThenRefundAgain() {
    const QString name = makeInvoice({{"MOP-CASH", "Cash", 28.45}});
    choose(name, {{"ITM-A", 1}});
    state().chooseMode("MOP-CASH");
    const QString first = state().clientReference;
    QVERIFY(!state().inDoubt);
    m_office.setOverride("INVOICE", "POST", "invoices/*/refund", refund_fixture::lostReply());
    tap();
    QVERIFY(m_toasts.has("The refund may have been made. Checking with the back office…"));
    QVERIFY(!m_toasts.has("Invoice could not be refunded!"));
    QCOMPARE(refundsOf(name), 1);
    QCOMPARE(RefundReferenceStore::pending(name), std::optional<QString>(first));
    m_office.clearOverrides();

    // The terminal restarts (its record store closed and opened again), then back to step 1 (the invoice
    // loads again, one unit of A now refunded), and B this time.
    const QString db = RecordStore::path();
    RecordStore::close();
    RecordStore::open(db);
    m_toasts.clear();
    choose(name, {{"ITM-B", 1}});
    QVERIFY(state().inDoubt);
    QVERIFY(!state().notice().isEmpty());
    QCOMPARE(state().clientReference, first);
    state().chooseMode("MOP-CASH");
    tap();
    const SaleResultArgs args = resultScreen().value_or(SaleResultArgs());
    QCOMPARE(refundsOf(name), 1);
    // The refund shown is the first one: one unit of A.
    const Json invoice = resultInvoice(args);
    QCOMPARE(invoice["items"].size(), size_t(1));
    QCOMPARE(invoice["items"][0]["item_code"], "ITM-A");
    QCOMPARE(invoice["grand_total"], Json(-11.38));
    QCOMPARE(args.refundedInvoice, name);
    const Json records = posts("/transaction");
    QCOMPARE(records.size(), size_t(1));
    QCOMPARE(records[0]["payment_transaction_details"]["amount"], Json(11.38));
    QVERIFY(!RefundReferenceStore::pending(name));

    // Nothing in doubt any more: the next refund is a new one.
    m_nav.clear();
    choose(name, {{"ITM-B", 1}});
    QVERIFY(!state().inDoubt);
    QVERIFY(state().clientReference != first);
  }

  // A card invoice whose terminal result is not on file: the card cannot be refunded on the terminal, the
  // cashier is told why, and cash is offered and works.
  void cardInvoiceWithoutTerminalResultRefundedInCash() {
    const QString name = makeInvoice({{"MOP-DEBIT", "Debit", 28.45, false}});
    choose(name, {{"ITM-B", 1}});
    QVERIFY(state().cardResultMissing());
    QVERIFY(state().notice().contains("refund it in cash"));
    QCOMPARE(state().dropdownModes(), (QList<std::pair<QString, QString>>{{"MOP-CASH", "Cash"}, {"MOP-DEBIT", "Debit"}}));
    state().chooseMode("MOP-DEBIT");
    QVERIFY(m_toasts.has("The terminal result of this card payment is not on file: refund it in cash.",
                         "Card Refund Not Possible", "error"));
    QVERIFY(rowTexts().isEmpty());
    state().chooseMode("MOP-CASH");
    QCOMPARE(rowTexts(), QStringList{"5.69"});
    tap();
    const SaleResultArgs args = resultScreen().value_or(SaleResultArgs());
    QCOMPARE(resultInvoice(args)["payments"][0]["mode_of_payment"], "Cash");
    QCOMPARE(m_terminal.journal().size(), 0);
    QCOMPARE(posts("/transaction")[0]["mode_of_payment_id"], "MOP-CASH");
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
    m_refund->updateRefundDetails("line-b", 1, true);
    RouteOverride o;
    o.json = *json::parse(body.toStdString());
    m_office.setOverride("INVOICE", "GET", "invoices/*/mobile", o);
    QVERIFY(!waitOrThrow(m_refund->loadInvoiceDetails(nullptr, name)));
    QCOMPARE(m_refund->invoice().name, std::optional<QString>(name));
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
    QTest::newRow("a cent short") << true << QStringList{"MOP-DEBIT"} << QStringList{"0=11.37"} << QStringList{"11.37"}
                                  << notAdding << failed;
    QTest::newRow("a lone minus") << true << QStringList{"MOP-CASH"} << QStringList{"0=-"} << QStringList{"-"}
                                  << notAdding << failed;
    QTest::newRow("three rows: an edit changes its own row only")
        << true << QStringList{"MOP-CASH", "MOP-GIFT", "MOP-DEBIT"} << QStringList{"2=1"}
        << QStringList{"8.45", "0", "1"} << notAdding << failed;
    QTest::newRow("the whole refund to cash, which paid 8.45")
        << true << QStringList{"MOP-CASH"} << QStringList{"0=11.38"} << QStringList{"11.38"}
        << "Cash paid $8.45 on this invoice ($0.00 refunded before): at most $8.45 can go back to it." << failed;
    QTest::newRow("a cent to the gift card, which paid nothing")
        << true << QStringList{"MOP-DEBIT", "MOP-GIFT"} << QStringList{"1=0.01"} << QStringList{"11.37", "0.01"}
        << "Gift Card paid $0.00 on this invoice ($0.00 refunded before): at most $0.00 can go back to it." << failed;
    QTest::newRow("card row without the sale's stored result")
        << false << QStringList{"MOP-DEBIT"} << QStringList{} << QStringList{}
        << "The terminal result of this card payment is not on file: refund it in cash." << "Card Refund Not Possible";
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
    QVERIFY(resultScreen());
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
    m_refund->updateRefundDetails("line-a", 3, true);
    QVERIFY(m_toasts.has("Qty must be less or equal to 2", "Error", "error"));
    m_refund->updateRefundDetails("line-a", 0, true);
    QVERIFY(m_toasts.has("Qty must be greater than 0", "Error", "error"));
    QVERIFY(m_refund->selectedItems().isEmpty());
    QCOMPARE(m_refund->refundTotal.value(), 0.0);

    // Someone else refunds B meanwhile; this terminal still shows it (the cash has 22.76 left to take back).
    const Reply<RefundMade> other = sale_seed::refund(name, {{QStringLiteral("ITM-B"), 1}}, {{QStringLiteral("MOP-CASH"), 569}});
    QVERIFY2(other, qPrintable(other.failure().message));
    m_refund->updateRefundDetails("line-b", 1, true);
    m_state = std::make_unique<RefundPaymentState>(name);
    waitOrThrow(m_state->initModeOfPayments());
    state().chooseMode("MOP-CASH");
    tap();
    // The back office's reason follows.
    QVERIFY2(m_toasts.has("Invoice could not be refunded! Cannot refund 1 of ITM-B: 0 is left of row line-b",
                          "Invoice Refund Failed", "error"),
             qPrintable(m_toasts.messages().join(" | ")));
    QVERIFY(!state().rowsLocked()); // a clear refusal: nothing was made
    QCOMPARE(refundsOf(name), 1);

    const Reply<RefundMade> tooMuch = sale_seed::refund(name, {{QStringLiteral("ITM-A"), 2}}, {{QStringLiteral("MOP-CASH"), 2277}});
    QVERIFY(!tooMuch);
    QCOMPARE(tooMuch.failure().status, std::optional<int>(422));
    QCOMPARE(refundsOf(name), 1);
  }

  // With the terminal's tax tables, each tax row goes back with the lines it was charged on: the excise of a
  // sale rung up here (flower and a beverage, not the accessory) comes back with those lines only, the
  // accessory pays back its sales taxes and no excise; the lines refunded one by one still add up to the
  // grand total. Without the tables, the excise went by amount, the accessory's part included.
  void taxRowsGoBackWithTheLinesTheyWereChargedOn() {
    const std::pair<QString, qint64> sale = sellHere();
    const QString name = sale.first;
    const qint64 grand = sale.second;
    QVERIFY(!name.isEmpty());
    const QStringList heads = [&] {
      QStringList out;
      const Json inv = stored(name);
      for (const Json &t : inv["taxes"]) out << QString::fromStdString(t["accountHead"].get<std::string>());
      return out;
    }();
    const int excise = int(heads.indexOf(QStringLiteral("Cannabis Excise")));
    QVERIFY2(excise >= 0 && heads.size() == 3, qPrintable(heads.join(", ")));
    auto trayAlone = [&] {
      wholeLineBack(name, 2);
      return m_refund->figures();
    };
    // A terminal without its tables cannot tell: by amount.
    ProductStorageImp::init().clearAllData();
    QVERIFY(trayAlone().taxes.value(excise) > 0);

    // The tables as the terminal keeps them: its catalogue, the item groups and the tax tables.
    QVERIFY(refund_fixture::keepTheTerminalsTables());

    const sale::RefundFigures tray = trayAlone();
    QCOMPARE(tray.taxes.value(excise), 0);
    QVERIFY(tray.taxTotal > 0); // its sales taxes
    QCOMPARE(tray.deposits, 0);
    QCOMPARE(tray.subTotal - tray.discount + tray.taxTotal + tray.deposits - tray.reward, tray.total);
    qint64 sum = 0, exciseBack = 0;
    for (int i = 0; i < 3; ++i) {
      sum += wholeLineBack(name, i);
      exciseBack += m_refund->figures().taxes.value(excise);
    }
    QCOMPARE(sum, grand);
    QCOMPARE(exciseBack, money::toCents(stored(name)["taxes"][size_t(excise)]["taxAmount"].get<double>()));
    // The beverage's deposits are its own.
    wholeLineBack(name, 1);
    QCOMPARE(m_refund->figures().deposits, 30);
  }
};

QTEST_MAIN(TestRefundFlow)
#include "test_refund_flow.moc"
