// The tender page, the numpad, the result page and the Payment Terminal tab, driven like a cashier against the
// local back office over HTTPS and the fake card terminal.
#include "app/components/confirmation_dialog.h"
#include "core/json.h"
#include "app/components/modal_dialog.h"
#include "app/components/toast_overlay.h"
#include "app/controller/auth_controller/auth_controller.h"
#include "app/controller/cash_controller/cash_controller.h"
#include "app/controller/home_controller/home_screen_controller.h"
#include "app/controller/offline_controller/offline_controller.h"
#include "app/controller/order_controller/order_controller.h"
#include "app/controller/sales_controller/payment_modes_controller.h"
#include "app/controller/sales_controller/sales_controller.h"
#include "app/model/payment_model/payment_mode_records.h"
#include "app/model/customer/get_all_store_model.h"
#include "app/pages/sales_screen/product_details/checkout_screen.h"
#include "app/components/pdf/print_invoice_btn.h"
#include "app/pages/sales_screen/product_details/custom_numpad.h"
#include "app/pages/sales_screen/sale_transaction_result.h"
#include "app/pages/setting_screen/payment_terminal_screen/payment_terminal_screen.h"
#include "app/controller/settings_controller/payment_terminal_settings_state.h"
#include "core/registry.h"
#include "support/local_back_office.h"
#include "support/network_probe.h"
#include "support/sale_suite.h"
#include "support/screen_checks.h"
#include "support/screenshots.h"
#include "support/waits.h"
#include "support/frame_wait.h"
#include "utils/local_preferences/preferences.h"
#include "utils/local_storage/invoice_hive_storage.h"
#include "utils/local_storage/key_value_store.h"
#include "utils/network_http/network_http.h"
#include "utils/repository/payment_terminal_exchange.h"


#include <QCoroTask>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

namespace {

Json parse(const char *text) { return *json::parse(std::string(text)); }

using office::reply;

QString labelText(QWidget *root, const char *name) {
  auto *l = root->findChild<QLabel *>(QString::fromLatin1(name));
  return l ? l->text() : QStringLiteral("<none>");
}

} // namespace

class TestCheckoutScreens : public QObject, public SaleSuite {
  Q_OBJECT
  QPointer<CheckoutScreen> m_screen;
  QWidget m_window;

  void openCheckout(double price, const Json &qty = Json(1.0)) {
    saveCartToMemory(Json{{"items", Json::array({Json{{"item_code", "ITM-000001"}, {"name", "Blue Dream"},
                                                      {"item_name", "Blue Dream 3.5g"}, {"catalog_sku", "SKU-1"},
                                                      {"qty", qty}, {"base_price_list_rate", price},
                                                      {"price_list_rate", price}, {"base_amount", price},
                                                      {"amount", price}, {"amount_with_invoice_discount", price}}})}});
    QCoro::waitFor(m_sale->getCartData());
    QCoro::waitFor(m_sale->waitForTotals());
    m_screen = new CheckoutScreen(true, &m_window);
    m_screen->resize(m_window.size());
    m_screen->show();
    QTRY_VERIFY(m_screen->findChild<QToolButton *>("tile_Cash"));
  }

  void tap(const QString &tile) {
    auto *t = m_screen->findChild<QToolButton *>("tile_" + tile);
    QVERIFY2(t, qPrintable(tile));
    QTest::mouseClick(t, Qt::LeftButton);
    QTRY_VERIFY(m_screen->numpad());
  }
  void keys(const QString &sequence) {
    for (QChar c : sequence) {
      const QString id = c == '.' ? QStringLiteral("dot") : c == '<' ? QStringLiteral("back") : QString(c);
      auto *b = m_screen->numpad()->findChild<QPushButton *>("key_" + id);
      QVERIFY2(b, qPrintable(id));
      QTest::mouseClick(b, Qt::LeftButton);
    }
  }
  void pressNumpadButton() { QTest::mouseClick(m_screen->numpad()->tenderButton(), Qt::LeftButton); }

  // The sale result page's arguments; a failed default when it did not open.
  SaleResultArgs resultArgs() { return waitForSaleResult(m_nav, 8000).value_or(SaleResultArgs()); }

  int invoicePosts() { return LocalBackOffice::countRequests(m_office.journal("INVOICE"), "POST", "/api/invoices") -
                              LocalBackOffice::countRequests(m_office.journal("INVOICE"), "POST", "/api/invoices/"); }

private Q_SLOTS:
  void initTestCase() {
    const QString why = startSuite();
    QVERIFY2(why.isEmpty(), qPrintable(why));
    m_window.resize(1280, 720);
    m_window.show();
  }
  void init() {
    startCase();
    quietPromotionsAndTaxes(m_office);
  }
  void cleanup() {
    endCase();
    delete m_screen;
    closeAllDialogs();
    QCoro::waitFor(m_sale->waitForTotals());
  }
  void cleanupTestCase() { stopSuite(); }

  void cashSaleWithChange() {
    openCheckout(42.5);
    QCOMPARE(labelText(m_screen, "amountToPay"), QStringLiteral("$42.50"));
    tap("Cash");
    QCOMPARE(m_screen->numpad()->amountLabel()->text(), QStringLiteral("$42.50"));
    keys("50");
    QCOMPARE(m_screen->numpad()->tenderButton()->text(), QStringLiteral("Tender"));
    saveScreenshot(m_screen, QStringLiteral("checkout_numpad"));
    pressNumpadButton();
    const SaleResultArgs args = resultArgs();
    QCOMPARE(args.changeCents, 750);
    QCOMPARE(invoicePosts(), 1);

    std::unique_ptr<SalesTransactionScreen> result(SalesTransactionScreen::fromArgs(args));
    QCOMPARE(labelText(result.get(), "returnCash"), QStringLiteral("Return Cash: $7.50"));
    QVERIFY(labelText(result.get(), "outcomeLine").startsWith("Invoice #ACC-PSINV-2026-"));
  }

  // The tiles are the checkout's lines: made at once from the modes held, then from the back office's list that
  // replaces them (as many modes, other ones); a tap on a tile selects its own mode.
  void tilesFollowTheListThatReplacesTheHeldModes() {
    Get::find<PaymentModesController>()->paymentModes.set(payment_mode_records::readList(parse(R"([
        {"id": "MOP-CASH", "name": "Cash", "type": "Cash"}, {"id": "MOP-VOUCHER", "name": "Voucher", "type": "General"},
        {"id": "MOP-CREDIT-NOTE", "name": "Store Credit", "type": "General"},
        {"id": "MOP-GIFT", "name": "Gift Card", "type": "General"}])")));
    openCheckout(20.0);
    QVERIFY(m_screen->findChild<QToolButton *>("tile_Voucher"));
    QTRY_VERIFY(m_screen->findChild<QToolButton *>("tile_Debit"));
    settle();
    QVERIFY(!m_screen->findChild<QToolButton *>("tile_Voucher"));
    QCOMPARE(m_screen->findChildren<QToolButton *>(QRegularExpression("^tile_")).size(), 4);
    tap("Debit");
    QCOMPARE(m_screen->state()->activePaymentType()->name(), QStringLiteral("Debit"));
  }

  // Card first, then cash over the rest: the Payments list shows each line's amount and the change on the cash
  // line, as the state worked them out in cents; the posted payments are the card's amount and the cash less
  // the change, adding up to the total.
  void paymentRowsShowTheLinesAndTheChange() {
    openCheckout(47.57);
    tap("Debit");
    keys("20");
    pressNumpadButton();
    QTRY_VERIFY_WITH_TIMEOUT(m_screen->findChild<QWidget *>("paymentRow_Debit"), 10000);
    QTest::mouseClick(m_screen->numpad()->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!m_screen->numpad());
    tap("Cash");
    keys("30");
    pressNumpadButton();
    QTRY_VERIFY(m_screen->findChild<QWidget *>("paymentRow_Cash"));
    QTest::mouseClick(m_screen->numpad()->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!m_screen->numpad());
    QWidget *cash = m_screen->findChild<QWidget *>("paymentRow_Cash");
    QWidget *debit = m_screen->findChild<QWidget *>("paymentRow_Debit");
    QTRY_COMPARE(labelText(cash, "paymentCaption"), QStringLiteral("Cash: (Return Amt: 2.43)"));
    QCOMPARE(labelText(cash, "paymentAmount"), QStringLiteral("$ 30.00"));
    QCOMPARE(labelText(debit, "paymentCaption"), QStringLiteral("Debit:"));
    QCOMPARE(labelText(debit, "paymentAmount"), QStringLiteral("$ 20.00"));
    QCOMPARE(m_screen->state()->receivedCents, 5000);
    QCOMPARE(m_screen->state()->changeCents, 243);
    saveScreenshot(m_screen, QStringLiteral("checkout_split_change"));
    QTest::mouseClick(m_screen->findChild<QPushButton *>("tenderButton"), Qt::LeftButton);
    const SaleResultArgs args = resultArgs();
    QVERIFY(args.isSuccess);
    QCOMPARE(args.changeCents, 243);
    Json posted;
    for (const Json &e : m_office.journal("INVOICE"))
      if (e["method"] == "POST" && e["path"] == "/api/invoices") posted = e["json"];
    QCOMPARE(posted["payments"].size(), size_t(2));
    QCOMPARE(posted["payments"][0]["mode_of_payment"], "Cash");
    QCOMPARE(json::dump(posted["payments"][0]["amount"]), QByteArray("27.57"));
    QCOMPARE(posted["payments"][1]["mode_of_payment"], "Debit");
    QCOMPARE(json::dump(posted["payments"][1]["amount"]), QByteArray("20.0"));
  }

  // The QTY column shows the quantity as the exact decimal it is; whole quantities as whole numbers.
  void quantityColumnShowsTheExactQuantity_data() {
    QTest::addColumn<double>("qty");
    QTest::addColumn<QString>("shown");
    QTest::newRow("1.5") << 1.5 << "1.5";
    QTest::newRow("0.25") << 0.25 << "0.25";
    QTest::newRow("2") << 2.0 << "2";
    QTest::newRow("3.335") << 3.335 << "3.335";
  }
  void quantityColumnShowsTheExactQuantity() {
    QFETCH(double, qty);
    QFETCH(QString, shown);
    openCheckout(10.0, Json(qty));
    QTRY_VERIFY(m_screen->findChild<QLabel *>("lineQty"));
    QCOMPARE(labelText(m_screen, "lineQty"), shown);
  }

  void resultScreenTexts() {
    const Json invoice = parse(R"({"name":"ACC-PSINV-2026-00042","grand_total":42.5})");
    std::unique_ptr<SalesTransactionScreen> ok(new SalesTransactionScreen(true, SaleResultInvoice::fromJson(invoice), false, 750, false));
    ok->resize(1280, 720);
    QCOMPARE(labelText(ok.get(), "returnCash"), QStringLiteral("Return Cash: $7.50"));
    QCOMPARE(labelText(ok.get(), "grandTotal"), QStringLiteral("Grand Total: $42.50"));
    QCOMPARE(labelText(ok.get(), "outcomeLine"), QStringLiteral("Invoice #ACC-PSINV-2026-00042 Generated Successfully"));
    QCOMPARE(labelText(ok.get(), "resultWord"), QStringLiteral("SUCCESSFUL!"));
    saveScreenshot(ok.get(), QStringLiteral("sale_result"));
    QTest::mouseClick(ok->viewOrderButton(), Qt::LeftButton);
    QCOMPARE(Get::find<HomeScreenController>()->pageIndex.value(), 3);
    QCOMPARE(m_nav.calls.last(), QStringLiteral("replaceAll /home"));

    std::unique_ptr<SalesTransactionScreen> failed(new SalesTransactionScreen(false, SaleResultInvoice::fromJson(invoice), false, 200, false));
    QCOMPARE(labelText(failed.get(), "returnCash"), QString());
    QCOMPARE(labelText(failed.get(), "outcomeLine"), QStringLiteral("Invoice Failed"));
    QCOMPARE(labelText(failed.get(), "resultWord"), QStringLiteral("UNSUCCESSFUL!"));
    QTest::mouseClick(failed->viewOrderButton(), Qt::LeftButton);
    QCOMPARE(Get::find<HomeScreenController>()->pageIndex.value(), 4);

    std::unique_ptr<SalesTransactionScreen> exact(new SalesTransactionScreen(true, SaleResultInvoice::fromJson(invoice), false, 0, false));
    QVERIFY(!exact->findChild<QLabel *>("returnCash"));

    // A sale kept on this terminal to upload: the number its map holds is this terminal's own, never shown as
    // an invoice the back office generated.
    SaleResultArgs kept;
    kept.isSuccess = true;
    kept.keptOnTerminal = true;
    kept.invoice = SaleResultInvoice::fromJson(parse(R"({"name":"20261216174438","grand_total":42.81})"));
    kept.changeCents = 719;
    std::unique_ptr<SalesTransactionScreen> keptPage(SalesTransactionScreen::fromArgs(kept));
    keptPage->resize(1280, 720);
    keptPage->show();
    QVERIFY(QTest::qWaitForWindowExposed(keptPage.get()));
    settle();
    QCOMPARE(labelText(keptPage.get(), "outcomeLine"),
             QStringLiteral("Kept on this terminal: the invoice will be uploaded to the back office."));
    QCOMPARE(labelText(keptPage.get(), "resultWord"), QStringLiteral("KEPT FOR UPLOAD"));
    QCOMPARE(labelText(keptPage.get(), "grandTotal"), QStringLiteral("Grand Total: $42.81"));
    QCOMPARE(labelText(keptPage.get(), "returnCash"), QStringLiteral("Return Cash: $7.19"));
    for (QLabel *l : keptPage->findChildren<QLabel *>())
      QVERIFY2(!l->text().contains(QLatin1String("20261216174438")) && !l->text().contains(QLatin1String("Generated")),
               qPrintable(l->text()));
    QVERIFY2(screen_checks::clippedTexts(keptPage.get()).isEmpty(), qPrintable(screen_checks::clippedTexts(keptPage.get()).join(", ")));
    QVERIFY2(screen_checks::lowContrastTexts(keptPage.get()).isEmpty(),
             qPrintable(screen_checks::lowContrastTexts(keptPage.get()).join(", ")));
    saveScreenshot(keptPage.get(), QStringLiteral("sale_result_kept"));
  }

  // What the invoice POST's reply holds decides, not its status alone, through the tender page against the local
  // back office: a 200 without the invoice keeps the sale for the upload and shows the back office's words (on
  // one line, never "Generated Successfully"); a 201 with the invoice made it; a refusal keeps its reason even
  // when its words hold "successfully".
  void invoiceReplyIsReadByWhatItHolds_data() {
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("body");     // the reply's body as JSON; empty: the route's own invoice
    QTest::addColumn<QString>("outcome");  // "kept", "made" or "refused"
    QTest::addColumn<QString>("told");     // the notice
    const QString keptWithWords =
        QStringLiteral("The back office answered without naming an invoice (it said: \"Error: item out of stock\"): the"
                       " invoice is kept on this terminal and will be uploaded.");
    QTest::newRow("200 without the invoice")
        << 200 << R"({"message":"Error:\n item \u202Eout of\u0007 stock","result":null})" << "kept" << keptWithWords;
    // The invoice names itself, or it is no invoice: each of these is kept with the back office's words.
    QTest::newRow("200 with an empty result")
        << 200 << R"({"message":"Error: item out of stock","result":{}})" << "kept" << keptWithWords;
    QTest::newRow("200 with a result without a name")
        << 200 << R"({"message":"Error: item out of stock","result":{"id":"INV-1","grand_total":12.5}})" << "kept"
        << keptWithWords;
    QTest::newRow("200 named with zero-width characters only")
        << 200 << R"({"message":"Error: item out of stock","result":{"id":"INV-1","name":"\u200B\u200C\uFEFF"}})"
        << "kept" << keptWithWords;
    // A name draws a letter or a digit: the braille blank, combining marks alone and wide blanks name nothing.
    QTest::newRow("200 named with the braille blank")
        << 200 << R"({"message":"Error: item out of stock","result":{"id":"INV-1","name":"\u2800"}})" << "kept"
        << keptWithWords;
    QTest::newRow("200 named with combining marks only")
        << 200 << R"({"message":"Error: item out of stock","result":{"id":"INV-1","name":"\u0301\u0301"}})" << "kept"
        << keptWithWords;
    QTest::newRow("200 named with wide blanks only")
        << 200 << R"({"message":"Error: item out of stock","result":{"id":"INV-1","name":"\u00a0\u3000\u2800"}})"
        << "kept" << keptWithWords;
    QTest::newRow("200 with the result a list")
        << 200 << R"({"message":"Error: item out of stock","result":[{"name":"INV-1"}]})" << "kept" << keptWithWords;
    QTest::newRow("200 with the result a text")
        << 200 << R"({"message":"Error: item out of stock","result":"INV-1"})" << "kept" << keptWithWords;
    QTest::newRow("201 with the invoice") << 201 << "" << "made" << "Invoice Generated Successfully!";
    QTest::newRow("422 that says successfully")
        << 422 << R"({"message":"Payment was not successfully verified"})" << "refused"
        << "Payment was not successfully verified";
  }
  void invoiceReplyIsReadByWhatItHolds() {
    QFETCH(int, status);
    QFETCH(QString, body);
    QFETCH(QString, outcome);
    QFETCH(QString, told);
    forgetKeptSales();
    openCheckout(12.5);
    RouteOverride answer;
    answer.status = status;
    if (!body.isEmpty()) answer.json = parse(body.toUtf8().constData());
    m_office.setOverride("INVOICE", "POST", "invoices", answer);
    const int madeBefore = int(m_office.state()["invoices"].size());
    tap("Cash");
    pressNumpadButton();
    QTRY_VERIFY2_WITH_TIMEOUT(m_toasts.has(told), qPrintable(m_toasts.messages().join(" | ")), 10000);
    QCOMPARE(invoicePosts(), 1);
    const int kept = int(InvoiceHiveStorage().rows().size());
    const int made = int(m_office.state()["invoices"].size()) - madeBefore;
    if (outcome == "refused") {
      QVERIFY(m_toasts.has(told, "Failed", "error"));
      QCOMPARE(kept + made, 0);
      QVERIFY(m_nav.calls.filter("/sale_result").isEmpty());
      return;
    }
    const SaleResultArgs args = resultArgs();
    QVERIFY(args.isSuccess);
    std::unique_ptr<SalesTransactionScreen> page(SalesTransactionScreen::fromArgs(args));
    page->resize(1280, 720);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    QCOMPARE(screen_checks::clippedTexts(page.get()) + screen_checks::lowContrastTexts(page.get()), QStringList());
    if (outcome == "made") {
      QCOMPARE(made, 1);
      QCOMPARE(kept, 0);
      const QString name = QString::fromStdString(m_office.state()["invoices"].back()["name"].get<std::string>());
      QCOMPARE(labelText(page.get(), "outcomeLine"), "Invoice #" + name + " Generated Successfully");
      QCOMPARE(labelText(page.get(), "resultWord"), QStringLiteral("SUCCESSFUL!"));
      return;
    }
    // Kept for the upload under its reference, with the back office's words: nothing says it was generated.
    QCOMPARE(made, 0);
    QCOMPARE(kept, 1);
    QVERIFY(m_toasts.has(told, "Saved Offline"));
    QVERIFY(!m_toasts.has("Invoice Generated Successfully!"));
    const QString name = args.invoice.name.value_or(QString());
    QCOMPARE(labelText(page.get(), "outcomeLine"), "Invoice #" + name + " Kept for Upload");
    QCOMPARE(labelText(page.get(), "keptBecause"),
             QStringLiteral("The back office answered without naming an invoice (it said: \"Error: item out of stock\"). The"
                            " sale is kept on this terminal and will be uploaded."));
    QCOMPARE(labelText(page.get(), "resultWord"), QStringLiteral("KEPT FOR UPLOAD"));
    for (QLabel *l : page->findChildren<QLabel *>()) QVERIFY2(!l->text().contains("Successful", Qt::CaseInsensitive), qPrintable(l->text()));
    if (QTest::currentDataTag() == QByteArray("200 without the invoice"))
      saveScreenshot(page.get(), QStringLiteral("sale_result_kept_with_words"));
    forgetKeptSales();
  }

  // The result page's money is read once as whole cents by the money rule: a number, or a decimal text, each
  // amount rounded half away from zero from the decimal the invoice map wrote. Anything else is no figure: it is
  // kept as what the map holds there, for the page to name, and never stops the page. (The change comes from the
  // checkout in cents.)
  void resultMoneyReadAsCents_data() {
    QTest::addColumn<QString>("invoice");
    QTest::addColumn<QString>("read"); // grand total | line amounts | payment amounts: cents, or [what is held]
    QTest::newRow("a sale") << R"({"grand_total":42.5})" << "4250||";
    QTest::newRow("ties away from zero")
        << R"({"grand_total":-1.005,"items":[{"amount":-0.125}],"payments":[{"amount":0.005}]})" << "-101|-13|1";
    QTest::newRow("decimal texts")
        << R"({"grand_total":"12.50","items":[{"amount":" -0.125 "}],"payments":[{"amount":"1e1"}]})" << "1250|-13|1000";
    QTest::newRow("no figure")
        << R"({"grand_total":null,"items":[{"amount":"abc"},{"qty":2}],"payments":[{"amount":true},{"amount":{"v":1}},{"amount":""}]})"
        << "[none]|[the text \"abc\"],[none]|[the value true],[a map],[none]";
    QTest::newRow("beyond any amount") << R"({"grand_total":1e300})" << "[the number 1e+300, beyond any amount]||";
    QTest::newRow("no invoice") << R"([1,2])" << "[none]||";
  }
  void resultMoneyReadAsCents() {
    QFETCH(QString, invoice);
    QFETCH(QString, read);
    const SaleResultInvoice a = SaleResultInvoice::fromJson(parse(invoice.toUtf8().constData()));
    const auto shown = [](const ResultFigure<qint64> &f) {
      return f.value ? QString::number(*f.value) : QLatin1Char('[') + f.whyNone() + QLatin1Char(']');
    };
    QStringList lines, payments;
    for (const SaleResultInvoice::Line &l : a.lines) lines << shown(l.amountCents);
    for (const SaleResultInvoice::Payment &p : a.payments) payments << shown(p.amountCents);
    QCOMPARE(shown(a.grandTotal) + '|' + lines.join(',') + '|' + payments.join(','), read);
  }

  // A back office that writes the invoice's grand total as text: the result page shows it as money. One that
  // sends no figure there (a word, a map, null) has it named on the page, never shown as $0.00. The reply is the
  // local back office's own invoice post (the sale is made there) with the grand total as the case says.
  void resultPageReadsTheGrandTotalSent_data() {
    QTest::addColumn<QString>("sent"); // the reply's "grand_total" as JSON
    QTest::addColumn<QString>("shown");
    QTest::newRow("decimal text") << R"("12.50")" << "Grand Total: $12.50";
    QTest::newRow("a word") << R"("abc")" << R"(Grand Total: could not be read (the invoice holds the text "abc"))";
    QTest::newRow("a map") << R"({"amount":12.5})" << "Grand Total: could not be read (the invoice holds a map)";
    QTest::newRow("null") << "null" << "Grand Total: could not be read (the invoice holds none)";
  }
  void resultPageReadsTheGrandTotalSent() {
    QFETCH(QString, sent);
    QFETCH(QString, shown);
    openCheckout(12.5);
    // The invoice the back office makes for this sale, named as it names it, with its total as sent.
    const QString name = QStringLiteral("ACC-PSINV-2026-%1").arg(m_office.state()["invoices"].size() + 1, 5, 10, QLatin1Char('0'));
    const Json result{{"name", name.toStdString()}, {"id", name.toStdString()}, {"status", "Paid"},
                      {"grand_total", parse(sent.toUtf8().constData())},
                      {"items", Json::array({Json{{"item_code", "ITM-000001"}, {"item_name", "Blue Dream 3.5g"}, {"qty", 1}, {"amount", "12.50"}}})},
                      {"payments", Json::array({Json{{"mode_of_payment_id", "MOP-CASH"}, {"mode_of_payment", "Cash"}, {"amount", "12.50"}}})}};
    RouteOverride made = reply(Json{{"statusCode", 200}, {"message", "Invoice created successfully"}, {"result", result}});
    made.runRoute = true;
    m_office.setOverride("INVOICE", "POST", "invoices", made);
    tap("Cash");
    pressNumpadButton();
    const SaleResultArgs args = resultArgs();
    QVERIFY(args.isSuccess);
    QCOMPARE(invoicePosts(), 1);
    std::unique_ptr<SalesTransactionScreen> page(SalesTransactionScreen::fromArgs(args));
    page->resize(1280, 720);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    QCOMPARE(labelText(page.get(), "grandTotal"), shown);
    QCOMPARE(labelText(page.get(), "outcomeLine"), QStringLiteral("Invoice #") + name + QStringLiteral(" Generated Successfully"));
    QCOMPARE(screen_checks::clippedTexts(page.get()) + screen_checks::lowContrastTexts(page.get()), QStringList());
    if (sent.startsWith('{')) saveScreenshot(page.get(), QStringLiteral("sale_result_unreadable_total"));
  }

  void declinedCardOffersCancelAndPrint() {
    openCheckout(42.51); // the terminal declines amounts ending in .51
    tap("Debit");
    pressNumpadButton();
    QTRY_VERIFY_WITH_TIMEOUT(m_screen->numpad() && m_screen->numpad()->printButton(), 10000);
    PrintInvoiceBtn *print = m_screen->numpad()->printButton();
    QCOMPARE(print->text().trimmed(), QStringLiteral("Cancel and Print"));
    QTRY_VERIFY(print->isVisible());
    QVERIFY(!m_screen->numpad()->cancelButton()->isVisible());
    saveScreenshot(m_screen, QStringLiteral("checkout_cancel_and_print"));
    // No printing service here: the receipt is built, the bar says why nothing printed, and the tap still cancels.
    QTest::mouseClick(print, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!m_screen->numpad(), 20000);
    QVERIFY(m_toasts.hasBar(QStringLiteral("Failed to print: no printing service")));
  }

  void cardThenCashWithALockedCardLine() {
    openCheckout(42.5);
    tap("Debit");
    keys("20");
    QCOMPARE(m_screen->numpad()->tenderButton()->text(), QStringLiteral("Confirm"));
    pressNumpadButton();
    QTRY_VERIFY_WITH_TIMEOUT(m_screen->findChild<QWidget *>("paymentRow_Debit"), 10000);
    auto *debitRow = m_screen->findChild<QWidget *>("paymentRow_Debit");
    QVERIFY(!debitRow->findChild<QPushButton *>("removePayment")->isVisible());
    // A second card confirm on the approved line is refused: the terminal sees one exchange. An exchange starts
    // in the tap itself, so none running after it means none was sent.
    pressNumpadButton();
    QVERIFY(!m_screen->state()->exchangeRunning);
    settle();
    QCOMPARE(m_terminal.journal().size(), 1);

    m_screen->goBack(); // closes the numpad
    QTRY_COMPARE(labelText(m_screen, "amountToPay"), QStringLiteral("$22.50"));
    // Leaving now asks first.
    m_screen->goBack();
    QTRY_VERIFY(hasOpenDialog());
    saveScreenshot(&m_window, QStringLiteral("checkout_leave"));
    closeAllDialogs();
    QVERIFY(!m_nav.calls.contains("back"));

    tap("Cash");
    keys("22.5");
    pressNumpadButton();
    QTRY_VERIFY(m_screen->findChild<QWidget *>("paymentRow_Cash"));
    QTest::mouseClick(m_screen->numpad()->cancelButton(), Qt::LeftButton);
    auto *tender = m_screen->findChild<QPushButton *>("tenderButton");
    QTRY_VERIFY(tender->isVisible());
    saveScreenshot(m_screen, QStringLiteral("checkout_payments"));
    QTest::mouseClick(tender, Qt::LeftButton);
    QTest::mouseClick(tender, Qt::LeftButton); // a double tap
    QVERIFY(resultArgs().isSuccess);
    QCOMPARE(invoicePosts(), 1);
  }

  // While the terminal has the card, the page says so, counts the time down and offers to give up; giving up is
  // an unclear outcome, and nothing more goes to the terminal until the cashier says what it shows.
  void waitingOnTheTerminalIsVisible() {
    openCheckout(20.0);
    m_terminal.script({FakeTerminal::Behaviour::Silence});
    tap("Debit");
    pressNumpadButton();
    QTRY_VERIFY_WITH_TIMEOUT(m_screen->terminalWait()->isVisible(), 10000);
    QTRY_VERIFY(m_screen->terminalWaitTime()->text().startsWith(QStringLiteral("Time left: 2:5")) ||
                m_screen->terminalWaitTime()->text() == QStringLiteral("Time left: 3:00"));
    QVERIFY(!m_screen->findChild<QPushButton *>("checkoutBack")->isEnabled());
    QVERIFY(!m_screen->numpad()->tenderButton()->isEnabled());
    saveScreenshot(&m_window, QStringLiteral("checkout_waiting_on_terminal"));
    // Given up once the terminal holds the request (the wait shows from the moment the request is started).
    QTRY_COMPARE_WITH_TIMEOUT(m_terminal.journal().size(), 1, 10000);
    QTest::mouseClick(m_screen->cancelOnTerminalButton(), Qt::LeftButton);
    QTRY_VERIFY(m_screen->terminalQuestion());
    QTRY_VERIFY(!m_screen->terminalWait()->isVisible());
    QCOMPARE(m_screen->terminalQuestion()->findChild<QLabel *>("terminalQuestionText")->text(),
             QStringLiteral("Check the payment terminal. Did the payment go through?"));
    saveScreenshot(&m_window, QStringLiteral("checkout_terminal_question"));
    // Enter and Tender do nothing while the question is open; the question stays.
    QTest::keyClick(m_screen->numpad(), Qt::Key_Return);
    settle();
    QVERIFY(!m_screen->state()->exchangeRunning); // an exchange would have started from the key or what it queued
    QCOMPARE(m_terminal.journal().size(), 1);
    QVERIFY(m_screen->terminalQuestion());
    QTest::mouseClick(m_screen->terminalQuestion()->findChild<QPushButton *>("terminalDidNotGoThrough"), Qt::LeftButton);
    QTRY_VERIFY(!m_screen->terminalQuestion());
    QVERIFY(m_screen->findChild<QPushButton *>("checkoutBack")->isEnabled());
    QCOMPARE(m_terminal.journal().size(), 1);
  }

  // After an approved card the numpad says the line is paid and what is left of the sale to pay; with nothing
  // left to pay the cash numpad offers no quick amounts.
  void paidCardAndNoQuickAmounts() {
    openCheckout(42.81);
    tap("Debit");
    keys("10");
    pressNumpadButton(); // Confirm: the card pays part of the sale
    QTRY_VERIFY_WITH_TIMEOUT(m_screen->numpad() && m_screen->numpad()->paidLabel()->isVisible(), 10000);
    QCOMPARE(m_screen->numpad()->paidLabel()->text(), QStringLiteral("Paid $10.00 by card ending 4321"));
    QCOMPARE(m_screen->numpad()->amountLabel()->text(), QStringLiteral("$32.81 left to pay"));
    QVERIFY(!m_screen->numpad()->tenderButton()->isVisible());
    QVERIFY(waitForFrame(&m_window));
    QVERIFY2(screen_checks::clippedTexts(m_screen->numpad()).isEmpty(),
             qPrintable(screen_checks::clippedTexts(m_screen->numpad()).join(", ")));
    QVERIFY2(screen_checks::lowContrastTexts(m_screen->numpad()).isEmpty(),
             qPrintable(screen_checks::lowContrastTexts(m_screen->numpad()).join(", ")));
    QCOMPARE(m_screen->numpad()->cancelButton()->text(), QStringLiteral("Back to payments"));
    saveScreenshot(&m_window, QStringLiteral("checkout_numpad_paid"));
    QTest::mouseClick(m_screen->numpad()->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!m_screen->numpad());
    tap("Cash");
    QVERIFY(m_screen->numpad()->findChild<QPushButton *>("key_q0")); // $32.81 still to pay
    QTest::mouseClick(m_screen->numpad()->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!m_screen->numpad());
    tap("Gift Card");
    keys("32.81");
    pressNumpadButton();
    QTRY_VERIFY(m_screen->findChild<QWidget *>("paymentRow_Gift Card"));
    QTest::mouseClick(m_screen->numpad()->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!m_screen->numpad());
    // The gift card's line opened again offers what it holds, to change it.
    tap("Gift Card");
    QCOMPARE(m_screen->numpad()->amountLabel()->text(), QStringLiteral("$32.81"));
    QCOMPARE(labelText(m_screen->numpad(), "numpadLimit"), QStringLiteral("Amount for Gift Card Max $(32.81)"));
    QTest::mouseClick(m_screen->numpad()->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!m_screen->numpad());
    // Nothing left to pay: the cash numpad offers no quick amounts, and Q does nothing.
    tap("Cash");
    QVERIFY(!m_screen->numpad()->findChild<QPushButton *>("key_q0"));
    QVERIFY(!labelText(m_screen->numpad(), "numpadHints").contains(QStringLiteral("Q =")));
    QTest::keyClick(m_screen->numpad(), Qt::Key_Q);
    QCOMPARE(m_screen->numpad()->amountLabel()->text(), QStringLiteral("$0.00"));
    QTest::mouseClick(m_screen->numpad()->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!m_screen->numpad());
    QTest::mouseClick(m_screen->findChild<QPushButton *>("tenderButton"), Qt::LeftButton);
    QVERIFY(resultArgs().isSuccess);
  }

  // A notice and the printer's warning stand above the checkout's buttons: Tender stays in sight and takes the
  // cashier's tap, and so does every other button of the page.
  void noticesLeaveTenderClickable() {
    openCheckout(42.5);
    // A first cash payment: Tender stands under the payments.
    tap("Cash");
    keys("20");
    pressNumpadButton();
    QTRY_VERIFY(m_screen->findChild<QWidget *>("paymentRow_Cash"));
    QTest::mouseClick(m_screen->numpad()->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(!m_screen->numpad());
    auto *tender = m_screen->findChild<QPushButton *>("tenderButton");
    QTRY_VERIFY(tender && tender->isVisible());
    QVERIFY(waitForFrame(&m_window));
    ToastOverlay overlay(&m_window);
    overlay.setDisplayMs(60000);
    overlay.showMessage(QStringLiteral("The receipt printer's page size is not set: receipts print on its default page."),
                        Notifier::MessageColor::Error, 60000);
    overlay.showToast(QStringLiteral("Receipt printer not connected"), QStringLiteral("Printer"), QStringLiteral("error"));
    QVERIFY(overlay.messageBar()->isVisible());
    QVERIFY(overlay.current() && overlay.current()->isVisible());
    const QRect card = overlay.current()->cardRect().translated(overlay.current()->pos());
    QVERIFY2(!card.intersects(overlay.messageBar()->geometry()), "the notice stands above the warning");
    for (QAbstractButton *b : m_screen->findChildren<QAbstractButton *>()) {
      if (!b->isVisible() || b->visibleRegion().isEmpty()) continue;
      const QRect r(b->mapTo(&m_window, QPoint(0, 0)), b->size());
      QVERIFY2(!r.intersects(overlay.messageBar()->geometry()), qPrintable(b->objectName() + " under the warning"));
      QVERIFY2(!r.intersects(card), qPrintable(b->objectName() + " under the notice"));
    }
    const QPoint centre = tender->mapTo(&m_window, tender->rect().center());
    QCOMPARE(m_window.childAt(centre), static_cast<QWidget *>(tender));
    if (qEnvironmentVariableIsSet("POS_SCREENSHOTS"))
      m_window.grab().save(qEnvironmentVariable("POS_SCREENSHOTS") + "/checkout-notices-above-tender.png");
  }

  // A notice shown before Tender appears (the reward dialog's "Reward Applied!", then the dialog closes and
  // Tender comes up under it) moves above Tender, and the cashier's tap on Tender's left end tenders.
  void aNoticeMovesOffATenderThatAppearsUnderIt() {
    openCheckout(42.5);
    tap("Cash");
    keys("20");
    auto *tender = m_screen->findChild<QPushButton *>("tenderButton");
    QVERIFY(tender && !tender->isVisible());
    ToastOverlay overlay(&m_window);
    overlay.setDisplayMs(60000);
    overlay.showToast(QStringLiteral("Points have been used to apply the reward!"), QStringLiteral("Reward Applied!"),
                      QStringLiteral("success"));
    QVERIFY(overlay.current() && overlay.current()->isVisible());
    pressNumpadButton();
    QTRY_VERIFY(m_screen->findChild<QWidget *>("paymentRow_Cash"));
    QTest::mouseClick(m_screen->numpad()->cancelButton(), Qt::LeftButton);
    QTRY_VERIFY(tender->isVisible());
    const auto tenderRect = [&] { return QRect(tender->mapTo(&m_window, QPoint(0, 0)), tender->size()); };
    const auto cardRect = [&] { return overlay.current()->cardRect().translated(overlay.current()->pos()); };
    QTRY_VERIFY2(!cardRect().intersects(tenderRect()), "the notice stands over Tender");
    QVERIFY(overlay.current()->geometry().intersects(tenderRect()) == false);
    QVERIFY(waitForFrame(&m_window));
    saveScreenshot(&m_window, QStringLiteral("checkout-notice-above-tender"));
    // The left end of Tender, where the notice used to lie, takes the tap.
    const QPoint leftEnd = tender->mapTo(&m_window, QPoint(20, tender->height() / 2));
    QCOMPARE(m_window.childAt(leftEnd), static_cast<QWidget *>(tender));
    QSignalSpy tapped(tender, &QPushButton::clicked);
    QTest::mouseClick(m_window.childAt(leftEnd), Qt::LeftButton, {}, QPoint(20, tender->height() / 2));
    QCOMPARE(tapped.size(), 1);
    closeAllDialogs();
  }

  // With no room above the buttons (they fill the window), a notice lies over one; a tap there is the button's:
  // the notice goes and the button is pressed. A tap on the notice away from any button only hides it.
  void aTapOnANoticeOverAButtonGoesThrough() {
    QWidget host;
    host.resize(500, 300);
    auto *column = new QVBoxLayout(&host);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    QList<QPushButton *> buttons;
    for (int i = 0; i < 5; ++i) {
      auto *b = new QPushButton(QStringLiteral("Action %1").arg(i), &host);
      b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
      column->addWidget(b);
      buttons << b;
    }
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    ToastOverlay overlay(&host);
    overlay.setDisplayMs(60000);
    overlay.showToast(QStringLiteral("Points have been used to apply the reward!"), QStringLiteral("Reward Applied!"),
                      QStringLiteral("success"));
    QPointer<ToastCard> card = overlay.current();
    QVERIFY(card && card->isVisible());
    const QPoint inCard = card->cardRect().center() + card->pos();
    QPushButton *under = nullptr;
    for (QPushButton *b : buttons)
      if (QRect(b->mapTo(&host, QPoint(0, 0)), b->size()).contains(inCard)) under = b;
    QVERIFY(under);
    QSignalSpy pressed(under, &QPushButton::clicked);
    QTest::mouseClick(card, Qt::LeftButton, {}, card->mapFrom(&host, inCard));
    QCOMPARE(pressed.size(), 1);
    QTRY_VERIFY(!overlay.current());
    // The margin of the notice's layer over no enabled button: the tap only hides it.
    for (QPushButton *b : buttons) b->setEnabled(false);
    overlay.showToast(QStringLiteral("second"), QStringLiteral("Second"), QStringLiteral("error"));
    QTRY_VERIFY(overlay.current());
    QSignalSpy none(under, &QPushButton::clicked);
    QTest::mouseClick(overlay.current(), Qt::LeftButton, {}, overlay.current()->cardRect().center());
    QCOMPARE(none.size(), 0);
    QTRY_VERIFY(!overlay.current());
  }

  // A progress notice gives way: the terminal's error shows at once instead of queueing behind it.
  void anErrorReplacesAWaitingNotice() {
    ToastOverlay overlay(&m_window);
    overlay.showToast(QStringLiteral("Initiating payment via terminal..."), QStringLiteral("Processing Payment"),
                      QStringLiteral("waiting"));
    QVERIFY(overlay.current());
    QCOMPARE(overlay.current()->title(), QStringLiteral("Processing Payment"));
    overlay.showToast(QStringLiteral("Payment terminal transaction failed."), QStringLiteral("Transaction Error!"),
                      QStringLiteral("error"));
    QVERIFY(overlay.current());
    QCOMPARE(overlay.current()->title(), QStringLiteral("Transaction Error!"));
    QCOMPARE(overlay.pendingCount(), 0);
    // Other notices still queue.
    overlay.showToast(QStringLiteral("second"), QStringLiteral("Second"), QStringLiteral("error"));
    QCOMPARE(overlay.current()->title(), QStringLiteral("Transaction Error!"));
    QCOMPARE(overlay.pendingCount(), 1);
  }

  // The terminal approved: "done" ends the waiting notice and shows nothing in its place over the Tender button;
  // it leaves any other notice alone.
  void doneEndsAWaitingNotice() {
    ToastOverlay overlay(&m_window);
    overlay.showToast(QStringLiteral("Initiating payment via terminal..."), QStringLiteral("Processing Payment"),
                      QStringLiteral("waiting"));
    QVERIFY(overlay.current());
    overlay.showToast(QString(), QString(), QStringLiteral("done"));
    QVERIFY(!overlay.current());
    QCOMPARE(overlay.pendingCount(), 0);
    overlay.showToast(QStringLiteral("first"), QStringLiteral("First"), QStringLiteral("error"));
    overlay.showToast(QString(), QString(), QStringLiteral("done"));
    QVERIFY(overlay.current());
    QCOMPARE(overlay.current()->title(), QStringLiteral("First"));
    QCOMPARE(overlay.pendingCount(), 0);
  }

  // Cash tendered while its invoice POST waits: the numpad keeps the amount keyed and the limit the sale had
  // (never $0.00 nor a negative limit), the page's amount to pay never reads below nothing, and Tender waits.
  void cashNumpadWhileTheInvoiceWaits_data() {
    QTest::addColumn<QString>("keyed");
    QTest::addColumn<QString>("shown");
    QTest::newRow("cash above the total") << "20" << "$20.00";
    QTest::newRow("the total exactly") << "10.43" << "$10.43";
  }
  void cashNumpadWhileTheInvoiceWaits() {
    QFETCH(QString, keyed);
    QFETCH(QString, shown);
    openCheckout(10.43);
    m_office.setOverride("INVOICE", "POST", "invoices", RouteOverride{.times = 1, .hold = true});
    tap("Cash");
    keys(keyed);
    QCOMPARE(m_screen->numpad()->tenderButton()->text(), QStringLiteral("Tender"));
    pressNumpadButton();
    QTRY_COMPARE_WITH_TIMEOUT(m_office.heldReplies(), 1, 10000);
    QVERIFY(m_screen->numpad());
    QCOMPARE(m_screen->numpad()->amountLabel()->text(), shown);
    QCOMPARE(labelText(m_screen->numpad(), "numpadLimit"), QStringLiteral("Amount for Cash Max $(10.43)"));
    QVERIFY(!m_screen->numpad()->tenderButton()->isEnabled());
    for (QLabel *l : m_screen->findChildren<QLabel *>())
      QVERIFY2(!l->text().contains(QStringLiteral("$-")) && !l->text().contains(QStringLiteral("(-")), qPrintable(l->text()));
    QVERIFY(waitForFrame(&m_window));
    saveScreenshot(&m_window, QStringLiteral("checkout_cash_while_the_invoice_waits_") +
                                  QString::fromLatin1(QTest::currentDataTag()).replace(QLatin1Char(' '), QLatin1Char('_')));
    m_office.releaseHeld();
    QVERIFY(resultArgs().isSuccess);
    QCOMPARE(invoicePosts(), 1);
  }

  void numpadLimitOnACardMode() {
    openCheckout(23.4);
    tap("Debit");
    keys("24");
    QVERIFY(m_toasts.has("Amount cannot be greater than $ 23.4", "Amount Exceeded!"));
    QCOMPARE(m_screen->numpad()->amountLabel()->text(), QStringLiteral("$2.00"));
    keys("<23.4");
    QCOMPARE(m_screen->numpad()->amountLabel()->text(), QStringLiteral("$23.40"));
    QCOMPARE(m_screen->numpad()->tenderButton()->text(), QStringLiteral("Tender"));
  }

  void numpadKeyboard() {
    openCheckout(42.5);
    tap("Cash");
    QTest::keyClick(m_screen->numpad(), Qt::Key_Escape);
    QTRY_VERIFY(!m_screen->numpad());
    tap("Cash");
    QTest::keyClick(m_screen->numpad(), Qt::Key_W);
    QCOMPARE(m_screen->numpad()->amountLabel()->text(), QStringLiteral("$45.00"));
    QTest::keyClick(m_screen->numpad(), Qt::Key_Backspace);
    QTest::keyClick(m_screen->numpad(), Qt::Key_Period);
    QTest::keyClick(m_screen->numpad(), Qt::Key_5);
    QCOMPARE(m_screen->numpad()->amountLabel()->text(), QStringLiteral("$4.50"));
    QTest::keyClick(m_screen->numpad(), Qt::Key_A); // ignored
    QTest::keyClick(m_screen->numpad(), Qt::Key_E);
    QCOMPARE(m_screen->numpad()->amountLabel()->text(), QStringLiteral("$50.00"));
    QTest::keyClick(m_screen->numpad(), Qt::Key_Return);
    QCOMPARE(resultArgs().changeCents, 750);
  }

  void closingDuringTheWaitDoesNotCrash() {
    openCheckout(10.0);
    tap("Cash");
    keys("10");
    pressNumpadButton();
    QTRY_VERIFY(m_screen->state()->isOrderCompleted);
    delete m_screen;
    // The result page opens a second after the sale, unless the page went meanwhile.
    QVERIFY(waitPastTimers(std::chrono::seconds(1)));
    QVERIFY(!m_nav.calls.contains("push /sale_result"));
  }

  // The tab's visit without the page: the listing, the choice saved as the back office sent it, the address
  // refused with its reason or saved, and the reset.
  void paymentTerminalVisit_data() {
    QTest::addColumn<QString>("host");
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("refusal"); // empty: saved
    QTest::newRow("saved") << " 10.0.0.9 " << "9100" << "";
    QTest::newRow("host name") << "till-terminal.local" << "1" << "";
    QTest::newRow("no host") << "" << "9100" << "Enter the terminal's host and port.";
    QTest::newRow("no port") << "10.0.0.9" << "  " << "Enter the terminal's host and port.";
    QTest::newRow("host with a blank") << "10.0.0 .9" << "9100"
                                       << "The host is not an IP address or a host name: check it on the terminal.";
    QTest::newRow("port out of range") << "10.0.0.9" << "65536" << "The port is a number from 1 to 65535.";
    QTest::newRow("port not a number") << "10.0.0.9" << "91a" << "The port is a number from 1 to 65535.";
  }
  void paymentTerminalVisit() {
    QFETCH(QString, host);
    QFETCH(QString, port);
    QFETCH(QString, refusal);
    Preferences::setTerminalHost(QStringLiteral("127.0.0.1"));
    Preferences::setPortNo(QStringLiteral("4000"));
    PaymentTerminalSettingsState visit;
    visit.readSavedAddress();
    QVERIFY(visit.addressSaved.value());
    QCOMPARE(visit.savedHost.value(), QStringLiteral("127.0.0.1"));
    visit.resetAddress();
    QVERIFY(!visit.addressSaved.value());
    QVERIFY(Preferences::getTerminalHost().value_or(QString()).isEmpty());

    const std::optional<QString> why = visit.saveAddress(host, port);
    QCOMPARE(why.value_or(QString()), refusal);
    QCOMPARE(visit.addressSaved.value(), refusal.isEmpty());
    QCOMPARE(Preferences::getTerminalHost().value_or(QString()), refusal.isEmpty() ? host.trimmed() : QString());
    QCOMPARE(Preferences::getPortNo().value_or(QString()), refusal.isEmpty() ? port.trimmed() : QString());

    QCoro::waitFor(visit.loadTerminals());
    QCOMPARE(visit.terminals.value().size(), 2);
    visit.choose(visit.terminals.value()[1]);
    QCOMPARE(json::str(getPaymentTerminal(), "id"), QStringLiteral("PT-002"));
    QCOMPARE(visit.chosenId.value(), std::optional<QByteArray>(visit.terminals.value()[1].idJson));

    Preferences::setTerminalHost(QStringLiteral("127.0.0.1"));
    Preferences::setPortNo(QString::number(m_terminal.port()));
  }

  void paymentTerminalTab() {
    Preferences::setTerminalHost(QString());
    Preferences::setPortNo(QString());
    std::unique_ptr<PaymentTerminalScreen> tab(new PaymentTerminalScreen);
    tab->resize(1000, 600);
    tab->show();
    QTRY_COMPARE(tab->findChildren<PaymentContainer *>().size(), 2);
    QCOMPARE(labelText(tab->findChildren<PaymentContainer *>()[0], "terminalSubtitle"), QStringLiteral("TID-0001 (PID: PROC-77)"));
    QVERIFY(!tab->findChild<QLabel *>("terminalCheck"));
    QTest::mouseClick(tab->findChildren<PaymentContainer *>()[1], Qt::LeftButton);
    QTRY_VERIFY(tab->findChild<QLabel *>("terminalCheck"));
    QCOMPARE(json::str(getPaymentTerminal(), "id"), QStringLiteral("PT-002"));
    saveScreenshot(tab.get(), QStringLiteral("terminal_tab"));

    // Add needs both fields; Reset empties the saved address.
    QCOMPARE(tab->saveButton()->text(), QStringLiteral("Add"));
    QTest::keyClicks(tab->hostField(), "10.0.0.9");
    QTest::mouseClick(tab->saveButton(), Qt::LeftButton);
    QCOMPARE(tab->saveButton()->text(), QStringLiteral("Add"));
    QTest::keyClicks(tab->portField(), "9100");
    QTest::mouseClick(tab->saveButton(), Qt::LeftButton);
    QCOMPARE(tab->saveButton()->text(), QStringLiteral("Reset"));
    QVERIFY(tab->hostField()->isReadOnly());
    QCOMPARE(Preferences::getTerminalHost().value_or(QString()), QStringLiteral("10.0.0.9"));
    QTest::mouseClick(tab->saveButton(), Qt::LeftButton);
    QCOMPARE(Preferences::getPortNo().value_or(QStringLiteral("x")), QString());
    QCOMPARE(tab->saveButton()->text(), QStringLiteral("Add"));

    RouteOverride failing;
    failing.status = 500;
    failing.json = Json{{"message", "down"}};
    m_office.setOverride("SETTING", "GET", "payment-hardware/formatted", failing);
    std::unique_ptr<PaymentTerminalScreen> empty(new PaymentTerminalScreen);
    empty->show();
    QTRY_VERIFY(LocalBackOffice::countRequests(m_office.journal("SETTING"), "GET", "/api/payment-hardware") >= 2);
    QTRY_VERIFY(noRequestInFlight());
    QTRY_VERIFY(empty->findChild<QLabel *>("noTerminals") && empty->findChild<QLabel *>("noTerminals")->isVisible());
    // A list that could not be loaded is not "no terminals": the words stay, the cause follows, and it is asked
    // again with "Try again".
    QTRY_COMPARE(empty->emptyLabel()->text(),
                 QStringLiteral("No payment method initiated: the payment terminals could not be loaded. The back "
                                "office failed to answer (status 500). It said: \"down\"."));
    QVERIFY(empty->retryButton()->isVisible());
    m_office.clearOverrides();
    QTest::mouseClick(empty->retryButton(), Qt::LeftButton);
    QTRY_VERIFY(!empty->findChildren<PaymentContainer *>().isEmpty());
    QVERIFY(!empty->emptyLabel()->isVisible());
    QVERIFY(!empty->retryButton()->isVisible());
    Preferences::setTerminalHost(QStringLiteral("127.0.0.1"));
    Preferences::setPortNo(QString::number(m_terminal.port()));
  }
};

QTEST_MAIN(TestCheckoutScreens)
#include "test_checkout_screens.moc"
