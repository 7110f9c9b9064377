// The checkout's rules without a screen: tender lines, card payments on the fake terminal, the invoice made
// once on the local back office (or kept on this terminal) and the after-sale steps.
#include "app/controller/auth_controller/auth_controller.h"
#include "core/json.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/invoice_controller/invoice_sync_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/order_controller/checkout_state.h"
#include "app/controller/order_controller/checkout_words.h"
#include "app/controller/order_controller/order_controller.h"
#include "app/controller/sales_controller/payment_modes_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/model/payment_model/payment_mode_records.h"
#include "core/money.h"
#include "core/registry.h"
#include "support/local_back_office.h"
#include "support/log_capture.h"
#include "support/network_probe.h"
#include "support/recording_navigator.h"
#include "support/recording_notifier.h"
#include "support/sale_builders.h"
#include "support/checkout_suite.h"
#include "support/sale_suite.h"
#include "support/wait_task.h"
#include "support/temp_stores.h"
#include "support/waits.h"
#include "support/process_guard.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/local_storage/payment_hive_storage.h"
#include "utils/local_storage/sale_record.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/local_storage/record_store.h"
#include "utils/network_http/call_deadlines.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/checkout_repository.h"
#include "utils/repository/payment_terminal_exchange.h"

#include "fake_terminal.h"

#include <QCoroTask>
#include <QtTest>
#include <QElapsedTimer>

using B = FakeTerminal::Behaviour;

namespace {

using office::reply;
using sale_builders::parse;

int indexOf(const CheckoutState &s, const char *name) { return sale_builders::paymentIndex(s, name); }

} // namespace

class TestCheckoutFlow : public QObject, public CheckoutSuite {
  Q_OBJECT
  Json invoicePosts() const { return postsTo("/api/invoices"); }
  Json transactionPosts() const { return postsTo("/transaction"); }
  // The sale result page's arguments; a failed default when it did not open.
  SaleResultArgs resultScreen() { return waitForSaleResult(m_nav).value_or(SaleResultArgs()); }

private Q_SLOTS:
  void initTestCase() {
    const QString why = startSuite();
    QVERIFY2(why.isEmpty(), qPrintable(why));
  }
  void init() {
    startCase();
    quietPromotionsAndTaxes(m_office);
    Get::find<OfflineController>()->isOfflineMode = false;
    forgetKeptSales();
  }
  void cleanup() {
    endCase();
    m_state.reset();
    QCoro::waitFor(m_sale->waitForTotals());
  }
  void cleanupTestCase() { stopSuite(); }

  // The card terminal's decline as the cashier reads it: its own words cleaned (on one line, nothing that steers or
  // hides, cut to 120 characters), and its result when its message shows nothing.
  void declineWordsAreCleaned_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("said");
    QTest::newRow("plain") << "Insufficient funds" << "Declined by the card: Insufficient funds (code 51).";
    QTest::newRow("a line break") << "Card\npos.auth: signed in" << "Declined by the card: Card pos.auth: signed in (code 51).";
    QTest::newRow("a direction override") << QString::fromUtf16(u"\u202Esdnuf") << "Declined by the card: sdnuf (code 51).";
    QTest::newRow("nothing that shows") << QString::fromUtf16(u"\u200B\uFEFF") << "Declined by the card: Declined (code 51).";
    QTest::newRow("200 characters") << QString(200, QLatin1Char('W'))
                                    << "Declined by the card: " + QString(119, QLatin1Char('W')) + QChar(0x2026) + " (code 51).";
  }
  void declineWordsAreCleaned() {
    QFETCH(QString, message);
    QFETCH(QString, said);
    TerminalOutcome outcome;
    outcome.kind = TerminalOutcome::Kind::Declined;
    outcome.requestSent = true;
    outcome.reply = PaymentTerminal::fromJson(Json{
        {"message", "MSG"},
        {"data", Json{{"cmdResult", Json{{"result", "Declined"}, {"errorCode", "51"}, {"errorMessage", message.toStdString()}}}}}});
    QCOMPARE(checkout_words::declined(outcome), said);
  }

  void cashWithChange() {
    openCheckout(42.5);
    confirm("Cash", 50.0, true);
    QCOMPARE(state().changeCents, 750);
    const SaleResultArgs args = resultScreen();
    QVERIFY(args.isSuccess);
    QCOMPARE(args.changeCents, 750);
    const Json posts = invoicePosts();
    QCOMPARE(posts.size(), size_t(1));
    QCOMPARE(json::dump(posts[0]["payments"][0]["amount"]), QByteArray("42.5"));
    QCOMPARE(posts[0]["client_reference"], state().clientReference.toStdString());
    QCOMPARE(posts[0]["orderNumber"], "");
    QCOMPARE(resultInvoice(args)["name"], m_office.state()["invoices"].back()["name"]);
    QVERIFY(m_toasts.has("Invoice Generated Successfully!", "Success", "success"));
    QVERIFY(!m_sale->activeCartData.value().data || m_sale->activeCartData.value().data->items.isEmpty());
  }

  void shortPaymentIsRefused() {
    openCheckout(42.5);
    confirm("Cash", 42.49);
    tender();
    QVERIFY(m_toasts.has("Payment cannot be less than final total!", "Payment Method!"));
    QCOMPARE(invoicePosts().size(), size_t(0));
    QVERIFY(!state().isTendering);
  }

  void cardThenCash() {
    LogCapture log;
    openCheckout(42.5);
    confirmCard("Debit", 20.0);
    QCOMPARE(state().amountToPayCents(), 2250);
    QVERIFY(state().isLocked(indexOf(state(), "Debit")));
    // The approval is on disk the moment it arrives: amount, card ending, the terminal's reference, the cart.
    {
      const QList<SaleRecord> kept = SaleRecord::unfinished();
      QCOMPARE(kept.size(), 1);
      QCOMPARE(kept[0].clientReference(), state().clientReference);
      QCOMPARE(kept[0].cardCents(), 2000);
      const Json stored = RecordStore::box("sales").get(state().clientReference);
      QCOMPARE(json::str(stored["cards"][0], "card_suffix"), QStringLiteral("4321"));
      QCOMPARE(json::str(stored["cards"][0], "terminal_reference"), QStringLiteral("987654"));
      QCOMPARE(json::str(stored["cards"][0], "mode_of_payment_id"), QStringLiteral("MOP-DEBIT"));
      QCOMPARE(json::str(stored["invoice"]["items"][0], "item_code"), QStringLiteral("ITM-000001"));
      // The card's row in the journal is named by the sale's record.
      QCOMPARE(json::str(stored["cards"][0], "request"), InvoiceHiveStorage().cardRequests().first().key);
      QVERIFY(!json::dump(stored).contains("12/27"));
    }
    QVERIFY(state().leaveQuestion().startsWith("The card payment Debit $20.00 approved on the terminal is kept on this terminal"));
    state().removePayment(indexOf(state(), "Debit"));
    QCOMPARE(state().amountToPayCents(), 2250);
    confirm("Cash", 22.5);
    tender();
    QVERIFY(resultScreen().isSuccess);
    const Json posts = invoicePosts();
    QCOMPARE(posts.size(), size_t(1));
    QCOMPARE(posts[0]["payments"].size(), size_t(2));
    QCOMPARE(posts[0]["payments"][0]["mode_of_payment"], "Cash");
    QCOMPARE(json::dump(posts[0]["payments"][0]["amount"]), QByteArray("22.5"));
    QCOMPARE(posts[0]["payments"][1]["mode_of_payment"], "Debit");
    QCOMPARE(json::dump(posts[0]["payments"][1]["amount"]), QByteArray("20.0"));
    const Json tx = transactionPosts();
    QCOMPARE(tx.size(), size_t(1));
    QCOMPARE(tx[0]["mode_of_payment_id"], "MOP-DEBIT");
    QCOMPARE(tx[0]["payment_transaction_details"]["card_suffix"], "4321");
    QCOMPARE(tx[0]["payment_transaction_details"]["id"], 101);
    QCOMPARE(tx[0]["payment_transaction_details"]["transaction_success"], "SUCCESS");
    // The invoice and its card are on the back office: the approval record is gone.
    QCOMPARE(int(SaleRecord::unfinished().size()), 0);
    // The sale's own approval goes to its result page; the sale controller keeps none for a later receipt.
    QVERIFY(resultScreen().paymentResponse);
    QVERIFY(!Get::find<PaymentModesController>()->paymentTerminal.has_value());
    const QString text = log.text();
    for (const char *secret : {"************4321", "12/27", "A0000002771010", "8000048000", "\"maskedPan\"", "\"EcrId\""})
      QVERIFY2(!text.contains(QLatin1String(secret)), secret);
  }

  // A terminal that cannot be reached is told apart from a decline; nothing was sent, so its request is closed.
  void unreachableTerminal() {
    openCheckout(20.0);
    PaymentTerminalExchange::setConnector([](QTcpSocket *socket, const QString &, quint16) {
      socket->connectToHost(QStringLiteral("127.0.0.1"), 1); // refused
    });
    auto back = qScopeGuard([] { PaymentTerminalExchange::setConnector(nullptr); });
    confirmCard("Debit", 20.0);
    QVERIFY(m_toasts.has("The payment terminal could not be reached.", "Transaction Error!"));
    QVERIFY(!state().awaitingTerminalAnswer);
    const QList<CardRequest> journal = InvoiceHiveStorage().cardRequests();
    QCOMPARE(journal.size(), qsizetype(1));
    QCOMPARE(journal.first().state, QStringLiteral("settled"));
    QCOMPARE(journal.first().outcome, QStringLiteral("The payment terminal could not be reached."));
  }

  void declineThenApproval() {
    openCheckout(20.0);
    m_terminal.script({B::Decline, B::Approve});
    confirmCard("Debit", 20.0);
    QVERIFY(m_toasts.has("Declined by the card: Insufficient funds (code 51).", "Transaction Error!"));
    // Each request is a row of the journal, written before it went out; the decline keeps its reason.
    QCOMPARE(InvoiceHiveStorage().cardRequests().size(), qsizetype(1));
    QCOMPARE(InvoiceHiveStorage().cardRequests().first().state, QStringLiteral("declined"));
    QCOMPARE(InvoiceHiveStorage().cardRequests().first().outcome, QStringLiteral("Declined by the card: Insufficient funds (code 51)."));
    QVERIFY(state().terminalFailed);
    QCOMPARE(state().amountsReceived[indexOf(state(), "Debit")].cents, 0);
    QVERIFY(Get::find<PaymentModesController>()->paymentTerminal.has_value()); // the declined reply, for the declined receipt
    confirmCard("Debit", 20.0);
    tender();
    QVERIFY(resultScreen().isSuccess);
    const Json tx = transactionPosts();
    QCOMPARE(tx.size(), size_t(1));
    QCOMPARE(tx[0]["payment_transaction_details"]["transaction_success"], "SUCCESS");
  }

  void successInsideALongerResultIsNotASuccessfulSale() {
    openCheckout(20.0);
    m_terminal.script({B::SuccessInside});
    confirmCard("Debit", 20.0);
    tender();
    const std::optional<SaleResultArgs> args = waitForSaleResult(m_nav);
    QVERIFY(args);
    QVERIFY(!args->isSuccess);
    QCOMPARE(invoicePosts().size(), size_t(1));
    QCOMPARE(transactionPosts()[0]["payment_transaction_details"]["transaction_success"], "FAILED");
    QVERIFY(!m_toasts.has("Invoice Generated Successfully!"));
  }

  void unclearTerminalAnswer() {
    openCheckout(20.0);
    PaymentTerminalExchange::setTimeouts(std::chrono::seconds(10), std::chrono::milliseconds(300));
    m_terminal.script({B::Silence});
    confirmCard("Debit", 20.0);
    PaymentTerminalExchange::resetTimeouts();
    QVERIFY(m_toasts.has("No clear answer from the payment terminal: check it before trying again.", "Transaction Error!"));
    QCOMPARE(state().amountsReceived[indexOf(state(), "Debit")].cents, 0);
    QVERIFY(state().awaitingTerminalAnswer);
    QVERIFY(!state().canLeave());
    // No second charge without the cashier's word.
    confirm("Debit", 20.0);
    QVERIFY(!state().exchangeRunning); // a confirm that goes to the terminal is running when it returns
    QCOMPARE(m_terminal.journal().size(), 1);
    state().answerTerminalQuestion(false);
    QVERIFY(state().canLeave());
    confirmCard("Debit", 20.0);
    QCOMPARE(m_terminal.journal().size(), 2);
    QVERIFY(state().isLocked(indexOf(state(), "Debit")));
    forgetKeptSales();
  }

  void refusedThenTenderAgainMakesOneInvoice() {
    openCheckout(42.5);
    m_office.setOverride("INVOICE", "POST", "invoices", reply(Json{{"message", "Stock is short"}}, 0, 1, 400));
    confirm("Cash", 42.5);
    tender();
    QVERIFY(m_toasts.has("Stock is short", "Failed"));
    QCOMPARE(state().amountsReceived[indexOf(state(), "Cash")].cents, 4250);
    tender();
    QVERIFY(resultScreen().isSuccess);
    const Json posts = invoicePosts();
    QCOMPARE(posts.size(), size_t(2));
    QCOMPARE(posts[0]["client_reference"], posts[1]["client_reference"]);
    const Json office = m_office.state();
    int made = 0;
    for (const Json &inv : office["invoices"]) made += inv.value("client_reference", Json()) == posts[0]["client_reference"];
    QCOMPARE(made, 1);
  }

  void duplicateNamingThisSaleIsTheInvoice() {
    openCheckout(10.0);
    confirm("Cash", 10.0);
    // The invoice of this sale already exists with these payments (an earlier reply was lost).
    const Reply<PostedSale> earlier =
        waitOrThrow(CheckoutRepository::postInvoice(state().getInvoiceData(), state().clientReference));
    QVERIFY(earlier);
    QCOMPARE(earlier->status, 200);
    const std::string name = m_office.state()["invoices"].back()["name"];
    tender();
    const SaleResultArgs args = resultScreen();
    QVERIFY(args.isSuccess);
    QCOMPARE(resultInvoice(args)["name"], name);
  }

  void droppedReplyKeepsTheInvoiceHere() {
    openCheckout(42.5);
    confirmCard("Debit", 20.0);
    confirm("Cash", 22.5);
    m_office.setOverride("INVOICE", "POST", "invoices", unanswered());
    tender();
    QVERIFY(resultScreen().isSuccess);
    QCOMPARE(invoicePosts().size(), size_t(1));
    QCOMPARE(transactionPosts().size(), size_t(0));
    QVERIFY(m_toasts.has("The back office did not answer: the invoice is kept on this terminal and will be uploaded.",
                         "Saved Offline"));
    InvoiceHiveStorage store = QCoro::waitFor(InvoiceHiveStorage::init());
    const QList<StoredInvoice> rows = store.rows();
    QCOMPARE(rows.size(), 1);
    QCOMPARE(rows[0].clientReference, state().clientReference);
    QCOMPARE(rows[0].cardTransactions.size(), qsizetype(1));
    QCOMPARE(Json(rows[0].cardTransactions[0])["mode_of_payment_id"], "MOP-DEBIT");
    QCOMPARE(Json(rows[0].cardTransactions[0])["payment_transaction_details"]["card_suffix"], "4321");
    // The kept invoice records the card; the sale's record stays beside it, held for the upload, until the back
    // office makes the invoice (refused, the card is paid back from the list).
    QCOMPARE(int(SaleRecord::unfinished().size()), 1);
    QVERIFY(SaleRecord::unfinished()[0].keptForUpload());
    QVERIFY(!rows[0].cardTransactions[0].jsonText().contains("12/27"));
    // Every request sent so far has been answered and handled: a second post would be one of them.
    settle();
    QTRY_VERIFY(noRequestInFlight());
    QCOMPARE(invoicePosts().size(), size_t(1));
  }

  // The back office refuses the invoice after the card was charged: the sale stays on this terminal with its
  // card, and leaving clears the cart so the same sale is not charged twice. A clear refusal (422) made nothing;
  // a passing one (503) may have made it, so the payments stay as posted and the approval knows it.
  void refusedInvoiceAfterAnApprovalKeepsTheSale_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("invoiceState");
    QTest::addColumn<QString>("said");
    QTest::newRow("422") << 422 << "refused"
                         << "Service Unavailable. The card payment is kept on this terminal: tender again, or hand it back on"
                            " the Invoice page (its \"Refund\" button names the card).";
    QTest::newRow("503") << 503 << "sent"
                         << "The back office failed to answer (status 503). It said: \"Service Unavailable\". The back office may already hold this sale's invoice with these payments, so"
                            " they cannot change now. Tender again to finish this sale. The card payment is kept on this"
                            " terminal with this sale.";
  }
  void refusedInvoiceAfterAnApprovalKeepsTheSale() {
    QFETCH(int, status);
    QFETCH(QString, invoiceState);
    QFETCH(QString, said);
    openCheckout(20.0);
    confirmCard("Debit", 20.0);
    m_office.setOverride("INVOICE", "POST", "invoices",
                         reply(Json{{"message", "Service Unavailable"}}, 0, -1, status));
    tender();
    QVERIFY(state().sale().holdsMoney());
    QVERIFY2(m_toasts.has(qPrintable(said), "Failed"), qPrintable(m_toasts.messages().join(" | ")));
    QCOMPARE(state().paymentsFrozen(), status == 503);
    QCOMPARE(int(SaleRecord::unfinished().size()), 1);
    QCOMPARE(InvoiceHiveStorage().rows().size(), 0);
    QCOMPARE(SaleRecord::unfinished()[0].invoiceState(), invoiceState);
    // The invoice kept with the card is the one that was posted.
    QCOMPARE(Json(SaleRecord::unfinished()[0].invoice())["grand_total"], invoicePosts()[0]["grand_total"]);
    QVERIFY(!state().leaveQuestion().isEmpty());
    QCoro::waitFor(state().leave(CheckoutState::LeaveChoice::ClearCart));
    QVERIFY(!m_sale->activeCartData.value().data || m_sale->activeCartData.value().data->items.isEmpty());
    QCOMPARE(int(SaleRecord::unfinished().size()), 1);
    QVERIFY(!SaleRecord::unfinished()[0].isCart());
    QCOMPARE(m_terminal.journal().size(), 1);
    forgetKeptSales();
  }

  // A cash sale's invoice made on the back office but answered 503: the payments cannot change (the cashier is
  // told), no card is charged for it, and Tender finishes it on the invoice made, with nothing attached.
  void cashInvoiceAnswered503ThenPaymentChanged() {
    openCheckout(7.41);
    m_office.setOverride("INVOICE", "POST", "invoices", madeThen503());
    confirm("Cash", 7.41);
    tender();
    QVERIFY(state().paymentsFrozen());
    QCOMPARE(m_office.state()["invoices"].back()["client_reference"], state().clientReference.toStdString());
    const std::string name = m_office.state()["invoices"].back()["name"];
    // The cashier takes the cash line off to pay by Debit: refused, and told why; nothing reaches the terminal.
    state().removePayment(indexOf(state(), "Cash"));
    QVERIFY(m_toasts.has(qPrintable(CheckoutState::frozenText()), "Payments Fixed"));
    QCOMPARE(state().amountToPayCents(), 0);
    state().select(indexOf(state(), "Debit"));
    QCoro::waitFor(state().confirm(7.41));
    QVERIFY(!state().exchangeRunning);
    QCOMPARE(terminalRequests("Sale"), 0);
    // Tender again: the same invoice, and the 409 names the one made with these payments.
    tender();
    const SaleResultArgs args = resultScreen();
    QVERIFY(args.isSuccess);
    QCOMPARE(invoicePosts().size(), size_t(2));
    QCOMPARE(invoicePosts()[0], invoicePosts()[1]);
    QCOMPARE(resultInvoice(args)["name"], name);
    int made409 = 0;
    const Json office = m_office.state();
    for (const Json &inv : office["invoices"]) made409 += inv.value("client_reference", Json()) == state().clientReference.toStdString();
    QCOMPARE(made409, 1);
    QCOMPARE(transactionPosts().size(), size_t(0));
    QCOMPARE(m_office.state()["invoices"].back()["payments"][0]["mode_of_payment"], "Cash");
  }

  // A split sale (Debit on the card terminal, then cash) whose invoice is made but answered 503; tendered again,
  // the back office answers 409 with the invoice it made, its figures written as decimal texts ("7.41"). Read as
  // money they are this sale's: the card is recorded on that invoice and the sale finishes, once.
  void invoiceHeldWithFiguresAsTextsIsThisSale() {
    openCheckout(7.41);
    const std::string reference = state().clientReference.toStdString();
    confirmCard("Debit", 4.41);
    confirm("Cash", 3.0);
    m_office.setOverride("INVOICE", "POST", "invoices", madeThen503());
    tender();
    QVERIFY(state().paymentsFrozen());
    Json held = m_office.state()["invoices"].back();
    QCOMPARE(held["client_reference"], reference);
    const auto asText = [](const Json &v) { return Json(money::centsText(money::toCents(v.get<double>())).toStdString()); };
    held["grand_total"] = asText(held["grand_total"]);
    held["paid_amount"] = asText(held["paid_amount"]);
    for (Json &p : held["payments"]) p["amount"] = asText(p["amount"]);
    QCOMPARE(held["grand_total"], Json("7.41"));
    m_office.setOverride("INVOICE", "POST", "invoices",
                         reply(Json{{"statusCode", 409}, {"message", "Duplicate invoice"},
                                    {"client_reference", reference}, {"name", held["name"]},
                                    {"result", held}},
                               0, 1, 409));
    tender();
    const SaleResultArgs args = resultScreen();
    QVERIFY2(args.isSuccess, qPrintable(m_toasts.messages().join(" | ")));
    QCOMPARE(state().mismatch(), QString());
    QVERIFY(!m_toasts.hasTitle("Invoice Differs"));
    QCOMPARE(invoicePosts().size(), size_t(2));
    // The card is recorded on the invoice the back office holds; nothing is left waiting.
    const Json tx = transactionPosts();
    QCOMPARE(tx.size(), size_t(1));
    QCOMPARE(tx[0]["mode_of_payment_id"], "MOP-DEBIT");
    QCOMPARE(m_office.journal("INVOICE").back()["path"], "/api/invoices/" + held["name"].get<std::string>() + "/transaction");
    QCOMPARE(int(SaleRecord::unfinished().size()), 0);
    QCOMPARE(terminalRequests("Sale"), 1);
    int made = 0;
    const Json office = m_office.state();
    for (const Json &inv : office["invoices"]) made += inv.value("client_reference", Json()) == reference;
    QCOMPARE(made, 1);
  }

  // A split sale (Debit on the card terminal, then cash) whose invoice is made but answered 503; tendered again,
  // the back office's 409 names that invoice with its payments listed by the mode's name and the amount only (or
  // by the mode's id only, or by the amount alone). Read by the keys it gives, it is this sale: the card is
  // recorded on it once and the sale finishes, made once.
  void invoiceHeldListingPaymentsByNameIsThisSale_data() {
    QTest::addColumn<QStringList>("without");
    QTest::newRow("by the mode's name") << QStringList{"mode_of_payment_id"};
    QTest::newRow("by the mode's id") << QStringList{"mode_of_payment"};
    QTest::newRow("by the amount alone") << QStringList{"mode_of_payment_id", "mode_of_payment"};
  }
  void invoiceHeldListingPaymentsByNameIsThisSale() {
    QFETCH(QStringList, without);
    openCheckout(47.57);
    const std::string reference = state().clientReference.toStdString();
    confirmCard("Debit", 40.00);
    confirm("Cash", 7.57);
    m_office.setOverride("INVOICE", "POST", "invoices", madeThen503());
    tender();
    QVERIFY(state().paymentsFrozen());
    const std::string name = m_office.state()["invoices"].back()["name"];
    Json keys = Json::array();
    for (const QString &k : without) keys.push_back(k.toStdString());
    m_office.setSettings(Json{{"duplicatePaymentsWithout", keys}});
    tender();
    const SaleResultArgs args = resultScreen();
    QVERIFY2(args.isSuccess, qPrintable(m_toasts.messages().join(" | ")));
    QCOMPARE(state().mismatch(), QString());
    QVERIFY(!m_toasts.hasTitle("Invoice Differs"));
    const Json posts = invoicePosts();
    QCOMPARE(posts.size(), size_t(2));
    QCOMPARE(posts[0], posts[1]);
    // The card is on the invoice the back office holds, once; nothing of the sale waits.
    const Json tx = transactionPosts();
    QCOMPARE(tx.size(), size_t(1));
    QCOMPARE(tx[0]["mode_of_payment_id"], "MOP-DEBIT");
    QCOMPARE(m_office.journal("INVOICE").back()["path"], "/api/invoices/" + name + "/transaction");
    QCOMPARE(int(SaleRecord::unfinished().size()), 0);
    QCOMPARE(InvoiceHiveStorage().rows().size(), 0);
    QCOMPARE(terminalRequests("Sale"), 1);
    int made = 0;
    const Json office = m_office.state();
    for (const Json &inv : office["invoices"]) made += inv.value("client_reference", Json()) == reference;
    QCOMPARE(made, 1);
    int recorded = 0;
    for (const Json &t : office["paymentTransactions"]) recorded += t["invoice"] == name;
    QCOMPARE(recorded, 1);
  }

  // The same 409 listing its payments by name, of another mode than this sale's: not taken for it, named.
  void invoiceHeldNamingAnotherModeDiffers() {
    openCheckout(47.57);
    confirmCard("Debit", 47.57);
    m_office.setOverride("INVOICE", "POST", "invoices", madeThen503());
    tender();
    QVERIFY(state().paymentsFrozen());
    // The invoice the back office names lists a Credit Card payment, by its name only.
    const Json made = m_office.state()["invoices"].back();
    Json held = made;
    held["payments"] = Json::array({Json{{"mode_of_payment", "Credit Card"}, {"amount", 47.57}}});
    m_office.setOverride("INVOICE", "POST", "invoices",
                         reply(Json{{"statusCode", 409}, {"message", "Duplicate invoice"},
                                    {"client_reference", made["client_reference"]}, {"name", made["name"]},
                                    {"result", held}},
                               0, 1, 409));
    tender();
    QVERIFY(!state().isOrderCompleted);
    QCOMPARE(state().mismatch(), QStringLiteral("Credit Card $47.57 there, Debit $47.57 here"));
    QVERIFY(m_toasts.hasTitle("Invoice Differs"));
    QCOMPARE(transactionPosts().size(), size_t(0));
    forgetKeptSales();
  }

  // The same 409 with a figure that is no amount: not taken for this sale, and the words name it.
  void invoiceHeldWithAFigureThatIsNoAmountDiffers() {
    openCheckout(7.41);
    confirm("Cash", 7.41);
    RouteOverride held = reply(Json{{"statusCode", 409}, {"message", "Duplicate invoice"},
                                    {"client_reference", state().clientReference.toStdString()},
                                    {"name", "ACC-PSINV-2026-09998"},
                                    {"result", Json{{"name", "ACC-PSINV-2026-09998"}, {"id", "ACC-PSINV-2026-09998"},
                                                    {"grand_total", "7.41"},
                                                    {"payments", Json::array({Json{{"mode_of_payment", "Cash"},
                                                                                   {"mode_of_payment_id", "MOP-CASH"},
                                                                                   {"amount", "seven"}}})}}}},
                               0, 1, 409);
    m_office.setOverride("INVOICE", "POST", "invoices", held);
    tender();
    QVERIFY(!state().isOrderCompleted);
    QCOMPARE(state().mismatch(), QStringLiteral("Cash \"seven\", which is no amount there, Cash $7.41 here"));
    QVERIFY(m_toasts.hasTitle("Invoice Differs"));
    forgetKeptSales();
  }

  // A 409 naming this sale's reference whose invoice took other payments than these: shown, nothing attached.
  void invoiceHeldWithOtherPaymentsIsShown() {
    openCheckout(7.41);
    // The back office already holds a cash invoice under this reference (its 409 says so).
    confirm("Cash", 7.41);
    RouteOverride held = reply(Json{{"statusCode", 409}, {"message", "Duplicate invoice"},
                                    {"client_reference", state().clientReference.toStdString()},
                                    {"name", "ACC-PSINV-2026-09999"},
                                    {"result", Json{{"name", "ACC-PSINV-2026-09999"}, {"id", "ACC-PSINV-2026-09999"},
                                                    {"grand_total", 7.41},
                                                    {"payments", Json::array({Json{{"mode_of_payment", "Cash"},
                                                                                   {"mode_of_payment_id", "MOP-CASH"},
                                                                                   {"amount", 7.41}}})}}}},
                                0, 1, 409);
    state().removePayment(indexOf(state(), "Cash"));
    confirmCard("Debit", 7.41);
    m_office.setOverride("INVOICE", "POST", "invoices", held);
    tender();
    QVERIFY(!state().isOrderCompleted);
    QCOMPARE(state().mismatch(), QStringLiteral("Cash $7.41 there, Debit $7.41 here"));
    QVERIFY(m_toasts.hasTitle("Invoice Differs"));
    QCOMPARE(transactionPosts().size(), size_t(0));
    QCOMPARE(SaleRecord::unfinished()[0].mismatch(), QStringLiteral("Cash $7.41 there, Debit $7.41 here"));
    forgetKeptSales();
  }

  // The cart kept with its approved card is that sale: its lines cannot change (the cashier is told why), its
  // next checkout goes on with the same card and no new charge; cleared, it is no sale's, and the next customer's
  // cart is a sale of its own, never held by the old one.
  void keptCartIsThatSale() {
    openCheckout(20.0);
    confirmCard("Debit", 20.0);
    const QString reference = state().clientReference;
    QVERIFY(QCoro::waitFor(state().leave(CheckoutState::LeaveChoice::KeepCart)));
    QCOMPARE(SaleRecord::cartReference(), reference);
    QCOMPARE(m_sale->activeCartItems.value().size(), qsizetype(1));
    m_state.reset();
    QVERIFY(m_sale->paidNote().startsWith("Paid: Debit $20.00 (card ending 4321). Left to pay: $0.00."));
    // Adding a line, taking one off or choosing a customer is refused, and the notice says what to do.
    m_toasts.clear();
    QVERIFY(!QCoro::waitFor(m_sale->addItemToCart(nullptr, m_sale->scannedItems.value().value(0), 5.0)));
    QCoro::waitFor(m_sale->decreaseLineQuantity(nullptr, m_sale->activeCartItems.value()[0].lineKey()));
    QVERIFY(!m_sale->selectCustomer(customerWithPoints()));
    QCOMPARE(m_sale->activeCartItems.value().size(), qsizetype(1));
    QCOMPARE(m_sale->activeCartItems.value()[0].qty, 1.0);
    QVERIFY(!m_sale->selectedCustomer.value());
    QCOMPARE(m_toasts.countTitle(QStringLiteral("Cart Is Paid")), 3);
    // The card covers the sale: the Invoice page would offer to post it as well as to hand the card back.
    QVERIFY(m_toasts.has("This cart is a sale already paid by card (Debit $20.00), so its lines cannot change. Finish the"
                         " sale at Checkout; to sell something else, clear the cart: the sale then waits on the Invoice"
                         " page, which offers \"Post the sale\" or \"Refund Debit $20.00\".",
                         "Cart Is Paid"));
    // The same cart: the sale goes on where it was.
    m_state = std::make_unique<CheckoutState>(true);
    QCoro::waitFor(m_state->open());
    QVERIFY(state().continuesKeptSale());
    QCOMPARE(state().clientReference, reference);
    QVERIFY(state().isLocked(indexOf(state(), "Debit")));
    QCOMPARE(state().amountToPayCents(), 0);
    m_state.reset();
    // Cleared: the sale waits on the Invoice page, and the next cart is another customer's sale.
    QCoro::waitFor(m_sale->deleteCArt(nullptr));
    QVERIFY(SaleRecord::cartReference().isEmpty());
    // The sale screen names the sale that waits with its money, so the same items are not charged again unasked.
    QCOMPARE(m_sale->paidNote(), QStringLiteral("A sale is unfinished with money taken: the sale of $20.00 (Debit $20.00),"
                                                " for which the Invoice page offers \"Post the sale\" or \"Refund Debit"
                                                " $20.00\". Settle it there before charging the same items again."));
    loadCart(oneLineCart(35.0));
    m_state = std::make_unique<CheckoutState>(true);
    QCoro::waitFor(m_state->open());
    QVERIFY(!state().continuesKeptSale());
    QVERIFY(state().clientReference != reference);
    confirmCard("Debit", 35.0);
    tender();
    QVERIFY(resultScreen().isSuccess);
    QCOMPARE(terminalRequests("Sale"), 2);
    QCOMPARE(invoicePosts().size(), size_t(1));
    QCOMPARE(invoicePosts()[0]["client_reference"], state().clientReference.toStdString());
    // The old sale is still listed, alone, and the banner counts what the list shows.
    const SaleRecord::Waiting waiting = SaleRecord::waiting();
    QCOMPARE(waiting.sales.size(), 1);
    QCOMPARE(waiting.sales[0].clientReference(), reference);
    QCOMPARE(waiting.count(), 1);
    forgetKeptSales();
  }

  // A cash sale whose invoice POST had no clear answer, left: kept on this terminal with its reference and the
  // map as posted; the upload finds it made, once.
  void cashSaleLeftAfter503IsKept() {
    openCheckout(12.0);
    m_office.setOverride("INVOICE", "POST", "invoices", madeThen503());
    confirm("Cash", 12.0);
    tender();
    QVERIFY(state().paymentsFrozen());
    QVERIFY(!state().canKeepCart());
    QVERIFY(state().leaveQuestion().startsWith("The back office may have made this sale's invoice."));
    QCoro::waitFor(state().leave());
    QVERIFY(!m_sale->activeCartData.value().data || m_sale->activeCartData.value().data->items.isEmpty());
    InvoiceHiveStorage store = QCoro::waitFor(InvoiceHiveStorage::init());
    QCOMPARE(store.rows().size(), 1);
    QCOMPARE(store.rows()[0].clientReference, state().clientReference);
    QCOMPARE(Json(store.rows()[0].invoice)["payments"], invoicePosts()[0]["payments"]);
    RecordStore::box("invoiceList").clear();
  }

  // A reply to the invoice POST that cannot be read is an unknown outcome: the sale is kept with its reference.
  void malformed200IsKept() {
    openCheckout(42.5);
    m_office.setOverride("INVOICE", "POST", "invoices", brokenAfterTheRoute("{\"result\": {\"name\": "));
    confirm("Cash", 42.5);
    tender();
    QVERIFY(resultScreen().isSuccess);
    QVERIFY(!m_toasts.has("Could not generate invoice!"));
    QVERIFY(m_toasts.hasTitle("Saved Offline"));
    InvoiceHiveStorage store = QCoro::waitFor(InvoiceHiveStorage::init());
    QCOMPARE(store.rows().size(), 1);
    QCOMPARE(store.rows()[0].clientReference, state().clientReference);
  }

  void offlineSendsNothing() {
    openCheckout(42.5);
    Get::find<OfflineController>()->isOfflineMode = true;
    confirm("Cash", 50.0, true);
    const SaleResultArgs args = resultScreen();
    QVERIFY(args.isSuccess);
    QCOMPARE(args.invoice.name.value_or(QString()).size(), 14);
    QCOMPARE(invoicePosts().size(), size_t(0));
    InvoiceHiveStorage store = QCoro::waitFor(InvoiceHiveStorage::init());
    QCOMPARE(store.rows().size(), 1);
  }

  void failedTransactionPostThenTenderPostsOnlyTheMissingOne() {
    openCheckout(20.0);
    confirmCard("Debit", 20.0);
    m_office.setOverride("INVOICE", "POST", "invoices/*/transaction",
                         reply(Json{{"message", "Transaction store down"}}, 0, 1, 500));
    tender();
    QVERIFY(m_toasts.hasTitle("Failed"));
    QVERIFY(!m_nav.calls.contains("push /sale_result"));
    tender();
    QVERIFY(resultScreen().isSuccess);
    QCOMPARE(invoicePosts().size(), size_t(1));
    QCOMPARE(transactionPosts().size(), size_t(2));
  }

  void doubleTapSendsOnePost() {
    openCheckout(42.5);
    confirm("Cash", 42.5);
    auto first = state().confirmTenderDirectly();
    auto second = state().confirmTenderDirectly();
    QCoro::waitFor(std::move(first));
    QCoro::waitFor(std::move(second));
    resultScreen();
    QCOMPARE(invoicePosts().size(), size_t(1));
  }

  // A back office that takes the invoice call and never answers (every call on its invoices resource held). The
  // first sale is kept here once the invoice's deadline has passed and the result page opens; while the back
  // office stays silent the next sale is kept at once, without an invoice post of its own. The check in the
  // background is the upload of the oldest kept sale under its reference (here the first, which the held post
  // had made already): its first answer, a 409, brings the back office back and takes that sale off the
  // terminal; the upload then makes the second. Each sale is made exactly once. The waits are printed, not
  // asserted.
  void silentBackOfficeKeepsLaterSalesAtOnce() {
    using namespace std::chrono_literals;
    CheckoutRepository::setSilenceCheckInterval(300ms);
    saveSelectedPOSProfileName(QStringLiteral("Drawer 1 - Downtown")); // kept sales are uploaded with a drawer open
    RouteOverride held; // the route runs (the invoice is made), its answer never comes
    held.delayMs = 600000;
    m_office.setOverride("INVOICE", "", "invoices", held);
    QElapsedTimer waited;
    const auto postsOf = [this](const QString &reference) {
      int n = 0;
      for (const Json &post : invoicePosts()) n += json::str(post, "client_reference") == reference;
      return n;
    };

    openCheckout(42.5);
    const QString firstReference = state().clientReference;
    confirm("Cash", 42.5);
    waited.start();
    tender();
    const std::optional<SaleResultArgs> first = waitForSaleResult(m_nav, 20000);
    qInfo("first sale on a silent back office: result page after %lld ms (invoice deadline %lld ms)", waited.elapsed(),
          qint64(call_deadlines::invoice.count()));
    QVERIFY(first && first->isSuccess);
    QVERIFY(m_toasts.has("The back office did not answer: the invoice is kept on this terminal and will be uploaded.",
                         "Saved Offline"));
    QVERIFY(CheckoutRepository::invoiceCallSilent());

    m_nav.clear();
    m_toasts.clear();
    openCheckout(10.0);
    const QString secondReference = state().clientReference;
    confirm("Cash", 10.0);
    waited.restart();
    tender();
    const std::optional<SaleResultArgs> second = waitForSaleResult(m_nav, 20000);
    qInfo("second sale while it stays silent: result page after %lld ms", waited.elapsed());
    QVERIFY(second && second->isSuccess);
    QVERIFY(m_toasts.has("The back office is not answering: the invoice is kept on this terminal and will be uploaded.",
                         "Saved Offline"));
    // The check uploads the first sale again, as the upload sends it; the second is never posted while silent,
    // and nothing reads the invoice list in its place.
    QTRY_VERIFY_WITH_TIMEOUT(postsOf(firstReference) >= 2, 30000);
    bool uploadedAsKept = false;
    for (const Json &post : invoicePosts())
      uploadedAsKept |= json::str(post, "client_reference") == firstReference && post.value("sync", false) == true;
    QVERIFY(uploadedAsKept);
    QCOMPARE(postsOf(secondReference), 0);
    QCOMPARE(LocalBackOffice::countRequests(m_office.journal("INVOICE"), "GET", "/api/invoices"), 0);
    QVERIFY(CheckoutRepository::invoiceCallSilent());
    InvoiceHiveStorage store = QCoro::waitFor(InvoiceHiveStorage::init());
    QCOMPARE(store.rows().size(), 2);

    // The back office answers again: the check's 409 names the first sale, which leaves the terminal, and ends
    // the silence; the second was still not posted.
    m_office.clearOverrides();
    quietPromotionsAndTaxes(m_office);
    QTRY_VERIFY_WITH_TIMEOUT(!CheckoutRepository::invoiceCallSilent(), 30000);
    QCOMPARE(postsOf(secondReference), 0);
    QTRY_COMPARE(InvoiceSyncController::pendingCount(), 1);

    // The upload makes the second sale, once.
    QCoro::waitFor(Get::find<InvoiceSyncController>()->sync());
    QCOMPARE(InvoiceSyncController::pendingCount(), 0);
    QCOMPARE(postsOf(secondReference), 1);
    const Json office = m_office.state();
    for (const QString &reference : {firstReference, secondReference}) {
      int made = 0;
      for (const Json &inv : office["invoices"]) made += json::str(inv, "client_reference") == reference;
      QCOMPARE(made, 1);
    }
    saveSelectedPOSProfileName(QString());
  }

  // The pricing calls accepted and never answered: the totals come from this terminal once their deadline has
  // passed, the checkout opens on them, and when the back office is back the sale is posted once.
  void silentPricingStillSells() {
    m_office.clearOverrides();
    m_office.setOverride("PROMOTIONS", "POST", "promotions/apply",
                         reply(parse(R"({"appliedPromotions":[],"discountedItems":[]})"), 600000));
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate",
                         reply(parse(R"({"result":[{"display_name":"HST","taxAmount":5.2}]})"), 600000));
    QElapsedTimer waited;
    waited.start();
    openCheckout(42.5);
    qInfo("silent pricing: checkout open after %lld ms", waited.elapsed());
    // The suite's item is not in this terminal's tax tables: the tax is said to be unknown, never taken as 0.
    QCOMPARE(m_sale->taxNote(), QStringLiteral("Tax for ITM-000001 could not be worked out on this terminal"));
    QVERIFY(m_sale->totalRefusal());
    // The back office answers again: the next run asks the silent calls only as checks, and their answers bring
    // the back office's promotions and tax; the sale can be tendered.
    m_office.clearOverrides();
    m_office.clearJournal();
    m_sale->refreshallAmounts();
    QTRY_VERIFY_WITH_TIMEOUT(!m_sale->totalsPending() && !m_sale->pricing().promotionsUnchecked && m_sale->taxNote().isEmpty(),
                             15000);
    QVERIFY(!m_sale->totalRefusal());
    const qint64 charged = money::toCents(m_sale->activeCartData.value().data->grand_total.value_or(0));
    QVERIFY(charged > 4250); // the back office's tax is on it now
    confirm("Cash", 50.0, true);
    QVERIFY(resultScreen().isSuccess);
    settle();
    QTRY_VERIFY(noRequestInFlight());
    const Json posts = invoicePosts();
    QCOMPARE(posts.size(), size_t(1));
    QCOMPARE(money::toCents(posts[0]["grand_total"].get<double>()), charged);
  }

  // The tender lines are made at once from the modes this terminal holds (the list loaded last, else the cash
  // mode kept for offline sign-ins) and follow the back office's list when it answers: lines the cashier has not
  // touched take it as it is; once the cashier has entered anything, no line moves or goes and the modes not
  // shown yet are added after the lines. What the cashier does here is done before the answer can come: it is
  // handled only once this test's code gives the event loop back.
  void heldModesFollowTheBackOfficesList_data() {
    QTest::addColumn<QStringList>("held");    // the list in memory (none: only the stored cash mode)
    QTest::addColumn<QString>("entered");     // "" nothing; "cash": $10.00 on Cash; "select:<mode>": that line on the numpad
    QTest::addColumn<QStringList>("shownAtOnce");
    QTest::addColumn<QStringList>("after");
    const QStringList listed{"Cash", "Credit Card", "Debit", "Gift Card"};
    QTest::newRow("untouched lines take the list") << QStringList{"Cash", "Gift Card"} << "" << QStringList{"Cash", "Gift Card"} << listed;
    QTest::newRow("nothing loaded: the stored cash mode") << QStringList{} << "" << QStringList{"Cash"} << listed;
    QTest::newRow("an amount: the missing modes added after") << QStringList{"Cash", "Gift Card"} << "cash"
                                                              << QStringList{"Cash", "Gift Card"}
                                                              << QStringList{"Cash", "Gift Card", "Credit Card", "Debit"};
    QTest::newRow("a line on the numpad stays under it") << QStringList{"Gift Card", "Cash"} << "select:Cash"
                                                         << QStringList{"Gift Card", "Cash"}
                                                         << QStringList{"Gift Card", "Cash", "Credit Card", "Debit"};
    QTest::newRow("a mode no longer listed keeps its entered line") << QStringList{"Cash", "Voucher"} << "select:Voucher"
                                                                    << QStringList{"Cash", "Voucher"}
                                                                    << QStringList{"Cash", "Voucher", "Credit Card", "Debit", "Gift Card"};
  }
  void heldModesFollowTheBackOfficesList() {
    QFETCH(QStringList, held);
    QFETCH(QString, entered);
    QFETCH(QStringList, shownAtOnce);
    QFETCH(QStringList, after);
    const std::map<QString, Json> records{
        {"Cash", {{"id", "MOP-CASH"}, {"name", "Cash"}, {"type", "Cash"}, {"enabled", 1}}},
        {"Credit Card", {{"id", "MOP-CREDIT"}, {"name", "Credit Card"}, {"type", "Integrated"}, {"enabled", 1}}},
        {"Debit", {{"id", "MOP-DEBIT"}, {"name", "Debit"}, {"type", "Integrated"}, {"enabled", 1}}},
        {"Gift Card", {{"id", "MOP-GIFT"}, {"name", "Gift Card"}, {"type", "General"}, {"enabled", 1}}},
        {"Voucher", {{"id", "MOP-VOUCHER"}, {"name", "Voucher"}, {"type", "General"}, {"enabled", 1}}}};
    Json memory = Json::array();
    for (const QString &name : held) memory.push_back(records.at(name));
    auto *payments = Get::find<PaymentModesController>();
    payments->paymentModes.set(payment_mode_records::readList(memory));
    // The cash mode as an earlier load kept it.
    QVERIFY(QCoro::waitFor(PaymentHiveStorage::init()).savePaymentModes(payment_mode_records::readList(Json::array({records.at("Cash")}))));
    loadCart(oneLineCart(42.5));
    m_state = std::make_unique<CheckoutState>(true);
    const auto names = [this] {
      QStringList out;
      for (const AmountReceived &l : state().amountsReceived) out << l.name();
      return out;
    };

    QCoro::Task<void> opening = m_state->open();
    QVERIFY(!opening.isReady()); // the back office's list is still asked for
    QCOMPARE(names(), shownAtOnce);
    QString selected;
    if (entered == "cash") {
      state().select(indexOf(state(), "Cash"));
      QCoro::Task<void> taken = state().confirm(10.0);
      QVERIFY(taken.isReady()); // a cash amount is taken at once
    } else if (entered.startsWith("select:")) {
      selected = entered.mid(7);
      state().select(indexOf(state(), qPrintable(selected)));
    }
    QCoro::waitFor(std::move(opening));
    QCOMPARE(names(), after);
    if (entered == "cash") QCOMPARE(state().amountsReceived[indexOf(state(), "Cash")].cents, 1000);
    if (!selected.isEmpty()) QCOMPARE(state().activePaymentType()->name(), selected);
    QCOMPARE(state().receivedCents, entered == "cash" ? 1000 : 0);
  }

  // The back office does not answer the list: the held lines stand, and the cash sale goes through on them.
  void silentListLeavesTheHeldLines() {
    RouteOverride held = reply(Json{{"message", "late"}}, 600000);
    m_office.setOverride("CASHMANAGEMENT", "GET", "mode-of-payments/for-mobile", held);
    Get::find<PaymentModesController>()->paymentModes.set({});
    loadCart(oneLineCart(42.5));
    m_state = std::make_unique<CheckoutState>(true);
    QCoro::Task<void> opening = m_state->open();
    QCOMPARE(state().amountsReceived.size(), 1);
    confirm("Cash", 42.5, true);
    QVERIFY(resultScreen().isSuccess);
    // The list's own deadline ends the wait; nothing of the lines changed.
    QCoro::waitFor(std::move(opening));
    QCOMPARE(state().amountsReceived.size(), 1);
    QCOMPARE(invoicePosts().size(), size_t(1));
  }

  void pendingTaxReplyDecidesTheInvoicedTotal() {
    openCheckout(40.0);
    confirm("Cash", 50.0);
    m_office.clearOverrides();
    m_office.setOverride("PROMOTIONS", "POST", "promotions/apply",
                         reply(parse(R"({"appliedPromotions":[],"discountedItems":[]})")));
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate",
                         reply(parse(R"({"result":[{"display_name":"HST","taxAmount":5.2}]})"), 500));
    m_sale->refreshallAmounts(QStringLiteral("test"));
    tender();
    resultScreen();
    const Json posts = invoicePosts();
    QCOMPARE(posts.size(), size_t(1));
    QCOMPARE(json::dump(posts[0]["grand_total"]), QByteArray("45.2"));
    QCOMPARE(json::dump(posts[0]["payments"][0]["amount"]), QByteArray("45.2"));
  }

  // Tax rows the back office answered with fractions of a cent: the sale charges their exact sum rounded once
  // (3.015: 3.02), posts each row so that the rows add up to that (never each row rounded on its own: 3.03), and
  // the back office books the rows it was sent, adding up to its tax total.
  void postedTaxRowsAddUpToTheTaxCharged() {
    m_office.clearOverrides();
    m_office.setOverride("PROMOTIONS", "POST", "promotions/apply",
                         reply(parse(R"({"appliedPromotions":[],"discountedItems":[]})")));
    m_office.setOverride("INVOICE", "POST", "invoices/taxes/calculate",
                         reply(parse(R"({"result":[
                           {"name":"GST","display_name":"GST 5%","isPercentType":true,"value":5,"taxAmount":1.005},
                           {"name":"PST","display_name":"PST","isPercentType":true,"value":5,"taxAmount":1.005},
                           {"name":"Levy","display_name":"Levy","taxAmount":1.005}]})")));
    loadCart(oneLineCart(40.0));
    QCOMPARE(money::toCents(m_sale->activeCartData.value().data->total_taxes_and_charges.value_or(0)), 302);
    QCOMPARE(money::toCents(m_sale->activeCartData.value().data->grand_total.value_or(0)), 4302);
    m_state = std::make_unique<CheckoutState>(true);
    QCoro::waitFor(m_state->open());
    confirm("Cash", 43.02, true);
    const SaleResultArgs args = resultScreen();
    QVERIFY(args.isSuccess);
    const Json posts = invoicePosts();
    QCOMPARE(posts.size(), size_t(1));
    QCOMPARE(json::dump(posts[0]["total_taxes_and_charges"]), QByteArray("3.02"));
    QList<qint64> posted;
    for (const Json &t : posts[0]["taxes"]) posted << money::toCents(t["tax_amount"].get<double>());
    QCOMPARE(posted, (QList<qint64>{101, 101, 100}));
    const Json booked = m_office.state()["invoices"].back();
    QCOMPARE(booked["name"], resultInvoice(args)["name"]);
    qint64 bookedRows = 0;
    for (const Json &t : booked["taxes"]) bookedRows += money::toCents(t["taxAmount"].get<double>());
    QCOMPARE(bookedRows, 302);
    QCOMPARE(money::toCents(booked["total_taxes_and_charges"].get<double>()), 302);
    QCOMPARE(money::toCents(booked["grand_total"].get<double>()), 4302);
  }

  void redeemPointsWithinTheCustomersPoints() {
    m_sale->selectedCustomer.set(customerWithPoints());
    openCheckout(20.0);
    QCOMPARE(state().amountsReceived[0].name(), QStringLiteral("Redeem Points"));
    state().select(0);
    QVERIFY(!state().isPaymentMode);
    QCoro::waitFor(state().confirm(15.0));
    QVERIFY(m_toasts.has("Redeem Points cannot exceed 10 points.", "Points Limit Exceeded!"));
    QCOMPARE(state().amountsReceived[0].cents, 0);
    QCoro::waitFor(state().confirm(5.0));
    QVERIFY(m_toasts.has("Redeem Points applied successfully!", "Points Confirmed", "success"));
    confirm("Cash", 15.0);
    tender();
    resultScreen();
    const Json posts = invoicePosts();
    QCOMPARE(posts.size(), size_t(1));
    QCOMPARE(json::dump(posts[0]["reward_redeem_amount"]), QByteArray("5.0"));
    QCOMPARE(posts[0]["payments"][0]["mode_of_payment"], "Redeem Points");
    m_sale->selectedCustomer.set(std::nullopt);
  }

  void cardWithoutIntegratedModeIsRefused() {
    RouteOverride plain;
    plain.json = parse(R"({"statusCode":200,"result":[{"id":"MOP-CASH","name":"Cash","type":"Cash"},{"id":"MOP-DEBIT","name":"Debit","type":"Bank"}]})");
    m_office.setOverride("CASHMANAGEMENT", "GET", "mode-of-payments/for-mobile", plain);
    openCheckout(20.0);
    confirm("Debit", 20.0);
    QVERIFY(m_toasts.has("Payment terminal is required for this payment method.", "Terminal Required!"));
    QCOMPARE(m_terminal.journal().size(), 0);
  }
};

QTEST_GUILESS_MAIN(TestCheckoutFlow)
#include "test_checkout_flow.moc"
